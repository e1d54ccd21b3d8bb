/*
 * Takes a one-time or weekly recording schedule from the user and adds it to the PC's schedule.
 * DoModal builds the controls once, and UpdateDialogControls then keeps them in step with the
 * chosen mode and source. OnOK checks the input step by step; a refusal shows a message and leaves
 * the dialog open. An accepted entry is reserved, added and saved, in that order, and gets a row
 * at the top of the list passed in. The dialog then closes through a timer that the window
 * callback handles, not from OnOK itself.
 */
#include "dialogs/task_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

#include "core/app.h"
#include "core/lang_text.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

QString T(const char* key) { return QString::fromStdWString(LangText(key)); }

QLabel* Label(QWidget* parent, int id, const char* key) {
  auto* l = new QLabel(T(key), parent);
  SetControlId(l, id);
  return l;
}

// Takes ordinary calendar numbers and shifts them to what std::tm expects: March 2024 becomes
// tm_year 124 and tm_mon 2. mktime returns -1 for a time it cannot represent.
std::int64_t LocalSeconds(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A negative value lets the C library work out whether daylight saving applies on that date; a
  // fixed 0 would put summer times off by the daylight saving shift.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace

TZ_UI_TaskDialog::TZ_UI_TaskDialog(QWidget* parent, QTreeWidget* pcList)
    : TZ_UI_ModalDialog("TZ_UI_TaskDialog", 167, parent), pcList_(pcList) {
  setWindowTitle(QStringLiteral("Adding Task Schedule"));
}

// hwnd_ is unset if the dialog was never run. Otherwise the timer is stopped here, because its
// callback holds a pointer to this object.
TZ_UI_TaskDialog::~TZ_UI_TaskDialog() {
  if (hwnd_) KillTimer(hwnd_, kCloseTimer);
}

// The controls are made here and not in the constructor, so values set on the object in between,
// such as m_nMode, still take effect.
int TZ_UI_TaskDialog::DoModal() {
  OnInitDialog();
  return TZ_UI_ModalDialog::DoModal();
}

BOOL TZ_UI_TaskDialog::OnInitDialog() {
  // A second run would create each control and the layout again and register the window twice.
  if (initialised_) return TRUE;
  initialised_ = true;
  hwnd_ = RegisterWindow(this, [this](UINT msg, WPARAM w, LPARAM) -> LRESULT {
    if (msg == WM_TIMER && w == kCloseTimer) {
      // A window timer keeps firing until it is killed, so it is stopped before the dialog ends.
      KillTimer(hwnd_, kCloseTimer);
      done(IDOK);
    }
    // The schedule page closes the dialog when the sheet closes.
    if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) done(IDCANCEL);
    return 0;
  });
  setWindowTitle(T("TZ_S_TASK_TITLE"));
  once_ = new QRadioButton(T("TZ_S_TASK_ONCE"), this);
  SetControlId(once_, 1092);
  weekly_ = new QRadioButton(T("IDS_RADIO_BOX_SCH_REC_TIMES"), this);
  SetControlId(weekly_, 1093);
  auto* modes = new QButtonGroup(this);
  modes->addButton(once_, 0);
  modes->addButton(weekly_, 1);
  auto* dayRow = new QHBoxLayout;
  for (int d = 0; d < 7; ++d) {
    days_[d] = new QCheckBox(this);
    SetControlId(days_[d], 1083 + d);
    static const char* const kDayKeys[7] = {"TZ_S_SOURCE_DAY_0", "TZ_S_SOURCE_DAY_1", "TZ_S_SOURCE_DAY_2",
                                            "TZ_S_SOURCE_DAY_3", "TZ_S_SOURCE_DAY_4", "TZ_S_SOURCE_DAY_5",
                                            "TZ_S_SOURCE_DAY_6"};
    auto* label = Label(this, 1225 + d, kDayKeys[d]);
    dayRow->addWidget(days_[d]);
    dayRow->addWidget(label);
    // Each day owns four bits of m_dwWeekDays and uses the lowest of them: day 0 is 0x1, day 1 is
    // 0x10, day 6 is 0x1000000. The value follows every click, so OnOK can test it against 0 to
    // see whether a day is chosen. The loop variable is captured by value, which gives each box
    // its own day.
    QObject::connect(days_[d], &QCheckBox::toggled, this, [this, d](bool on) {
      const std::uint32_t bit = 0x1u << (4 * d);
      m_dwWeekDays = on ? (m_dwWeekDays | bit) : (m_dwWeekDays & ~bit);
    });
  }
  date_ = new QDateEdit(this);
  SetControlId(date_, 1098);
  date_->setCalendarPopup(true);
  time_ = new QTimeEdit(this);
  SetControlId(time_, 1099);
  time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  source_ = new QComboBox(this);
  SetControlId(source_, 1100);
  channel_ = new QComboBox(this);
  SetControlId(channel_, 1101);
  hours_ = new QComboBox(this);
  SetControlId(hours_, 1117);
  hours_->setEditable(true);
  hours_->setMaxVisibleItems(8);
  minutes_ = new QComboBox(this);
  SetControlId(minutes_, 1118);
  minutes_->setEditable(true);
  minutes_->setMaxVisibleItems(8);
  // The after-recording choice is in the template but never shown.
  for (int id = 1102; id <= 1105; ++id) {
    // Id 1102 is a label, 1103 to 1105 are radio buttons. They exist under their ids but are
    // hidden and put in no layout.
    QWidget* w = id == 1102 ? static_cast<QWidget*>(new QLabel(this)) : new QRadioButton(this);
    SetControlId(w, id);
    w->hide();
  }
  auto* ok = new QPushButton(T("TZ_S_TASK_OK"), this);
  SetControlId(ok, 1);
  ok->setDefault(true);
  auto* cancel = new QPushButton(T("TZ_S_TASK_CANCEL"), this);
  SetControlId(cancel, 2);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

  auto* grid = new QGridLayout;
  grid->addWidget(once_, 0, 0);
  grid->addWidget(weekly_, 0, 1);
  grid->addLayout(dayRow, 1, 0, 1, 4);
  grid->addWidget(Label(this, 1094, "TZ_S_TASK_START_DATE "), 2, 0);
  grid->addWidget(date_, 2, 1);
  grid->addWidget(Label(this, 1095, "TZ_S_TASK_START_TIME "), 2, 2);
  grid->addWidget(time_, 2, 3);
  grid->addWidget(Label(this, 1096, "TZ_S_TASK_VIDEO_SOURCE "), 3, 0);
  grid->addWidget(source_, 3, 1);
  grid->addWidget(Label(this, 1097, "TZ_S_TASK_VIDEO_CHANNEL"), 3, 2);
  grid->addWidget(channel_, 3, 3);
  auto* length = new QHBoxLayout;
  length->addWidget(hours_);
  length->addWidget(Label(this, 1119, "TZ_S_TASK_HOUR"));
  length->addWidget(minutes_);
  length->addWidget(Label(this, 1120, "TZ_S_TASK_MIN"));
  grid->addWidget(Label(this, 1116, "TZ_S_TAST_VIDEO_SIZE"), 4, 0);
  grid->addLayout(length, 4, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(buttons);

  // The numbers are added in order from 0, so an item's index equals its value. ReadLength depends
  // on this when it falls back to the index.
  for (int h = 0; h <= 23; ++h) hours_->addItem(QString::number(h));
  for (int m = 0; m <= 59; ++m) minutes_->addItem(QString::number(m));
  source_->addItem(T("TZ_S_SOURCE_TV"));
  source_->addItem(T("TZ_S_SOURCE_CV"));
  source_->addItem(T("TZ_S_SOURCE_SV"));
  // The channel's id travels as item data and is what OnOK stores; the name is only shown.
  for (const TZ_UI_FRQ_TABLE_ITEM& c : theApp.m_config.m_arrChannels)
    channel_->addItem(QString::fromStdWString(c.name), c.id);
  hours_->setCurrentIndex(0);
  minutes_->setCurrentIndex(0);
  source_->setCurrentIndex(0);
  // No channel is preselected, so a recording from the first source needs a deliberate choice.
  channel_->setCurrentIndex(-1);
  const LocalTime now = CurrentClock().Local();
  date_->setDate(QDate(now.year, now.month, now.day));
  time_->setTime(QTime(now.hour, now.minute, now.second));
  once_->setChecked(m_nMode == 0);
  weekly_->setChecked(m_nMode == 1);
  // Connected after the starting values are set, so the handler does not run on a half-prepared
  // dialog; the single call below brings everything into line.
  QObject::connect(modes, &QButtonGroup::idToggled, this, [this] { UpdateDialogControls(); });
  QObject::connect(source_, &QComboBox::currentIndexChanged, this, [this] { UpdateDialogControls(); });
  UpdateDialogControls();
  return TRUE;
}

// The weekday boxes count only in weekly mode, the date only in one-time mode, and the channel
// only for the first source. m_nMode is taken from the buttons here, so OnOK calls this before
// reading it.
void TZ_UI_TaskDialog::UpdateDialogControls() {
  m_nMode = weekly_->isChecked() ? 1 : 0;
  for (QCheckBox* box : days_) box->setEnabled(m_nMode == 1);
  channel_->setEnabled(source_->currentIndex() == 0);
  date_->setEnabled(m_nMode == 0);
}

// The box is editable, so its text may be anything. A whole number from 0 to max is taken as
// typed: "07" gives 7. Other text, such as "75" with a max of 59, gives the index of the entry
// that is still current.
int TZ_UI_TaskDialog::ReadLength(QComboBox* box, int max) {
  bool ok = false;
  const int typed = box->currentText().trimmed().toInt(&ok);
  if (ok && typed >= 0 && typed <= max) return typed;
  return box->currentIndex();
}

// Returns nothing, which lets OnOK show the message and leave in one statement.
void TZ_UI_TaskDialog::Refuse(const char* key, const wchar_t* caption) {
  ShowMessage(this, LangText(key), caption, MB_OK, key);
}

void TZ_UI_TaskDialog::OnOK() {
  // After a successful OK the dialog stays up until the timer fires; a second press in that time
  // would add the task again.
  if (closing_) return;
  // 1, 2.
  UpdateDialogControls();
  if (m_nMode == 1 && m_dwWeekDays == 0) return Refuse("TZ_S_TASK_ERROR_NO_SELECT_TIME", L"Schedule");
  const QDate d = date_->date();
  const QTime t = time_->time();
  const LocalTime today = CurrentClock().Local();
  // 3: a date before today.
  if (m_nMode == 0 && QDate(d.year(), d.month(), d.day()) < QDate(today.year, today.month, today.day))
    return Refuse("TZ_S_TASK_ERROR_WRONG_DATE_FORMAT", L"Message");
  // 4, 5.
  const std::int64_t start = LocalSeconds(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
  // Catches a time already past on the current day, which the date check lets through: at 10:05, a
  // start today at 10:00 stops here. Weekly tasks skip both checks.
  if (m_nMode == 0 && start < CurrentClock().Now()) return Refuse("TZ_S_TASK_ERROR_WRONG_DATE_FORMAT", L"Message");
  // 6.
  const int h = ReadLength(hours_, 23), m = ReadLength(minutes_, 59);
  if (!(h > 0 || m > 0)) return Refuse("TZ_S_TASK_ASK_INPUT_REC_LENGTH", L"Schedule");
  // 7.
  const int source = source_->currentIndex();
  int channel = 0;
  // Only the first source needs a channel. For the others the selected channel is still stored, or
  // 0 if there is none.
  if (source == 0 && channel_->currentIndex() < 0) return Refuse("TZ_S_TASK_ASK_INPUT_REC_CHN", L"Schedule");
  if (channel_->currentIndex() >= 0) channel = channel_->currentData().toInt();
  // 8.
  PcScheduleEntry e;
  // The id is the low 32 bits of the start time, so two tasks starting in the same second get the
  // same value here.
  e.id = static_cast<std::int32_t>(static_cast<std::uint32_t>(start & 0xFFFFFFFF));
  e.mode = static_cast<std::uint16_t>(m_nMode);
  e.weekDays = m_dwWeekDays;
  e.startTime = start;
  // 1 hour and 30 minutes become 90.
  e.lengthMinutes = h * 60 + m;
  e.source = source;
  e.channel = channel;
  e.afterRecording = m_nAfterRecording;
  // 9-11.
  if (!PcScheduleReserve(e)) return Refuse("TZ_S_TASK_ERROR_FAILED_TO_ADD_TASK", L"Schedule");
  // -1 means the entry was not added; leaving here keeps it out of the saved schedule and the
  // visible list.
  if (PcScheduleAdd(e) == -1) return Refuse("TZ_S_TASK_ERROR_FAILED_TO_ADD_TASK", L"Schedule");
  m_entry = e;
  PcScheduleSave(this);
  // 12.
  if (pcList_) {
    auto* row = new QTreeWidgetItem;
    // The numbers are not padded: 5 March 2024 shows as "2024-3-5", and five past nine as "9:5".
    row->setText(0, QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()));
    row->setText(1, QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute()));
    row->setText(2, QStringLiteral("%1 Minutes").arg(e.lengthMinutes));
    row->setText(3, QString::number(channel));
    static const char* const kSources[] = {"TV", "AV", "SV"};
    row->setText(4, QString::fromLatin1(source >= 0 && source <= 2 ? kSources[source] : ""));
    row->setText(5, m_nMode == 0 ? QStringLiteral("once") : QStringLiteral("schedule"));
    // Ties the visible row to its schedule entry.
    row->setData(0, Qt::UserRole, e.id);
    // The tree takes ownership of the row.
    pcList_->insertTopLevelItem(0, row);
  }
  // 13: closes a moment later.
  closing_ = true;
  // The dialog stays visible for kCloseMs, then the callback ends it with IDOK.
  SetTimer(hwnd_, kCloseTimer, kCloseMs);
}

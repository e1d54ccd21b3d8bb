/*
 * Edits one recording task for the box and leaves the result in m_task. m_bEditMode and, for an
 * update, m_task must be set before DoModal, which builds the controls and asks the box for its
 * task table. The reply comes back as a window message, refreshes the shared g_boxRecInfo and the
 * box's clock and, for a new task, proposes a start time. The handlers keep the free and required
 * space both as label text and as numbers, and the save decides by the numbers. OnAddTask checks
 * the input, fills m_task and ends with IDOK once the time is free; storing the task is left to
 * whoever opened the dialog.
 */
#include "dialogs/task_set.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cstring>

#include "controls/text_static.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "dialogs/box_rec_link.h"
#include "dialogs/dialog_helpers.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// Index 0 is Sunday. The check boxes, the radio buttons and the weekday mask all count days in
// this order.
const char* const kDayKeys[7] = {"TZ_S_TASK_SUN", "TZ_S_TASK_MON", "TZ_S_TASK_TUE", "TZ_S_TASK_WED",
                                 "TZ_S_TASK_THU", "TZ_S_TASK_FRI", "TZ_S_TASK_SAT"};
const char* const kWeekdayKeys[7] = {"TZ_S_TASK_SUN2", "TZ_S_TASK_MON2", "TZ_S_TASK_TUE2", "TZ_S_TASK_WED2",
                                     "TZ_S_TASK_THU2", "TZ_S_TASK_FRI2", "TZ_S_TASK_SAT2"};

QString T(const char* key) { return QString::fromStdWString(LangText(key)); }

QLabel* Label(QWidget* parent, int id, const char* templateText) {
  auto* l = new QLabel(QString::fromUtf8(templateText), parent);
  SetControlId(l, id);
  return l;
}

// The number a label's text begins with ("228.0 MB" gives 228).
int LeadingInt(const QString& text) {
  int v = 0, i = 0;
  bool neg = false;
  if (i < text.size() && text[i] == '-') neg = true, ++i;
  // Capping after each digit prevents overflow: at most 100000000 * 10 + 9 is computed, which fits
  // an int. Reading stops at the first character that is not a digit, and text without a leading
  // number gives 0.
  for (; i < text.size() && text[i].isDigit(); ++i) v = std::min(v * 10 + text[i].digitValue(), 100000000);
  return neg ? -v : v;
}

// Reverses QualityByte: 2 and 4 give the second and third entry, anything else the first.
int QualityIndex(int quality) { return quality == 2 ? 1 : quality == 4 ? 2 : 0; }

// Today by this PC's clock, which may differ from the box's clock in m_boxClock.
BoxDateTime LocalToday() {
  const LocalTime now = CurrentClock().Local();
  return BoxDateTime{now.year, now.month, now.day, now.hour, now.minute, now.second,
                     DayOfWeek(now.year, now.month, now.day)};
}

}  // namespace

CTaskSet::CTaskSet(QWidget* parent, BoxClockReader boxClock)
    : TZ_UI_ModalDialog("CTaskSet", 239, parent), boxClock_(std::move(boxClock)) {
  // The text controls hold plain pointers to these two fonts, so the fonts must outlive them; the
  // destructor deletes in that order.
  bigFont_ = new QFont(QStringLiteral("Arial"));
  bigFont_->setPointSizeF(13.2);
  smallFont_ = new QFont(QStringLiteral("Arial"));
  smallFont_->setPointSizeF(9);
  setWindowTitle(QStringLiteral("Schedule Set"));
  DragByBody(this);
}

CTaskSet::~CTaskSet() {
  // Closing the dialog while a reply is still due would otherwise leave the wait cursor on the
  // whole application.
  EndWait();
  // Deleting a child widget by hand also takes it out of its parent, so it is not deleted a second
  // time with the dialog.
  delete weekday_;
  delete hidden_;
  weekday_ = nullptr;
  hidden_ = nullptr;
  delete bigFont_;
  delete smallFont_;
}

int CTaskSet::DoModal() {
  OnInitDialog();
  return TZ_UI_ModalDialog::DoModal();
}

// The order matters: the controls exist before their texts are set, the box is asked before the
// task's values are loaded, and the source is applied last, when both channel controls are filled.
// The flag makes a second call harmless to what is already built.
BOOL CTaskSet::OnInitDialog() {
  if (initialised_) return TRUE;
  initialised_ = true;
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  TakeTaskReceiver(TZ_UI_Receiver::TaskEditor, this);
  const int kind = theApp.m_config.m_nBoxKind;

  mode_ = new QComboBox(this);
  SetControlId(mode_, 50001);
  dateLabel_ = Label(this, 50002, "Date:");
  date_ = new QDateEdit(this);
  SetControlId(date_, 50003);
  date_->setCalendarPopup(true);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  weekday_ = new TZ_UI_TextStatic2(this, 50004);
  weekday_->m_pFont = smallFont_;
  weekday_->setMinimumSize(90, 16);
  // The day name in the dialog's own text colour, light or dark.
  const QColor text = palette().color(QPalette::WindowText);
  // A COLORREF keeps red in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  weekday_->m_crText = static_cast<COLORREF>(text.red() | text.green() << 8 | text.blue() << 16);
  time_ = new QTimeEdit(this);
  SetControlId(time_, 50006);
  time_->setDisplayFormat(QStringLiteral("HH:mm"));
  dayGroup_ = new QButtonGroup(this);
  for (int d = 0; d < 7; ++d) {
    days_[d] = new QCheckBox(this);
    SetControlId(days_[d], 50007 + d);
    day_[d] = new QRadioButton(this);
    SetControlId(day_[d], 50014 + d);
    // The group allows one radio button at a time, so a weekly task has a single day, while the
    // check boxes of the daily mode may be combined.
    dayGroup_->addButton(day_[d], d);
  }
  duration_ = new QLineEdit(QStringLiteral("0"), this);
  SetControlId(duration_, 50023);
  duration_->setValidator(new QIntValidator(0, 99999, duration_));
  upDown_ = new QSpinBox(this);
  SetControlId(upDown_, 1169);
  upDown_->setRange(0, 240);
  upDown_->setValue(0);
  upDown_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  upDown_->setFixedWidth(18);
  // Only its arrows show: the number is the length field's beside it.
  if (auto* own = upDown_->findChild<QLineEdit*>()) own->hide();
  channel_ = new QComboBox(this);
  SetControlId(channel_, 50026);
  quality_ = new QComboBox(this);
  SetControlId(quality_, 50028);
  required_ = Label(this, 50030, "");
  hidden_ = new TZ_UI_TextStatic(this, 50032);
  hidden_->m_crText = 0xFFFFFF;
  hidden_->m_pFont = bigFont_;
  hidden_->hide();
  hidden_->setEnabled(false);
  storage_ = new QComboBox(this);
  SetControlId(storage_, 50034);
  free_ = Label(this, 50035, "");
  source_ = new QComboBox(this);
  SetControlId(source_, 1355);
  channelInput_ = new QLineEdit(QStringLiteral("1"), this);
  SetControlId(channelInput_, 1151);
  channelInput_->setValidator(new QIntValidator(0, 65535, channelInput_));
  save_ = new QPushButton(this);
  SetControlId(save_, 1128);
  // An auto-default button would take Enter as a click; here Enter is left to keyPressEvent.
  save_->setAutoDefault(false);
  cancel_ = new QPushButton(this);
  SetControlId(cancel_, 2);
  cancel_->setAutoDefault(false);

  // Layout: one row per setting, the buttons at the bottom.
  auto* grid = new QGridLayout;
  int row = 0;
  // Adds a labelled row and moves on to the next one. The label text is a placeholder that
  // SetTexts replaces by id.
  auto addRow = [&](int labelId, const char* text, QWidget* w1, QWidget* w2 = nullptr) {
    grid->addWidget(Label(this, labelId, text), row, 0);
    grid->addWidget(w1, row, 1);
    if (w2) grid->addWidget(w2, row, 2);
    ++row;
  };
  addRow(50000, "Mode:", mode_);
  grid->addWidget(dateLabel_, row, 0);
  grid->addWidget(date_, row, 1);
  grid->addWidget(weekday_, row, 2);
  ++row;
  auto* dayBoxes = new QHBoxLayout;
  auto* dayRadios = new QHBoxLayout;
  for (int d = 0; d < 7; ++d) {
    dayBoxes->addWidget(days_[d]);
    dayRadios->addWidget(day_[d]);
  }
  // The check boxes and the radio buttons each get a grid row; ShowModeControls hides the set that
  // the mode does not use.
  grid->addLayout(dayBoxes, row++, 0, 1, 3);
  grid->addLayout(dayRadios, row++, 0, 1, 3);
  addRow(50005, "Start time:", time_);
  auto* durationBox = new QHBoxLayout;
  durationBox->setSpacing(0);
  durationBox->addWidget(duration_);
  durationBox->addWidget(upDown_);
  grid->addWidget(Label(this, 50021, "Duration:"), row, 0);
  grid->addLayout(durationBox, row, 1);
  grid->addWidget(Label(this, 50022, "Minutes"), row, 2);
  ++row;
  addRow(1354, "Source:", source_);
  addRow(50025, "Channel:", channel_, channelInput_);
  addRow(50027, "Quality:", quality_);
  addRow(50029, "Require disk space:", required_);
  addRow(50033, "Storage:", storage_);
  addRow(50031, "Available space:", free_, hidden_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(buttons);

  // 1: caption; 3: mode combo.
  setWindowTitle(T("IDS_REC_TASK_CAPTION"));
  mode_->addItem(T("IDS_REC_MODE_ONCE"));
  mode_->addItem(T("IDS_REC_MODE_DAILY"));
  mode_->addItem(T("IDS_REC_MODE_WEEKLY"));
  mode_->setCurrentIndex(0);
  ShowModeControls();
  SetTexts();
  // 6: the box's table, which also brings its clock.
  RequestBoxInfo();
  // 7: quality.
  quality_->addItem(QStringLiteral("CIF"), 1);
  quality_->addItem(QStringLiteral("Half D1"), 2);
  quality_->addItem(QStringLiteral("D1"), 4);
  quality_->setCurrentIndex(0);

  QObject::connect(mode_, &QComboBox::currentIndexChanged, this, [this] { ShowModeControls(); });
  QObject::connect(duration_, &QLineEdit::textChanged, this, [this] { UpdateRequiredSpace(); });
  QObject::connect(upDown_, &QSpinBox::valueChanged, this,
                   [this](int v) { duration_->setText(QString::number(v)); });
  QObject::connect(quality_, &QComboBox::currentIndexChanged, this, [this] { UpdateRequiredSpace(); });
  QObject::connect(date_, &QDateEdit::dateChanged, this, [this] { OnDateChanged(); });
  QObject::connect(storage_, &QComboBox::currentIndexChanged, this, [this] { OnStorageChanged(); });
  QObject::connect(source_, &QComboBox::currentIndexChanged, this, [this] { OnSourceChanged(); });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { OnAddTask(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

  // A new task gets its start time later, from the box's reply. An existing one is loaded in full
  // here, and the reply leaves its start alone.
  if (!m_bEditMode) {
    // 9: an hour by default.
    duration_->setText(QStringLiteral("60"));
  } else {
    // 10: the task's own length, quality and start.
    BoxDateTime s, e;
    ReadBoxTimeText(m_task.startText, s);
    ReadBoxTimeText(m_task.endText, e);
    // The table holds a start and an end, not a length: 20:00 to 21:30 gives 90.
    m_nDuration = static_cast<int>(MinutesSince1970(e) - MinutesSince1970(s));
    duration_->setText(QString::number(m_nDuration));
    quality_->setCurrentIndex(QualityIndex(m_task.quality));
    // The two signals that lead here fire only when a value really changes, so the first
    // calculation is asked for directly.
    UpdateRequiredSpace();
    s.dayOfWeek = DayOfWeek(s.year, s.month, s.day);
    // Stands in for the box's clock until the reply brings the real one.
    m_boxClock = s;
    m_weekdayDate = s;
    ShowWeekday();
    SetPickers(s);
  }

  // 11, 12: storages.
  FillStorages();
  if (!m_bEditMode) {
    if (BoxStorageCount(g_boxRecInfo) > 0) {
      const BoxRecStorage& first = g_boxRecInfo.storages[0];
      m_nAvailableMB = GetStorageFreeMB(g_boxRecInfo, first);
      free_->setText(QString::number(first.freeMB) + QStringLiteral("MB"));
      labelFreeMB_ = first.freeMB;
    }
    storage_->setCurrentIndex(storage_->count() > 0 ? 0 : -1);
  } else {
    // Storages are matched by id, since their position in the table may change. An unknown id
    // falls back to the first storage.
    int index = storage_->findData(static_cast<int>(m_task.storageId));
    if (index < 0) index = 0;
    // OnStorageChanged would write the label and labelFreeMB_ too; blocking it leaves the values
    // set below in place.
    const QSignalBlocker block(storage_);
    storage_->setCurrentIndex(storage_->count() > 0 ? index : -1);
    if (storage_->count() > 0) {
      // The combo index can be used on the table because FillStorages adds the storages in table
      // order.
      const BoxRecStorage& s = g_boxRecInfo.storages[index];
      m_nAvailableMB = GetStorageFreeMB(g_boxRecInfo, s);
      // An update replaces the old recording, so its size counts as available: 500 MB free plus
      // 200 MB of its own gives 700.
      if (const BoxRecTask* own = FindBoxTask(g_boxRecInfo, m_task.taskId)) m_nAvailableMB += GetTaskSizeMB(*own);
      free_->setText(QString::number(s.freeMB) + QStringLiteral("MB"));
      labelFreeMB_ = s.freeMB;
    }
    // Repeat modes 2 and 3 are the daily and weekly entries, anything else is once; OnAddTask
    // turns the index back into these numbers.
    mode_->setCurrentIndex(m_task.repeatMode == 2 ? 1 : m_task.repeatMode == 3 ? 2 : 0);
    ShowModeControls();
    if (m_task.weekdayMask != 0) {
      bool flags[7];
      DecodeWeekdayMask(m_task.weekdayMask, flags);
      for (int d = 0; d < 7; ++d) {
        if (m_task.repeatMode == 2) days_[d]->setChecked(flags[d]);
        // The buttons exclude each other, so if a weekly mask held several days, the last one
        // would stay checked.
        if (m_task.repeatMode == 3 && flags[d]) day_[d]->setChecked(true);
      }
    }
  }

  // 13: sources by box kind.
  {
    // Filling the combo would run OnSourceChanged at each step; it is called once at the end
    // instead.
    const QSignalBlocker block(source_);
    source_->clear();
    // This kind offers no choice of source, so the combo stays empty with index -1. OnAddTask and
    // BuildTimes treat kind 0 separately for that reason.
    if (kind == 0) {
      source_->setEnabled(false);
    } else if (kind >= 1 && kind <= 3) {
      // The item data is the source type stored in the task, so a save needs no table by box kind.
      source_->addItem(T("TZ_S_SOURCE_AV"), 0);
      if (kind == 1) source_->addItem(T("TZ_S_SOURCE_TV"), 2);
      if (kind == 2) source_->addItem(T("TZ_S_SOURCE_SV"), 3);
      if (kind == 3) source_->addItem(QStringLiteral("DVB-T"), 2);
      // The type behind the second entry, used to match an existing task to index 0 or 1; a type
      // that fits neither leaves nothing selected.
      const int second = kind == 2 ? 3 : 2;
      if (!m_bEditMode) {
        source_->setCurrentIndex(kind == 2 ? 0 : 1);
      } else {
        source_->setCurrentIndex(m_task.sourceType == 0 ? 0 : m_task.sourceType == second ? 1 : -1);
        if (m_task.sourceType == 0) channelInput_->setText(QString::number(m_task.channelNumber));
        if (kind == 3 && m_task.sourceType == 2) channelInput_->setText(QString::number(m_task.channelNumber));
      }
    }
  }
  // 14: channels of the tuner.
  if (kind == 0 || kind == 1) {
    channel_->clear();
    for (const TZ_UI_FRQ_TABLE_ITEM& c : theApp.m_config.m_arrChannels)
      channel_->addItem(QStringLiteral("CH%1").arg(c.id), c.id);
    if (!m_bEditMode) {
      channel_->setCurrentIndex(channel_->count() > 0 ? 0 : -1);
    } else if (channel_->count() > 0) {
      // The id is looked up in the item data, because a channel's position in the list says
      // nothing about its number.
      int index = channel_->findData(static_cast<int>(m_task.channelNumber));
      // A channel the PC's table lacks stays the task's own: a save that
      // changes nothing must not move the recording to another channel.
      if (index < 0 && m_task.sourceType == 2 && m_task.channelNumber != 0) {
        channel_->addItem(QStringLiteral("CH%1").arg(m_task.channelNumber), static_cast<int>(m_task.channelNumber));
        index = channel_->count() - 1;
      }
      channel_->setCurrentIndex(index < 0 ? 0 : index);
    }
    if (kind == 0) {
      channelInput_->setEnabled(false);
      channelInput_->hide();
    }
  }
  // 15.
  OnSourceChanged();
  return TRUE;
}

// Labels are found by id and one that does not exist is skipped. The save button's text depends on
// m_bEditMode, so that has to be set before this runs.
void CTaskSet::SetTexts() {
  struct Text {
    int id;
    const char* key;
  } static const kTexts[] = {
      {50000, "TZ_S_TASK_MODE"},       {50002, "TZ_S_TASK_DATE"},          {50005, "TZ_S_TASK_START_TIME"},
      {50021, "TZ_S_TASK_DURATION"},   {50022, "TZ_S_TASK_MINUTES"},       {50025, "TZ_S_TASK_CHANNEL"},
      {50027, "TZ_S_TASK_QUALITY"},    {50029, "TZ_S_TASK_REQUIRED_SPACE"}, {50031, "TZ_S_TASK_AVALIABLE_SPACE"},
      {50033, "IDS_STC_BOX_REC_STORE"}, {1354, "IDS_STC_BOX_REC_VEDIO_SRC"},
  };
  for (const Text& t : kTexts)
    if (auto* l = FindControlAs<QLabel>(this, t.id)) l->setText(T(t.key));
  for (int d = 0; d < 7; ++d) {
    days_[d]->setText(T(kDayKeys[d]));
    day_[d]->setText(T(kDayKeys[d]));
  }
  save_->setText(T(m_bEditMode ? "IDS_BOX_REC_UPDATE" : "IDS_BOX_REC_ADD"));
  cancel_->setText(T("IDS_CANCEL"));
}

// Once shows the date and its weekday, daily the check boxes, weekly the radio buttons. An index
// outside 0 to 2 changes nothing.
void CTaskSet::ShowModeControls() {
  const int m = mode_->currentIndex();
  if (m < 0 || m > 2) return;
  dateLabel_->setVisible(m == 0);
  date_->setVisible(m == 0);
  weekday_->setVisible(m == 0);
  for (int d = 0; d < 7; ++d) {
    days_[d]->setVisible(m == 1);
    day_[d]->setVisible(m == 2);
  }
}

// Chooses between the channel list and the typed channel number. Kind 0 uses the list; kind 1 uses
// the number for its first source and the list for its second; kind 2 keeps the number visible but
// open only for its first source; kind 3 uses the number throughout. OnAddTask reads the channel
// from the matching control.
void CTaskSet::OnSourceChanged() {
  const int kind = theApp.m_config.m_nBoxKind;
  const int sel = source_->currentIndex();
  bool combo = false, edit = false;
  if (kind == 0) {
    channel_->setEnabled(true);
    channel_->setVisible(true);
    return;
  }
  if (kind == 1) {
    combo = sel == 1;
    edit = sel == 0;
  } else if (kind == 2) {
    edit = sel == 0;
    channelInput_->setVisible(true);
    channelInput_->setEnabled(edit);
    channel_->setEnabled(false);
    channel_->setVisible(false);
    return;
  } else if (kind == 3) {
    edit = true;
  }
  channel_->setEnabled(combo);
  channel_->setVisible(combo);
  channelInput_->setEnabled(edit);
  channelInput_->setVisible(edit);
}

void CTaskSet::OnStorageChanged() {
  if (storage_->currentIndex() >= 0) {
    const int id = storage_->currentData().toInt();
    const BoxRecStorage* s = FindBoxStorage(g_boxRecInfo, id);
    free_->setText(s ? QString::fromStdWString(FormatStorageFreeSpace(g_boxRecInfo, *s)) : QString());
    // Changes together with the label, because the space check in OnAddTask uses this number. A
    // storage missing from the table counts as 0 MB, which that check refuses.
    labelFreeMB_ = s ? GetStorageFreeMB(g_boxRecInfo, *s) : 0;
  }
  setFocus();
}

void CTaskSet::OnDateChanged() {
  const QDate d = date_->date();
  const QTime t = time_->time();
  m_weekdayDate = BoxDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), 0,
                              DayOfWeek(d.year(), d.month(), d.day())};
  ShowWeekday();
}

// An invalid date leaves the old name standing. DayOfWeek counts from 1 for Sunday, hence the 1
// taken off for the key table.
void CTaskSet::ShowWeekday() {
  const BoxDateTime& w = m_weekdayDate;
  if (!QDate(w.year, w.month, w.day).isValid()) return;
  weekday_->SetText(T(kWeekdayKeys[DayOfWeek(w.year, w.month, w.day) - 1]));
}

// Gives 1, 2 or 4 for the three entries; with nothing selected the result is 4.
int CTaskSet::QualityByte() const {
  const int i = quality_->currentIndex();
  return i == 0 ? 1 : i == 1 ? 2 : 4;
}

void CTaskSet::UpdateRequiredSpace() {
  const int minutes = LeadingInt(duration_->text());
  required_->clear();
  required_->setText(QString::fromStdWString(FormatRequiredSpace(QualityByte(), minutes)));
  // Read back from the label, so the save compares the number the user sees, without its decimals.
  labelRequiredMB_ = LeadingInt(required_->text());
}

void CTaskSet::RequestBoxInfo() {
  // Qt stacks override cursors and each needs its own restore. The flag keeps it to one, however
  // often the table is requested.
  if (!waiting_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waiting_ = true;
  // Set before sending, so the reply has its target when it arrives.
  SetTaskInfoTarget(TZ_UI_ReplyTarget::kTaskEditor);
  rc_cmd cmd;
  cmd.type = 1;
  if (!SendRcCmd(cmd)) {
    EndWait();
    // Posted and not called, so that OnInitDialog can finish building the dialog before the
    // failure message appears.
    PostMessage(hwnd_, TZ_UI_MSG_RC_TASK_INFO_FAILED, 0, 0);
  }
}

// May be called at any time; without an open wait it does nothing, so the cursor is not restored
// twice.
void CTaskSet::EndWait() {
  if (!waiting_) return;
  waiting_ = false;
  QApplication::restoreOverrideCursor();
}

// Item i stands for storages[i] and carries its id as data; OnInitDialog uses the first,
// OnStorageChanged the second. Signals are blocked, so callers bring the free space label up to
// date themselves where they need it.
void CTaskSet::FillStorages() {
  const QSignalBlocker block(storage_);
  storage_->clear();
  for (int i = 0; i < BoxStorageCount(g_boxRecInfo); ++i)
    storage_->addItem(QString::fromStdWString(GetBoxRecText16(g_boxRecInfo.storages[i])),
                      static_cast<int>(g_boxRecInfo.storages[i].storageId));
}

// The date signal is blocked, so the weekday does not follow by itself; callers set m_weekdayDate
// and call ShowWeekday as well.
void CTaskSet::SetPickers(const BoxDateTime& t) {
  const QSignalBlocker block(date_);
  date_->setDate(QDate(t.year, t.month, t.day));
  time_->setTime(QTime(t.hour, t.minute));
}

LRESULT CTaskSet::WindowProc(UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case TZ_UI_MSG_RC_TASK_INFO: OnBoxInfoReceived(MessageRecord<TZ_UI_MSG_RC_TASK_INFO>().get()); return 0;
    case TZ_UI_MSG_RC_TASK_INFO_FAILED: OnBoxInfoFailed(); return 0;
    default: (void)lParam; return 0;
  }
}

void CTaskSet::OnBoxInfoReceived(const TZ_UI_BoxBody* body) {
  // A bad block replaces nothing: the schedule page's rows keep the tasks
  // behind them.
  const TaskInfoReply reply = KeepBoxRecInfo(body);
  if (reply != TaskInfoReply::Kept) {
    // The wait ends before a message is shown, so the user does not answer it under a wait cursor.
    // Only a bad block is reported; other results that were not kept end quietly.
    EndWait();
    if (reply == TaskInfoReply::Bad) ShowMessage(nullptr, L"UpdateAllInfo Failed.", L"", MB_OK, "UpdateAllInfo Failed.");
    return;
  }
  BoxDateTime clock;
  ReadBoxTimeText(g_boxRecInfo.clockText, clock);
  clock.dayOfWeek = DayOfWeek(clock.year, clock.month, clock.day);
  m_boxClock = clock;
  // In edit mode the pickers keep the task's own start, and only the stored clock is renewed.
  if (!m_bEditMode) {
    // The start offered is the first one a save takes: a once task must
    // start more than four minutes after the box's clock.
    const BoxDateTime start = AddMinutes(clock, kMinutesAhead + 1);
    m_weekdayDate = start;
    ShowWeekday();
    SetPickers(start);
    if (BoxStorageCount(g_boxRecInfo) > 0) {
      // The table was replaced by this reply, so the entries made from the earlier one are
      // rebuilt.
      FillStorages();
      storage_->setCurrentIndex(0);
      update();
    }
  }
  EndWait();
}

// The task table could not be read: the editor goes on with the table the
// page read, and says so.
void CTaskSet::OnBoxInfoFailed() {
  EndWait();
  ShowMessage(this, LangText("TZ_S_UPDATE_ALLINFO_FAIL"), L"Message", MB_OK, "TZ_S_UPDATE_ALLINFO_FAIL");
}

void CTaskSet::Refuse(const char* key, UINT icon) {
  ShowMessage(this, LangText(key), L"Message", MB_OK | icon, key);
}

// The seconds are 0, because tasks are set and compared by the minute.
BoxDateTime CTaskSet::PickedStart() const {
  const QDate d = date_->date();
  const QTime t = time_->time();
  return BoxDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), 0, DayOfWeek(d.year(), d.month(), d.day())};
}

int CTaskSet::SelectedSourceIndex() const { return source_->currentIndex(); }

// Start text, file name and end text from a start.
void CTaskSet::BuildTimes(const BoxDateTime& start) {
  // m_nDuration, the source type and the channel number must be set before this, since the end
  // time and the file name are made from them. For a repeating task OnAddTask calls it a second
  // time with the real first date, which overwrites the first result.
  WriteBoxTimeText(m_task.startText, start);
  const int kind = theApp.m_config.m_nBoxKind;
  const bool hasSource = kind == 0 || SelectedSourceIndex() >= 0;
  if (hasSource) {
    const std::string name = BoxRecordingName(kind, m_task.sourceType, m_task.channelNumber, start);
    if (!name.empty()) {
      // Clearing the field and copying at most its size less one keeps a zero at the end and
      // leaves nothing of a longer earlier name.
      std::memset(m_task.fileName, 0, sizeof m_task.fileName);
      std::memcpy(m_task.fileName, name.data(), std::min(name.size(), sizeof m_task.fileName - 1));
    }
  }
  WriteBoxTimeText(m_task.endText, AddMinutes(start, MinutesToSpan(m_nDuration).TotalMinutes()));
}

// Checks and filling alternate, so a refused save can leave m_task partly written. The next
// attempt writes these fields again, and only IDOK means the task is complete.
void CTaskSet::OnAddTask() {
  // 1.
  m_nDuration = LeadingInt(duration_->text());
  m_nChannelInput = LeadingInt(channelInput_->text());
  const BoxDateTime S = PickedStart();
  // Starts from the clock the box last reported; if the reader supplies a newer time, its hour and
  // minute are used.
  BoxDateTime clockNow = m_boxClock;
  if (boxClock_) {
    if (const std::optional<BoxDateTime> t = boxClock_()) {
      clockNow.hour = t->hour;
      clockNow.minute = t->minute;
    }
  }
  clockNow.second = 0;
  // The earliest limit for a start: a once task at or before this minute is refused.
  const BoxDateTime N = AddMinutes(clockNow, kMinutesAhead);
  const int mode = mode_->currentIndex();
  // 2, 3.
  if (mode == 0 && CompareMinuteTimes(S, N) <= 0) return Refuse("TZ_S_INVALID_START_TIME");
  if (m_nDuration == 0) return Refuse("TZ_S_SELECT_VIDEO_LENGTH");
  // 4.
  if (!m_bEditMode) m_task.taskId = kBoxNewTaskId;
  // 5.
  const int kind = theApp.m_config.m_nBoxKind;
  const int sel = source_->currentIndex();
  // With no channel selected the number is 0.
  auto channelChoice = [this] { return channel_->currentIndex() >= 0 ? channel_->currentData().toInt() : 0; };
  if (kind == 0) {
    m_task.sourceType = 2;
    m_task.channelNumber = static_cast<std::uint16_t>(channelChoice());
  } else if (kind >= 1 && kind <= 3 && sel >= 0) {
    m_task.sourceType = static_cast<std::uint8_t>(source_->currentData().toInt());
    int ch = m_nChannelInput;
    // The first source uses the typed number. For the second, kind 1 takes the channel from the
    // list, kind 2 has none and stores 0, and kind 3 uses the typed number again.
    if (sel == 1) ch = kind == 1 ? channelChoice() : kind == 2 ? 0 : m_nChannelInput;
    m_task.channelNumber = static_cast<std::uint16_t>(ch);
  }
  // 6-8.
  BuildTimes(S);
  // 9.
  m_task.storageId = storage_->currentIndex() >= 0 ? static_cast<std::uint8_t>(storage_->currentData().toInt())
                                                   : std::uint8_t{0xFF};
  m_task.quality = static_cast<std::uint8_t>(QualityByte());
  // Without a match the frequency stays as it was, so an edited task on a channel that is not in
  // the PC's table keeps its own.
  for (const TZ_UI_FRQ_TABLE_ITEM& c : theApp.m_config.m_arrChannels)
    if (c.id == m_task.channelNumber) m_task.frequency = static_cast<std::uint32_t>(c.freq);
  // 10.
  std::uint8_t mask = 0;
  if (mode == 0) {
    m_task.repeatMode = 1;
  } else if (mode == 1 || mode == 2) {
    // Daily, index 1, is stored as 2 and weekly, index 2, as 3.
    m_task.repeatMode = static_cast<std::uint8_t>(mode + 1);
    // Sunday is 0x40 and Saturday 0x01, so Monday and Friday together give 0x20 | 0x02 = 0x22.
    for (int d = 0; d < 7; ++d)
      if (mode == 1 ? days_[d]->isChecked() : day_[d]->isChecked()) mask |= static_cast<std::uint8_t>(0x40 >> d);
  }
  m_task.weekdayMask = mask;
  if ((mode == 1 || mode == 2) && mask == 0) return Refuse("TZ_S_TASK_ERROR_NO_SELECT_TIME");
  // 11: a repeating task starts at its first occurrence.
  if (mode == 1 || mode == 2) {
    // Weekdays count from 1 here, so the shift starts one bit higher: Sunday is 0x80 >> 1 = 0x40,
    // the same bit as in the mask.
    auto chosen = [mask](int weekday) { return (mask & (0x80 >> weekday)) != 0; };
    const BoxDateTime pc = LocalToday();
    const BoxDateTime T0 = chosen(pc.dayOfWeek) ? pc : S;
    const bool sameDay = T0.year == N.year && T0.month == N.month && T0.day == N.day;
    const bool earlier = S.hour < N.hour || (S.hour == N.hour && S.minute < N.minute);
    // True when today's occurrence would fall before the earliest allowed time; the search below
    // then skips today.
    const bool P = sameDay && earlier;
    // The box's date with the chosen time of day. The date picker is hidden for repeating tasks,
    // so its date does not set the first day.
    const BoxDateTime X{N.year, N.month, N.day, S.hour, S.minute, 0, DayOfWeek(N.year, N.month, N.day)};
    // Stays 7 if no day from the search fits, as when the only chosen weekday is today and its
    // time has passed: the task then starts a week later.
    int k = 7;
    for (int i = 0; i <= 6; ++i) {
      if (i == 0 && P) continue;
      // Steps through the week and wraps after Saturday. From Friday (6) with only Monday chosen,
      // i = 3 gives (5 + 3) % 7 + 1 = 2, which is Monday, so k becomes 3.
      if (chosen((X.dayOfWeek - 1 + i) % 7 + 1)) {
        k = i;
        break;
      }
    }
    // A day is 1440 minutes. The end time and the file name have to be made again for the new
    // date.
    BuildTimes(AddMinutes(X, static_cast<long long>(k) * 1440));
  }
  // 12.
  m_task.reserved = 0;
  // 13: the numbers behind the two labels.
  const int F = labelFreeMB_;
  const int R = labelRequiredMB_;
  // 100 MB must stay free on the storage: with 1000 MB free, a recording of 900 passes and one of
  // 901 is refused.
  if (F < 100 || R > F - 100) return Refuse("TZ_S_BOXDISK_OVERFLOW", MB_ICONWARNING);
  // The recording fits the free space shown but not m_nAvailableMB, so the user decides: 500 MB
  // needed with 1000 free and 300 available brings up the question. Answering No returns to the
  // open dialog.
  if (R > m_nAvailableMB && R < F - 100) {
    const int answer = ShowMessage(this, LangText("TZ_S_BOXDISK_OVERFLOW_WARNING"), L"Message",
                                   MB_YESNO | MB_ICONWARNING | MB_SESSION, "TZ_S_BOXDISK_OVERFLOW_WARNING");
    if (answer == IDNO) return;
  }
  // 14.
  if (IsTaskTimeFree(g_boxRecInfo, m_task) == 1) {
    // m_task is complete at this point and stays in the object for the caller to read.
    done(IDOK);
    return;
  }
  Refuse(m_bEditMode ? "TZ_S_CAN_NOT_UPDATE" : "TZ_S_CAN_NOT_ADD");
}

// Enter saves and nothing more: a refused save leaves the dialog open.
void CTaskSet::keyPressEvent(QKeyEvent* e) {
  // Covers the main Enter key and the one on the number pad. Returning here keeps the key from the
  // base class, and other keys go on to it.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    OnAddTask();
    e->accept();
    return;
  }
  TZ_UI_ModalDialog::keyPressEvent(e);
}

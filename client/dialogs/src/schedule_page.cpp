/*
 * Shows the recording tasks a box holds, with its clock and time zone, and sends the user's
 * changes to it as rc_cmd records. RequestBoxInfo asks for the whole table; the answer comes back
 * through OnPageMessage to OnRecordingInfo, which keeps it in the shared g_boxRecInfo, and
 * FillTaskList makes the rows from there. An added or edited task waits in m_pendingTask and
 * enters the table when the box confirms it, so one such command should be out at a time. Between
 * the box's answers a timer moves the shown clock on.
 */
#include "dialogs/schedule_page.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include <cstring>

#include "controls/cell_font.h"
#include "controls/text_static.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "dialogs/box_rec_link.h"
#include "dialogs/task_dialog.h"
#include "dialogs/task_set.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

// The PC task dialog while it is open, else null. OnAdd sets it around DoModal, and OnOK uses it
// to cancel the dialog.
std::atomic<HWND> g_hTaskDialog{nullptr};

namespace {

constexpr UINT kTaskEditorClosed = 11132;
constexpr UINT kDeleteAllFailed = 11069;

QString T(const char* key) { return QString::fromStdWString(LangText(key)); }

// The repetition in the program's language, named as the task editor names it.
QString RepeatText(const BoxRecTask& task) {
  static const char* const kKeys[] = {"IDS_REC_MODE_ONCE", "IDS_REC_MODE_DAILY",
                                      "IDS_REC_MODE_WEEKLY"};
  // Modes count from 1 and the table from 0: mode 2 takes entry 1, IDS_REC_MODE_DAILY. A mode
  // outside 1 to 3 would miss the table and gets its text from GetTaskRepeatText.
  if (task.repeatMode >= 1 && task.repeatMode <= 3) return T(kKeys[task.repeatMode - 1]);
  return QString::fromStdWString(GetTaskRepeatText(task));
}

struct Column {
  const char* key;
  int width;
};
// FillTaskList sets the cells by number in this order, from 0 for the row number to 6 for the
// repetition. A column moved here has to move there too.
const Column kBoxColumns[] = {{"IDS_MAIN_PAGE_NO", 32},           {"IDS_MAIN_PAGE_DATE", 68},
                              {"IDS_MAIN_PAGE_START", 43},        {"IDS_MAIN_PAGE_DURATION", 60},
                              {"TZ_S_TASK_VIDEO_SOURCE_BOX", 60}, {"IDS_MAIN_PAGE_QUALITY", 50},
                              {"IDS_MAIN_PAGE_MODE", 63}};
const char* const kPcColumns[] = {"TZ_S_TASK_START_DATE_CTRL",   "TZ_S_TASK_START_TIME_CTRL",
                                  "TZ_S_DURATION_CTRL",          "TZ_S_TASK_VIDEO_CHANNEL_CTRL",
                                  "TZ_S_TASK_VIDEO_SOURCE_CTRL", "TZ_S_STATUS_CTRL"};

QTreeWidget* ReportList(QWidget* parent, int id, int columns) {
  auto* l = new QTreeWidget(parent);
  SetControlId(l, id);
  l->setColumnCount(columns);
  l->setRootIsDecorated(false);
  l->setSelectionBehavior(QAbstractItemView::SelectRows);
  l->setAllColumnsShowFocus(true);
  // Grid lines; the item rule would otherwise hide the selection.
  l->setStyleSheet(QStringLiteral("QTreeWidget { background: white; color: black; }"
                                  "QTreeWidget::item { border-right: 1px solid #d0d0d0; "
                                  "border-bottom: 1px solid #d0d0d0; }"
                                  "QTreeWidget::item:selected { background: palette(highlight); "
                                  "color: palette(highlighted-text); }"));
  l->header()->setStretchLastSection(false);
  return l;
}

}  // namespace

// Fills the list in the given language and keeps the position, not the text, as the texts differ
// between languages: entry 3 stays entry 3. A position the new list does not reach becomes no
// choice.
void FillTimeZoneCombo(int language, QComboBox* combo) {
  const int chosen = combo->currentIndex();
  combo->clear();
  for (const std::wstring& z : TimeZoneTexts(language)) combo->addItem(QString::fromStdWString(z));
  // Set even when nothing was chosen before, because Qt makes the first item current when items
  // are added to an empty combo.
  combo->setCurrentIndex(chosen < combo->count() ? chosen : -1);
}

TZ_UI_Schedule_Page::TZ_UI_Schedule_Page()
    : TZ_UI_SettingsPage(3004, "TZ_S_SET_SCHEDULE_TITLE", TZ_UI_Receiver::SchedulePage) {
  setObjectName(QStringLiteral("TZ_UI_Schedule_Page"));
  m_fontTitle = m_fontBold;
}

TZ_UI_Schedule_Page::~TZ_UI_Schedule_Page() {
  if (m_nClockTimer) KillTimer(GetSafeHwnd(), m_nClockTimer);
  // Only the cursor: the sheet may be going already.
  if (waiting_) QApplication::restoreOverrideCursor();
}

// The flag tells the sheet to use pszTitle as the page's title; without it the text would have no
// effect.
void TZ_UI_Schedule_Page::SetTitleKey(const char* key) {
  m_psp.dwFlags |= PSP_USETITLE;
  m_psp.pszTitle = LangText(key);
}

// Creates the controls, connects them and gives them their first texts. No command goes to the box
// from here; that begins with OnSetActive.
BOOL TZ_UI_Schedule_Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();

  // Gives a widget the id by which SetTexts and the click handlers find it, then its place and the
  // page's font.
  auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
    SetControlId(w, id);
    w->setGeometry(x, y, width, height);
    w->setFont(m_fontText);
    return w;
  };
  AddBar(1367, 3, 5);
  title_ = AddHeading(1262, "TZ_S_REC_AT_BOX", QRect(7, 9, 147, 15));
  title_->m_pFont = &m_fontTitle;
  place(new QLabel(this), 1157, 15, 39, 30, 18);
  date_ = new QDateEdit(this);
  place(date_, 1159, 47, 37, 100, 20);
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  place(new QLabel(this), 1158, 183, 39, 30, 18);
  time_ = new QTimeEdit(this);
  place(time_, 1160, 215, 37, 100, 20);
  time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  place(new QPushButton(this), 1128, 355, 37, 40, 20);
  // The zone's names run up to 365 pixels at the page's font: the list has
  // a row of its own under its name, in a size a point smaller, so the
  // longest fits.
  place(new QLabel(this), 1161, 15, 63, 80, 18);
  zones_ = new QComboBox(this);
  place(zones_, 1162, 15, 82, 380, 22);
  // Has to follow place, which sets the page's font and would undo the smaller one.
  zones_->setFont(CellHeightFont(QStringLiteral("Arial"), 13, false));
  m_boxList = ReportList(this, 1095, 7);
  place(m_boxList, 1095, 15, 110, 380, 177);
  // The columns as wide as their texts (the template's widths were made for
  // a narrower font).
  for (int i = 0; i < 7; ++i) m_boxList->setColumnWidth(i, kBoxColumns[i].width);
  m_boxList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  const int buttons[4] = {1091, 1092, 1093, 1094};
  // Buttons 80 wide at steps of 85: they start at 61, 146, 231 and 316.
  for (int i = 0; i < 4; ++i) place(new QPushButton(this), buttons[i], 61 + 85 * i, 294, 80, 25);
  // PC mode and the storage choice: in the template, never shown.
  m_pcList = ReportList(this, 1090, 6);
  place(m_pcList, 1090, 15, 110, 380, 177);
  pcMode_ = new QRadioButton(this);
  place(pcMode_, 1155, 200, 9, 90, 16);
  boxMode_ = new QRadioButton(this);
  place(boxMode_, 1156, 300, 9, 90, 16);
  place(new QLabel(this), 1163, 15, 330, 80, 18);
  storages_ = new QComboBox(this);
  place(storages_, 1164, 100, 328, 150, 20);
  place(new QLabel(this), 1165, 255, 330, 80, 18);
  storageSpace_ = new QLabel(QStringLiteral("200MB"), this);
  place(storageSpace_, 1166, 335, 330, 60, 18);
  // Hidden, yet they must exist, since other methods use them without a test: OnAdd reads pcMode_,
  // OnRecordingInfo fills storages_ and SetTexts sets the captions of m_pcList.
  for (QWidget* w : std::initializer_list<QWidget*>{m_pcList, pcMode_, boxMode_, storages_}) {
    w->setEnabled(false);
    w->hide();
  }
  for (int id : {1163, 1165, 1166}) FindControl(this, id)->hide();
  // The pickers take the page's light fields as its edits do.
  for (QWidget* w : std::initializer_list<QWidget*>{date_, time_})
    w->setStyleSheet(QStringLiteral("QAbstractSpinBox { background: white; color: black; }"
                                    "QAbstractSpinBox:disabled { background: #F2F3F5; color: #80868E; }"));

  for (int id : {1091, 1092, 1093, 1094, 1128})
    QObject::connect(FindControlAs<QPushButton>(this, id), &QPushButton::clicked, this,
                     [this, id] { OnCommand(id); });
  // The activated signal comes from the user's choice and not from setCurrentIndex. So refilling
  // the zones or showing the box's own zone does not send a command back to the box.
  QObject::connect(zones_, &QComboBox::activated, this, [this](int index) { OnZoneChosen(index); });
  QObject::connect(storages_, &QComboBox::activated, this, [this] { OnStorageChosen(); });
  QObject::connect(m_boxList, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  QObject::connect(m_pcList, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
  QObject::connect(pcMode_, &QRadioButton::clicked, this, [this] { EnterPcMode(); });
  QObject::connect(boxMode_, &QRadioButton::clicked, this, [this] { EnterBoxMode(); });

  // Until the box sends its clock.
  SetPickers(BoxDateTime{2008, 7, 1, 0, 0});
  SetTexts();
  m_boxList->setEnabled(true);
  m_boxList->show();
  return TRUE;
}

// Needs the controls of OnInitDialog. It runs again at each activation, and refilling the zones
// keeps the chosen one by its position.
void TZ_UI_Schedule_Page::SetTexts() {
  struct Text {
    int id;
    const char* key;
  } static const kTexts[] = {{1157, "TZ_S_REC_BOX_DATE"},     {1158, "TZ_S_REC_BOX_TIME"},
                             {1128, "TZ_S_REC_BOX_UPDATETIME"}, {1161, "TZ_S_REC_BOX_TIMEZONE"},
                             {1091, "TZ_S_TASK_ADD"},          {1092, "TZ_S_TASK_EDIT"},
                             {1093, "TZ_S_TASK_DEL"},          {1094, "TZ_S_REMOVE_ALL"},
                             {1155, "TZ_S_REC_AT_PC"},         {1156, "TZ_S_REC_AT_BOX"},
                             {1163, "TZ_S_REC_BOX_STORE"},     {1165, "TZ_S_REC_BOX_STORE_SPACE"}};
  for (const Text& t : kTexts) {
    // One loop serves labels and buttons: the cast that does not fit the widget gives null and is
    // skipped.
    QWidget* w = FindControl(this, t.id);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(T(t.key));
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(T(t.key));
  }
  title_->m_pFont = &m_fontTitle;
  title_->SetText(T("TZ_S_REC_AT_BOX"));
  FitHeadingHeight(title_);
  QStringList captions;
  for (const Column& c : kBoxColumns) captions << T(c.key);
  m_boxList->setHeaderLabels(captions);
  QStringList pc;
  for (const char* key : kPcColumns) pc << T(key);
  m_pcList->setHeaderLabels(pc);
  FillTimeZoneCombo(theApp.m_config.m_Language, zones_);
}

// Each time the page comes into view the box is asked again, through EnterBoxMode, so the rows do
// not rest on what an earlier visit showed.
BOOL TZ_UI_Schedule_Page::OnSetActive() {
  TakeReceiver();
  theApp.m_nBoxTaskRows = 0;
  SetTexts();
  EnterBoxMode();
  return CPropertyPage::OnSetActive();
}

void TZ_UI_Schedule_Page::EnterBoxMode() {
  for (QWidget* w : std::initializer_list<QWidget*>{date_, time_, FindControl(this, 1128), m_boxList, zones_})
    w->setEnabled(true);
  m_boxList->show();
  m_pcList->setEnabled(false);
  m_pcList->hide();
  // Started once and kept: a second activation finds the id set and adds no timer, so the clock
  // does not run at double speed. The timer goes on in PC mode too, and the destructor ends it.
  if (!m_nClockTimer) m_nClockTimer = SetTimer(GetSafeHwnd(), kClockTimer, 1000);
  RequestBoxInfo();
}

void TZ_UI_Schedule_Page::EnterPcMode() {
  for (QWidget* w : std::initializer_list<QWidget*>{date_, time_, FindControl(this, 1128), zones_, storages_})
    w->setEnabled(false);
  m_boxList->setEnabled(false);
  m_boxList->hide();
  m_pcList->setEnabled(true);
  m_pcList->show();
  FindControl(this, 1091)->setEnabled(true);
  // FillTaskList may have disabled this button because the box had no tasks, which says nothing
  // about the PC list.
  FindControl(this, 1092)->setEnabled(true);
}

// Asks for the clock, zone, storages and tasks in one request. It can be called while an earlier
// request is still waiting, so the wait cursor is set just for the first.
void TZ_UI_Schedule_Page::RequestBoxInfo() {
  if (!waiting_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waiting_ = true;
  BeginWait();
  // Set before the command goes out, so the target is already in place when the answer comes.
  SetTaskInfoTarget(TZ_UI_ReplyTarget::kTaskSchedulePage);
  rc_cmd cmd;
  cmd.type = 1;
  if (!SendRcCmd(cmd)) {
    EndBlockWait();
    // A failed send takes the same path as a failure reply. It is posted, not called, so the
    // message box opens after the caller, such as OnSetActive, has returned.
    PostMessage(GetSafeHwnd(), TZ_UI_MSG_RC_TASK_INFO_FAILED, 0, 0);
  }
}

// Several messages can end the same wait. Qt keeps override cursors on a stack and each restore
// takes one off, so waiting_ lets one restore through for the one that was set; another would
// remove a cursor set elsewhere.
void TZ_UI_Schedule_Page::EndBlockWait() {
  EndWait();
  if (!waiting_) return;
  waiting_ = false;
  QApplication::restoreOverrideCursor();
}

int TZ_UI_Schedule_Page::UnownedMessage(const char* key, UINT type) {
  return ShowMessage(nullptr, LangText(key), L"Message", type, key);
}

// Takes the timer and the box's answers. The user's commands return before the box has done
// anything, so the table and the rows are brought up to date here, by the messages that report
// success.
LRESULT TZ_UI_Schedule_Page::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kClockTimer) OnClockTick();
      return 0;
    case TZ_UI_MSG_RC_SET_CLOCK_OK:
      // A reply that yields no clock leaves the pickers running as they are.
      if (const std::optional<BoxDateTime> t = TakeClockReply(MessageRecord<TZ_UI_MSG_RC_SET_CLOCK_OK>().get())) SetPickers(*t);
      return 0;
    case TZ_UI_MSG_RC_SET_CLOCK_FAILED:
      ShowMessage(this, L"Modify box time zone fail!", L"Message", MB_OK | MB_ICONINFORMATION,
                  "Modify box time zone fail!");
      return 0;
    case TZ_UI_MSG_RC_TASK_INFO: OnRecordingInfo(MessageRecord<TZ_UI_MSG_RC_TASK_INFO>().get()); return 0;
    case TZ_UI_MSG_RC_TASK_INFO_FAILED:
      EndBlockWait();
      Message("TZ_S_UPDATE_ALLINFO_FAIL", MB_OK);
      return 0;
    case TZ_UI_MSG_RC_ADD_OK: OnTaskAdded(ReplyTaskId(wParam, lParam)); return 0;
    case TZ_UI_MSG_RC_ADD_FAILED: Message("TZ_S_ADD_TASK_FAILED ", MB_OK | MB_ICONINFORMATION); return 0;
    case TZ_UI_MSG_RC_DELETE_OK: OnTaskDeleted(ReplyTaskId(wParam, lParam)); return 0;
    case TZ_UI_MSG_RC_DELETE_FAILED: UnownedMessage("TZ_S_DEL_TASK_FAILED ", MB_OK); return 0;
    case TZ_UI_MSG_RC_UPDATE_OK: OnTaskModified(); return 0;
    case TZ_UI_MSG_RC_UPDATE_FAILED: UnownedMessage("TZ_S_UPDATE_TASK_FAILED ", MB_OK); return 0;
    case TZ_UI_MSG_RC_DELETE_ALL_OK:
      // The table and the list are emptied together, since OnEdit looks up a selected row's task
      // in the table by its id.
      g_boxRecInfo.taskCount = 0;
      m_boxList->clear();
      return 0;
    case kDeleteAllFailed: UnownedMessage("TZ_S_DEL_ALLTASK_FAILED ", MB_OK); return 0;
    case TZ_UI_MSG_PERMISSION_DENIED:
      // The base has ended the wait and shows the message.
      EndBlockWait();
      return 0;
    case kTaskEditorClosed:
      ShowMessage(this, L"Has closed task set dlg!", L"Message", MB_OK, "Has closed task set dlg!");
      return 0;
    default: return 0;
  }
}

// Starts the seconds at 0, and OnClockTick counts on from there. Qt's editors ignore an invalid
// date or time, so such a value leaves the one on show.
void TZ_UI_Schedule_Page::SetPickers(const BoxDateTime& t) {
  date_->setDate(QDate(t.year, t.month, t.day));
  time_->setTime(QTime(t.hour, t.minute, 0));
}

// The pickers are the page's one running copy of the box's clock. The task editor is given this as
// a callback, so it can read the time at the moment it needs it and not just the time at which it
// was opened.
BoxDateTime TZ_UI_Schedule_Page::BoxClockNow() const {
  const QDate d = date_->date();
  const QTime t = time_->time();
  return BoxDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

void TZ_UI_Schedule_Page::OnRecordingInfo(const TZ_UI_BoxBody* body) {
  // The controls come back first: filling the list then decides the buttons.
  EndBlockWait();
  // A bad block replaces nothing: the rows shown keep the tasks behind them.
  if (KeepBoxRecInfo(body) != TaskInfoReply::Kept) {
    ShowMessage(nullptr, L"UpdateAllInfo Failed.", L"", MB_OK, "UpdateAllInfo Failed.");
    return;
  }
  BoxDateTime clock;
  ReadBoxTimeText(g_boxRecInfo.clockText, clock);
  SetPickers(clock);
  // A zone number beyond the list shows no choice instead of a wrong one.
  zones_->setCurrentIndex(g_boxRecInfo.timeZoneIndex < zones_->count() ? g_boxRecInfo.timeZoneIndex : -1);
  // Each entry carries its storageId, by which OnStorageChosen looks up the space. The first
  // storage is then chosen, and the label shows the space of that same one.
  storages_->clear();
  for (int i = 0; i < g_boxRecInfo.storageCount; ++i)
    storages_->addItem(QString::fromStdWString(GetBoxRecText16(g_boxRecInfo.storages[i])),
                       static_cast<int>(g_boxRecInfo.storages[i].storageId));
  storages_->setCurrentIndex(storages_->count() > 0 ? 0 : -1);
  storageSpace_->setText(
      g_boxRecInfo.storageCount > 0
          ? QString::fromStdWString(GetStorageSpaceText(g_boxRecInfo.storages[0].storageId, g_boxRecInfo))
          : QString());
  FillTaskList();
}

// Rebuilds the rows from g_boxRecInfo, which drops the selection; callers that want a row selected
// do it afterwards. Edit, delete and remove all are enabled as long as there is a task for them.
void TZ_UI_Schedule_Page::FillTaskList() {
  // The rows are numbered from 1 each time the list is filled, whoever
  // asked for the table again.
  theApp.m_nBoxTaskRows = 0;
  const bool any = BoxTaskCount(g_boxRecInfo) > 0;
  for (int id : {1092, 1093, 1094}) FindControl(this, id)->setEnabled(any);
  m_boxList->clear();
  if (!any) return;
  // Sorted before the rows are made, so that the list and the table have the same order.
  SortBoxTasks(g_boxRecInfo);
  const int kind = theApp.m_config.m_nBoxKind;
  for (int i = 0; i < g_boxRecInfo.taskCount; ++i) {
    BoxRecTask& task = g_boxRecInfo.tasks[i];
    ++theApp.m_nBoxTaskRows;
    std::vector<std::string> parts = SplitTaskStart(task);
    // The parts are used as year, month, day, hour and minute. A start text with fewer parts is
    // filled up with empty ones, so the indexes below stay in range.
    parts.resize(5);
    auto part = [&](int n) { return QString::fromStdWString(AnsiToWide(parts[static_cast<std::size_t>(n)])); };
    QString minute = part(4);
    bool numeric = false;
    // A minute of 0 is shown as 00, so hour 9 gives 9:00. A text that is no number also converts
    // to 0, which is why numeric is tested; such a text is shown as it came.
    if (minute.toInt(&numeric) == 0 && numeric) minute = QStringLiteral("00");
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::number(theApp.m_nBoxTaskRows));
    row->setText(1, part(0) + "/" + part(1) + "/" + part(2));
    row->setText(2, part(3) + ":" + minute);
    row->setText(3, QString::fromStdWString(GetTaskDurationText(task)) + QStringLiteral("min"));
    QString source = QString::fromStdWString(GetTaskSourceText(task, kind));
    if (task.sourceType == 2) source += QString::fromStdWString(GetTaskChannelText(task));
    row->setText(4, source);
    row->setText(5, QString::fromStdWString(GetTaskQualityText(task)));
    row->setText(6, RepeatText(task));
    // The id is what ties a row to its task. The number in the first column is just a position and
    // changes when rows go.
    row->setData(0, Qt::UserRole, static_cast<int>(task.taskId));
    m_boxList->addTopLevelItem(row);
  }
}

// Drops the old selection first, so an id that is not in the list leaves nothing selected.
void TZ_UI_Schedule_Page::SelectRowsWithId(int id, bool firstOnly) {
  m_boxList->clearSelection();
  for (int i = 0; i < m_boxList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_boxList->topLevelItem(i);
    if (row->data(0, Qt::UserRole).toInt() != id) continue;
    row->setSelected(true);
    if (firstOnly) return;
  }
}

// Rewrites the first column alone; the ids kept in the rows stay. The count may be larger than the
// list, as the loop also stops at the last row.
void TZ_UI_Schedule_Page::RenumberRows(int count) {
  for (int i = 0; i < count && i < m_boxList->topLevelItemCount(); ++i)
    m_boxList->topLevelItem(i)->setText(0, QString::number(i + 1));
  m_boxList->viewport()->update();
}

// Gives the id of the topmost selected row, or -1 when none is selected, which the callers test
// before they ask the box for anything.
int TZ_UI_Schedule_Page::SelectedTaskId() const {
  for (int i = 0; i < m_boxList->topLevelItemCount(); ++i)
    if (m_boxList->topLevelItem(i)->isSelected()) return m_boxList->topLevelItem(i)->data(0, Qt::UserRole).toInt();
  return -1;
}

void TZ_UI_Schedule_Page::OnCommand(int id) {
  switch (id) {
    case 1091: OnAdd(); return;
    case 1092: OnEdit(); return;
    case 1093: OnDelete(); return;
    case 1094: OnRemoveAll(); return;
    case 1128: OnSetClock(); return;
    default: return;
  }
}

void TZ_UI_Schedule_Page::SendTask(std::uint32_t type) {
  // Kept in a local because cmd.data just points to it: the bytes have to live until SendRcCmd
  // returns.
  const auto bytes = BoxRecTaskBytes(m_pendingTask);
  rc_cmd cmd;
  cmd.type = type;
  cmd.data = bytes.data();
  cmd.data_len = static_cast<std::uint32_t>(bytes.size());
  SendRcCmd(cmd);
}

// Lets the user describe a new task and sends it to the box. Without a storage there is nowhere to
// record to, so the editor is not opened.
void TZ_UI_Schedule_Page::OnAdd() {
  if (g_boxRecInfo.storageCount == 0) {
    Message("IDS_TIP_NO_USB", MB_OK);
    return;
  }
  if (pcMode_->isChecked()) {
    TZ_UI_TaskDialog dlg(this, m_pcList);
    dlg.OnInitDialog();
    // Set just for the time of DoModal: dlg is a local, and after the return its handle would name
    // a window that is gone.
    g_hTaskDialog = HandleFromObject(&dlg);
    dlg.DoModal();
    g_hTaskDialog = nullptr;
    return;
  }
  CTaskSet editor(this, [this] { return std::optional<BoxDateTime>(BoxClockNow()); });
  if (editor.DoModal() != IDOK) return;
  // Kept in a member because the answer brings back an id and not the task; OnTaskAdded puts the
  // two together.
  m_pendingTask = editor.m_task;
  SendTask(4);
}

void TZ_UI_Schedule_Page::OnEdit() {
  const int id = SelectedTaskId();
  if (id < 0) {
    Message("TZ_S_TASK_NOSELECTDEL_TASK", MB_OK | MB_ICONINFORMATION);
    return;
  }
  // A row can outlive its task in the table. It is then taken off the list, and the remaining rows
  // are numbered again.
  const BoxRecTask* held = FindBoxTask(g_boxRecInfo, id);
  if (!held) {
    Message("ID_THE_REC_TASK_NOT_EXIST_WARN", MB_OK);
    for (int i = 0; i < m_boxList->topLevelItemCount(); ++i)
      if (m_boxList->topLevelItem(i)->isSelected()) {
        // Taking the item out hands it to the caller, so it has to be deleted here. The loop must
        // stop after it, because the rows below have moved up by one.
        delete m_boxList->takeTopLevelItem(i);
        break;
      }
    RenumberRows(g_boxRecInfo.taskCount);
    return;
  }
  CTaskSet editor(this, [this] { return std::optional<BoxDateTime>(BoxClockNow()); });
  editor.m_bEditMode = 1;
  // The editor works on a copy. The task in the table keeps its old values until the box confirms
  // the change and OnTaskModified replaces it.
  editor.m_task = *held;
  if (editor.DoModal() != IDOK) return;
  m_pendingTask = editor.m_task;
  SendTask(3);
}

// Sends just the request; the row stays until the success message calls OnTaskDeleted, so a
// refused delete changes nothing on the page.
void TZ_UI_Schedule_Page::OnDelete() {
  const int id = SelectedTaskId();
  if (id < 0) {
    Message("TZ_S_TASK_PLEASE_SELC_TASK", MB_OK | MB_ICONINFORMATION);
    return;
  }
  rc_cmd cmd;
  cmd.type = 2;
  cmd.task_id = static_cast<std::uint32_t>(id);
  SendRcCmd(cmd);
}

void TZ_UI_Schedule_Page::OnRemoveAll() {
  if (Message("TZ_S_TASK_NOTE", MB_YESNO | MB_ICONINFORMATION | MB_SESSION) != IDYES) return;
  rc_cmd cmd;
  cmd.type = 2;
  // The same command as for a single task, with an id that stands for all of them.
  cmd.task_id = BOX_TASK_ID_ALL;
  SendRcCmd(cmd);
}

void TZ_UI_Schedule_Page::OnSetClock() {
  const QDate d = date_->date();
  const QTime t = time_->time();
  char text[32];
  // Years take four digits and the other parts two, all joined by colons: the pickers' first value
  // is sent as 2008:07:01:00:00. The seconds are not sent.
  std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute());
  const std::string ansi = Utf8ToAnsi(text);
  rc_cmd cmd;
  cmd.type = 0;
  cmd.data = ansi.c_str();
  cmd.data_len = static_cast<std::uint32_t>(ansi.size());
  if (!SendRcCmd(cmd))
    ShowMessage(this, L"Modify box time zone fail!", L"Message", MB_OK | MB_ICONINFORMATION,
                "Modify box time zone fail!");
  SetModified(TRUE);
}

void TZ_UI_Schedule_Page::OnZoneChosen(int index) {
  // Takes the focus off the combo, so arrow keys pressed later do not choose, and send, another
  // zone.
  setFocus();
  if (index >= 0) {
    // Entry 14 is sent as a fixed text and the others as their item text. The position goes along
    // in cmd.zone too, so the order of the zone list is part of what the box receives and must not
    // change by itself.
    const std::string ansi = index == 14 ? std::string("GMT+00:00") : WideToAnsi(zones_->itemText(index).toStdWString());
    rc_cmd cmd;
    cmd.type = 5;
    cmd.data = ansi.c_str();
    cmd.data_len = static_cast<std::uint32_t>(ansi.size());
    cmd.zone = static_cast<std::uint32_t>(index);
    if (!SendRcCmd(cmd))
      ShowMessage(this, L"Modify box time zone fail!", L"Message", MB_OK | MB_ICONINFORMATION,
                  "Modify box time zone fail!");
  }
  SetModified(TRUE);
}

void TZ_UI_Schedule_Page::OnStorageChosen() {
  const int id = storages_->currentData().toInt();
  storageSpace_->setText(QString::fromStdWString(GetStorageSpaceText(id, g_boxRecInfo)));
  setFocus();
}

void TZ_UI_Schedule_Page::OnClockTick() {
  // Seconds roll the minute, minutes the hour, hour 23 rolls to 0; the date
  // stays as it is.
  const QTime t = time_->time();
  int h = t.hour(), m = t.minute(), s = t.second() + 1;
  // The carries run from the seconds up, as each can cause the next: 23:59:59 gives 60 seconds,
  // then 60 minutes, then hour 24, and ends at 00:00:00.
  if (s > 59) s = 0, ++m;
  if (m > 59) m = 0, ++h;
  if (h > 23) h = 0;
  time_->setTime(QTime(h, m, s));
}

void TZ_UI_Schedule_Page::OnTaskAdded(int id) {
  // The box gives the new task its id, and later edits and deletes name the task by it, so it is
  // set before the task goes into the table.
  m_pendingTask.taskId = static_cast<std::uint8_t>(id);
  // A full table cannot take it: the box's own table is read again.
  if (!AppendBoxTask(g_boxRecInfo, m_pendingTask)) {
    RequestBoxInfo();
    return;
  }
  // Filled anew, not just extended, since the sorting may put the new task between others.
  FillTaskList();
  SelectRowsWithId(id, false);
}

void TZ_UI_Schedule_Page::OnTaskDeleted(int id) {
  // Counted before the row goes, so before - 1 is what is left: of five rows four remain, numbered
  // 1 to 4.
  const int before = m_boxList->topLevelItemCount();
  RemoveBoxTask(id);
  for (int i = 0; i < before; ++i) {
    if (m_boxList->topLevelItem(i)->data(0, Qt::UserRole).toInt() != id) continue;
    delete m_boxList->takeTopLevelItem(i);
    break;
  }
  RenumberRows(before - 1);
  // Nothing stays chosen: a second Delete must not take the next task.
  m_boxList->clearSelection();
  m_boxList->setCurrentItem(nullptr);
}

void TZ_UI_Schedule_Page::OnTaskModified() {
  // Finds the task by the id kept in m_pendingTask, as the handler gets none from the message.
  BoxRecTask* held = FindBoxTask(g_boxRecInfo, m_pendingTask.taskId);
  // The task is gone meanwhile: the box's own table is read again.
  if (!held) {
    RequestBoxInfo();
    return;
  }
  *held = m_pendingTask;
  // The whole list is filled again because a new start can move the task to another row; it is
  // then selected by its id.
  FillTaskList();
  SelectRowsWithId(m_pendingTask.taskId, true);
}

void TZ_UI_Schedule_Page::OnOK() {
  // The handle is loaded once, so the test and the call use the same value. SendMessage returns
  // after the cancel has been handled.
  if (HWND dlg = g_hTaskDialog.load()) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// There is nothing left to store: the clock, zone and task changes went to the box as they were
// made. So the active page just clears its modified state and disables the Apply button.
BOOL TZ_UI_Schedule_Page::OnApply() {
  CPropertySheet* sheet = GetParentSheet();
  if (!sheet || sheet->GetActivePage() != this) return TRUE;
  if (QPushButton* apply = sheet->GetButton(ID_APPLY_NOW)) apply->setEnabled(false);
  SetModified(FALSE);
  return FALSE;
}

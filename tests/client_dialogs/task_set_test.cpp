// The box task editor, offscreen: the start, length, weekday, space and
// collision checks, the first occurrence of repeating tasks, the names.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include "dialog_env.h"
#include "dialogs/task_set.h"
#include "platform/ui/commands.h"

namespace {

// Opens the box task editor on a prepared task table, fills its controls and checks the task that
// saving builds or the message that refuses it. Open makes the editor, lets its own table request
// fail and then hands it the block through Reply, as the bridge would. Set fills the common
// fields, and Save presses the button and returns the result. The table in g_boxRecInfo is shared
// and set afresh before each test, so a test that wants other contents changes it before calling
// Open.
class TaskSetTest : public DialogEnv {
 protected:
  void SetUp() override {
    DialogEnv::SetUp();
    // Monday 30 January 2012 on the PC and on the box.
    clock_.set(Utc(2012, 1, 30, 12, 0));
    // The box is at 09:00 while the PC is at 12:00, so a start of 09:05 can pass only if the box's
    // time is the one compared.
    g_boxRecInfo = MakeBlock("2012:01:30:09:00");
  }

  // The box's task table, as the bridge delivers it.
  static void Reply(CTaskSet& ed, const BoxRecInfo& block) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&block);
    SendRecord<TZ_UI_MSG_RC_TASK_INFO>(HandleFromObject(&ed), 0, sizeof block,
                                       TZ_UI_BoxBody{{p, p + sizeof block}});
  }

  // An editor opened on the box's block, with the page's clock at hh:mm.
  std::unique_ptr<CTaskSet> Open(int hh = 9, int mm = 0, bool edit = false, const BoxRecTask* task = nullptr) {
    // The clock function reads these fields when it is called, so a test can move the box's time
    // after the editor is open.
    boxHour_ = hh;
    boxMinute_ = mm;
    auto ed = std::make_unique<CTaskSet>(nullptr, [this] {
      BoxDateTime t;
      t.hour = boxHour_;
      t.minute = boxMinute_;
      return std::optional<BoxDateTime>(t);
    });
    // Mode and task must be in place before OnInitDialog, which fills the controls from them.
    ed->m_bEditMode = edit ? 1 : 0;
    if (task) ed->m_task = *task;
    ed->OnInitDialog();
    // The failure has to be handled before the answer below; left in the queue, it would arrive
    // after the good table.
    QCoreApplication::processEvents();  // the refused request's failure
    // The box's answer, as the bridge posts it.
    Reply(*ed, g_boxRecInfo);
    return ed;
  }
  void Set(CTaskSet& ed, int mode, QDate date, QTime time, int minutes) {
    // The mode is stored one higher in the task: index 0 gives repeatMode 1, index 1 gives 2 and
    // index 2 gives 3.
    FindControlAs<QComboBox>(&ed, 50001)->setCurrentIndex(mode);
    FindControlAs<QDateEdit>(&ed, 50003)->setDate(date);
    FindControlAs<QTimeEdit>(&ed, 50006)->setTime(time);
    FindControlAs<QLineEdit>(&ed, 50023)->setText(QString::number(minutes));
  }
  int Save(CTaskSet& ed) {
    ed.setResult(0);
    prompter_.records.clear();
    ClickControl(&ed, 1128);
    return ed.result();
  }
  // The text is a field of exactly 16 characters, as in "2012:01:30:09:05", so the length is given
  // instead of looking for a terminator.
  std::string Start(const CTaskSet& ed) const { return std::string(ed.m_task.startText, 16); }

  int boxHour_ = 9, boxMinute_ = 0;
};

}  // namespace

TEST_F(TaskSetTest, StartMustBeFiveMinutesAheadOfTheBox) {
  auto ed = Open();
  // 09:04 is four minutes ahead of 09:00 and refused; 09:05 is exactly five and accepted.
  Set(*ed, 0, QDate(2012, 1, 30), QTime(9, 4), 60);
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_INVALID_START_TIME"));
  Set(*ed, 0, QDate(2012, 1, 30), QTime(9, 5), 60);
  EXPECT_EQ(Save(*ed), IDOK);
  EXPECT_EQ(Start(*ed), "2012:01:30:09:05");
  EXPECT_EQ(std::string(ed->m_task.endText, 16), "2012:01:30:10:05");
  EXPECT_EQ(ed->m_task.taskId, kBoxNewTaskId);
  EXPECT_EQ(ed->m_task.repeatMode, 1);
  EXPECT_EQ(ed->m_task.weekdayMask, 0);
  EXPECT_EQ(ed->m_task.storageId, 1);
  EXPECT_EQ(ed->m_task.quality, 1);
  // The page's clock, not the block's, is the box's time now.
  boxHour_ = 9;
  boxMinute_ = 30;
  // The same 09:05 start is now 25 minutes in the past.
  EXPECT_EQ(Save(*ed), 0);
}

TEST_F(TaskSetTest, RefusesNoLengthAndNoWeekday) {
  auto ed = Open();
  Set(*ed, 0, QDate(2012, 1, 31), QTime(9, 0), 0);
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_SELECT_VIDEO_LENGTH"));
  Set(*ed, 1, QDate(2012, 1, 31), QTime(9, 0), 30);
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ERROR_NO_SELECT_TIME"));
  FindControlAs<QCheckBox>(ed.get(), 50008)->setChecked(true);  // Monday
  FindControlAs<QCheckBox>(ed.get(), 50013)->setChecked(true);  // Saturday
  EXPECT_EQ(Save(*ed), IDOK);
  // Monday is 0x20 and Saturday 0x01, so both together give 0x21.
  EXPECT_EQ(ed->m_task.weekdayMask, 0x21);
  EXPECT_EQ(ed->m_task.repeatMode, 2);
}

TEST_F(TaskSetTest, WeeklyTaskStartsAtItsFirstOccurrence) {
  struct Case {
    // The box stands at Monday 09:00. 08:00 has already gone by, so the first run is a week later,
    // on 6 February; 10:00 is still to come today.
    QTime at;
    const char* start;
  } cases[] = {{QTime(8, 0), "2012:02:06:08:00"}, {QTime(10, 0), "2012:01:30:10:00"}};
  for (const Case& c : cases) {
    auto ed = Open(9, 0);
    Set(*ed, 2, QDate(2012, 1, 30), c.at, 60);
    FindControlAs<QRadioButton>(ed.get(), 50015)->setChecked(true);  // Monday
    ASSERT_EQ(Save(*ed), IDOK) << c.start;
    EXPECT_EQ(Start(*ed), c.start);
    EXPECT_EQ(ed->m_task.weekdayMask, 0x20);
    EXPECT_EQ(ed->m_task.repeatMode, 3);
  }
}

TEST_F(TaskSetTest, NamesByKindAndSource) {
  theApp.m_config.m_arrChannels = {{0, L"One", 9, 111}, {0, L"Two", 12, 222}};
  // A channel name holds the two-digit channel, the date as yymmdd and the time as hhmm: channel
  // 12 on 31 January 2012 at 20:30 is C12-120131-2030. A source of -1 leaves the list as the
  // editor opened it. Where the number is typed, it does not appear in the name.
  struct Case {
    int kind;
    int source;   // index in the source list
    int channel;  // index in the channel list, or the typed number
    const char* name;
    std::uint8_t sourceType;
  } cases[] = {
      {0, -1, 0, "C09-120131-2030", 2}, {0, -1, 1, "C12-120131-2030", 2}, {1, 1, 1, "C12-120131-2030", 2},
      {1, 0, 4, "AV-120131-2030", 0},   {2, 1, 0, "CAM-120131-2030", 3},  {3, 1, 7, "C-120131-2030", 2},
  };
  for (const Case& c : cases) {
    theApp.m_config.m_nBoxKind = c.kind;
    auto ed = Open();
    if (c.source >= 0) FindControlAs<QComboBox>(ed.get(), 1355)->setCurrentIndex(c.source);
    // Kinds 0 and 1 pick from the channel list unless source 0 is chosen; the other rows type a
    // number into the edit field.
    if (c.kind <= 1 && c.source != 0)
      FindControlAs<QComboBox>(ed.get(), 50026)->setCurrentIndex(c.channel);
    else
      FindControlAs<QLineEdit>(ed.get(), 1151)->setText(QString::number(c.channel));
    Set(*ed, 0, QDate(2012, 1, 31), QTime(20, 30), 60);
    ASSERT_EQ(Save(*ed), IDOK) << c.name;
    EXPECT_STREQ(ed->m_task.fileName, c.name);
    EXPECT_EQ(ed->m_task.sourceType, c.sourceType) << c.name;
  }
  // The channel's frequency comes from the channel table.
  theApp.m_config.m_nBoxKind = 0;
  auto ed = Open();
  FindControlAs<QComboBox>(ed.get(), 50026)->setCurrentIndex(1);
  Set(*ed, 0, QDate(2012, 1, 31), QTime(20, 30), 60);
  ASSERT_EQ(Save(*ed), IDOK);
  // Packed fields are copied out first: gtest takes its values by reference.
  EXPECT_EQ(std::uint16_t{ed->m_task.channelNumber}, 12);
  EXPECT_EQ(std::uint32_t{ed->m_task.frequency}, 222u);

  // Editing a task on a channel the PC's table lacks keeps that channel.
  BoxRecTask held = MakeTask(3, "2012:01:31:20:30", "2012:01:31:21:30");
  // The table holds only channels 9 and 12, so number 5 and frequency 555 can come only from the
  // held task.
  held.channelNumber = 5;
  held.frequency = 555;
  ed = Open(9, 0, true, &held);
  EXPECT_EQ(FindControlAs<QComboBox>(ed.get(), 50026)->currentText(), "CH5");
  ASSERT_EQ(Save(*ed), IDOK);
  EXPECT_EQ(std::uint16_t{ed->m_task.channelNumber}, 5);
  EXPECT_EQ(std::uint32_t{ed->m_task.frequency}, 555u);
  EXPECT_STREQ(ed->m_task.fileName, "C05-120131-2030");
}

TEST_F(TaskSetTest, DiskSpaceChecks) {
  // 150 free, 60 required (16 minutes of CIF): more than 150 - 100.
  g_boxRecInfo = MakeBlock("2012:01:30:09:00", 150);
  auto ed = Open();
  // 60.8 MB for 16 minutes is 3.8 MB a minute. The limit is 150 - 100 = 50, so this is refused
  // outright, with no question.
  Set(*ed, 0, QDate(2012, 1, 31), QTime(9, 0), 16);
  EXPECT_EQ(FindControlAs<QLabel>(ed.get(), 50030)->text(), "60.8 MB");
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_BOXDISK_OVERFLOW"));

  // 1,000 free, a 60-minute D1 task leaves 100; 228 required asks first.
  g_boxRecInfo = MakeBlock("2012:01:30:09:00", 1000);
  g_boxRecInfo.taskCount = 1;
  g_boxRecInfo.tasks[0] = MakeTask(3, "2012:02:01:09:00", "2012:02:01:10:00", 4, 1);
  ed = Open();
  EXPECT_EQ(ed->m_nAvailableMB, 100);
  // 60 minutes at 3.8 MB make 228. That is under the hard limit of 1,000 - 100 = 900 but over the
  // 100 the held task leaves, so the user decides.
  Set(*ed, 0, QDate(2012, 1, 31), QTime(9, 0), 60);
  prompter_.answers = {IDNO};
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_BOXDISK_OVERFLOW_WARNING"));
  prompter_.answers = {IDYES};
  EXPECT_EQ(Save(*ed), IDOK);
}

TEST_F(TaskSetTest, CollisionsAndEditingItself) {
  g_boxRecInfo.taskCount = 1;
  g_boxRecInfo.tasks[0] = MakeTask(3, "2012:01:31:09:00", "2012:01:31:10:00");
  auto ed = Open();
  // 09:30 to 10:30 overlaps the held 09:00 to 10:00 by half an hour.
  Set(*ed, 0, QDate(2012, 1, 31), QTime(9, 30), 60);
  EXPECT_EQ(Save(*ed), 0);
  EXPECT_TRUE(Shown("TZ_S_CAN_NOT_ADD"));

  // The held task edited: it meets only itself.
  const BoxRecTask held = g_boxRecInfo.tasks[0];
  ed = Open(9, 0, true, &held);
  // The length is not read from a field of its own here: 09:00 to 10:00 in the task's texts gives
  // 60.
  EXPECT_EQ(FindControlAs<QLineEdit>(ed.get(), 50023)->text(), "60");
  EXPECT_EQ(FindControlAs<QTimeEdit>(ed.get(), 50006)->time(), QTime(9, 0));
  FindControlAs<QTimeEdit>(ed.get(), 50006)->setTime(QTime(9, 30));
  EXPECT_EQ(Save(*ed), IDOK);
  // An edited task keeps its id, unlike a new one, which is saved with kBoxNewTaskId.
  EXPECT_EQ(ed->m_task.taskId, 3);
  EXPECT_EQ(Start(*ed), "2012:01:31:09:30");
}

TEST_F(TaskSetTest, EnterAfterARefusedSaveKeepsTheDialogOpen) {
  auto ed = Open();
  ed->show();
  Set(*ed, 0, QDate(2012, 1, 31), QTime(9, 0), 0);
  ed->setResult(0);
  // The key goes to the length field, where a user would press it. Without handling, Return in a
  // dialog could close it although the save was refused.
  QTest::keyClick(FindControl(ed.get(), 50023), Qt::Key_Return);
  EXPECT_EQ(ed->result(), 0);
  EXPECT_TRUE(ed->isVisible());
  EXPECT_TRUE(Shown("TZ_S_SELECT_VIDEO_LENGTH"));
  // Enter with good input saves.
  FindControlAs<QLineEdit>(ed.get(), 50023)->setText("30");
  QTest::keyClick(FindControl(ed.get(), 50023), Qt::Key_Return);
  EXPECT_EQ(ed->result(), IDOK);
}

TEST_F(TaskSetTest, RefusedOrFailedTableKeepsTheEditorGoing) {
  auto ed = Open();
  prompter_.records.clear();
  BoxRecInfo bad = MakeBlock("2012:01:30:09:00");
  // A block with a wrong marker is turned down as a whole, with a message, and the editor stays
  // usable.
  bad.marker = 0;
  Reply(*ed, bad);
  EXPECT_TRUE(Shown("UpdateAllInfo Failed."));
  ed->WindowProc(TZ_UI_MSG_RC_TASK_INFO_FAILED, 0, 0);
  EXPECT_TRUE(Shown("TZ_S_UPDATE_ALLINFO_FAIL"));
  // A wait cursor left behind would cover the whole application, so both failure paths must take
  // it off.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

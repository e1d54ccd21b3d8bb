// The PC schedule entry dialog, offscreen: its checks, the entry it adds and
// the row it gives the page's PC list.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include "dialog_env.h"
#include "dialogs/pc_schedule_link.h"
#include "dialogs/task_dialog.h"
#include "platform/ui/commands.h"

namespace {

// Drives the schedule entry dialog through its numbered controls on a fixed clock, and checks what
// it refuses, what it stores and which row it adds. Open builds and fills a dialog, the tests and
// Length set its fields, and Ok presses the button, runs the virtual timers and returns the
// result. The schedule lives in the global config, so it is emptied before and after each test.
// list_ belongs to the fixture and outlives the dialogs that hold its address.
class TaskDialogTest : public DialogEnv {
 protected:
  void SetUp() override {
    DialogEnv::SetUp();
    clock_.set(Utc(2012, 1, 30, 12, 0));  // a Monday
    theApp.m_config.m_arrChannels = {{0, L"One", 9, 111}};
    theApp.m_config.m_schedule.m_entries.clear();
    // A row fills columns 0 to 5: date, start, length, channel, source and repetition.
    list_.setColumnCount(6);
  }
  void TearDown() override {
    theApp.m_config.m_schedule.m_entries.clear();
    DialogEnv::TearDown();
  }
  std::unique_ptr<TZ_UI_TaskDialog> Open() {
    auto d = std::make_unique<TZ_UI_TaskDialog>(nullptr, &list_);
    // The dialog is never run modally here, so its setup has to be called by hand before the
    // controls are used.
    d->OnInitDialog();
    return d;
  }
  void Length(TZ_UI_TaskDialog& d, int h, int m) {
    // Both lists start at zero, so the index is also the value: (1, 0) means 60 minutes.
    FindControlAs<QComboBox>(&d, 1117)->setCurrentIndex(h);
    FindControlAs<QComboBox>(&d, 1118)->setCurrentIndex(m);
  }
  // Presses OK; the dialog ends 300 ms later when it accepted.
  int Ok(TZ_UI_TaskDialog& d) {
    // Result and records are cleared first, so an earlier press cannot pass for this one. A
    // refused press leaves 0.
    d.setResult(0);
    prompter_.records.clear();
    ClickControl(&d, 1);
    timers_.advance(TZ_UI_TaskDialog::kCloseMs);
    return d.result();
  }

  QTreeWidget list_;
};

}  // namespace

TEST_F(TaskDialogTest, Refusals) {
  auto d = Open();
  Length(*d, 1, 0);
  FindControlAs<QRadioButton>(d.get(), 1093)->setChecked(true);
  FindControlAs<QCheckBox>(d.get(), 1084)->setChecked(true);
  // Ticking and unticking Monday leaves weekly mode with no day, so the check must look at the
  // boxes as they are now.
  FindControlAs<QCheckBox>(d.get(), 1084)->setChecked(false);
  EXPECT_EQ(Ok(*d), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ERROR_NO_SELECT_TIME"));

  FindControlAs<QRadioButton>(d.get(), 1092)->setChecked(true);
  FindControlAs<QComboBox>(d.get(), 1101)->setCurrentIndex(0);
  // One minute before the fixed noon, on the date the dialog opened with.
  FindControlAs<QTimeEdit>(d.get(), 1099)->setTime(QTime(11, 59));
  EXPECT_EQ(Ok(*d), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ERROR_WRONG_DATE_FORMAT"));
  FindControlAs<QDateEdit>(d.get(), 1098)->setDate(QDate(2012, 1, 29));
  EXPECT_EQ(Ok(*d), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ERROR_WRONG_DATE_FORMAT"));

  // A valid date again. Each step mends the previous mistake, so the next message can only come
  // from the next one.
  FindControlAs<QDateEdit>(d.get(), 1098)->setDate(QDate(2012, 1, 31));
  Length(*d, 0, 0);
  EXPECT_EQ(Ok(*d), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ASK_INPUT_REC_LENGTH"));
  // TV needs a channel.
  Length(*d, 0, 1);
  FindControlAs<QComboBox>(d.get(), 1101)->setCurrentIndex(-1);
  EXPECT_EQ(Ok(*d), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ASK_INPUT_REC_CHN"));
  // None of the refusals above may leave an entry behind.
  EXPECT_EQ(PcScheduleCount(), 0);
}

TEST_F(TaskDialogTest, OneMinuteOnceEntryIsAdded) {
  auto d = Open();
  FindControlAs<QDateEdit>(d.get(), 1098)->setDate(QDate(2012, 1, 31));
  FindControlAs<QTimeEdit>(d.get(), 1099)->setTime(QTime(20, 30, 0));
  FindControlAs<QComboBox>(d.get(), 1101)->setCurrentIndex(0);
  Length(*d, 0, 1);
  EXPECT_EQ(Ok(*d), IDOK);
  ASSERT_EQ(PcScheduleCount(), 1);
  EXPECT_EQ(d->m_entry.lengthMinutes, 1);
  EXPECT_EQ(d->m_entry.startTime, Utc(2012, 1, 31, 20, 30));
  // The id is the start time in seconds, cut to 32 bits.
  EXPECT_EQ(d->m_entry.id, static_cast<std::int32_t>(Utc(2012, 1, 31, 20, 30)));
  EXPECT_EQ(d->m_entry.channel, 9);
  EXPECT_EQ(d->m_entry.afterRecording, 0);
  ASSERT_EQ(list_.topLevelItemCount(), 1);
  const QTreeWidgetItem* row = list_.topLevelItem(0);
  EXPECT_EQ(row->text(0), "2012-1-31");
  EXPECT_EQ(row->text(1), "20:30");
  EXPECT_EQ(row->text(2), "1 Minutes");
  EXPECT_EQ(row->text(3), "9");
  EXPECT_EQ(row->text(4), "TV");
  EXPECT_EQ(row->text(5), "once");
}

TEST_F(TaskDialogTest, WeeklySvideoEntryWithoutChannel) {
  auto d = Open();
  FindControlAs<QRadioButton>(d.get(), 1093)->setChecked(true);
  EXPECT_FALSE(FindControl(d.get(), 1098)->isEnabled());
  FindControlAs<QCheckBox>(d.get(), 1084)->setChecked(true);  // Monday
  FindControlAs<QCheckBox>(d.get(), 1088)->setChecked(true);  // Friday
  FindControlAs<QComboBox>(d.get(), 1100)->setCurrentIndex(2);
  EXPECT_FALSE(FindControl(d.get(), 1101)->isEnabled());
  // A typed number in range counts.
  FindControlAs<QComboBox>(d.get(), 1117)->setEditText("2");
  FindControlAs<QComboBox>(d.get(), 1118)->setEditText("5");
  EXPECT_EQ(Ok(*d), IDOK);
  EXPECT_EQ(d->m_entry.mode, 1);
  // One bit is set for each ticked day, here bits 4 and 20.
  EXPECT_EQ(d->m_entry.weekDays, 0x100010u);
  EXPECT_EQ(d->m_entry.source, 2);
  EXPECT_EQ(d->m_entry.channel, 0);
  // 2 hours and 5 minutes, typed instead of picked: 2 * 60 + 5.
  EXPECT_EQ(d->m_entry.lengthMinutes, 125);
  ASSERT_EQ(list_.topLevelItemCount(), 1);
  EXPECT_EQ(list_.topLevelItem(0)->text(4), "SV");
  EXPECT_EQ(list_.topLevelItem(0)->text(5), "schedule");
  // A weekly entry has no date of its own, so the row shows the clock's current day.
  EXPECT_EQ(list_.topLevelItem(0)->text(0), "2012-1-30");
}

TEST_F(TaskDialogTest, TakenRangeAddsNothing) {
  if (!PcScheduleReserves()) GTEST_SKIP() << "the schedule store in use keeps no week ranges";
  auto first = Open();
  FindControlAs<QComboBox>(first.get(), 1101)->setCurrentIndex(0);
  FindControlAs<QDateEdit>(first.get(), 1098)->setDate(QDate(2012, 1, 31));
  FindControlAs<QTimeEdit>(first.get(), 1099)->setTime(QTime(20, 30));
  Length(*first, 1, 0);
  ASSERT_EQ(Ok(*first), IDOK);
  auto second = Open();
  FindControlAs<QComboBox>(second.get(), 1101)->setCurrentIndex(0);
  // Exactly a week after 31 January, so the same weekday. 21:00 to 22:00 meets the first entry's
  // 20:30 to 21:30 in that week range, though the dates differ.
  FindControlAs<QDateEdit>(second.get(), 1098)->setDate(QDate(2012, 2, 7));
  FindControlAs<QTimeEdit>(second.get(), 1099)->setTime(QTime(21, 0));
  Length(*second, 1, 0);
  EXPECT_EQ(Ok(*second), 0);
  EXPECT_TRUE(Shown("TZ_S_TASK_ERROR_FAILED_TO_ADD_TASK"));
  EXPECT_EQ(PcScheduleCount(), 1);
}

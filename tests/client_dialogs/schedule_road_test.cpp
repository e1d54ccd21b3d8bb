// The Schedule page over the real network library and the simulated box on
// loopback: what the page lists, what it sends, and how it meets bad blocks.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <thread>

#include "controls/property_sheet.h"
#include "../client_core/program_folder.h"
#include "core/app_style.h"
#include "look_shot.h"
#include "../client_core/shot_language.h"
#include "core/ui_state.h"
#include "dialog_env.h"
#include "dialogs/box_record_warn.h"
#include "dialogs/schedule_page.h"
#include "dialogs/set_sheet.h"
#include "dialogs/task_dialog.h"
#include "dialogs/task_set.h"
#include "loopback_settings.h"
#include "net/TZ_NET_Manager.h"
#include "net/link_state.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "sim/box_sim.h"
#include "../support/skips.h"

namespace {

boxsim::BoxTask Raw(const BoxRecTask& t) {
  boxsim::BoxTask raw;
  std::memcpy(raw.data(), &t, raw.size());
  return raw;
}

class ScheduleRoad : public DialogEnv {
 protected:
  void SetUp() override {
    DialogEnv::SetUp();
    clock_.set(Utc(2012, 1, 30, 12, 0));
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.25";
    opt.lan = false;
    ASSERT_TRUE(sim_.Start(opt));
    sim_.firmware.store.SetClock("2012:01:30:09:00");
    net_ = std::make_unique<TZ_NET_Manager>(LoopbackNetSettings());
    net_->AddUICallBack(&OnNetUICallBack);
    theApp.m_pNetManager = net_.get();
    EventBridgeStart();
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "s3cret");
    std::strcpy(pm.address, "127.0.0.25");
    pm.rtspPort = sim_.RtspPort();
    net_->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    ASSERT_TRUE(net_->NetLogin(pm));
    ASSERT_TRUE(WaitFor([&] { return net_->LoggedIn(); })) << "no login";
    sheet_ = std::make_unique<CPropertySheet>(QStringLiteral("Setting"));
    page_ = std::make_unique<TZ_UI_Schedule_Page>();
    sheet_->AddPage(page_.get());
  }
  void TearDown() override {
    // The sheet owns the page once it holds its window.
    if (page_ && page_->parent()) (void)page_.release();
    sheet_.reset();
    page_.reset();
    EventBridgeStop();
    theApp.m_pNetManager = nullptr;
    net_.reset();
    sim_.Stop();
    DialogEnv::TearDown();
  }
  bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // Shows the page (its first activation) and waits for the box's table.
  void Activate() {
    if (!page_->IsCreated()) {
      ASSERT_TRUE(sheet_->Create());
    } else {
      page_->OnSetActive();
    }
    ASSERT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; })) << "no table came";
  }
  QTreeWidget& List() { return *page_->m_boxList; }
  int Rows() { return List().topLevelItemCount(); }
  QString Cell(int row, int col) { return List().topLevelItem(row)->text(col); }
  void SelectRow(int row) {
    List().clearSelection();
    List().topLevelItem(row)->setSelected(true);
  }
  std::size_t Frames(DUD_CMD cmd) {
    std::size_t n = 0;
    for (const auto& f : sim_.cmd.Frames()) n += f.header.cmd == cmd;
    return n;
  }
  // Runs the editor the page opens: waits for its table, then lets `fill`
  // set the controls and presses save.
  void DriveEditor(std::function<void(CTaskSet&)> fill) {
    prompter_.onModal = [this, fill](QDialog* d) -> std::optional<int> {
      auto* ed = dynamic_cast<CTaskSet*>(d);
      if (!ed) return IDCANCEL;
      EXPECT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
      fill(*ed);
      ed->setResult(0);
      ClickControl(ed, 1128);
      built_ = ed->m_task;
      return ed->result();
    };
  }

  // The page shows one task of the box.
  void ListOneTask() {
    sim_.firmware.store.SetTasks({Raw(MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30"))});
    Activate();
    ASSERT_EQ(Rows(), 1);
  }
  // The box's next task tables lack their marker.
  void ServeBlockWithoutMarker() {
    std::vector<std::uint8_t> bad(BOX_REC_INFO_SIZE, 0);
    bad[0] = 0x0C;
    sim_.firmware.store.SetRecInfoBytes(bad);
  }

  boxsim::BoxSim sim_;
  std::unique_ptr<TZ_NET_Manager> net_;
  std::unique_ptr<CPropertySheet> sheet_;
  std::unique_ptr<TZ_UI_Schedule_Page> page_;
  BoxRecTask built_{};
};

}  // namespace

TEST_F(ScheduleRoad, ListsTheBoxTasksSorted) {
  BoxRecTask a = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30", 1);
  a.channelNumber = 12;
  BoxRecTask b = MakeTask(2, "2012:01:30:08:00", "2012:01:30:09:00", 4);
  b.sourceType = 0;
  BoxRecTask c = MakeTask(3, "2012:01:31:20:30", "2012:01:31:22:00", 2, 1, 0x20);
  c.repeatMode = 3;
  BoxRecTask d = MakeTask(4, "2012:02:01:20:0", "2012:02:01:21:00", 1);
  sim_.firmware.store.SetTasks({Raw(a), Raw(b), Raw(c), Raw(d)});
  Activate();
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(0, 1), "2012/01/30");
  EXPECT_EQ(Cell(0, 4), "AV");
  EXPECT_EQ(Cell(0, 5), "D1");
  EXPECT_EQ(Cell(1, 2), "20:30");
  EXPECT_EQ(Cell(1, 3), "60min");
  EXPECT_EQ(Cell(1, 4), "TV12");
  EXPECT_EQ(List().topLevelItem(2)->data(0, Qt::UserRole).toInt(),
            3);  // equal starts keep their order
  EXPECT_EQ(Cell(3, 2), "20:00");
  EXPECT_TRUE(FindControl(page_.get(), 1092)->isEnabled());
  EXPECT_EQ(FindControlAs<QTimeEdit>(page_.get(), 1160)->time(), QTime(9, 0));
  EXPECT_EQ(FindControlAs<QComboBox>(page_.get(), 1162)->currentIndex(), 14);

  // With no tasks the buttons are off. While the page waits for the table,
  // its controls and the sheet's buttons are off; they come back with it.
  sim_.firmware.store.SetTasks({});
  page_->OnSetActive();
  EXPECT_TRUE(page_->Waiting());
  EXPECT_FALSE(FindControl(page_.get(), 1091)->isEnabled());
  EXPECT_FALSE(sheet_->GetButton(IDOK)->isEnabled());
  Activate();
  EXPECT_FALSE(page_->Waiting());
  EXPECT_TRUE(FindControl(page_.get(), 1091)->isEnabled());
  EXPECT_TRUE(sheet_->GetButton(IDOK)->isEnabled());
  EXPECT_EQ(Rows(), 0);
  for (int id : {1092, 1093, 1094}) EXPECT_FALSE(FindControl(page_.get(), id)->isEnabled()) << id;
}

TEST_F(ScheduleRoad, AddEditDeleteThroughTheBox) {
  Activate();
  DriveEditor([](CTaskSet& ed) {
    FindControlAs<QDateEdit>(&ed, 50003)->setDate(QDate(2012, 1, 31));
    FindControlAs<QTimeEdit>(&ed, 50006)->setTime(QTime(20, 30));
    FindControlAs<QLineEdit>(&ed, 50023)->setText("45");
  });
  ClickControl(page_.get(), 1091);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
  const auto tasks = sim_.firmware.store.Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  // The box holds exactly the bytes built, under the id it gave.
  boxsim::BoxTask sent = Raw(built_);
  EXPECT_EQ(built_.taskId, kBoxNewTaskId);
  sent[0] = tasks[0][0];
  EXPECT_EQ(tasks[0], sent);
  EXPECT_EQ(List().topLevelItem(0)->data(0, Qt::UserRole).toInt(), tasks[0][0]);
  EXPECT_TRUE(List().topLevelItem(0)->isSelected());
  EXPECT_EQ(Cell(0, 3), "45min");

  // Edit: a later start.
  SelectRow(0);
  DriveEditor([](CTaskSet& ed) { FindControlAs<QTimeEdit>(&ed, 50006)->setTime(QTime(21, 0)); });
  ClickControl(page_.get(), 1092);
  ASSERT_TRUE(WaitFor([&] { return Cell(0, 2) == "21:00"; }));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sim_.firmware.store.Tasks()[0].data()) + 1, 16),
            "2012:01:31:21:00");

  // Delete.
  SelectRow(0);
  ClickControl(page_.get(), 1093);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }));
  EXPECT_TRUE(sim_.firmware.store.Tasks().empty());
  EXPECT_EQ(BoxTaskCount(g_boxRecInfo), 0);
}

TEST_F(ScheduleRoad, RemoveAllAsksFirst) {
  sim_.firmware.store.SetTasks({Raw(MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30")),
                                Raw(MakeTask(2, "2012:02:01:20:30", "2012:02:01:21:30"))});
  Activate();
  ASSERT_EQ(Rows(), 2);
  prompter_.answers = {IDNO};
  ClickControl(page_.get(), 1094);
  QCoreApplication::processEvents();
  EXPECT_EQ(Frames(DUD_RC_DEL_TASK), 0u);
  EXPECT_EQ(Rows(), 2);
  prompter_.answers = {IDYES};
  ClickControl(page_.get(), 1094);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }));
  EXPECT_TRUE(sim_.firmware.store.Tasks().empty());
}

TEST_F(ScheduleRoad, ClockZoneAndStorage) {
  Activate();
  auto* time = FindControlAs<QTimeEdit>(page_.get(), 1160);
  auto* date = FindControlAs<QDateEdit>(page_.get(), 1159);
  time->setTime(QTime(23, 59, 59));
  timers_.advance(1000);
  EXPECT_EQ(time->time(), QTime(0, 0, 0));
  EXPECT_EQ(date->date(), QDate(2012, 1, 30));

  auto* zones = FindControlAs<QComboBox>(page_.get(), 1162);
  zones->setCurrentIndex(14);
  emit zones->activated(14);
  ASSERT_TRUE(WaitFor([&] { return sim_.firmware.store.ZoneText() == "GMT+00:00" && Frames(DUD_RC_CMD02) == 1; }));
  EXPECT_EQ(sim_.firmware.store.Zone(), 14u);
  zones->setCurrentIndex(27);
  emit zones->activated(27);
  ASSERT_TRUE(WaitFor([&] { return sim_.firmware.store.Zone() == 27u; }));
  EXPECT_EQ(sim_.firmware.store.ZoneText(), "GMT+08:00 Taipei,Beijing,Chongqing,Hong Kong,Urumqi");

  // The clock button sets the box's clock from the pickers.
  date->setDate(QDate(2013, 3, 4));
  time->setTime(QTime(5, 6, 7));
  ClickControl(page_.get(), 1128);
  ASSERT_TRUE(WaitFor([&] { return sim_.firmware.store.Clock() == "2013:03:04:05:06"; }));
  // The box answers with its clock, which the pickers show to the minute.
  ASSERT_TRUE(WaitFor([&] { return time->time() == QTime(5, 6, 0); }));
  EXPECT_EQ(date->date(), QDate(2013, 3, 4));
  EXPECT_TRUE(page_->IsModified());

  // No storage: no editor.
  sim_.firmware.store.SetStorages({});
  Activate();
  prompter_.records.clear();
  ClickControl(page_.get(), 1091);
  EXPECT_TRUE(Shown("IDS_TIP_NO_USB"));
  for (const PromptRecord& r : prompter_.records) EXPECT_NE(r.kind, PromptRecord::Modal);
}

TEST_F(ScheduleRoad, BadBlocksKeepTheList) {
  ASSERT_NO_FATAL_FAILURE(ListOneTask());
  ServeBlockWithoutMarker();
  prompter_.records.clear();
  Activate();
  EXPECT_TRUE(Shown("UpdateAllInfo Failed."));
  EXPECT_EQ(Rows(), 1);
  // The row still has its task behind it.
  EXPECT_NE(FindBoxTask(g_boxRecInfo, 1), nullptr);

  // Counts past the block's room are clamped; nothing is read past it.
  std::vector<std::uint8_t> hostile(BOX_REC_INFO_SIZE, 0x41);
  hostile[0] = kBoxRecInfoMarker;
  hostile[74] = 200;
  hostile[243] = 250;
  sim_.firmware.store.SetRecInfoBytes(hostile);
  Activate();
  EXPECT_EQ(Rows(), 18);
  EXPECT_EQ(g_boxRecInfo.storageCount, 8);
  // A full table cannot take an added task: the page reads the table again.
  const std::size_t asked = Frames(DUD_RC_GET_TASKS);
  page_->WindowProc(TZ_UI_MSG_RC_ADD_OK, 0, 77);
  EXPECT_EQ(BoxTaskCount(g_boxRecInfo), 18);
  ASSERT_TRUE(WaitFor([&] { return Frames(DUD_RC_GET_TASKS) == asked + 1; }));
  ASSERT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
  // A modify reply for a task no longer held: read again as well.
  page_->m_pendingTask.taskId = 0x99;
  page_->WindowProc(TZ_UI_MSG_RC_UPDATE_OK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return Frames(DUD_RC_GET_TASKS) == asked + 2; }));
}

TEST_F(ScheduleRoad, TheEditorKeepsTheTableOnABadBlockAndOffersAStartItTakes) {
  ASSERT_NO_FATAL_FAILURE(ListOneTask());
  // The editor's own request gets a block without its marker: it says so,
  // and the page's rows keep the tasks behind them.
  ServeBlockWithoutMarker();
  prompter_.onModal = [this](QDialog*) -> std::optional<int> {
    EXPECT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
    return IDCANCEL;
  };
  ClickControl(page_.get(), 1091);
  EXPECT_TRUE(Shown("UpdateAllInfo Failed."));
  sim_.firmware.store.SetRecInfoBytes(std::nullopt);
  prompter_.records.clear();
  bool edited = false;
  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    edited = dynamic_cast<CTaskSet*>(d) != nullptr;
    return IDCANCEL;
  };
  SelectRow(0);
  ClickControl(page_.get(), 1092);
  EXPECT_TRUE(edited) << "Edit found no task";
  EXPECT_FALSE(Shown("ID_THE_REC_TASK_NOT_EXIST_WARN"));
  EXPECT_EQ(Rows(), 1);

  // The start the editor offers (the box's clock is 09:00) is one a save
  // takes at once.
  DriveEditor([](CTaskSet&) {});
  ClickControl(page_.get(), 1091);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2; })) << (Keys().empty() ? "" : Keys().back());
  EXPECT_FALSE(Shown("TZ_S_INVALID_START_TIME"));
  EXPECT_EQ(std::string(built_.startText, 16), "2012:01:30:09:05");
}

TEST_F(ScheduleRoad, AfterADeleteNothingStaysChosen) {
  sim_.firmware.store.SetTasks({Raw(MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30")),
                                Raw(MakeTask(2, "2012:02:01:20:30", "2012:02:01:21:30"))});
  Activate();
  ASSERT_EQ(Rows(), 2);
  // The user clicks the first row.
  sheet_->show();
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().topLevelItem(0)).center());
  ASSERT_TRUE(List().topLevelItem(0)->isSelected());
  ClickControl(page_.get(), 1093);
  ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
  EXPECT_TRUE(List().selectedItems().isEmpty());
  // A second click asks for a choice; the other task stays on the box.
  ClickControl(page_.get(), 1093);
  EXPECT_TRUE(Shown("TZ_S_TASK_PLEASE_SELC_TASK"));
  QCoreApplication::processEvents();
  EXPECT_EQ(sim_.firmware.store.Tasks().size(), 1u);
  EXPECT_EQ(Frames(DUD_RC_DEL_TASK), 1u);
}

// Edit with no row chosen asks for the recording to change, in every
// language: the text is Edit's own, not Delete's.
TEST_F(ScheduleRoad, EditWithNoRowAsksForTheRecordingToChange) {
  // The program's texts.
  SetProgramFolder(CORVANE_BIN_DIR);
  struct Back {
    ~Back() { SetProgramFolder({}); }
  } back;
  ListOneTask();
  List().clearSelection();
  const std::pair<const wchar_t*, const wchar_t*> languages[] = {
      {L"English", L"delete"}, {L"Chinese Simplified", L"删除"}, {L"Chinese Traditional", L"刪除"},
      {L"Japanese", L"削除"}, {L"Korean", L"삭제"}};
  for (const auto& [language, deleting] : languages) {
    SCOPED_TRACE(QString::fromWCharArray(language).toStdString());
    theApp.m_config.m_strlanguage = language;
    prompter_.records.clear();
    ClickControl(page_.get(), 1092);
    ASSERT_EQ(Keys(), std::vector<std::string>{"TZ_S_TASK_NOSELECTDEL_TASK"});
    const std::wstring text = prompter_.messages()[0].text;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(QString::fromStdWString(text).toLower().toStdWString().find(deleting), std::wstring::npos)
        << QString::fromStdWString(text).toStdString();
  }
  theApp.m_config.m_strlanguage = L"English";
  EXPECT_EQ(Frames(DUD_RC_MOD_TASK), 0u);
}

// The page reads the box's table again (here the box took a new task while
// the page held a full table, another client having deleted one while the
// editor was open): the rows are numbered from 1 again, not on from the
// count before.
TEST_F(ScheduleRoad, RowsAreNumberedFromOneWhenTheTableIsReadAgain) {
  std::vector<boxsim::BoxTask> tasks;
  for (int day = 1; day <= 18; ++day) {
    // 20:30 to 21:30 on 1 to 18 March (the day's digits at offsets 8 and 9).
    BoxRecTask t = MakeTask(day, "2012:03:01:20:30", "2012:03:01:21:30");
    for (char* text : {t.startText, t.endText}) {
      text[8] = static_cast<char>('0' + day / 10);
      text[9] = static_cast<char>('0' + day % 10);
    }
    tasks.push_back(Raw(t));
  }
  sim_.firmware.store.SetTasks(tasks);
  Activate();
  ASSERT_EQ(Rows(), 18);
  DriveEditor([&](CTaskSet& ed) {
    tasks.pop_back();
    sim_.firmware.store.SetTasks(tasks);
    FindControlAs<QDateEdit>(&ed, 50003)->setDate(QDate(2012, 1, 31));
    FindControlAs<QTimeEdit>(&ed, 50006)->setTime(QTime(20, 30));
    FindControlAs<QLineEdit>(&ed, 50023)->setText("45");
  });
  const std::size_t reads = Frames(DUD_RC_GET_TASKS);
  ClickControl(page_.get(), 1091);
  ASSERT_TRUE(WaitFor([&] { return sim_.firmware.store.Tasks().size() == 18u; })) << "the box took no task";
  // The editor read the table once; the page reads it again after the add.
  ASSERT_TRUE(WaitFor([&] { return Frames(DUD_RC_GET_TASKS) >= reads + 2 && !page_->Waiting(); }))
      << "the table was not read again: " << Frames(DUD_RC_GET_TASKS) - reads << Keys().size();
  ASSERT_EQ(Rows(), 18);
  for (int row = 0; row < Rows(); ++row) EXPECT_EQ(Cell(row, 0), QString::number(row + 1)) << row;
}

// The list names a task's repetition in the program's language, with the
// words the task editor offers for it.
TEST_F(ScheduleRoad, TheRepeatColumnSpeaksTheProgramsLanguage) {
  ProgramFolderFixture folder;
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                             folder.setup("Language.ini"));
  sim_.firmware.store.SetTasks(
      {Raw(MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30")),
       Raw(MakeTask(2, "2012:01:31:21:30", "2012:01:31:22:30", 1, 1, 0x7F)),
       Raw(MakeTask(3, "2012:01:31:22:30", "2012:01:31:23:30", 1, 1, 0x04))});
  for (const auto& [language, weekly] :
       {std::pair{L"English", L"Weekly"}, std::pair{L"Chinese Simplified", L"每周"}}) {
    SCOPED_TRACE(WideToUtf8(language));
    theApp.m_config.m_strlanguage = language;
    Activate();
    ASSERT_EQ(Rows(), 3);
    CTaskSet editor(page_.get());
    editor.OnInitDialog();
    auto* modes = FindControlAs<QComboBox>(&editor, 50001);
    ASSERT_EQ(modes->count(), 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, 6), modes->itemText(row)) << row;
    EXPECT_EQ(Cell(2, 6).toStdWString(), weekly);
  }
  theApp.m_config.m_strlanguage = L"English";
}

TEST_F(ScheduleRoad, ZoneListKeepsItsChoiceAcrossLanguages) {
  Activate();
  auto* zones = FindControlAs<QComboBox>(page_.get(), 1162);
  zones->setCurrentIndex(27);
  FillTimeZoneCombo(1, zones);
  EXPECT_EQ(zones->currentIndex(), 27);
  EXPECT_EQ(zones->currentText().toStdWString(), L"GMT+08:00 台北，北京，重庆，香港，乌鲁木齐");
  FillTimeZoneCombo(3, zones);
  EXPECT_EQ(zones->count(), 34);
  EXPECT_EQ(zones->currentText(), "GMT+08:00 Taipei,Beijing,Chongqing,Hong Kong,Urumqi");
  FillTimeZoneCombo(7, zones);
  EXPECT_EQ(zones->count(), 0);
}

// The page and its dialogs in the program's own look: pictures for docs/
// and the look check (tests/look/look_shot.h); only when either is asked.
TEST_F(ScheduleRoad, Shots) {
  if (!look::Pictures() && !look::Checking()) GTEST_SKIP() << skips::kForPictures;
  SetProgramFolder(CORVANE_BIN_DIR);
  ApplyAppStyle(*qApp);
  UseShotLanguage();
  theApp.m_config.m_nBoxKind = 1;
  theApp.m_config.m_arrChannels = {{0, L"One", 5, 111}, {0, L"Two", 12, 222}};
  BoxRecTask a = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30", 1);
  a.channelNumber = 5;
  BoxRecTask b = MakeTask(2, "2012:02:01:08:00", "2012:02:01:09:30", 4);
  b.sourceType = 0;
  BoxRecTask c = MakeTask(3, "2012:02:03:22:15", "2012:02:03:23:00", 2, 1, 0x22);
  c.channelNumber = 12;
  c.repeatMode = 3;
  sim_.firmware.store.SetTasks({Raw(a), Raw(b), Raw(c)});
  sim_.firmware.store.SetStorages({{1, "USB-DISK", 120000}});
  // The page as the schedule command shows it: in the settings sheet.
  theApp.m_nUIState = UI_STATE_CV_PLAY;
  TZ_UI_Set_Sheet sheet(L"Setting", nullptr, 3);
  ASSERT_TRUE(sheet.Create());
  auto* shown = dynamic_cast<TZ_UI_Schedule_Page*>(sheet.GetActivePage());
  ASSERT_NE(shown, nullptr);
  sheet.show();
  ASSERT_TRUE(WaitFor([&] { return !shown->Waiting() && shown->m_boxList->topLevelItemCount() == 3; }));
  look::Shot(&sheet, QStringLiteral("schedule-page"));

  prompter_.onModal = [&](QDialog* d) -> std::optional<int> {
    EXPECT_TRUE(WaitFor([] { return QApplication::overrideCursor() == nullptr; }));
    d->show();
    d->adjustSize();
    QCoreApplication::processEvents();
    look::Shot(d, QStringLiteral("schedule-task-editor"));
    return IDCANCEL;
  };
  ClickControl(shown, 1091);
  sheet.hide();

  TZ_UI_TaskDialog entry(nullptr, shown->m_pcList);
  entry.OnInitDialog();
  entry.show();
  entry.adjustSize();
  QCoreApplication::processEvents();
  look::Shot(&entry, QStringLiteral("schedule-pc-entry"));

  TZ_UI_BoxRecord_Warn warn(nullptr);
  warn.m_pTask = a;
  warn.OnInitDialog();
  warn.show();
  warn.adjustSize();
  QCoreApplication::processEvents();
  look::Shot(&warn, QStringLiteral("box-recording-warning"));
  SetProgramFolder({});
}

// The pad and the wizard over the real network library and the simulated box
// on loopback, the box's replies carried by the event bridge: learning keys
// on the box, sending one, and moving profiles to and from .rpl files.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "../net/loopback_settings.h"
#include "core/event_bridge.h"
#include "core/app_style.h"
#include "look_shot.h"
#include "shot_language.h"
#include "core/main_window.h"
#include "dialogs/ir_app.h"
#include "dialogs/ir_wizard.h"
#include "ir_fixture.h"
#include "net/TZ_NET_Manager.h"
#include "net/link_state.h"
#include "platform/base/archive.h"
#include "platform/base/paths.h"
#include "platform/ui/clock.h"
#include "platform/ui/commands.h"
#include "sim/box_sim.h"
#include "../support/skips.h"

namespace {

class IRRoad : public IRWindows {
 protected:
  void SetUp() override {
    IRWindows::SetUp();
    SetLibraries(nullptr);  // the real library
    SetClock(&clock);
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.27";
    opt.lan = false;
    ASSERT_TRUE(sim.Start(opt));
    mgr = std::make_unique<TZ_NET_Manager>(LoopbackNetSettings());
    theApp.m_pNetManager = mgr.get();
    RegisterLibraryCallbacks();
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "pw");
    std::strcpy(pm.address, opt.address.c_str());
    pm.rtspPort = sim.RtspPort();
    pm.videoSource = 0;
    mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    ASSERT_TRUE(mgr->NetLogin(pm));
    ASSERT_TRUE(WaitFor([&] { return mgr->LoggedIn(); }));
  }
  void TearDown() override {
    wizard.reset();
    EventBridgeStop();
    theApp.m_pNetManager = nullptr;
    mgr.reset();
    QCoreApplication::processEvents();
    SetClock(nullptr);
    g_bIRLearning = 0;
    IRWindows::TearDown();
  }

  // Runs the UI until the condition holds (20 s at most).
  static bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::processEvents();
    return true;
  }
  void OpenWizard() {
    wizard = std::make_unique<CWizardFrame>(nullptr);
    theApp.m_config.m_nIRLearnState = 1;
    ASSERT_TRUE(wizard->Create());
    QCoreApplication::processEvents();
  }
  void Choose(int type) {
    wizard->m_typePage.m_radios[type]->setChecked(true);
    wizard->OnCommand(ID_WIZNEXT);
    QCoreApplication::processEvents();
  }
  std::size_t Requests(DUD_CMD cmd) const {
    std::size_t n = 0;
    for (const auto& f : sim.cmd.Frames()) n += f.header.cmd == cmd ? 1 : 0;
    return n;
  }
  // The IR requests of one kind as the box's IR part took them. The box
  // records a frame when it arrives and only then hands it to that part, so
  // a test that reads what the part took waits for the part, not the frame.
  std::vector<boxsim::BoxIr::Request> IrTook(DUD_CMD cmd) const {
    std::vector<boxsim::BoxIr::Request> out;
    for (const auto& r : sim.firmware.ir.Requests())
      if (r.cmd == cmd) out.push_back(r);
    return out;
  }

  FixedClock clock{1700000000};
  boxsim::BoxSim sim;
  std::unique_ptr<TZ_NET_Manager> mgr;
  std::unique_ptr<CWizardFrame> wizard;
};

TEST_F(IRRoad, LearnsKeysOnTheBoxAndSendsOne) {
  OpenWizard();
  Choose(0);
  ASSERT_EQ(wizard->GetActiveIndex(), 1);
  ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
  ASSERT_TRUE(WaitFor([&] { return Requests(DUD_RM_LEARN_BEGIN) == 1; }));
  for (int id : {1045, 1046, 1078}) {
    ASSERT_TRUE(ClickControl(pad.get(), id));
    ASSERT_TRUE(WaitFor([&] { return pad->m_nLearnState == TZ_UI_RemotePaneDlg::kWaitingForKey; })) << id;
    EXPECT_EQ(pad->Key(id)->m_bLatched, 1);
  }
  ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
  ASSERT_TRUE(WaitFor([&] { return Requests(DUD_RM_LEARN_END) == 1; }));
  EXPECT_EQ(Requests(DUD_RM_GET_TABLE), 0u);
  timers.advance(100);
  ASSERT_TRUE(WaitFor([&] { return Requests(DUD_RM_GET_TABLE) == 1; }));
  EXPECT_EQ(Requests(DUD_RM_LEARN_KEY), 3u);

  // The .rpl on disk holds exactly what the box learned.
  const auto kept = sim.firmware.ir.Kept();
  ASSERT_EQ(kept.size(), 1u);
  const std::wstring name(kept.begin()->first.begin(), kept.begin()->first.end());
  IRProfileSet want;
  want.NewProfile(name, 0);
  TZ_UI_IREntry& e = want.GetProfile(name);
  e.m_strName = name;
  e.m_boxName = kept.begin()->first;  // the name's bytes as the box has them
  for (const auto& [key, record] : kept.begin()->second) {
    RemoterMapEntry& slot = e.m_keys[key - 1];
    slot.m_nKeyID = static_cast<int>(key) + 1042;
    slot.m_bLearned = 1;
    std::copy(record.begin(), record.end(), slot.m_code.begin());
  }
  const std::filesystem::path rpl = folder.dir() / "UserData" / "AB12CD34EF56" / "AB12CD34EF56.rpl";
  ASSERT_TRUE(WaitFor([&] { return ArchiveReader::LoadFile(rpl) == want.SaveBytes(); }));
  for (int id = 1043; id <= 1078; ++id)
    EXPECT_EQ(theApp.m_config.m_remoterA.IsLearned(id), id == 1045 || id == 1046 || id == 1078) << id;

  // Back in normal use a learned key goes to the box.
  wizard->OnCommand(ID_WIZFINISH);
  pad->OnUpdateKeyUI();
  ASSERT_TRUE(ClickControl(pad.get(), 1046));
  ASSERT_TRUE(WaitFor([&] { return IrTook(DUD_RM_CMD04).size() == 1; }));
  const auto sent = IrTook(DUD_RM_CMD04);
  EXPECT_EQ(sent.back().key, 4u);
  EXPECT_EQ(sent.back().profile, kept.begin()->first);
}

TEST_F(IRRoad, ANewProfileIsLearnedBesideTheStoredOne) {
  // A first profile learned and stored.
  auto learnOneKey = [&] {
    const std::size_t begun = Requests(DUD_RM_LEARN_BEGIN);
    ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
    ASSERT_TRUE(WaitFor([&] { return Requests(DUD_RM_LEARN_BEGIN) == begun + 1; }));
    ASSERT_TRUE(ClickControl(pad.get(), 1045));
    ASSERT_TRUE(WaitFor([&] { return pad->m_nLearnState == TZ_UI_RemotePaneDlg::kWaitingForKey; }));
    const std::size_t read = Requests(DUD_RM_GET_TABLE);
    ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
    timers.advance(100);
    // The box's table read back after learning.
    ASSERT_TRUE(WaitFor([&] { return Requests(DUD_RM_GET_TABLE) == read + 1; }));
    ASSERT_TRUE(WaitFor([] { return QGuiApplication::overrideCursor() == nullptr; }));
  };
  OpenWizard();
  Choose(0);
  learnOneKey();
  ASSERT_TRUE(WaitFor([&] { return sim.firmware.ir.Kept().size() == 1; }));
  const std::wstring first = ReadProfileKey(L"Profile");
  wizard->OnCommand(ID_WIZFINISH);
  // New again: the question says what happens, and it happens.
  clock.set(1700000100);
  OpenWizard();
  prompter.records.clear();
  Choose(0);
  const auto asked = prompter.messages();
  ASSERT_EQ(asked.size(), 1u);
  ASSERT_EQ(wizard->GetActiveIndex(), 1);
  learnOneKey();
  ASSERT_TRUE(WaitFor([&] { return sim.firmware.ir.Kept().size() == 2; })) << "the box did not keep both";
  EXPECT_NE(ReadProfileKey(L"Profile"), first);
  EXPECT_EQ(asked[0].text.find(L"replace"), std::wstring::npos) << QString::fromStdWString(asked[0].text).toStdString();
}

TEST_F(IRRoad, UploadAndDownloadMoveEveryProfile) {
  IRProfileSet file;
  file.m_strName = L"living";
  for (const wchar_t* n : {L"living", L"kitchen"}) {
    file.NewProfile(n, 2);
    TZ_UI_IREntry& e = file.GetProfile(n);
    e.m_strName = n;
    e.m_keys[0].m_nKeyID = 1043;
    e.m_keys[0].m_bLearned = 1;
    e.m_keys[0].m_code[0] = 1;
    e.m_keys[0].m_code[9] = static_cast<std::uint8_t>(n[0]);
  }
  file.m_strName = L"living";
  const std::wstring path = WideFromPath(folder.dir() / "mine.rpl");
  ASSERT_EQ(file.Save(path), 1);

  OpenWizard();
  prompter.paths.push_back(path);
  Choose(2);
  ASSERT_TRUE(WaitFor([&] { return wizard->Ended(); }));
  const auto kept = sim.firmware.ir.Kept();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept.at("kitchen").at(1)[9], 'k');
  EXPECT_EQ(kept.at("living").at(1)[9], 'l');
  EXPECT_EQ(ReadProfileKey(L"Profile"), L"living");

  // Download into another file: both profiles, the program's set untouched.
  const auto program = g_irProfileSet.SaveBytes();
  OpenWizard();
  const std::wstring saved = WideFromPath(folder.dir() / "box.rpl");
  prompter.paths.push_back(saved);
  Choose(3);
  ASSERT_TRUE(WaitFor([&] { return wizard->Ended(); }));
  // The picker offers the box's own file as a path of this machine, and
  // gives a name typed without its extension the extension itself.
  const PromptRecord& picker = prompter.records.at(prompter.records.size() - 2);
  ASSERT_EQ(picker.kind, PromptRecord::SaveFile);
  EXPECT_EQ(PathFromWide(picker.caption),
            folder.dir() / "UserData" / "AB12CD34EF56" / "AB12CD34EF56.rpl");
  EXPECT_EQ(picker.suffix, L"rpl");
  IRProfileSet back;
  ASSERT_EQ(back.Load(saved), 1);
  EXPECT_EQ(back.ListNames(), (std::list<std::wstring>{L"kitchen", L"living"}));
  EXPECT_EQ(g_irProfileSet.SaveBytes(), program);
}

}  // namespace

namespace {

// The main window's keyboard drives the pad in AV view: keys pressed on the
// main window, or on the pad, reach the box as the mapped IR keys.
TEST_F(IRRoad, TheKeyboardSendsThePadsKeys) {
  TZ_UI_RemoterMapping& mapping = theApp.m_config.m_remoterA;
  mapping.m_strName = L"living";
  for (int id : {1071, 1054, 1043}) mapping.m_keys[id].m_bLearned = 1;
  TZ_UI_RavavPlayDlg main;
  theApp.m_pMainWnd = &main;
  main.show();
  pad->show();
  theApp.m_nUIState = 5;  // AV live view
  struct Case {
    QWidget* target;
    Qt::Key key;
    std::uint32_t sent;  // key number at the box
  } const cases[] = {{&main, Qt::Key_3, 29}, {&main, Qt::Key_L, 1}, {pad.get(), Qt::Key_Down, 12}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    QTest::keyClick(c.target, c.key);
    ++n;
    ASSERT_TRUE(WaitFor([&] { return IrTook(DUD_RM_CMD04).size() == n; })) << c.sent;
    const auto sent = IrTook(DUD_RM_CMD04);
    EXPECT_EQ(sent.back().key, c.sent);
    EXPECT_EQ(sent.back().profile, "living");
  }
  // In TV view the same digit belongs to the channel keypad, not the pad.
  theApp.m_nUIState = 2;
  QTest::keyClick(&main, Qt::Key_3);
  QCoreApplication::processEvents();
  EXPECT_EQ(Requests(DUD_RM_CMD04), n);
  theApp.m_pMainWnd = nullptr;
  theApp.m_nUIState = -1;
}

// Whether a window is blocked by a modal one, as the window system hears it.
struct BlockWatch : QObject {
  bool blocked = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::WindowBlocked) blocked = true;
    if (e->type() == QEvent::WindowUnblocked) blocked = false;
    return false;
  }
};

// The wizard runs modally, yet learning happens on the pad: the pad must
// take clicks on the type page and while learning.
TEST_F(IRRoad, ThePadTakesClicksWhileTheWizardRuns) {
  pad->show();
  QCoreApplication::processEvents();
  ASSERT_NE(pad->windowHandle(), nullptr);
  BlockWatch watch;
  pad->windowHandle()->installEventFilter(&watch);
  std::vector<bool> blocked;
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    auto* w = static_cast<CWizardFrame*>(d);
    QTimer::singleShot(0, w, [&, w] {
      blocked.push_back(watch.blocked);
      w->m_typePage.m_radios[0]->setChecked(true);
      w->OnCommand(ID_WIZNEXT);
      ClickControl(&w->m_learnPage, CIRLearPage::kLearnButton);
      QCoreApplication::processEvents();
      blocked.push_back(watch.blocked);
      ClickControl(&w->m_learnPage, CIRLearPage::kLearnButton);
      w->OnCommand(ID_WIZFINISH);
    });
    return d->exec();
  };
  ASSERT_TRUE(ClickControl(pad.get(), TZ_UI_RemotePaneDlg::kSettingId));
  EXPECT_EQ(blocked, (std::vector<bool>{false, false}));
  EXPECT_EQ(theApp.m_config.m_nIRLearnState, 0);
  pad->windowHandle()->removeEventFilter(&watch);
}

// The pad in normal use and while learning, and both wizard pages, in the
// program's own style: pictures for docs/ (from the screen, where the pad's
// window shape applies) and the look check (tests/look/look_shot.h); only
// when either is asked.
TEST_F(IRRoad, Screenshots) {
  if (!look::Pictures() && !look::Checking()) GTEST_SKIP() << skips::kForPictures;
  ApplyAppStyle(*qApp);
  UseShotLanguage();
  // A plain desktop behind the pad, so its shape shows.
  QWidget desk(nullptr, Qt::FramelessWindowHint);
  desk.setAutoFillBackground(true);
  desk.setPalette(QPalette(QColor(0x6B, 0x72, 0x80)));
  const QRect padAt(500, 40, TZ_UI_RemotePaneDlg::kWidth, TZ_UI_RemotePaneDlg::kHeight);
  desk.setGeometry(padAt.adjusted(-12, -12, 12, 12));
  desk.show();
  // From the screen, not the widget: what the window system shows.
  auto save = [&](const QRect& r, const char* name) {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    look::ScreenShot(r, QString::fromLatin1(name));
  };
  const QRect padShot = desk.geometry();
  pad->move(padAt.topLeft());
  pad->show();
  OpenWizard();
  wizard->move(40, 40);
  wizard->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  save(wizard->frameGeometry(), "ir-wizard-type.png");
  Choose(0);
  ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
  pad->move(padAt.topLeft());
  for (int id : {1045, 1046, 1047, 1069, 1070}) {
    ASSERT_TRUE(ClickControl(pad.get(), id));
    ASSERT_TRUE(WaitFor([&] { return pad->m_nLearnState == TZ_UI_RemotePaneDlg::kWaitingForKey; }));
  }
  save(wizard->frameGeometry(), "ir-wizard-learn.png");
  save(padShot, "ir-pad-learning.png");
  ASSERT_TRUE(ClickControl(&wizard->m_learnPage, CIRLearPage::kLearnButton));
  timers.advance(100);
  ASSERT_TRUE(WaitFor([&] { return theApp.m_config.m_remoterA.IsLearned(1070); }));
  wizard->OnCommand(ID_WIZFINISH);
  wizard.reset();
  pad->OnUpdateKeyUI();
  save(padShot, "ir-pad.png");
}

}  // namespace

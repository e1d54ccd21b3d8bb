// Logins over the real windows, libraries and simulated box that depend on
// what the program folder holds and what the PC's network is: a box's
// history.ini that cannot be read, and a PC whose only network is loopback.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../net/loopback_settings.h"
#include "../support/no_rights.h"
#include "core/file_problems.h"
#include "core/testing.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "road_media.h"
#include "windows_over_libraries.h"

namespace {

constexpr char kBoxAddress[] = "127.0.0.41";

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class LoginRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    ResetFileProblems();
    StartApp();
    ASSERT_NO_FATAL_FAILURE(CopyProgramFiles());
    SetLibraries(nullptr);
    boxsim::BoxSimOptions opt;
    opt.address = kBoxAddress;
    opt.lan = false;
    opt.boxId = "qxVhis";
    ASSERT_TRUE(box_.Start(opt));
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"qxVhis");
    boxDir_ = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(boxDir_);
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    box_.Stop();
  }
  std::filesystem::path History() const { return boxDir_ / "history.ini"; }
  std::string Property(const char* key) const {
    return IniReadString("Connect_setting", key, "-", folder_.setup("property.ini").string());
  }

  boxsim::BoxSim box_;
  std::filesystem::path boxDir_;
};

// The user gave the box's address on the General page; then its
// history.ini is lost to a fault. The login goes to the user's address,
// a damaged file is kept aside and told, and the address survives the save
// at exit.
struct DamagedHistory {
  const char* name;
  void (*make)(const std::filesystem::path& history);
  bool told;  // kept aside as .bad, and the user told
};

class LoginWithDamagedHistory : public LoginRoad, public ::testing::WithParamInterface<DamagedHistory> {};

TEST_P(LoginWithDamagedHistory, GoesToTheGivenAddressAndKeepsIt) {
  TZ_UI_Config& c = theApp.m_config;
  // Settings as the General page left them at the last run, loaded at start.
  Write(folder_.setup("property.ini"), "[Connect_setting]\nAutoLogin=1\nDLink=2\nCustomIP=" +
                                           std::string(kBoxAddress) + "\nCustomRTSPPORT=" +
                                           std::to_string(box_.RtspPort()) + "\n[Last Source]\nSource=2\n");
  c.Load();
  GetParam().make(History());
  OpenWindows();

  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  EXPECT_EQ(CountFrames(box_, DUD_LOGIN), 1u);
  EXPECT_EQ(Shown("TZ_S_HISTORY_DAMAGED"), GetParam().told) << Messages();
  std::filesystem::path kept = History();
  kept += ".bad";
  EXPECT_EQ(std::filesystem::exists(kept), GetParam().told);
  // A new history beside it, with the link that was made.
  EXPECT_TRUE(std::filesystem::is_regular_file(History()));
  EXPECT_EQ(IniReadString("Last Config", "SpecifyIP", "-", History().string()), kBoxAddress);

  c.Save();  // as at exit
  EXPECT_EQ(Property("CustomIP"), kBoxAddress);
  EXPECT_EQ(Property("CustomRTSPPORT"), std::to_string(box_.RtspPort()));
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, LoginWithDamagedHistory,
    ::testing::Values(
        DamagedHistory{"RandomBytes",
                       [](const std::filesystem::path& h) {
                         Write(h, std::string("\x93\x00\xfe\x17junk\xff\x01", 10));
                       },
                       true},
        DamagedHistory{"EmptyFile", [](const std::filesystem::path& h) { Write(h, ""); },
                       false},
        DamagedHistory{"FolderInItsPlace",
                       [](const std::filesystem::path& h) { std::filesystem::create_directories(h / "x"); },
                       true}),
    [](const ::testing::TestParamInfo<DamagedHistory>& info) { return std::string(info.param.name); });

// A box's history.ini this user may not read (another user's, 0600), and
// no box at the address the user gave: the login that meets the file says
// why it could not be read before it says that the box was not found, and
// leaves the file as it was.
TEST_F(LoginRoad, AHistoryThatCannotBeReadIsToldWithItsCauseAtTheLogin) {
  Write(folder_.setup("property.ini"),
        "[Connect_setting]\nAutoLogin=0\nDLink=2\nCustomIP=127.0.0.42\nCustomRTSPPORT=" +
            std::to_string(box_.RtspPort()) + "\n[Last Source]\nSource=2\n");
  theApp.m_config.Load();
  Write(History(), "[Last Config]\nLinkTypeFlag=1\nIP=" + std::string(kBoxAddress) +
                       "\nPort=" + std::to_string(box_.RtspPort()) + "\n");
  const std::string old = ProgramFolderFixture::read(History());
  {
    NoRights shut(History());
    if (!shut.why().empty()) GTEST_SKIP() << shut.why();
    OpenWindows();
    // The window is up, and has told what it had to tell.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    prompter_.records.clear();
    login_->OnLogin();
    ASSERT_TRUE(WaitFor([&] { return theApp.m_nUIState == UI_STATE_INIT && login_->m_btnLogin->isEnabled(); }))
        << Messages();
    const auto& told = prompter_.messages();
    ASSERT_EQ(told.size(), 1u) << "not told at the login" << Messages();
    EXPECT_EQ(told.front().key, "TZ_S_FILE_NOT_READ");
    EXPECT_NE(told.front().text.find(WideFromPath(History())), std::wstring::npos) << WideToUtf8(told.front().text);
    EXPECT_NE(told.front().text.find(Utf8ToWide(std::strerror(EACCES))), std::wstring::npos)
        << WideToUtf8(told.front().text);
    EXPECT_EQ(CountFrames(box_, DUD_LOGIN), 0u);
  }
  EXPECT_EQ(ProgramFolderFixture::read(History()), old);
  EXPECT_FALSE(std::filesystem::exists(History().string() + ".bad"));
}

// The box's own folder in UserData may not be entered (another user's):
// the login goes to the address the user gave and the box's files are
// neither read nor saved (its history, its channel table, its remote's
// profiles). The user hears of it once, naming the folder and the cause, not
// once for each file the session meets.
TEST_F(LoginRoad, ABoxFolderThatCannotBeEnteredIsToldOnce) {
  Write(folder_.setup("property.ini"), "[Connect_setting]\nAutoLogin=0\nDLink=2\nCustomIP=" +
                                           std::string(kBoxAddress) + "\nCustomRTSPPORT=" +
                                           std::to_string(box_.RtspPort()) + "\n[Last Source]\nSource=2\n");
  theApp.m_config.Load();
  Write(History(), "[Last Config]\nLinkTypeFlag=1\n");
  Write(boxDir_ / "default.tlb", "");
  NoRights shut(boxDir_);
  if (!shut.why().empty()) GTEST_SKIP() << shut.why();
  OpenWindows();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  prompter_.records.clear();
  login_->OnLogin();
  // The state comes last, once the session has saved the link for next
  // time (after the channel table, where the box was asked for it).
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  theApp.m_config.Save();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const auto& told = prompter_.messages();
  ASSERT_EQ(told.size(), 1u) << Messages();
  EXPECT_EQ(told.front().key, "TZ_S_FOLDER_NOT_READ");
  EXPECT_NE(told.front().text.find(WideFromPath(boxDir_)), std::wstring::npos) << WideToUtf8(told.front().text);
  EXPECT_NE(told.front().text.find(Utf8ToWide(std::strerror(EACCES))), std::wstring::npos)
      << WideToUtf8(told.front().text);
}

// A PC whose only network is loopback reaches a box there: the demo's box,
// at the address the user gave. Logging out from it needs no network either.
// The automatic login at the start, against a box the library takes as long
// as a real one (its own pauses before the RTSP connect and the command
// channel): the user presses Enter on the login pane again while it runs,
// or holds Return down. Either the login ends logged in, or the pane is
// back as it was and logs in again; the box sees the logins that ran.
struct KeysDuringLogin {
  const char* name;
  int enterAtMs;  // a second Enter this long after the login started; -1: none
  int holdMs;     // Return held down from the start this long (repeats 30 a second); 0: not held
};

void PrintTo(const KeysDuringLogin& k, std::ostream* os) { *os << k.name; }

class LoginUnderKeys : public LoginRoad, public ::testing::WithParamInterface<KeysDuringLogin> {
 protected:
  void Key(QEvent::Type type, bool repeat) {
    QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(login_.get(), &e);
  }
  // Runs the windows until `ms` after `from`.
  void RunUntil(std::chrono::steady_clock::time_point from, int ms) {
    const auto until = from + std::chrono::milliseconds(ms);
    WaitFor([&] { return std::chrono::steady_clock::now() >= until; });
  }
};

TEST_P(LoginUnderKeys, EndsLoggedInOrWithAPaneThatLogsInAgain) {
  const KeysDuringLogin& keys = GetParam();
  TZ_NET_Settings s = LoopbackNetSettings();
  s.rtspConnectPauseMs = TZ_NET_Settings{}.rtspConnectPauseMs;
  s.loginPauseMs = TZ_NET_Settings{}.loginPauseMs;
  StartManagers(s);
  box_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
  Write(History(), "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=" + std::string(kBoxAddress) +
                       "\nSpecifyRtspPort=" + std::to_string(box_.RtspPort()) + "\n");
  OpenWindows();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_LOGIN; })) << "no automatic login";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(login_->isVisible() && login_->Connecting()) << "the pane does not show the login";
  if (keys.holdMs > 0) {
    Key(QEvent::KeyPress, false);
    for (int at = 33; at < keys.holdMs; at += 33) {
      RunUntil(started, at);
      Key(QEvent::KeyPress, true);
    }
    RunUntil(started, keys.holdMs);
    Key(QEvent::KeyRelease, false);
  }
  if (keys.enterAtMs >= 0) {
    RunUntil(started, keys.enterAtMs);
    ASSERT_NE(theApp.m_nUIState, UI_STATE_TV_PLAY) << "the login ended before the second Enter: a box too quick";
    QTest::keyClick(login_.get(), Qt::Key_Return);
  }
  if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) {
    // Not logged in: the pane must be back, and log in again.
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT) << Messages();
    EXPECT_FALSE(login_->Connecting()) << "the spinner turns for a login that is gone";
    EXPECT_TRUE(login_->m_btnLogin->isVisible() && login_->m_btnLogin->isEnabled()) << "no login button";
    EXPECT_TRUE(login_->m_editPassword->isEnabled()) << "the fields stay grey";
    QTest::keyClick(login_.get(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login again" << Messages();
  }
  EXPECT_FALSE(login_->Connecting());
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures";
  // A held key's repeats after the login neither ended it nor started another.
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(CountFrames(box_, DUD_LOGIN), 1u) << "logins the box saw";
}

INSTANTIATE_TEST_SUITE_P(Keys, LoginUnderKeys,
                         ::testing::Values(KeysDuringLogin{"SecondEnterAt300ms", 300, 0},
                                           KeysDuringLogin{"SecondEnterAt1s", 1000, 0},
                                           KeysDuringLogin{"ReturnHeldFor5s", -1, 5000}),
                         [](const ::testing::TestParamInfo<KeysDuringLogin>& info) {
                           return std::string(info.param.name);
                         });

// Return held down on the main window, logged out, over a login the box
// refuses (a wrong password): the press starts one login; its repeats,
// while it runs and after the refusal put the window back to logged out,
// start none.
TEST_F(LoginRoad, AHeldReturnOnTheWindowStartsOneLogin) {
  boxsim::LoginAnswer refused;
  refused.status = 201;
  box_.firmware.SetLogin(refused);
  Write(History(), "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=" + std::string(kBoxAddress) +
                       "\nSpecifyRtspPort=" + std::to_string(box_.RtspPort()) + "\n");
  theApp.m_config.m_AutoLogin = 0;
  OpenWindows();
  const auto key = [&](QEvent::Type type, bool repeat) {
    QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(dlg_.get(), &e);
  };
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  key(QEvent::KeyPress, false);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_LOGIN; })) << "the press started no login";
  // Repeats until well after the refusal.
  bool refusedSeen = false;
  for (int i = 0; i < 300 && !(refusedSeen && i > 60); ++i) {
    Run(30);
    key(QEvent::KeyPress, true);
    refusedSeen = refusedSeen || theApp.m_nUIState == UI_STATE_INIT;
  }
  key(QEvent::KeyRelease, false);
  ASSERT_TRUE(refusedSeen) << "the box's refusal never came";
  QCoreApplication::processEvents();  // what the last repeat posted
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_EQ(CountFrames(box_, DUD_LOGIN), 1u) << "logins the box saw";
}

// A logout while a login runs (the dialogs that change the box's network
// log out through the pane; the main window's logout): the login is
// cancelled, the pane is back as before it, and the next login goes in.
TEST_F(LoginRoad, ALogoutDuringALoginPutsThePaneBack) {
  TZ_NET_Settings s = LoopbackNetSettings();
  s.loginPauseMs = TZ_NET_Settings{}.loginPauseMs;
  StartManagers(s);
  box_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
  Write(History(), "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=" + std::string(kBoxAddress) +
                       "\nSpecifyRtspPort=" + std::to_string(box_.RtspPort()) + "\n");
  ResetLogForTests();
  OpenWindows();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the pane's logout" : "the main window's logout");
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_LOGIN; })) << "no login";
    ASSERT_TRUE(login_->Connecting());
    if (round == 0) login_->OnLogin();
    else dlg_->Logout();
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    EXPECT_FALSE(login_->Connecting()) << "the spinner turns for a login that is gone";
    EXPECT_TRUE(login_->m_btnLogin->isVisible() && login_->m_btnLogin->isEnabled()) << "no login button";
    EXPECT_TRUE(login_->m_editPassword->isEnabled() && login_->m_combo->isEnabled()) << "the fields stay grey";
    QTest::keyClick(login_.get(), Qt::Key_Return);
  }
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login after" << Messages();
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures";
  // Each cancel is traced as one.
  const std::string log = ProgramFolderFixture::read(folder_.dir() / "Message.log");
  std::size_t cancels = 0;
  for (std::size_t at = log.find("Login cancelled"); at != std::string::npos; at = log.find("Login cancelled", at + 1))
    ++cancels;
  EXPECT_EQ(cancels, 2u) << log;
}

TEST_F(LoginRoad, ABoxOnLoopbackNeedsNoNetwork) {
  SetOnlineCheck({});  // the PC's own interfaces
  if (IsPcOnline()) GTEST_SKIP() << "this PC has a network besides loopback";
  Write(History(), "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=" + std::string(kBoxAddress) +
                               "\nSpecifyRtspPort=" + std::to_string(box_.RtspPort()) + "\n");
  OpenWindows();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  login_->OnLogin();  // the pane logs out, as the dialogs that change the box's network do
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_FALSE(Shown("IDS_TIPS_NETWORK_ERROR"));
}

}  // namespace

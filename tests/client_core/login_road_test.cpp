// Logins over the real windows, libraries and simulated box that depend on
// what the program folder holds and what the PC's network is: a box's
// history.ini that cannot be read, and a PC whose only network is loopback.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../net/loopback_settings.h"
#include "../support/no_rights.h"
#include "core/file_problems.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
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

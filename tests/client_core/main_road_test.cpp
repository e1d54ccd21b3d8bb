// The main window over the real network library and the simulated box on
// loopback: log in from the login pane, the box's channel table arrives and
// is written, channel up tunes the next channel and the box reports it back,
// mute, and logout returns to the logged-out state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/event_bridge_links.h"
#include "core/login_dialog.h"
#include "core/main_links.h"
#include "core/main_window.h"
#include "core/ui_state.h"
#include "net/TZ_NET_Manager.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "program_folder.h"
#include "sim/box_sim.h"

namespace {

// The player is not part of this road: a quiet stand-in.
struct QuietPlayer : TZ_UI_PlayerLink {
  int mutes = 0;
  int Video_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  int Audio_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  long SetResolution(int, int) override { return 0; }
  long ReBuildNetGraph() override { return 0; }
  long SetRenderMode(int, int&) override { return 0; }
  long GetRenderMode(int&, int&) override { return 0; }
  long SetTimeShiftState(int) override { return 0; }
  long SetPlayWnd(HWND, HWND) override { return 0; }
  long CreateNetSource() override { return 0; }
  long Release() override { return 0; }
  long SetSound(long, int mute) override { return mutes += mute, 0; }
  long ShowChangeSourceText(const std::wstring&) override { return 0; }
  long ShowChannelText(const std::wstring&, int) override { return 0; }
};

std::size_t CountFrames(const boxsim::BoxSim& sim, DUD_CMD cmd, std::uint32_t channel = 0) {
  std::size_t n = 0;
  for (const auto& f : sim.cmd.Frames()) {
    if (f.header.cmd != cmd) continue;
    std::uint32_t id;
    std::memcpy(&id, f.header.body + 28, 4);
    if (channel == 0 || id == channel) ++n;
  }
  return n;
}

TEST(MainRoad, LoginChannelsMuteAndLogoutAgainstTheSimulatedBox) {
  static int argc = 1;
  static char arg0[] = "main_road_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);

  ProgramFolderFixture folder;
  const std::filesystem::path skins = std::filesystem::path(CORVANE_BIN_DIR) / "skins";
  if (std::filesystem::exists(skins))
    std::filesystem::copy(skins, folder.dir() / "skins", std::filesystem::copy_options::recursive);
  folder.write(folder.setup("property.ini"), "");
  ScriptedPrompter prompter;
  VirtualTimerService timers;
  QuietPlayer player;
  SetPrompter(&prompter);
  SetTimerService(&timers);
  SetOnlineCheck([] { return true; });
  SetPlayerLink(&player);
  SetNetLink(nullptr);
  SetMainLinks(nullptr);

  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.address = "127.0.0.11";
  opt.lan = false;
  opt.boxId = "qxVmai";
  ASSERT_TRUE(sim.Start(opt));

  TZ_NET_Settings s;
  s.rtspConnectPauseMs = 0;
  s.rtspReplyTimeoutMs = 3000;
  s.rtspConnectTimeoutMs = 3000;
  s.directConnectTimeoutMs = 3000;
  s.lanBroadcastAddress = "127.255.255.255";
  s.lanLocalPort = 0;
  s.lanWaitMs = 200;
  s.loginPauseMs = 50;
  s.loginReplyTimeoutMs = 10000;
  s.replyTimeoutMs = 10000;
  s.keepAliveMs = 60000;
  s.noAvDataMs = 60000;
  s.avRecvWaitMs = 100;
  auto mgr = std::make_unique<TZ_NET_Manager>(s);

  TZ_UI_Config& c = theApp.m_config;
  c.m_strIniPath = L".\\Setup\\property.ini";
  c.m_strlanguage = L"English";
  c.m_arrChannels.clear();
  c.m_arrScanTable.clear();
  c.m_DLink = 0;
  c.m_nVideoSource = 2;
  c.m_BuffOn = 0;
  c.m_Volume = 400;
  c.m_AutoLogin = 0;
  c.m_ID.clear();
  theApp.m_nUIState = UI_STATE_INIT;
  theApp.m_pNetManager = mgr.get();

  const std::wstring id = BoxIdCheckSymbols(L"qxVmai");
  const std::string idText = QString::fromStdWString(id).toStdString();
  std::filesystem::create_directories(folder.dir() / "UserData" / idText);
  folder.write(folder.dir() / "UserData" / idText / "history.ini",
               "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.11\nPort=" +
                   std::to_string(sim.RtspPort()) + "\nFlag=1\n");

  auto login = std::make_unique<TZ_UI_CLoginDialog>();
  theApp.m_pLoginDlg = login.get();
  login->OnInitDialog();
  auto dlg = std::make_unique<TZ_UI_RavavPlayDlg>();
  theApp.m_pMainWnd = dlg.get();
  dlg->show();

  auto waitFor = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      timers.advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };

  theApp.m_strLoginID = id;
  login->m_combo->setEditText(QString::fromStdWString(id));
  login->m_editPassword->setText(QStringLiteral("pw"));
  login->OnLogin();
  ASSERT_TRUE(waitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }));

  // The box's table (two channels, ids 1 and 2) arrives, is written and tuned.
  ASSERT_TRUE(waitFor([&] { return c.m_arrChannels.size() == 2; }));
  EXPECT_EQ(c.m_arrChannels[1].name, L"Two");
  EXPECT_TRUE(std::filesystem::exists(folder.dir() / "UserData" / idText / "default.tlb"));

  // Channel up: the box is told, and its stream reports the channel.
  const int before = c.m_nCurChannel;
  const int next = c.m_arrChannels[(before + 1) % 2].id;
  dlg->StepChannel(1);
  EXPECT_TRUE(waitFor([&] {
    return CountFrames(sim, DUD_TV_SET_CHANNEL, static_cast<std::uint32_t>(next)) > 0;
  }));
  EXPECT_TRUE(waitFor([&] { return c.CurChannelName() == c.m_arrChannels[(before + 1) % 2].name; }))
      << "the stream did not report the new channel";

  // Mute reaches the player.
  ClickControl(dlg.get(), 1009);
  EXPECT_EQ(player.mutes, 1);
  EXPECT_EQ(c.m_mute, 1);

  // Logout from the main window: state 0 and the box sees the logout.
  ASSERT_TRUE(ClickControl(dlg.get(), 1005));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_FALSE(mgr->LoggedIn());
  EXPECT_TRUE(waitFor([&] { return CountFrames(sim, DUD_LOGOUT) > 0; }));
  EXPECT_EQ(c.m_mute, 0);

  EventBridgeStop();
  dlg.reset();
  theApp.m_pMainWnd = nullptr;
  theApp.m_pLoginDlg = nullptr;
  login.reset();
  theApp.m_pNetManager = nullptr;
  mgr.reset();
  QCoreApplication::processEvents();
  SetPlayerLink(nullptr);
  SetOnlineCheck({});
  SetTimerService(nullptr);
  SetPrompter(nullptr);
  theApp.m_nUIState = -1;
  theApp.m_strLoginID.clear();
}

}  // namespace

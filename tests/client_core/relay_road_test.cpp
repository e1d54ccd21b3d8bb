// A relay-ID login over the real libraries: the simulated relay server names
// the simulated box (both on loopback) and the program logs in to it by
// itself. Such a link has an idle limit: with no input the idle notice comes
// after 120 minutes (virtual time), answering it gives the user 120 minutes
// more, and logging out ends the count.
#include <gtest/gtest.h>

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "../net/loopback_settings.h"
#include "core/idle_watch.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "net/relay_packets.h"
#include "platform/ui/commands.h"
#include "road_media.h"
#include "sim/relay_server.h"
#include "windows_over_libraries.h"

namespace {

constexpr char kBoxAddress[] = "127.0.0.14";
constexpr char kRelayAddress[] = "127.0.0.15";
constexpr UINT kMinute = 60000;

class RelayRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    SetLibraries(nullptr);

    boxsim::BoxSimOptions opt;
    opt.address = kBoxAddress;
    opt.lan = false;
    opt.boxId = "miHHWm";
    ASSERT_TRUE(box_.Start(opt));
    box_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});

    // The relay server finds the box; it hears how the login went.
    ASSERT_TRUE(relay_.Start(kRelayAddress));
    boxsim::RelayAnswer found = boxsim::CodeAnswer(CMS_ACK_FOUND);
    found.address = kBoxAddress;
    found.port = box_.RtspPort();
    found.passwordText = "box-pass";
    found.text = "session";
    found.channels = {1, 2};
    relay_.Script(boxsim::RelayRole::Lookup, {}, found);
    relay_.Script(boxsim::RelayRole::Notice, {}, boxsim::CodeAnswer(CMS_ACK_FOUND));
    std::string servers;
    for (const char* section : {"MainQhubIP", "BackQhubIP", "IP1", "IP2"})
      servers += std::string("[") + section + "]\nip=" + kRelayAddress + "\n";
    folder_.write(folder_.dir() / "configure.ini", servers);

    TZ_NET_Settings s = LoopbackNetSettings();
    s.relayHost1 = s.relayHost2 = s.relayHost3 = kRelayAddress;
    s.relayLookupPort = relay_.Port();
    TZ_NET_RelaySettings& r = s.relay;
    r.boxQueryPort = r.registerPort = r.serverQueryPort = relay_.Port();
    r.lookupWaitUs = r.noticeWaitUs = r.boxQueryWaitUs = r.registerWaitUs = r.serverQueryWaitUs =
        r.failureNoticeWaitUs = 2000000;
    r.timeoutSleepMs = 10;
    r.serverWaitMs = r.serverQueryPauseMs = 20;
    r.registerPassSleepMs = 10;
    s.relayNoticePauseMs = 20;
    r.noticeJoinMs = 5000;
    s.configureIni = (folder_.dir() / "configure.ini").string();
    StartManagers(s);

    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"miHHWm");
    prompter_.onModal = [this](QDialog* d) -> std::optional<int> {
      modals_.push_back(d->objectName().toStdString());
      if (d->objectName() != QStringLiteral("TZ_UI_NotifyWait")) return IDCANCEL;
      ClickControl(d, 801);  // the user is there
      return d->result();
    };
    OpenWindows();
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    relay_.Stop();
    box_.Stop();
  }
  int Notices() const {
    int n = 0;
    for (const std::string& m : modals_) n += m == "TZ_UI_NotifyWait";
    return n;
  }

  boxsim::BoxSim box_;
  boxsim::RelayServer relay_;
  std::vector<std::string> modals_;
};

TEST_F(RelayRoad, TheIdleNoticeComesAfterTheLimitWithoutInputAndAnAnswerRestartsIt) {
  const unsigned before = LoginSessionsCompleted();
  ASSERT_TRUE(WaitFor([&] { return LoginSessionsCompleted() > before; })) << "no relay login" << Messages();
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  ASSERT_EQ(theApp.m_config.m_bRelayID, 1);

  // No input at all: the notice at the limit, not before.
  timers_.advance(119 * kMinute);
  EXPECT_EQ(Notices(), 0) << "before the limit";
  timers_.advance(kMinute);
  ASSERT_EQ(Notices(), 1) << "no idle notice after 120 minutes without input";

  // Answered: 120 minutes more, then the notice again.
  timers_.advance(119 * kMinute);
  EXPECT_EQ(Notices(), 1);
  timers_.advance(kMinute);
  ASSERT_EQ(Notices(), 2) << "the answer did not start the count again";

  // Answered again, then logged out: no notice for a link that is gone.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  timers_.advance(121 * kMinute);
  EXPECT_EQ(Notices(), 2);
  EXPECT_FALSE(timers_.IsSet(dlg_->hwnd(), TZ_UI_IdleWatch::IDT_IDLE));
}

}  // namespace

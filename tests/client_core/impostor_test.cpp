// Another host on the LAN answers the search for the box while the box is
// off. The program over the real libraries logs in to its box once, then
// finds the ID at another address (or at that address with another MAC):
// it asks before the password goes out, and what answers gets no login
// unless the user says yes. The impostor is a simulated box in a network
// namespace of its own, linked to the test's by a veth pair: a LAN of the
// test's own, with real MAC addresses.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "../net/loopback_settings.h"
#include "core/libraries.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/ui/commands.h"
#include "windows_over_libraries.h"

namespace {

constexpr char kLanPc[] = "10.254.44.1";
constexpr char kLanBox[] = "10.254.44.2";
constexpr char kLanBroadcast[] = "10.254.44.255";
constexpr char kImpostorMac[] = "02:44:00:00:00:02";
constexpr std::uint16_t kSearchPort = 18955;

bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class Impostor : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    Sh("ip link del im0");
    if (!Sh(std::string("ip link add im0 type veth peer name im1 && ip addr add ") + kLanPc +
            "/24 dev im0 && ip link set im0 up"))
      GTEST_SKIP() << "no veth pair can be made in the test's network namespace";
    StartApp();
    ASSERT_NO_FATAL_FAILURE(CopyProgramFiles());
    SetLibraries(nullptr);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.31";
    opt.lan = false;
    opt.boxId = "qxVimp";
    ASSERT_TRUE(box_.Start(opt));
    TZ_NET_Settings s = LoopbackNetSettings();
    s.lanBroadcastAddress = kLanBroadcast;
    s.lanBoxPort = kSearchPort;
    StartManagers(s);
    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"qxVimp");
    history_ = (RememberDirectLink(id_, "127.0.0.31", box_.RtspPort()) / "history.ini").string();
    OpenWindows();
  }

  void TearDown() override {
    WindowsOverLibraries::TearDown();
    impostor_.Stop();
    box_.Stop();
    Sh("ip link del im0");
  }

  // The impostor: a box with the same ID on the far end of the pair, in a
  // namespace of its own made on a thread of its own (the simulator serves
  // there only).
  void StartImpostor() {
    std::promise<pid_t> tid;
    std::promise<bool> moved;
    std::promise<bool> up;
    std::thread t([&] {
      if (::unshare(CLONE_NEWNET) != 0) {
        tid.set_value(0);
        return;
      }
      tid.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
      if (!moved.get_future().get()) return;
      boxsim::BoxSimOptions opt;
      opt.address = kLanBox;
      opt.lanListenAddress = kLanBroadcast;
      opt.lanPort = kSearchPort;
      opt.boxId = "qxVimp";
      up.set_value(Sh(std::string("ip link set lo up && ip link set im1 address ") + kImpostorMac +
                      " && ip addr add " + kLanBox + "/24 dev im1 && ip link set im1 up") &&
                   impostor_.Start(opt));
    });
    const pid_t in = tid.get_future().get();
    moved.set_value(in != 0 && Sh("ip link set im1 netns " + std::to_string(in)));
    const bool started = up.get_future().get();
    t.join();
    ASSERT_NE(in, 0) << "no second network namespace can be made";
    ASSERT_TRUE(started) << "the impostor did not start";
  }

  std::string Peer(const char* key) { return IniReadString("Box Peer", key, "-", history_); }
  // Logs in from the pane, answers the question with `answer` and waits
  // until the login has ended one way or the other.
  void LogInAnswering(int answer) {
    prompter_.records.clear();
    prompter_.answers = {answer};
    login_->OnLogin();
    ASSERT_TRUE(WaitFor([&] {
      return theApp.m_nUIState == UI_STATE_TV_PLAY ||
             (theApp.m_nUIState == UI_STATE_INIT && login_->m_btnLogin->isEnabled());
    }, 60));
  }
  std::wstring Question() const {
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == "TZ_S_BOX_PEER_CHANGED") return r.text;
    return {};
  }

  boxsim::BoxSim box_, impostor_;
  std::string history_;
};

TEST_F(Impostor, TheBoxFoundElsewhereGetsNoPasswordUnlessTheUserSaysSo) {
  // The first good login: the box's address is remembered (on loopback it
  // has no MAC).
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  EXPECT_EQ(Peer("IP"), "127.0.0.31");
  EXPECT_EQ(Peer("MAC"), "");
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // log out
  box_.Stop();                                 // the box is off
  ASSERT_NO_FATAL_FAILURE(StartImpostor());

  // The search finds the ID at another address: the user is asked and says
  // no. Nothing reached the impostor but the search.
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  EXPECT_EQ(CountFrames(impostor_, DUD_LOGIN), 0u) << "the impostor got the password";
  const std::wstring asked = Question();
  ASSERT_FALSE(asked.empty()) << "no question" << Messages();
  EXPECT_NE(asked.find(L"10.254.44.2"), std::wstring::npos);
  EXPECT_NE(asked.find(L"127.0.0.31"), std::wstring::npos);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  for (const PromptRecord& r : prompter_.records)  // no error dialog on top of the answer
    EXPECT_NE(r.kind, PromptRecord::Modal) << r.dialog;
  EXPECT_EQ(impostor_.lan.Queries().size(), 1u);
  EXPECT_TRUE(impostor_.rtsp.Requests().empty());
  EXPECT_EQ(Peer("IP"), "127.0.0.31");

  // The box was last seen at that address, but another device holds it
  // now: told apart by its MAC (before the RTSP exchange when the kernel has
  // already heard it, else after), it gets no login.
  IniWriteString("Box Peer", "IP", kLanBox, history_);
  IniWriteString("Box Peer", "MAC", "02:44:00:00:00:99", history_);
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  const std::wstring second = Question();
  ASSERT_FALSE(second.empty()) << "no question" << Messages();
  EXPECT_NE(second.find(L"02:44:00:00:00:02"), std::wstring::npos);
  EXPECT_NE(second.find(L"02:44:00:00:00:99"), std::wstring::npos);
  EXPECT_EQ(CountFrames(impostor_, DUD_LOGIN), 0u);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);

  // Yes: the login goes to what the user trusts, which is remembered from
  // now on with its MAC.
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDYES));
  EXPECT_FALSE(Question().empty());
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(CountFrames(impostor_, DUD_LOGIN), 1u);
  EXPECT_EQ(Peer("IP"), kLanBox);
  EXPECT_EQ(Peer("MAC"), kImpostorMac);
}

}  // namespace

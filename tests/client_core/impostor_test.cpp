// Another host on the LAN answers for the box. The program over the real
// libraries logs in to its box once, then finds the ID at another address,
// or the box's address held by another device (another MAC): it asks
// before the password goes out, and what answers gets no login unless the
// user says yes. The impostor is a simulated box in a network namespace of
// its own, linked to the test's by a veth pair: a LAN of the test's own,
// with real MAC addresses.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../net/loopback_settings.h"
#include "../support/far_lan.h"
#include "core/libraries.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "windows_over_libraries.h"

namespace {

using farlan::kLanBox;
using farlan::kLanBroadcast;
constexpr char kBoxMac[] = "02:44:00:00:00:01";
constexpr char kImpostorMac[] = "02:44:00:00:00:02";
constexpr std::uint16_t kSearchPort = 18955;
constexpr std::uint16_t kLanRtspPort = 18554;

class Impostor : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    if (const farlan::Ran pair = farlan::MakePair(); !pair)
      GTEST_SKIP() << "no veth pair can be made in the test's network namespace: " << pair;
    StartApp();
    ASSERT_NO_FATAL_FAILURE(CopyProgramFiles());
    SetLibraries(nullptr);

    ASSERT_NO_FATAL_FAILURE(StartBox());
    TZ_NET_Settings s = LoopbackNetSettings();
    s.lanBroadcastAddress = kLanBroadcast;
    s.lanBoxPort = kSearchPort;
    StartManagers(s);
    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"qxVimp");
    history_ = (RememberLink() / "history.ini").string();
    OpenWindows();
  }

  void TearDown() override {
    WindowsOverLibraries::TearDown();
    impostor_.Stop();
    box_.Stop();
    farlan::DropPair();
  }

  // The box at its first login: on loopback, where it has no MAC.
  virtual void StartBox() {
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.31";
    opt.lan = false;
    opt.boxId = "qxVimp";
    ASSERT_TRUE(box_.Start(opt));
  }
  // The box's history.ini: where the first login goes.
  virtual std::filesystem::path RememberLink() {
    return RememberDirectLink(id_, "127.0.0.31", box_.RtspPort());
  }

  // The impostor: a box with the same ID at the far end of the pair.
  static boxsim::BoxSimOptions LanBoxOptions() {
    boxsim::BoxSimOptions opt;
    opt.address = kLanBox;
    opt.rtspPort = kLanRtspPort;
    opt.lanListenAddress = kLanBroadcast;
    opt.lanPort = kSearchPort;
    opt.boxId = "qxVimp";
    return opt;
  }
  void StartImpostor() {
    ASSERT_TRUE(far_.Make(kImpostorMac)) << "no second network namespace can be made";
    ASSERT_TRUE(far_.In([&] { return impostor_.Start(LanBoxOptions()); })) << "the impostor did not start";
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
  // The question asked before the password goes out, and its key: the box
  // moved (its MAC at a new address), another device answered (another MAC),
  // or a MAC is missing on one side.
  std::wstring Question(std::string* key = nullptr) const {
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == "TZ_S_BOX_PEER_CHANGED" || r.key == "TZ_S_BOX_PEER_MOVED" || r.key == "TZ_S_BOX_PEER_UNCHECKED") {
        if (key) *key = r.key;
        return r.text;
      }
    return {};
  }
  // The user trusts the device now at the box's address: it gets this
  // login and is the box remembered from now on, MAC and all.
  void ExpectYesLogsInToTheNewDevice() {
    ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDYES));
    EXPECT_FALSE(Question().empty());
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
    EXPECT_EQ(CountFrames(impostor_, DUD_LOGIN), 1u);
    EXPECT_EQ(Peer("IP"), kLanBox);
    EXPECT_EQ(Peer("MAC"), kImpostorMac);
  }
  void ExpectNoErrorDialog() {
    for (const PromptRecord& r : prompter_.records)  // no error dialog on top of the answer
      EXPECT_NE(r.kind, PromptRecord::Modal) << r.dialog;
  }

  farlan::FarLan far_;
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
  std::string key;
  const std::wstring asked = Question(&key);
  ASSERT_FALSE(asked.empty()) << "no question" << Messages();
  EXPECT_EQ(key, "TZ_S_BOX_PEER_UNCHECKED") << "the box on loopback had no MAC to hold it to";
  EXPECT_NE(asked.find(L"10.254.44.2"), std::wstring::npos);
  EXPECT_NE(asked.find(L"127.0.0.31"), std::wstring::npos);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  ExpectNoErrorDialog();
  EXPECT_EQ(impostor_.lan.Queries().size(), 1u);
  EXPECT_TRUE(impostor_.rtsp.Requests().empty());
  EXPECT_EQ(Peer("IP"), "127.0.0.31");

  // The box was last seen at that address, but another device holds it
  // now: told apart by its MAC (before the RTSP exchange when the kernel has
  // already heard it, else after), it gets no login.
  IniWriteString("Box Peer", "IP", kLanBox, history_);
  IniWriteString("Box Peer", "MAC", "02:44:00:00:00:99", history_);
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  const std::wstring second = Question(&key);
  ASSERT_FALSE(second.empty()) << "no question" << Messages();
  EXPECT_EQ(key, "TZ_S_BOX_PEER_CHANGED");
  EXPECT_NE(second.find(L"02:44:00:00:00:02"), std::wstring::npos);
  EXPECT_NE(second.find(L"02:44:00:00:00:99"), std::wstring::npos);
  EXPECT_EQ(CountFrames(impostor_, DUD_LOGIN), 0u);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);

  // Yes: the login goes to what the user trusts, which is remembered from
  // now on with its MAC.
  ASSERT_NO_FATAL_FAILURE(ExpectYesLogsInToTheNewDevice());
}

// The box found by the search at another address than at its last login:
// the question says in plain words what happened, by the MACs the PC knows.
// The same MAC: the box moved (a new address from the router). Another MAC:
// another device. The answer is no: nothing but the search reaches it.
TEST_F(Impostor, TheQuestionSaysWhatHappened) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // log out
  box_.Stop();
  ASSERT_NO_FATAL_FAILURE(StartImpostor());
  const struct Row {
    const char* knownMac;
    const char* key;
  } rows[] = {
      {kImpostorMac, "TZ_S_BOX_PEER_MOVED"},
      {"02:44:00:00:00:99", "TZ_S_BOX_PEER_CHANGED"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    IniWriteString("Box Peer", "IP", "10.254.44.9", history_);
    IniWriteString("Box Peer", "MAC", r.knownMac, history_);
    // The PC has heard the device at the found address (it asked for the
    // PC's MAC to answer the search).
    ASSERT_TRUE(farlan::Sh(std::string("ip neigh replace ") + kLanBox + " lladdr " + kImpostorMac + " dev im0"));
    ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
    std::string key;
    const std::wstring asked = Question(&key);
    ASSERT_FALSE(asked.empty()) << "no question" << Messages();
    EXPECT_EQ(key, r.key) << WideToUtf8(asked);
    for (const char* said : {kLanBox, "10.254.44.9", kImpostorMac})
      EXPECT_NE(asked.find(QString(said).toStdWString()), std::wstring::npos) << said << ": " << WideToUtf8(asked);
    EXPECT_NE(asked.find(QString(r.knownMac).toStdWString()), std::wstring::npos) << WideToUtf8(asked);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    EXPECT_TRUE(impostor_.rtsp.Requests().empty()) << "more than the search reached it";
  }
}

// The box at an address on the LAN, remembered in either form: the
// address the box last had, or one the user gave. Another device that takes
// the address later gets no login, not a byte on the command connection,
// until the user trusts it.
struct RememberedForm {
  const char* name;
  int linkType;  // 1: the address the box last had; 2: one the user gave
  int direct;
  const char* host = nullptr;  // the box's address as a host name, else dotted
};

// Names looked up in this thread and the threads it starts from now on come
// from a hosts file of the test's own: /etc/hosts in a mount namespace of
// this thread's own (no real name service is asked).
bool HostsFile(const std::filesystem::path& file, const std::string& text) {
  static const bool own = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!own) return false;
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return false;
  const bool written = std::fputs(text.c_str(), f) >= 0;
  return std::fclose(f) == 0 && written && ::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
}

class ImpostorAtTheAddress : public Impostor, public ::testing::WithParamInterface<RememberedForm> {
 protected:
  void SetUp() override {
    if (const char* host = GetParam().host) {
      ASSERT_TRUE(HostsFile(std::filesystem::temp_directory_path() / ("impostor_hosts_" + std::to_string(::getpid())),
                            std::string(kLanBox) + " " + host + "\n"))
          << "no hosts file of the test's own";
    }
    Impostor::SetUp();
  }
  void TearDown() override {
    Impostor::TearDown();
    if (GetParam().host) ::umount2("/etc/hosts", MNT_DETACH);
  }
  void StartBox() override {
    ASSERT_TRUE(far_.Make(kBoxMac)) << "no second network namespace can be made";
    ASSERT_TRUE(far_.In([&] { return box_.Start(LanBoxOptions()); })) << "the box did not start";
  }
  std::filesystem::path RememberLink() override {
    const std::filesystem::path dir = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(dir);
    const std::string port = std::to_string(kLanRtspPort);
    const RememberedForm& f = GetParam();
    const std::string at = f.host ? f.host : kLanBox;
    folder_.write(dir / "history.ini",
                  f.linkType == 2 ? "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=" + at + "\nSpecifyRtspPort=" + port + "\n"
                                  : "[Last Config]\nLinkTypeFlag=1\nIP=" + at + "\nPort=" + port +
                                        "\nFlag=" + std::to_string(f.direct) + "\n");
    return dir;
  }
  // Another device with the box's address: the box is off, the far end
  // takes another MAC, and the PC has forgotten the box's, as it does after
  // a while.
  void ImpostorTakesTheAddress() {
    box_.Stop();
    ASSERT_TRUE(far_.SetMac(kImpostorMac));
    ASSERT_TRUE(far_.In([&] { return impostor_.Start(LanBoxOptions()); })) << "the impostor did not start";
    ASSERT_TRUE(WaitFor(farlan::PairUp));
    ASSERT_TRUE(farlan::Sh("ip neigh flush dev im0"));
  }
};

TEST_P(ImpostorAtTheAddress, GetsNoLoginUnlessTheUserSaysSo) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  EXPECT_EQ(Peer("IP"), kLanBox);
  EXPECT_EQ(Peer("MAC"), kBoxMac);
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // log out
  ASSERT_NO_FATAL_FAILURE(ImpostorTakesTheAddress());

  // No: the connects told the impostor apart by its MAC before the login.
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  EXPECT_TRUE(impostor_.cmd.Frames().empty()) << "the impostor got the login";
  const std::wstring asked = Question();
  ASSERT_FALSE(asked.empty()) << "no question" << Messages();
  EXPECT_NE(asked.find(QString(kImpostorMac).toStdWString()), std::wstring::npos);
  EXPECT_NE(asked.find(QString(kBoxMac).toStdWString()), std::wstring::npos);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  ExpectNoErrorDialog();
  EXPECT_EQ(Peer("MAC"), kBoxMac);

  // Yes: this login goes to it, and it is the box known from now on.
  ASSERT_NO_FATAL_FAILURE(ExpectYesLogsInToTheNewDevice());
}

// The box was reached through a router once: that link brought no MAC, and
// the box's stays known. Back on the LAN, another device at the box's
// address is asked about before the login.
TEST_P(ImpostorAtTheAddress, IsAskedAboutAfterALoginThroughARouter) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  EXPECT_EQ(Peer("MAC"), kBoxMac);
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // log out

  farlan::FarLan router;
  ASSERT_TRUE(farlan::RouteThrough(router, far_)) << "no router can be made";
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY) << Messages();
  EXPECT_TRUE(Question().empty());
  std::wstring peer, mac;
  Libraries().GetLinkPeer(peer, mac);
  EXPECT_EQ(peer, QString(kLanBox).toStdWString());
  EXPECT_EQ(mac, L"") << "not through the router";
  EXPECT_EQ(Peer("IP"), kLanBox);
  EXPECT_EQ(Peer("MAC"), kBoxMac);
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));

  ASSERT_TRUE(farlan::BackOnTheLan(router));
  ASSERT_NO_FATAL_FAILURE(ImpostorTakesTheAddress());
  ASSERT_NO_FATAL_FAILURE(LogInAnswering(IDNO));
  EXPECT_TRUE(impostor_.cmd.Frames().empty()) << "the impostor got the login";
  EXPECT_FALSE(Question().empty()) << "no question" << Messages();
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_EQ(Peer("MAC"), kBoxMac);
}

INSTANTIATE_TEST_SUITE_P(
    Remembered, ImpostorAtTheAddress,
    ::testing::Values(RememberedForm{"LastAddressQuiet", 1, 0}, RememberedForm{"LastAddressDirect", 1, 1},
                      RememberedForm{"GivenAddress", 2, 1}, RememberedForm{"LastAddressByName", 1, 0, "boxhost"},
                      RememberedForm{"GivenAddressByName", 2, 1, "boxhost"}),
    [](const ::testing::TestParamInfo<RememberedForm>& info) { return std::string(info.param.name); });

}  // namespace

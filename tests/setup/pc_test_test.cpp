// The PC test's worker against the relay and router stand-ins, reporting to
// a window by posted messages (the test runs Qt's event loop).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "net/wire.h"
#include "pc_test_fixture.h"

namespace {

QCoreApplication& App() {
  // Static, since QCoreApplication keeps references to argc and argv for its whole life; the
  // application is made on the first call and never deleted.
  static int argc = 1;
  static char name[] = "setup_pc_test_test";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

class PcTest : public PcTestWorld {
 protected:
  void SetUp() override {
    App();
    PcTestWorld::SetUp();
    // State messages are dropped, so the lists compared below hold outcomes only and do not depend
    // on how often the worker reports its state.
    hwnd = RegisterWindow(&window, [this](UINT msg, WPARAM, LPARAM) {
      if (msg != WM_PCTEST_STATE) posted.push_back(msg);
      return LRESULT{0};
    });
  }
  // Runs one test to its end; the outcome messages in order.
  std::vector<UINT> Run(CPCTest& t) {
    // One test may be run several times, so the messages of the run before must go first.
    posted.clear();
    EXPECT_TRUE(t.Start(hwnd));
    // Join blocks this thread, so the event loop delivers the messages only once the worker has
    // ended, and m_state no longer changes while a test reads it.
    t.Join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return posted;
  }
  QObject window;
  HWND hwnd = nullptr;
  std::vector<UINT> posted;
};

TEST_F(PcTest, InternetCheckFailsOnAClosedPortAndAnUnknownNameAndSendsNoProbe) {
  settings.internetSites[2] = "http://127.0.0.1:1/";
  auto t = MakeTest();
  EXPECT_EQ(Run(*t), std::vector<UINT>{WM_PCTEST_INTERNET_FAILED});
  EXPECT_EQ(t->m_state.internet.load(), 1);
  EXPECT_STREQ(t->m_state.resultKey.load(), "IDS_STC_IN_INFO_FAILED");
  EXPECT_EQ(t->m_state.progress.load(), 25);
  EXPECT_FALSE(t->m_state.buttonEnabled.load());  // the page enables it with the message
  EXPECT_TRUE(relay1.Received().empty());
  EXPECT_TRUE(relay2.Received().empty());
}

TEST_F(PcTest, RelayProbeBytesAndAnyAnswerPasses) {
  net->SetConnection(true, INTERNET_CONNECTION_MODEM);
  net->SetAdapters({FakeAdapter("100.64.3.3", "255.255.255.255")});
  auto t = MakeTest();
  EXPECT_EQ(Run(*t), (std::vector<UINT>{WM_PCTEST_MODEM, WM_PCTEST_ENDED}));
  EXPECT_EQ(t->m_state.internet.load(), 2);
  EXPECT_EQ(t->m_state.relay.load(), 2);
  EXPECT_EQ(t->m_state.progress.load(), 100);
  EXPECT_TRUE(t->m_state.buttonEnabled.load());
  EXPECT_EQ(t->m_state.step.load(), 5);
  const auto got = relay1.Received();
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::uint8_t> golden(48, 0);
  // The probe is 48 zero bytes but for six ASCII '0' characters at offsets 32 to 37.
  for (int i = 0; i < 6; ++i) golden[32 + i] = '0';
  EXPECT_EQ(got[0].bytes, golden);
  EXPECT_EQ(got[0].fromPort, 6850);
}

TEST_F(PcTest, SilenceOnTheFirstServerMovesToTheSecond) {
  relay1.SetConfig({.silent = true});
  net->SetConnection(true, INTERNET_CONNECTION_MODEM);
  auto t = MakeTest();
  Run(*t);
  EXPECT_EQ(t->m_state.relay.load(), 2);
  // Three unanswered probes use up the first server; the second answers its first one.
  EXPECT_EQ(relay1.Received().size(), 3u);
  EXPECT_EQ(relay2.Received().size(), 1u);

  relay2.SetConfig({.silent = true});
  EXPECT_EQ(Run(*t), std::vector<UINT>{WM_PCTEST_RELAY_FAILED});
  EXPECT_EQ(relay1.Received().size(), 6u);
  EXPECT_EQ(relay2.Received().size(), 4u);
}

TEST_F(PcTest, RelayAnswersCountOnlyFromTheServerProbedAndNoAddressSendsNothing) {
  // The answers come from an address other than the one probed, so both servers count as silent.
  relay1.SetConfig({.replyFrom = "127.0.0.23"});
  relay2.SetConfig({.replyFrom = "127.0.0.23"});
  auto t = MakeTest();
  EXPECT_EQ(Run(*t), std::vector<UINT>{WM_PCTEST_RELAY_FAILED});
  for (const std::string& none : {std::string(), std::string("0.0.0.0")}) {
    WriteRelays(none, none);
    // The run above has already left probes in the counts, so only the difference shows that
    // nothing was sent.
    const std::size_t before = relay1.Received().size() + relay2.Received().size();
    EXPECT_EQ(Run(*t), std::vector<UINT>{WM_PCTEST_RELAY_FAILED});
    EXPECT_EQ(relay1.Received().size() + relay2.Received().size(), before);
  }
}

TEST_F(PcTest, RelayTestsAreTwentySecondsApart) {
  net->SetConnection(true, INTERNET_CONNECTION_MODEM);
  auto t = MakeTest();
  Run(*t);
  EXPECT_TRUE(clock.Sleeps().empty());
  EXPECT_EQ(t->m_nLastRelayTest.load(), 1000);
  // Five seconds after the test at 1000, the worker sleeps the other 15, and the new time stamp is
  // 1005 + 15 = 1020. At 1050 that stamp is 30 seconds old and no sleep is added.
  clock.now = 1005;
  Run(*t);
  EXPECT_EQ(clock.Sleeps(), std::vector<int>{15000});
  EXPECT_EQ(t->m_nLastRelayTest.load(), 1020);
  clock.now = 1050;
  Run(*t);
  EXPECT_EQ(clock.Sleeps().size(), 1u);
}

TEST_F(PcTest, ConnectionKinds) {
  struct Case {
    std::string address;
    bool dhcp;
    bool connected;
    std::uint32_t flags;
    int kind;
    UINT message;
  } cases[] = {
      {"192.168.1.10", false, true, INTERNET_CONNECTION_LAN, 3, WM_PCTEST_LAN_UPNP_FAIL},
      {"11.2.3.4", false, true, INTERNET_CONNECTION_LAN, 4, WM_PCTEST_LAN_STATIC},
      {"11.2.3.4", true, true, INTERNET_CONNECTION_LAN, 3, WM_PCTEST_LAN_UPNP_FAIL},
      {"100.70.0.9", true, true, INTERNET_CONNECTION_MODEM, 1, WM_PCTEST_MODEM},
      {"100.70.0.9", false, true, INTERNET_CONNECTION_MODEM, 2, WM_PCTEST_MODEM},
      {"11.2.3.4", false, true, INTERNET_CONNECTION_PROXY, 7, WM_PCTEST_PROXY},
      {"11.2.3.4", false, true, INTERNET_CONNECTION_CONFIGURED, 5, WM_PCTEST_OTHER},
      {"11.2.3.4", false, false, INTERNET_CONNECTION_LAN, 8, WM_PCTEST_OTHER},
      {"11.2.3.4", false, true, 0, 0, WM_PCTEST_OTHER},
  };
  // With a router that answers neither request, the rows of kind 3 end in the UPnP failure
  // message.
  router.SetConfig({.answerIp = false, .answerPpp = false});
  for (const Case& c : cases) {
    SetupAdapter a = FakeAdapter(c.address, "255.255.255.0");
    a.dhcp = c.dhcp;
    // The adapter without an address comes first, so a worker that simply took the first one would
    // get the kinds wrong.
    net->SetAdapters({FakeAdapter("0.0.0.0", "0.0.0.0"), a});
    net->SetConnection(c.connected, c.flags);
    // More than the 20 seconds kept between relay tests.
    clock.now += 100;
    auto t = MakeTest();
    EXPECT_EQ(Run(*t), (std::vector<UINT>{c.message, WM_PCTEST_ENDED})) << c.address << " " << c.flags;
    EXPECT_EQ(t->m_state.kind.load(), c.kind) << c.address << " " << c.flags;
    // Kind 3 takes its text from the UPnP result, the other kinds from the kind itself.
    EXPECT_STREQ(t->m_state.resultKey.load(),
                 c.kind == 3 ? PcTestUpnpKey(t->m_state.upnp) : PcTestKindKey(c.kind));
  }
  // The connection is still the last row's, which gave kind 0 with an adapter present, so the 8
  // comes from the empty list.
  net->SetAdapters({});
  auto t = MakeTest();
  EXPECT_EQ(Run(*t), (std::vector<UINT>{WM_PCTEST_OTHER, WM_PCTEST_ENDED}));
  EXPECT_EQ(t->m_state.kind.load(), 8);  // no adapter list
}

TEST_F(PcTest, UpnpResultFromTheMappingAndTheReflection) {
  struct Case {
    const char* name;
    boxsim::UpnpGatewayConfig router;
    boxsim::RelayProbeConfig relay2;
    std::string local;
    int result;
    std::size_t reflectionProbes;
  } cases[] = {
      {"reflected", {}, {}, "10.200.0.2", PCTEST_UPNP_OK, 1},
      {"other port", {}, {.wrongForm = true}, "10.200.0.2", PCTEST_UPNP_NOTHING_IN, 2},
      {"other sender", {}, {.replyFrom = "127.0.0.23"}, "10.200.0.2", PCTEST_UPNP_NOTHING_IN, 2},
      {"nothing in", {}, {.silent = true}, "10.200.0.2", PCTEST_UPNP_NOTHING_IN, 3},
      {"refused", {.refuseAdd = true}, {}, "10.200.0.2", PCTEST_UPNP_REFUSED, 0},
      {"no router", {.answerIp = false, .answerPpp = false}, {}, "10.200.0.2", PCTEST_UPNP_NO_ROUTER, 0},
      {"public PC", {}, {}, "11.0.0.7", PCTEST_UPNP_NO_TEST, 0},
  };
  // The first relay passes the relay test at once, so the second receives reflection probes only:
  // one if the right answer comes, two if a wrong one comes, three if none does.
  for (const Case& c : cases) {
    router.SetConfig(c.router);
    relay2.SetConfig(c.relay2);
    net->SetLocalAddress(c.local);
    clock.now += 100;
    const std::size_t before = relay2.Received().size();
    // Draw 1000 gives the mapped port, 1000 / 32767 * 100000 = 3051, plus 5000 = 8051; draw 2000
    // gives 11103, the port the probe is sent from.
    auto t = MakeTest({1000, 1000, 2000});  // the second draw repeats the port: drawn again
    const auto msgs = Run(*t);
    EXPECT_EQ(t->m_state.upnp.load(), c.result) << c.name;
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs[0], c.result == PCTEST_UPNP_OK ? WM_PCTEST_LAN_UPNP_OK : WM_PCTEST_LAN_UPNP_FAIL) << c.name;
    // Holds after a success too, so the worker must delete its mapping before it ends.
    EXPECT_TRUE(router.Mappings().empty()) << c.name;  // no port stays open
    const auto got = relay2.Received();
    ASSERT_EQ(got.size() - before, c.reflectionProbes) << c.name;
    if (c.reflectionProbes == 0) continue;
    const int port = PcTestPort(1000);
    const auto& probe = got[before].bytes;
    ASSERT_EQ(probe.size(), 48u);
    WireReader r(probe.data(), probe.size());
    // The probe carries the mapped port at offset 24, which tells the relay where to send its
    // reflection.
    r.Seek(24);
    EXPECT_EQ(r.U32(), static_cast<std::uint32_t>(port));
    r.Seek(40);
    EXPECT_EQ(r.U32(), 520u);
    EXPECT_EQ(got[before].fromPort, PcTestPort(2000)) << c.name;  // never the mapped port
    EXPECT_NE(got[before].fromPort, port);
  }
  // The mapping's request: UDP, the same port outside and in, the test's name.
  bool seen = false;
  for (const auto& r : router.HttpRequests())
    seen = seen || r.text.find("<NewPortMappingDescription>DirErov (RuzUdudIRA)</NewPortMappingDescription>") !=
                       std::string::npos;
  EXPECT_TRUE(seen);
}

TEST(PcTestPort, DrawnFrom5000To64999) {
  EXPECT_EQ(PcTestPort(0), 5000);
  EXPECT_EQ(PcTestPort(32767), 100000 % 60000 + 5000);
  // 19660 scales to 59999, the last value before the remainder wraps, and so gives the highest
  // port, 64999.
  EXPECT_EQ(PcTestPort(19660), static_cast<int>(19660 / 32767.0 * 100000.0) % 60000 + 5000);
  // A sample of the draws in steps of 97; the exact values above cover both ends of the draw.
  for (int r = 0; r <= 32767; r += 97) {
    EXPECT_GE(PcTestPort(r), 5000);
    EXPECT_LE(PcTestPort(r), 64999);
  }
  // One generator, seeded once: two draws in a row differ (almost always).
  RandomSource random = MakeSeededRandom();
  int same = 0;
  // Chance may make a pair equal, so up to two of the twenty are allowed; a generator seeded anew
  // for each draw would make them all equal.
  for (int i = 0; i < 20; ++i) same += random() == random();
  EXPECT_LT(same, 3);
}

}  // namespace

// The relay link against simulated relay servers: register and box-query
// servers 127.0.0.2 (main) and 127.0.0.3 (backup), server-query server
// 127.0.0.4, servers named by replies 127.0.0.6 to 127.0.0.9.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/base/ini.h"
#include "relay_fixture.h"

namespace relaytest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMain = "127.0.0.2";
constexpr const char* kBack = "127.0.0.3";
constexpr const char* kQuery = "127.0.0.4";
constexpr const char* kNamed1 = "127.0.0.6";
constexpr const char* kNamed2 = "127.0.0.7";
constexpr const char* kOther1 = "127.0.0.8";
constexpr const char* kOther2 = "127.0.0.9";
constexpr const char* kBoxId = "HAmy2FHAmy";

class RelayLinkTest : public RelayFixture {
 protected:
  // A server's place in this list is the index that Server() takes in the accessors below, so a
  // new address belongs at the end.
  std::vector<std::string> Addresses() const override {
    return {kMain, kBack, kQuery, kNamed1, kNamed2, kOther1, kOther2};
  }
  // The base SetUp has to run first: it starts the servers and creates the directory that
  // configure.ini is written to. Table tests also call this by hand to start a case afresh.
  void SetUp() override {
    RelayFixture::SetUp();
    // configure.ini as the lookup left it; these sections must survive.
    IniWriteString("MainQhubIP", "ip", "10.1.1.1", settings.configureIni);
    IniWriteString("IP1", "ip", "10.2.2.2", settings.configureIni);
    IniWriteString("Other", "key", "value", settings.configureIni);
    // The box query to the known servers is refused at once.
    Main().Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
  }
  RelayServer& Main() { return Server(0); }
  RelayServer& Back() { return Server(1); }
  RelayServer& Query() { return Server(2); }
  RelayServer& Named1() { return Server(3); }
  RelayServer& Other1() { return Server(5); }

  // Gives the client its servers anew before every link. The results land in the fixture's fields,
  // and kind is zeroed so that one left by an earlier link cannot pass for this one's.
  int Link(TZ_NET_Relay& relay) {
    // Main, backup, query server and box ID are each passed twice, so one simulated server takes
    // both box queries and registers, and the tests tell them apart by role.
    relay.RelaySetLink(kMain, kBack, kQuery, kQuery, kMain, kBack, kBoxId, kBoxId);
    kind = 0;
    return relay.RelayLink(port, address, kind, relayValue);
  }

  unsigned port = 0, kind = 0, relayValue = 0;
  std::string address;
};

// The main server's box-query answer replaces the refusal scripted in SetUp, so the link ends
// there. The relay value stays 0 because no register reply supplied one.
TEST_F(RelayLinkTest, KnownBoxNeedsNoRegister) {
  Main().Script(RelayRole::BoxQuery, {BoxFound()});
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Link(relay), 1);
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, 5544u);
  EXPECT_EQ(kind, RELAY_KIND_60);
  EXPECT_EQ(relayValue, 0u);
  EXPECT_TRUE(Main().Requests(RelayRole::Register).empty());
  const auto q = Main().Requests(RelayRole::BoxQuery);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].id, kBoxId);
  EXPECT_EQ(q[0].kind, 0u);
}

// The refused box query leads to a register at the main server, whose acceptance names two
// servers. The first of these is then asked for the box.
TEST_F(RelayLinkTest, AcceptedInTheFirstPassSavesOnlyTheNamedServers) {
  Main().Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2, 42)});
  // Port 6000 differs from BoxFound's default 5544, which proves that the address in use came from
  // this server's reply.
  Named1().Script(RelayRole::BoxQuery, {BoxFound("127.0.0.1", 6000)});
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Link(relay), 1);
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(port, 6000u);
  EXPECT_EQ(relayValue, 42u);
  EXPECT_EQ(Ini("p2p"), kNamed1);
  EXPECT_EQ(Ini("p2p2"), kNamed2);
  EXPECT_EQ(Ini("IP1"), "10.2.2.2");
  EXPECT_EQ(Ini("IP2"), "(none)");
  EXPECT_EQ(Ini("MainQhubIP"), "10.1.1.1");
  EXPECT_EQ(Ini("Other", "key"), "value");
  const auto reg = Main().Requests(RelayRole::Register);
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0].id, kBoxId);
}

// The first pass is redirected and the second registers at kOther1. IP1 and IP2 then hold the
// register servers from the redirect, while p2p holds the server named by the acceptance.
TEST_F(RelayLinkTest, RedirectThenAcceptSavesTheServersInUse) {
  Main().Script(RelayRole::Register, {Named(RELAY_REG_REDIRECT, kOther1, kOther2)});
  Other1().Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2, 9)});
  Named1().Script(RelayRole::BoxQuery, {BoxFound()});
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Link(relay), 1);
  EXPECT_EQ(relayValue, 9u);
  EXPECT_EQ(Ini("IP1"), kOther1);
  EXPECT_EQ(Ini("IP2"), kOther2);
  EXPECT_EQ(Ini("p2p"), kNamed1);
  EXPECT_EQ(Ini("MainQhubIP"), "10.1.1.1");
  EXPECT_EQ(Ini("Other", "key"), "value");
}

TEST_F(RelayLinkTest, ResultCodes) {
  struct Case {
    const char* name;
    std::vector<RelayAnswer> reg;     // at the main register server
    std::vector<RelayAnswer> named;   // box query at the first named server
    int result;
  };
  // Register refusals come back unchanged, and so does REFUSED_69 from a named server, but
  // REFUSED_6B is turned into a result of its own. An acceptance with two empty addresses counts
  // as no answer.
  const std::vector<Case> cases = {
      {"register refused", {Answer(0xDF800D)}, {}, 0xDF800D},
      {"register refused dd", {Answer(0xDF80DD)}, {}, 0xDF80DD},
      {"accepted without servers", {Named(RELAY_REG_ACCEPTED, "", "")}, {}, RELAY_RESULT_NO_ANSWER},
      {"named refused 69", {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2)},
       {Answer(RELAY_BOX_REFUSED_69)}, RELAY_BOX_REFUSED_69},
      {"named refused 6b", {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2)},
       {Answer(RELAY_BOX_REFUSED_6B)}, RELAY_RESULT_NAMED_REFUSED},
      // Redirects that go round in a circle use up the passes.
      {"passes run out",
       {Named(RELAY_REG_REDIRECT, kMain, kBack), Named(RELAY_REG_REDIRECT, kMain, kBack),
        Named(RELAY_REG_REDIRECT, kMain, kBack)},
       {},
       RELAY_RESULT_PASSES_OUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs empty request logs and a fresh configure.ini. TearDown comes first because
    // SetUp overwrites dir_, and the old directory could then no longer be removed.
    TearDown();
    SetUp();
    Main().Script(RelayRole::Register, c.reg);
    Named1().Script(RelayRole::BoxQuery, c.named);
    TZ_NET_Relay relay(settings);
    EXPECT_EQ(Link(relay), c.result);
    // Being named in an acceptance is not enough to be saved: in both "named refused" cases the
    // box query fails afterwards and p2p stays unwritten.
    EXPECT_EQ(Ini("p2p"), "(none)");
  }
}

TEST_F(RelayLinkTest, SilentRegisterAsksForServers) {
  // Short waits only where nobody answers.
  settings.registerWaitUs = 250000;
  // The server query names new register servers; the next pass is accepted there.
  Query().Script(RelayRole::ServerQuery, {Named(RELAY_SQ_FOUND, kOther1, kOther2)});
  Other1().Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2)});
  Named1().Script(RelayRole::BoxQuery, {BoxFound()});
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Link(relay), 1);
  // Both register servers get three tries before the server query goes out. At 250 ms each, the
  // six silent waits take about 1.5 s, against 12 s with the fixture's 2000 ms.
  EXPECT_EQ(Main().Requests(RelayRole::Register).size(), 3u);
  EXPECT_EQ(Back().Requests(RelayRole::Register).size(), 3u);
  EXPECT_EQ(Query().Requests(RelayRole::ServerQuery).size(), 1u);
  EXPECT_EQ(Ini("IP1"), kOther1);
  EXPECT_EQ(Ini("IP2"), kOther2);

  // Two ways for the server query to bring no further pass. In the second, the reply names the
  // servers that were just tried, so the link ends as unanswered and IP1 keeps its old value.
  struct Case {
    const char* name;
    RelayAnswer query;
    int result;
  } cases[] = {
      {"refused", Answer(RELAY_SQ_REFUSED), RELAY_RESULT_SQ_REFUSED},
      {"nothing new", Named(RELAY_SQ_FOUND, kMain, kBack), RELAY_RESULT_NO_ANSWER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // SetUp has just put the wait back to 2000 ms, so it must be shortened again here.
    settings.registerWaitUs = 250000;
    Query().Script(RelayRole::ServerQuery, {c.query});
    TZ_NET_Relay other(settings);
    EXPECT_EQ(Link(other), c.result);
    EXPECT_EQ(Ini("IP1"), "10.2.2.2");
  }
}

TEST_F(RelayLinkTest, FailureNoticeGoesToTheRegisterServers) {
  Main().Script(RelayRole::Register, {Answer(0xDF8011)});
  // A default answer replies to every notice, so the count of one below shows that the client
  // stopped by itself after an acknowledgement.
  Main().Script(RelayRole::FailureNotice, {}, Answer(1));
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Link(relay), 0xDF8011);
  relay.RelayFailureNotice();
  ASSERT_TRUE(Main().WaitRequests(RelayRole::FailureNotice, 1, 5000));
  // Waits for the notice to finish before counting, so that a repeated send would be seen.
  relay.JoinNotices(5000);
  EXPECT_EQ(Main().Requests(RelayRole::FailureNotice).size(), 1u);
  EXPECT_EQ(Main().Requests(RelayRole::FailureNotice)[0].id, kBoxId);
}

TEST_F(RelayLinkTest, CancelEndsALinkInProgress) {
  SetWaitMs(60000);
  // Scripting the role again with no default takes away SetUp's immediate refusal, which would
  // otherwise end the query before the cancel.
  Main().Script(RelayRole::BoxQuery, {});  // silent
  TZ_NET_Relay relay(settings);
  int result = 0;
  std::thread t([&] { result = Link(relay); });
  // The arrived request proves that the link is waiting for an answer when Cancel is called.
  ASSERT_TRUE(Main().WaitRequests(RelayRole::BoxQuery, 1, 5000));
  const auto t0 = std::chrono::steady_clock::now();
  relay.Cancel();
  t.join();
  EXPECT_EQ(result, RELAY_RESULT_CANCELLED);
  // The bound lies far below the 60 s wait, so a link that ends in time was ended by the cancel
  // and not by a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
}

}  // namespace
}  // namespace relaytest

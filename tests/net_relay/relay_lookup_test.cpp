// The relay lookup and its notices against simulated relay servers:
// main 127.0.0.2, backup 127.0.0.3, resolve servers 127.0.0.4 and 127.0.0.5.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "net/boxid.h"
#include "relay_fixture.h"
#include "relay_ids.h"

namespace relaytest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMain = "127.0.0.2";
constexpr const char* kBack = "127.0.0.3";
constexpr const char* kResolve1 = "127.0.0.4";
constexpr const char* kResolve2 = "127.0.0.5";
// RelayBlockIds splits this ID into two block IDs. A lookup carries the first one along with the
// full ID, and the resolve step asks for the first and then the second.
constexpr const char* kBoxId = "miHHWm";

class RelayLookupTest : public RelayFixture {
 protected:
  // The order fixes the Server() indexes. The second resolve server has no accessor and is reached
  // as Server(3).
  std::vector<std::string> Addresses() const override {
    return {kMain, kBack, kResolve1, kResolve2};
  }
  RelayServer& Main() { return Server(0); }
  RelayServer& Back() { return Server(1); }
  RelayServer& Resolve1() { return Server(2); }

  // status has no default value; Lookup() sets it before the result is handed out.
  struct Result {
    int status;
    std::string passwordText, address;
    unsigned port = 0, relayValue = 0;
  };
  // Sets up and runs one lookup, for input that RelaySetLookup accepts. Tests of refused input
  // call the two steps themselves, since the check for 1 here would fail.
  Result Lookup(TZ_NET_Relay& relay, const std::string& main = kMain, const std::string& back = kBack,
                const std::string& password = "secret") {
    // All six arguments are strings, so a swap would still compile: second resolve server,
    // password, first resolve server, main, box ID, backup.
    EXPECT_EQ(relay.RelaySetLookup(kResolve2, password, kResolve1, main, kBoxId, back), 1);
    Result r;
    r.status = relay.RelayLookup(r.passwordText, r.port, r.address, r.relayValue);
    return r;
  }
};

TEST_F(RelayLookupTest, FoundHandsOutTheReplyAndSendsTheIds) {
  Main().Script(RelayRole::Lookup, {Found()});
  TZ_NET_Relay relay(settings);
  const Result r = Lookup(relay);
  ASSERT_EQ(r.status, CMS_ACK_FOUND);
  EXPECT_EQ(r.address, "127.0.0.1");
  EXPECT_EQ(r.port, 5544u);
  EXPECT_EQ(r.passwordText, "box-pass");
  EXPECT_EQ(r.relayValue, 77u);
  // Found() fills channels 0 to 2 with 5, 6 and 7. Index 255 is the last valid one and was left
  // unset, while 256 and -1 are out of range; all three give 0.
  EXPECT_EQ(relay.GetChgTvChid(0), 5);
  EXPECT_EQ(relay.GetChgTvChid(2), 7);
  EXPECT_EQ(relay.GetChgTvChid(255), 0);
  EXPECT_EQ(relay.GetChgTvChid(256), 0);
  EXPECT_EQ(relay.GetChgTvChid(-1), 0);
  std::string m, b;
  relay.RelayGetServers(m, b);
  EXPECT_EQ(m, kMain);
  EXPECT_EQ(b, kBack);

  const auto req = Main().Requests(RelayRole::Lookup);
  ASSERT_EQ(req.size(), 1u);
  std::string block1, block2;
  ASSERT_TRUE(RelayBlockIds(kBoxId, block1, block2));
  EXPECT_EQ(req[0].code, CMS_REQ_LOOKUP);
  EXPECT_EQ(req[0].id, block1);
  EXPECT_EQ(req[0].fullId, BoxIdCheckSymbols(kBoxId));
  EXPECT_EQ(req[0].password, "secret");
  // The main server answered, so the backup must not have been contacted in any role.
  EXPECT_TRUE(Back().Requests().empty());
}

TEST_F(RelayLookupTest, FailoverToTheBackupAfterThreeSilentTries) {
  // Three silent tries at 600 ms hold the lookup for about 1.8 s before the backup is asked.
  SetWaitMs(600);
  Back().Script(RelayRole::Lookup, {Found()});
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Lookup(relay).status, CMS_ACK_FOUND);
  EXPECT_EQ(Main().Requests(RelayRole::Lookup).size(), 3u);
  // Only a lower bound, so a repeated try at the backup does not fail the test.
  EXPECT_GE(Back().Requests(RelayRole::Lookup).size(), 1u);
}

// No server has a script, so the lookup goes through main, backup and both resolve servers, three
// tries each. That makes 12 waits of 150 ms, about 1.8 s.
TEST_F(RelayLookupTest, SilenceEverywhereIsNoServer) {
  SetWaitMs(150);
  TZ_NET_Relay relay(settings);
  EXPECT_EQ(Lookup(relay).status, CMS_ACK_NO_SERVER);
  EXPECT_EQ(Main().Requests(RelayRole::Lookup).size(), 3u);
  EXPECT_EQ(Back().Requests(RelayRole::Lookup).size(), 3u);
  // The resolve step asked both resolve servers for block ID 1.
  EXPECT_EQ(Resolve1().Requests(RelayRole::BoxQuery).size(), 3u);
  // Three box queries at each resolve server are all spent on the first block ID; with no answer
  // to it, the second is never asked for.
  EXPECT_EQ(Server(3).Requests(RelayRole::BoxQuery).size(), 3u);
}

TEST_F(RelayLookupTest, UnsetServerGoesToTheResolveStep) {
  // 0.0.0.0 sends nothing; the resolve servers name the real lookup servers.
  RelayAnswer toMain = Answer(RELAY_BOX_FOUND);
  toMain.text = "srv";
  toMain.address = kMain;
  RelayAnswer toBack = toMain;
  toBack.address = kBack;
  // Answers are given out in order: the first query, for block 1, gets the main server and the
  // second, for block 2, gets the backup.
  Resolve1().Script(RelayRole::BoxQuery, {toMain, toBack});
  Main().Script(RelayRole::Lookup, {Found()});
  TZ_NET_Relay relay(settings);
  const Result r = Lookup(relay, "0.0.0.0", kBack);
  EXPECT_EQ(r.status, CMS_ACK_FOUND);
  EXPECT_EQ(r.address, "127.0.0.1");
  std::string m, b;
  relay.RelayGetServers(m, b);
  EXPECT_EQ(m, kMain);
  EXPECT_EQ(b, kBack);

  std::string block1, block2;
  ASSERT_TRUE(RelayBlockIds(kBoxId, block1, block2));
  const auto q = Resolve1().Requests(RelayRole::BoxQuery);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].id, block1);
  EXPECT_EQ(q[1].id, block2);
  EXPECT_EQ(q[0].kind, RELAY_KIND_61);
  EXPECT_EQ(Main().Requests(RelayRole::Lookup).size(), 1u);
}

// Every case starts with a lookup refused by the main server, which sends the client to the
// resolve step. The cases differ in what that step finds and whether a second lookup follows.
TEST_F(RelayLookupTest, ResolveStepOutcomes) {
  RelayAnswer named = Answer(RELAY_BOX_FOUND);
  named.text = "srv";
  named.address = kMain;
  RelayAnswer namedBack = named;
  namedBack.address = kBack;
  struct Case {
    const char* name;
    std::vector<RelayAnswer> resolve;
    int status;
    std::size_t lookupsAfter;  // lookups at the main server after the first
  };
  const std::vector<Case> cases = {
      // The same servers again: nothing new to try.
      {"same servers", {named, namedBack}, CMS_ACK_NO_SERVER, 0},
      // The second query refused: the main server stands for both.
      {"one server", {named, Answer(RELAY_BOX_REFUSED_6A)}, CMS_ACK_DISABLED, 1},
      {"first refused", {Answer(RELAY_BOX_REFUSED_69)}, CMS_ACK_NO_SERVER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The first lookup gets REFUSED and any later one DISABLED, so the final status tells whether
    // the servers were asked again. In "one server" it is DISABLED, with 1 + 1 = 2 lookups
    // counted.
    Main().Script(RelayRole::Lookup, {Answer(CMS_ACK_REFUSED)}, Answer(CMS_ACK_DISABLED));
    Resolve1().Script(RelayRole::BoxQuery, c.resolve);
    TZ_NET_Relay relay(settings);
    EXPECT_EQ(Lookup(relay).status, c.status);
    EXPECT_EQ(Main().Requests(RelayRole::Lookup).size(), 1 + c.lookupsAfter);
  }
}

// The password limit is 11 characters: 12 are refused and 11 go out whole.
TEST_F(RelayLookupTest, BadIdOrLongPasswordIsRefusedBeforeSending) {
  TZ_NET_Relay relay(settings);
  std::string t, a;
  unsigned p = 0, v = 0;
  EXPECT_EQ(relay.RelaySetLookup(kResolve2, "pw", kResolve1, kMain, "mi0HHH", kBack), CMS_ACK_BAD_ID);
  // The refusal is remembered: RelayLookup returns the same code and sends nothing.
  EXPECT_EQ(relay.RelayLookup(t, p, a, v), CMS_ACK_BAD_ID);
  EXPECT_EQ(relay.RelaySetLookup(kResolve2, std::string(12, 'p'), kResolve1, kMain, kBoxId, kBack),
            CMS_ACK_BAD_PASSWORD);
  EXPECT_EQ(relay.RelayLookup(t, p, a, v), CMS_ACK_BAD_PASSWORD);
  EXPECT_TRUE(Main().Requests().empty());
  Main().Script(RelayRole::Lookup, {Found()});
  // The same client works again once valid input is set, so an earlier refusal does not stick.
  EXPECT_EQ(Lookup(relay, kMain, kBack, std::string(11, 'p')).status, CMS_ACK_FOUND);
  EXPECT_EQ(Main().Requests(RelayRole::Lookup)[0].password, std::string(11, 'p'));
}

// RelayNotify returns 1 whether or not it sends anything, so the test has to judge by the notices
// that reach the server. Outcome 1 reports an accepted login, -1 a failed one and 2 a logout.
TEST_F(RelayLookupTest, NoticesAfterAcceptFailureAndLogoutOnceEach) {
  const RelayAnswer ack = Answer(CMS_ACK_FOUND);
  // Found is the default answer because this test makes two lookups.
  Main().Script(RelayRole::Lookup, {}, Found());
  Main().Script(RelayRole::Notice, {}, ack);
  {
    TZ_NET_Relay relay(settings);
    // Nothing to tell before a found lookup.
    EXPECT_EQ(relay.RelayNotify(1), 1);
    ASSERT_EQ(Lookup(relay).status, CMS_ACK_FOUND);
    EXPECT_EQ(relay.RelayNotify(2), 1);  // no logout before an acceptance
    EXPECT_EQ(relay.RelayNotify(1), 1);
    EXPECT_EQ(relay.RelayNotify(1), 1);
    EXPECT_EQ(relay.RelayNotify(-1), 1);  // failed after accepted: not sent
    EXPECT_EQ(relay.RelayNotify(2), 1);
    EXPECT_EQ(relay.RelayNotify(2), 1);
    // The six calls since the lookup may send only two notices, accepted and logged out. Waiting
    // for both here keeps them ahead of the failure notice, since the checks below rely on arrival
    // order.
    ASSERT_TRUE(Main().WaitRequests(RelayRole::Notice, 2, 5000));

    // A new lookup whose login fails.
    ASSERT_EQ(Lookup(relay).status, CMS_ACK_FOUND);
    // The new lookup clears what was already reported, so a failure can be sent now, although the
    // same call was dropped after the acceptance above.
    EXPECT_EQ(relay.RelayNotify(-1), 1);
    // An unknown outcome sends nothing, which the total of three notices confirms.
    EXPECT_EQ(relay.RelayNotify(7), 1);
    relay.JoinNotices(5000);
    EXPECT_EQ(relay.NoticesRunning(), 0);
  }
  const auto n = Main().Requests(RelayRole::Notice);
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].code, CMS_REQ_LOGIN_ACCEPTED);
  EXPECT_EQ(n[1].code, CMS_REQ_LOGGED_OUT);
  EXPECT_EQ(n[2].code, CMS_REQ_LOGIN_FAILED);
  std::string block1, block2;
  ASSERT_TRUE(RelayBlockIds(kBoxId, block1, block2));
  for (const auto& r : n) {
    EXPECT_EQ(r.id, block1);
    EXPECT_EQ(r.fullId, BoxIdCheckSymbols(kBoxId));
    EXPECT_EQ(r.password, "secret");
    // The text and the relay value 77 come from the found reply, so the client must keep them from
    // the lookup until the last notice.
    EXPECT_EQ(r.text, kFoundText);
    EXPECT_EQ(r.relayValue, 77u);
  }
}

TEST_F(RelayLookupTest, NoticeFailsOverAndTheRelayClientsEndStopsASilentOne) {
  SetWaitMs(600);
  RelayAnswer ack = Answer(CMS_ACK_FOUND);
  Main().Script(RelayRole::Lookup, {Found()});
  Back().Script(RelayRole::Notice, {}, ack);
  TZ_NET_Relay relay(settings);
  ASSERT_EQ(Lookup(relay).status, CMS_ACK_FOUND);
  relay.RelayNotify(1);
  ASSERT_TRUE(Back().WaitRequests(RelayRole::Notice, 1, 10000));
  relay.JoinNotices(5000);
  // A notice fails over as a lookup does: three silent tries at the main server, then the backup.
  EXPECT_EQ(Main().Requests(RelayRole::Notice).size(), 3u);
  EXPECT_GE(Back().Requests(RelayRole::Notice).size(), 1u);

  // Nobody answers: the notice runs until the relay client goes, which
  // gives it its bounded time and then stops it.
  SetWaitMs(60000);
  // The client's end may wait only 100 ms for the running notice before stopping it.
  settings.noticeJoinMs = 100;
  auto slow = std::make_unique<TZ_NET_Relay>(settings);
  Main().Script(RelayRole::Lookup, {Found()});
  // Takes away the acknowledgement scripted above, so that the backup is silent too.
  Back().Script(RelayRole::Notice, {});
  ASSERT_EQ(Lookup(*slow).status, CMS_ACK_FOUND);
  slow->RelayNotify(-1);
  // The request log is cumulative: three notices came from the first client, so the fourth is the
  // first try of this one.
  ASSERT_TRUE(Main().WaitRequests(RelayRole::Notice, 4, 5000));
  EXPECT_EQ(slow->NoticesRunning(), 1);
  const auto t0 = std::chrono::steady_clock::now();
  slow.reset();
  // Far less than the 60 s answer wait, so the notice was stopped and did not time out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

// The notice pause ends as soon as the notice's first try has gone out: a
// silent server holds the caller for no longer than that.
TEST_F(RelayLookupTest, NotifyReturnsOnceTheFirstTryIsOut) {
  SetWaitMs(60000);
  // With a 10 s pause and a 60 s answer wait, a return within 2 s can only come from the first try
  // having gone out.
  settings.noticePauseMs = 10000;
  // With no join time, the client's end does not wait for the notice that is still running.
  settings.noticeJoinMs = 0;
  Main().Script(RelayRole::Lookup, {Found()});
  TZ_NET_Relay relay(settings);
  ASSERT_EQ(Lookup(relay).status, CMS_ACK_FOUND);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(relay.RelayNotify(1), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_TRUE(Main().WaitRequests(RelayRole::Notice, 1, 5000));
  // The caller is free again while the notice itself still waits for its answer.
  EXPECT_EQ(relay.NoticesRunning(), 1);
}

TEST_F(RelayLookupTest, CancelEndsASilentLookup) {
  SetWaitMs(60000);
  TZ_NET_Relay relay(settings);
  ASSERT_EQ(relay.RelaySetLookup(kResolve2, "pw", kResolve1, kMain, kBoxId, kBack), 1);
  int status = 0;
  std::thread t([&] {
    std::string a, b;
    unsigned p, v;
    status = relay.RelayLookup(a, p, b, v);
  });
  // Cancelling only after the request has arrived makes sure that a waiting lookup is what gets
  // interrupted.
  ASSERT_TRUE(Main().WaitRequests(RelayRole::Lookup, 1, 5000));
  relay.Cancel();
  t.join();
  // status is written by the other thread, so it is read only after the join.
  EXPECT_EQ(status, RELAY_RESULT_CANCELLED);
}

}  // namespace
}  // namespace relaytest

// One table of relay exchanges against simulated relay servers that speak
// the service's documented layout and nothing more: every byte an answer
// does not name is 0. Servers: 127.0.0.2 main and 127.0.0.3 backup (lookup,
// register, box query), 127.0.0.4 and 127.0.0.5 the resolve servers (the
// first also answers server queries), 127.0.0.6 and 127.0.0.7 servers that
// replies name, 127.0.0.8 and 127.0.0.9 others.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/boxid.h"
#include "relay_fixture.h"
#include "relay_ids.h"
#include "relay_layout.h"

namespace relaytest {
namespace {

constexpr const char* kMain = "127.0.0.2";
constexpr const char* kBack = "127.0.0.3";
constexpr const char* kResolve1 = "127.0.0.4";
constexpr const char* kResolve2 = "127.0.0.5";
constexpr const char* kNamed1 = "127.0.0.6";
constexpr const char* kNamed2 = "127.0.0.7";
constexpr const char* kOther1 = "127.0.0.8";
constexpr const char* kOther2 = "127.0.0.9";
// Six symbols name the box here, while the servers hear it as BoxIdCheckSymbols() returns it, next
// to the ID of its block.
constexpr const char* kLookupId = "miHHWm";
// Already ten symbols long, so the link sends it as it stands and the servers must receive exactly
// this text.
constexpr const char* kLinkId = "HAmy2FHAmy";
// The values index Addresses() and the fixture's Server(), so both lists must keep the same order:
// Resolve1 is 2, which is 127.0.0.4. A server added in only one of them would shift the scripts
// and the counts to the wrong address.
enum Srv { Main, Back, Resolve1, Resolve2, Named1, Named2, Other1, Other2 };

// Takes its answer by value and hands the copy back, as the helpers below do, so a row can wrap a
// fresh answer inside its script list.
RelayAnswer FromOtherPort(RelayAnswer a) {
  a.fromOtherPort = true;
  return a;
}
RelayAnswer FromAddress(RelayAnswer a, const std::string& address) {
  a.fromAddress = address;
  return a;
}
// The answer sent as its first `size` bytes (or with zeros added).
RelayAnswer Sized(RelayAnswer a, std::size_t size) {
  // Only the datagram's length changes. For a lookup reply 12 bytes just hold the status at offset
  // 8, 11 bytes cut it, and 1164 end right after the last channel ID, at 140 + 4 * 255 = 1160.
  a.size = size;
  return a;
}
RelayAnswer NoServerText(RelayAnswer a) {
  a.text.clear();
  return a;
}

// Pairs a server's role with the request layout its bytes are checked against. The switch has no
// default, and the return after it serves only a value that no case names.
RequestKind KindOf(RelayRole r) {
  switch (r) {
    case RelayRole::Lookup: return RequestKind::Lookup;
    case RelayRole::Notice: return RequestKind::Notice;
    case RelayRole::BoxQuery: return RequestKind::BoxQuery;
    case RelayRole::Register: return RequestKind::Register;
    case RelayRole::ServerQuery: return RequestKind::ServerQuery;
    case RelayRole::FailureNotice: return RequestKind::FailureNotice;
  }
  return RequestKind::Lookup;
}

// Selects the calls a row makes, and with them the meaning of its result: a lookup ends in a
// CMS_ACK status, a link in 1 or in the code that refused it.
enum class Way { Lookup, Link };

// An n of 0 is a check as well: the server must not have been asked in that role. Servers and
// roles a row leaves out are not counted.
struct Count {
  Srv server;
  RelayRole role;
  std::size_t n;
};

// One row of the table. Designated initializers must follow the order of declaration, so the place
// of a new field decides where rows may name it. "-" switches a text check off, because an empty
// text is itself an expected value, as in the rows found without an address.
struct Case {
  const char* name;
  Way way;
  // Scripts the servers (index by Srv).
  std::function<void(const std::function<RelayServer&(Srv)>&)> script;
  int result = 0;                  // lookup status, or link result
  std::string address = "-";       // handed out when found ("-": not checked)
  std::vector<Count> requests{};   // exactly this many requests of the kind at the server
  // Applies to each try, so silent tries add up: three unanswered ones at 300 ms take 900 ms.
  int waitMs = 2000;               // every exchange's wait; short where servers stay silent
  std::string mainLookup = kMain;
  std::vector<int> notices{};      // told after a found lookup
  // Compared in every row, so leaving it empty states that the main server hears no notice at all.
  std::vector<std::uint32_t> noticeCodes{};  // what the main server then hears
  std::string servers[2] = {"-", "-"};     // lookup servers in use afterwards
  bool failureNotice = false;      // the link's failure notice is sent after it
  // A lower bound only; it shows that an unusable reply did not cut the wait short. The default 0
  // always holds.
  int atLeastMs = 0;               // the lookup or link takes at least this long
};

class RelayTable : public RelayFixture {
 protected:
  std::vector<std::string> Addresses() const override {
    return {kMain, kBack, kResolve1, kResolve2, kNamed1, kNamed2, kOther1, kOther2};
  }
};

// Runs each row against freshly started servers: script them, build a relay, do the lookup or
// link, let the notices end, destroy the relay, then compare what the servers recorded. In a
// script, the answers in braces are used once each, in order; a third argument answers the
// requests after them, and without one the server falls silent.
TEST_F(RelayTable, ExchangesOverTheDocumentedLayout) {
  // The rows marked [&] capture these answers by reference. That holds because the scripts run
  // inside this function, in the loop below.
  const RelayAnswer wait = Answer(CMS_ACK_WAIT);
  RelayAnswer toMain = BoxFound(kMain);
  RelayAnswer toBack = BoxFound(kBack);
  RelayAnswer toOther1 = BoxFound(kOther1);
  RelayAnswer toOther2 = BoxFound(kOther2);
  const Case cases[] = {
      // ---- lookup ----
      {.name = "lookup found", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {Found()}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1",
       .requests = {{Main, RelayRole::Lookup, 1}, {Back, RelayRole::Lookup, 0}}},
      // A found reply naming no address is taken as it is: one request, no
      // resolve step; the link to it then fails at once.
      {.name = "lookup found without an address", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Found("")); },
       .result = CMS_ACK_FOUND, .address = "",
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 0}}},
      {.name = "lookup refused 16", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_REFUSED_16)); },
       .result = CMS_ACK_REFUSED_16,
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 0}}},
      {.name = "lookup refused 17", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_DISABLED)); },
       .result = CMS_ACK_DISABLED,
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 0}}},
      {.name = "lookup refused 18", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_PASSWORD)); },
       .result = CMS_ACK_PASSWORD, .requests = {{Main, RelayRole::Lookup, 1}}},
      {.name = "lookup refused 19", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_NO_FREE)); },
       .result = CMS_ACK_NO_FREE, .requests = {{Main, RelayRole::Lookup, 1}}},
      {.name = "lookup refused 1c", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_REFUSED_1C)); },
       .result = CMS_ACK_REFUSED_1C, .requests = {{Main, RelayRole::Lookup, 1}}},
      // 0xED15 goes to the resolve step; the first resolve server refuses.
      {.name = "lookup refused 15", .way = Way::Lookup,
       .script =
           [](auto s) {
             // The refusal sends the lookup to the first resolve server, whose own refusal ends
             // it. The result is therefore CMS_ACK_NO_SERVER and not the main server's status, and
             // the second box query of a successful resolve step is never made.
             s(Main).Script(RelayRole::Lookup, {}, Answer(CMS_ACK_REFUSED));
             s(Resolve1).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
           },
       .result = CMS_ACK_NO_SERVER,
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 1}}},
      {.name = "lookup unknown status then found", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {Answer(0xED30), Found()}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 2}}},
      {.name = "lookup wait then found", .way = Way::Lookup,
       .script = [&](auto s) { s(Main).Script(RelayRole::Lookup, {wait, Found()}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 2}}},
      // Asked to wait, the lookup stays with the main server to the end.
      {.name = "lookup wait then silence", .way = Way::Lookup,
       .script =
           [&](auto s) {
             // The first of the six requests is told to wait and the other five get silence. The
             // backup holds a found answer as a trap: failing over would return CMS_ACK_FOUND
             // instead of CMS_ACK_WAIT.
             s(Main).Script(RelayRole::Lookup, {wait});
             s(Back).Script(RelayRole::Lookup, {}, Found());
           },
       .result = CMS_ACK_WAIT,
       .requests = {{Main, RelayRole::Lookup, 6}, {Back, RelayRole::Lookup, 0}},
       .waitMs = 150},
      {.name = "lookup server 0.0.0.0 goes to the resolve step", .way = Way::Lookup,
       .script =
           [&](auto s) {
             // The resolve step asks twice: the address in the first reply becomes the main lookup
             // server, the one in the second the backup. Here a box query's address names a
             // server, whereas in the link rows it names the box.
             s(Resolve1).Script(RelayRole::BoxQuery, {toMain, toBack});
             s(Main).Script(RelayRole::Lookup, {Found()});
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1",
       .requests = {{Resolve1, RelayRole::BoxQuery, 2}, {Main, RelayRole::Lookup, 1},
                    {Back, RelayRole::Lookup, 0}},
       .mainLookup = "0.0.0.0", .servers = {kMain, kBack}},
      {.name = "resolve step adopts new servers", .way = Way::Lookup,
       .script =
           [&](auto s) {
             s(Main).Script(RelayRole::Lookup, {Answer(CMS_ACK_REFUSED)});
             s(Resolve1).Script(RelayRole::BoxQuery, {toOther1, toOther2});
             s(Other1).Script(RelayRole::Lookup, {Found("127.0.0.10")});
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.10",
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 2},
                    {Other1, RelayRole::Lookup, 1}},
       .servers = {kOther1, kOther2}},
      // A reply from another port, or from another address at the port
      // asked, is no answer.
      {.name = "lookup reply from another port", .way = Way::Lookup,
       .script =
           [](auto s) { s(Main).Script(RelayRole::Lookup, {FromOtherPort(Found("127.0.0.66")), Found()}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 1}}},
      {.name = "lookup reply from another address", .way = Way::Lookup,
       .script =
           [](auto s) {
             s(Main).Script(RelayRole::Lookup, {FromAddress(Found("127.0.0.66"), "127.0.0.99"), Found()});
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 1}}},
      // A reply is read up to the packet's 1,168 bytes and judged by its
      // magic, the value at 4 and the status: a server that sends only the
      // fields it fills, or more than the packet, is heard.
      {.name = "lookup refusal in a datagram of its three fields", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {}, Sized(Answer(CMS_ACK_DISABLED), 12)); },
       .result = CMS_ACK_DISABLED,
       .requests = {{Main, RelayRole::Lookup, 1}, {Resolve1, RelayRole::BoxQuery, 0}}},
      {.name = "lookup found up to its last field", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {Sized(Found(), 1164)}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 1}}},
      {.name = "lookup found in a datagram longer than the packet", .way = Way::Lookup,
       .script = [](auto s) { s(Main).Script(RelayRole::Lookup, {Sized(Found(), 1400)}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 1}}},
      // Too short to hold the status: no answer, the next try comes after the wait.
      {.name = "lookup datagram without a status", .way = Way::Lookup,
       .script =
           [](auto s) { s(Main).Script(RelayRole::Lookup, {Sized(Answer(CMS_ACK_DISABLED), 11), Found()}); },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Lookup, 2}},
       .waitMs = 300, .atLeastMs = 300},
      // ---- notices ----
      {.name = "notice accepted then logged out", .way = Way::Lookup,
       .script =
           [](auto s) {
             // RelayNotify() turns 1 into the accepted code and 2 into the logged-out code. Both
             // are acknowledged at once, so two notices make exactly two requests.
             s(Main).Script(RelayRole::Lookup, {Found()});
             s(Main).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Notice, 2}},
       .notices = {1, 2}, .noticeCodes = {CMS_REQ_LOGIN_ACCEPTED, CMS_REQ_LOGGED_OUT}},
      {.name = "notice failed", .way = Way::Lookup,
       .script =
           [](auto s) {
             // A negative value reports the failed login, with a code of its own.
             s(Main).Script(RelayRole::Lookup, {Found()});
             s(Main).Script(RelayRole::Notice, {}, Answer(CMS_ACK_FOUND));
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Main, RelayRole::Notice, 1}},
       .notices = {-1}, .noticeCodes = {CMS_REQ_LOGIN_FAILED}},
      {.name = "notice acknowledged by the three fields alone", .way = Way::Lookup,
       .script =
           [](auto s) {
             // If the 12-byte acknowledgement were not heard, the notice would be sent again and
             // then go to the backup. One code at the main server and none at the backup show that
             // it counted the first time.
             s(Main).Script(RelayRole::Lookup, {Found()});
             s(Main).Script(RelayRole::Notice, {}, Sized(Answer(CMS_ACK_FOUND), 12));
           },
       .result = CMS_ACK_FOUND, .address = "127.0.0.1", .requests = {{Back, RelayRole::Notice, 0}},
       .waitMs = 300, .notices = {-1}, .noticeCodes = {CMS_REQ_LOGIN_FAILED}},
      // ---- link ----
      {.name = "link box query found", .way = Way::Link,
       .script = [](auto s) { s(Main).Script(RelayRole::BoxQuery, {BoxFound()}); },
       .result = 1, .address = "127.0.0.1",
       .requests = {{Main, RelayRole::BoxQuery, 1}, {Main, RelayRole::Register, 0}}},
      // Found without an address: taken as it is, the link to it fails at once.
      {.name = "link box query found without an address", .way = Way::Link,
       .script = [](auto s) { s(Main).Script(RelayRole::BoxQuery, {}, BoxFound("")); },
       .result = 1, .address = "", .requests = {{Main, RelayRole::BoxQuery, 1}}},
      // A found reply without server text is no answer: each try waits its
      // time before the next, and the backup names the box.
      {.name = "link box query found without server text", .way = Way::Link,
       .script =
           [](auto s) {
             s(Main).Script(RelayRole::BoxQuery, {}, NoServerText(BoxFound("127.0.0.66")));
             s(Back).Script(RelayRole::BoxQuery, {BoxFound()});
           },
       .result = 1, .address = "127.0.0.1",
       .requests = {{Main, RelayRole::BoxQuery, 3}, {Back, RelayRole::BoxQuery, 1},
                    {Main, RelayRole::Register, 0}},
       .waitMs = 300, .atLeastMs = 900},
      {.name = "link register accepted", .way = Way::Link,
       .script =
           [](auto s) {
             // A refused box query leads on to registering. The accepted registration names
             // another server, and it is that server's box query which gives the box's address.
             s(Main).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
             s(Main).Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2, 42)});
             s(Named1).Script(RelayRole::BoxQuery, {BoxFound("127.0.0.11", 6000)});
           },
       .result = 1, .address = "127.0.0.11",
       .requests = {{Main, RelayRole::Register, 1}, {Named1, RelayRole::BoxQuery, 1}}},
      {.name = "link register redirect", .way = Way::Link,
       .script =
           [](auto s) {
             // A redirect does not end the registration: it is repeated at the first server named,
             // and only the acceptance there leads to the last box query.
             s(Main).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
             s(Main).Script(RelayRole::Register, {Named(RELAY_REG_REDIRECT, kOther1, kOther2)});
             s(Other1).Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2, 9)});
             s(Named1).Script(RelayRole::BoxQuery, {BoxFound()});
           },
       .result = 1, .address = "127.0.0.1",
       .requests = {{Main, RelayRole::Register, 1}, {Other1, RelayRole::Register, 1}}},
      // No register answer from either server: the server query names others.
      {.name = "link server query after no answer", .way = Way::Link,
       .script =
           [](auto s) {
             // Neither server answers the registration, so three tries at each pass first: 6 * 250
             // ms is 1.5 seconds, where the default wait would take 12.
             s(Main).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
             s(Resolve1).Script(RelayRole::ServerQuery, {Named(RELAY_SQ_FOUND, kOther1, kOther2)});
             s(Other1).Script(RelayRole::Register, {Named(RELAY_REG_ACCEPTED, kNamed1, kNamed2)});
             s(Named1).Script(RelayRole::BoxQuery, {BoxFound()});
           },
       .result = 1, .address = "127.0.0.1",
       .requests = {{Main, RelayRole::Register, 3}, {Back, RelayRole::Register, 3},
                    {Resolve1, RelayRole::ServerQuery, 1}, {Other1, RelayRole::Register, 1}},
       .waitMs = 250},
      {.name = "link refused, failure notice", .way = Way::Link,
       .script =
           [](auto s) {
             // The register reply's code comes back unchanged as the link's result. The failure
             // notice is acknowledged, so a single request is expected.
             s(Main).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
             s(Main).Script(RelayRole::Register, {Answer(0xDF800A)});
             s(Main).Script(RelayRole::FailureNotice, {}, Answer(1));
           },
       .result = 0xDF800A,
       .requests = {{Main, RelayRole::Register, 1}, {Main, RelayRole::FailureNotice, 1}},
       .failureNotice = true},
      {.name = "link reply from another port", .way = Way::Link,
       .script =
           [](auto s) {
             s(Main).Script(RelayRole::BoxQuery,
                            {FromOtherPort(BoxFound("127.0.0.66")), BoxFound("127.0.0.1", 7000)});
           },
       .result = 1, .address = "127.0.0.1", .requests = {{Main, RelayRole::BoxQuery, 1}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp() once and will call TearDown() after the last row,
    // so this order keeps the calls paired. The counts below rely on servers that have heard
    // nothing from earlier rows.
    TearDown();
    SetUp();
    // Has to come before the relay is built, since the relay gets its waits from settings.
    SetWaitMs(c.waitMs);
    // Lets scripts name servers by Srv. The return type is spelled out because a deduced one would
    // drop the reference, and the script must reach the running server itself.
    c.script([this](Srv s) -> RelayServer& { return Server(static_cast<std::size_t>(s)); });
    {
      // The inner block ends the relay's life before the requests are counted and before the next
      // row stops the servers.
      TZ_NET_Relay relay(settings);
      // Differs from an empty text, so a row expecting "" proves that the call really stored an
      // empty address.
      std::string address = "(none)";
      const auto started = std::chrono::steady_clock::now();
      if (c.way == Way::Lookup) {
        // A failed ASSERT leaves the whole test, so the rows after this one would not run.
        ASSERT_EQ(relay.RelaySetLookup(kResolve2, "secret", kResolve1, c.mainLookup, kLookupId, kBack), 1);
        std::string passwordText;
        unsigned port = 0, relayValue = 0;
        EXPECT_EQ(relay.RelayLookup(passwordText, port, address, relayValue), c.result);
        // These values hold for every found row, so a row's found answer has to carry them. One
        // cut to 12 bytes would be found too, but with port 0.
        if (c.result == CMS_ACK_FOUND) {
          EXPECT_EQ(port, 5544u);
          EXPECT_EQ(passwordText, "box-pass");
          EXPECT_EQ(relayValue, 77u);
          EXPECT_EQ(relay.GetChgTvChid(2), 7);
        }
        if (c.servers[0] != "-") {
          std::string m, b;
          relay.RelayGetServers(m, b);
          EXPECT_EQ(m, c.servers[0]);
          EXPECT_EQ(b, c.servers[1]);
        }
        // Sent in the row's order and only after the lookup, whose text and relay value each
        // notice must repeat.
        for (int v : c.notices) relay.RelayNotify(v);
      } else {
        // The link ID fills both ID arguments, so every request of a link row is expected to carry
        // it.
        relay.RelaySetLink(kMain, kBack, kResolve1, kResolve1, kMain, kBack, kLinkId, kLinkId);
        unsigned port = 0, kind = 0, relayValue = 0;
        EXPECT_EQ(relay.RelayLink(port, address, kind, relayValue), c.result);
        if (c.failureNotice) relay.RelayFailureNotice();
      }
      if (c.address != "-") {
        EXPECT_EQ(address, c.address);
      }
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.atLeastMs));
      // Waits at most 10 seconds for the notices. The check that none is still running makes the
      // counts below final.
      relay.JoinNotices(10000);
      EXPECT_EQ(relay.NoticesRunning(), 0);
    }
    for (const Count& n : c.requests)
      EXPECT_EQ(Server(n.server).Requests(n.role).size(), n.n)
          << "server " << n.server << " role " << static_cast<int>(n.role);
    // Keeps the order of arrival, so a logout heard before its acceptance fails too.
    std::vector<std::uint32_t> heard;
    for (const auto& r : Server(Main).Requests(RelayRole::Notice)) heard.push_back(r.code);
    EXPECT_EQ(heard, c.noticeCodes);

    // What every server heard: the IDs the layout names and nothing else.
    std::string block1, block2;
    // The number in "miHHWm" is 1234, which lies in the block starting at 1001. Lookups and
    // notices carry the first of that block's two IDs.
    ASSERT_TRUE(RelayBlockIds(kLookupId, block1, block2));
    // Goes through all eight servers, so a request to one the row does not mention still has its
    // bytes checked.
    for (std::size_t s = 0; s < Addresses().size(); ++s) {
      for (const auto& r : Server(s).Requests()) {
        EXPECT_EQ(UnnamedNonZero(KindOf(r.role), r.bytes), "")
            << "server " << s << " role " << static_cast<int>(r.role);
        // The resolve step's box queries in a lookup row match neither branch; for them only the
        // layout is checked.
        if (r.role == RelayRole::Lookup || r.role == RelayRole::Notice) {
          EXPECT_EQ(r.id, block1);
          EXPECT_EQ(r.fullId, BoxIdCheckSymbols(kLookupId));
          EXPECT_EQ(r.password, "secret");
        } else if (c.way == Way::Link) {
          EXPECT_EQ(r.id, kLinkId);
        }
        // The text and the 77 come from the found reply, which shows that the relay kept them from
        // the lookup for its notices.
        if (r.role == RelayRole::Notice) {
          EXPECT_EQ(r.text, kFoundText);
          EXPECT_EQ(r.relayValue, 77u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace relaytest

// The RTSP exchange, the LAN search and the link strategy against the
// simulated box on loopback. The LAN search goes to 127.255.255.255.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../support/far_lan.h"
#include "closed_port.h"
#include "configure.h"
#include "fake_owner.h"
#include "linking.h"
#include "net/boxid.h"
#include "net/relay_packets.h"
#include "net/rtsp.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "sim/box_sim.h"

namespace {

using namespace std::chrono_literals;

// A loopback port with nothing listening on it.

class LinkTest : public ::testing::Test {
 protected:
  // Every test begins with a default box; one that needs a fresh box calls Start again, which
  // replaces this one.
  void SetUp() override { Start({}); }

  // Loops call this for each case so that request and query counts start from zero. The ports are
  // read from the simulator only after it has started, and the short timeouts keep the failing
  // cases quick. An ASSERT that fails here leaves only this function, not the test that called it.
  void Start(boxsim::BoxSimOptions opt) {
    sim.Stop();
    opt.address = boxAddress;
    ASSERT_TRUE(sim.Start(opt));
    settings.rtspConnectPauseMs = 0;
    settings.rtspReplyTimeoutMs = 1500;
    settings.rtspConnectTimeoutMs = 1000;
    settings.directConnectTimeoutMs = 1000;
    settings.lanBroadcastAddress = "127.255.255.255";
    settings.lanBoxPort = sim.LanPort();
    // Port 0 lets the system choose a free local port.
    settings.lanLocalPort = 0;
    settings.lanWaitMs = 400;
  }
  std::vector<boxsim::RtspRequest> Requests() { return sim.rtsp.Requests(); }
  // Works on a copy of the current settings, so a test changes just the fields it names and the
  // rest stays as it was.
  void Configure(const std::function<void(boxsim::RtspConfig&)>& f) {
    boxsim::RtspConfig c = sim.rtsp.Config();
    f(c);
    sim.rtsp.SetConfig(c);
  }

  std::string boxAddress = "127.0.0.9";
  boxsim::BoxSim sim;
  TZ_NET_Settings settings;
  FakeOwner owner;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs the whole exchange with one track and with two, then checks each request the box received
// against the order DESCRIBE, SETUP for each track, PLAY.
TEST_F(LinkTest, ExchangeNamesUrlAndCSeqsAndLearnsPorts) {
  for (int tracks : {1, 2}) {
    SCOPED_TRACE(tracks);
    Start({});
    Configure([&](auto& c) { c.tracks = tracks; });
    TZ_NET_RTSP rtsp(&owner, settings);
    unsigned cmdPort = 0, avPort = 0;
    ASSERT_TRUE(rtsp.Exchange(std::wstring(L"127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
    EXPECT_EQ(cmdPort, sim.CmdPort());
    EXPECT_EQ(avPort, sim.AvPort());
    EXPECT_TRUE(rtsp.IsPlaying());
    EXPECT_EQ(rtsp.Session(), "12345678");

    const auto req = Requests();
    // One DESCRIBE, one SETUP per track and one PLAY: 1 + 1 + 1 = 3, or 1 + 2 + 1 = 4.
    ASSERT_EQ(req.size(), tracks == 1 ? 3u : 4u);
    const std::string url = "rtsp://127.0.0.9/jp2.mp4";
    EXPECT_EQ(req[0].method, "DESCRIBE");
    EXPECT_EQ(req[0].url, url);
    EXPECT_EQ(req[0].cseq, 1);
    EXPECT_TRUE(Has(req[0].text, "User-Agent: Hi3510 demo\r\n"));
    EXPECT_EQ(req[1].method, "SETUP");
    EXPECT_EQ(req[1].url, url + "/trackID=1");
    EXPECT_EQ(req[1].cseq, 2);
    // Client ports: the next even number above the RTSP socket's local port.
    const unsigned p = RtspClientPortBase(sim.rtsp.PeerPorts().at(0));
    // Each track takes a pair of ports. With a local port of 40001 the base is 40002, so track 1
    // names 40002-40003 and track 2 names 40004-40005.
    EXPECT_EQ(rtsp.ClientPortBase(), p);
    EXPECT_TRUE(Has(req[1].text, "client_port=" + std::to_string(p) + "-" + std::to_string(p + 1)));
    if (tracks == 2) {
      EXPECT_EQ(req[2].url, url + "/trackID=2");
      EXPECT_EQ(req[2].cseq, 3);
      EXPECT_TRUE(Has(req[2].text,
                      "client_port=" + std::to_string(p + 2) + "-" + std::to_string(p + 3)));
      // The second SETUP must already carry the session that the box gave in answer to the first.
      EXPECT_TRUE(Has(req[2].text, "Session: 12345678\r\n"));
    }
    const auto& play = req.back();
    EXPECT_EQ(play.method, "PLAY");
    EXPECT_EQ(play.url, url);
    EXPECT_EQ(play.cseq, tracks == 1 ? 3 : 4);
    // Compared byte for byte, the spelling Rang included, so tidying that header in the client
    // would fail here. The 0 in nNetType comes from the false passed to Exchange.
    EXPECT_TRUE(Has(play.text, "Session: 12345678\r\nRang: npt=0.000-\r\nnNetType:0\r\n"));
    // Two tokens: no port events.
    EXPECT_TRUE(owner.Ports().empty());
  }
}

TEST_F(LinkTest, ExchangeWithoutTrackAndOnLanAndByHostName) {
  // With no track in the description there is still one SETUP, for the plain URL with a slash at
  // its end, so the count stays at three.
  Configure([](auto& c) { c.tracks = 0; });
  TZ_NET_RTSP rtsp(&owner, settings);
  unsigned cmdPort, avPort;
  ASSERT_TRUE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), true, cmdPort, avPort));
  auto req = Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[1].url, "rtsp://127.0.0.9/jp2.mp4/");
  EXPECT_TRUE(Has(req[2].text, "nNetType:1\r\n"));

  // A host name is looked up (IPv4) and named in the URL as given.
  boxAddress = "127.0.0.1";
  Start({});
  ASSERT_TRUE(rtsp.Exchange(std::string("localhost"), sim.RtspPort(), false, cmdPort, avPort));
  req = Requests();
  ASSERT_FALSE(req.empty());
  EXPECT_EQ(req[0].url, "rtsp://localhost/jp2.mp4");
  EXPECT_EQ(cmdPort, sim.CmdPort());
}

// The pause before the connect ends as an abort comes (a login given up):
// an exchange aborted before it starts waits for nothing and sends nothing.
TEST_F(LinkTest, AnAbortEndsThePauseBeforeTheConnect) {
  // Far above the 10 seconds allowed below, so a pause that ignored the abort would be noticed.
  settings.rtspConnectPauseMs = 30000;
  TZ_NET_RTSP rtsp(&owner, settings);
  // The abort comes before Exchange and must still hold when it starts: Exchange does not clear
  // it, ResetAbort does.
  rtsp.Abort();
  unsigned cmdPort, avPort;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s) << "the pause ran on";
  EXPECT_TRUE(Requests().empty());
  rtsp.ResetAbort();
}

TEST_F(LinkTest, FiveDudPortTokensReportRtspThenAvThenCommand) {
  // Three different numbers, none used for connecting, so that swapped values would show. They are
  // only reported to the owner; the command port Exchange returns is still the one the box listens
  // on.
  Configure([](auto& c) {
    c.dudTokens = 5;
    c.cfgCmdPort = 7001;
    c.cfgAvPort = 7002;
    c.cfgRtspPort = 7003;
  });
  TZ_NET_RTSP rtsp(&owner, settings);
  unsigned cmdPort, avPort;
  ASSERT_TRUE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
  EXPECT_EQ(cmdPort, sim.CmdPort());
  // The owner hears of the ports in this order, and the comparison covers the order as well as the
  // numbers.
  const std::vector<std::pair<std::string, unsigned>> want = {
      {"rtsp", 7003}, {"av", 7002}, {"cmd", 7001}};
  EXPECT_EQ(owner.Ports(), want);
}

TEST_F(LinkTest, SplitReplyIsReadWhole) {
  // The gap is well below the 1500 ms reply timeout, so the exchange must go on reading until the
  // reply is complete and not parse its first piece.
  Configure([](auto& c) { c.splitGapMs = 250; });
  TZ_NET_RTSP rtsp(&owner, settings);
  unsigned cmdPort, avPort;
  ASSERT_TRUE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
  EXPECT_EQ(cmdPort, sim.CmdPort());
  EXPECT_EQ(avPort, sim.AvPort());
  EXPECT_EQ(rtsp.Session(), "12345678");
}

// The ports are taken as the box wrote them: a header that is missing, or a
// token with no port in it, still ends the exchange well, with port 0, and
// the link then fails at its connects (NET_ERROR 4), not at the exchange.
TEST_F(LinkTest, DudPortsAsTheBoxWroteThem) {
  // Each value is judged on its own. 70000 is above 65535 and gives 0, while the 5002 beside it is
  // kept; in the last row 0 and x are both reported as 0, and 6003 still comes through.
  const struct {
    const char* name;
    int tokens;             // 0: no header
    const char* value;      // the header's value, if any
    unsigned cmd, av;
    std::vector<std::pair<std::string, unsigned>> reported;
  } cases[] = {
      {"no dud_ports header", 0, "", 0, 0, {}},
      {"port out of range", 2, "70000;stream_port=5002", 0, 5002, {}},
      {"reported values without a number",
       5, "5001;stream_port=5002;set_cmd_port = 0;set_av_port  = x;set_rtsp_port= 6003", 5001, 5002,
       {{"rtsp", 6003}, {"av", 0}, {"cmd", 0}}},
  };
  settings.connectTries = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    // A new owner for each case, because reported ports pile up in the list and an old error would
    // remain.
    FakeOwner own;
    Configure([&](auto& cfg) {
      cfg.dudTokens = c.tokens;
      cfg.dudPortsValue = c.value;
    });
    TZ_NET_RTSP rtsp(&own, settings);
    // Starting at 1 shows that a 0 found afterwards was written by Exchange.
    unsigned cmdPort = 1, avPort = 1;
    ASSERT_TRUE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
    EXPECT_EQ(cmdPort, c.cmd);
    EXPECT_EQ(avPort, c.av);
    EXPECT_EQ(own.Ports(), c.reported);
    // LinkDirect runs an exchange of its own, which succeeds again; only the connect to port 0
    // fails, and that decides which error the owner gets.
    if (c.cmd == 0) {
      TZ_NET_Linking link(&own, settings);
      pnet::Socket cmd, av;
      EXPECT_FALSE(link.LinkDirect(L"127.0.0.9", sim.RtspPort(), cmd, av));
      EXPECT_EQ(own.NetGetNetError(), NET_ERROR_CONNECT);
    }
  }
}

TEST_F(LinkTest, ExchangeFailuresTable) {
  // A row whose errorAnswer is null does not check what the client sent back.
  struct Case {
    const char* name;
    std::function<void(boxsim::RtspConfig&)> cfg;
    const char* errorAnswer;  // the error answer the box receives, if any
  };
  const Case cases[] = {
      {"one dud_ports token", [](auto& c) { c.dudPortsValue = "5001"; }, nullptr},
      {"DESCRIBE refused", [](auto& c) { c.describeOk = false; }, "RTSP/1.0 400 Bad Request "},
      {"DESCRIBE demands an extension", [](auto& c) { c.pepOn = "DESCRIBE"; },
       "RTSP/1.0 420 Bad Extension "},
      {"no m= line", [](auto& c) { c.sdpMediaLine = false; }, nullptr},
      {"PLAY refused", [](auto& c) { c.playOk = false; }, "RTSP/1.0 400 Bad Request "},
      {"PLAY demands an extension", [](auto& c) { c.pepOn = "PLAY"; }, "Bad Extension\n\r\n\r\n"},
      {"PLAY unanswered", [](auto& c) { c.silentOn = "PLAY"; }, nullptr},
      {"DESCRIBE unanswered", [](auto& c) { c.silentOn = "DESCRIBE"; }, nullptr},
  };
  // Keeps the unanswered rows short, as each has to wait out this time.
  settings.rtspReplyTimeoutMs = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    Configure(c.cfg);
    TZ_NET_RTSP rtsp(&owner, settings);
    unsigned cmdPort = 1, avPort = 1;
    EXPECT_FALSE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
    // The port is cleared from 1 to 0 also where the failure comes as late as PLAY, so a caller
    // cannot go on with a stale port.
    EXPECT_EQ(cmdPort, 0u);
    if (c.errorAnswer) {
      // The answer reaches the box after Exchange has returned, so this polls for up to 200 * 10
      // ms = 2 seconds. The simulator files it as a request whose method is its first word,
      // RTSP/1.0. If it does not come, the checks below fail.
      for (int i = 0; i < 200 && (Requests().empty() || Requests().back().method != "RTSP/1.0"); ++i)
        std::this_thread::sleep_for(10ms);
      const auto req = Requests();
      ASSERT_FALSE(req.empty());
      EXPECT_EQ(req.back().method, "RTSP/1.0");
      EXPECT_TRUE(Has(req.back().text, c.errorAnswer)) << req.back().text;
    }
  }
}

// A SETUP that is refused, asks for an extension or gets no answer is passed over: the exchange
// goes on to PLAY and succeeds. DESCRIBE and PLAY are strict about the same three problems.
TEST_F(LinkTest, SetupProblemsDoNotStopTheExchange) {
  for (auto cfg : std::vector<std::function<void(boxsim::RtspConfig&)>>{
           [](auto& c) { c.setupOk = false; }, [](auto& c) { c.pepOn = "SETUP"; },
           [](auto& c) { c.silentOn = "SETUP"; }}) {
    Start({});
    settings.rtspReplyTimeoutMs = 300;
    Configure(cfg);
    TZ_NET_RTSP rtsp(&owner, settings);
    unsigned cmdPort, avPort;
    EXPECT_TRUE(rtsp.Exchange(std::string("127.0.0.9"), sim.RtspPort(), false, cmdPort, avPort));
    EXPECT_EQ(Requests().back().method, "PLAY");
  }
}

TEST_F(LinkTest, DirectLinkConnectsBothAndTearDownSendsTeardown) {
  TZ_NET_Linking link(&owner, settings);
  pnet::Socket cmd, av;
  ASSERT_TRUE(link.LinkDirect(L"127.0.0.9", sim.RtspPort(), cmd, av));
  EXPECT_TRUE(cmd.valid());
  EXPECT_TRUE(av.valid());
  EXPECT_EQ(link.GetAddress(), L"127.0.0.9");
  // A connect can complete on the client's side before the simulator has counted it, hence the
  // wait of up to 2 seconds.
  for (int i = 0; i < 200 && (sim.cmd.Connections() < 1 || sim.av.Connections() < 1); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sim.cmd.Connections(), 1);
  EXPECT_EQ(sim.av.Connections(), 1);

  EXPECT_TRUE(link.TearDown());
  EXPECT_FALSE(link.Rtsp().IsPlaying());
  // The fourth request, after DESCRIBE, one SETUP and PLAY, so its CSeq is 4.
  ASSERT_TRUE(sim.rtsp.WaitRequests(4, 2000));
  const auto req = Requests();
  EXPECT_EQ(req[3].method, "TEARDOWN");
  EXPECT_EQ(req[3].cseq, 4);
  EXPECT_TRUE(Has(req[3].text, "Session: 12345678\r\nUser-Agent: Hi3510 Demo\r\n"));
  // A second tear-down sends nothing more.
  link.TearDown();
  // Gives an unwanted second TEARDOWN time to arrive before the count is taken.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(LinkTest, DirectLinkErrors) {
  {
    // RTSP failure: NET_ERROR 12.
    TZ_NET_Linking link(&owner, settings);
    pnet::Socket cmd, av;
    EXPECT_FALSE(link.LinkDirect(L"127.0.0.9", ClosedPort(), cmd, av));
    EXPECT_EQ(owner.NetGetNetError(), NET_ERROR_RTSP);
  }
  {
    // The A/V port refuses: NET_ERROR 4, and the command connection that
    // did connect is closed again.
    Configure([](auto& c) { c.avPort = ClosedPort(); });
    settings.connectTries = 1;
    TZ_NET_Linking link(&owner, settings);
    pnet::Socket cmd, av;
    EXPECT_FALSE(link.LinkDirect(L"127.0.0.9", sim.RtspPort(), cmd, av));
    EXPECT_EQ(owner.NetGetNetError(), NET_ERROR_CONNECT);
    EXPECT_FALSE(cmd.valid());
    EXPECT_FALSE(av.valid());
    for (int i = 0; i < 100 && sim.cmd.Connections() < 1; ++i) std::this_thread::sleep_for(10ms);
    // Shows that the command connection really was made, so the invalid socket above means it was
    // closed and not that it was never opened.
    EXPECT_EQ(sim.cmd.Connections(), 1);
  }
}

TEST_F(LinkTest, FailedPairClosesTheConnectionThatSucceeded) {
  TZ_NET_Linking link(&owner, settings);
  pnet::Socket cmd, av;
  // ConnectPair takes only the address from here; its ports come as arguments, so 554 plays no
  // part.
  link.SetAddress(L"127.0.0.9", 554);
  EXPECT_FALSE(link.ConnectPair(sim.CmdPort(), ClosedPort(), cmd, av));
  EXPECT_FALSE(cmd.valid());
  // The box notices the close a little later, so allow up to 3 seconds.
  for (int i = 0; i < 300 && sim.cmd.ClosedConnections() < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sim.cmd.Connections(), 1);
  EXPECT_EQ(sim.cmd.ClosedConnections(), 1);
  // Port 0 fails even though the other port is good. The next call shows that earlier failures
  // leave the link usable.
  EXPECT_FALSE(link.ConnectPair(0, sim.AvPort(), cmd, av));
  EXPECT_TRUE(link.ConnectPair(sim.CmdPort(), sim.AvPort(), cmd, av));
  EXPECT_TRUE(cmd.valid() && av.valid());
}

TEST_F(LinkTest, LanSearchTable) {
  // Only a reply of exactly 66 bytes with the right ID counts. Anything else is treated like
  // silence and leads to one more query, so queries is 1 when the first is answered well and 2
  // otherwise.
  struct Case {
    const char* name;
    int replyLength;
    std::string idOverride;
    int ignoreQueries;
    bool found;
    std::size_t queries;
  };
  const Case cases[] = {
      {"66 bytes", 66, "", 0, true, 1},
      {"67 bytes", 67, "", 0, false, 2},
      {"57 bytes", 57, "", 0, false, 2},
      {"wrong ID", 66, "HAmy2G", 0, false, 2},
      {"silence, then a second try", 66, "", 1, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    boxsim::LanConfig lc;
    boxsim::LanBox box;
    box.id = "HAmy2F";
    box.rtspPort = 5554;
    lc.boxes.push_back(box);
    lc.replyLength = c.replyLength;
    lc.idOverride = c.idOverride;
    lc.ignoreQueries = c.ignoreQueries;
    sim.lan.SetConfig(lc);
    TZ_NET_Linking link(&owner, settings);
    std::wstring address;
    unsigned port = 0;
    EXPECT_EQ(link.SearchLan("HAmy2F", address, port), c.found);
    if (c.found) {
      EXPECT_EQ(address, L"127.0.0.9");  // the datagram's source address
      // The port is taken from the reply: 5554 is what the configured box announces, not where the
      // simulator listens.
      EXPECT_EQ(port, 5554u);
    }
    const auto q = sim.lan.Queries();
    ASSERT_EQ(q.size(), c.queries);
    // Sixteen bytes: a zero, the six characters of the ID and nine zeros.
    const std::vector<std::uint8_t> want = {0, 'H', 'A', 'm', 'y', '2', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(q[0].bytes, want);
  }
}

// An address the user gave is the box: a failed attempt ends the link,
// with the direct flag set or clear; nothing that answers the LAN search or
// the relay servers is linked to.
TEST_F(LinkTest, StrategyCustomDirectFailureEndsTheLink) {
  for (int directFlag : {1, 0}) {
    SCOPED_TRACE(directFlag);
    TZ_NET_Linking link(&owner, settings);
    link.SetDirect(directFlag, LINK_TYPE_CUSTOM_DIRECT);
    // The box is running and would answer a LAN search, so the empty query list below shows that
    // no search was made.
    link.SetAddress(L"127.0.0.9", ClosedPort());
    std::wstring address;
    unsigned port = 0;
    pnet::Socket cmd, av;
    EXPECT_FALSE(link.Connect(L"HAmy2FKjs9", address, port, cmd, av, 0));
    EXPECT_EQ(link.GetDirect(), directFlag);
    EXPECT_TRUE(sim.lan.Queries().empty());
    EXPECT_TRUE(owner.relayCalls.empty());
    EXPECT_EQ(owner.NetGetNetError(), NET_ERROR_RTSP);
  }
}

// The box's address at its last good login holds the LAN search: the ID
// found elsewhere is not linked to, not even for the RTSP exchange, and
// what answered is named for the caller. (A MAC counts only where both
// sides have one; on loopback neither has.)
TEST_F(LinkTest, SearchFindingTheBoxElsewhereDoesNotLink) {
  struct Case {
    const wchar_t* knownAddress;
    const wchar_t* knownMac;
    bool links;
  } cases[] = {
      {L"", L"", true},                                // a first login
      {L"127.0.0.9", L"", true},                       // where it was
      {L"127.0.0.9", L"02:00:00:00:00:99", true},      // no MAC on loopback to hold it to
      {L"127.0.0.8", L"", false},                      // somewhere else
      {L"127.0.0.8", L"02:00:7f:00:00:09", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << WideToAnsi(c.knownAddress) << " " << WideToAnsi(c.knownMac));
    Start({});
    // The owner serves all cases, and a peer error left from one would spoil the check in the
    // next.
    owner.NetSetNetError(0);
    TZ_NET_Linking link(&owner, settings);
    link.SetDirect(1, LINK_TYPE_LAST_DIRECT);
    link.SetAddress(L"127.0.0.9", ClosedPort());  // the remembered box is off
    link.SetKnownPeer(c.knownAddress, c.knownMac);
    std::wstring address, peer, mac;
    unsigned port = 0;
    pnet::Socket cmd, av;
    EXPECT_EQ(link.Connect(L"HAmy2FKjs9", address, port, cmd, av, 0), c.links);
    // The search found the box at its first query in every case, so a link that fails was refused
    // and did not fail for want of an answer.
    EXPECT_EQ(sim.lan.Queries().size(), 1u);
    EXPECT_EQ(cmd.valid() && av.valid(), c.links);
    // The direct attempt went to a closed port and left no request here, so an empty list means
    // the refusal came before the exchange.
    EXPECT_EQ(Requests().empty(), !c.links);
    EXPECT_EQ(owner.NetGetNetError() == NET_ERROR_PEER_CHANGED, !c.links);
    // The address that answered is available after a refusal too, so the caller can tell the user
    // what was found.
    link.LinkPeer(peer, mac);
    EXPECT_EQ(peer, L"127.0.0.9");
    EXPECT_EQ(mac, L"");
  }
}

TEST_F(LinkTest, StrategyRememberedDirectLinkKeepsFlagClear) {
  TZ_NET_Linking link(&owner, settings);
  // The clear flag does not stop the remembered address from being tried first: the link is made
  // there, counts as WAN and needs no search.
  link.SetDirect(0, LINK_TYPE_LAST_DIRECT);
  link.SetAddress(L"127.0.0.9", sim.RtspPort());
  std::wstring address;
  unsigned port = 0;
  pnet::Socket cmd, av;
  ASSERT_TRUE(link.Connect(L"HAmy2FKjs9", address, port, cmd, av, 0));
  EXPECT_EQ(link.GetDirect(), 0);
  EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_WAN);
  EXPECT_EQ(address, L"127.0.0.9");
  EXPECT_EQ(port, sim.RtspPort());
  EXPECT_TRUE(sim.lan.Queries().empty());
}

TEST_F(LinkTest, StrategyFallsBackToLanThenRelay) {
  // Direct attempt fails, the LAN search finds the box.
  {
    TZ_NET_Linking link(&owner, settings);
    link.SetDirect(1, LINK_TYPE_LAST_DIRECT);
    link.SetAddress(L"127.0.0.9", ClosedPort());
    std::wstring address;
    unsigned port = 0;
    pnet::Socket cmd, av;
    ASSERT_TRUE(link.Connect(L"HAmy2FKjs9", address, port, cmd, av, 0));
    // The flag went in as 1; falling back to the LAN clears it.
    EXPECT_EQ(link.GetDirect(), 0);
    EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_LAN);
    EXPECT_EQ(port, sim.RtspPort());
    ASSERT_FALSE(Requests().empty());
    EXPECT_TRUE(Has(Requests().back().text, "nNetType:1\r\n"));
    EXPECT_TRUE(cmd.valid() && av.valid());
  }
  // Nothing on the LAN: the relay client gets the full ID and the hosts.
  {
    // A configuration without boxes leaves the search unanswered, which moves the link on to the
    // relay step.
    sim.lan.SetConfig({});
    TZ_NET_Linking link(&owner, settings);
    std::wstring address;
    unsigned port = 0;
    pnet::Socket cmd, av;
    owner.relayResult = 1005;
    EXPECT_FALSE(link.Connect(L"HAmy2F", address, port, cmd, av, 0));
    ASSERT_EQ(owner.relayCalls.size(), 1u);
    // The link was asked for the six-character ID; the relay client is given the ten-character one
    // completed from it.
    EXPECT_EQ(owner.relayCalls[0], "HAmy2FKjs9");
    EXPECT_EQ(owner.relayHosts.mainRegister, settings.relayHost1);
    // The hosts are not passed in numeric order: the third goes to serverQuery2 and the second to
    // backBoxQuery.
    EXPECT_EQ(owner.relayHosts.serverQuery2, settings.relayHost3);
    EXPECT_EQ(owner.relayHosts.backBoxQuery, settings.relayHost2);
    // A failing relay result is stored unchanged as the network error.
    EXPECT_EQ(owner.NetGetNetError(), 1005);
    EXPECT_EQ(owner.relayFailureNotices, 1);

    // The relay link succeeds: linked at the address it returned.
    owner.relayResult = 1;
    owner.relayAddress = "127.0.0.9";
    owner.relayPort = sim.RtspPort();
    // The same link object is used again after its failure. A relay result of 1 means success, and
    // from then on the longer or shorter relay connect timeout applies in place of the direct one.
    ASSERT_TRUE(link.Connect(L"HAmy2F", address, port, cmd, av, 0));
    EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_WAN);
    EXPECT_EQ(link.ConnectTimeoutMs(), settings.relayConnectTimeoutMs);
  }
  // No relay server set: the relay step fails at once, asks no server and
  // sends no notice; the box counts as not found.
  {
    TZ_NET_Settings none = settings;
    none.relayHost1.clear();
    none.relayHost2.clear();
    none.relayHost3.clear();
    TZ_NET_Linking link(&owner, none);
    std::wstring address;
    unsigned port = 0;
    pnet::Socket cmd, av;
    // The owner still holds the calls and notices of the block above, so the checks compare with
    // these counts and not with zero.
    const std::size_t calls = owner.relayCalls.size();
    const int notices = owner.relayFailureNotices;
    EXPECT_FALSE(link.Connect(L"HAmy2F", address, port, cmd, av, 0));
    EXPECT_EQ(owner.relayCalls.size(), calls);
    EXPECT_EQ(owner.relayFailureNotices, notices);
    EXPECT_EQ(owner.NetGetNetError(), RELAY_RESULT_NAMED_REFUSED);
  }
}

TEST_F(LinkTest, RelayLookupLoginGoesStraightToItsAddress) {
  TZ_NET_Linking link(&owner, settings);
  owner.NetSetNetStat(NET_STAT_IDLE);
  std::wstring address = L"127.0.0.9";
  unsigned port = sim.RtspPort();
  pnet::Socket cmd, av;
  // With 1 as the last argument, address and port are inputs: the link goes straight there, makes
  // no LAN search and leaves the network state as it was.
  ASSERT_TRUE(link.Connect(L"miXb9rG9yS", address, port, cmd, av, 1));
  EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_IDLE);
  EXPECT_TRUE(sim.lan.Queries().empty());
}

// The relay servers say where the box is, not who holds that address: one
// on the local link is held to the box's known MAC (its address may move),
// and another device there gets its connections closed before the login,
// and is named. The box is a simulated one on a veth LAN of the test's own.
class LinkOnTheLan : public ::testing::Test {
 protected:
  // Having no veth pair skips the test, as the machine may not permit one; any failure after that
  // is a real one. TearDown runs after a skip as well, so its calls must cope with nothing having
  // been set up.
  void SetUp() override {
    if (const farlan::Ran pair = farlan::MakePair(); !pair)
      GTEST_SKIP() << "no veth pair can be made in the test's network namespace: " << pair;
    ASSERT_TRUE(far.Make(kBoxMac)) << "no second network namespace can be made";
    boxsim::BoxSimOptions opt;
    opt.address = farlan::kLanBox;
    opt.lan = false;
    // The box is started inside the far namespace so that it is reached across the veth pair and
    // shows a MAC, which loopback cannot offer.
    ASSERT_TRUE(far.In([&] { return box.Start(opt); })) << "the box did not start";
    settings.rtspConnectPauseMs = 0;
    settings.rtspReplyTimeoutMs = 1500;
    settings.rtspConnectTimeoutMs = 1000;
    settings.directConnectTimeoutMs = 1000;
    settings.relayConnectTimeoutMs = 1000;
    settings.lanBroadcastAddress = farlan::kLanBroadcast;
    settings.lanLocalPort = 0;
    settings.lanWaitMs = 200;
  }
  void TearDown() override {
    box.Stop();
    farlan::DropPair();
  }
  // The rows below that expect a link repeat this value as a wide string; change them together.
  static constexpr char kBoxMac[] = "02:44:00:00:00:01";
  farlan::FarLan far;
  boxsim::BoxSim box;
  TZ_NET_Settings settings;
  FakeOwner owner;
};

TEST_F(LinkOnTheLan, AnAddressTheRelayServersNameIsHeldToTheKnownMac) {
  // Both ways of getting an address from the relay servers are tried with a matching and a
  // different MAC. With relayLookup 1 the address passed to Connect is used, with 0 the one the
  // owner's RelayLink returns.
  struct Case {
    const char* name;
    int relayLookup;  // 1: the relay lookup's address; 0: the relay link's
    const wchar_t* knownMac;
    bool links;
  } cases[] = {
      {"relay lookup, the box", 1, L"02:44:00:00:00:01", true},
      {"relay lookup, another device", 1, L"02:44:00:00:00:99", false},
      {"relay link, the box", 0, L"02:44:00:00:00:01", true},
      {"relay link, another device", 0, L"02:44:00:00:00:99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.NetSetNetError(0);
    owner.relayResult = 1;
    owner.relayAddress = farlan::kLanBox;
    owner.relayPort = box.RtspPort();
    TZ_NET_Linking link(&owner, settings);
    link.SetDirect(0, LINK_TYPE_RELAY);
    // The known address differs from the box's in every row, yet a matching MAC is enough to link:
    // here the MAC decides, not the address.
    link.SetKnownPeer(L"10.254.44.7", c.knownMac);  // last seen elsewhere
    std::wstring address = AnsiToWide(farlan::kLanBox), peer, mac;
    unsigned port = box.RtspPort();
    pnet::Socket cmd, av;
    EXPECT_EQ(link.Connect(L"miXb9rG9yS", address, port, cmd, av, c.relayLookup), c.links);
    EXPECT_EQ(cmd.valid() && av.valid(), c.links);
    EXPECT_EQ(owner.NetGetNetError() == NET_ERROR_PEER_CHANGED, !c.links);
    // Address and MAC of the device that was reached are reported for refused links too.
    link.LinkPeer(peer, mac);
    EXPECT_EQ(peer, AnsiToWide(farlan::kLanBox));
    EXPECT_EQ(mac, AnsiToWide(kBoxMac));
    // One simulated box serves all four rows, so each link ends its session before the next
    // begins.
    link.TearDown();
  }
}

TEST_F(LinkTest, CancelEndsALinkInProgress) {
  // The box will not answer DESCRIBE, so without the cancel the link would sit in this wait for 30
  // seconds.
  settings.rtspReplyTimeoutMs = 30000;
  Configure([](auto& c) { c.silentOn = "DESCRIBE"; });
  TZ_NET_Linking link(&owner, settings);
  link.SetDirect(1, LINK_TYPE_LAST_DIRECT);
  link.SetAddress(L"127.0.0.9", sim.RtspPort());
  // Starts as true, so the false seen after the join must come from Connect.
  bool result = true;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread t([&] {
    std::wstring address;
    unsigned port = 0;
    pnet::Socket cmd, av;
    result = link.Connect(L"HAmy2F", address, port, cmd, av, 0);
  });
  // Cancel must strike while the exchange is waiting, so hold it back until the box has received
  // the DESCRIBE.
  ASSERT_TRUE(sim.rtsp.WaitRequests(1, 5000));
  link.Cancel();
  t.join();
  EXPECT_FALSE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  // A failed attempt at a remembered address normally goes on to the LAN and then the relay; a
  // cancelled one must try neither.
  EXPECT_TRUE(sim.lan.Queries().empty());
  EXPECT_TRUE(owner.relayCalls.empty());
}

TEST(ConfigureIni, ServerAddressesBySection) {
  // The process ID keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("corvane-net-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  SetProgramFolder(dir);
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_IP1), L"0.0.0.0");
  // The last argument picks the sections: 1 fills IP1 and IP2, 2 fills P2P and P2P2. The call with
  // 3 changes none of the five sections read below.
  EXPECT_EQ(SaveServerAddresses("10.0.0.1", "10.0.0.2", 1), 1);
  EXPECT_EQ(SaveServerAddresses("10.0.0.3", "10.0.0.4", 2), 1);
  EXPECT_EQ(SaveServerAddresses("10.0.0.5", "10.0.0.6", 3), 1);
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_IP1), L"10.0.0.1");
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_IP2), L"10.0.0.2");
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_P2P), L"10.0.0.3");
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_P2P2), L"10.0.0.4");
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_MAIN_QHUB), L"0.0.0.0");
  // Reads are cut to 31 characters.
  EXPECT_TRUE(WriteServerAddress(CONFIGURE_SECTION_MAIN_QHUB, std::wstring(40, L'9')));
  EXPECT_EQ(ReadServerAddress(CONFIGURE_SECTION_MAIN_QHUB), std::wstring(31, L'9'));
  // A damaged file is not written into: what it holds stays for the
  // client's start to keep aside.
  const std::string damaged("[IP1]\nip=10.0.0.1\0\x01garbage", 26);
  // The text holds a zero byte, so its length of 26 is given; without it the string would end
  // after 17 bytes. The temporary stream closes at the end of the statement, so the bytes are in
  // the file before the next call.
  std::ofstream(dir / "configure.ini", std::ios::binary) << damaged;
  EXPECT_FALSE(WriteServerAddress(CONFIGURE_SECTION_MAIN_QHUB, L"10.9.9.9"));
  // The result is 1 although nothing was written, as the comparison below shows, so it does not
  // tell a caller that the addresses were stored.
  EXPECT_EQ(SaveServerAddresses("10.0.0.7", "10.0.0.8", 1), 1);
  std::ifstream in(dir / "configure.ini", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  // The program folder is shared by the whole process, so it is reset before the directory goes
  // and later tests do not look there.
  SetProgramFolder({});
  std::filesystem::remove_all(dir);
}

}  // namespace

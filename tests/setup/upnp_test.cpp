// The UPnP client against the simulated router at 10.200.0.1/24 on this
// namespace's loopback; the PC is 10.200.0.2 in the same subnet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fake_net_info.h"
#include "setup/my_upnp.h"
#include "setup/upnp_http.h"
#include "sim/upnp_gateway.h"
#include "../support/shell.h"

namespace {

// Runs MyUPnP over real sockets against boxsim::UpnpGateway and checks both ends: the codes the
// client returns, and the searches, HTTP requests and mapping table the gateway recorded. A test
// shapes the gateway with Config, builds a MyUPnP from the fixture's settings and network info,
// then calls OpenPort, which searches, reads the description and posts to the control URL.
// Googletest makes a new fixture for each test, so gateway records and changed settings do not
// carry over, while the addresses on lo do. The UpnpText tests at the end call the parsing
// functions directly on fixed strings.
constexpr const char* kRouter = "10.200.0.1";
const std::string kIp = "urn:schemas-upnp-org:service:WANIPConnection:1";
const std::string kPpp = "urn:schemas-upnp-org:service:WANPPPConnection:1";

using shell::Sh;

class Upnp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Addresses of the simulated hosts; re-adding an existing one is harmless.
    for (const char* a : {"10.200.0.1/24", "10.200.0.9/32", "10.201.0.1/32", "11.0.0.1/32"})
      Sh(std::string("ip addr add ") + a + " dev lo");
  }
  // A failed ASSERT here keeps the test body from running, so missing addresses show as a set-up
  // failure and not as odd result codes.
  void SetUp() override {
    ASSERT_TRUE(Sh("ip addr show dev lo | grep -q 10.200.0.1/24"));
    ASSERT_TRUE(router.Start(kRouter));
    net = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{Pc("10.200.0.2")});
    net->SetLocalAddress("10.200.0.2");
    // This wait has to outlast the 300 ms answer delay a later test gives the router, or that
    // answer would come too late.
    s.ssdpWaitMs = 1500;
    s.httpWaitMs = 2000;
  }
  static SetupAdapter Pc(const std::string& address) {
    SetupAdapter a = FakeAdapter(address, "255.255.255.0");
    a.gateway = kRouter;
    return a;
  }
  // Starts from a default config on each call, so settings of an earlier call are dropped, not
  // added to; an empty change puts the router back to its defaults.
  void Config(const std::function<void(boxsim::UpnpGatewayConfig&)>& change) {
    boxsim::UpnpGatewayConfig c;
    change(c);
    router.SetConfig(c);
  }
  // Protocol 1 is the one the requests name UDP. With external left at 0, OpenPort falls back to
  // the internal port.
  static UPNPNAT_MAPPING Udp(WORD port, WORD external = 0) {
    UPNPNAT_MAPPING m;
    m.internalPort = port;
    m.externalPort = external;
    m.protocol = 1;
    m.description = L"RuzUdudIRA";
    return m;
  }
  // Copies the texts in recorded order, so a test can index them or compare sizes taken before and
  // after a call.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (const auto& r : router.HttpRequests()) out.push_back(r.text);
    return out;
  }
  std::string Base() const { return "http://10.200.0.1:" + std::to_string(router.HttpPort()); }

  boxsim::UpnpGateway router;
  std::shared_ptr<FakeNetInfo> net;
  DozariSettings s;
};

TEST_F(Upnp, RequestsAreTheGoldenTexts) {
  Config([](auto& c) { c.postStatus = 500; });  // every POST is retried as M-POST
  MyUPnP upnp(s, net);
  UPNPNAT_MAPPING m = Udp(5123);
  ASSERT_EQ(upnp.OpenPort(m), UPNPR_OK);
  EXPECT_EQ(upnp.ServiceType(), kIp);

  const std::string search = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 6\r\nST: " +
                             kIp + "\r\n\r\n";
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(router.Searches().empty());
  for (const auto& r : router.Searches()) EXPECT_EQ(r.text, search);

  const std::string hostPort = "10.200.0.1:" + std::to_string(router.HttpPort());
  const auto req = Requests();
  // The three are the description GET, the POST answered with 500, and the M-POST that repeats it.
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[0], "GET /rootDesc.xml HTTP/1.1\r\nHOST: " + hostPort +
                        "\r\nUser-Agent:Microsoft-ATL-Native/7.00\r\nACCEPT-LANGUAGE: en\r\n\r\n");
  // Compared byte for byte, so spaces and line ends count. The external port reads 5123 although
  // the mapping was passed in with 0.
  const std::string body =
      "<?xml version=\"1.0\"?><s:Envelope\r\n    xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      "    s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n  <s:Body>\r\n"
      "    <u:AddPortMapping xmlns:u=\"" + kIp + "\">\r\n"
      "<NewRemoteHost></NewRemoteHost><NewExternalPort>5123</NewExternalPort><NewProtocol>UDP</NewProtocol>"
      "<NewInternalPort>5123</NewInternalPort><NewInternalClient>10.200.0.2</NewInternalClient>"
      "<NewEnabled>1</NewEnabled><NewPortMappingDescription>DirErov (RuzUdudIRA)</NewPortMappingDescription>"
      "<NewLeaseDuration>0</NewLeaseDuration>    </u:AddPortMapping>\r\n  </s:Body>\r\n</s:Envelope>\r\n\r\n";
  // Shared by both attempts, which may differ in the verb alone. Content-Length is taken from the
  // body above, including its closing blank line.
  const std::string head = " /ctl/IPConn HTTP/1.1\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + kIp +
                           "#AddPortMapping\"\r\nUser-Agent:Microsoft-ATL-Native/7.00\r\nHOST: " + hostPort +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  EXPECT_EQ(req[1], "POST" + head + body);
  EXPECT_EQ(req[2], "M-POST" + head + body);
  const auto table = router.Mappings();
  // Two add requests were sent, but one mapping must result.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.begin()->second.client, "10.200.0.2");
  EXPECT_EQ(table.begin()->second.lease, "0");
}

TEST_F(Upnp, PppOnlyRouterGetsPppRequests) {
  Config([](auto& c) {
    c.answerIp = false;
    c.describeIp = false;
  });
  MyUPnP upnp(s, net);
  UPNPNAT_MAPPING m = Udp(6000);
  ASSERT_EQ(upnp.OpenPort(m), UPNPR_OK);
  EXPECT_EQ(upnp.ServiceType(), kPpp);
  // The service type has to change in both places, the SOAPAction header and the body's namespace;
  // the last request is the AddPortMapping.
  EXPECT_NE(Requests().back().find("SOAPAction: \"" + kPpp + "#AddPortMapping\""), std::string::npos);
  EXPECT_NE(Requests().back().find("xmlns:u=\"" + kPpp + "\""), std::string::npos);
}

TEST_F(Upnp, ControlUrlIsMadeAbsolute) {
  struct Case {
    bool urlBase;
    std::string controlPath;
    std::string want;  // after Base()
  } cases[] = {
      {false, "/ctl/IPConn", "/ctl/IPConn"},
      {true, "/upnp/control/WANIP", "/upnp/control/WANIP"},
      {true, "http://10.200.0.1:{port}/abs/ctl", "/abs/ctl"},  // used unchanged
  };
  for (Case c : cases) {
    const auto at = c.controlPath.find("{port}");
    if (at != std::string::npos) c.controlPath.replace(at, 6, std::to_string(router.HttpPort()));
    Config([&](auto& g) {
      g.urlBase = c.urlBase;
      g.controlPath = c.controlPath;
    });
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(7000);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_OK) << c.controlPath;
    EXPECT_EQ(upnp.ControlUrl(), Base() + c.want);
    // Closing on every pass is what lets the table be empty after the loop.
    EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_OK);
  }
  EXPECT_TRUE(router.Mappings().empty());
}

// The blocks share one router and run in order: the first three must end before any search is
// sent, which the empty search list after them proves. Later blocks do search, so they compare
// counts instead.
TEST_F(Upnp, ResultCodes) {
  {  // no connection
    net->SetConnection(false, 0);
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(5001);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NO_CONNECTION);
  }
  {  // a modem: the PC dials itself
    net->SetConnection(true, INTERNET_CONNECTION_MODEM);
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(5001);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NOT_BEHIND_ROUTER);
    // The modem case gives the same code as the public address below but leaves no error text, so
    // the code alone does not tell them apart.
    EXPECT_EQ(upnp.LastError(), "");
  }
  // Undoes the modem setting, which would otherwise end the later blocks before they reach the
  // router.
  net->SetConnection(true, INTERNET_CONNECTION_LAN);
  {  // a public address of its own
    auto pub = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{Pc("11.0.0.7")});
    pub->SetLocalAddress("11.0.0.7");
    MyUPnP upnp(s, pub);
    UPNPNAT_MAPPING m = Udp(5001);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NOT_BEHIND_ROUTER);
    EXPECT_EQ(upnp.LastError(), "You aren't behind a Hardware Firewall or Router");
  }
  EXPECT_TRUE(router.Searches().empty());
  {  // the router refuses the mapping; a port it does not hold is not asked
    Config([](auto& c) { c.refuseAdd = true; });
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(5002);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_PORT_IN_USE);
    EXPECT_EQ(upnp.LastError(), "External NAT port in use");
    // The refused add left nothing recorded in the client, so ClosePort must answer from its own
    // list and send no request.
    const std::size_t asked = Requests().size();
    EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_NOT_MAPPED_HERE);
    EXPECT_EQ(Requests().size(), asked);
  }
  {  // the router will not delete
    Config([](auto& c) { c.refuseDelete = true; });
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(5003);
    ASSERT_EQ(upnp.OpenPort(m), UPNPR_OK);
    EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_DELETE_FAILED);
    // A failed delete keeps the entry in the client's list, since the router still holds the
    // mapping.
    EXPECT_EQ(upnp.MappingCount(), 1u);
  }
  Config([](auto&) {});
  {  // no router: found once, not searched again
    Config([](auto& c) {
      c.answerIp = false;
      c.answerPpp = false;
    });
    // No answer will come, so the search runs its full wait; a short one keeps the test quick.
    s.ssdpWaitMs = 200;
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(5004);
    const std::size_t before = router.Searches().size();
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NO_ROUTER);
    const std::size_t after = router.Searches().size();
    EXPECT_GT(after, before);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NO_ROUTER);
    EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_NO_ROUTER);
    // The first failure is remembered by the object: neither the second OpenPort nor ClosePort
    // searches again.
    EXPECT_EQ(router.Searches().size(), after);
    EXPECT_EQ(upnp.LastError(), "Can not found a UPnP Router");
  }
}

// One mapping is closed by hand, so the destructor at the end of the inner scope has two left to
// remove, one of each protocol value.
TEST_F(Upnp, DestructorTakesEveryMappingOffTheRouter) {
  {
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING a = Udp(6100), b = Udp(6101), t = Udp(6102);
    t.protocol = 0;
    ASSERT_EQ(upnp.OpenPort(a), UPNPR_OK);
    ASSERT_EQ(upnp.OpenPort(b), UPNPR_OK);
    ASSERT_EQ(upnp.OpenPort(t), UPNPR_OK);
    EXPECT_EQ(router.Mappings().size(), 3u);
    EXPECT_EQ(upnp.ClosePort(a, true), UPNPR_OK);
    EXPECT_EQ(upnp.MappingCount(), 2u);
  }
  EXPECT_TRUE(router.Mappings().empty());
}

TEST_F(Upnp, ExternalPortZeroMapsTheInternalPort) {
  MyUPnP upnp(s, net);
  UPNPNAT_MAPPING m = Udp(6200, 0);
  ASSERT_EQ(upnp.OpenPort(m), UPNPR_OK);
  // OpenPort writes the port it chose back into the caller's mapping, and the same object is then
  // handed to ClosePort.
  EXPECT_EQ(m.externalPort, 6200);
  EXPECT_EQ(router.Mappings().count({"UDP", 6200}), 1u);
  EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_OK);
}

// Each case changes one address in the chain from search answer to control URL. The trap listens
// on the router's own port number, so a wrong URL differs from a right one in its host alone.
TEST_F(Upnp, UntrustedAnswersReadAsNoRouterAndNothingGoesThere) {
  // A listener where the wrong URLs point; nothing may connect to it.
  pnet::Socket trap = pnet::TcpListen("10.200.0.9", router.HttpPort(), 4);
  ASSERT_TRUE(trap);
  const std::string elsewhere = "http://10.200.0.9:" + std::to_string(router.HttpPort()) + "/ctl/IPConn";
  const std::vector<std::function<void(boxsim::UpnpGatewayConfig&)>> cases = {
      [](auto& c) { c.replyFrom = "11.0.0.1"; },        // a public sender
      [](auto& c) { c.replyFrom = "10.201.0.1"; },      // another subnet
      [](auto& c) { c.locationHost = "10.200.0.9"; },   // the description elsewhere
      [](auto& c) { c.urlBaseHost = "10.200.0.9"; },    // the base elsewhere
      [&](auto& c) { c.controlPath = elsewhere; },      // the control URL elsewhere
  };
  int n = 0;
  for (const auto& change : cases) {
    Config(change);
    const std::size_t before = Requests().size();
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(6300);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_NO_ROUTER) << "case " << n;
    EXPECT_TRUE(router.Mappings().empty()) << "case " << n;
    // In the first two cases the sender of the answer is already refused, so the router must see
    // no request; the later ones go wrong at a URL.
    if (n < 2) {
      EXPECT_EQ(Requests().size(), before) << "case " << n;  // not even the description
    }
    // A listening socket turns readable when a connection is pending, so 0 with no wait means
    // nobody connected. The trap never accepts, so one stray connection would fail the following
    // cases too.
    EXPECT_EQ(pnet::WaitReadable(trap.fd(), 0), 0) << "case " << n;
    ++n;
  }
}

// The rows show that the choice goes by sender before service type: in the last one the router
// offers PPP and the LAN host IP, and the mapping still goes to the router as PPP. The LAN host is
// used when the router stays silent.
TEST_F(Upnp, EveryAnswerIsReadAndTheDefaultGatewaysComesFirst) {
  // Another host of the PC's subnet that answers the search at once; the
  // router (the PC's default gateway) answers a moment later.
  boxsim::UpnpGateway other;
  ASSERT_TRUE(other.Start("10.200.0.9"));
  struct Services {
    bool ip, ppp;
  };
  constexpr Services both{true, true}, none{false, false}, ipOnly{true, false}, pppOnly{false, true};
  struct Row {
    const char* name;
    std::string otherFrom;  // where the other host's answers come from
    Services router, otherHost;  // the searches each answers and the services it describes
    bool atRouter;  // where the mapping goes
    const std::string& type;  // the service the mapping names
  } rows[] = {
      {"a LAN host answers first", "", both, both, true, kIp},
      {"an answer not believed comes first", "11.0.0.1", both, both, true, kIp},
      {"only the LAN host answers", "", none, both, false, kIp},
      {"the router speaks only PPP, the LAN host IP", "", pppOnly, ipOnly, true, kPpp},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Config([&](auto& c) {
      // The delay puts the other host's answer first, so a client that took the first answer would
      // map at the wrong place.
      c.answerDelayMs = 300;
      c.answerIp = c.describeIp = r.router.ip;
      c.answerPpp = r.router.ppp;
    });
    boxsim::UpnpGatewayConfig oc;
    oc.replyFrom = r.otherFrom;
    oc.answerIp = oc.describeIp = r.otherHost.ip;
    oc.answerPpp = r.otherHost.ppp;
    other.SetConfig(oc);
    // Request records pile up over the rows, so counts from before this row are needed to see what
    // it added.
    const std::size_t routerBefore = router.HttpRequests().size(), otherBefore = other.HttpRequests().size();
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(6400);
    ASSERT_EQ(upnp.OpenPort(m), UPNPR_OK);
    EXPECT_EQ(upnp.ServiceType(), r.type);
    EXPECT_EQ(router.Mappings().size(), r.atRouter ? 1u : 0u);
    EXPECT_EQ(other.Mappings().size(), r.atRouter ? 0u : 1u);
    // Nothing at all went to the host that was not used.
    if (r.atRouter) {
      EXPECT_EQ(other.HttpRequests().size(), otherBefore);
    } else {
      EXPECT_EQ(router.HttpRequests().size(), routerBefore);
    }
    // Empties the table used in this row; the next row expects exactly one mapping across both
    // hosts.
    EXPECT_EQ(upnp.ClosePort(m, true), UPNPR_OK);
  }
}

TEST_F(Upnp, DescriptionInPiecesIsReadWholeAndAnOversizedOneIsCut) {
  Config([](auto& c) {
    // Longer than the one receive 600 ms after the first bytes would wait.
    c.descriptionPieces = 4;
    // Four pieces have three gaps, so the text is spread over some 900 ms, still inside the 2000
    // ms of httpWaitMs.
    c.piecePauseMs = 300;
  });
  {
    MyUPnP upnp(s, net);
    UPNPNAT_MAPPING m = Udp(6400);
    EXPECT_EQ(upnp.OpenPort(m), UPNPR_OK);
  }
  // A description cut before its services offers nothing to map with, so the result is the same as
  // for no router.
  Config([](auto& c) { c.padding = 12000; });  // the services lie past 10,240 bytes
  MyUPnP upnp(s, net);
  UPNPNAT_MAPPING m = Udp(6401);
  EXPECT_EQ(upnp.OpenPort(m), UPNPR_NO_ROUTER);
  EXPECT_TRUE(router.Mappings().empty());
}

// One TestUdpPort call both adds and deletes, so the add is the request before the last.
TEST_F(Upnp, StartPageTestMapsAndUnmaps) {
  auto test = MakeMyUpnpPortTest(s, net);
  EXPECT_EQ(test->TestUdpPort(6500, L"Test_UDP_Port"), UPNPR_OK);
  ASSERT_FALSE(Requests().empty());
  EXPECT_NE(Requests()[Requests().size() - 2].find("DirErov (Test_UDP_Port)"), std::string::npos);
  EXPECT_TRUE(router.Mappings().empty());
  Config([](auto& c) { c.refuseAdd = true; });
  EXPECT_EQ(test->TestUdpPort(6501, L"Test_UDP_Port"), UPNPR_PORT_IN_USE);
}

// ---- the readers ----

TEST(UpnpText, PrivateAddresses) {
  struct Case {
    const char* address;
    bool isPrivate;
  } cases[] = {{"10.0.0.5", true},     {"172.16.0.5", true},   {"172.31.255.1", true}, {"192.168.1.5", true},
               {"0.1.2.3", true},      {"172.32.0.5", false},  {"172.15.0.1", false},  {"192.169.0.2", false},
               {"11.0.0.1", false},    {"127.0.0.1", false}};
  for (const Case& c : cases) {
    in_addr a{};
    ASSERT_TRUE(pnet::ParseIPv4(c.address, &a));
    // The address is passed as in_addr holds it, in network byte order.
    EXPECT_EQ(IsPrivateAddress(a.s_addr), c.isPrivate) << c.address;
  }
}

TEST(UpnpText, ReadersTakeWhatTheyAreGiven) {
  EXPECT_TRUE(CheckHttpStatus("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(CheckHttpStatus("HTTP/1.1 204"));
  // The code must follow the version after a single space; a 200 on a later line or after two
  // spaces does not count.
  EXPECT_FALSE(CheckHttpStatus("HTTP/1.1 500 Internal\r\n200"));
  EXPECT_FALSE(CheckHttpStatus("HTTP/1.1  200"));
  EXPECT_FALSE(CheckHttpStatus(""));
  EXPECT_EQ(GetXmlElement("a", "<a>x</a><a>y</a>"), "x");
  // The closing tag comes before the opening one and none follows, so there is no element to
  // return.
  EXPECT_EQ(GetXmlElement("a", "</a><a>x"), "");
  const SplitUrlResult u = SplitUrl("http://10.0.0.1:49152/desc.xml");
  EXPECT_EQ(u.host, "10.0.0.1");
  EXPECT_EQ(u.port, 49152);
  EXPECT_EQ(u.path, "/desc.xml");
  // Without a slash after the host the URL is not taken apart at all, and the host stays empty.
  EXPECT_EQ(SplitUrl("http://10.0.0.1").host, "");
  EXPECT_EQ(SplitUrl("http://10.0.0.1/").port, 80);
  // 99999 does not fit a 16-bit port and reads as 0, while a URL with no port gets 80.
  EXPECT_EQ(SplitUrl("http://10.0.0.1:99999/").port, 0);
  EXPECT_TRUE(HttpAnswerComplete("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"));
  // Four bytes are announced and three are there. The header name also matches in lower case and
  // with no space after the colon.
  EXPECT_FALSE(HttpAnswerComplete("HTTP/1.1 200 OK\r\ncontent-length:4\r\n\r\nabc"));
  EXPECT_FALSE(HttpAnswerComplete("HTTP/1.1 200 OK\r\n\r\nabc"));  // until closed
  std::string type, location;
  // The location loses the spaces on both sides; an answer with no location, as in the last check,
  // is refused.
  EXPECT_TRUE(ReadSsdpAnswer("HTTP/1.1 200 OK\r\nST: " + kPpp + "\r\nlocation:  http://h/x \r\n\r\n", type, location));
  EXPECT_EQ(type, kPpp);
  EXPECT_EQ(location, "http://h/x");
  EXPECT_FALSE(ReadSsdpAnswer("HTTP/1.1 200 OK\r\nST: " + kIp + "\r\n\r\n", type, location));
}

}  // namespace

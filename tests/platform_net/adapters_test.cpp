/*
 * Checks how network adapters are listed, how the kernel's route and neighbour tables are parsed,
 * and how reachability is probed. The parsers get fixed text and the adapter rules get hand-made
 * adapters, so those results do not depend on the host. ScopedAdapterList swaps the list that
 * ListAdapters returns, and a probe without a host takes its answer from that list. The probes
 * with a host run against loopback sockets opened by the tests themselves.
 */
#include <gtest/gtest.h>

#include <net/if.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/net/adapters.h"
#include "platform/net/reachability.h"
#include "platform/net/socket.h"

using namespace pnet;

namespace {

// Turns literal text into an address. A typo in a test address is reported with its text, and the
// address then stays at zero.
in_addr Ip(const char* text) {
  in_addr a{};
  EXPECT_TRUE(ParseIPv4(text, &a)) << text;
  return a;
}

// Leaves the gateway at its default, which the gateway test relies on before it sets one.
Adapter MakeAdapter(const char* name, const char* ip, const char* mask, unsigned flags) {
  Adapter a;
  a.name = name;
  a.address = Ip(ip);
  a.netmask = Ip(mask);
  a.flags = flags;
  return a;
}

}  // namespace

TEST(Adapters, SystemListHasLoopback) {
  bool found = false;
  for (const Adapter& a : SystemAdapters()) {
    // Matches on name and address together, so other entries in the host's list are passed over.
    if (a.name == "lo" && FormatIPv4(a.address) == "127.0.0.1") {
      found = true;
      EXPECT_TRUE(a.loopback());
      EXPECT_EQ(FormatIPv4(a.netmask), "255.0.0.0");
    }
  }
  EXPECT_TRUE(found);
}

TEST(Adapters, InjectedListReplacesTheSystemOneUntilScopeEnds) {
  // Taken before a list is injected, as the figure to return to after the scope ends.
  const size_t systemCount = SystemAdapters().size();
  {
    ScopedAdapterList fake({MakeAdapter("eth9", "192.168.7.20", "255.255.255.0", IFF_UP | IFF_RUNNING)});
    auto list = ListAdapters();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "eth9");
    {
      // Scopes nest: an empty list is a real answer rather than a fall-back to the system, and
      // leaving the scope brings back the outer list of one.
      ScopedAdapterList none({});
      EXPECT_TRUE(ListAdapters().empty());
    }
    EXPECT_EQ(ListAdapters().size(), 1u);
  }
  EXPECT_EQ(ListAdapters().size(), systemCount);
}

TEST(Adapters, SubnetBroadcastGatewayAndLanPresence) {
  Adapter lan = MakeAdapter("eth0", "192.168.7.20", "255.255.255.0", IFF_UP | IFF_RUNNING);
  EXPECT_EQ(FormatIPv4(SubnetBroadcast(lan)), "192.168.7.255");
  EXPECT_EQ(FormatIPv4(SubnetBroadcast(MakeAdapter("lo", "127.0.0.1", "255.0.0.0", 0))),
            "127.255.255.255");

  Adapter lo = MakeAdapter("lo", "127.0.0.1", "255.0.0.0", IFF_UP | IFF_RUNNING | IFF_LOOPBACK);
  Adapter down = MakeAdapter("eth1", "10.0.0.5", "255.0.0.0", IFF_UP);  // not running
  // Loopback does not count as a LAN, and neither does an adapter that is up but not running.
  // Adding one that is both up and running changes the answer.
  EXPECT_FALSE(AnyLanAdapter({lo, down}));
  EXPECT_TRUE(AnyLanAdapter({lo, down, lan}));

  // A zero address means that no adapter has a gateway.
  EXPECT_EQ(FirstGateway({lo, lan}).s_addr, 0u);
  lan.gateway = Ip("192.168.7.1");
  EXPECT_EQ(FormatIPv4(FirstGateway({lo, lan})), "192.168.7.1");
}

TEST(Adapters, DefaultRoutesFromTheRoutingTable) {
  // Columns as the kernel prints them; addresses are little-endian hex.
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0107A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t0007A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0100000A\t0001\t0\t0\t600\t00000000\t0\t0\t0\n"  // no gateway flag
      "bad\tzz\t0101A8C0\t0003\n"
      "short\t00000000\n"
      "eth1\t00000000\t123456789\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";  // 9 digits
  // Only the first row qualifies. Its gateway 0107A8C0 is read from the last byte to the first: C0
  // A8 07 01, or 192.168.7.1. The other rows are a subnet route, one without the gateway flag, and
  // malformed lines.
  auto routes = ParseDefaultRoutes(table);
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes[0].first, "eth0");
  EXPECT_EQ(FormatIPv4(routes[0].second), "192.168.7.1");
  EXPECT_TRUE(ParseDefaultRoutes("").empty());
  EXPECT_TRUE(ParseDefaultRoutes(std::string(1000, '\xff')).empty());
}

TEST(Adapters, NeighbourMacFromTheArpTable) {
  const std::string table =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "192.168.1.20     0x1         0x2         02:AB:00:00:00:14     *        eth0\n"
      "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"  // unanswered
      "192.168.1.22     0x1         0x2         00:00:00:00:00:00     *        eth0\n"
      "192.168.1.23     0x1         0x2         02:ab:00:00:00        *        eth0\n"  // cut short
      "192.168.1.240    0x1         0x6         02:ab:00:00:00:f0     *        eth0\n";
  // The table has this address in upper case, and the result comes back in lower case.
  EXPECT_EQ(ParseNeighbourMac(table, "192.168.1.20"), "02:ab:00:00:00:14");
  EXPECT_EQ(ParseNeighbourMac(table, "192.168.1.240"), "02:ab:00:00:00:f0");
  for (const char* none : {"192.168.1.21", "192.168.1.22", "192.168.1.23", "192.168.1.2", ""})
    EXPECT_EQ(ParseNeighbourMac(table, none), "") << none;
  EXPECT_EQ(ParseNeighbourMac(std::string(1000, '\xff'), "192.168.1.20"), "");
}

TEST(Reachability, TcpProbeAgainstLoopback) {
  Socket l = TcpListen("127.0.0.1", 0, 8);
  ASSERT_TRUE(l.valid());
  ReachabilitySettings s;
  s.host = "127.0.0.1";
  s.port = LocalPort(l.fd());
  s.timeoutMs = 5000;
  EXPECT_TRUE(ProbeReachable(s));

  // Bound but not listening: the port is held by this test, so no other program can answer on it,
  // and the connection is refused.
  Socket closed(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  MakeAddr("127.0.0.1", 0, &a);
  ASSERT_EQ(::bind(closed.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  s.port = LocalPort(closed.fd());
  EXPECT_FALSE(ProbeReachable(s));
}

TEST(Reachability, HeadProbeNeedsAnHttpAnswer) {
  Socket l = TcpListen("127.0.0.1", 0, 8);
  ASSERT_TRUE(l.valid());
  std::string lastRequest;
  // Serves two probes: the first gets an HTTP answer, the second is closed unanswered.
  std::thread server([&] {
    for (int i = 0; i < 2; ++i) {
      Socket c = Accept(l.fd(), nullptr, 10000);
      if (!c) return;
      char buf[512];
      ssize_t n = 0;
      std::string req;
      // A request may arrive in pieces, so reading goes on until the blank line that ends the
      // headers, a time-out or a close.
      while (req.find("\r\n\r\n") == std::string::npos && WaitReadable(c.fd(), 5000) == 1 &&
             (n = Recv(c.fd(), buf, sizeof buf)) > 0)
        req.append(buf, static_cast<size_t>(n));
      if (i == 0) {
        lastRequest = req;
        SendAll(c.fd(), "HTTP/1.0 200 OK\r\n\r\n");
      }
    }
  });
  ReachabilitySettings s;
  s.host = "127.0.0.1";
  s.port = LocalPort(l.fd());
  s.timeoutMs = 5000;
  s.httpHead = true;
  s.path = "/check";
  EXPECT_TRUE(ProbeReachable(s));
  // The second probe connects but gets no answer, which shows that an open port alone is not
  // enough in HEAD mode.
  EXPECT_FALSE(ProbeReachable(s));
  // Joining comes before lastRequest is read, as the server thread writes it without a lock.
  server.join();
  EXPECT_EQ(lastRequest, "HEAD /check HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

  // A path that would break the request line is refused before sending.
  s.path = "/x HTTP/1.0\r\nEvil: 1";
  EXPECT_FALSE(ProbeReachable(s));
}

TEST(Reachability, WithoutHostAnswersFromAdapters) {
  ReachabilitySettings s;  // default: no host, no traffic
  Adapter lo;
  lo.name = "lo";
  lo.address = Ip("127.0.0.1");
  lo.flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
  {
    // With loopback as the sole adapter there is no network to reach; adding a running eth0 below
    // turns the answer to true.
    ScopedAdapterList only({lo});
    EXPECT_FALSE(ProbeReachable(s));
  }
  Adapter eth = lo;
  eth.name = "eth0";
  eth.address = Ip("192.168.7.20");
  eth.flags = IFF_UP | IFF_RUNNING;
  {
    ScopedAdapterList lan({lo, eth});
    EXPECT_TRUE(ProbeReachable(s));
  }
}

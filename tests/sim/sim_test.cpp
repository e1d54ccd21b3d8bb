// The simulator itself: loopback only, ports reported, LAN listing.
#include <gtest/gtest.h>

#include <cstring>

#include "net/lan.h"
#include "sim/box_sim.h"

namespace {

// Checks which addresses the simulator agrees to start on, then queries a running one over UDP:
// boxes are configured after Start, datagrams go to the loopback broadcast address at the reported
// LAN port, and the replies are read back one by one.
TEST(BoxSim, RefusesAddressesOutsideLoopback) {
  // "localhost" is refused too, although it usually resolves to loopback.
  for (const char* address : {"0.0.0.0", "192.168.1.20", "10.0.0.1", "localhost", ""}) {
    boxsim::BoxSim sim;
    boxsim::BoxSimOptions opt;
    opt.address = address;
    EXPECT_FALSE(sim.Start(opt)) << address;
  }
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  // The address keeps its default here, so this case turns on the LAN listener's own setting.
  opt.lanListenAddress = "255.255.255.255";
  EXPECT_FALSE(sim.Start(opt));
}

TEST(BoxSim, ReportsChosenPortsAndListsEveryBoxForKindOne) {
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.address = "127.0.0.5";
  ASSERT_TRUE(sim.Start(opt));
  EXPECT_NE(sim.RtspPort(), 0);
  EXPECT_NE(sim.CmdPort(), 0);
  EXPECT_NE(sim.AvPort(), 0);
  EXPECT_NE(sim.LanPort(), 0);

  boxsim::LanConfig lc;
  for (const char* id : {"HAmy2F", "w7Kq3Z"}) {
    boxsim::LanBox b;
    b.id = id;
    lc.boxes.push_back(b);
  }
  sim.lan.SetConfig(lc);

  pnet::Socket s = pnet::UdpBind("127.0.0.1", 0, true, false);
  ASSERT_TRUE(s.valid());
  LAN_SEARCH_QUERY q{};
  q.kind = LAN_SEARCH_KIND_LIST;
  // The key fills bytes 1 to 9 of the 16-byte query; q{} leaves the rest zero.
  std::memcpy(reinterpret_cast<char*>(&q) + 1, LAN_SEARCH_LIST_KEY, 9);
  sockaddr_in to{};
  ASSERT_TRUE(pnet::MakeAddr("127.255.255.255", sim.LanPort(), &to));
  // Without the search key nobody answers.
  LAN_SEARCH_QUERY bare{};
  bare.kind = LAN_SEARCH_KIND_LIST;
  ASSERT_EQ(pnet::UdpSendTo(s.fd(), &bare, sizeof bare, to), 16);
  ASSERT_EQ(pnet::UdpSendTo(s.fd(), &q, sizeof q, to), 16);
  std::vector<std::string> ids;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(pnet::WaitReadable(s.fd(), 5000), 1);
    std::uint8_t buf[128];
    sockaddr_in from{};
    bool truncated = false;
    // The buffer is larger than the expected 66 bytes, so an overlong reply shows up as a wrong
    // length.
    ASSERT_EQ(pnet::RecvFrom(s.fd(), buf, sizeof buf, &from, &truncated), 66);
    EXPECT_EQ(pnet::FormatIPv4(from), "127.0.0.5");
    LAN_SEARCH_REPLY r;
    std::memcpy(&r, buf, sizeof r);
    EXPECT_EQ(r.kind, 1);
    // strnlen bounds the read in case an id fills its field with no terminator.
    ids.emplace_back(r.id, strnlen(r.id, sizeof r.id));
  }
  // Order matters: replies must come in the order the boxes were configured.
  EXPECT_EQ(ids, (std::vector<std::string>{"HAmy2F", "w7Kq3Z"}));
  // A late answer to the keyless query, or a duplicate, would show up within these 200 ms.
  EXPECT_EQ(pnet::WaitReadable(s.fd(), 200), 0);
  EXPECT_EQ(sim.lan.Queries().size(), 2u);
}

}  // namespace

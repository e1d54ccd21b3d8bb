// Both relay ways end in the same direct link to the simulated box: a relay
// lookup that names the box, and the link strategy's relay step when the
// box is neither remembered nor on the LAN.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "linking.h"
#include "net/boxid.h"
#include "platform/base/text.h"
#include "relay_fixture.h"
#include "sim/box_sim.h"

namespace relaytest {
namespace {

constexpr const char* kBoxAddress = "127.0.0.10";
constexpr const char* kMain = "127.0.0.2";
constexpr const char* kBack = "127.0.0.3";
constexpr const char* kQuery = "127.0.0.4";

// The parts of the manager the link needs, with the relay step handed to
// a real relay client.
class RelayOwner : public TZ_NET_Owner {
 public:
  explicit RelayOwner(TZ_NET_Relay& relay) : relay_(relay) {}
  void RaiseEvent(int, int, char*, int) override {}
  int NetGetNetStat() override { return stat_; }
  void NetSetNetStat(int s) override { stat_ = s; }
  int NetGetNetError() override { return error_; }
  void NetSetNetError(int e) override { error_ = e; }
  int NetSetUICmdPortValue(unsigned) override { return 1; }
  int NetSetUIAVPortValue(unsigned) override { return 1; }
  int NetSetUIRTSPPortValue(unsigned) override { return 1; }
  void OnCommandLinkClosed() override {}
  int RelayLink(const std::string& fullId, const TZ_NET_RelayHosts& hosts, std::string& address,
                unsigned& port) override {
    return relay_.Link(fullId, hosts, address, port);
  }
  void RelayLinkFailureNotice() override { relay_.RelayFailureNotice(); }
  void RelayNotify(int outcome) override { relay_.RelayNotify(outcome); }

 private:
  TZ_NET_Relay& relay_;
  std::atomic<int> stat_{NET_STAT_IDLE};
  std::atomic<int> error_{0};
};

class RelayLoginTest : public RelayFixture {
 protected:
  std::vector<std::string> Addresses() const override { return {kMain, kBack, kQuery}; }
  void SetUp() override {
    RelayFixture::SetUp();
    boxsim::BoxSimOptions opt;
    opt.address = kBoxAddress;
    opt.lan = false;
    ASSERT_TRUE(box.Start(opt));
    net.rtspConnectPauseMs = 0;
    net.rtspReplyTimeoutMs = 3000;
    net.directConnectTimeoutMs = 2000;
    net.relayConnectTimeoutMs = 2000;
    // The LAN search goes to a loopback port where nobody answers.
    pnet::Socket quiet = pnet::UdpBind("127.0.0.1", 0, false, false);
    net.lanBroadcastAddress = "127.0.0.1";
    net.lanBoxPort = pnet::LocalPort(quiet.fd());
    net.lanLocalPort = 0;
    net.lanTries = 1;
    net.lanWaitMs = 200;
    net.relayHost1 = kMain;
    net.relayHost2 = kBack;
    net.relayHost3 = kQuery;
  }
  void TearDown() override {
    box.Stop();
    RelayFixture::TearDown();
  }

  boxsim::BoxSim box;
  TZ_NET_Settings net;
};

TEST_F(RelayLoginTest, LookupNamesTheBoxAndTheLinkGoesStraightThere) {
  RelayAnswer found = Answer(CMS_ACK_FOUND);
  found.address = kBoxAddress;
  found.port = box.RtspPort();
  found.passwordText = "box-pass";
  Server(0).Script(RelayRole::Lookup, {found});
  TZ_NET_Relay relay(settings);
  ASSERT_EQ(relay.RelaySetLookup("127.0.0.5", "user-pass", "127.0.0.4", kMain, "miHHWmxxxx", kBack), 1);
  std::string passwordText, address;
  unsigned port = 0, relayValue = 0;
  ASSERT_EQ(relay.RelayLookup(passwordText, port, address, relayValue), CMS_ACK_FOUND);

  RelayOwner owner(relay);
  TZ_NET_Linking link(&owner, net);
  std::wstring linkAddress = AnsiToWide(address);
  unsigned linkPort = port;
  pnet::Socket cmd, av;
  ASSERT_TRUE(link.Connect(L"miHHWmxxxx", linkAddress, linkPort, cmd, av, 1));
  EXPECT_TRUE(cmd.valid() && av.valid());
  EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_IDLE);
  // The box counts the connection once its accept thread has taken it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (box.cmd.Connections() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(box.cmd.Connections(), 1);
}

TEST_F(RelayLoginTest, RelayStepOfTheLinkStrategyReachesTheBox) {
  RelayAnswer bq = Answer(RELAY_BOX_FOUND);
  bq.text = "srv";
  bq.address = kBoxAddress;
  bq.port = box.RtspPort();
  Server(0).Script(RelayRole::BoxQuery, {bq});
  TZ_NET_Relay relay(settings);
  RelayOwner owner(relay);
  TZ_NET_Linking link(&owner, net);
  link.SetDirect(0, LINK_TYPE_RELAY);
  std::wstring address;
  unsigned port = 0;
  pnet::Socket cmd, av;
  ASSERT_TRUE(link.Connect(L"HAmy2F", address, port, cmd, av, 0));
  EXPECT_EQ(address, AnsiToWide(kBoxAddress));
  EXPECT_EQ(port, box.RtspPort());
  EXPECT_EQ(owner.NetGetNetStat(), NET_STAT_WAN);
  EXPECT_TRUE(cmd.valid() && av.valid());
  const auto q = Server(0).Requests(RelayRole::BoxQuery);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].id, BoxIdCheckSymbols("HAmy2F"));

  // A refused link sets its code as the net error and sends the failure notice.
  Server(0).Script(RelayRole::BoxQuery, {}, Answer(RELAY_BOX_REFUSED_69));
  Server(0).Script(RelayRole::Register, {Answer(0xDF800A)});
  Server(0).Script(RelayRole::FailureNotice, {}, Answer(1));
  EXPECT_FALSE(link.Connect(L"HAmy2F", address, port, cmd, av, 0));
  EXPECT_EQ(owner.NetGetNetError(), 0xDF800A);
  EXPECT_TRUE(Server(0).WaitRequests(RelayRole::FailureNotice, 1, 5000));
  relay.JoinNotices(5000);
}

}  // namespace
}  // namespace relaytest

// The set-up client against the simulated box on loopback: the bytes of
// every request, the replies it reads and drops, the direct link and Close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "closed_port.h"
#include "fake_net_info.h"
#include "setup/box_setup_client.h"
#include "setup/setup_worker.h"
#include "sim/box_sim.h"

namespace {

constexpr const char* kBoxAddress = "127.0.0.2";

// Copies n raw bytes into a vector so that headers and fixed arrays compare by content. The caller
// must guarantee that n bytes are readable at p.
std::vector<std::uint8_t> Bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {b, b + n};
}

// Writes x low byte first whatever the host's byte order: 0x0101003F at offset 9 becomes 3F 00 01
// 01 in bytes 9 to 12. The vector must already reach off + 4, because nothing here grows it.
void Put32(std::vector<std::uint8_t>& v, std::size_t off, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[off + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A request header as the command protocol's table lays it out.
std::vector<std::uint8_t> GoldenHeader(std::uint32_t cmd, std::uint32_t seq,
                                       const std::vector<std::uint8_t>& body, std::uint32_t payloadLen) {
  // Starting from zeros makes a byte the client sets outside the fields below show up as a
  // difference. The body area runs from 25 to 152, so a body may hold at most 128 bytes; the
  // longest used here is 120.
  std::vector<std::uint8_t> h(161, 0);
  std::memcpy(h.data(), "DUD1.0", 6);  // byte 6 NUL, 7 and 8 zero
  Put32(h, 9, cmd);
  Put32(h, 17, seq);                   // 13 and the status at 21 stay 0
  if (!body.empty()) std::memcpy(h.data() + 25, body.data(), body.size());
  Put32(h, 153, payloadLen);           // 157 to 160 stay 0
  return h;
}

// The login body: user at 2, password at 35, client kind 3 at 70, all else 0.
std::vector<std::uint8_t> GoldenLoginBody(const std::string& user, const std::string& password) {
  // The user has bytes 2 to 34 and the password 35 to 67, 33 bytes each. A text that fills its
  // field therefore runs into the next one with no NUL between them.
  std::vector<std::uint8_t> b(112, 0);
  std::memcpy(b.data() + 2, user.data(), user.size());
  std::memcpy(b.data() + 35, password.data(), password.size());
  b[70] = 3;
  return b;
}

// Descriptors of this process connected to address:port (the box's side
// of a connection has another peer).
int SocketsTo(const std::string& address, std::uint16_t port) {
  int n = 0;
  // Linux lists each open descriptor here under its number. Entries for which PeerAddress finds no
  // peer are not counted.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(e.path().filename().c_str());
    sockaddr_in peer{};
    if (pnet::PeerAddress(fd, &peer) && pnet::FormatIPv4(peer) == address && pnet::PortOf(peer) == port) ++n;
  }
  return n;
}

// Polls a condition the simulated box's threads make true.
bool WaitFor(const std::function<bool()>& done) {
  // Gives up after about ten seconds (2000 rounds of 5 ms), so a condition that never comes true
  // fails the test instead of hanging it. The last check after the loop covers a change during the
  // final sleep.
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Gives each test its own simulated box and its own client. The client is declared last and so is
// destroyed first, while the box is still there to talk to.
class SetupClient : public ::testing::Test {
 protected:
  void SetUp() override {
    boxsim::BoxSimOptions opt;
    opt.address = kBoxAddress;
    opt.lan = false;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a box that
    // did not start.
    ASSERT_TRUE(sim.Start(opt));
    MakeClient();
  }
  // A test that changes the settings after SetUp calls this again to get a client built from them.
  // Everything the old client held, its box list included, goes with it.
  void MakeClient() {
    client = std::make_unique<CBoxSetupClient>(settings, std::make_shared<FakeNetInfo>());
  }
  // Returns the client's own result, 1 for a link with an accepted login and 0 otherwise. The RTSP
  // port is asked of the box on each call; the command and A/V ports are learned from the box
  // during the exchange.
  int Connect(const std::string& user, const std::string& password) {
    return client->ConnectAndLogin(sim.RtspPort(), "HAmy2F", user, password, kBoxAddress, "127.0.0.1");
  }
  int Connect() { return Connect(settings.setupLogin.user, settings.setupLogin.password); }
  // Frames the box received after the login.
  std::vector<boxsim::SimFrame> FramesAfterLogin(std::size_t n) {
    // The login is frame 0, hence n + 1; this counts right only in a test that has logged in once.
    // The wait is needed because a send can return before the box's thread has recorded the frame.
    // After a timeout the list is shorter, so callers check its size before indexing.
    EXPECT_TRUE(sim.cmd.WaitFrames(n + 1, 10000));
    auto f = sim.cmd.Frames();
    f.erase(f.begin());
    return f;
  }
  // Changes a copy of the current configuration and puts it back whole, so the fields a test does
  // not name keep their values.
  void SetRtsp(const std::function<void(boxsim::RtspConfig&)>& change) {
    boxsim::RtspConfig c = sim.rtsp.Config();
    change(c);
    sim.rtsp.SetConfig(c);
  }

  DozariSettings settings = LoopbackSetupSettings();
  boxsim::BoxSim sim;
  std::unique_ptr<CBoxSetupClient> client;
};

// ---- formats --------------------------------------------------------------------

TEST_F(SetupClient, EveryRequestCarriesTheTableBytes) {
  ASSERT_EQ(Connect(), 1);
  const auto login = sim.cmd.Frames().at(0);
  const auto body = GoldenLoginBody(settings.setupLogin.user, settings.setupLogin.password);
  // The login body travels twice, once in the header's body area and once as a payload of 112
  // bytes.
  EXPECT_EQ(Bytes(&login.header, 161), GoldenHeader(0x0101003F, 0, body, 112));
  EXPECT_EQ(login.payload, body);

  std::vector<std::uint8_t> record(300);
  // Seven is odd, so any 256 neighbouring bytes are all different and a shifted or repeated
  // stretch cannot pass. Byte 36 is 252 and byte 37 wraps to 3.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(client->SendBoxNetSetting(record.data()));
  ASSERT_TRUE(client->SendSetPort(1, 554, 6000, 6001, 2));
  ASSERT_TRUE(client->GetBoxInfo());
  ASSERT_TRUE(client->SendHelpInfo(1, 0, "HAmy2FbcDE", "router-admin", "secret", "5551234"));
  ASSERT_TRUE(client->GetHelpInfo());
  ASSERT_TRUE(client->GetWifiList());
  ASSERT_TRUE(client->GetChannelRegion());
  ASSERT_TRUE(client->SendChannelRegion(7, 9));

  std::vector<std::uint8_t> ports(20, 0), helpBody(120, 0), region(8, 0);
  for (std::uint32_t i = 0; i < 5; ++i) Put32(ports, 4 * i, std::vector<std::uint32_t>{1, 554, 6000, 6001, 2}[i]);
  // The body starts with the first two arguments as 32-bit values; the second is 0, so bytes 4 to
  // 7 stay as they are. The texts follow at 8, 24, 56 and 88, zero-padded to the next field.
  Put32(helpBody, 0, 1);
  std::memcpy(helpBody.data() + 8, "HAmy2FbcDE", 10);
  std::memcpy(helpBody.data() + 24, "router-admin", 12);
  std::memcpy(helpBody.data() + 56, "secret", 6);
  std::memcpy(helpBody.data() + 88, "5551234", 7);
  Put32(region, 0, 7);
  Put32(region, 4, 9);
  struct Expect {
    std::uint32_t cmd, seq;
    std::vector<std::uint8_t> body, payload;
  };
  // The sequence field is not a running count: set port and the help record both carry 2, and four
  // requests carry 0. Only the network setting has a payload; the other arguments travel inside
  // the header.
  const std::vector<Expect> expect = {
      {0x080A003F, 1, {}, record},  // box network setting
      {0x0801003F, 2, ports, {}},   // set port
      {0x0807003F, 3, {}, {}},      // box information
      {0x0811003F, 2, helpBody, {}},
      {0x0812003F, 0, {}, {}},
      {0x0A03003F, 0, {}, {}},      // Wi-Fi scan
      {0x080E003F, 0, {}, {}},      // read the region
      {0x080D003F, 0, region, {}},
  };
  const auto frames = FramesAfterLogin(expect.size());
  ASSERT_EQ(frames.size(), expect.size());
  for (std::size_t i = 0; i < expect.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Bytes(&frames[i].header, 161),
              GoldenHeader(expect[i].cmd, expect[i].seq, expect[i].body,
                           static_cast<std::uint32_t>(expect[i].payload.size())));
    EXPECT_EQ(frames[i].payload, expect[i].payload);
  }
  EXPECT_EQ(sim.cmd.BadFrames(), 0);
}

// A 33-character user fills its field exactly and a 40-character password loses its last 7. The
// login itself is refused with 201, so the result of Connect is not checked; only the bytes sent
// and the status matter.
TEST_F(SetupClient, TextsAreCutToTheirFieldsWithoutTerminator) {
  const std::string user33(33, 'u'), longPassword(40, 'p');
  Connect(user33, longPassword);
  const auto login = sim.cmd.Frames().at(0);
  EXPECT_EQ(login.payload, GoldenLoginBody(user33, std::string(33, 'p')));
  EXPECT_EQ(client->m_nLastStatus, 201);
}

// ---- replies ----------------------------------------------------------------------

TEST_F(SetupClient, LoginReadsUpnpKindAndPortModeAndTellsRefusalsApart) {
  // The kind is signed and the mode unsigned, so -1 shows that the sign survives the reading.
  sim.firmware.setup.SetLoginReply(-1, 2);
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(client->m_nUpnpKind, -1);
  EXPECT_EQ(client->m_nPortMode, 2u);
  // The factory account is the box's too.
  ASSERT_EQ(Connect(settings.factoryLogin.user, settings.factoryLogin.password), 1);

  // Connect returns 0 for each refusal alike; m_nLastStatus is what lets a caller tell them apart.
  for (std::uint32_t status : {2039u, 2040u}) {
    sim.firmware.setup.SetLoginStatus(status);
    EXPECT_EQ(Connect(), 0);
    EXPECT_EQ(client->m_nLastStatus, static_cast<std::int32_t>(status));
  }
  // With the forced status gone the box checks the account again, and an unknown one gives 201.
  sim.firmware.setup.SetLoginStatus(0);
  EXPECT_EQ(Connect("someone", "else"), 0);
  EXPECT_EQ(client->m_nLastStatus, 201);
  // A refused login keeps no link.
  EXPECT_FALSE(client->m_hCmdSock.valid());
  EXPECT_FALSE(client->m_hAVSock.valid());
}

// The reply arrives in pieces with pauses between them, so the client has to go on reading until
// the whole length is in. Taking one read for the whole reply would leave the block incomplete.
TEST_F(SetupClient, AReplySplitAcrossSegmentsIsReadWhole) {
  ASSERT_EQ(Connect(), 1);
  std::vector<std::uint8_t> info(948);
  for (std::size_t i = 0; i < info.size(); ++i) info[i] = static_cast<std::uint8_t>(i);
  sim.firmware.settings.SetBoxInfo(info);
  // Wraps the firmware's own script, captured by value, so the replies keep their content and only
  // their pacing changes.
  sim.cmd.SetScript([fw = sim.firmware.Script()](const boxsim::SimFrame& f) {
    auto replies = fw(f);
    for (auto& r : replies) {
      r.splitAt = 60;
      r.splitGapMs = 30;
      r.trickleChunk = 100;
      r.trickleGapMs = 5;
    }
    return replies;
  });
  ASSERT_TRUE(client->GetBoxInfo());
  EXPECT_EQ(Bytes(client->m_BoxInfo.data(), 948), info);
  EXPECT_EQ(client->m_nLastStatus, 203);
}

// A read must pass over messages that do not answer it. Here two of them lie ahead of the region
// reply: the answer to the port setting and an unasked message.
TEST_F(SetupClient, AnswersToSetCommandsAndUnaskedMessagesAreDropped) {
  ASSERT_EQ(Connect(), 1);
  sim.firmware.setup.SetRegion(4, 2);
  // The box answers the port setting (203) before the region read; an unasked
  // message comes in between.
  client->SendSetPort(1, 2, 3, 4, 5);
  // Frame 1 is the login and frame 2 the port setting. Waiting for both keeps the unasked message
  // from being pushed before the box has received the port setting.
  ASSERT_TRUE(sim.cmd.WaitFrames(2, 10000));
  ASSERT_TRUE(boxsim::BoxSettings::SendUnasked(sim.cmd));
  ASSERT_TRUE(client->GetChannelRegion());
  EXPECT_EQ(client->m_nRegion, 4u);
  EXPECT_EQ(client->m_nOperator, 2u);
  // Dropping a message is no error, so the link stays up.
  EXPECT_TRUE(client->m_hCmdSock.valid());
}

// The store holds 1553 bytes: one count byte and entries of 152. Of 4,000 bytes 1552 remain after
// the count, room for 10 whole entries, so 200 becomes 10. With 345 bytes, 344 / 152 gives 2 whole
// entries, so 5 becomes 2.
TEST_F(SetupClient, WifiTableIsCutToItsStoreAndItsCountToWhatArrived) {
  ASSERT_EQ(Connect(), 1);
  struct Case {
    const char* name;
    std::size_t payload;
    std::uint8_t count;
    std::uint8_t expectCount;
  } cases[] = {
      {"count 200, 4,000 bytes", 4000, 200, 10},
      {"count 5, two entries arrived", 1 + 2 * 152 + 40, 5, 2},
      {"count 1, one entry", 1 + 152, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> payload(c.payload);
    // Values run from 1 to 251 and are never 0, so a byte that was zeroed or not copied cannot
    // match. The period of 251 does not line up with the 152-byte entries either.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 251 + 1);
    payload[0] = c.count;
    sim.firmware.setup.SetWifiTable(payload);
    ASSERT_TRUE(client->GetWifiList());
    EXPECT_EQ(client->m_WifiTable[0], c.expectCount);
    const std::size_t kept = std::min<std::size_t>(payload.size(), 1553);
    // The count is left out of this comparison because the client may have lowered it; the rest
    // must be the payload's bytes unchanged.
    EXPECT_EQ(Bytes(client->m_WifiTable.data() + 1, kept - 1), std::vector<std::uint8_t>(payload.begin() + 1, payload.begin() + kept));
  }
}

// Good replies fill the client first, then each bad one must leave that data alone. The oversized
// payload comes last because it ends the link the other steps need.
TEST_F(SetupClient, RefusedOrMalformedRepliesChangeNothingTheClientHolds) {
  ASSERT_EQ(Connect(), 1);
  ASSERT_TRUE(client->GetWifiList());
  ASSERT_TRUE(client->GetBoxInfo());
  const WifiScanTable wifi = client->m_WifiTable;
  const BoxInfoBlock info = client->m_BoxInfo;

  sim.firmware.setup.SetWifiTable({}, 204);
  EXPECT_FALSE(client->GetWifiList());
  EXPECT_EQ(client->m_nLastStatus, 204);
  EXPECT_EQ(client->m_WifiTable, wifi);

  // The assistance record's reply must carry status 0.
  sim.firmware.SetAnswer(DUD_OTHER_GET_HELP_INFO, 203);
  client->m_HelpRecord.fill(0x5A);
  EXPECT_FALSE(client->GetHelpInfo());
  EXPECT_EQ(client->m_HelpRecord[0], 0x5A);

  // No reply within the wait: status 0 and nothing kept.
  sim.firmware.SetAnswer(DUD_OTHER_CMD0E, 203, true);
  // A marker the box never sent: if it is still there after the timeout, the client did not touch
  // the field.
  client->m_nRegion = 77;
  EXPECT_FALSE(client->GetChannelRegion());
  EXPECT_EQ(client->m_nLastStatus, 0);
  EXPECT_EQ(client->m_nRegion, 77u);
  // A missing reply costs only that request; the link can still be used.
  EXPECT_TRUE(client->m_hCmdSock.valid());

  // A payload above 64 KiB ends the link.
  sim.firmware.settings.SetBoxInfo(std::vector<std::uint8_t>(70000, 1));
  // 70,000 bytes exceed the limit of 65,536. Both sockets are closed, and the block read earlier
  // stays as it was.
  EXPECT_FALSE(client->GetBoxInfo());
  EXPECT_EQ(client->m_BoxInfo, info);
  EXPECT_FALSE(client->m_hCmdSock.valid());
  EXPECT_FALSE(client->m_hAVSock.valid());
}

TEST_F(SetupClient, AShortBoxInformationIsZeroFilled) {
  ASSERT_EQ(Connect(), 1);
  // Filling with 0xEE first means the zeros checked below must come from this read. The reply
  // covers indexes 0 to 99, and 100 to 947 have to be cleared.
  client->m_BoxInfo.fill(0xEE);
  sim.firmware.settings.SetBoxInfo(std::vector<std::uint8_t>(100, 7));
  ASSERT_TRUE(client->GetBoxInfo());
  EXPECT_EQ(client->m_BoxInfo[99], 7);
  EXPECT_EQ(client->m_BoxInfo[100], 0);
  EXPECT_EQ(client->m_BoxInfo[947], 0);
}

// The static address and the PPPoE account go out as network setting
// records; the box's answer to that record decides.
TEST_F(SetupClient, SettersSendTheirRecordAndWaitForTheBoxsAnswer) {
  EXPECT_FALSE(client->SetStaticAddress("1.2.3.4", "255.0.0.0", "1.2.3.1", "1.2.3.1"));  // no link
  ASSERT_EQ(Connect(), 1);
  EXPECT_TRUE(client->SetStaticAddress("192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8"));
  // An unasked message and an earlier answer do not count as the answer.
  boxsim::SimReply other;
  // Carries the same status 200 that would accept a network setting, but under another command. A
  // client that looked only at the status would take it for its answer.
  other.cmd = DUD_OTHER_SET_PORT;
  other.status = 200;
  ASSERT_TRUE(sim.cmd.Push(other));
  EXPECT_TRUE(client->SetPPPoEAccount("user@isp", "pw"));
  sim.firmware.SetAnswer(DUD_OTHER_BOX_NET_SETTING, DUD_STATUS_DONE_SPECIAL);
  EXPECT_FALSE(client->SetPPPoEAccount("user@isp", "pw"));
  // A text too long for its field sends nothing.
  EXPECT_FALSE(client->SetPPPoEAccount(std::string(32, 'a'), "pw"));
  std::vector<std::vector<std::uint8_t>> settings;
  for (const auto& f : sim.cmd.Frames())
    if (f.header.cmd == DUD_OTHER_BOX_NET_SETTING) settings.push_back(f.payload);
  // One static address and two PPPoE records, the accepted and the refused. The call without a
  // link and the one with a 32-character account left no frame.
  ASSERT_EQ(settings.size(), 3u);
  boxsim::NetSettingView v;
  ASSERT_TRUE(boxsim::ReadNetSetting(settings[0], v));
  EXPECT_EQ(v.mode, 1u);
  EXPECT_EQ(v.address, "192.168.1.20");
  EXPECT_EQ(v.mask, "255.255.255.0");
  EXPECT_EQ(v.gateway, "192.168.1.1");
  EXPECT_EQ(v.dns, "8.8.8.8");
  ASSERT_TRUE(boxsim::ReadNetSetting(settings[1], v));
  EXPECT_EQ(v.mode, 0u);
  EXPECT_EQ(v.account, "user@isp");
  EXPECT_EQ(v.password, "pw");
  // The rest of the 300-byte record, from 68 on, must be zero, so nothing of the static address
  // sent before it leaks into this one.
  EXPECT_EQ(Bytes(settings[1].data() + 68, 232), std::vector<std::uint8_t>(232));
  // Nothing carries a dynamic-DNS account: the box never takes one.
  boxsim::SimReply accepted;
  // Puts an acceptance in the queue beforehand. If SetDDNSAccount waited for an answer it would
  // find this one and succeed, so its false shows that it does not wait.
  accepted.cmd = DUD_OTHER_BOX_NET_SETTING;
  accepted.status = 200;
  ASSERT_TRUE(sim.cmd.Push(accepted));
  const std::size_t before = sim.cmd.Frames().size();
  EXPECT_FALSE(client->SetDDNSAccount("box.example", "user", "pw"));
  EXPECT_EQ(sim.cmd.Frames().size(), before);
}

// ---- direct link --------------------------------------------------------------------

TEST_F(SetupClient, PlayTellsTheBoxTheWizardIsOnItsLan) {
  ASSERT_EQ(Connect(), 1);
  // Without this flag the test would pass when no PLAY was recorded at all, since the checks sit
  // inside the loop.
  bool play = false;
  for (const auto& r : sim.rtsp.Requests())
    if (r.method == "PLAY") {
      play = true;
      // The line breaks on both sides make this match the whole header line, so a value such as 10
      // would not pass.
      EXPECT_NE(r.text.find("\r\nnNetType:1\r\n"), std::string::npos) << r.text;
      EXPECT_NE(r.url.find("rtsp://127.0.0.2/jp2.mp4"), std::string::npos);
    }
  EXPECT_TRUE(play);
}

// The ports the box is configured with are separate from those it offers for this link. The client
// must store them from the reply before it tries to connect, or a failed connect would lose them.
TEST_F(SetupClient, ConfiguredPortsReachTheClientEvenWhenTheConnectsFail) {
  const std::uint16_t closed = ClosedPort();
  SetRtsp([&](boxsim::RtspConfig& c) {
    c.cmdPort = closed;
    c.dudTokens = 5;
    c.cfgCmdPort = 6101;
    c.cfgAvPort = 6102;
    c.cfgRtspPort = 6103;
  });
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(client->m_nCmdPort, 6101u);
  EXPECT_EQ(client->m_nAVPort, 6102u);
  EXPECT_EQ(client->m_nRtspPort, 6103u);
  EXPECT_FALSE(client->m_hCmdSock.valid());
  EXPECT_FALSE(client->m_hAVSock.valid());
  EXPECT_EQ(SocketsTo(kBoxAddress, sim.AvPort()), 0);  // the A/V connection that was made went too
}

// The reverse of the case above: the command connection succeeds and the A/V one is refused. The
// half-made link must be taken down, because a link counts only with both sockets.
TEST_F(SetupClient, ARefusedAvPortGivesNoLinkAndLeavesNoDescriptor) {
  const std::uint16_t closed = ClosedPort();
  SetRtsp([&](boxsim::RtspConfig& c) { c.avPort = closed; });
  EXPECT_EQ(Connect(), 0);
  EXPECT_FALSE(client->m_hCmdSock.valid());
  EXPECT_FALSE(client->m_hAVSock.valid());
  EXPECT_EQ(SocketsTo(kBoxAddress, sim.CmdPort()), 0);
  // The command connection was made, and the wizard closed it again.
  EXPECT_TRUE(WaitFor([&] { return sim.cmd.Connections() == 1 && sim.cmd.ClosedConnections() == 1; }));
}

// With no ports in the reply there is nothing to connect to, so the box must not see even one
// command connection.
TEST_F(SetupClient, APlayReplyWithoutPortsFailsTheLink) {
  SetRtsp([](boxsim::RtspConfig& c) { c.dudTokens = 0; });
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(sim.cmd.Connections(), 0);
  EXPECT_FALSE(client->m_hCmdSock.valid());
}

// Logging in twice must not pile up connections: exactly one to each port remains, and the box
// sees the first command connection close. Close then brings the count of closed ones to 2.
TEST_F(SetupClient, ANewLinkReplacesTheOldAndCloseEndsIt) {
  ASSERT_EQ(Connect(), 1);
  ASSERT_EQ(Connect(), 1);
  EXPECT_EQ(SocketsTo(kBoxAddress, sim.CmdPort()), 1);
  EXPECT_EQ(SocketsTo(kBoxAddress, sim.AvPort()), 1);
  // The first command connection was closed by the wizard.
  EXPECT_TRUE(WaitFor([&] { return sim.cmd.ClosedConnections() == 1; }));
  EXPECT_TRUE(client->Close());
  EXPECT_FALSE(client->m_hCmdSock.valid());
  EXPECT_EQ(SocketsTo(kBoxAddress, sim.CmdPort()) + SocketsTo(kBoxAddress, sim.AvPort()) +
                SocketsTo(kBoxAddress, sim.RtspPort()),
            0);
  EXPECT_TRUE(WaitFor([&] { return sim.cmd.ClosedConnections() == 2; }));
}

// ---- background set-up ---------------------------------------------------------

class SetupWorker : public SetupClient {
 protected:
  // The base goes first because FillBox needs the running box's RTSP port and the client.
  void SetUp() override {
    SetupClient::SetUp();
    FillBox();
  }
  // The search found the simulated box.
  void FillBox() {
    // Stands in for a finished search with a single result. The list lives in the client, so this
    // has to run again after each MakeClient.
    BOX_LIST_ENTRY& b = client->m_Boxes[0];
    std::strcpy(b.shortId, "HAmy2F");
    std::strcpy(b.lanAddress, kBoxAddress);
    std::strcpy(b.adapterAddress, "127.0.0.1");
    b.rtspPort = sim.RtspPort();
    client->m_nBoxCount = client->m_nBoxWrite = 1;
  }
  // The worker runs this on the client once it has logged in; a false result from it ends as
  // WM_SETUP_REFUSED.
  static CSetupWorker::Setting Pppoe() {
    return [](CBoxSetupClient& c) { return c.SetPPPoEAccount("user@isp", "pw"); };
  }
  // Shared between the worker's thread and the test, hence atomic. It reads 20 after an accepted
  // setting.
  std::atomic<int> progress{0};
};

// Runs one worker through its three outcomes, joining it before each check so that the result is
// final. The login must use the factory account, not the set-up account the other tests use.
TEST_F(SetupWorker, LogsInWithTheFactoryAccountAndHandsOverTheSetting) {
  CSetupWorker w;
  ASSERT_TRUE(w.Start(*client, nullptr, progress, Pppoe()));
  w.Join();
  EXPECT_EQ(w.Outcome(), UINT(WM_SETUP_ACCEPTED));
  EXPECT_EQ(progress, 20);
  const auto frames = sim.cmd.Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, GoldenLoginBody(settings.factoryLogin.user, settings.factoryLogin.password));
  boxsim::NetSettingView v;
  ASSERT_TRUE(boxsim::ReadNetSetting(frames[1].payload, v));
  EXPECT_EQ(v.mode, 0u);
  EXPECT_EQ(v.account, "user@isp");

  // Refused by the box, and no box to log in to.
  sim.firmware.SetAnswer(DUD_OTHER_BOX_NET_SETTING, DUD_STATUS_DONE_SPECIAL);
  ASSERT_TRUE(w.Start(*client, nullptr, progress, Pppoe()));
  w.Join();
  EXPECT_EQ(w.Outcome(), UINT(WM_SETUP_REFUSED));
  // With no accounts left in the box the worker fails at the login and never gets to the setting.
  sim.firmware.setup.SetAccounts({});
  ASSERT_TRUE(w.Start(*client, nullptr, progress, Pppoe()));
  w.Join();
  EXPECT_EQ(w.Outcome(), UINT(WM_SETUP_LOGIN_FAILED));
  // With an empty box list Start returns false straight away.
  client->m_nBoxCount = 0;
  EXPECT_FALSE(w.Start(*client, nullptr, progress, Pppoe()));
}

// Cancel wakes the worker wherever it waits, and joins it; only Cancel can
// end these waits.
TEST_F(SetupWorker, CancelWakesTheWorkerInTheLinkOrTheLogin) {
  // Ten minutes each, far beyond the test's own waits, so a worker that stops must have been woken
  // by Cancel. The client is rebuilt to take the new times, and its box list is filled again.
  settings.replyWaitMs = 600000;
  settings.rtsp.replyTimeoutMs = 600000;
  MakeClient();
  FillBox();
  struct Row {
    const char* name;
    std::function<void()> stall;
    std::size_t framesFirst;  // command frames that arrive before the worker waits
  };
  const Row rows[] = {
      {"the login reply", [this] { sim.firmware.SetAnswer(DUD_LOGIN, 0, true); }, 1},
      {"the RTSP exchange", [this] { SetRtsp([](boxsim::RtspConfig& c) { c.silentOn = "PLAY"; }); }, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    r.stall();
    CSetupWorker w;
    ASSERT_TRUE(w.Start(*client, nullptr, progress, Pppoe()));
    // Cancel must come only once the worker is really waiting. A stalled login shows as a command
    // frame; a stalled PLAY comes before any command frame, so there the RTSP requests are
    // watched.
    if (r.framesFirst) {
      ASSERT_TRUE(sim.cmd.WaitFrames(r.framesFirst, 10000));
    } else {
      ASSERT_TRUE(WaitFor([&] {
        for (const auto& q : sim.rtsp.Requests())
          if (q.method == "PLAY") return true;
        return false;
      }));
    }
    EXPECT_TRUE(w.Running());
    w.Cancel();
    // Cancel has joined the thread by the time it returns, so no further waiting is needed. A
    // cancelled run reports the same outcome as a failed login.
    EXPECT_FALSE(w.Running());
    EXPECT_EQ(w.Outcome(), UINT(WM_SETUP_LOGIN_FAILED));
    EXPECT_FALSE(client->m_hCmdSock.valid());
    // Undoes both kinds of stall whichever row set one, or the next row and the final Connect
    // would hang on it.
    SetRtsp([](boxsim::RtspConfig& c) { c.silentOn.clear(); });
    sim.firmware.ClearAnswers();
  }
  // The client works again after a Cancel.
  EXPECT_EQ(Connect(), 1);
}

// ---- search thread --------------------------------------------------------------------

TEST(SetupClientSearch, CloseDuringASearchStopsAndJoinsIt) {
  DozariSettings s = LoopbackSetupSettings();
  s.searchWaitMs = 600000;  // only Close ends this search
  auto net = std::make_shared<FakeNetInfo>(std::vector<SetupAdapter>{FakeAdapter("127.0.0.1", "255.0.0.0")});
  CBoxSetupClient client(s, net);
  client.StartSearch(nullptr);
  // The adapter query shows that the search thread is running, so Close really interrupts it.
  ASSERT_TRUE(net->WaitAdapterCalls(1, 10000));
  EXPECT_TRUE(client.Close());
  // A second search after Close runs and ends the same way.
  client.StartSearch(nullptr);
  // The count runs on across both searches, hence 2.
  ASSERT_TRUE(net->WaitAdapterCalls(2, 10000));
  EXPECT_TRUE(client.Close());
  // One and not two: the second search replaced the first one's adapters instead of adding to
  // them. Close has joined the thread, so the field can be read.
  EXPECT_EQ(client.m_nAdapterCount, 1u);
}

}  // namespace

// Ports, A/V format, picture values, box information, network settings and
// the unasked message, against the simulated box: what reaches the box and
// which events its answers raise.
#include <gtest/gtest.h>

#include <thread>

#include "other_fixture.h"

namespace {

using boxsim::SimFrame;
using boxsim::SimReply;

// Leaves the body and payload at their defaults, so a test that installs this reply through
// AnswerWith varies nothing but the status.
SimReply WithStatus(std::uint32_t status) {
  SimReply r;
  r.status = status;
  return r;
}

// Walks one command through its three outcomes: accepted, refused and denied. Each outcome has its
// own event, so waiting for that event also shows which way the library read the status.
TEST_F(OtherTest, PortsReachTheBoxAndItsAnswerIsReported) {
  Login();
  ASSERT_TRUE(mgr->NetSndOtherSetPortCmd(1, 9000, 8554, 9200, 1));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SET_PORT_OK));
  const auto ports = sim.firmware.settings.PortRequests();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].mode, 1u);
  EXPECT_EQ(ports[0].cmdPort, 9000u);
  EXPECT_EQ(ports[0].rtspPort, 8554u);
  EXPECT_EQ(ports[0].avPort, 9200u);
  EXPECT_EQ(ports[0].flag, 1u);

  // The box refuses a port it cannot use.
  ASSERT_TRUE(mgr->NetSndOtherSetPortCmd(0, 70000, 1, 2, 1));
  // 70000 is above 65535, the largest TCP port number, so the simulated box itself turns this
  // request down without a prepared answer.
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SET_PORT_FAIL));

  AnswerWith(DUD_OTHER_SET_PORT, WithStatus(DUD_STATUS_PERMISSION_DENIED));
  ASSERT_TRUE(mgr->NetSndOtherSetPortCmd(1, 1, 2, 3, 1));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_PERMISSION_DENIED));
  // Still the one failure from port 70000: a denial raises the shared permission event instead of
  // the command's own failure. As that event is shared between families, its code has to name this
  // one.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_SET_PORT_FAIL).size(), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(rec.With(NET_EVT_PERMISSION_DENIED)[0].code), NET_EVT_OTHER);
}

// Sends each case and compares the body the box received with the expected words, then checks the
// event raised by the box's own answer. The recorder is not cleared between cases, so events
// accumulate.
TEST_F(OtherTest, AvFormatBodyAndResult) {
  Login();
  struct Case {
    unsigned frameRate, bitRate, value, resolution;
    bool change, flag;
    // Body words in order: bit rate, frame rate, a word that is 0 in the case with bit rate 0 and
    // 1 in the others, resolution, change, value, flag. The second case, 25, 2000, 3, 5, true,
    // true, therefore goes out as 2000, 25, 1, 5, 1, 3, 1.
    std::array<std::uint32_t, 7> body;
  };
  const Case cases[] = {
      // Automatic bit rate, frame rate 0 sent as 1, resolution 12 as 0.
      {0, 0, 4, 12, false, false, {0, 1, 0, 0, 0, 4, 0}},
      {25, 2000, 3, 5, true, true, {2000, 25, 1, 5, 1, 3, 1}},
      {15, 512, 0, 9, false, true, {512, 15, 1, 9, 0, 0, 1}},
  };
  std::size_t n = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(mgr->NetSndOtherSetAVFormatCmd(c.frameRate, c.bitRate, c.value, c.resolution,
                                               c.change, c.flag));
    // The last argument is the total number of such events to wait for. Without the growing count,
    // the second case would be satisfied by the first case's event and read the box too early.
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_AV_FORMAT_OK, 10000, ++n));
    EXPECT_EQ(sim.firmware.settings.FormatRequests().back(), c.body);
    // The box reports a resolution change, which the library passes as 200.
    const Ev e = rec.With(NET_EVT_OTHER_AV_FORMAT_OK).back();
    // Only a request with change set gets a data block, 128 bytes that are zero after the first.
    // Otherwise the success event must come with no data and length 0.
    if (c.change) {
      ASSERT_TRUE(e.hasData);
      EXPECT_EQ(e.len, 128);
      std::vector<std::uint8_t> want(128, 0);
      want[0] = 200;
      EXPECT_EQ(e.data, want);
    } else {
      EXPECT_FALSE(e.hasData);
      EXPECT_EQ(e.len, 0);
    }
  }
  // The rest of the body stays zero.
  const auto frame = FramesOf(DUD_OTHER_SET_AV_FORMAT).back();
  // Seven 32-bit words take 28 bytes, so the check for zeros starts there.
  for (std::size_t i = 28; i < DUD_BODY_SIZE; ++i) ASSERT_EQ(frame.header.body[i], 0) << i;

  AnswerWith(DUD_OTHER_SET_AV_FORMAT, WithStatus(DUD_STATUS_DONE_SPECIAL));
  ASSERT_TRUE(mgr->NetSndOtherSetAVFormatCmd(25, 0, 4, 1, false, false));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_AV_FORMAT_FAIL));
}

// Silence cannot be waited for, so a box information request follows as a marker. Once its event
// is in, the earlier answers have been handled and the event count can be judged.
TEST_F(OtherTest, PictureValuesGoInOrderAndTheirAnswerRaisesNothing) {
  Login();
  ASSERT_TRUE(mgr->NetSndOtherSetVPParamCmd(10, -20, 30, 100));
  for (std::uint32_t status : {DUD_STATUS_DONE_SPECIAL, DUD_STATUS_PERMISSION_DENIED}) {
    AnswerWith(DUD_OTHER_SET_VP_PARAM, WithStatus(status));
    ASSERT_TRUE(mgr->NetSndOtherSetVPParamCmd(1, 2, 3, 4));
  }
  ASSERT_TRUE(sim.cmd.WaitFrames(4, 10000));  // login, three picture requests
  // A request sent after them is answered after them.
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  const auto frames = FramesOf(DUD_OTHER_SET_VP_PARAM);
  ASSERT_EQ(frames.size(), 3u);
  const std::int32_t want[4] = {10, -20, 30, 100};
  EXPECT_EQ(std::memcmp(frames[0].header.body, want, sizeof want), 0);
  for (std::size_t i = sizeof want; i < DUD_BODY_SIZE; ++i) ASSERT_EQ(frames[0].header.body[i], 0);
  // The one event is the marker's own, so none of the three picture answers raised anything. The
  // empty pending list shows that a silent answer still completes its request.
  EXPECT_EQ(rec.Events().size(), 1u);
  EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).Pending().Count(), 0u);
}

// Checks that the event hands over 948 bytes whatever size the box sends, and that an empty block,
// a refusal and a denial give no block at all.
TEST_F(OtherTest, BoxInformationIsCopiedWholeAndShortRepliesAreZeroFilled) {
  Login();
  const std::vector<std::uint8_t> block = sim.firmware.settings.BoxInfo();
  ASSERT_EQ(block.size(), 948u);
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  Ev e = rec.With(NET_EVT_OTHER_BOX_INFO)[0];
  EXPECT_EQ(e.len, 948);
  EXPECT_EQ(e.data, block);
  EXPECT_STREQ(reinterpret_cast<const char*>(e.data.data() + 32), "127.0.0.1");

  // A shorter block keeps nothing of the one before; a longer one is cut.
  struct Case {
    std::size_t size;
    std::uint8_t fill;
  };
  const Case cases[] = {{500, 0x5A}, {1, 0x11}, {2000, 0x77}};
  // Starts at 1 because the full block above has already raised one event, so the first case waits
  // for the second.
  std::size_t n = 1;
  for (const Case& c : cases) {
    sim.firmware.settings.SetBoxInfo(std::vector<std::uint8_t>(c.size, c.fill));
    ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO, 10000, ++n));
    e = rec.With(NET_EVT_OTHER_BOX_INFO).back();
    ASSERT_EQ(e.len, 948);
    std::vector<std::uint8_t> want(948, 0);
    // 500 bytes of 0x5A must be followed by 448 zeros. For 2000 bytes the minimum stops the fill
    // at 948, which also keeps it inside the vector.
    std::fill(want.begin(), want.begin() + std::min<std::size_t>(c.size, 948), c.fill);
    EXPECT_EQ(e.data, want) << c.size;
  }

  // No block, a refusal or a denial.
  sim.firmware.settings.SetBoxInfo({});
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO_FAIL));
  SimReply refused = WithStatus(DUD_STATUS_DONE_SPECIAL);
  // The refusal carries a full-sized block, so the failure can only come from the status and not
  // from a missing payload.
  refused.payload.assign(948, 1);
  AnswerWith(DUD_OTHER_GET_BOX_INFO, refused);
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO_FAIL, 10000, 2));
  AnswerWith(DUD_OTHER_GET_BOX_INFO, WithStatus(DUD_STATUS_PERMISSION_DENIED));
  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_PERMISSION_DENIED));
  // Four blocks are the first one and the three sizes. The two failures are the empty block and
  // the refusal; the denial adds to neither count.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_BOX_INFO).size(), 4u);
  EXPECT_EQ(rec.With(NET_EVT_OTHER_BOX_INFO_FAIL).size(), 2u);
}

// Sends a settings record, then reads the box information back to see that the box took the values
// over and not just the bytes.
TEST_F(OtherTest, NetworkSettingsChangeWhatTheBoxReports) {
  Login();
  // A static address record as the setup wizard fills it.
  char record[300] = {};
  const std::uint32_t mode = 1;
  std::memcpy(record, &mode, 4);
  // The text fields lie 16 bytes apart, room for the longest dotted IPv4 address of 15 characters
  // and its terminator. The zeroed array keeps the rest of each field zero.
  std::strcpy(record + 68, "127.0.0.77");
  std::strcpy(record + 84, "255.255.255.0");
  std::strcpy(record + 100, "127.0.0.1");
  std::strcpy(record + 116, "127.0.0.53");
  ASSERT_TRUE(mgr->NetSndOtherBoxNetSettingCmd(record, sizeof record));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_NET_SETTING_OK));
  const auto got = sim.firmware.settings.NetSettings();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::vector<std::uint8_t>(record, record + sizeof record));
  EXPECT_EQ(std::uint32_t{FramesOf(DUD_OTHER_BOX_NET_SETTING)[0].header.payloadLen}, 300u);

  ASSERT_TRUE(mgr->NetSndOtherGetBoxInfoCmd());
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_BOX_INFO));
  const auto info = rec.With(NET_EVT_OTHER_BOX_INFO)[0].data;
  // The box information has its own layout: the address moves from record offset 68 to 32, the
  // mask from 84 to 48 and the mode from 0 to 144.
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 32), "127.0.0.77");
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 48), "255.255.255.0");
  EXPECT_EQ(U32At(info.data(), 144), 1u);

  // A record the box cannot read is refused.
  ASSERT_TRUE(mgr->NetSndOtherBoxNetSettingCmd(record, 10));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_NET_SETTING_FAIL));

  // Nothing to send: refused without sending.
  const std::size_t frames = sim.cmd.Frames().size();
  EXPECT_FALSE(mgr->NetSndOtherBoxNetSettingCmd(record, 0));
  EXPECT_FALSE(mgr->NetSndOtherBoxNetSettingCmd(nullptr, 300));
  // Gives a frame sent by mistake time to reach the box before the counts are compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(sim.cmd.Frames().size(), frames);
}

TEST_F(OtherTest, UnaskedMessageAndStrayRepliesOfTheFamily) {
  Login();
  ASSERT_TRUE(boxsim::BoxSettings::SendUnasked(sim.cmd));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_CMD0F));
  EXPECT_EQ(static_cast<std::uint32_t>(rec.With(NET_EVT_OTHER_CMD0F)[0].code), NET_EVT_OTHER);

  // A TV request answered with a code of this family keeps waiting for
  // its own reply.
  const std::uint32_t seq = 5000;
  DUD_HEADER h = DudMakeHeader(DUD_TV_GET_TABLE, seq);
  // Entered straight into the pending list without sending anything, so the box has no real answer
  // for it that could complete the request.
  TZ_NET_Testing::Cmd(*mgr).Pending().AddPending(h, 0, nullptr, -1);
  SimReply stray;
  // The number matches the waiting request but the command does not, so pairing by number alone
  // would wrongly complete it.
  stray.cmd = DUD_OTHER_SET_PORT;
  stray.seq = seq;
  ASSERT_TRUE(sim.cmd.Push(stray));
  // Keep-alive replies and unknown codes of the family raise nothing.
  SimReply keepAlive;
  keepAlive.cmd = DUD_OTHER_KEEP_ALIVE;
  keepAlive.seq = 1;
  ASSERT_TRUE(sim.cmd.Push(keepAlive));
  SimReply unknown;
  unknown.cmd = DudCode(0x08, 0x30);
  unknown.seq = 2;
  ASSERT_TRUE(sim.cmd.Push(unknown));
  // A second unasked message serves as the marker. It is pushed after the three stray replies, so
  // by its event they have been handled, and a total of two events means they raised none.
  ASSERT_TRUE(boxsim::BoxSettings::SendUnasked(sim.cmd));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_CMD0F, 10000, 2));
  EXPECT_EQ(rec.Events().size(), 2u);
  EXPECT_TRUE(TZ_NET_Testing::Cmd(*mgr).FindPending(seq).has_value());
}

// Requests that the box never answers, with a short reply time-out.
TEST(OtherTimeout, UnansweredRequestsRaiseTheirFailures) {
  Recorder rec;
  Recorder::Current() = &rec;
  boxsim::BoxSim sim;
  boxsim::BoxSimOptions opt;
  opt.address = "127.0.0.12";
  opt.lan = false;
  ASSERT_TRUE(sim.Start(opt));
  TZ_NET_Settings s;
  s.rtspConnectPauseMs = 0;
  s.loginPauseMs = 20;
  // Only ordinary requests get the short time-out. Login keeps 10 seconds, so a slow machine does
  // not fail the test before it begins.
  s.replyTimeoutMs = 300;
  s.loginReplyTimeoutMs = 10000;
  s.keepAliveMs = 60000;
  const struct {
    DUD_CMD cmd;
    std::uint32_t subcode;  // 0: ends silently
  } cases[] = {
      {DUD_OTHER_SET_SOURCE, NET_EVT_OTHER_SOURCE_FAIL},
      {DUD_OTHER_SET_PORT, NET_EVT_OTHER_SET_PORT_FAIL},
      {DUD_OTHER_BOX_NET_SETTING, NET_EVT_OTHER_NET_SETTING_FAIL},
      {DUD_OTHER_SET_AV_FORMAT, NET_EVT_OTHER_AV_FORMAT_FAIL},
      {DUD_OTHER_GET_BOX_INFO, NET_EVT_OTHER_BOX_INFO_FAIL},
      {DUD_OTHER_UPDATE, NET_EVT_OTHER_UPDATE_FAIL},
      {DUD_OTHER_SET_VP_PARAM, 0},
  };
  for (const auto& c : cases) sim.firmware.SetAnswer(c.cmd, DUD_STATUS_DONE, true);
  {
    // The manager lives in an inner block, so it is gone before the recorder pointer is cleared
    // below and while the recorder and the box still exist.
    TZ_NET_Manager m(s);
    m.AddUICallBack(&Recorder::OnEvent);
    m.SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.address, opt.address.c_str());
    pm.rtspPort = sim.RtspPort();
    ASSERT_TRUE(m.NetLogin(pm));
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK));
    rec.Clear();
    char record[300] = {};
    char image[10] = {};
    // An announcement is refused when no image is held, so one must be copied in before the update
    // request.
    m.CopyUpdateFile(image, sizeof image);
    ASSERT_TRUE(m.NetSndOtherSetSourceCmd('C', 0));
    ASSERT_TRUE(m.NetSndOtherSetPortCmd(1, 1, 2, 3, 1));
    ASSERT_TRUE(m.NetSndOtherBoxNetSettingCmd(record, sizeof record));
    ASSERT_TRUE(m.NetSndOtherSetAVFormatCmd(25, 0, 4, 1, false, false));
    ASSERT_TRUE(m.NetSndOtherGetBoxInfoCmd());
    ASSERT_TRUE(m.NetSndOtherUpdateVSCmd(sizeof image));
    ASSERT_TRUE(m.NetSndOtherSetVPParamCmd(1, 2, 3, 4));
    // Waits at most 500 times 10 ms, about 5 seconds, for time-outs due after 300 ms. The count is
    // asserted afterwards, so running out of turns fails the test.
    for (int i = 0; i < 500 && TZ_NET_Testing::Cmd(m).Pending().Count() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TZ_NET_Testing::Cmd(m).Pending().Count(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::size_t expected = 0;
    for (const auto& c : cases) {
      if (!c.subcode) continue;
      ++expected;
      const auto e = rec.With(c.subcode);
      ASSERT_EQ(e.size(), 1u) << std::hex << c.subcode;
      EXPECT_EQ(static_cast<std::uint32_t>(e[0].code), NET_EVT_OTHER);
      EXPECT_EQ(e[0].len, 0);
      EXPECT_FALSE(e[0].hasData);
    }
    // Six of the seven cases have an event. An equal total rules out repeated failures and shows
    // that the picture request ended silently.
    EXPECT_EQ(rec.Events().size(), expected);
    // The update's time-out gives the keep-alive back.
    EXPECT_EQ(TZ_NET_Testing::Cmd(m).m_keepAlive.load(), 1);
  }
  Recorder::Current() = nullptr;
}

}  // namespace

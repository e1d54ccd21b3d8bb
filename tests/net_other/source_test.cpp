// Source change against the simulated box: the request's bytes, the box's
// answer as events, refusals with their reason, take-over with the force
// flag, and the new source in the A/V frame headers.
#include <gtest/gtest.h>

#include "other_fixture.h"

namespace {

// Checks each source letter from the request's bytes to the box's state, and then that the video
// stream names the new source as well.
TEST_F(OtherTest, SourceChangeReachesTheBoxAndItsFrames) {
  Login();
  sim.firmware.settings.SetSignal(3, false);
  struct Case {
    char letter;
    int boxSource;
    int signal;
  };
  // Source 3 was set to have no signal, so 'D' expects 0 and the others 1. 'T' comes last because
  // the box starts on source 2, where an earlier 'T' would change nothing.
  const Case cases[] = {{'C', 0, 1}, {'S', 1, 1}, {'D', 3, 0}, {'T', 2, 1}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd(c.letter, 0));
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_OK, 10000, ++n));
    const Ev e = rec.With(NET_EVT_OTHER_SOURCE_OK).back();
    EXPECT_EQ(static_cast<std::uint32_t>(e.code), NET_EVT_OTHER);
    // The length argument carries the signal state here, not a size: there is no data with it.
    EXPECT_EQ(e.len, c.signal);
    EXPECT_FALSE(e.hasData);
    EXPECT_EQ(sim.firmware.settings.Source(), c.boxSource);
    const auto frame = FramesOf(DUD_OTHER_SET_SOURCE).back();
    EXPECT_EQ(frame.header.body[0], static_cast<std::uint8_t>(c.letter));
    // The force flag is a 32-bit word at the odd offset 5, which is why it is read through a copy.
    EXPECT_EQ(U32At(frame.header.body, 5), 0u);
    EXPECT_EQ(std::uint32_t{frame.header.payloadLen}, 0u);
  }

  // The stream reports the source the box switched to.
  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('C', 0));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_OK, 10000, ++n));
  ASSERT_TRUE(mgr->NetPlayLive());
  ASSERT_TRUE(sim.av.WaitConnections(1, 10000));
  sim.av.SendFrame({}, "x", 1);
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_VIDEO_SOURCE));
  // The loop ended on source 2, so 0 in both the event and the query can only come from the switch
  // to 'C'.
  EXPECT_EQ(rec.With(NET_EVT_STATE_VIDEO_SOURCE).back().len, 0);
  EXPECT_EQ(mgr->NetGetCurVideoSourceState(), 0u);
}

TEST_F(OtherTest, SourceHeldByAnotherUserIsTakenOverOnlyWithForce) {
  Login();
  sim.firmware.settings.SetSourceHeld(1);
  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('C', 0));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_FAIL));
  // The failure's length argument gives the reason, here the same 1 the box was set to. The source
  // stays at 2, where it was.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_SOURCE_FAIL)[0].len, 1);
  EXPECT_EQ(sim.firmware.settings.Source(), 2);

  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('C', 1));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_OK));
  EXPECT_EQ(U32At(FramesOf(DUD_OTHER_SET_SOURCE).back().header.body, 5), 1u);
  EXPECT_EQ(sim.firmware.settings.Source(), 0);

  // With a hold of 2 even the force flag does not help: the reason is 2 and the source remains 0
  // from the take-over before.
  sim.firmware.settings.SetSourceHeld(2);
  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('S', 1));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_FAIL, 10000, 2));
  EXPECT_EQ(rec.With(NET_EVT_OTHER_SOURCE_FAIL)[1].len, 2);
  EXPECT_EQ(sim.firmware.settings.Source(), 0);
}

TEST_F(OtherTest, SourceRefusalReasonAndDenial) {
  Login();
  // Any refusal passes the reason at body offset 5 on.
  boxsim::SimReply refusal;
  refusal.status = DUD_STATUS_DONE_SPECIAL;
  // Read as a little-endian 32-bit word, this single byte gives the reason 3.
  refusal.body[5] = 3;
  AnswerWith(DUD_OTHER_SET_SOURCE, refusal);
  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('T', 0));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_OTHER_SOURCE_FAIL));
  EXPECT_EQ(rec.With(NET_EVT_OTHER_SOURCE_FAIL)[0].len, 3);

  refusal.status = DUD_STATUS_PERMISSION_DENIED;
  AnswerWith(DUD_OTHER_SET_SOURCE, refusal);
  ASSERT_TRUE(mgr->NetSndOtherSetSourceCmd('T', 0));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_PERMISSION_DENIED));
  EXPECT_EQ(static_cast<std::uint32_t>(rec.With(NET_EVT_PERMISSION_DENIED)[0].code), NET_EVT_OTHER);
  // The denial carried the same reason byte, yet it adds no second source failure: the status is
  // what selects the event.
  EXPECT_EQ(rec.With(NET_EVT_OTHER_SOURCE_FAIL).size(), 1u);

  // Unknown letters never reach the box.
  const std::size_t sent = FramesOf(DUD_OTHER_SET_SOURCE).size();
  EXPECT_FALSE(mgr->NetSndOtherSetSourceCmd('X', 0));
  // 0x154 is 0x100 plus 0x54, the code of 'T', so narrowing the argument to a char before the
  // check would let it through.
  EXPECT_FALSE(mgr->NetSndOtherSetSourceCmd(0x154, 0));  // 'T' in the low byte only
  EXPECT_EQ(FramesOf(DUD_OTHER_SET_SOURCE).size(), sent);
}

}  // namespace

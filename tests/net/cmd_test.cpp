// The command channel over a real loopback connection to the simulated box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "cmd.h"
#include "fake_owner.h"
#include "net/events.h"
#include "sim/cmd_server.h"

namespace {

using namespace std::chrono_literals;
using boxsim::SimFrame;
using boxsim::SimReply;

struct Dispatched {
  DUD_HEADER header;
  bool hadPayload;
  std::vector<std::uint8_t> payload;
  bool answered;  // the handler took the pending entry
};

class ChannelTest : public ::testing::Test {
 protected:
  // Short waits let the cases that depend on a time-out end quickly. A test that needs other
  // values sets them before StartChannel, which hands settings to the channel.
  void SetUp() override {
    ASSERT_TRUE(sim.Start("127.0.0.1", 0));
    settings.replyTimeoutMs = 3000;
    settings.loginReplyTimeoutMs = 300;
    settings.scanRearmMs = 400;
    settings.cmdRecvWaitMs = 200;
    settings.cmdHeaderWaitMs = 400;
    settings.cmdPayloadWaitMs = 500;
  }
  void TearDown() override {
    // The channel has to go first. Its handlers use m, cv and dispatched, which are declared after
    // cmd and would otherwise be destroyed while its threads could still call Record.
    cmd.reset();
    sim.Stop();
  }

  // Every family from 1 to 15 gets the same recording handler before the threads start, so no
  // early frame is missed. The wait of up to 5 s at the end is for the simulator to count the
  // connection, without which a pushed reply would have no receiver.
  void StartChannel() {
    cmd = std::make_unique<TZ_NET_Cmd>(&owner, settings);
    for (int f = 1; f <= 0x0F; ++f) {
      cmd->SetFamilyHandler(static_cast<std::uint8_t>(f),
                            [this](const std::uint8_t* p, std::uint32_t len, const DUD_HEADER& h,
                                   TZ_NET_Cmd& ch) { Record(p, len, h, ch); });
    }
    pnet::Socket s = pnet::TcpConnect("127.0.0.1", sim.Port(), 5000);
    ASSERT_TRUE(s.valid());
    ASSERT_TRUE(cmd->Start(std::move(s)));
    for (int i = 0; i < 500 && sim.Connections() < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sim.Connections(), 1);
  }

  // Runs as the family handler. The onDispatch hook comes first, so a test can hold up the
  // dispatch there, and TakePending is called before the lock is taken. It returns null when the
  // request is no longer pending, whether it timed out or was never made, and that is what
  // answered reports.
  virtual void Record(const std::uint8_t* p, std::uint32_t len, const DUD_HEADER& h,
                      TZ_NET_Cmd& ch) {
    if (onDispatch) onDispatch(h);
    Dispatched d{h, p != nullptr, {}, false};
    if (p) d.payload.assign(p, p + len);
    d.answered = ch.TakePending(h.seq) != nullptr;
    {
      std::lock_guard lk(m);
      dispatched.push_back(std::move(d));
    }
    cv.notify_all();
  }

  bool WaitDispatched(std::size_t n, std::chrono::milliseconds t = 5000ms) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, t, [&] { return dispatched.size() >= n; });
  }
  std::vector<Dispatched> Got() {
    std::lock_guard lk(m);
    return dispatched;
  }

  TZ_NET_Settings settings;
  FakeOwner owner;
  boxsim::CmdServer sim;
  std::unique_ptr<TZ_NET_Cmd> cmd;
  std::function<void(const DUD_HEADER&)> onDispatch;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Dispatched> dispatched;
};

// A reply that marks the end of a case: the next frame after it must
// still be dispatched whole.
SimReply EndMarker() {
  SimReply r;
  r.cmd = DUD_OTHER_CMD0F;
  r.seq = 999;
  r.status = 203;
  r.payload = {'e', 'n', 'd'};
  return r;
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

// The three commands belong to different families and share one counter: 171, 172, 173. Only the
// login and the table ask for a reply, so two pending entries have to be cleared by the end.
TEST_F(ChannelTest, SequenceNumbersStartAt171WhateverTheFamily) {
  StartChannel();
  std::uint32_t seq = 0;
  ASSERT_TRUE(cmd->SendCommand(DUD_LOGIN, "x", 1, nullptr, 0, true, -1, &seq));
  EXPECT_EQ(seq, 171u);
  ASSERT_TRUE(cmd->SendCommand(DUD_OTHER_KEEP_ALIVE, nullptr, 0, nullptr, 0, false));
  const auto payload = Pattern(300, 1);
  ASSERT_TRUE(cmd->SendCommand(DUD_TV_PUT_TABLE, nullptr, 0, payload.data(), 300, true));
  ASSERT_TRUE(sim.WaitFrames(3, 5000));
  const auto frames = sim.Frames();
  EXPECT_EQ(+frames[0].header.seq, 171u);
  EXPECT_EQ(+frames[0].header.cmd, DUD_LOGIN);
  EXPECT_EQ(frames[0].header.body[0], 'x');
  EXPECT_EQ(+frames[1].header.seq, 172u);
  EXPECT_EQ(+frames[2].header.seq, 173u);
  EXPECT_EQ(frames[2].payload, payload);
  EXPECT_EQ(sim.BadFrames(), 0);
  // The replies (login and table) answered their pending entries.
  ASSERT_TRUE(WaitDispatched(2));
  for (const auto& d : Got()) EXPECT_TRUE(d.answered);
  EXPECT_EQ(cmd->Pending().Count(), 0u);
}

// Each case pushes one reply and then the end marker. What counts is both how the reply itself is
// handled and that the marker still comes out whole, which shows that the parser found the next
// frame boundary.
TEST_F(ChannelTest, StreamSplittingTable) {
  struct Case {
    const char* name;
    SimReply reply;
    bool dispatched;        // the case's frame reaches a handler
    bool withPayload;       // ... with its payload
    std::size_t payloadLen;
    int markerAfterMs = 0;  // pause before the next frame
  };
  auto make = [](std::uint32_t cmd, std::size_t payloadLen) {
    SimReply r;
    r.cmd = cmd;
    r.seq = 500;
    r.payload = Pattern(payloadLen, static_cast<std::uint8_t>(payloadLen));
    return r;
  };
  std::vector<Case> cases;
  {
    SimReply r = make(DUD_TV_GET_TABLE, 1000);
    // The header is 161 bytes. Its second part comes 150 ms later, inside the header wait of 400
    // ms, so the parser has to keep the first 100 bytes.
    r.splitAt = 100;
    r.splitGapMs = 150;
    cases.push_back({"header split 100 + 61", r, true, true, 1000});
  }
  {
    SimReply r = make(DUD_RM_GET_TABLE, 3000);
    r.trickleChunk = 256;
    r.trickleGapMs = 15;
    cases.push_back({"trickled payload", r, true, true, 3000});
  }
  {
    SimReply r = make(DUD_RC_GET_TASKS, 64);
    r.garbage = "garbage DUD1 DU";
    cases.push_back({"garbage before a frame", r, true, true, 64});
  }
  // The family is the top byte of the command, here 0x0B. StartChannel offers a handler for that
  // number too, so it is the channel that drops the frame, not the lack of a handler.
  cases.push_back({"unknown family dropped", make(0x0B01003F, 16), false, false, 0});
  cases.push_back({"zero-length payload", make(DUD_DL_LIST, 0), true, false, 0});
  {
    // One byte over the limit of 262,144. The handler still gets the header, with a null payload,
    // and the bytes must be skipped on the way to the marker.
    SimReply r = make(DUD_OTHER_GET_BOX_INFO, 262145);
    cases.push_back({"oversize declared payload", r, true, false, 0});
  }
  {
    SimReply r = make(DUD_PB_STOP, 0);
    // With 10 of 2000 bytes here, the payload wait of 500 ms runs out and the header is dispatched
    // alone. The marker is held back 900 ms to be clear of that.
    r.declaredLen = 2000;
    r.payload = Pattern(10, 3);  // the rest never comes
    // Everything buffered is dropped after the wait, so the next frame
    // comes after it.
    cases.push_back({"payload that never completes", r, true, false, 0, 900});
  }
  {
    SimReply r = make(DUD_DL_LIST, 262144);
    cases.push_back({"largest payload", r, true, true, 262144});
  }

  StartChannel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lk(m);
      dispatched.clear();
    }
    ASSERT_TRUE(sim.Push(c.reply));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.markerAfterMs));
    ASSERT_TRUE(sim.Push(EndMarker()));
    ASSERT_TRUE(WaitDispatched(c.dispatched ? 2 : 1));
    std::this_thread::sleep_for(50ms);  // nothing else may arrive
    const auto got = Got();
    ASSERT_EQ(got.size(), c.dispatched ? 2u : 1u);
    if (c.dispatched) {
      EXPECT_EQ(+got[0].header.cmd, c.reply.cmd);
      EXPECT_EQ(got[0].hadPayload, c.withPayload);
      if (c.withPayload) EXPECT_EQ(got[0].payload, c.reply.payload);
      else EXPECT_TRUE(got[0].payload.empty());
    }
    // The stream is in step again: the next frame arrives whole.
    EXPECT_EQ(+got.back().header.cmd, DUD_OTHER_CMD0F);
    EXPECT_EQ(got.back().payload, (std::vector<std::uint8_t>{'e', 'n', 'd'}));
  }
}

// A frame is 161 bytes of header and 1000 to 1029 of payload, so the 4096-byte ring has room for
// three. With the first handler blocked the channel must leave the rest in the socket, and after
// the release all 30 have to arrive in order and unchanged.
TEST_F(ChannelTest, FullRingStopsReadingInsteadOfDroppingReplies) {
  settings.cmdRingBytes = 4096;
  settings.cmdPayloadMaxBytes = 2048;
  std::atomic<bool> release{false};
  onDispatch = [&](const DUD_HEADER& h) {
    if (h.seq == 1000) while (!release) std::this_thread::sleep_for(5ms);
  };
  StartChannel();
  // 30 frames of about 1.2 KB each: far more than the ring holds while the
  // first handler is busy.
  std::thread pusher([&] {
    for (std::uint32_t i = 0; i < 30; ++i) {
      SimReply r;
      r.cmd = DUD_RC_GET_TASKS;
      r.seq = 1000 + i;
      r.payload = Pattern(1000 + i, static_cast<std::uint8_t>(i));
      sim.Push(r);
    }
  });
  std::this_thread::sleep_for(300ms);
  release = true;
  pusher.join();
  ASSERT_TRUE(WaitDispatched(30));
  const auto got = Got();
  for (std::uint32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(+got[i].header.seq, 1000 + i);
    EXPECT_EQ(got[i].payload, Pattern(1000 + i, static_cast<std::uint8_t>(i)));
  }
}

// The time-out comes at 200 ms and the reply at 700 ms. The time-out alone decides the result; the
// reply is still dispatched but finds no pending entry and raises nothing.
TEST_F(ChannelTest, LoginTimeoutRaisesFailureOnceAndLateReplyIsIgnored) {
  settings.loginReplyTimeoutMs = 200;
  sim.SetScript([](const SimFrame& f) {
    std::vector<SimReply> out;
    if (f.header.cmd == DUD_LOGIN) {
      SimReply r;
      r.status = 200;
      r.delayMs = 700;  // after the time-out
      out.push_back(r);
    }
    return out;
  });
  StartChannel();
  // With this set, the login time-out also gives the owner -1 as a relay notice.
  cmd->m_relayLookup = 1;
  ASSERT_TRUE(cmd->SendCommand(DUD_LOGIN, nullptr, 0, nullptr, 0, true));
  ASSERT_TRUE(owner.WaitEvent(NET_EVT_LOGIN_FAIL, 5000));
  ASSERT_TRUE(WaitDispatched(1));  // the late reply
  std::this_thread::sleep_for(100ms);
  const auto fails = owner.EventsWith(NET_EVT_LOGIN_FAIL);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].code, static_cast<int>(NET_EVT_LOGIN));
  EXPECT_EQ(fails[0].len, 7);
  EXPECT_FALSE(fails[0].hasData);
  EXPECT_EQ(owner.NetGetNetError(), 7);
  EXPECT_EQ(owner.relayNotices, std::vector<int>{-1});
  EXPECT_FALSE(Got()[0].answered);
  EXPECT_EQ(owner.Events().size(), 1u);
}

// The box answers nothing. Each row gives the event its command raises on time-out and that
// event's len; a subcode of 0 means the command passes without one.
TEST_F(ChannelTest, TimeoutTableEventsAndSilentCommands) {
  settings.replyTimeoutMs = 150;
  sim.SetScript([](const SimFrame&) { return std::vector<SimReply>{}; });
  StartChannel();
  const struct {
    DUD_CMD cmd;
    int subcode;  // 0: none
    int len;
  } cases[] = {
      {DUD_TV_SET_CHANNEL, NET_EVT_TV_SET_CHANNEL_FAIL, 0},
      {DUD_RC_CMD02, NET_EVT_RC_CLOCK_FAIL, 0},
      {DUD_PB_LIVE_BEGIN, NET_EVT_PB_LIVE_FAIL, 2},
      {DUD_OTHER_UPDATE, NET_EVT_OTHER_UPDATE_FAIL, 0},
      {DUD_OTHER_SET_SOURCE, NET_EVT_OTHER_SOURCE_FAIL, 0},
      {DUD_OTHER_SET_VP_PARAM, 0, 0},
      {DUD_RM_LEARN_BEGIN, 0, 0},
  };
  cmd->m_keepAlive = 0;  // an update announcement clears it
  for (const auto& c : cases) ASSERT_TRUE(cmd->SendCommand(c.cmd, nullptr, 0, nullptr, 0, true));
  for (int i = 0; i < 300 && cmd->Pending().Count() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(cmd->Pending().Count(), 0u);
  std::this_thread::sleep_for(50ms);
  const auto events = owner.Events();
  std::size_t expected = 0;
  for (const auto& c : cases) {
    if (!c.subcode) continue;
    ++expected;
    const auto e = owner.EventsWith(c.subcode);
    ASSERT_EQ(e.size(), 1u) << std::hex << c.subcode;
    EXPECT_EQ(e[0].code, static_cast<int>(c.cmd & 0xFF000000u));
    EXPECT_EQ(e[0].len, c.len);
  }
  EXPECT_EQ(events.size(), expected);
  // No reply came, so it is a time-out that has switched the keep-alive on again.
  EXPECT_EQ(cmd->m_keepAlive.load(), 1);
}

TEST_F(ChannelTest, ReplyRacingItsTimeoutHasExactlyOneOutcome) {
  settings.replyTimeoutMs = 40;
  sim.SetScript([](const SimFrame& f) {
    SimReply r;
    // Spreads the replies over 38 to 42 ms around the 40 ms time-out; number 171 gives 171 % 5 = 1
    // and so 39 ms.
    r.delayMs = 38 + static_cast<int>(f.header.seq % 5);
    return std::vector<SimReply>{r};
  });
  StartChannel();
  // One request at a time, so each reply really races its own timer.
  constexpr int kRequests = 40;
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(cmd->SendCommand(DUD_TV_SET_CHANNEL, nullptr, 0, nullptr, 0, true));
    ASSERT_TRUE(WaitDispatched(static_cast<std::size_t>(i + 1)));
  }
  std::this_thread::sleep_for(100ms);
  const int timeouts = static_cast<int>(owner.EventsWith(NET_EVT_TV_SET_CHANNEL_FAIL).size());
  int answered = 0;
  for (const auto& d : Got()) answered += d.answered;
  // An entry taken by both sides would make the sum larger than 40, and one taken by neither would
  // make it smaller.
  EXPECT_EQ(timeouts + answered, kRequests);
  EXPECT_EQ(cmd->Pending().Count(), 0u);
}

// Five progress replies 150 ms apart last 750 ms against a time-out of 300 ms. The scan ends only
// when the box falls silent, a full re-arm period after the last reply.
TEST_F(ChannelTest, ScanProgressRepliesRearmTheTimeout) {
  settings.replyTimeoutMs = 300;
  settings.scanRearmMs = 300;
  sim.SetScript([](const SimFrame& f) {
    std::vector<SimReply> out;
    if (f.header.cmd != DUD_TV_SCAN) return out;
    for (int i = 0; i < 5; ++i) {
      SimReply r;
      r.delayMs = 150;  // 750 ms in all, well past one time-out
      r.body[0] = 1;    // progress
      out.push_back(r);
    }
    return out;
  });
  std::atomic<int> progress{0};
  std::atomic<std::chrono::steady_clock::rep> lastProgress{0};
  StartChannel();
  // Replaces the recording handler for this family. RearmPending leaves the entry in the table
  // with a new time-out, where TakePending would have removed it and no scan end could follow.
  cmd->SetFamilyHandler(DUD_FAMILY_TV, [&](const std::uint8_t*, std::uint32_t, const DUD_HEADER& h,
                                           TZ_NET_Cmd& ch) {
    const auto now = std::chrono::steady_clock::now();
    if (ch.RearmPending(h.seq, ch.Settings().scanRearmMs)) {
      lastProgress = now.time_since_epoch().count();
      ++progress;
    }
  });
  ASSERT_TRUE(cmd->SendCommand(DUD_TV_SCAN, nullptr, 0, nullptr, 0, true));
  ASSERT_TRUE(owner.WaitEvent(NET_EVT_TV_SCAN_END, 10000));
  EXPECT_EQ(progress.load(), 5);
  const auto end = owner.EventsWith(NET_EVT_TV_SCAN_END);
  ASSERT_EQ(end.size(), 1u);
  const std::chrono::steady_clock::time_point last{std::chrono::steady_clock::duration(lastProgress.load())};
  EXPECT_GE(end[0].at - last, 250ms);
}

TEST_F(ChannelTest, ConcurrentSendersGiveWholeFramesWithUniqueNumbers) {
  sim.SetScript([](const SimFrame&) { return std::vector<SimReply>{}; });
  StartChannel();
  constexpr int kThreads = 4, kEach = 60;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each thread puts its number t into the body and uses it as the seed of the payload, so a
        // frame mixed from two senders would not match its pattern. Sizes run up to 9000 bytes: t
        // = 1 and i = 2 give 1 + 1259 = 1260.
        const auto payload = Pattern(static_cast<std::size_t>(1 + (t * 997 + i * 131) % 9000),
                                     static_cast<std::uint8_t>(t));
        if (!cmd->SendCommand(DUD_OTHER_SET_VP_PARAM, &t, sizeof t, payload.data(),
                              static_cast<std::uint32_t>(payload.size()), false))
          ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_TRUE(sim.WaitFrames(kThreads * kEach, 10000));
  EXPECT_EQ(sim.BadFrames(), 0);
  std::set<std::uint32_t> seqs;
  for (const auto& f : sim.Frames()) {
    seqs.insert(+f.header.seq);
    int t;
    std::memcpy(&t, f.header.body, sizeof t);
    ASSERT_EQ(f.payload, Pattern(f.payload.size(), static_cast<std::uint8_t>(t)));
  }
  // 240 different numbers with 171 as the smallest and 410 as the largest leave no gap.
  EXPECT_EQ(seqs.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*seqs.begin(), 171u);
  EXPECT_EQ(*seqs.rbegin(), 170u + kThreads * kEach);
}

TEST_F(ChannelTest, ClosedConnectionIsNoticedOnceAndSendsFail) {
  StartChannel();
  sim.DropConnections();
  ASSERT_TRUE(owner.WaitLinkClosed(5000));
  EXPECT_TRUE(cmd->LinkClosed());
  const std::size_t before = cmd->Pending().Count();
  EXPECT_FALSE(cmd->SendCommand(DUD_TV_SET_CHANNEL, nullptr, 0, nullptr, 0, true));
  EXPECT_EQ(cmd->Pending().Count(), before);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(owner.LinkClosedCount(), 1);
  EXPECT_EQ(cmd->RecvRunFlag(), 1);  // waiting for its stop, not ended on its own
  const auto t0 = std::chrono::steady_clock::now();
  cmd->StopThreads();
  EXPECT_EQ(cmd->RecvRunFlag(), -1);
  EXPECT_EQ(cmd->ParseRunFlag(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2000ms);
}

TEST_F(ChannelTest, StopWakesThreadsWithoutWaitingOutTheirPolls) {
  // A stop that waited for the receive poll would take a minute; the limit below is 5 s.
  settings.cmdRecvWaitMs = 60000;
  StartChannel();
  ASSERT_TRUE(cmd->SendCommand(DUD_LOGIN, nullptr, 0, nullptr, 0, true));  // left pending
  sim.SetScript([](const SimFrame&) { return std::vector<SimReply>{}; });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(cmd->StopThreads());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5000ms);
  EXPECT_EQ(cmd->RecvRunFlag(), -1);
  EXPECT_EQ(owner.LinkClosedCount(), 0);  // our own stop is not a lost link
  // Restart on a new connection: numbering begins again.
  pnet::Socket s = pnet::TcpConnect("127.0.0.1", sim.Port(), 5000);
  // The same object is started again after StopThreads, and its counter goes back to 171.
  ASSERT_TRUE(cmd->Start(std::move(s)));
  std::uint32_t seq;
  ASSERT_TRUE(cmd->SendCommand(DUD_LOGOUT, nullptr, 0, nullptr, 0, false, -1, &seq));
  EXPECT_EQ(seq, 171u);
}

TEST(ChannelNoSocket, SendWithoutConnectionFailsAndLeavesNothingPending) {
  FakeOwner owner;
  TZ_NET_Settings settings;
  TZ_NET_Cmd cmd(&owner, settings);
  DUD_HEADER h = DudMakeHeader(DUD_LOGIN, cmd.NextSequence());
  // The send asks for a reply, so an entry would be due; none may be left when the call fails. The
  // null header in the next call is refused as well, and neither raises an event.
  EXPECT_FALSE(cmd.SendRealCmd(&h, 0, nullptr, true, 1000));
  EXPECT_FALSE(cmd.SendRealCmd(nullptr, 0, nullptr, false, 0));
  EXPECT_EQ(cmd.Pending().Count(), 0u);
  EXPECT_TRUE(owner.Events().empty());
  // The built-in reply time-outs: login, key learning and file requests have longer ones, and a
  // scan starts with 8 s.
  EXPECT_EQ(cmd.ReplyTimeoutFor(DUD_LOGIN), 16000);
  EXPECT_EQ(cmd.ReplyTimeoutFor(DUD_RM_LEARN_KEY), 20000);
  EXPECT_EQ(cmd.ReplyTimeoutFor(DUD_PB_REQUEST_FILE), 32000);
  EXPECT_EQ(cmd.ReplyTimeoutFor(DUD_TV_SCAN), 8000);
}

}  // namespace

// The live A/V receiver: the frame parser fed directly, and the whole path
// from the simulated box streaming the generated H.264/AAC media over a
// real loopback connection to the A/V callback.
#include "manager_fixture.h"

#include "cmd.h"
#include "testmedia/testmedia.h"

namespace {

using namespace std::chrono_literals;

// The defaults give a whole frame in one piece from source 2, channel 0. A value in declared makes
// the header announce that length whatever the size of data, which is how a test gets a header
// that does not match its data.
std::vector<std::uint8_t> Frame(std::uint8_t type, const std::vector<std::uint8_t>& data,
                                std::uint32_t ts = 0, bool last = true, std::uint8_t source = 2,
                                std::uint16_t channel = 0, std::optional<std::uint32_t> declared = {}) {
  boxsim::AvFrameSpec s;
  s.type = type;
  s.timestamp = ts;
  s.lastPiece = last;
  s.declaredLen = declared;
  return boxsim::AvBuildFrame(s, data.data(), static_cast<std::uint32_t>(data.size()), channel, source, 0);
}

// Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15. The values repeat only after 256
// bytes, which makes a lost or shifted stretch show up in a comparison.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

// What the A/V callback is expected to deliver: the time stamp in the first 4 bytes, in host byte
// order, then the data of the pieces in the order given with nothing between them.
std::vector<std::uint8_t> Record(std::uint32_t ts, std::initializer_list<const std::vector<std::uint8_t>*> parts) {
  std::vector<std::uint8_t> r(4);
  std::memcpy(r.data(), &ts, 4);
  for (auto* p : parts) r.insert(r.end(), p->begin(), p->end());
  return r;
}

// The parser without a connection, on a manager that never logs in.
class AvParse : public ::testing::Test {
 public:
  void SetUp() override {
    Recorder::Current() = &rec;
    m.AddUICallBack(&Recorder::OnEvent);
    m.AddUICallAVBack(&Recorder::OnAv);
    // Source 0 is the starting point, so a first frame from source 0 counts as no change and
    // raises no event.
    m.NetSetCurVideoSourceState(0);
  }
  void TearDown() override { Recorder::Current() = nullptr; }
  // An assertion that fails in here ends only this helper, not the test that called it. Bad frames
  // are fed this way too, so the parser has to return true for them as well.
  void Feed(const std::vector<std::uint8_t>& b) {
    ASSERT_TRUE(TZ_NET_Testing::AVLive(m).FeedForTest(b.data(), static_cast<std::uint32_t>(b.size())));
  }
  Recorder rec;
  // Declared after rec and so destroyed before it; the recorder outlives the manager whose
  // callbacks it records.
  TZ_NET_Manager m;
};

// Type 15 pieces are held until one is marked last: 1000 + 70000 + 5 bytes come out as a single
// record with time stamp 40, and 41 and 42 are ignored.
TEST_F(AvParse, VideoPiecesJoinIntoOneRecordWithTheFirstTimeStamp) {
  const auto a = Bytes(1000, 1), b = Bytes(70000, 2), c = Bytes(5, 3), d = Bytes(300, 4);
  Feed(Frame(15, a, 40, false));
  Feed(Frame(15, b, 41, false));
  EXPECT_TRUE(rec.Video().empty());
  Feed(Frame(15, c, 42, true));
  Feed(Frame(15, d, 80, true));  // a one-piece frame
  const auto v = rec.Video();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], Record(40, {&a, &b, &c}));  // lengths above 16 bits delivered whole
  EXPECT_EQ(v[1], Record(80, {&d}));

  // 2044 bytes is the longest audio frame that gets through, 2048 with its time stamp. The one of
  // 2045 bytes is dropped and counted, and the next frame is not affected.
  const auto au = Bytes(2044, 5), big = Bytes(2045, 6);
  Feed(Frame(10, big, 7));
  Feed(Frame(10, au, 8));
  Feed(Frame(26, au, 9));  // audio of a box file played live
  const auto audio = rec.Audio();
  ASSERT_EQ(audio.size(), 2u);
  EXPECT_EQ(audio[0], Record(8, {&au}));
  EXPECT_EQ(TZ_NET_Testing::AVLive(m).DroppedFrames(), 1u);
}

// Each frame header carries source and channel, and for live video an event is raised when one
// differs from the last known value. The second frame changes both, from 0 to 2 and from 0 to 12,
// and the source is reported first.
TEST_F(AvParse, StreamStateEventsInOrder) {
  Feed(Frame(15, Bytes(10, 1), 0, true, 0, 0));
  EXPECT_TRUE(rec.Events().empty());
  Feed(Frame(15, Bytes(10, 1), 0, true, 2, 12));
  Feed(Frame(31, Bytes(10, 1), 0, true, 3, 99));  // box-file video reports nothing
  const auto ev = rec.Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].subcode, static_cast<int>(NET_EVT_STATE_VIDEO_SOURCE));
  EXPECT_EQ(ev[0].len, 2);
  EXPECT_EQ(ev[1].subcode, static_cast<int>(NET_EVT_STATE_TV_CHANNEL));
  EXPECT_EQ(ev[1].len, 12);
}

TEST_F(AvParse, BadFramesClearTheRingWithoutCallbacks) {
  const auto good = Bytes(100, 9);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"header says 600,000 bytes", Frame(15, Bytes(100, 1), 0, true, 2, 0, 600000)},
      {"unknown type", Frame(99, Bytes(100, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto clears = TZ_NET_Testing::AVLive(m).RingClears();
    const auto videos = rec.Video().size();
    auto bytes = c.bytes;
    const auto tail = Frame(15, good, 5, true);  // swallowed by the clear
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    Feed(bytes);
    EXPECT_EQ(TZ_NET_Testing::AVLive(m).RingClears(), clears + 1);
    EXPECT_EQ(TZ_NET_Testing::AVLive(m).RingBytes(), 0u);
    EXPECT_EQ(rec.Video().size(), videos);
    Feed(Frame(15, good, 6, true));  // what comes next is read again
    ASSERT_EQ(rec.Video().size(), videos + 1);
    EXPECT_EQ(rec.Video().back(), Record(6, {&good}));
  }
}

// Two pieces make 400,000 bytes and still fit into 524,288; the third would make 600,000. The
// frame is then given up as a whole: its last piece closes it without a callback, and it adds one
// to the drop count, not one per piece.
TEST_F(AvParse, OversizeVideoFrameIsDroppedAndCounted) {
  const auto piece = Bytes(200000, 1), next = Bytes(10, 2);
  Feed(Frame(15, piece, 1, false));
  Feed(Frame(15, piece, 1, false));
  Feed(Frame(15, piece, 1, false));  // past the 512 KiB record
  Feed(Frame(15, piece, 1, true));
  Feed(Frame(15, next, 2, true));
  ASSERT_EQ(rec.Video().size(), 1u);
  EXPECT_EQ(rec.Video()[0], Record(2, {&next}));
  EXPECT_EQ(TZ_NET_Testing::AVLive(m).DroppedFrames(), 1u);
}

// Without the discard in Stop the 50 bytes of b would be joined to the 100 of a and come out under
// time stamp 1.
TEST_F(AvParse, PartialFrameDoesNotSurviveAStop) {
  const auto a = Bytes(100, 1), b = Bytes(50, 2);
  Feed(Frame(15, a, 1, false));
  TZ_NET_Testing::AVLive(m).Stop();
  Feed(Frame(15, b, 2, true));
  ASSERT_EQ(rec.Video().size(), 1u);
  EXPECT_EQ(rec.Video()[0], Record(2, {&b}));
}

// Frame 11 opens a transfer, 13 carries its data and 14 closes it. The unknown type 77 clears the
// ring in between, so the file may have a hole, and the end is reported once, as failed and
// without data.
TEST_F(AvParse, TransferCutByAClearFailsAndIsNeverComplete) {
  std::uint8_t begin[33] = {0};
  Feed(Frame(11, std::vector<std::uint8_t>(begin, begin + 33)));
  Feed(Frame(13, Bytes(50000, 1)));
  Feed(Frame(77, Bytes(10, 1)));  // the stream loses bytes here
  Feed(Frame(13, Bytes(50000, 2)));
  Feed(Frame(14, {}));
  const auto ends = rec.With(NET_EVT_STATE_FILE_END);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].hasData);
  EXPECT_EQ(ends[0].len, AV_FILE_END_FAILED);
}

// ---- over the connection -------------------------------------------------------------

class AvLive : public ManagerTest {
 public:
  void Play() {
    LoginDirect();
    ASSERT_TRUE(mgr->NetPlayLive());
    ASSERT_TRUE(sim.av.WaitConnections(1, 5000));
  }
  static boxsim::AvMedia Media() {
    boxsim::AvMedia media;
    media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    return media;
  }
};

TEST_F(AvLive, GeneratedMediaArrivesFrameByFrame) {
  settings.bitrateIntervalMs = 200;
  Play();
  const auto media = Media();
  ASSERT_EQ(media.video.size(), 75u);
  ASSERT_EQ(media.audio.size(), 95u);
  boxsim::AvStreamOptions opt;
  opt.realTime = false;
  opt.loops = 1;
  opt.videoPieceBytes = 4000;  // most pictures come in several pieces
  sim.av.StartStream(media, opt);
  ASSERT_TRUE(rec.Wait([&] { return rec.Video().size() == 75 && rec.Audio().size() == 95; }));
  const auto video = rec.Video(), audio = rec.Audio();
  for (std::size_t i = 0; i < video.size(); ++i) {
    std::uint32_t ts;
    std::memcpy(&ts, video[i].data(), 4);
    // Pictures are 40 ms apart, so the last one, number 74, carries 2960.
    EXPECT_EQ(ts, i * 40);
    EXPECT_TRUE(std::equal(video[i].begin() + 4, video[i].end(), media.video[i].begin(),
                           media.video[i].end())) << "picture " << i;
  }
  for (std::size_t i = 0; i < audio.size(); ++i)
    EXPECT_TRUE(std::equal(audio[i].begin() + 4, audio[i].end(), media.audio[i].begin(),
                           media.audio[i].end())) << "audio frame " << i;
  // The bit rate is reported by the first read after its interval.
  std::this_thread::sleep_for(300ms);
  sim.av.SendFrame({}, "x", 1);
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_BITRATE));
  EXPECT_GT(rec.With(NET_EVT_STATE_BITRATE)[0].len, 0);
}

TEST_F(AvLive, ChannelAndSourceChangesFromTheHeaders) {
  Play();
  boxsim::AvMedia media = Media();
  media.audio.clear();
  sim.av.SetSource(2);
  sim.av.SetChannel(5);
  sim.av.StartStream(media, {});
  ASSERT_TRUE(rec.Wait([&] {
    for (auto& e : rec.With(NET_EVT_STATE_TV_CHANNEL)) if (e.len == 5) return true;
    return false;
  }));
  tv_cmd tune;
  tune.type = 0;
  tune.freq = 2100;
  tune.channel_id = 12;
  ASSERT_TRUE(mgr->NetSndTVCmd(tune));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_TV_SET_CHANNEL_OK));
  ASSERT_TRUE(rec.Wait([&] { return mgr->NetGetCurTVChannelID() == 12; }));
  sim.av.SetSource(0);
  ASSERT_TRUE(rec.Wait([&] { return mgr->NetGetCurVideoSourceState() == 0; }));
  const auto src = rec.With(NET_EVT_STATE_VIDEO_SOURCE);
  ASSERT_FALSE(src.empty());
  EXPECT_EQ(src.back().len, 0);
  const auto ch = rec.With(NET_EVT_STATE_TV_CHANNEL);
  ASSERT_EQ(ch.size(), 2u);
  EXPECT_EQ(ch[1].len, 12);
  sim.av.StopStream();
}

TEST_F(AvLive, SilenceGivesNoDataEventsAndKeepAlivesKeepTheirCadence) {
  settings.noAvDataMs = 400;
  settings.keepAliveMs = 200;
  Play();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_NO_AV_DATA, 10000, 2));
  const auto ev = rec.With(NET_EVT_STATE_NO_AV_DATA);
  EXPECT_EQ(ev[0].len, 1);
  // Both lower bounds are 50 ms under the 400 ms setting, as the silence may begin a little before
  // the clock is read.
  EXPECT_GE(ev[0].at - start, 350ms);
  EXPECT_GE(ev[1].at - ev[0].at, 350ms);  // again only after another silent period
  ASSERT_TRUE(rec.Wait([&] { return sim.firmware.KeepAlives().size() >= 4; }));
  const auto ka = sim.firmware.KeepAlives();
  for (std::size_t i = 1; i < ka.size(); ++i) EXPECT_GE(ka[i] - ka[i - 1], 100ms);
}

TEST_F(AvLive, BoxFileTransferReassembles) {
  Play();
  const auto file = Bytes(2500000, 3);
  std::uint8_t info[32];
  for (int i = 0; i < 32; ++i) info[i] = static_cast<std::uint8_t>(0xA0 + i);
  ASSERT_TRUE(sim.av.SendFile(file, 60000, info));
  ASSERT_TRUE(rec.WaitEvent(NET_EVT_STATE_FILE_END, 10000, 2));
  const auto begin = rec.With(NET_EVT_STATE_FILE_BEGIN);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0].data, std::vector<std::uint8_t>(info, info + 32));
  const auto blocks = rec.With(NET_EVT_STATE_FILE_BLOCK);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_GE(blocks[0].len, 1048576);
  EXPECT_GE(blocks[1].len, 2 * 1048576);
  const auto ends = rec.With(NET_EVT_STATE_FILE_END);
  // Success raises two end events: first the rest after two full blocks, 2,500,000 - 2 * 1,048,576
  // = 402,848, then one with no data and len 0.
  EXPECT_EQ(ends[0].len, 402848);
  EXPECT_FALSE(ends[1].hasData);
  EXPECT_EQ(ends[1].len, 0);
  EXPECT_TRUE(rec.File() == file);
}

TEST_F(AvLive, TearDownWhileStreamingThenDestroy) {
  Play();
  boxsim::AvStreamOptions opt;
  opt.realTime = false;
  sim.av.StartStream(Media(), opt);
  // More than 100 pictures from media that holds 75, so the box is into a second pass when the
  // tear-down comes.
  ASSERT_TRUE(rec.Wait([&] { return rec.Video().size() > 100; }));
  ASSERT_TRUE(mgr->NetTearDown());
  rec.Close();
  std::this_thread::sleep_for(300ms);
  mgr.reset();
  // Read after the manager is gone, so it covers callbacks that arrive after Close, during the
  // pause and during destruction alike.
  EXPECT_EQ(rec.Late(), 0);
  sim.av.StopStream();
}

}  // namespace

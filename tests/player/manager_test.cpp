// The exported player manager: the program's road of a typical use on the
// generated stream (live view, recording, time-shift pause and resume,
// release) with writers still writing, and the refusals its callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "live_harness.h"
#include "player_suite.h"
#include "platform/base/paths.h"
#include "platform/ui/power.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"

namespace fs = std::filesystem;

namespace {

using namespace live;

std::mutex g_cbLock;
std::vector<int> g_messages;
int RecordingCallback(int msg, int, char*, int) {
  std::lock_guard<std::mutex> lock(g_cbLock);
  g_messages.push_back(msg);
  return 0;
}
int OtherCallback(int, int, char*, int) { return 0; }

class ManagerTest : public live::PlayerSuite<ManagerTest> {
 public:
  static constexpr const char* kFolder = "player_manager";

 protected:
  // Writes through the manager's exports, as the program's A/V callback does.
  Feeder FeedThrough(TZ_AV_Manager& m, double seconds, std::uint32_t startMs = 0) {
    return Feeder(m, avfeed::Stream(seconds, true, startMs));
  }
  // The live source as the program sets it up after a login (renderer mode
  // given, so the stand-in renderers are used).
  static long StartLive(TZ_AV_Manager& m, Resolution_ratio size, int timeShift,
                        AV_StreamType type = AV_STREAM_LIVE) {
    m.SetResolution(size, 0);
    AV_RenderMode mode = AV_RENDER_VMR9;
    m.SetRenderMode(0, mode);
    m.SetTimeShiftState(timeShift, type);
    return m.CreateNetSource();
  }
  static int State(TZ_AV_Manager& m) {
    AV_RunState s = AV_STATE_NONE;
    return m.GetAVState(s) == 0 ? s : -1;
  }

};

TEST_F(ManagerTest, RoadOfATypicalUse) {
  power_.changes = 0;
  auto m_ = std::make_unique<TZ_AV_Manager>();
  TZ_AV_Manager& m = *m_;
  EXPECT_FALSE(power_.screenSaverActive);
  ASSERT_EQ(1, m.CallBackFunc(RecordingCallback));
  EXPECT_EQ(0, m.CallBackFunc(nullptr));  // the earlier one stays
  EXPECT_EQ(0, m.SetResolution(RESOLUTION_4, 0));
  AV_RenderMode mode = AV_RENDER_VMR9;
  EXPECT_EQ(0, m.SetRenderMode(0, mode));
  EXPECT_EQ(0, m.SetTimeShiftState(0, AV_STREAM_LIVE));
  HWND none = nullptr;
  EXPECT_EQ(0, m.SetPlayWnd(none, none));
  ASSERT_EQ(0, m.CreateNetSource());
  EXPECT_EQ(AV_SOURCE_NET, m.GetAVSourceType());

  Feeder feed = FeedThrough(m, 8.0);
  ASSERT_TRUE(WaitFor([&] { return State(m) == AV_STATE_PLAY; })) << "live view never started";
  AV_RenderMode used = AV_RENDER_NONE;
  int firstBuild = -1;
  ASSERT_EQ(0, m.GetRenderMode(used, firstBuild));
  EXPECT_EQ(AV_RENDER_VMR7, used) << "the live graph checks the renderers at its first build";
  EXPECT_EQ(0, firstBuild);

  const fs::path rec = dir_ / "road.mp4";
  ASSERT_EQ(0, m.AVRecord(1, const_cast<wchar_t*>(WideFromPath(rec).c_str()), 0, 0));
  EXPECT_EQ(AV_STATE_RECORD, State(m));
  EXPECT_EQ(E_FAIL, m.AVRecord(1, const_cast<wchar_t*>(WideFromPath(rec).c_str()), 0, 0));
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(0, m.AVRecord(0, nullptr, 0, 0));
  EXPECT_EQ(AV_STATE_PLAY, State(m));
  ASSERT_TRUE(fs::exists(rec));
  EXPECT_GT(fs::file_size(rec), 20000u);

  // Release while the writer keeps writing: the hand-over holds it off.
  const auto t0 = Clock::now();
  EXPECT_EQ(0, m.Release(1));
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_EQ(AV_SOURCE_NONE, m.GetAVSourceType());
  EXPECT_EQ(nullptr, TZ_AV_Testing::NetGraph(m));
  std::uint8_t frame[8] = {};
  EXPECT_EQ(0, m.Video_Write_RingBuffer(frame, sizeof frame, nullptr));
  EXPECT_EQ(0, m.Release(1));
  feed.Stop();
  m_.reset();
  EXPECT_TRUE(power_.screenSaverActive);
  EXPECT_EQ(2, power_.changes);
}

TEST_F(ManagerTest, TimeShiftPausesAndResumesTheLiveView) {
  TZ_AV_Manager m;
  ASSERT_EQ(0, StartLive(m, RESOLUTION_4, 1));
  ASSERT_NE(nullptr, TZ_AV_Testing::NetGraph(m)->TimeShift());
  Feeder feed = FeedThrough(m, 8.0);
  ASSERT_TRUE(WaitFor([&] { return State(m) == AV_STATE_PLAY; }));
  ASSERT_TRUE(WaitFor([&] { return TZ_AV_Testing::NetGraph(m)->FramesPlayed() > 20; }));
  EXPECT_GE(m.TimeShiftPasue(), 0);
  EXPECT_EQ(AV_STATE_PAUSE, State(m));
  std::this_thread::sleep_for(1s);
  const unsigned paused = TZ_AV_Testing::NetGraph(m)->FramesPlayed();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(TZ_AV_Testing::NetGraph(m)->FramesPlayed(), paused + 2) << "pictures went on while paused";
  EXPECT_GE(m.TimeShiftPlay(), 0);
  EXPECT_EQ(AV_STATE_PLAY, State(m));
  EXPECT_TRUE(WaitFor([&] { return TZ_AV_Testing::NetGraph(m)->FramesPlayed() > paused + 10; })) << "no pictures after resume";
  unsigned pos = 0;
  EXPECT_EQ(0, m.GetTSPlayPos(pos));
  EXPECT_EQ(0, m.Release(1));
}

int RebuildNotices() {
  std::lock_guard<std::mutex> lock(g_cbLock);
  return static_cast<int>(std::count(g_messages.begin(), g_messages.end(), TZ_UI_MSG_REBUILD_NET_GRAPH));
}

// The program answers a rebuild notice with ReBuildNetGraph: when the box's
// pictures differ from the stored size class, the rebuilt graph takes the
// stream's size (re-applying the class would only repeat the notice), and
// pictures that fail to decode before the first key frame are no size change.
TEST_F(ManagerTest, RebuildAfterASizeNoticeKeepsTheStreamsSize) {
  {
    std::lock_guard<std::mutex> lock(g_cbLock);
    g_messages.clear();
  }
  TZ_AV_Manager m;
  m.CallBackFunc(RecordingCallback);
  ASSERT_EQ(0, StartLive(m, RESOLUTION_0, 0));  // 176 x 144; the stream is 720 x 576
  // Joined between key frames: the first pictures cannot be decoded.
  std::vector<avfeed::Record> recs = avfeed::Stream(8.0);
  int dropped = 0;
  std::erase_if(recs, [&](const avfeed::Record& r) { return r.video && dropped < 10 && ++dropped > 0; });
  Feeder feed(m, std::move(recs));
  ASSERT_TRUE(WaitFor([] { return RebuildNotices() >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return !TZ_AV_Testing::NetGraph(m)->H264Running(); }));
  ASSERT_GE(m.ReBuildNetGraph(), 0);
  EXPECT_EQ(720, TZ_AV_Testing::NetGraph(m)->PictureWidth());
  EXPECT_EQ(576, TZ_AV_Testing::NetGraph(m)->PictureHeight());
  EXPECT_TRUE(WaitFor([&] { return TZ_AV_Testing::NetGraph(m)->FramesPlayed() > 10; })) << "no pictures after the rebuild";
  EXPECT_EQ(1, RebuildNotices());
  feed.Stop();
  EXPECT_EQ(0, m.Release(1));
}

TEST_F(ManagerTest, RefusalsAndStoredValues) {
  TZ_AV_Manager m;
  AV_RunState s = AV_STATE_NONE;
  EXPECT_EQ(E_FAIL, m.GetAVState(s));
  EXPECT_EQ(0, m.Release(1));
  EXPECT_EQ(E_FAIL, m.SetSound(1001, 0));
  EXPECT_EQ(E_FAIL, m.AVRecord(1, nullptr, 0, 0));
  EXPECT_EQ(E_FAIL, m.FilePlay());
  EXPECT_EQ(E_FAIL, m.FilePause());
  EXPECT_EQ(E_FAIL, m.FileStop());
  double sec = 0;
  EXPECT_EQ(E_FAIL, m.FileGetDuration(sec));
  EXPECT_EQ(E_FAIL, m.ReBuildNetGraph());
  EXPECT_EQ(E_FAIL, m.OnGraphNotify(0, 0));
  AV_RenderMode mode{};
  int first = 0;
  EXPECT_EQ(E_FAIL, m.GetRenderMode(mode, first));
  std::uint8_t frame[8] = {};
  EXPECT_EQ(0, m.Video_Write_RingBuffer(frame, sizeof frame, nullptr));
  EXPECT_EQ(0, m.Audio_Write_RingBuffer(nullptr, 8));
  EXPECT_STREQ(L"接口不存在", m.GetAVErrorInfo(AV_E_NOINTERFACE));
  EXPECT_STREQ(L"hr码不正确", m.GetAVErrorInfo(0));
  EXPECT_EQ(1, m.CallBackFunc(OtherCallback));
  m.SetNetFileDuration(90000);
  EXPECT_EQ(90000, m.GetNetFileDuration());
  EXPECT_EQ(0u, m.RB_GetMaxVideoWritePercent());
  // A file that does not open leaves no file graph behind.
  wchar_t missing[] = L"/nonexistent/file.mp4";
  EXPECT_EQ(AV_E_FILEGRAPH, m.CreateFileSource(missing));
  EXPECT_EQ(AV_SOURCE_NONE, m.GetAVSourceType());
  EXPECT_EQ(E_FAIL, m.FilePlay());
}

// The decode threads sleep until a writer wakes them; nothing in the graph
// looks for records on a timer. Pictures written through the exports, as the
// program's A/V callback writes them, are shown only because those exports
// wake the threads.
TEST_F(ManagerTest, RecordsWrittenThroughTheExportsWakeTheDecodeThreads) {
  TZ_AV_Manager m;
  ASSERT_EQ(0, StartLive(m, RESOLUTION_4, 0));
  CountingRenderer::g_rendered = 0;
  Feeder feed = FeedThrough(m, 3.0);
  EXPECT_TRUE(WaitFor([] { return CountingRenderer::g_rendered.load() >= 60; }))
      << CountingRenderer::g_rendered.load() << " of 75 pictures shown";
  feed.Stop();
  EXPECT_EQ(0, m.Release(1));
}

// A channel change empties the input rings and succeeds with time-shift off,
// on and in net-file mode.
TEST_F(ManagerTest, ChangeChannelEmptiesTheInputRingsInEveryTimeShiftState) {
  struct Row {
    const char* what;
    int on;
    AV_StreamType type;
  };
  for (const Row& row : {Row{"off", 0, AV_STREAM_LIVE}, Row{"live time-shift", 1, AV_STREAM_LIVE},
                         Row{"net file", 0, AV_STREAM_NETFILE}}) {
    SCOPED_TRACE(row.what);
    TZ_AV_Manager m;
    ASSERT_EQ(0, StartLive(m, RESOLUTION_4, row.on, row.type));
    // Two seconds at once: more than the decode side takes at real time.
    for (auto& r : avfeed::Stream(2.0)) {
      if (r.video) m.Video_Write_RingBuffer(r.bytes.data(), static_cast<unsigned>(r.bytes.size()), nullptr);
      else m.Audio_Write_RingBuffer(r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
    }
    if (row.type == AV_STREAM_LIVE && row.on == 0) {
      EXPECT_GT(TZ_AV_Testing::NetGraph(m)->VideoInputRing()->UsedBytes(), 0u) << "nothing left to empty";
    }
    EXPECT_EQ(0, m.ChangeChannel());
    EXPECT_EQ(0u, TZ_AV_Testing::NetGraph(m)->VideoInputRing()->UsedBytes());
    EXPECT_EQ(0u, TZ_AV_Testing::NetGraph(m)->AudioInputRing()->UsedBytes());
    EXPECT_EQ(0, m.Release(1));
  }
}

// Source and channel changes while the writer floods the rings and both
// decode threads run: no picture written before a change is shown after the
// call returns. The writer runs in eras, each looping one of the stream's
// three one-second GOPs (frame numbers 0-24, 25-49, 50-74), so a picture's
// number tells its era. Before change k the writer moves on to era k; every
// picture rendered after change k returned is of era k or of era k + 1, which
// starts before change k + 1 - never of era k - 1.
TEST_F(ManagerTest, EmptiedRingsNeverPlayWhatWasWrittenBefore) {
  const auto aus = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideoCif));
  const auto adts = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  ASSERT_EQ(75u, aus.size());
  ASSERT_FALSE(adts.empty());
  TZ_AV_Manager m;
  ASSERT_EQ(0, StartLive(m, RESOLUTION_1, 0));
  CountingRenderer::ResetNumbers(true);

  std::atomic<int> era{0}, writing{0};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::uint32_t tv = 0, ta = 0;
    int current = -1, k = 0;
    while (!stop.load()) {
      const int e = era.load();
      if (e != current) {
        current = e;
        k = 0;  // each era starts at its GOP's key frame
        writing = e;
      }
      if (tv <= ta) {
        const auto rec = avfeed::MakeRecord(tv, aus[(current % 3) * 25 + k++ % 25]);
        m.Video_Write_RingBuffer(const_cast<std::uint8_t*>(rec.data()), static_cast<unsigned>(rec.size()), nullptr);
        tv += 40;
      } else {
        const auto rec = avfeed::MakeRecord(ta, adts[(ta / 32) % adts.size()]);
        m.Audio_Write_RingBuffer(const_cast<std::uint8_t*>(rec.data()), static_cast<unsigned>(rec.size()));
        ta += 32;
      }
    }
  });
  // A failed wait ends the test, not the program: the writer is joined on
  // every way out.
  struct JoinWriter {
    std::atomic<bool>& stop;
    std::thread& writer;
    ~JoinWriter() {
      stop = true;
      if (writer.joinable()) writer.join();
    }
  } joinWriter{stop, writer};
  auto shownIn = [](int epoch) {
    int n = 0;
    for (const auto& p : CountingRenderer::Numbers()) n += p.epoch == epoch;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return shownIn(0) >= 2; })) << "the stream never played";
  constexpr int kChanges = 30;
  for (int k = 1; k <= kChanges; ++k) {
    era = k;
    ASSERT_TRUE(WaitFor([&] { return writing.load() == k; }));
    EXPECT_EQ(0, k % 2 ? m.ChangeSource() : m.ChangeChannel());
    CountingRenderer::g_epoch = k;
    // The pictures come back within 2 s of a change, however busy the
    // machine: they never wait for good on a sound that comes late.
    ASSERT_TRUE(WaitFor([&] { return shownIn(k) >= 2; }, 2s)) << "nothing played within 2 s of change " << k;
  }
  stop = true;
  writer.join();
  CountingRenderer::g_readNumbers = false;

  int stale = 0, unread = 0;
  for (const auto& p : CountingRenderer::Numbers()) {
    if (p.number < 0 || p.number > 74) {
      ++unread;
      continue;
    }
    const int gop = p.number / 25;
    if (p.epoch > 0 && gop != p.epoch % 3 && gop != (p.epoch + 1) % 3) ++stale;
  }
  EXPECT_EQ(0, stale) << "pictures written before a change were shown after it";
  EXPECT_EQ(0, unread);
  EXPECT_EQ(0, m.Release(1));
}


// A box may send B-frames: the decoder gives each picture one or more units
// after its own, in the order they show. Each picture still goes on the
// sound's time line by its own unit's time stamp, not by the stamp of the
// unit that was fed last: its media time is that stamp, the pictures follow
// each other 40 ms apart, and the flash-and-beep stream's flashes come on
// their own seconds, where their beeps are.
TEST_F(ManagerTest, LivePicturesWithBFramesGoByTheirOwnTimeStamps) {
  const auto units = testmedia::FlashBeepBFramePictures();
  const auto sound = testmedia::FlashBeepSound();
  if (units.empty() || sound.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  using Taken = CountingRenderer::Taken;
  auto flashes = [](const std::vector<Taken>& taken) {
    std::vector<const Taken*> out;
    for (std::size_t i = 0; i < taken.size(); ++i)
      if (taken[i].light && (i == 0 || !taken[i - 1].light)) out.push_back(&taken[i]);
    return out;
  };
  CountingRenderer::KeepPictures(true);
  TZ_AV_Manager m;
  ASSERT_EQ(0, StartLive(m, RESOLUTION_4, 0));
  constexpr std::uint32_t kFirst = 5000;  // the stream's first time stamp
  Feeder feed(m, avfeed::TimedStreamOf(8.0, units, sound, kFirst));
  const bool four = WaitFor([&] { return flashes(CountingRenderer::Pictures()).size() >= 4 || feed.Done(); }, 30s);
  EXPECT_EQ(0, m.Release(1));
  feed.Stop();
  const std::vector<Taken> taken = CountingRenderer::Pictures();
  CountingRenderer::KeepPictures(false);
  ASSERT_TRUE(four && flashes(taken).size() >= 4) << flashes(taken).size() << " flashes in " << taken.size()
                                                  << " pictures";

  constexpr LONGLONG kMs = 10000;
  auto atKeyFrame = [&](const Taken& t) { return (t.media / kMs - kFirst) % 1000 == 0; };
  std::string steps;  // the steps that are not one picture's 40 ms
  // Each picture is placed where the sound of its own stamp plays: running
  // time and stamp one fixed distance apart (those shown at once at the
  // start have no running time).
  std::optional<LONGLONG> apart;
  int placed = 0, off = 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const Taken& t = taken[i];
    if (i > 0 && t.media - taken[i - 1].media != 40 * kMs) {
      // A sound that came late on a busy machine stops the graph: it starts
      // again at a later key frame, on running times of its own.
      if (t.media > taken[i - 1].media && atKeyFrame(t)) apart.reset();
      else if (steps.size() < 400)
        steps += " " + std::to_string(taken[i - 1].media / kMs) + " -> " + std::to_string(t.media / kMs);
    }
    if (t.start < 0) continue;
    ++placed;
    if (!apart) apart = t.start - t.media;
    if (std::abs(t.start - t.media - *apart) > kMs) ++off;
  }
  EXPECT_EQ("", steps) << "pictures out of their order or not by their own stamps";
  for (const Taken* f : flashes(taken)) {
    const LONGLONG at = f->media / kMs - kFirst;
    EXPECT_EQ(0, at % 1000) << "a flash stamped " << at << " ms into the stream";
  }
  EXPECT_GT(placed, 0) << "no picture was placed on the sound";
  EXPECT_EQ(0, off) << "pictures placed off their own stamp";
}

}  // namespace

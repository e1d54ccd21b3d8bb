// The live graph fed like the network library feeds it: frame records written
// into its input rings at real time, decoded on its two threads and rendered
// by stand-in renderers (no window system, so this runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "TZ_AV_SourceFilter.h"
#include "live_harness.h"

namespace {

using namespace live;

class NetGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { UseStandInRenderers(); }
  static void TearDownTestSuite() { RegisterMediaPlatformClasses(); }

  std::unique_ptr<TZ_AV_NetGraph> Make(int cls = 4, TZ_AV_NetGraphSettings s = {}) {
    auto g = std::make_unique<TZ_AV_NetGraph>(&owner_, s);
    EXPECT_EQ(0, g->CreateInputRings());
    EXPECT_EQ(S_OK, g->SetResolution(cls, 0));
    g->SetTimeShiftState(0);
    g->SetOSType(AV_OS_XP);
    return g;
  }

  Owner owner_;
};

TEST_F(NetGraphTest, LiveStreamRunsTheGraphAndRendersPictures) {
  auto g = Make();
  CountingRenderer::g_rendered = 0;
  CountingRenderer::KeepTimes(true);
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  EXPECT_EQ(AV_RENDER_VMR7, g->ChosenRenderMode());  // the check passed the first candidate
  EXPECT_EQ(1, g->AudioConnected());
  EXPECT_EQ(AV_MEDIASUBTYPE_YV12, g->VideoMediaType());
  Feeder feed(g.get(), avfeed::Stream(6.0));
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; })) << "the audio never started the graph";
  ASSERT_TRUE(WaitFor([&] { return CountingRenderer::g_rendered.load() >= 25; }))
      << CountingRenderer::g_rendered.load() << " pictures";
  EXPECT_GE(g->FramesPlayed(), 25u);
  EXPECT_EQ(1, g->AudioFlowing());
  // The pictures follow the stream's clock: 25 of them a second, each placed
  // a picture's time after the one before, give one second of running time.
  // Measured from the 25th picture to the 50th, once the start (placed on
  // sound that may have started late) lies behind, with room for the small
  // steps that keep pictures with their sound and for a loaded sanitizer
  // build, but none for a graph at twice or half the pace.
  ASSERT_TRUE(WaitFor([&] { return CountingRenderer::Times().size() > 50; }))
      << CountingRenderer::Times().size() << " pictures";
  const std::vector<REFERENCE_TIME> at = CountingRenderer::Times();
  const double seconds = static_cast<double>(at[50] - at[25]) / 1e7;
  EXPECT_GT(seconds, 0.75) << "the pictures run ahead of the stream";
  EXPECT_LT(seconds, 1.5) << "the pictures fall behind the stream";
  CountingRenderer::KeepTimes(false);
  EXPECT_EQ(0, owner_.Count(TZ_UI_MSG_REBUILD_NET_GRAPH));
}

// Sound that stops for longer than the graph's gap setting stops the graph;
// when it comes back the graph runs again, its running times from 0, and
// the pictures go on at once on the new sound's time line, not where the
// sound from before the stop would have been by now (seconds ahead).
TEST_F(NetGraphTest, AudioGapStopsTheGraphAndAudioRestartsIt) {
  TZ_AV_NetGraphSettings s;
  s.audioGapMs = 300;
  auto g = Make(4, s);
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  // Four seconds of sound first: the old sound's place on the running times
  // lies that far ahead of the new start.
  auto recs = avfeed::Stream(4.0);
  auto silent = avfeed::Stream(1.5, false, 4000);
  auto again = avfeed::Stream(4.0, true, 5500);
  recs.insert(recs.end(), silent.begin(), silent.end());
  recs.insert(recs.end(), again.begin(), again.end());
  Feeder feed(g.get(), recs);
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 1; })) << "no stop for lack of audio";
  EXPECT_EQ(0, g->GraphStarted());
  EXPECT_EQ(0, g->AudioFlowing());
  // The graph is stopped: whatever is rendered from here on came after the
  // restart.
  CountingRenderer::g_rendered = 0;
  CountingRenderer::KeepTimes(true);
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; })) << "audio did not restart the graph";
  // A second of pictures, within the four seconds of sound that came back.
  const bool flowing = WaitFor([&] { return CountingRenderer::g_rendered.load() >= 25 || feed.Done(); });
  const int rendered = CountingRenderer::g_rendered.load();
  const std::vector<REFERENCE_TIME> at = CountingRenderer::Times();
  CountingRenderer::KeepTimes(false);
  EXPECT_TRUE(flowing && rendered >= 25) << rendered << " pictures after the restart";
  // Those shown at once at the start have no running time; the first one
  // placed on the sound goes where the new sound begins (within two seconds
  // of it on a busy machine), not where the old sound left off, near 4 s.
  ASSERT_FALSE(at.empty()) << "no picture placed on the sound after the restart";
  EXPECT_LT(at.front(), 20000000) << "the first picture placed at " << at.front() / 10000 << " ms";
}

TEST_F(NetGraphTest, PictureSizeChangeAsksForARebuildThatTakesTheNewSize) {
  auto g = Make(1);  // 352 x 288 expected, the stream is 720 x 576
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  {
    Feeder feed(g.get(), avfeed::Stream(2.0));
    ASSERT_TRUE(WaitFor([&] { return owner_.Count(TZ_UI_MSG_REBUILD_NET_GRAPH) >= 1; }));
    EXPECT_TRUE(WaitFor([&] { return !g->H264Running(); }));
    EXPECT_EQ(720, g->PictureWidth());
    EXPECT_EQ(576, g->PictureHeight());
  }
  CountingRenderer::g_rendered = 0;
  ASSERT_EQ(S_OK, g->RebuildGraph(0));
  Feeder feed(g.get(), avfeed::Stream(2.0, true, 5000));
  EXPECT_TRUE(WaitFor([&] { return CountingRenderer::g_rendered.load() >= 10; }));
  EXPECT_EQ(1, owner_.Count(TZ_UI_MSG_REBUILD_NET_GRAPH));
}

TEST_F(NetGraphTest, TearDownIsQuickWithAndWithoutAudio) {
  for (bool audio : {true, false}) {
    SCOPED_TRACE(audio);
    auto g = Make();
    ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
    Feeder feed(g.get(), avfeed::Stream(3.0, audio));
    std::this_thread::sleep_for(800ms);
    feed.Stop();  // the manager holds the writers off before it deletes a graph
    const auto t0 = Clock::now();
    g.reset();
    EXPECT_LT(Clock::now() - t0, 1s);
  }
}

// A sound renderer that counts how often the graph runs it and, at one stop
// it is armed for, lets audio arrive and waits until the audio thread took
// it: the moment when that thread would start the graph.
class WatchingAudioRenderer final : public CBaseRenderer {
 public:
  WatchingAudioRenderer() : CBaseRenderer(CLSID_DSoundRender, L"watching audio renderer", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* s) override {
    LONGLONG m0 = 0, m1 = 0;
    if (g_firstMediaMs.load() < 0 && s->GetMediaTime(&m0, &m1) == S_OK) g_firstMediaMs = m0 / 10000;
    return S_OK;
  }
  HRESULT Run(REFERENCE_TIME start) override {
    ++g_runs;
    return CBaseRenderer::Run(start);
  }
  HRESULT Stop() override {
    const HRESULT hr = CBaseRenderer::Stop();
    if (auto f = std::exchange(g_atStop, {})) f();
    return hr;
  }
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return E_INVALIDARG;
    auto* r = new WatchingAudioRenderer();
    r->NonDelegatingAddRef();
    HRESULT hr = r->NonDelegatingQueryInterface(riid, ppv);
    r->NonDelegatingRelease();
    return hr;
  }
  static inline std::atomic<int> g_runs{0};
  static inline std::atomic<long long> g_firstMediaMs{-1};  // the first sound's time stamp
  static inline std::function<void()> g_atStop;
};

// What the box sent before the sound started (the graph's and the sound
// device's start, frames that waited in the network) is stale: the sound
// starts with the newest of it and the pictures with the newest key frame,
// rather than keeping the whole backlog as delay for good.
TEST_F(NetGraphTest, LiveViewStartsAtTheNewestSoundAndKeyFrame) {
  ComRegistry::RegisterBuiltinClass(CLSID_DSoundRender, L"Default DirectSound Device", WatchingAudioRenderer::Create);
  WatchingAudioRenderer::g_firstMediaMs = -1;
  CountingRenderer::ResetNumbers(true);
  auto g = Make();
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  // 1.5 s at once, as after a hold-up, then the stream at its pace.
  auto all = avfeed::Stream(4.0);
  std::vector<avfeed::Record> backlog, live;
  for (auto& r : all) (r.ts < 1500 ? backlog : live).push_back(std::move(r));
  for (auto& r : backlog) {
    if (r.video) g->WriteVideo(r.bytes.data(), static_cast<unsigned>(r.bytes.size()), nullptr);
    else g->WriteAudio(r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
  }
  {
    Feeder feed(g.get(), live);
    ASSERT_TRUE(WaitFor([&] { return !CountingRenderer::Numbers().empty(); })) << "no picture";
    feed.Stop();
  }
  g.reset();
  UseStandInRenderers();
  const int firstPicture = CountingRenderer::Numbers().front().number;
  CountingRenderer::ResetNumbers(false);
  // The sound starts after its threshold and settling time: with the
  // newest record then, not with the first of the backlog.
  EXPECT_GE(WatchingAudioRenderer::g_firstMediaMs.load(), 1400);
  // Key frames every 25 pictures: the one at 1 s, not the one at 0.
  EXPECT_EQ(25, firstPicture);
}

// Audio that reaches the audio thread while the graph is torn down must not
// start the graph again after the tear-down stopped it: the filters are
// removed next, and the threads are still to be joined.
TEST_F(NetGraphTest, TearDownStopIsFinalForTheAudioThread) {
  ComRegistry::RegisterBuiltinClass(CLSID_DSoundRender, L"Default DirectSound Device", WatchingAudioRenderer::Create);
  auto g = Make();
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  ASSERT_EQ(1, g->AudioConnected());
  std::vector<std::vector<std::uint8_t>> audio;
  for (auto& r : avfeed::Stream(0.5))
    if (!r.video) audio.push_back(std::move(r.bytes));
  TZ_AV_NetGraph* graph = g.get();
  bool taken = false;
  WatchingAudioRenderer::g_atStop = [&] {
    unsigned written = 0;  // what the records take in the ring
    for (auto& a : audio) {
      graph->WriteAudio(a.data(), static_cast<unsigned>(a.size()));
      written += ((static_cast<unsigned>(a.size()) + 3) & ~3u) + 4;
    }
    taken = WaitFor([&] { return graph->AudioInputRing()->UsedBytes() < written; }, 5s);
  };
  // Running, as the graph is whenever it has had sound or a rebuild ran it,
  // but with the audio thread still waiting for its start.
  ASSERT_EQ(S_OK, g->Run());
  const int runsBefore = WatchingAudioRenderer::g_runs.load();
  g.reset();
  UseStandInRenderers();
  EXPECT_TRUE(taken) << "the audio thread never took the audio";
  EXPECT_EQ(runsBefore, WatchingAudioRenderer::g_runs.load()) << "the graph ran again after its final stop";
}

}  // namespace

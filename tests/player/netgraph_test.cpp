// The live graph fed like the network library feeds it: frame records written
// into its input rings at real time, decoded on its two threads and rendered
// by stand-in renderers (no window system, so this runs under ThreadSanitizer).
#include <gtest/gtest.h>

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
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  EXPECT_EQ(AV_RENDER_VMR7, g->ChosenRenderMode());  // the check passed the first candidate
  EXPECT_EQ(1, g->AudioConnected());
  EXPECT_EQ(AV_MEDIASUBTYPE_YV12, g->VideoMediaType());
  Feeder feed(g.get(), avfeed::Stream(3.0));
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; })) << "the audio never started the graph";
  ASSERT_TRUE(WaitFor([&] { return CountingRenderer::g_rendered.load() >= 25; }))
      << CountingRenderer::g_rendered.load() << " pictures";
  EXPECT_GE(g->FramesPlayed(), 25u);
  EXPECT_EQ(1, g->AudioFlowing());
  // The pictures follow the stream's clock: 25 pictures take about a second.
  EXPECT_GT(g->SourceFilter()->VideoRunningTime(), 5000000);
  EXPECT_EQ(0, owner_.Count(TZ_UI_MSG_REBUILD_NET_GRAPH));
}

TEST_F(NetGraphTest, AudioGapStopsTheGraphAndAudioRestartsIt) {
  TZ_AV_NetGraphSettings s;
  s.audioGapMs = 300;
  auto g = Make(4, s);
  ASSERT_EQ(S_OK, g->BuildGraph(nullptr, nullptr, AV_RENDER_VMR9));
  auto recs = avfeed::Stream(1.0);
  auto silent = avfeed::Stream(1.5, false, 1000);
  auto again = avfeed::Stream(1.5, true, 2500);
  recs.insert(recs.end(), silent.begin(), silent.end());
  recs.insert(recs.end(), again.begin(), again.end());
  Feeder feed(g.get(), recs);
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 1; })) << "no stop for lack of audio";
  EXPECT_EQ(0, g->GraphStarted());
  EXPECT_EQ(0, g->AudioFlowing());
  ASSERT_TRUE(WaitFor([&] { return owner_.state.load() == 3; })) << "audio did not restart the graph";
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

}  // namespace

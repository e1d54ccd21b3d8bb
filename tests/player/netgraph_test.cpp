// The live graph fed like the network library feeds it: frame records written
// into its input rings at real time, decoded on its two threads and rendered
// by stand-in renderers (no window system, so this runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "TZ_AV_NetGraph.h"
#include "TZ_AV_SourceFilter.h"
#include "avfeed.h"
#include "platform/com/registry.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A windowless renderer stand-in: takes every layout, counts pictures.
class CountingRenderer final : public CBaseRenderer, public IVMRFilterConfig9, public IVMRWindowlessControl9 {
 public:
  CountingRenderer() : CBaseRenderer(CLSID_VideoMixingRenderer9, L"counting renderer", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IVMRFilterConfig || riid == IID_IVMRFilterConfig9)
      return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
    if (riid == IID_IVMRWindowlessControl || riid == IID_IVMRWindowlessControl9)
      return GetInterface(static_cast<IVMRWindowlessControl9*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_YV12 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample*) override {
    ++g_rendered;
    return S_OK;
  }
  HRESULT SetNumberOfStreams(DWORD) override { return S_OK; }
  HRESULT GetNumberOfStreams(DWORD* n) override { return *n = 1, S_OK; }
  HRESULT SetRenderingMode(DWORD) override { return S_OK; }
  HRESULT GetRenderingMode(DWORD* m) override { return *m = VMRMode_Windowless, S_OK; }
  HRESULT GetNativeVideoSize(LONG*, LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT SetVideoPosition(const RECT*, const RECT*) override { return S_OK; }
  HRESULT GetVideoPosition(RECT*, RECT*) override { return E_NOTIMPL; }
  HRESULT SetAspectRatioMode(DWORD) override { return S_OK; }
  HRESULT SetVideoClippingWindow(OAHWND) override { return S_OK; }
  HRESULT RepaintVideo(OAHWND, HDC) override { return S_OK; }
  HRESULT GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
  HRESULT SetBorderColor(COLORREF) override { return S_OK; }

  static inline std::atomic<int> g_rendered{0};
};

HRESULT CreateCounting(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return E_INVALIDARG;
  auto* r = new CountingRenderer();
  r->NonDelegatingAddRef();
  HRESULT hr = r->NonDelegatingQueryInterface(riid, ppv);
  r->NonDelegatingRelease();
  return hr;
}

class Owner final : public TZ_AV_NetGraphOwner {
 public:
  int OwnerRunState() const override { return state.load(); }
  void OwnerSetRunState(int s) override { state = s; }
  int OwnerSourceType() const override { return 1; }
  void OwnerCallback(int msg, int, char*, int) override {
    std::lock_guard<std::mutex> lock(m);
    messages.push_back(msg);
  }
  int Count(int msg) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(messages.begin(), messages.end(), msg));
  }
  std::atomic<int> state{0};
  std::mutex m;
  std::vector<int> messages;
};

// Writes records into the graph's rings at their time stamps.
class Feeder {
 public:
  Feeder(TZ_AV_NetGraph* g, std::vector<avfeed::Record> recs) : g_(g), recs_(std::move(recs)) {
    t_ = std::thread([this] { Run(); });
  }
  ~Feeder() { Stop(); }
  void Stop() {
    stop_ = true;
    if (t_.joinable()) t_.join();
  }
  bool Done() const { return done_.load(); }

 private:
  void Run() {
    const auto t0 = Clock::now();
    const std::uint32_t first = recs_.empty() ? 0 : recs_.front().ts;
    for (const auto& r : recs_) {
      while (!stop_ && Clock::now() < t0 + std::chrono::milliseconds(r.ts - first)) std::this_thread::sleep_for(2ms);
      if (stop_) break;
      if (r.video) g_->WriteVideo(r.bytes.data(), static_cast<unsigned>(r.bytes.size()), nullptr);
      else g_->WriteAudio(r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
    }
    done_ = true;
  }
  TZ_AV_NetGraph* g_;
  std::vector<avfeed::Record> recs_;
  std::atomic<bool> stop_{false}, done_{false};
  std::thread t_;
};

template <class F>
bool WaitFor(F&& f, std::chrono::milliseconds limit = 10s) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return f();
}

class NetGraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ComRegistry::RegisterBuiltinClass(CLSID_VideoMixingRenderer, L"Video Mixing Renderer 7", CreateCounting);
    ComRegistry::RegisterBuiltinClass(CLSID_VideoMixingRenderer9, L"Video Mixing Renderer 9", CreateCounting);
    ComRegistry::RegisterBuiltinClass(CLSID_DSoundRender, L"Default DirectSound Device", CreateNullAudioRenderer);
  }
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

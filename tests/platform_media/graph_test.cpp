// The graph manager: pacing, end of stream, seeking, events and thread safety.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/com/com.h"
#include "platform/media/graph.h"
#include "platform/media/refclock.h"
#include "platform/media/renderers.h"
#include "platform/ui/recording_window.h"
#include "qt_app.h"
#include "test_filters.h"

namespace {

constexpr UINT kGraphNotify = 0x822;
constexpr REFERENCE_TIME kMs = 10000;

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    win_ = std::make_unique<RecordingWindow>();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    graph_.As(IID_IMediaControl, control_);
    graph_.As(IID_IMediaSeeking, seeking_);
    graph_.As(IID_IMediaEventEx, events_);
    ASSERT_TRUE(control_ && seeking_ && events_);
    ASSERT_EQ(S_OK, events_->SetNotifyWindow(reinterpret_cast<OAHWND>(window().hwnd()), kGraphNotify, 77));
  }
  void TearDown() override {
    if (control_) control_->Stop();
  }

  // A source with one video and one audio pin feeding the two null renderers.
  TestSource* BuildTwoStreams(int count, REFERENCE_TIME duration) {
    auto* src = AddTo(graph_.Get(),
                      new TestSource({{MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YV12)},
                                      {MakeType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)}},
                                     count, duration),
                      L"source");
    for (CLSID c : {CLSID_NullRenderer, CLSID_NullAudioRenderer}) {
      ComPtr<IBaseFilter> r;
      EXPECT_EQ(S_OK, CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void**>(&r)));
      EXPECT_EQ(S_OK, graph_->AddFilter(r.Get(), c == CLSID_NullRenderer ? L"video out" : L"audio out"));
    }
    EXPECT_EQ(S_OK, graph_->Render(src->Pin(0)));
    EXPECT_EQ(S_OK, graph_->Render(src->Pin(1)));
    return src;
  }

  // Drains the queue; returns how many EC_COMPLETE it held.
  int DrainCompletes() {
    int n = 0;
    LONG code;
    LONG_PTR p1, p2;
    while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) n += code == EC_COMPLETE;
    return n;
  }

  std::unique_ptr<RecordingWindow> win_;
  RecordingWindow& window() { return *win_; }
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IMediaSeeking> seeking_;
  ComPtr<IMediaEventEx> events_;
};

TEST_F(GraphTest, FiftySamplesOfFortyMsTakeTwoSecondsAndEndOnce) {
  BuildTwoStreams(50, 40 * kMs);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, control_->Run());
  RecordingWindow::Message m;
  ASSERT_TRUE(window().waitFor(kGraphNotify, 10000, &m));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Paced by the stream clock: never early. A loaded machine may end late,
  // which is no fault of the pacing.
  EXPECT_GE(secs, 1.9);
  EXPECT_EQ(77u, m.wParam);
  // Both renderers finished; one event, one message.
  for (int i = 0; i < 30; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(1, window().count(kGraphNotify));
  EXPECT_EQ(1, DrainCompletes());
  LONGLONG pos = 0, dur = 0;
  seeking_->GetCurrentPosition(&pos);
  seeking_->GetDuration(&dur);
  EXPECT_EQ(2000 * kMs, dur);
  EXPECT_EQ(dur, pos);  // clamped at the end
}

TEST_F(GraphTest, SeekFlushesAndResumesAtTheNewPosition) {
  auto* src = BuildTwoStreams(100, 40 * kMs);
  ComPtr<IBaseFilter> sinkFilter;
  auto* sink = AddTo(graph_.Get(), new TestSink(), L"recording sink");
  // Move the audio stream to the recording sink.
  ComPtr<IBaseFilter> audio;
  graph_->FindFilterByName(L"audio out", &audio);
  graph_->RemoveFilter(audio.Get());
  ASSERT_EQ(S_OK, graph_->ConnectDirect(src->Pin(1), sink->InputPin(), nullptr));

  ASSERT_EQ(S_OK, control_->Run());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 2.1 s with key-frame seeking lands on the key frame at 2.0 s (sample 50).
  LONGLONG target = 2100 * kMs;
  ASSERT_EQ(S_OK, seeking_->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame,
                                         nullptr, AM_SEEKING_NoPositioning));
  EXPECT_EQ(1, src->flushes.load());
  LONGLONG pos = 0;
  seeking_->GetCurrentPosition(&pos);
  EXPECT_GE(pos, 2000 * kMs);
  EXPECT_LT(pos, 2300 * kMs);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto idx = sink->Indices();
  auto flush = std::find(idx.begin(), idx.end(), -1);
  ASSERT_NE(idx.end(), flush);
  ASSERT_NE(idx.end(), flush + 1);
  EXPECT_EQ(50, *(flush + 1));
  // Before the seek it played from the start, in order; after it, on from 50.
  EXPECT_EQ(0, idx.front());
  for (auto it = flush + 2; it != idx.end(); ++it) EXPECT_EQ(*(it - 1) + 1, *it);
  seeking_->GetCurrentPosition(&pos);
  EXPECT_GE(pos, 2200 * kMs);

  // Paused position holds still.
  ASSERT_EQ(S_OK, control_->Pause());
  LONGLONG a = 0, b = 0;
  seeking_->GetCurrentPosition(&a);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  seeking_->GetCurrentPosition(&b);
  EXPECT_EQ(a, b);
  // End of the seeked stream: one completion for the run.
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(window().waitFor(kGraphNotify, 10000));
  EXPECT_EQ(1, DrainCompletes());
}

TEST_F(GraphTest, StateChangesFromManyThreadsStaySound) {
  BuildTwoStreams(400, 5 * kMs);
  std::atomic<bool> go{true};
  auto hammer = [&](int seed) {
    int k = seed;
    while (go) {
      switch (k++ % 5) {
        case 0: control_->Run(); break;
        case 1: control_->Pause(); break;
        case 2: control_->Stop(); break;
        case 3: {
          LONGLONG p = (k % 7) * 100 * kMs;
          seeking_->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
          break;
        }
        default: {
          OAFilterState s;
          control_->GetState(30, &s);
          LONGLONG p;
          seeking_->GetCurrentPosition(&p);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  };
  std::thread a(hammer, 0), b(hammer, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  go = false;
  a.join();
  b.join();
  EXPECT_EQ(S_OK, control_->Stop());
  OAFilterState s = -1;
  control_->GetState(0, &s);
  EXPECT_EQ(State_Stopped, s);
}

TEST_F(GraphTest, FiltersByNameAndRemoval) {
  auto* src = BuildTwoStreams(1, kMs);
  ComPtr<IBaseFilter> f;
  EXPECT_EQ(S_OK, graph_->FindFilterByName(L"source", &f));
  EXPECT_EQ(static_cast<IBaseFilter*>(src), f.Get());
  EXPECT_EQ(VFW_E_NOT_FOUND, graph_->FindFilterByName(L"Source", &f));
  // A second filter under a taken name gets a distinct one.
  auto* extra = AddTo(graph_.Get(), new TestSink(), L"source");
  FILTER_INFO info{};
  extra->QueryFilterInfo(&info);
  if (info.pGraph) info.pGraph->Release();
  EXPECT_NE(std::wstring(L"source"), info.achName);

  // Removing every filter, restarting the enumeration each time, empties the graph.
  int removed = 0;
  for (;;) {
    ComPtr<IEnumFilters> e;
    graph_->EnumFilters(&e);
    IBaseFilter* x = nullptr;
    ULONG n = 0;
    if (e->Next(1, &x, &n) != S_OK) break;
    graph_->RemoveFilter(x);
    x->Release();
    ++removed;
  }
  EXPECT_EQ(4, removed);
  // Nothing to seek or control any more.
  LONGLONG d = 0;
  EXPECT_FALSE(SUCCEEDED(seeking_->GetDuration(&d)));
  EXPECT_EQ(S_OK, control_->Run());
  EXPECT_EQ(S_OK, control_->Stop());
}

// A clock that stands at its first reading until let go (as the sound
// renderer's waits for its sound), then runs.
class HeldClock final : public CBaseFilter, public IReferenceClock {
 public:
  HeldClock() : CBaseFilter(L"held clock", nullptr, &lock_, CLSID_TestSource) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 0; }
  CBasePin* GetPin(int) override { return nullptr; }
  HRESULT GetTime(REFERENCE_TIME* t) override {
    std::lock_guard<std::mutex> lock(m_);
    const REFERENCE_TIME now = SystemClockNow();
    if (!first_) first_ = now;
    *t = running_ ? first_ + (now - from_) : first_;
    return S_OK;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(m_);
    running_ = true;
    from_ = SystemClockNow();
  }

 private:
  CCritSec lock_;
  std::mutex m_;
  REFERENCE_TIME first_ = 0, from_ = 0;
  bool running_ = false;
};

// A sample from before the stream's start (a picture placed before the
// first sound) is due at the start: a clock that waits for its sound holds
// it as it holds the others.
TEST_F(GraphTest, ASampleFromBeforeTheStartWaitsForAClockThatHolds) {
  auto* clock = AddTo(graph_.Get(), new HeldClock(), L"clock");
  auto* src = AddTo(graph_.Get(), new ManualSource(MakeType(MEDIATYPE_Video, MEDIASUBTYPE_YV12), 64), L"src");
  auto* sink = AddTo(graph_.Get(), new TestSink(), L"sink");
  ASSERT_EQ(S_OK, graph_->ConnectDirect(src->Pin(), sink->InputPin(), nullptr));
  ASSERT_EQ(S_OK, control_->Run());
  std::thread push([&] {
    IMediaSample* s = nullptr;
    if (FAILED(src->Pin()->GetDeliveryBuffer(&s, nullptr, nullptr, 0))) return;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    const int index = 7;
    std::memcpy(p, &index, 4);
    s->SetActualDataLength(4);
    REFERENCE_TIME t0 = -500 * kMs, t1 = -460 * kMs;
    s->SetTime(&t0, &t1);
    src->Pin()->Deliver(s);
    s->Release();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(sink->Indices().empty()) << "shown while the clock held";
  clock->LetGo();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (sink->Indices().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(std::vector<int>{7}, sink->Indices());
  control_->Stop();
  push.join();
}

// What is built in a graph that was emptied (the player checks its video
// renderer with a probe it runs and removes in the graph it then builds the
// file in) starts at its beginning, not where the probe stopped.
TEST_F(GraphTest, WhatIsBuiltInAnEmptiedGraphStartsAtItsBeginning) {
  BuildTwoStreams(50, 40 * kMs);
  ASSERT_EQ(S_OK, control_->Run());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(S_OK, control_->Stop());
  LONGLONG at = 0;
  ASSERT_EQ(S_OK, seeking_->GetCurrentPosition(&at));
  ASSERT_GE(at, 200 * kMs) << "the first build did not run";
  for (;;) {
    ComPtr<IEnumFilters> e;
    graph_->EnumFilters(&e);
    ComPtr<IBaseFilter> x;
    if (e->Next(1, &x, nullptr) != S_OK) break;
    graph_->RemoveFilter(x.Get());
  }
  BuildTwoStreams(50, 40 * kMs);
  ASSERT_EQ(S_OK, control_->Pause());
  ASSERT_EQ(S_OK, seeking_->GetCurrentPosition(&at));
  EXPECT_EQ(0, at);
}

}  // namespace

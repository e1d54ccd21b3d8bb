// Stand-ins for live tests: a windowless video renderer that counts pictures,
// keeps their running times and reads the frame number the test media draws
// into each (no window system, so the tests run under ThreadSanitizer), a feeder that writes frame
// records at their time stamps through the manager's ring writers, and a
// polling wait.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TZ_AV_NetGraph.h"
#include "avfeed.h"
#include "platform/com/registry.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"
#include "player/TZ_AV_Manager.h"

namespace live {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The frame number the test media draws along the bottom left of each
// picture: eight 16x16 blocks, bit 0 first, light for 1. -1 when the
// picture is too small to carry it.
inline int FrameNumberIn(const BYTE* luma, int pitch, int width, int height) {
  if (!luma || width < 128 || height < 16 || pitch < width) return -1;
  const BYTE* row = luma + static_cast<std::size_t>(height - 8) * pitch;
  int n = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (row[bit * 16 + 8] > 128) n |= 1 << bit;
  return n;
}

// A windowless renderer stand-in: takes one layout, counts pictures and, when
// asked, keeps their times and numbers.
class CountingRenderer final : public CBaseRenderer,
                               public IVMRFilterConfig,
                               public IVMRFilterConfig9,
                               public IVMRWindowlessControl,
                               public IVMRWindowlessControl9 {
 public:
  CountingRenderer() : CBaseRenderer(CLSID_VideoMixingRenderer9, L"counting renderer", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
    if (riid == IID_IVMRFilterConfig9) return GetInterface(static_cast<IVMRFilterConfig9*>(this), ppv);
    if (riid == IID_IVMRWindowlessControl) return GetInterface(static_cast<IVMRWindowlessControl*>(this), ppv);
    if (riid == IID_IVMRWindowlessControl9) return GetInterface(static_cast<IVMRWindowlessControl9*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Video && mt->subtype == *g_subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* s) override {
    // The picture is looked at, as a renderer would.
    BYTE* p = nullptr;
    s->GetPointer(&p);
    if (p) g_lastByte = *static_cast<volatile BYTE*>(p);
    if (g_readNumbers.load() && p) {
      const BITMAPINFOHEADER* h = HeaderOfVideoType(&m_pInputPin->CurrentMediaType());
      if (h && h->biHeight != 0 && *g_subtype == MEDIASUBTYPE_YV12) {
        const int height = std::abs(h->biHeight);
        const int pitch = s->GetSize() / height * 2 / 3;
        std::lock_guard<std::mutex> lock(g_numbersLock);
        g_numbers.push_back({FrameNumberIn(p, pitch, h->biWidth, height), g_epoch.load()});
      }
    }
    if (g_keepTimes.load()) {
      REFERENCE_TIME start = 0, stop = 0;
      if (SUCCEEDED(s->GetTime(&start, &stop))) {
        std::lock_guard<std::mutex> lock(g_numbersLock);
        g_times.push_back(start);
      }
    }
    if (g_keepPictures.load() && p) {
      Taken t{-1, -1, false};
      REFERENCE_TIME stop = 0;
      if (FAILED(s->GetTime(&t.start, &stop))) t.start = -1;
      LONGLONG mstop = 0;
      if (FAILED(s->GetMediaTime(&t.media, &mstop))) t.media = -1;
      const BITMAPINFOHEADER* h = HeaderOfVideoType(&m_pInputPin->CurrentMediaType());
      if (h && h->biHeight != 0 && *g_subtype == MEDIASUBTYPE_YV12) {
        const int height = std::abs(h->biHeight);
        const int pitch = s->GetSize() / height * 2 / 3;
        t.light = p[static_cast<std::size_t>(height / 2) * pitch + h->biWidth / 2] > 128;
      }
      std::lock_guard<std::mutex> lock(g_numbersLock);
      g_pictures.push_back(t);
    }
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
  static inline std::atomic<int> g_lastByte{0};
  // With g_readNumbers set, each picture's frame number and the value of
  // g_epoch when it was rendered.
  struct Shown {
    int number;
    int epoch;
  };
  static inline std::atomic<bool> g_readNumbers{false};
  static inline std::atomic<int> g_epoch{0};
  static inline std::mutex g_numbersLock;
  static inline std::vector<Shown> g_numbers;
  static std::vector<Shown> Numbers() {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    return g_numbers;
  }
  static void ResetNumbers(bool read) {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    g_numbers.clear();
    g_epoch = 0;
    g_readNumbers = read;
  }
  // With g_keepTimes set, the running time each picture was placed at, in
  // the order rendered.
  static inline std::atomic<bool> g_keepTimes{false};
  static inline std::vector<REFERENCE_TIME> g_times;
  static std::vector<REFERENCE_TIME> Times() {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    return g_times;
  }
  static void KeepTimes(bool keep) {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    g_times.clear();
    g_keepTimes = keep;
  }
  // With g_keepPictures set, each picture in the order rendered: its running
  // time (-1 when it was to show at once), its media time (the time stamp it
  // was sent with, -1 without) and whether its middle is light (a flash of
  // the flash-and-beep media).
  struct Taken {
    REFERENCE_TIME start;
    LONGLONG media;
    bool light;
  };
  static inline std::atomic<bool> g_keepPictures{false};
  static inline std::vector<Taken> g_pictures;
  static std::vector<Taken> Pictures() {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    return g_pictures;
  }
  static void KeepPictures(bool keep) {
    std::lock_guard<std::mutex> lock(g_numbersLock);
    g_pictures.clear();
    g_keepPictures = keep;
  }
  // The one layout it takes (the tests' graphs use YV12).
  static inline const GUID* g_subtype = &MEDIASUBTYPE_YV12;
};

inline HRESULT CreateCounting(IUnknown* outer, REFIID riid, void** ppv) {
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
  void OwnerSetRunState(int s) override {
    if (state.exchange(s) == 3 && s == 1) ++stops;
  }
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
  std::atomic<int> stops{0};  // the audio ran dry and the graph stopped
  std::mutex m;
  std::vector<int> messages;
};

// Writes records at their time stamps, as the network library hands them in:
// through the manager's exports, as the program's A/V callback does, or
// straight into a graph without a manager through the graph's writers, which
// the exports call.
class Feeder {
 public:
  using WriteFn = std::function<void(bool video, std::vector<std::uint8_t>& bytes)>;
  Feeder(TZ_AV_Manager& m, std::vector<avfeed::Record> recs)
      : Feeder(
            [&m](bool video, std::vector<std::uint8_t>& b) {
              if (video) m.Video_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()), nullptr);
              else m.Audio_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()));
            },
            std::move(recs)) {}
  Feeder(TZ_AV_NetGraph* g, std::vector<avfeed::Record> recs)
      : Feeder(
            [g](bool video, std::vector<std::uint8_t>& b) {
              if (video) g->WriteVideo(b.data(), static_cast<unsigned>(b.size()), nullptr);
              else g->WriteAudio(b.data(), static_cast<unsigned>(b.size()));
            },
            std::move(recs)) {}
  Feeder(WriteFn write, std::vector<avfeed::Record> recs) : write_(std::move(write)), recs_(std::move(recs)) {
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
    for (auto& r : recs_) {
      while (!stop_ && Clock::now() < t0 + std::chrono::milliseconds(r.ts - first)) std::this_thread::sleep_for(2ms);
      if (stop_) break;
      write_(r.video, r.bytes);
    }
    done_ = true;
  }
  WriteFn write_;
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

// Puts the stand-ins in place of the platform's renderers for this process.
inline void UseStandInRenderers() {
  ComRegistry::RegisterBuiltinClass(CLSID_VideoMixingRenderer, L"Video Mixing Renderer 7", CreateCounting);
  ComRegistry::RegisterBuiltinClass(CLSID_VideoMixingRenderer9, L"Video Mixing Renderer 9", CreateCounting);
  ComRegistry::RegisterBuiltinClass(CLSID_DSoundRender, L"Default DirectSound Device", CreateNullAudioRenderer);
}

}  // namespace live

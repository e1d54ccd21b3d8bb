// Small filters for the graph tests: a pushing source with any number of
// output pins and seeking, and a renderer that records what reached it.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/filter.h"
#include "platform/media/renderer.h"

inline constexpr CLSID CLSID_TestSource = MakeGuid("5A3E0C11-8F2B-4D6E-A1B3-0D4C5E6F7A81");
inline constexpr CLSID CLSID_TestSink = MakeGuid("5A3E0C11-8F2B-4D6E-A1B3-0D4C5E6F7A82");

// An output pin offering a fixed list of types.
class TestOutPin final : public CBaseOutputPin {
 public:
  TestOutPin(CBaseFilter* f, CCritSec* lock, const wchar_t* name, std::vector<CMediaType> offers, LONG bufSize,
             LONG buffers)
      : CBaseOutputPin(L"test out", f, lock, nullptr, name), offers_(std::move(offers)), bufSize_(bufSize),
        buffers_(buffers) {}

  // Offers match on major type and subtype; alsoAccept matches on subtype alone, whatever the
  // major type. Format details are not compared.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    for (auto& o : offers_)
      if (o.majortype == mt->majortype && o.subtype == mt->subtype) return S_OK;
    for (auto& a : alsoAccept)
      if (a == mt->subtype) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int pos, CMediaType* mt) override {
    if (pos < 0) return E_INVALIDARG;
    // The end of the list is a success code, so a caller must compare with S_OK and not use
    // SUCCEEDED.
    if (pos >= static_cast<int>(offers_.size())) return VFW_S_NO_MORE_ITEMS;
    // Recorded only for a valid position: with three offers, a request for position 3 leaves this
    // at 2.
    lastAsked = pos;
    *mt = offers_[pos];
    return S_OK;
  }
  // The allocator may settle on other values than those requested. More or larger buffers are
  // fine; fewer or smaller ones fail the connection.
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    p->cBuffers = buffers_;
    p->cbBuffer = bufSize_;
    p->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = a->SetProperties(p, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < bufSize_ || actual.cBuffers < buffers_ ? E_FAIL : S_OK;
  }

  // Stays at -1 until an offer has been handed out.
  std::atomic<int> lastAsked{-1};
  std::vector<GUID> alsoAccept;

 private:
  std::vector<CMediaType> offers_;
  LONG bufSize_, buffers_;
};

// FORMAT_None counts as a stated format, so the result is a full type that can be given to
// ConnectDirect, though it carries no format block.
inline CMediaType MakeType(const GUID& major, const GUID& sub) {
  CMediaType mt;
  mt.SetType(&major);
  mt.SetSubtype(&sub);
  mt.SetFormatType(&FORMAT_None);
  mt.SetSampleSize(1);
  return mt;
}

// Pushes `count` samples of `duration` on every pin from its own thread, then
// end of stream. Sample i carries i in its first 4 bytes and as its media
// time; every 10th sample is a key frame.
class TestSource final : public CBaseFilter, public IMediaSeeking {
 public:
  // Each inner list becomes one pin offering those types, named Out0, Out1 and so on. The 64-byte
  // buffers easily hold the 4-byte index that Loop writes.
  TestSource(std::vector<std::vector<CMediaType>> pinTypes, int count, REFERENCE_TIME duration, LONG buffers = 2)
      : CBaseFilter(L"test source", nullptr, &lock_, CLSID_TestSource), count_(count), duration_(duration) {
    int k = 0;
    for (auto& t : pinTypes) {
      std::wstring name = L"Out" + std::to_wstring(k++);
      pins_.emplace_back(new TestOutPin(this, &lock_, name.c_str(), t, 64, buffers));
    }
  }
  ~TestSource() override { StopThread(); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return static_cast<int>(pins_.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? pins_[n].get() : nullptr; }
  // Unlike GetPin this does not check the range, so n must name an existing pin.
  TestOutPin* Pin(int n) { return pins_[n].get(); }

  HRESULT Pause() override {
    // Read before the base call changes the state. Only leaving Stopped starts the thread; pausing
    // a running source must not start a second one.
    bool start = State() == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && start) StartThread();
    return hr;
  }
  HRESULT Stop() override {
    // Set before the base call, so that a loop woken by it does not go on to another sample. The
    // join comes last, when the thread is no longer held waiting for a buffer.
    stop_ = true;
    HRESULT hr = CBaseFilter::Stop();  // decommit wakes a waiting GetDeliveryBuffer
    StopThread();
    return hr;
  }

  // IMediaSeeking (only what the graph uses)
  HRESULT GetCapabilities(DWORD* c) override {
    *c = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    return S_OK;
  }
  HRESULT CheckCapabilities(DWORD*) override { return S_OK; }
  HRESULT IsFormatSupported(const GUID*) override { return S_OK; }
  HRESULT QueryPreferredFormat(GUID*) override { return S_OK; }
  HRESULT GetTimeFormat(GUID*) override { return S_OK; }
  HRESULT IsUsingTimeFormat(const GUID*) override { return S_OK; }
  HRESULT SetTimeFormat(const GUID*) override { return S_OK; }
  HRESULT GetDuration(LONGLONG* d) override {
    *d = count_ * duration_;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* s) override { return GetDuration(s); }
  HRESULT GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
  // Takes the position as absolute and rounds it down to a sample: 2100 ms at 40 ms each gives 52,
  // and key-frame seeking lowers that to 50, or 2000 ms. While stopped it only stores the start
  // for the next run; otherwise it flushes and restarts the thread.
  HRESULT SetPositions(LONGLONG* cur, DWORD flags, LONGLONG*, DWORD) override {
    int index = static_cast<int>(*cur / duration_);
    if (flags & AM_SEEKING_SeekToKeyFrame) index -= index % 10;
    if (flags & AM_SEEKING_ReturnTime) *cur = index * duration_;
    if (State() == State_Stopped) {
      first_ = index;
      return S_OK;
    }
    // Flushing begins before the join because the thread may be blocked in Deliver, and only the
    // flush makes downstream let go of it.
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverBeginFlush();
    stop_ = true;
    StopThread();
    // Flushing ends only after the old thread has finished, so no sample from before the seek can
    // arrive behind the flush.
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverEndFlush();
    ++flushes;
    // Set before the thread starts, since Loop takes its first index and its time origin from it.
    first_ = index;
    StartThread();
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetRate(double) override { return E_NOTIMPL; }
  HRESULT GetRate(double*) override { return E_NOTIMPL; }

  std::atomic<int> flushes{0};

 private:
  void StartThread() {
    // Cleared first, or the new loop would end at once. The previous thread must already be
    // joined, because assigning to a joinable std::thread terminates the program.
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
  }
  // Only waits and does not ask the loop to end; Stop and SetPositions set stop_ beforehand. Does
  // nothing if no thread was started or it was already joined.
  void StopThread() {
    if (thread_.joinable()) thread_.join();
  }
  void Loop() {
    for (int i = first_; i < count_ && !stop_; ++i) {
      for (auto& p : pins_) {
        if (!p->IsConnected()) continue;
        IMediaSample* s = nullptr;
        // Fails when the allocator is decommitted or the pin is flushing; the thread then ends
        // without signalling end of stream.
        if (FAILED(p->GetDeliveryBuffer(&s, nullptr, nullptr, 0))) return;
        BYTE* b = nullptr;
        s->GetPointer(&b);
        std::memcpy(b, &i, 4);
        s->SetActualDataLength(4);
        // Stream time restarts at zero after a seek while the index does not: with first_ at 50
        // and 40 ms samples, sample 50 runs from 0 to 40 ms and sample 51 from 40 to 80 ms.
        REFERENCE_TIME t0 = (i - first_) * duration_, t1 = t0 + duration_;
        s->SetTime(&t0, &t1);
        LONGLONG m0 = i, m1 = i + 1;
        s->SetMediaTime(&m0, &m1);
        s->SetSyncPoint(i % 10 == 0);
        HRESULT hr = p->Deliver(s);
        s->Release();
        if (FAILED(hr)) return;
      }
    }
    // A run cut short by Stop or a seek must not report its end, or the graph could count the
    // stream as complete.
    if (stop_) return;
    for (auto& p : pins_)
      if (p->IsConnected()) p->DeliverEndOfStream();
  }

  CCritSec lock_;
  std::vector<std::unique_ptr<TestOutPin>> pins_;
  int count_;
  REFERENCE_TIME duration_;
  std::atomic<int> first_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Accepts the listed subtypes (any when empty), proposes `proposes`, records
// the index carried by each sample it renders.
class TestSink final : public CBaseRenderer {
 public:
  explicit TestSink(std::vector<GUID> accepts = {}, std::vector<CMediaType> proposes = {})
      : CBaseRenderer(CLSID_TestSink, L"test sink", nullptr), accepts_(std::move(accepts)),
        proposes_(std::move(proposes)) {}

  // Compares subtypes only, so a listed subtype is accepted under any major type.
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (accepts_.empty()) return S_OK;
    for (auto& a : accepts_)
      if (a == mt->subtype) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int pos, CMediaType* mt) override {
    if (pos < 0 || pos >= static_cast<int>(proposes_.size())) return VFW_S_NO_MORE_ITEMS;
    *mt = proposes_[pos];
    return S_OK;
  }
  // Called on the delivering thread while a test may be reading Indices, hence the lock. The
  // sample must hold at least the 4 index bytes.
  HRESULT DoRenderSample(IMediaSample* s) override {
    BYTE* b = nullptr;
    s->GetPointer(&b);
    int i = 0;
    std::memcpy(&i, b, 4);
    std::lock_guard<std::mutex> lock(m_);
    indices_.push_back(i);
    return S_OK;
  }
  void OnBeginFlush() override {
    std::lock_guard<std::mutex> lock(m_);
    indices_.push_back(-1);  // marks the flush
  }
  // Returns a copy, so a test can walk through it while more samples arrive.
  std::vector<int> Indices() {
    std::lock_guard<std::mutex> lock(m_);
    return indices_;
  }

 private:
  std::vector<GUID> accepts_;
  std::vector<CMediaType> proposes_;
  std::mutex m_;
  std::vector<int> indices_;
};

// Adds a filter made with new (no reference yet) to a graph, which then owns it.
template <class F>
F* AddTo(IGraphBuilder* g, F* f, const wchar_t* name) {
  // Holds a reference during AddFilter, so that the filter lives until the graph has its own. The
  // raw pointer returned carries none and is good only while something else keeps the filter,
  // normally the graph.
  ComPtr<IBaseFilter> keep(static_cast<IBaseFilter*>(f));
  g->AddFilter(keep.Get(), name);
  return f;
}

// A source whose pin the test feeds by hand.
class ManualSource final : public CBaseFilter {
 public:
  ManualSource(const CMediaType& type, LONG bufSize)
      : CBaseFilter(L"manual source", nullptr, &lock_, CLSID_TestSource),
        pin_(new TestOutPin(this, &lock_, L"Out", {type}, bufSize, 1)) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  TestOutPin* Pin() { return pin_.get(); }

 private:
  CCritSec lock_;
  std::unique_ptr<TestOutPin> pin_;
};

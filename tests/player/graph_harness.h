// A one-pin push source and a sink that keeps a copy of every sample, for
// driving a filter inside a real graph.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/filter.h"
#include "platform/media/renderer.h"

inline constexpr CLSID CLSID_HarnessSource = MakeGuid("3C1D9A70-5E42-4B8F-9A61-7D2E0F4B8C01");
inline constexpr CLSID CLSID_HarnessSink = MakeGuid("3C1D9A70-5E42-4B8F-9A61-7D2E0F4B8C02");

class PushPin final : public CBaseOutputPin {
 public:
  PushPin(CBaseFilter* f, CCritSec* lock, CMediaType type)
      : CBaseOutputPin(L"push", f, lock, nullptr, L"Out"), type_(std::move(type)) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return mt->majortype == type_.majortype && mt->subtype == type_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int pos, CMediaType* mt) override {
    if (pos < 0) return E_INVALIDARG;
    if (pos > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* a, ALLOCATOR_PROPERTIES* p) override {
    p->cBuffers = 2;
    p->cbBuffer = 1 << 20;
    p->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return a->SetProperties(p, &actual);
  }
  // Copies `bytes` into a sample and delivers it.
  HRESULT Push(const std::vector<std::uint8_t>& bytes, REFERENCE_TIME t) {
    IMediaSample* s = nullptr;
    HRESULT hr = GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    std::memcpy(p, bytes.data(), bytes.size());
    s->SetActualDataLength(static_cast<LONG>(bytes.size()));
    REFERENCE_TIME e = t + 400000;
    s->SetTime(&t, &e);
    s->SetSyncPoint(TRUE);
    hr = Deliver(s);
    s->Release();
    return hr;
  }

 private:
  CMediaType type_;
};

class PushSource final : public CBaseFilter {
 public:
  explicit PushSource(CMediaType type) : CBaseFilter(L"push source", nullptr, &lock_, CLSID_HarnessSource) {
    pin_ = new PushPin(this, &lock_, std::move(type));
  }
  ~PushSource() override { delete pin_; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_ : nullptr; }
  PushPin* Pin() const { return pin_; }

 private:
  CCritSec lock_;
  PushPin* pin_;
};

// Accepts the listed video subtypes (in that order of preference when it
// proposes types) and keeps each sample: its bytes up to the buffer's size
// (or fewer when asked), its actual length and its times.
class CaptureSink final : public CBaseRenderer {
 public:
  struct Sample {
    std::vector<std::uint8_t> bytes;
    LONG actual = 0;
    REFERENCE_TIME start = -1, stop = -1;
  };
  CaptureSink(std::vector<GUID> subtypes, const GUID& major = MEDIATYPE_Video)
      : CBaseRenderer(CLSID_HarnessSink, L"capture sink", nullptr), subtypes_(std::move(subtypes)), major_(major) {}

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (mt->majortype != major_) return VFW_E_TYPE_NOT_ACCEPTED;
    for (auto& s : subtypes_)
      if (s == mt->subtype) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* s) override {
    Sample k;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    k.bytes.assign(p, p + std::min<std::size_t>(keep_, static_cast<std::size_t>(s->GetSize())));
    k.actual = s->GetActualDataLength();
    s->GetTime(&k.start, &k.stop);
    std::lock_guard<std::mutex> lock(m_);
    got_.push_back(std::move(k));
    return S_OK;
  }
  bool WaitsForSampleTimes() const override { return false; }

  std::vector<Sample> Samples() {
    std::lock_guard<std::mutex> lock(m_);
    return got_;
  }
  GUID ConnectedSubtype() { return InputPin()->CurrentMediaType().subtype; }
  // Keeps no more than the first `n` bytes of each sample from now on.
  void KeepOnly(std::size_t n) { keep_ = n; }

 private:
  std::vector<GUID> subtypes_;
  GUID major_;
  std::atomic<std::size_t> keep_{SIZE_MAX};
  std::mutex m_;
  std::vector<Sample> got_;
};

// The overlay mixer of the overlay render mode: passes pictures through
// unchanged to the windowed renderer behind it.
#include <cstring>

#include "platform/media/renderers.h"
#include "platform/media/transform.h"

namespace {

// The format block must yield a bitmap header as well, so video with an unknown or truncated
// format is refused.
bool IsPictureType(const CMediaType* mt) {
  return mt && mt->majortype == MEDIATYPE_Video && HeaderOfVideoType(mt) != nullptr;
}

class OverlayMixer final : public CTransformFilter {
 public:
  explicit OverlayMixer(IUnknown* outer) : CTransformFilter(L"Overlay Mixer", outer, CLSID_OverlayMixer) {}

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    return IsPictureType(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Equality covers the three GUIDs and the format bytes, not the sample size fields.
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    if (!in || !out) return E_POINTER;
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Offers just the input's current type, at position 0, so the output has nothing to propose
  // until the input is connected.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    // Same buffer size as upstream, so the line pitch implied by it stays.
    ALLOCATOR_PROPERTIES up{};
    ComPtr<IMemAllocator> inAlloc;
    // This is the fallback size: a positive buffer size from the input's allocator replaces it,
    // and the constant below steps in if neither gives one.
    LONG size = static_cast<LONG>(m_pInput->CurrentMediaType().GetSampleSize());
    if (SUCCEEDED(m_pInput->GetAllocator(&inAlloc)) && SUCCEEDED(inAlloc->GetProperties(&up)) && up.cbBuffer > 0)
      size = up.cbBuffer;
    if (size <= 0) size = 0xD8000;
    props->cBuffers = 1;
    props->cbBuffer = size;
    props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(props, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant something other than what was asked. A smaller buffer could not take
    // a whole upstream picture, so the connection fails.
    return actual.cbBuffer < size ? E_FAIL : S_OK;
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    // Bounds the copy by what the input holds and the output can take: 1000 bytes into an 800-byte
    // buffer copies 800.
    LONG n = std::min(in->GetActualDataLength(), out->GetSize());
    // Pictures keep their byte layout only when both buffers have the same size.
    if (in->GetSize() != out->GetSize()) n = std::min(n, std::min(in->GetSize(), out->GetSize()));
    std::memcpy(dst, src, static_cast<std::size_t>(n));
    // The sample comes from a pool, so its length must be set to what this picture filled.
    out->SetActualDataLength(n);
    return S_OK;
  }
};

}  // namespace

HRESULT CreateOverlayMixer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto* f = new OverlayMixer(outer);
  f->NonDelegatingAddRef();
  HRESULT hr = f->NonDelegatingQueryInterface(riid, ppv);
  f->NonDelegatingRelease();
  return hr;
}

// Renderers that accept a stream and only keep its pace.
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"

namespace {

// A null major_ accepts every major type. Only the pointer is kept, so the GUID must outlive the
// renderer.
class NullRenderer final : public CBaseRenderer {
 public:
  NullRenderer(REFCLSID clsid, const wchar_t* name, const GUID* major, IUnknown* outer)
      : CBaseRenderer(clsid, name, outer), major_(major) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (major_ && mt->majortype != *major_) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

 private:
  const GUID* major_;
};

// The temporary reference keeps the object alive during the query. If the interface is refused,
// the release drops the last reference and the object goes away; otherwise the caller's new
// reference keeps it.
HRESULT Make(CUnknown* obj, REFIID riid, void** ppv) {
  obj->NonDelegatingAddRef();
  HRESULT hr = obj->NonDelegatingQueryInterface(riid, ppv);
  obj->NonDelegatingRelease();
  return hr;
}

}  // namespace

HRESULT CreateNullRenderer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  return Make(new NullRenderer(CLSID_NullRenderer, L"Null Renderer", nullptr, outer), riid, ppv);
}

HRESULT CreateNullAudioRenderer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // With a major type given, CheckMediaType turns away whatever is not audio.
  return Make(new NullRenderer(CLSID_NullAudioRenderer, L"Null Audio Renderer", &MEDIATYPE_Audio, outer), riid, ppv);
}

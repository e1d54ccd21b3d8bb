// The classes the platform itself serves, registered when the library loads.
#include "platform/com/registry.h"
#include "platform/media/graph.h"
#include "platform/media/refclock.h"
#include "platform/media/renderers.h"

namespace {

HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* c = new CSystemClock();
  // This temporary reference keeps the clock alive through the query. On success the caller's
  // reference is the one that remains; on failure none does.
  c->NonDelegatingAddRef();
  HRESULT hr = c->NonDelegatingQueryInterface(riid, ppv);
  c->NonDelegatingRelease();
  return hr;
}

// The registry takes factories with three arguments, so each of these four wrappers fixes one
// flavour for CreateQtVideoRenderer.
HRESULT Vmr7(IUnknown* o, REFIID r, void** p) { return CreateQtVideoRenderer(VideoRendererFlavour::Vmr7, o, r, p); }
HRESULT Vmr9(IUnknown* o, REFIID r, void** p) { return CreateQtVideoRenderer(VideoRendererFlavour::Vmr9, o, r, p); }
HRESULT Evr(IUnknown* o, REFIID r, void** p) { return CreateQtVideoRenderer(VideoRendererFlavour::Evr, o, r, p); }
HRESULT Windowed(IUnknown* o, REFIID r, void** p) {
  return CreateQtVideoRenderer(VideoRendererFlavour::Windowed, o, r, p);
}

// Describes a filter with a single input pin that renders what it receives. The null subtype
// leaves the record tied to the major type alone.
RegFilter RendererRecord(REFCLSID clsid, const wchar_t* name, DWORD merit, const GUID& major) {
  RegFilter f;
  f.clsid = clsid;
  f.name = name;
  f.merit = merit;
  RegPin in;
  in.name = L"In";
  in.rendered = TRUE;
  in.types.push_back({major, GUID_NULL});
  f.pins.push_back(in);
  return f;
}

}  // namespace

// Registering a class ties its id to a factory, while a filter record describes pins and merit. A
// filter recorded below therefore needs its class registered here under the same id.
void RegisterMediaPlatformClasses() {
  using namespace ComRegistry;
  RegisterBuiltinClass(CLSID_FilterGraph, L"Filter Graph", CreateFilterGraph);
  RegisterBuiltinClass(CLSID_SystemClock, L"System Clock", CreateSystemClock);
  RegisterBuiltinClass(CLSID_VideoMixingRenderer, L"Video Mixing Renderer 7", Vmr7);
  RegisterBuiltinClass(CLSID_VideoMixingRenderer9, L"Video Mixing Renderer 9", Vmr9);
  RegisterBuiltinClass(CLSID_EnhancedVideoRenderer, L"Enhanced Video Renderer", Evr);
  RegisterBuiltinClass(CLSID_VideoRenderer, L"Video Renderer", Windowed);
  RegisterBuiltinClass(CLSID_OverlayMixer, L"Overlay Mixer", CreateOverlayMixer);
  RegisterBuiltinClass(CLSID_DSoundRender, L"Default DirectSound Device", CreatePulseAudioRenderer);
  RegisterBuiltinClass(CLSID_NullRenderer, L"Null Renderer", CreateNullRenderer);
  RegisterBuiltinClass(CLSID_NullAudioRenderer, L"Null Audio Renderer", CreateNullAudioRenderer);
  // Only the default renderers take part in automatic graph building.
  RegisterFilter(RendererRecord(CLSID_VideoRenderer, L"Video Renderer", MERIT_PREFERRED, MEDIATYPE_Video));
  // Both records have equal merit but do not compete, as their major types differ.
  RegisterFilter(RendererRecord(CLSID_DSoundRender, L"Default DirectSound Device", MERIT_PREFERRED, MEDIATYPE_Audio));
}

// Pulled into every program that links the graph (see CMakeLists.txt).
extern "C" void corvane_media_builtins_anchor() {}

namespace {
// The constructor of this global does the registering during load. C++ sets no order between
// globals in different source files, so the registry must not rely on another file's global being
// constructed first. In a static library the linker takes this object file only if something
// refers to a symbol in it, which the anchor function above provides.
struct AutoRegister {
  AutoRegister() { RegisterMediaPlatformClasses(); }
} g_autoRegister;
}  // namespace

/*
 * Builds the filter graph that plays one local file and takes it apart again. Build settles the
 * render mode, adds the renderers, the demuxer and the decoders, and leaves the connecting to
 * RenderFile, which tries filters already in the graph before others; they therefore have to be
 * added first. Playback does not start here: the caller runs the graph once Build has succeeded.
 */
#include "TZ_AV_FileGraph.h"

#include "TZ_AV_GraphUtil.h"
#include "platform/base/log.h"
#include "platform/media/renderers.h"

// The base is constructed before the members, so its graph manager already exists when m_pGB
// copies the pointer. A null path becomes an empty string.
TZ_AV_FileGraph::TZ_AV_FileGraph(const wchar_t* path) : m_pGB(m_pGraphBuilder), m_strPath(path ? path : L"") {}

TZ_AV_FileGraph::~TZ_AV_FileGraph() {
  if (m_pGB) {
    // Stopped before the filters go, because a filter should not leave a graph that is still
    // streaming.
    Stop();
    RemoveAllFilters(m_pGB.Get());
  }
}

HRESULT TZ_AV_FileGraph::Build(HWND videoWindow, HWND notifyWindow, BOOL autoCheck, int renderMode) {
  m_hVideoWnd = videoWindow;
  HRESULT hr = S_OK;
  if (autoCheck) {
    hr = ChooseRenderer(m_nOSType, videoWindow, &m_nChosenMode);
    if (FAILED(hr)) return hr;
    TraceLine("File First Check RenderMode = %ld", static_cast<long>(m_nChosenMode));
  } else {
    m_nChosenMode = renderMode;
  }
  // RenderMode() reports this base field, so it has to follow the mode settled above, probed or
  // given.
  m_nRenderMode = m_nChosenMode;
  if (!m_pGB) return autoCheck ? hr : E_FAIL;
  IGraphBuilder* g = m_pGB.Get();

  // Wrapped in a lambda so that each early return reaches the one clean-up below.
  hr = [&]() -> HRESULT {
    HRESULT r = S_OK;
    switch (m_nChosenMode) {
      case AV_RENDER_VMR7:
        if (FAILED(r = AddFilterByCLSID(g, *RendererOf(AV_RENDER_VMR7).clsid, RendererOf(AV_RENDER_VMR7).name)))
          return r;
        TraceLine("File Create VMR7 Filter Succeeded");
        break;
      case AV_RENDER_VMR9:
        if (FAILED(r = AddFilterByCLSID(g, *RendererOf(AV_RENDER_VMR9).clsid, RendererOf(AV_RENDER_VMR9).name)))
          return r;
        TraceLine("File Create VMR9 Filter Succeeded");
        break;
      case AV_RENDER_EVR:
        if (FAILED(r = AddFilterByCLSID(g, *RendererOf(AV_RENDER_EVR).clsid, RendererOf(AV_RENDER_EVR).name)))
          return r;
        TraceLine("File Enhanced Video Renderer Filter Succeeded");
        break;
      case AV_RENDER_OVERLAY:
        if (FAILED(r = AddFilterByCLSID(g, *RendererOf(AV_RENDER_OVERLAY).clsid, RendererOf(AV_RENDER_OVERLAY).name)))
          return r;
        if (FAILED(r = AddFilterByCLSID(g, CLSID_VideoRenderer, kOverlayRendererName))) return r;
        TraceLine("File Create Overlay Filter Succeeded");
        break;
      default:
        break;  // no renderer of ours: the graph picks its default
    }
    SetVideoWindow(videoWindow);
    if (auto ms = QueryAs<IMediaSeeking>(g, IID_IMediaSeeking)) ms->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    if (auto ev = QueryAs<IMediaEventEx>(g, IID_IMediaEventEx)) {
      ev->SetNotifyWindow(reinterpret_cast<OAHWND>(notifyWindow), WM_GRAPHNOTIFY, 0);
      // Zero flags leave event notification switched on.
      ev->SetNotifyFlags(0);
    }
    if (FAILED(r = AddFilterByCLSID(g, CLSID_DSoundRender, kAudioRendererName))) return r;
    TraceLine("File Default DirectSound Device Succeeded");
    {
      ComPtr<IBaseFilter> sound;
      FindFilterByName(g, kAudioRendererName, &sound);
      // Skipped when the sound renderer does not offer ILiveSound.
      if (auto ahead = QueryAs<ILiveSound>(sound.Get(), IID_ILiveSound)) ahead->SetAhead(TRUE);
    }

    AddFilterByCLSID(g, CLSID_MP4DeMux, L"MP4 DeMux Filter");  // RenderFile may still find a source
    // The picture decoder is required, while a sound decoder that cannot be added does not end the
    // build.
    if (FAILED(AddFilterByCLSID(g, CLSID_TZVideoDecode, L"TZ Video Decode"))) return E_FAIL;
    AddFilterByCLSID(g, CLSID_TZAudioDecode, L"TZ Audio Decode");
    // RenderFile can also return a success code for a partly rendered file, which counts as built.
    return g->RenderFile(m_strPath.c_str(), nullptr);
  }();

  if (FAILED(hr)) {
    Stop();
    RemoveAllFilters(g);
  }
  return hr;
}

/*
 * Drives a DirectShow filter graph for playback: it runs, stops, pauses and seeks, sets the
 * volume, places and repaints the video, saves the current picture and finds a renderer that
 * works. Interfaces are looked up again for every call instead of being kept, so a call acts on
 * the filters the graph holds at that moment. The video methods branch on m_nRenderMode, which has
 * to match the renderer in the graph. ChooseRenderer sets it by trial: TestRenderer builds a small
 * graph, runs it and empties it again. SetVideoWindow comes before the renderer is connected;
 * PlaceVideo then positions the picture.
 */
#include "TZ_AV_DXGraph.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <type_traits>

#include "TZ_AV_GraphUtil.h"
#include "TZ_AV_Log.h"
#include "TZ_AV_SourceFilter.h"
#include "platform/base/file_replace.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/com/com.h"
#include "platform/media/graph.h"
#include "platform/media/renderers.h"

const wchar_t* const kOverlayRendererName = L"Video Renderer Filter";
const wchar_t* const kAudioRendererName = L"Default DirectSound Device";

// An unknown mode gives a null clsid, which TestRenderer turns into E_FAIL before it tries to add
// a filter.
AV_RendererInfo RendererOf(int renderMode) {
  switch (renderMode) {
    case AV_RENDER_VMR7: return {&CLSID_VideoMixingRenderer, L"Video Mixing Renderer 7"};
    case AV_RENDER_VMR9: return {&CLSID_VideoMixingRenderer9, L"Video Mixing Renderer 9"};
    case AV_RENDER_EVR: return {&CLSID_EnhancedVideoRenderer, L"Enhanced Video Renderer"};
    case AV_RENDER_OVERLAY: return {&CLSID_OverlayMixer, L"Overlay Mixer Filter"};
    default: return {nullptr, nullptr};
  }
}

// Fits the largest 4:3 (mode 1) or 16:9 (mode 2) rectangle into W by H and centres it; other modes
// fill the whole area. Mode 2 in 800 x 600 gives height 449 and y = 75, so {0, 75, 800, 524}.
RECT VideoDestination(int ratioMode, LONG W, LONG H) {
  // The factors are floats; the arithmetic is done in double, so 800 / (16/9)
  // truncates to 449.
  const float factor = ratioMode == 1 ? 1.3333334f : ratioMode == 2 ? 1.7777778f : 1.0f;
  LONG width = W, height = H;
  if (factor != 1.0f) {
    const LONG h = static_cast<LONG>(static_cast<double>(W) / factor);
    // Full width would be too tall, so the height limits instead. Mode 2 in 800 x 400: 449 > 400,
    // the width becomes 711 and x = 44, giving {44, 0, 755, 400}.
    if (h > H) {
      width = static_cast<LONG>(static_cast<double>(H) * factor);
      height = H;
    } else {
      width = W;
      height = h;
    }
  }
  const LONG x = static_cast<LONG>((W - width) * 0.5);
  const LONG y = static_cast<LONG>((H - height) * 0.5);
  return RECT{x, y, x + width, y + height};
}

namespace {

// Asks the graph object itself, for the control interfaces that the graph manager implements.
// FilterFace below is for those that belong to a renderer filter.
template <class T>
ComPtr<T> Face(IGraphBuilder* g, REFIID iid) {
  return QueryAs<T>(g, iid);
}

// The HRESULT is dropped, so callers have to test the returned pointer for null.
template <class T>
ComPtr<T> FilterFace(IGraphBuilder* g, REFIID iid) {
  ComPtr<T> out;
  FindGraphInterface(g, iid, reinterpret_cast<void**>(&out));
  return out;
}

// The windowless control of the mode's mixing renderer (mode 0 or 1), asked
// for by its own interface and used through the shape both share.
ComPtr<IWindowlessControlBase> Windowless(IGraphBuilder* g, int mode) {
  ComPtr<IWindowlessControlBase> wc;
  if (mode == AV_RENDER_VMR7) {
    ComPtr<IVMRWindowlessControl> c;
    FindGraphInterface(g, IID_IVMRWindowlessControl, reinterpret_cast<void**>(&c));
    wc = c.Get();
  } else {
    ComPtr<IVMRWindowlessControl9> c;
    FindGraphInterface(g, IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&c));
    wc = c.Get();
  }
  return wc;
}

// The EVR hands out its display control as a service through IMFGetService, not by a plain query
// on the filter. Null when either step fails.
ComPtr<IMFVideoDisplayControl> DisplayControl(IGraphBuilder* g) {
  ComPtr<IMFVideoDisplayControl> dc;
  auto service = FilterFace<IMFGetService>(g, IID_IMFGetService);
  if (service) service->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, reinterpret_cast<void**>(&dc));
  return dc;
}

// A handle without a widget gives false and a size of 0 x 0, so a caller that ignores the result
// still reads defined values.
bool ClientSize(HWND window, LONG* w, LONG* h) {
  *w = *h = 0;
  QWidget* widget = WidgetFromHandle(window);
  if (!widget) return false;
  *w = widget->width();
  *h = widget->height();
  return true;
}

OAHWND AsOA(HWND w) { return reinterpret_cast<OAHWND>(w); }

}  // namespace

// A failed creation is not reported here; it leaves m_pGraphBuilder null, which the video methods
// check before they use it.
TZ_AV_DXGraph::TZ_AV_DXGraph() {
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_pGraphBuilder))))
    m_pGraphBuilder.Reset();
}

TZ_AV_DXGraph::~TZ_AV_DXGraph() = default;

// m_nGraphState records the last request that reached the graph: 3 here, 1 in Stop, 2 in Pause,
// whatever the call returned. Success codes other than S_OK, such as S_FALSE while the graph is
// still starting, are passed on, so test the result with SUCCEEDED or FAILED.
HRESULT TZ_AV_DXGraph::Run() {
  auto mc = Face<IMediaControl>(m_pGraphBuilder.Get(), IID_IMediaControl);
  if (!mc) return AV_E_NOINTERFACE;
  HRESULT hr = mc->Run();
  m_nGraphState = 3;
  return FAILED(hr) ? AV_E_RUN : hr;
}

HRESULT TZ_AV_DXGraph::Stop() {
  auto mc = Face<IMediaControl>(m_pGraphBuilder.Get(), IID_IMediaControl);
  if (!mc) return AV_E_NOINTERFACE;
  HRESULT hr = mc->Stop();
  m_nGraphState = 1;
  return FAILED(hr) ? AV_E_STOP : hr;
}

HRESULT TZ_AV_DXGraph::Pause() {
  auto mc = Face<IMediaControl>(m_pGraphBuilder.Get(), IID_IMediaControl);
  if (!mc) return AV_E_NOINTERFACE;
  OAFilterState state = State_Stopped;
  // Only a running graph can be paused. GetState waits up to 30 ms for a pending change; a stopped
  // or already paused graph gives E_FAIL and m_nGraphState stays as it was.
  if (FAILED(mc->GetState(30, &state)) || state != State_Running) return E_FAIL;
  HRESULT hr = mc->Pause();
  m_nGraphState = 2;
  return FAILED(hr) ? AV_E_PAUSE : hr;
}

HRESULT TZ_AV_DXGraph::GetCurrentPosition(double& seconds) {
  auto ms = Face<IMediaSeeking>(m_pGraphBuilder.Get(), IID_IMediaSeeking);
  if (!ms) return AV_E_NOINTERFACE;
  LONGLONG t = 0;
  if (FAILED(ms->GetCurrentPosition(&t))) {
    seconds = -1.0;
    return E_FAIL;
  }
  // Media time counts units of 100 ns, so 25,000,000 becomes 2.5 seconds. A failed query sets
  // -1.0, while a missing interface leaves the argument untouched.
  seconds = static_cast<double>(t) / 1e7;
  return S_OK;
}

HRESULT TZ_AV_DXGraph::SetCurrentPosition(double seconds) {
  auto ms = Face<IMediaSeeking>(m_pGraphBuilder.Get(), IID_IMediaSeeking);
  if (!ms) return AV_E_NOINTERFACE;
  LONGLONG current = static_cast<LONGLONG>(seconds * 1e7);
  // Seeking to a key frame lets decoding start cleanly, but playback may begin somewhat away from
  // the time asked for. The stop position is left unchanged.
  HRESULT hr = ms->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                AM_SEEKING_NoPositioning);
  return FAILED(hr) ? E_FAIL : hr;
}

HRESULT TZ_AV_DXGraph::GetDuration(double& seconds) {
  auto ms = Face<IMediaSeeking>(m_pGraphBuilder.Get(), IID_IMediaSeeking);
  if (!ms) return AV_E_NOINTERFACE;
  LONGLONG d = 0;
  if (FAILED(ms->GetDuration(&d))) {
    seconds = -1.0;
    return E_FAIL;
  }
  seconds = static_cast<double>(d) / 1e7;
  return S_OK;
}

// -10000 is in hundredths of a decibel, that is -100 dB, which DirectShow treats as silence. The
// earlier level is not saved; a caller that wants it back has to pass it to SetVolume.
HRESULT TZ_AV_DXGraph::Mute() {
  auto ba = Face<IBasicAudio>(m_pGraphBuilder.Get(), IID_IBasicAudio);
  if (!ba) return AV_E_NOINTERFACE;
  return FAILED(ba->put_Volume(-10000)) ? AV_E_MUTE : S_OK;
}

// The level uses the DirectShow scale, from -10000 (silence) to 0 (full volume), and is passed on
// without clamping.
HRESULT TZ_AV_DXGraph::SetVolume(LONG level) {
  auto ba = Face<IBasicAudio>(m_pGraphBuilder.Get(), IID_IBasicAudio);
  if (!ba) return AV_E_NOINTERFACE;
  return FAILED(ba->put_Volume(level)) ? E_FAIL : S_OK;
}

// The aspect ratio is decided here alone: SetVideoWindow turns off the renderer's own correction,
// so the whole source picture is stretched to `dest`.
HRESULT TZ_AV_DXGraph::PlaceVideo(int ratioMode, HWND window) {
  LONG W = 0, H = 0;
  ClientSize(window, &W, &H);
  TraceLine("VideoClientRect x = %d y = %d cx = %d cy = %d", 0, 0, static_cast<int>(W), static_cast<int>(H));
  const RECT dest = VideoDestination(ratioMode, W, H);
  if (!m_pGraphBuilder) return AV_E_NOINTERFACE;
  IGraphBuilder* g = m_pGraphBuilder.Get();
  switch (m_nRenderMode) {
    case AV_RENDER_VMR7:
    case AV_RENDER_VMR9: {
      m_rcVideo = dest;
      auto wc = Windowless(g, m_nRenderMode);
      if (!wc) return m_nRenderMode == AV_RENDER_VMR7 ? AV_E_NOINTERFACE : E_FAIL;
      LONG nw = 0, nh = 0, aw = 0, ah = 0;
      if (FAILED(wc->GetNativeVideoSize(&nw, &nh, &aw, &ah))) return E_FAIL;
      const RECT src{0, 0, nw, nh};
      TraceLine("dc.x = %d,dc.y = %d dc.height = %d dc.width= %d", 0, 0, static_cast<int>(nh), static_cast<int>(nw));
      if (FAILED(wc->SetBorderColor(0)) || FAILED(wc->SetVideoPosition(&src, &dest))) return E_FAIL;
      return S_OK;
    }
    case AV_RENDER_EVR: {
      m_rcVideo = dest;
      auto dc = DisplayControl(g);
      if (!dc) return AV_E_NOINTERFACE;
      SIZE native{}, aspect{};
      const MFVideoNormalizedRect src{0.0f, 0.0f, 1.0f, 1.0f};
      // OR-ing the results keeps the failure bit if any call failed, but can mix codes: 0x80004005
      // | 0x80070057 is 0x80074057. Test the result with FAILED, not against one code. The EVR
      // takes its source rectangle as fractions, so the native size is not needed for it.
      HRESULT hr = dc->GetNativeVideoSize(&native, &aspect);
      hr |= dc->SetBorderColor(0);
      hr |= dc->SetVideoPosition(&src, &dest);
      return hr;
    }
    // Other modes have nothing to place here; SetVideoWindow sizes their video window.
    default:
      return S_OK;
  }
}

HRESULT TZ_AV_DXGraph::RePaint(HWND window) {
  if (!m_pGraphBuilder) return AV_E_NOINTERFACE;
  IGraphBuilder* g = m_pGraphBuilder.Get();
  switch (m_nRenderMode) {
    case AV_RENDER_VMR7:
    case AV_RENDER_VMR9: {
      auto wc = Windowless(g, m_nRenderMode);
      if (!wc) return m_nRenderMode == AV_RENDER_VMR7 ? AV_E_NOINTERFACE : E_FAIL;
      return FAILED(wc->RepaintVideo(AsOA(window), nullptr)) ? E_FAIL : S_OK;
    }
    case AV_RENDER_EVR: {
      auto dc = DisplayControl(g);
      if (!dc) return AV_E_NOINTERFACE;
      return dc->RepaintVideo();
    }
    default:
      return E_FAIL;
  }
}

// For a VMR this has to run after the filter is added and before its pins are connected, because
// the rendering mode cannot be changed on a connected VMR.
HRESULT TZ_AV_DXGraph::SetVideoWindow(HWND window) {
  if (!m_pGraphBuilder) return E_FAIL;
  IGraphBuilder* g = m_pGraphBuilder.Get();
  switch (m_nRenderMode) {
    case AV_RENDER_VMR7:
    case AV_RENDER_VMR9: {
      // The null pointer passed as `typed` only carries the interface type and is never
      // dereferenced, so one body serves both VMR versions.
      auto configure = [&](auto* typed, REFIID iid) -> HRESULT {
        ComPtr<std::remove_pointer_t<decltype(typed)>> cfg;
        HRESULT hr = FindGraphInterface(g, iid, reinterpret_cast<void**>(&cfg));
        if (FAILED(hr) || !cfg) return FAILED(hr) ? hr : E_FAIL;
        cfg->SetRenderingMode(VMRMode_Windowless);
        cfg->SetNumberOfStreams(1);
        return S_OK;
      };
      HRESULT hr = m_nRenderMode == AV_RENDER_VMR7
                       ? configure(static_cast<IVMRFilterConfig*>(nullptr), IID_IVMRFilterConfig)
                       : configure(static_cast<IVMRFilterConfig9*>(nullptr), IID_IVMRFilterConfig9);
      if (FAILED(hr)) return hr;
      // The windowless control is available only once windowless mode is set, so this lookup has
      // to follow `configure`.
      auto wc = Windowless(g, m_nRenderMode);
      if (!wc) return E_FAIL;
      wc->SetVideoClippingWindow(AsOA(window));
      wc->SetAspectRatioMode(VMR_ARMODE_NONE);
      return S_OK;
    }
    case AV_RENDER_EVR: {
      auto cfg = FilterFace<IEVRFilterConfig>(g, IID_IEVRFilterConfig);
      if (!cfg) return AV_E_NOINTERFACE;
      HRESULT hr = cfg->SetNumberOfStreams(1);
      auto dc = DisplayControl(g);
      if (!dc) return AV_E_NOINTERFACE;
      hr |= dc->SetVideoWindow(AsOA(window));
      hr |= dc->SetAspectRatioMode(MFVideoARMode_None);
      hr |= dc->SetRenderingPrefs(MFVideoRenderPrefs_DoNotRenderBorder);
      return hr;
    }
    default: {
      auto vw = Face<IVideoWindow>(g, IID_IVideoWindow);
      // A graph without a video window, such as one that plays only sound, counts as success.
      if (!vw) return 0;
      LONG w = 0, h = 0;
      ClientSize(window, &w, &h);
      // Hidden first, so that the window is not seen on its own while owner, position and style
      // change. A null `window` leaves it hidden.
      vw->put_Visible(OAFALSE);
      vw->put_Owner(AsOA(window));
      vw->put_Left(0);
      vw->put_Top(0);
      vw->put_Width(w);
      vw->put_Height(h);
      vw->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
      vw->put_MessageDrain(AsOA(window));
      vw->put_Visible(window ? OATRUE : OAFALSE);
      return 0;
    }
  }
}

// Builds a BMP file in memory from the renderer's picture, lets Qt decode it, and encodes it again
// in the format named by the extension of `path`.
HRESULT TZ_AV_DXGraph::SnapShot(const wchar_t* path) {
  if (!path || !m_pGraphBuilder) return E_FAIL;
  IGraphBuilder* g = m_pGraphBuilder.Get();
  BITMAPINFOHEADER header{};
  BYTE* block = nullptr;  // task memory of the renderer
  DWORD blockSize = 0;
  bool evr = false;
  if (m_nRenderMode == AV_RENDER_VMR7 || m_nRenderMode == AV_RENDER_VMR9) {
    auto wc = Windowless(g, m_nRenderMode);
    if (!wc || FAILED(wc->GetCurrentImage(&block)) || !block) return E_FAIL;
    std::memcpy(&header, block, sizeof header);
  } else if (m_nRenderMode == AV_RENDER_EVR) {
    auto dc = DisplayControl(g);
    // The EVR requires biSize to be filled in before the call. It returns header and pixels
    // separately, whereas the VMR block starts with its own header.
    header.biSize = sizeof header;
    LONGLONG stamp = 0;
    if (!dc || FAILED(dc->GetCurrentImage(&header, &block, &blockSize, &stamp)) || !block) return E_FAIL;
    evr = true;
  } else {
    return E_FAIL;
  }

  // A bitmap file in memory: no temporary file that another snapshot (or
  // another user) could race on.
  const DWORD pixelBytes = header.biSizeImage ? header.biSizeImage : GetBitmapSize(&header);
  const DWORD headerBytes = evr ? static_cast<DWORD>(sizeof header) : header.biSize;
  // For a 32-bit 352 x 240 picture: 337920 pixel bytes + 40 header bytes = 337960. With the
  // 14-byte file header the file has 337974 bytes and its pixels start at offset 54.
  const DWORD imageBytes = pixelBytes + header.biClrUsed * 4 + headerBytes;
  const DWORD palette = header.biBitCount <= 8 ? 4u * (1u << header.biBitCount) : 0u;
  QByteArray file;
  file.reserve(static_cast<qsizetype>(imageBytes) + 14);
  auto put16 = [&](std::uint16_t v) { file.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8)); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  file.append("BM", 2);
  put32(imageBytes + 14);
  put16(0);
  put16(0);
  put32(headerBytes + palette + 14);
  if (evr) {
    file.append(reinterpret_cast<const char*>(&header), sizeof header);
    const DWORD rest = imageBytes - static_cast<DWORD>(sizeof header);
    // Limited to blockSize so that the copy never reads past the renderer's buffer.
    file.append(reinterpret_cast<const char*>(block), std::min(rest, blockSize));
  } else {
    file.append(reinterpret_cast<const char*>(block), imageBytes);
  }
  // No return lies between receiving the block and this point, so it is freed on every path; the
  // rest uses only the copy in `file`.
  CoTaskMemFree(block);

  QImage image;
  if (!image.loadFromData(file, "BMP")) return E_FAIL;
  // Encoded in memory and written whole: a disk that cannot take the
  // picture leaves no file, and the caller hears why. Made new: a file or a
  // link with the name is left alone (EEXIST, and the caller takes another).
  const std::filesystem::path target = PathFromWide(path);
  QByteArray encoded;
  QBuffer out(&encoded);
  out.open(QIODevice::WriteOnly);
  // "shot.JPG" gives "jpg"; a name without an extension is saved as BMP. An extension Qt cannot
  // write fails at save, before a file is created.
  QByteArray format = QByteArray::fromStdString(target.extension().string()).toLower();
  if (format.startsWith('.')) format.remove(0, 1);
  if (!image.save(&out, format.isEmpty() ? "BMP" : format.constData())) return E_FAIL;
  const int why = WriteNewFile(target, std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
  return why == 0 ? S_OK : HResultFromErrno(why);
}

// Tries the renderer of m_nRenderMode with a 352 x 240 test source. Only a graph that cannot be
// built or a picture size with a remainder rejects it. The graph is emptied on both outcomes, so
// the next trial can reuse it.
HRESULT TZ_AV_DXGraph::TestRenderer(HWND window) {
  if (!m_pGraphBuilder) return E_FAIL;
  IGraphBuilder* g = m_pGraphBuilder.Get();
  auto* source = new TZ_AV_SourceFilter();
  source->AddRef();
  // Pairs with the AddRef above; each return after it has to go through `finish`, or the source
  // leaks.
  auto finish = [&](HRESULT hr) {
    source->Release();
    return hr;
  };
  if (FAILED(g->AddFilter(source, L"File Source"))) return finish(E_FAIL);
  source->SetPictureSize(352, 240);

  const AV_RendererInfo info = RendererOf(m_nRenderMode);
  ComPtr<IPin> out, in;
  ComPtr<IBaseFilter> renderer;
  HRESULT hr = GetPinOfFilter(g, L"File Source", PINDIR_OUTPUT, &out);
  if (SUCCEEDED(hr)) hr = info.clsid ? AddFilterByCLSID(g, *info.clsid, info.name, &renderer) : E_FAIL;
  if (SUCCEEDED(hr)) hr = GetFirstPin(renderer.Get(), PINDIR_INPUT, &in);
  if (SUCCEEDED(hr)) {
    SetVideoWindow(window);
    hr = ConnectPinsDirect(g, out.Get(), in.Get());
  }
  if (FAILED(hr)) {
    RemoveAllFilters(g);
    return finish(hr);
  }

  Run();
  LONG imageSize = 0;
  for (int i = 0; i < m_nCheckTries; ++i) {
    if (source->GetVideoSample() == S_OK) {
      source->VideoBuffer(&imageSize);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  LONG dispatch = 0, mode = 0;
  // Derives the bytes per row (`dispatch`) and checks that the buffer holds whole rows; 240 has to
  // match the height set above. YUY2: 168960 / 240 = 704, remainder 0. YV12 has one and a half
  // bytes per pixel, hence 360: 126720 % 360 = 0 and 528 * 2 / 3 = 352.
  switch (source->GetVideoMediaType()) {
    case AV_MEDIASUBTYPE_UYVY:
    case AV_MEDIASUBTYPE_YUY2:
      dispatch = imageSize / 240;
      mode = imageSize % 240;
      break;
    case AV_MEDIASUBTYPE_YV12:
      mode = imageSize % 360;
      dispatch = (imageSize / 240 * 2) / 3;
      break;
    default:
      break;
  }
  TraceLine("nImageSize = %ld nDisptch = %ld nMode", static_cast<long>(imageSize), static_cast<long>(dispatch));
  TZ_AV_Log("check nImageSize = %ld nDisptch = %ld nMode = %ld\n", static_cast<long>(imageSize),
            static_cast<long>(dispatch), static_cast<long>(mode));
  Stop();
  RemoveAllFilters(g);
  return finish(mode == 0 ? S_OK : E_FAIL);
}

// Tries EVR (Vista and Windows 7 only), then VMR7, then VMR9, and stops at the first that passes.
// m_nRenderMode keeps the last one tried: the chosen renderer on success, or VMR9 when all fail,
// with *chosen then AV_RENDER_NONE and the last error returned. `chosen` may be null.
HRESULT TZ_AV_DXGraph::ChooseRenderer(int osType, HWND window, int* chosen) {
  int pick = AV_RENDER_NONE;
  HRESULT hr = E_FAIL;
  if (osType == AV_OS_VISTA || osType == AV_OS_WIN7) {
    m_nRenderMode = AV_RENDER_EVR;
    hr = TestRenderer(window);
    if (SUCCEEDED(hr)) pick = AV_RENDER_EVR;
  }
  if (pick == AV_RENDER_NONE) {
    m_nRenderMode = AV_RENDER_VMR7;
    hr = TestRenderer(window);
    if (SUCCEEDED(hr)) pick = AV_RENDER_VMR7;
  }
  if (pick == AV_RENDER_NONE) {
    m_nRenderMode = AV_RENDER_VMR9;
    hr = TestRenderer(window);
    if (SUCCEEDED(hr)) pick = AV_RENDER_VMR9;
  }
  if (chosen) *chosen = pick;
  return hr;
}

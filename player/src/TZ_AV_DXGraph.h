// Base of the player's graphs: owns the graph manager and offers run, pause,
// stop, seeking, volume, video placement and repaint, binding the renderer to
// a window, snapshots and the renderer check.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"
#include "platform/media/interfaces.h"
#include "platform/ui/window.h"
#include "player/AV_Types.h"

// Filter name and class of the video renderer each render mode adds.
struct AV_RendererInfo {
  const CLSID* clsid;
  const wchar_t* name;
};
// Null entries for AV_RENDER_NONE (and the overlay's second filter below).
AV_RendererInfo RendererOf(int renderMode);
extern const wchar_t* const kOverlayRendererName;  // "Video Renderer Filter"
extern const wchar_t* const kAudioRendererName;    // "Default DirectSound Device"

// The destination of a picture in a W x H client area for a ratio mode
// (1: 4:3, 2: 16:9, anything else: fill the area).
RECT VideoDestination(int ratioMode, LONG clientWidth, LONG clientHeight);

class TZ_AV_DXGraph {
 public:
  TZ_AV_DXGraph();
  ~TZ_AV_DXGraph();
  TZ_AV_DXGraph(const TZ_AV_DXGraph&) = delete;
  TZ_AV_DXGraph& operator=(const TZ_AV_DXGraph&) = delete;

  HRESULT Run();
  HRESULT Stop();
  HRESULT Pause();
  HRESULT GetCurrentPosition(double& seconds);
  HRESULT SetCurrentPosition(double seconds);
  HRESULT GetDuration(double& seconds);
  HRESULT Mute();
  // Hundredths of a decibel, -10000 .. 0.
  HRESULT SetVolume(LONG level);

  HRESULT PlaceVideo(int ratioMode, HWND window);
  HRESULT RePaint(HWND window);
  HRESULT SetVideoWindow(HWND window);
  // Writes the picture on show; the format follows the path's extension
  // (".jpg" JPEG, ".bmp" BMP, ...); E_FAIL when no picture can be had or the
  // extension is unknown.
  HRESULT SnapShot(const wchar_t* path);

  // Tries EVR (Vista and 7 only), then VMR7, then VMR9; the chosen mode goes
  // to `chosen` (AV_RENDER_NONE when none passed). Returns the last test's result.
  HRESULT ChooseRenderer(int osType, HWND window, int* chosen);
  // Connects a probe source to the renderer of the render mode in use and
  // checks that its buffers hold whole lines of a 240-line picture.
  HRESULT TestRenderer(HWND window);

  IGraphBuilder* GraphBuilder() const { return m_pGraphBuilder.Get(); }
  int GraphState() const { return m_nGraphState; }
  int RenderMode() const { return m_nRenderMode; }
  void SetRenderModeInUse(int mode) { m_nRenderMode = mode; }
  const RECT& VideoRect() const { return m_rcVideo; }

  // How long the renderer check waits for a sample (1 ms per try).
  int m_nCheckTries = 100000;

 protected:
  ComPtr<IGraphBuilder> m_pGraphBuilder;
  DWORD m_dwReserved = 0;
  std::atomic<int> m_nGraphState{1};  // 1 stopped, 2 paused, 3 running (set from the decode threads too)
  RECT m_rcVideo{0, 0, 0, 0};
  int m_nRenderMode = AV_RENDER_VMR9;
};

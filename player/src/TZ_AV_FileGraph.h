// Plays a local MP4 file: "MP4 DeMux Filter" -> "TZ Video Decode" -> the video
// renderer of the chosen mode, "TZ Audio Decode" -> the sound renderer. The end
// of the file reaches the notify window as message 0x822.
#pragma once

#include <string>

#include "TZ_AV_DXGraph.h"

inline constexpr CLSID CLSID_MP4DeMux = MakeGuid("EA584D5E-79CF-4FA7-9EF5-8BEA0E4A2D4D");
inline constexpr CLSID CLSID_TZVideoDecode = MakeGuid("560ABB90-1ADE-4738-AF20-A8BA9746B86A");
inline constexpr CLSID CLSID_TZAudioDecode = MakeGuid("982594E4-ACBB-400B-A067-6BB9DDAC7E32");

// The graph's event message to the notify window.
constexpr UINT WM_GRAPHNOTIFY = 0x822;

class TZ_AV_FileGraph : public TZ_AV_DXGraph {
 public:
  explicit TZ_AV_FileGraph(const wchar_t* path);
  ~TZ_AV_FileGraph();

  HRESULT Build(HWND videoWindow, HWND notifyWindow, BOOL autoCheck, int renderMode);

  void SetOSType(int osType) { m_nOSType = osType == AV_OS_OTHER ? AV_OS_XP : osType; }
  int ChosenRenderMode() const { return m_nChosenMode; }

 private:
  ComPtr<IGraphBuilder> m_pGB;
  int m_nChosenMode = AV_RENDER_VMR7;
  std::wstring m_strPath;
  int m_nOSType = AV_OS_VISTA;
  HWND m_hVideoWnd = nullptr;
};

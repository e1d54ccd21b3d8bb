// The player library's one interface: owns at most one live graph and one
// file graph, keeps the run state the program shows, and turns the program's
// requests into calls on the current graph. All methods run on the UI thread
// except the two ring writers (the network library's A/V thread) and
// HandleMsg (any thread).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/mediatype.h"
#include "platform/ui/window.h"
#include "player/AV_FileCheck.h"
#include "player/AV_MediaSubtype.h"
#include "player/AV_Types.h"
#include "player/export.h"

enum AV_SourceType { AV_SOURCE_NONE = 0, AV_SOURCE_NET = 1, AV_SOURCE_FILE = 3 };
enum AV_RunState {
  AV_STATE_NONE = 0,
  AV_STATE_STOP = 1,
  AV_STATE_PAUSE = 2,
  AV_STATE_PLAY = 3,
  AV_STATE_RECORD = 6,
};
enum AV_StreamType { AV_STREAM_LIVE = 1, AV_STREAM_NETFILE = 2 };
enum Resolution_ratio { RESOLUTION_0 = 0, RESOLUTION_1, RESOLUTION_2, RESOLUTION_3, RESOLUTION_4 };
enum OSD_Text_Color { OSD_TEXT_GREEN = 0, OSD_TEXT_BLUE = 1, OSD_TEXT_YELLOW = 2 };

// The program's callback: (msg, wParam, data, len); the result is ignored.
using AV_CallBackFunc = int (*)(int msg, int wParam, char* data, int len);

class TZ_AV_FileGraph;
class TZ_AV_NetGraph;
class TZ_AV_ManagerOwnerLink;

class CORVANE_PLAYER_API TZ_AV_Manager {
 public:
  TZ_AV_Manager();
  ~TZ_AV_Manager();
  TZ_AV_Manager(const TZ_AV_Manager&) = delete;
  TZ_AV_Manager& operator=(const TZ_AV_Manager&) = delete;

  int CallBackFunc(AV_CallBackFunc cb);
  void HandleMsg(int msg, int wParam, char* data, int len);
  AV_SourceType GetAVSourceType();
  AV_OSType GetOSType();
  long Release(int unused = 1);
  long SetTimeShiftState(int on, AV_StreamType type);
  long GetAVState(AV_RunState& out);
  void SetAVState(AV_RunState& in);
  long ReSizeWindow(int ratioMode);
  long RePaintVideo(HWND window);
  long GetVideoRect(RECT& out);
  long SetPlayWnd(HWND const& video, HWND const& notify);
  long ChangeVideoWindow(int ratioMode, HWND const& video);
  long CreateNetSource();
  long SetResolution(Resolution_ratio cls, int standard);
  long ReBuildNetGraph();
  long CreateFileSource(wchar_t* path);
  // Reads a local file's index and tells whether and how it would play
  // (player/AV_FileCheck.h); a failure when the file graph could not read
  // it at all. CreateFileSource refuses a file this refuses, before it
  // touches the source that plays now.
  long FileCheck(const wchar_t* path, AV_FileCheck& out);
  long SetOverlaySurfaceColorControls(long const&, long const&, long const&, long const&);
  long AVRecord(int on, wchar_t* path, int split, unsigned minutes);
  long SetSound(long volume, int mute);
  long AVSnap(wchar_t* path);
  long FilePlay();
  long FilePause();
  long FileStop();
  long FileGetCurrentPosition(double& seconds);
  long FileSetCurrentPosition(double seconds);
  long FileGetDuration(double& seconds);
  int Video_Write_RingBuffer(unsigned char* rec, unsigned len, unsigned* written);
  int Audio_Write_RingBuffer(unsigned char* rec, unsigned len);
  unsigned RB_GetMaxVideoWritePercent();
  unsigned RB_GetMaxAudioWriteSize();
  long ClearAudioBuffer();
  long ClearVideoBuffer();
  long OnGraphNotify(unsigned wParam, long lParam);
  float GetAACBuffer();
  int GetVideoFrameRate();
  const wchar_t* GetAVErrorInfo(long hr);
  long GetAudioData(unsigned char*, unsigned*);
  long ShowChannelText(wchar_t*, int);
  long PicRevert(int);
  long ShowChangeSourceText(wchar_t*);
  long GetRenderMode(AV_RenderMode& mode, int& firstBuild);
  long SetRenderMode(int autoSelect, AV_RenderMode& mode);
  long OSDShow(int& show);
  long OSDTextColor(OSD_Text_Color& c);
  long OSDBkgrndTransparent(int& t);
  long GetTSBufSize(unsigned& out);
  long OpenTimeShift(int on, AV_StreamType type);
  long SetTSPlayPos(unsigned& node);
  long GetTSPlayPos(unsigned& node);
  long TimeShiftPlay();
  long TimeShiftPasue();
  long ChangeChannel();
  long ChangeSource();
  void SetRecordPause(int pause);
  void SetNetFileDuration(int ms);
  int GetNetFileDuration();
  int GetNetFileMuxFinish();

  // The no-data time of the picture watch: video records of the live
  // stream that arrive this long without a picture decoding from them give
  // TZ_UI_MSG_NO_PICTURE (20 s, the network library's no-data time).
  void SetNoPictureTime(unsigned ms) { m_nNoPictureMs = ms; }

 private:
  friend class TZ_AV_ManagerOwnerLink;
  // Tests reach the graphs through it (player/testing/player/testing.h).
  friend struct TZ_AV_Testing;
  bool IsLive() const { return m_nSourceType.load() == AV_SOURCE_NET && m_pNetGraph; }
  // Stops the ring writers from touching the live graph's rings: every later
  // write is dropped, and a write in progress is waited for (bounded).
  void HoldOffWriters();
  void ReleaseWriters();
  void DeleteNetGraph();
  long ApplyVolume(int mute);
  long PlaceCurrent();
  int WriteRing(bool video, unsigned char* rec, unsigned len, unsigned* written);
  // After each live video record: reports a stream that gives no pictures.
  void WatchPictures(TZ_AV_NetGraph& g);
  void RestartPictureWatch() { m_bWatchRestart = 1; }

  int m_nOSType = AV_OS_OTHER;
  std::atomic<int> m_nRunState{AV_STATE_NONE};
  std::atomic<int> m_nSourceType{AV_SOURCE_NONE};
  int m_nTimeShift = 0;
  int m_bAutoCheck = 1;
  int m_bFirstBuild = 1;
  int m_nRenderMode = AV_RENDER_VMR7;
  std::unique_ptr<TZ_AV_FileGraph> m_pFileGraph;
  std::unique_ptr<TZ_AV_NetGraph> m_pNetGraph;
  HWND m_hVideoWnd = nullptr;
  HWND m_hNotifyWnd = nullptr;
  int m_nResolution = 4;
  int m_nStandard = 1;
  long m_nVolume = 1000;
  std::wstring m_strFilePath;
  int m_nRatioMode = 0;
  int m_bOSDShow = 1;
  int m_bOSDTransparent = 1;
  DWORD m_crOSDText = 0x00FF00;
  DWORD m_crOSDBack = 0;
  int m_nOSDColor = 0;
  int m_nNetFileDuration = 0;
  std::atomic<int> m_bAudioDrop{0}, m_bVideoDrop{0};
  std::atomic<int> m_bAudioDropAck{0}, m_bVideoDropAck{0};
  std::atomic<int> m_nWritersInside{0};
  // The picture watch: kept by the video ring writer, restarted from the UI
  // thread whenever pictures may stop on purpose (a new graph, a channel or
  // source change, pause, seek, resume).
  std::atomic<unsigned> m_nNoPictureMs{20000};
  std::atomic<int> m_bWatchRestart{1};
  DWORD m_dwWatchSince = 0;
  unsigned m_nWatchPictures = 0;

  std::mutex m_cbLock;
  AV_CallBackFunc m_pCallBack = nullptr;
  std::unique_ptr<TZ_AV_ManagerOwnerLink> m_pLink;
};

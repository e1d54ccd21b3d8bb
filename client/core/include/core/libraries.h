// Every request the windows and the core make of the two libraries, the
// network library's TZ_NET_Manager and the player's TZ_AV_Manager, goes
// through this one interface. The program's own forwards to theApp's
// managers (a missing one answers as the library would without a link or a
// source); tests install a fake from core/null_libraries.h or
// core/recording_libraries.h.
#pragma once

#include <cstdint>
#include <string>

#include "net/box_records.h"
#include "net/requests.h"
#include "platform/ui/window.h"
#include "player/AV_FileCheck.h"

class TZ_UI_Libraries {
 public:
  virtual ~TZ_UI_Libraries() = default;

  // ---- network library ----------------------------------------------------------
  // The link itself.
  virtual void SetDirectConnet(int direct, unsigned linkType) = 0;
  virtual int GetDirectConnet() = 0;
  virtual bool NetLogin(const LOGIN_PM& pm) = 0;
  virtual bool NetPlayLive() = 0;
  virtual bool NetTearDown() = 0;
  virtual std::wstring GetRtspIp() = 0;
  virtual unsigned GetRtspPort() = 0;
  virtual unsigned NetGetCurResolution() = 0;
  virtual void NetSetCurResolution(unsigned code) = 0;
  virtual unsigned NetGetCurVideoSourceState() = 0;
  // NET_STAT_* of the link (0x1030 idle).
  virtual void NetSetNetStat(int stat) = 0;
  virtual int NetGetNetStat() = 0;
  // The box's address and MAC at its last good login, for the LAN search
  // of the next one; and the peer of the last link.
  virtual void SetKnownPeer(const std::wstring& address, const std::wstring& mac) = 0;
  virtual void GetLinkPeer(std::wstring& address, std::wstring& mac) = 0;
  // The box's channel id of a relay session's requested id (the id itself
  // without a library).
  virtual int GetChgTvChid(int id) = 0;
  // Commands to the box; false when not sent. The box's recordings (dl, pb)
  // may be asked for from a worker thread.
  virtual bool NetSndTVCmd(tv_cmd& cmd) = 0;
  virtual bool NetSndRMCmd(rm_cmd& cmd) = 0;
  virtual bool NetSndDLCmd(dl_cmd& cmd) = 0;
  virtual bool NetSndPBCmd(pb_cmd& cmd) = 0;
  virtual bool NetSndRCCmd(rc_cmd& cmd) = 0;
  virtual bool NetSndAccountCmd(account_cmd& cmd) = 0;
  virtual bool NetSndOtherGetBoxInfoCmd() = 0;
  virtual bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) = 0;
  virtual bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution, bool change,
                                         bool flag) = 0;
  // The box's ports: mode, command, RTSP, A/V port, flag.
  virtual bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                                     unsigned flag) = 0;
  // The box's source by its letter ('T', 'C', 'D', 'S').
  virtual bool NetSndOtherSetSourceCmd(char letter, int force) = 0;
  // The firmware image: the library keeps a copy of len bytes (the buffer
  // carries one more, a zero); the announcement starts its upload.
  virtual void CopyUpdateFile(char* data, int len) = 0;
  virtual bool NetSndOtherUpdateVSCmd(unsigned length) = 0;

  // ---- player library -------------------------------------------------------------
  // Live path: called on the network library's A/V thread.
  virtual int Video_Write_RingBuffer(unsigned char* rec, unsigned len) = 0;
  virtual int Audio_Write_RingBuffer(unsigned char* rec, unsigned len) = 0;
  // The live graph and the picture; UI thread only.
  virtual long SetResolution(int index, int standard) = 0;
  virtual long ReBuildNetGraph() = 0;
  virtual long SetRenderMode(int autoSelect, int& mode) = 0;
  virtual long GetRenderMode(int& mode, int& firstBuild) = 0;
  virtual long SetTimeShiftState(int on) = 0;
  virtual long SetPlayWnd(HWND video, HWND notify) = 0;
  virtual long CreateNetSource() = 0;
  virtual long Release() = 0;
  virtual long SetSound(long volume, int mute) = 0;
  virtual long ShowChangeSourceText(const std::wstring& text) = 0;
  virtual long ShowChannelText(const std::wstring& text, int enable) = 0;
  virtual long OnGraphNotify(unsigned wParam, long lParam) = 0;
  virtual long ReSizeWindow(int ratioMode) = 0;
  virtual long RePaintVideo(HWND window) = 0;
  virtual long ChangeSource() = 0;
  virtual long ChangeChannel() = 0;
  // Moves the live picture into another window (the Video page's preview).
  virtual long ChangeVideoWindow(int ratioMode, HWND video) = 0;
  // The player's source type (3 = local file, 1 = live, 0 = none).
  virtual int GetAVSourceType() = 0;
  // Local files, time-shift and box recordings.
  // Whether and how a local file would play, read before it plays; a
  // failure when the player cannot read it at all.
  virtual long FileCheck(const std::wstring& path, AV_FileCheck& out) = 0;
  virtual long CreateFileSource(const std::wstring& path) = 0;
  virtual long FilePlay() = 0;
  virtual long FilePause() = 0;
  virtual long FileStop() = 0;
  virtual long FileGetDuration(double& seconds) = 0;
  virtual long FileGetCurrentPosition(double& seconds) = 0;
  virtual long FileSetCurrentPosition(double seconds) = 0;
  virtual long OpenTimeShift(int on, int netFile) = 0;
  virtual long TimeShiftPlay() = 0;
  virtual long TimeShiftPasue() = 0;
  virtual long SetTSPlayPos(unsigned position) = 0;
  virtual long GetTSPlayPos(unsigned& position) = 0;
  virtual long GetTSBufSize(unsigned& size) = 0;
  virtual void SetNetFileDuration(int ms) = 0;
  virtual int GetNetFileDuration() = 0;
  // AV_RunState of the player (3 = playing).
  virtual long GetAVState(int& state) = 0;
  virtual void SetRecordPause(int pause) = 0;
  // Starts (on 1) or stops (on 0) the local recording into path; negative
  // on failure.
  virtual long AVRecord(int on, const std::wstring& path, int split, unsigned minutes) = 0;
  // The picture shown now into path (.jpg or .bmp); non-zero on failure.
  virtual long AVSnap(const std::wstring& path) = 0;

  // What the player answers without a player or a source.
  static constexpr long kNoPlayer = E_FAIL;
};

// The libraries in use: theApp's managers unless a test installed others.
TZ_UI_Libraries& Libraries();
// Tests: installs libraries (nullptr restores the program's). Not owned.
void SetLibraries(TZ_UI_Libraries* libraries);

// A tv_cmd of this type, frequency and channel id, sent.
bool SendTVCmd(int type, int freq, int channelId);
// A DVB-T pad key (tv_cmd type 6 with the key's code), sent.
bool SendTVKey(int keyCode);

// The calls the event bridge and the login pane make on the two library
// managers, behind one narrow seam: production forwards to theApp's
// TZ_NET_Manager and TZ_AV_Manager; tests install fakes that record.
#pragma once

#include <cstdint>
#include <string>

#include "net/box_records.h"
#include "net/requests.h"
#include "platform/ui/window.h"

class TZ_UI_NetLink {
 public:
  virtual ~TZ_UI_NetLink() = default;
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
  virtual void NetSetNetStat(int stat) = 0;
  virtual bool NetSndTVCmd(tv_cmd& cmd) = 0;
  virtual bool NetSndRMCmd(rm_cmd& cmd) = 0;
  // Commands of the box-settings family.
  virtual bool NetSndOtherGetBoxInfoCmd() = 0;
  virtual bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation,
                                        int contrast) = 0;
  virtual bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution,
                                         bool a, bool b) = 0;
  // The box's recordings and their playback; may be called from a worker
  // thread. A missing library sends nothing.
  virtual bool NetSndDLCmd(dl_cmd& cmd) { (void)cmd; return false; }
  virtual bool NetSndPBCmd(pb_cmd& cmd) { (void)cmd; return false; }
  // NET_STAT_* of the link (0x1030 idle).
  virtual int NetGetNetStat() { return 0x1030; }
  // The firmware image: the library keeps a copy of len bytes (the buffer
  // carries one more, a zero); the announcement starts its upload.
  virtual void CopyUpdateFile(char* data, int len) { (void)data, (void)len; }
  virtual bool NetSndOtherUpdateVSCmd(unsigned length) { (void)length; return false; }
  // The settings pages' commands: the box's ports (mode, command, RTSP, A/V
  // port, flag) and its password.
  virtual bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort,
                                     unsigned avPort, unsigned flag) {
    (void)mode, (void)cmdPort, (void)rtspPort, (void)avPort, (void)flag;
    return false;
  }
  virtual bool NetSndAccountCmd(account_cmd& cmd) { (void)cmd; return false; }
  // The box's address and MAC at its last good login, for the LAN search
  // of the next one; and the peer of the last link (TZ_NET_Manager).
  virtual void SetKnownPeer(const std::wstring& address, const std::wstring& mac) { (void)address, (void)mac; }
  virtual void GetLinkPeer(std::wstring& address, std::wstring& mac) {
    address.clear();
    mac.clear();
  }
};

class TZ_UI_PlayerLink {
 public:
  virtual ~TZ_UI_PlayerLink() = default;
  // Live path: called on the network library's A/V thread.
  virtual int Video_Write_RingBuffer(unsigned char* rec, unsigned len) = 0;
  virtual int Audio_Write_RingBuffer(unsigned char* rec, unsigned len) = 0;
  // UI thread only.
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
  // Picture and graph upkeep; a missing player answers as a quiet success.
  virtual long OnGraphNotify(unsigned wParam, long lParam) { (void)wParam, (void)lParam; return 0; }
  virtual long ReSizeWindow(int ratioMode) { (void)ratioMode; return 0; }
  virtual long RePaintVideo(HWND window) { (void)window; return 0; }
  virtual long ChangeSource() { return 0; }
  virtual long ChangeChannel() { return 0; }
  // The player's source type (3 = local file, 1 = live, 0 = none).
  virtual int GetAVSourceType() { return 0; }
  // Local files, time-shift and box recordings; without a player they fail.
  virtual long CreateFileSource(const std::wstring& path) { (void)path; return kNoPlayer; }
  virtual long FilePlay() { return kNoPlayer; }
  virtual long FilePause() { return kNoPlayer; }
  virtual long FileStop() { return kNoPlayer; }
  virtual long FileGetDuration(double& seconds) { (void)seconds; return kNoPlayer; }
  virtual long FileGetCurrentPosition(double& seconds) { (void)seconds; return kNoPlayer; }
  virtual long FileSetCurrentPosition(double seconds) { (void)seconds; return kNoPlayer; }
  virtual long OpenTimeShift(int on, int netFile) { (void)on, (void)netFile; return kNoPlayer; }
  virtual long TimeShiftPlay() { return kNoPlayer; }
  virtual long TimeShiftPasue() { return kNoPlayer; }
  virtual long SetTSPlayPos(unsigned position) { (void)position; return kNoPlayer; }
  virtual long GetTSPlayPos(unsigned& position) { (void)position; return kNoPlayer; }
  virtual long GetTSBufSize(unsigned& size) { (void)size; return kNoPlayer; }
  virtual void SetNetFileDuration(int ms) { (void)ms; }
  virtual int GetNetFileDuration() { return 0; }
  // AV_RunState of the player (3 = playing); fails without a source.
  virtual long GetAVState(int& state) { (void)state; return kNoPlayer; }
  virtual void SetRecordPause(int pause) { (void)pause; }
  // Moves the live picture into another window (the Video page's preview).
  virtual long ChangeVideoWindow(int ratioMode, HWND video) { (void)ratioMode, (void)video; return 0; }

  static constexpr long kNoPlayer = E_FAIL;
};

// The links in use. Without an installed link these forward to theApp's
// managers (or do nothing while a manager is missing).
TZ_UI_NetLink& NetLink();
TZ_UI_PlayerLink& PlayerLink();
// Tests: install a link (nullptr restores the default). Not owned.
void SetNetLink(TZ_UI_NetLink* link);
void SetPlayerLink(TZ_UI_PlayerLink* link);

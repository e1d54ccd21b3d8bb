// The two libraries as a test reaches them when it only needs them quiet: a
// box that takes every request and a player that does whatever it is asked.
// Nothing is sent; queries answer an idle link showing TV with no source.
#pragma once

#include <string>

#include "core/libraries.h"

// Stateless answers for the whole interface: a setter leaves no trace that a later getter could
// show. Commands report true and player calls return 0, so code under test takes its success path.
// RecordingLibraries derives from this class and starts from the same quiet values.
class NullLibraries : public TZ_UI_Libraries {
 public:
  // ---- network library
  void SetDirectConnet(int, unsigned) override {}
  int GetDirectConnet() override { return 0; }
  bool NetLogin(const LOGIN_PM&) override { return true; }
  bool NetPlayLive() override { return true; }
  bool NetTearDown() override { return true; }
  std::wstring GetRtspIp() override { return {}; }
  unsigned GetRtspPort() override { return 0; }
  unsigned NetGetCurResolution() override { return 0; }
  void NetSetCurResolution(unsigned) override {}
  unsigned NetGetCurVideoSourceState() override { return 2; }
  // The value is dropped, so NetGetNetStat below gives the same answer before and after.
  void NetSetNetStat(int) override {}
  int NetGetNetStat() override { return 0x1030; }
  void SetKnownPeer(const std::wstring&, const std::wstring&) override {}
  // Clears both texts, so nothing the caller held in them earlier can pass for a peer.
  void GetLinkPeer(std::wstring& address, std::wstring& mac) override {
    address.clear();
    mac.clear();
  }
  // Maps each id to itself, so a channel keeps its number on the way through.
  int GetChgTvChid(int id) override { return id; }
  // The command is not looked at, so its pointers and lengths may hold anything here. The same
  // goes for the other command calls below.
  bool NetSndTVCmd(tv_cmd&) override { return true; }
  bool NetSndRMCmd(rm_cmd&) override { return true; }
  bool NetSndDLCmd(dl_cmd&) override { return true; }
  bool NetSndPBCmd(pb_cmd&) override { return true; }
  bool NetSndRCCmd(rc_cmd&) override { return true; }
  bool NetSndAccountCmd(account_cmd&) override { return true; }
  bool NetSndOtherGetBoxInfoCmd() override { return true; }
  bool NetSndOtherSetVPParamCmd(int, int, int, int) override { return true; }
  bool NetSndOtherSetAVFormatCmd(int, int, int, int, bool, bool) override { return true; }
  bool NetSndOtherSetPortCmd(unsigned, unsigned, unsigned, unsigned, unsigned) override { return true; }
  bool NetSndOtherSetSourceCmd(char, int) override { return true; }
  // Copies nothing; the buffer stays with the caller, untouched.
  void CopyUpdateFile(char*, int) override {}
  bool NetSndOtherUpdateVSCmd(unsigned) override { return true; }

  // ---- player library
  int Video_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  int Audio_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  long SetResolution(int, int) override { return 0; }
  long ReBuildNetGraph() override { return 0; }
  long SetRenderMode(int, int&) override { return 0; }
  // Leaves both references as they were, so a caller sees whatever it put in them beforehand.
  long GetRenderMode(int&, int&) override { return 0; }
  long SetTimeShiftState(int) override { return 0; }
  long SetPlayWnd(HWND, HWND) override { return 0; }
  long CreateNetSource() override { return 0; }
  long Release() override { return 0; }
  long SetSound(long, int) override { return 0; }
  long ShowChangeSourceText(const std::wstring&) override { return 0; }
  long ShowChannelText(const std::wstring&, int) override { return 0; }
  long OnGraphNotify(unsigned, long) override { return 0; }
  long ReSizeWindow(int) override { return 0; }
  long RePaintVideo(HWND) override { return 0; }
  long ChangeSource() override { return 0; }
  long ChangeChannel() override { return 0; }
  long ChangeVideoWindow(int, HWND) override { return 0; }
  int GetAVSourceType() override { return 0; }
  // The comma expression resets the result first and then returns 0: the check succeeds with a
  // default-constructed description, whatever the path. RecordingLibraries differs, as it fails
  // until a test supplies a description.
  long FileCheck(const std::wstring&, AV_FileCheck& out) override { return out = AV_FileCheck{}, 0; }
  long CreateFileSource(const std::wstring&) override { return 0; }
  long FilePlay() override { return 0; }
  long FilePause() override { return 0; }
  long FileStop() override { return 0; }
  // Writes the output before returning, so the caller never reads an uninitialised number. The
  // position, buffer size and state queries below do the same.
  long FileGetDuration(double& seconds) override { return seconds = 0, 0; }
  long FileGetCurrentPosition(double& seconds) override { return seconds = 0, 0; }
  long FileSetCurrentPosition(double) override { return 0; }
  long OpenTimeShift(int, int) override { return 0; }
  long TimeShiftPlay() override { return 0; }
  long TimeShiftPasue() override { return 0; }
  long SetTSPlayPos(unsigned) override { return 0; }
  long GetTSPlayPos(unsigned& position) override { return position = 0, 0; }
  long GetTSBufSize(unsigned& size) override { return size = 0, 0; }
  void SetNetFileDuration(int) override {}
  // Stays 0 even after SetNetFileDuration(5000), since that call keeps nothing.
  int GetNetFileDuration() override { return 0; }
  long GetAVState(int& state) override { return state = 0, 0; }
  void SetRecordPause(int) override {}
  long AVRecord(int, const std::wstring&, int, unsigned) override { return 0; }
  long AVSnap(const std::wstring&) override { return 0; }
};

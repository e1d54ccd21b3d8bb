// TZ_NET_Manager: the one interface of the network library. A caller
// creates one, registers the event and A/V callbacks, logs in to a box
// (the outcome arrives as events), starts the live stream, sends commands
// and tears the link down.
//
// Threads: the login thread, the command channel's receive, parse and
// reply-timer threads and the A/V receive and parse threads call the
// callbacks. NetTearDown and the destructor stop and join every one of them
// (a login in progress is cancelled first), so no callback runs after they
// return. Do not call NetTearDown, NetLogin or the destructor from inside a
// callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/box_records.h"
#include "net/events.h"
#include "net/export.h"
#include "net/link_state.h"
#include "net/requests.h"
#include "net/settings.h"
#include "platform/net/socket.h"

class TZ_NET_Linking;
class TZ_NET_Cmd;
class TZ_NET_AVLive;
class TZ_NET_RelayService;
class TZ_NET_CmdFamilies;
class TZ_NET_BoxCmds;
class TZ_NET_OtherCmds;

class CORVANE_NET_API TZ_NET_Manager {
 public:
  TZ_NET_Manager();
  explicit TZ_NET_Manager(const TZ_NET_Settings& settings);
  ~TZ_NET_Manager();
  // The owned objects and threads cannot be shared by two managers.
  TZ_NET_Manager(const TZ_NET_Manager&) = delete;
  TZ_NET_Manager& operator=(const TZ_NET_Manager&) = delete;

  // ---- life and login ------------------------------------------------------
  void SetDirectConnet(int direct, unsigned linkType);
  int GetDirectConnet();
  // The box's address and MAC ("aa:bb:cc:dd:ee:ff", empty when it has none
  // on the local link) at its last good login, kept for the logins that
  // follow. A LAN search that finds the box's ID at another address, or at
  // that address with another MAC, sends no login: the login fails with
  // NET_ERROR_PEER_CHANGED. Empty address: none known (a first login).
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac);
  // The address and MAC of the last link, or of what the LAN search found
  // when the login failed with NET_ERROR_PEER_CHANGED; empty after a link
  // through the relay servers.
  void GetLinkPeer(std::wstring& address, std::wstring& mac);
  // Copies the record and starts the login thread; true at once.
  bool NetLogin(LOGIN_PM pm);
  // Starts the A/V receiver on the current link's A/V socket.
  bool NetPlayLive();
  bool NetTearDown();

  // ---- callbacks -----------------------------------------------------------
  int AddUICallBack(UICallBack cb);
  int AddUICallAVBack(UICallBack cb);
  void HandleCmd(int code, int subcode, char* data, int len, int unused);
  void HandleAvCmd(int code, int subcode, char* data, int len, int unused);
  int NetVideoWriteRingBuffer(unsigned char* record, unsigned len, unsigned* unused);
  int NetAudioWriteRingBuffer(unsigned char* record, unsigned len);

  // ---- state -----------------------------------------------------------------
  int NetGetNetStat();
  void NetSetNetStat(int stat);
  int NetGetNetError();
  void NetSetNetError(int err);
  int NetGetUserType();
  void NetSetUserType(int type);
  // Valid until the next login or tear-down.
  const wchar_t* GetRtspIp();
  unsigned GetRtspPort();
  bool NetHandleResolution(unsigned code);
  unsigned NetGetCurResolution();
  void NetSetCurResolution(unsigned code);
  bool NetHandleVideoSourceState(unsigned state);
  unsigned NetGetCurVideoSourceState();
  void NetSetCurVideoSourceState(unsigned state);
  bool NetHandleTVChannelID(unsigned id);
  unsigned NetGetCurTVChannelID();
  void NetSetCurTVChannelID(unsigned id);
  unsigned NetGetBoxUserMaskFlag();
  void NetSetBoxUserMaskFlag(unsigned mask);
  void NetGetLastAVType(unsigned char& video, unsigned char& audio);
  void NetSetLastAVType();
  int NetSetUIBitrateValue(float bitsPerSecond);
  int NetSetUICmdPortValue(unsigned port);
  int NetSetUIRTSPPortValue(unsigned port);
  int NetSetUIAVPortValue(unsigned port);
  int NetNotifyBoxLinkingOut(int unused);
  long NetSetResolution(int, int);
  void NetUpdateUILinkStat(unsigned value);
  int GetNetFileIsDone();
  unsigned NetGetTcpRBSize();
  int GetChgTvChid(int index);
  // A box software image for the update upload; an image that does not fit
  // the 5,242,880-byte store with its terminator is refused and empties it.
  void CopyUpdateFile(char* data, int len);

  // ---- command senders -------------------------------------------------------
  bool NetSndLoginCmd(LOGIN_PM pm);
  bool NetSndTVCmd(tv_cmd& cmd);
  bool NetSndRMCmd(rm_cmd& cmd);
  bool NetSndAccountCmd(account_cmd& cmd);
  // Box recording tasks, files and playback; false for an unknown type,
  // data the command cannot carry, or a failed send.
  bool NetSndRCCmd(rc_cmd& cmd);
  bool NetSndDLCmd(dl_cmd& cmd);
  bool NetSndPBCmd(pb_cmd& cmd);
  // Header only, no reply; false while an upload holds the keep-alive.
  bool NetSndOtherKeepLiveCmd();
  bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                             unsigned flag);
  // Announces the image kept by CopyUpdateFile (its length is sent); false
  // without sending when none is kept.
  bool NetSndOtherUpdateVSCmd(unsigned length);
  // source: 'T', 'C', 'D' or 'S' (anything else is refused); force 1 takes
  // the source over from another user.
  bool NetSndOtherSetSourceCmd(unsigned source, unsigned force);
  bool NetSndOtherSetAVFormatCmd(unsigned frameRate, unsigned bitRate, unsigned value,
                                 unsigned resolution, bool resolutionChange, bool flag);
  bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast);
  bool NetSndOtherGetBoxInfoCmd();
  bool NetSndOtherBoxNetSettingCmd(char* data, unsigned len);

  const TZ_NET_Settings& Settings() const { return m_settings; }
  bool LoggedIn() const { return m_loggedIn.load(); }

 private:
  // What the link, RTSP and command objects call back (manager.cpp).
  class OwnerAdapter;
  friend class OwnerAdapter;
  // The command families and the A/V receiver raise their events and mark
  // the login through the manager; tests reach the internals through TZ_NET_Testing
  // (net/testing/net/testing.h, not part of the library's face).
  friend class TZ_NET_CmdFamilies;
  friend class TZ_NET_BoxCmds;
  friend class TZ_NET_OtherCmds;
  friend class TZ_NET_AVLive;
  friend struct TZ_NET_Testing;

  // The relay client the login uses instead of the manager's own one (not
  // owned; null: relay steps fail).
  void SetRelayService(TZ_NET_RelayService* relay);
  // Raises an event through the event callback (dropped without one).
  void RaiseEvent(int code, int subcode, char* data, int len);
  // The update image kept by CopyUpdateFile.
  const std::uint8_t* UpdateImage() const;
  std::uint32_t UpdateImageLen() const;
  // Set by the login reply handler.
  void SetLoggedIn(bool in) { m_loggedIn = in; }
  // The login record as it is now (relay lookups rewrite it).
  LOGIN_PM LoginRecord();

  void NetInit();
  bool NetLoginProc();
  bool NetSetupCmd(pnet::Socket socket);
  bool NetStopLive();
  // Cancels a login in progress and joins its thread.
  void StopLoginThread();
  bool LoginCancelled() const { return m_loginCancel.load(); }
  // Sleeps ms unless the login is cancelled first; false when cancelled.
  bool LoginPause(int ms);
  void RelayNotify(int outcome);

  TZ_NET_Settings m_settings;
  std::unique_ptr<OwnerAdapter> m_owner;
  std::unique_ptr<TZ_NET_Linking> m_pLinking;
  std::unique_ptr<TZ_NET_Cmd> m_pCmd;
  std::unique_ptr<TZ_NET_AVLive> m_pAVLive;
  std::unique_ptr<TZ_NET_CmdFamilies> m_pFamilies;
  std::unique_ptr<TZ_NET_BoxCmds> m_pBoxCmds;
  std::unique_ptr<TZ_NET_OtherCmds> m_pOther;

  // NetLogin, NetPlayLive and NetTearDown one at a time.
  std::recursive_mutex m_lifeMutex;
  std::mutex m_fieldMutex;   // the address text, the login record and the A/V socket
  pnet::Socket m_avSocket;
  std::wstring m_rtspIp;
  std::wstring m_rtspIpOut;  // what GetRtspIp hands out
  unsigned m_rtspPort = 554;
  LOGIN_PM m_loginPm{};
  std::thread m_loginThread;
  std::atomic<bool> m_loginCancel{false};
  std::atomic<bool> m_inLink{false};  // the login thread is inside the link
  std::mutex m_cancelMutex;
  std::condition_variable m_cancelCv;

  std::atomic<int> m_netStat{NET_STAT_IDLE};
  std::atomic<int> m_userType{0};
  std::atomic<int> m_netError{0};
  std::atomic<unsigned char> m_videoType{15}, m_audioType{10};
  std::atomic<unsigned> m_resolution{0}, m_sourceState{0}, m_tvChannel{0};
  std::atomic<bool> m_loggedIn{false};

  std::atomic<UICallBack> m_eventCb{nullptr};
  std::atomic<UICallBack> m_avCb{nullptr};
  std::unique_ptr<TZ_NET_RelayService> m_ownRelay;  // installed at construction
  std::atomic<TZ_NET_RelayService*> m_relay{nullptr};
};

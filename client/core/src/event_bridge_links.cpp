/*
 * Gives the rest of the program one way to reach the network and player managers, whether or not
 * they exist. NetLink() and PlayerLink() hand out a registered replacement if there is one,
 * otherwise a built-in forwarder that looks up theApp's manager on every call and answers with a
 * fixed value or the base class's when it finds none. Builds without a manager get the fixed
 * answers at compile time. RegisterLibraryCallbacks() covers the other direction: it starts the
 * event bridge and hands its callbacks to the managers present at that moment, so it belongs after
 * their creation.
 */
#include "core/event_bridge_links.h"

#include <atomic>

#include "core/app.h"
#include "core/event_bridge.h"

#ifdef CORVANE_HAVE_NET_MANAGER
#include "net/TZ_NET_Manager.h"
#endif
#ifdef CORVANE_HAVE_PLAYER_MANAGER
#include "player/TZ_AV_Manager.h"
#endif

namespace {

// Forwards to theApp's network manager; does nothing while there is none.
class AppNetLink : public TZ_UI_NetLink {
 public:
#ifdef CORVANE_HAVE_NET_MANAGER
  // Looked up anew on each use and not cached, so a manager set in theApp later is found by the
  // next call without telling this class.
  static TZ_NET_Manager* M() { return theApp.m_pNetManager; }
  void SetDirectConnet(int direct, unsigned linkType) override {
    if (M()) M()->SetDirectConnet(direct, linkType);
  }
  int GetDirectConnet() override { return M() ? M()->GetDirectConnet() : 0; }
  // False means either that there is no manager or that the manager refused; callers cannot tell
  // the two apart. The other bool requests below follow the same pattern.
  bool NetLogin(const LOGIN_PM& pm) override { return M() && M()->NetLogin(pm); }
  bool NetPlayLive() override { return M() && M()->NetPlayLive(); }
  bool NetTearDown() override { return M() && M()->NetTearDown(); }
  // The manager hands out a raw pointer that may be null, which must not reach the std::wstring
  // constructor. Both null and a missing manager become an empty string, and the caller gets its
  // own copy.
  std::wstring GetRtspIp() override {
    const wchar_t* s = M() ? M()->GetRtspIp() : nullptr;
    return s ? std::wstring(s) : std::wstring();
  }
  unsigned GetRtspPort() override { return M() ? M()->GetRtspPort() : 0; }
  unsigned NetGetCurResolution() override { return M() ? M()->NetGetCurResolution() : 0; }
  void NetSetCurResolution(unsigned code) override {
    if (M()) M()->NetSetCurResolution(code);
  }
  unsigned NetGetCurVideoSourceState() override {
    return M() ? M()->NetGetCurVideoSourceState() : 0;
  }
  void NetSetNetStat(int stat) override {
    if (M()) M()->NetSetNetStat(stat);
  }
  bool NetSndTVCmd(tv_cmd& cmd) override { return M() && M()->NetSndTVCmd(cmd); }
  bool NetSndRMCmd(rm_cmd& cmd) override { return M() && M()->NetSndRMCmd(cmd); }
  bool NetSndOtherGetBoxInfoCmd() override { return M() && M()->NetSndOtherGetBoxInfoCmd(); }
  bool NetSndDLCmd(dl_cmd& cmd) override { return M() && M()->NetSndDLCmd(cmd); }
  bool NetSndPBCmd(pb_cmd& cmd) override { return M() && M()->NetSndPBCmd(cmd); }
  // Without a manager the base class answers here, not a plain 0 as in the getters above, so the
  // default state is kept in one place.
  int NetGetNetStat() override { return M() ? M()->NetGetNetStat() : TZ_UI_NetLink::NetGetNetStat(); }
  void CopyUpdateFile(char* data, int len) override {
    if (M()) M()->CopyUpdateFile(data, len);
  }
  bool NetSndOtherUpdateVSCmd(unsigned length) override { return M() && M()->NetSndOtherUpdateVSCmd(length); }
  bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) override {
    return M() && M()->NetSndOtherSetVPParamCmd(brightness, hue, saturation, contrast);
  }
  // The link takes ints but the manager is given unsigned values. A negative would wrap, -1 to
  // 4294967295 with a 32-bit int, so callers must pass values that are not negative.
  bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution, bool change,
                                 bool flag) override {
    return M() && M()->NetSndOtherSetAVFormatCmd(static_cast<unsigned>(frameRate), static_cast<unsigned>(bitRate),
                                                 static_cast<unsigned>(mode), static_cast<unsigned>(resolution),
                                                 change, flag);
  }
  bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                             unsigned flag) override {
    return M() && M()->NetSndOtherSetPortCmd(mode, cmdPort, rtspPort, avPort, flag);
  }
  bool NetSndAccountCmd(account_cmd& cmd) override { return M() && M()->NetSndAccountCmd(cmd); }
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac) override {
    if (M()) M()->SetKnownPeer(address, mac);
  }
  // Both strings are outputs. The base class fills in for a missing manager, so what they hold
  // then is its decision.
  void GetLinkPeer(std::wstring& address, std::wstring& mac) override {
    if (M()) M()->GetLinkPeer(address, mac);
    else TZ_UI_NetLink::GetLinkPeer(address, mac);
  }
#else
  // Answers for a build without the network manager. Calls not overridden here, such as
  // NetSndDLCmd or CopyUpdateFile, end in the base class, so a new method needs a usable default
  // there or an entry in this list.
  void SetDirectConnet(int, unsigned) override {}
  int GetDirectConnet() override { return 0; }
  bool NetLogin(const LOGIN_PM&) override { return false; }
  bool NetPlayLive() override { return false; }
  bool NetTearDown() override { return false; }
  std::wstring GetRtspIp() override { return {}; }
  unsigned GetRtspPort() override { return 0; }
  unsigned NetGetCurResolution() override { return 0; }
  void NetSetCurResolution(unsigned) override {}
  unsigned NetGetCurVideoSourceState() override { return 0; }
  void NetSetNetStat(int) override {}
  bool NetSndTVCmd(tv_cmd&) override { return false; }
  bool NetSndRMCmd(rm_cmd&) override { return false; }
  bool NetSndOtherGetBoxInfoCmd() override { return false; }
  bool NetSndOtherSetVPParamCmd(int, int, int, int) override { return false; }
  bool NetSndOtherSetAVFormatCmd(int, int, int, int, bool, bool) override { return false; }
#endif
};

// Forwards to theApp's player manager; while there is none (or the player is
// not part of the build) the live path goes nowhere and requests succeed.
class AppPlayerLink : public TZ_UI_PlayerLink {
 public:
#ifdef CORVANE_HAVE_PLAYER_MANAGER
  static TZ_AV_Manager* M() { return theApp.m_pAVManager; }
  int Video_Write_RingBuffer(unsigned char* rec, unsigned len) override {
    return M() ? M()->Video_Write_RingBuffer(rec, len, nullptr) : 0;
  }
  int Audio_Write_RingBuffer(unsigned char* rec, unsigned len) override {
    return M() ? M()->Audio_Write_RingBuffer(rec, len) : 0;
  }
  // The index is cast to the enum without a range check, so the caller must pass a value the enum
  // knows.
  long SetResolution(int index, int standard) override {
    return M() ? M()->SetResolution(static_cast<Resolution_ratio>(index), standard) : 0;
  }
  long ReBuildNetGraph() override { return M() ? M()->ReBuildNetGraph() : 0; }
  // `mode` goes in and comes out. An int cannot bind to the manager's enum reference, so a local
  // carries it both ways. It is written back even when the result reports a failure; without a
  // manager it stays as the caller set it.
  long SetRenderMode(int autoSelect, int& mode) override {
    if (!M()) return 0;
    AV_RenderMode m = static_cast<AV_RenderMode>(mode);
    const long hr = M()->SetRenderMode(autoSelect, m);
    mode = static_cast<int>(m);
    return hr;
  }
  // The local starts from the caller's value, so a manager that leaves it alone gives the caller
  // the same mode back.
  long GetRenderMode(int& mode, int& firstBuild) override {
    if (!M()) return 0;
    AV_RenderMode m = static_cast<AV_RenderMode>(mode);
    const long hr = M()->GetRenderMode(m, firstBuild);
    mode = static_cast<int>(m);
    return hr;
  }
  // Bound to the live stream; OpenTimeShift below is the call that can choose the network file
  // instead.
  long SetTimeShiftState(int on) override {
    return M() ? M()->SetTimeShiftState(on, AV_STREAM_LIVE) : 0;
  }
  long SetPlayWnd(HWND video, HWND notify) override {
    return M() ? M()->SetPlayWnd(video, notify) : 0;
  }
  long CreateNetSource() override { return M() ? M()->CreateNetSource() : 0; }
  long Release() override { return M() ? M()->Release(1) : 0; }
  long SetSound(long volume, int mute) override { return M() ? M()->SetSound(volume, mute) : 0; }
  // The copy gives the manager a writable buffer without exposing the caller's const string. It is
  // gone when this returns, so the pointer is good for the length of the call.
  long ShowChangeSourceText(const std::wstring& text) override {
    std::wstring copy = text;
    return M() ? M()->ShowChangeSourceText(copy.data()) : 0;
  }
  long ShowChannelText(const std::wstring& text, int enable) override {
    std::wstring copy = text;
    return M() ? M()->ShowChannelText(copy.data(), enable) : 0;
  }
  long OnGraphNotify(unsigned wParam, long lParam) override {
    return M() ? M()->OnGraphNotify(wParam, lParam) : 0;
  }
  long ReSizeWindow(int ratioMode) override { return M() ? M()->ReSizeWindow(ratioMode) : 0; }
  long ChangeVideoWindow(int ratioMode, HWND video) override {
    return M() ? M()->ChangeVideoWindow(ratioMode, video) : 0;
  }
  long RePaintVideo(HWND window) override { return M() ? M()->RePaintVideo(window) : 0; }
  long ChangeSource() override { return M() ? M()->ChangeSource() : 0; }
  long ChangeChannel() override { return M() ? M()->ChangeChannel() : 0; }
  int GetAVSourceType() override { return M() ? static_cast<int>(M()->GetAVSourceType()) : 0; }
  // From here on the file and time-shift requests answer kNoPlayer, not 0, when there is no
  // manager: a live call may quietly go nowhere, but a file that cannot play has to be reported.
  long CreateFileSource(const std::wstring& path) override {
    std::wstring copy = path;
    return M() ? M()->CreateFileSource(copy.data()) : kNoPlayer;
  }
  long FilePlay() override { return M() ? M()->FilePlay() : kNoPlayer; }
  long FilePause() override { return M() ? M()->FilePause() : kNoPlayer; }
  long FileStop() override { return M() ? M()->FileStop() : kNoPlayer; }
  long FileGetDuration(double& s) override { return M() ? M()->FileGetDuration(s) : kNoPlayer; }
  long FileGetCurrentPosition(double& s) override { return M() ? M()->FileGetCurrentPosition(s) : kNoPlayer; }
  long FileSetCurrentPosition(double s) override { return M() ? M()->FileSetCurrentPosition(s) : kNoPlayer; }
  long OpenTimeShift(int on, int netFile) override {
    return M() ? M()->OpenTimeShift(on, netFile ? AV_STREAM_NETFILE : AV_STREAM_LIVE) : kNoPlayer;
  }
  long TimeShiftPlay() override { return M() ? M()->TimeShiftPlay() : kNoPlayer; }
  long TimeShiftPasue() override { return M() ? M()->TimeShiftPasue() : kNoPlayer; }
  long SetTSPlayPos(unsigned p) override { return M() ? M()->SetTSPlayPos(p) : kNoPlayer; }
  long GetTSPlayPos(unsigned& p) override { return M() ? M()->GetTSPlayPos(p) : kNoPlayer; }
  long GetTSBufSize(unsigned& s) override { return M() ? M()->GetTSBufSize(s) : kNoPlayer; }
  void SetNetFileDuration(int ms) override {
    if (M()) M()->SetNetFileDuration(ms);
  }
  int GetNetFileDuration() override { return M() ? M()->GetNetFileDuration() : 0; }
  // Starts from AV_STATE_NONE, not from the caller's value, and is copied out whatever the result
  // is. With kNoPlayer `state` is untouched, so callers should set it first and check the result
  // before using it.
  long GetAVState(int& state) override {
    if (!M()) return kNoPlayer;
    AV_RunState s = AV_STATE_NONE;
    const long hr = M()->GetAVState(s);
    state = static_cast<int>(s);
    return hr;
  }
  void SetRecordPause(int pause) override {
    if (M()) M()->SetRecordPause(pause);
  }
#else
  // Answers for a build without the player. The file and time-shift calls are not repeated here,
  // so they get the base class's behaviour.
  int Video_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  int Audio_Write_RingBuffer(unsigned char*, unsigned) override { return 0; }
  long SetResolution(int, int) override { return 0; }
  long ReBuildNetGraph() override { return 0; }
  long SetRenderMode(int, int&) override { return 0; }
  long GetRenderMode(int&, int&) override { return 0; }
  long SetTimeShiftState(int) override { return 0; }
  long SetPlayWnd(HWND, HWND) override { return 0; }
  long CreateNetSource() override { return 0; }
  long Release() override { return 0; }
  long SetSound(long, int) override { return 0; }
  long ShowChangeSourceText(const std::wstring&) override { return 0; }
  long ShowChannelText(const std::wstring&, int) override { return 0; }
#endif
};

AppNetLink g_appNet;
AppPlayerLink g_appPlayer;
// Null means that the built-in forwarder is in use. Being atomic covers the swap of the pointer,
// not the lifetime of the link behind it.
std::atomic<TZ_UI_NetLink*> g_net{nullptr};
std::atomic<TZ_UI_PlayerLink*> g_player{nullptr};

}  // namespace

// Loaded once into a local, so the test and the dereference see the same pointer even if
// SetNetLink runs in between.
TZ_UI_NetLink& NetLink() {
  TZ_UI_NetLink* l = g_net.load();
  return l ? *l : g_appNet;
}
TZ_UI_PlayerLink& PlayerLink() {
  TZ_UI_PlayerLink* l = g_player.load();
  return l ? *l : g_appPlayer;
}
// The link is not owned: it must outlive every use made through NetLink(). Passing null brings the
// built-in forwarder back. SetPlayerLink works the same way.
void SetNetLink(TZ_UI_NetLink* link) { g_net = link; }
void SetPlayerLink(TZ_UI_PlayerLink* link) { g_player = link; }

// The bridge starts before any callback is handed over, so an event raised right after
// registration finds it running. A manager created after this call gets no callbacks from it.
void RegisterLibraryCallbacks() {
  EventBridgeStart();
#ifdef CORVANE_HAVE_NET_MANAGER
  if (theApp.m_pNetManager) {
    theApp.m_pNetManager->AddUICallBack(OnNetUICallBack);
    theApp.m_pNetManager->AddUICallAVBack(OnNetAVCallBack);
  }
#endif
#ifdef CORVANE_HAVE_PLAYER_MANAGER
  if (theApp.m_pAVManager) theApp.m_pAVManager->CallBackFunc(OnPlayerCallBack);
#endif
}

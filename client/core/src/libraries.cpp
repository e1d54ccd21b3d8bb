#include "core/libraries.h"

#include <atomic>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"

#ifdef CORVANE_HAVE_NET_MANAGER
#include "net/TZ_NET_Manager.h"
#endif
#ifdef CORVANE_HAVE_PLAYER_MANAGER
#include "player/TZ_AV_Manager.h"
#endif

namespace {

#ifdef CORVANE_HAVE_NET_MANAGER
TZ_NET_Manager* Net() { return theApp.m_pNetManager; }
#endif
#ifdef CORVANE_HAVE_PLAYER_MANAGER
TZ_AV_Manager* Player() { return theApp.m_pAVManager; }
#endif

// The managers take wide texts as writable, zero-ended buffers.
[[maybe_unused]] std::vector<wchar_t> Buffer(const std::wstring& s) {
  std::vector<wchar_t> buf(s.begin(), s.end());
  buf.push_back(L'\0');
  return buf;
}

// Forwards to theApp's two managers. Without the network manager nothing is
// sent; without the player the live path goes nowhere and its requests
// succeed, while files, time-shift, recording and snapshots fail.
class AppLibraries : public TZ_UI_Libraries {
 public:
  // ---- network library
  void SetDirectConnet(int direct, unsigned linkType) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) Net()->SetDirectConnet(direct, linkType);
#endif
    (void)direct, (void)linkType;
  }
  int GetDirectConnet() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->GetDirectConnet();
#endif
    return 0;
  }
  bool NetLogin(const LOGIN_PM& pm) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetLogin(pm);
#endif
    (void)pm;
    return false;
  }
  bool NetPlayLive() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetPlayLive();
#endif
    return false;
  }
  bool NetTearDown() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetTearDown();
#endif
    return false;
  }
  std::wstring GetRtspIp() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) {
      const wchar_t* s = Net()->GetRtspIp();
      return s ? std::wstring(s) : std::wstring();
    }
#endif
    return {};
  }
  unsigned GetRtspPort() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->GetRtspPort();
#endif
    return 0;
  }
  unsigned NetGetCurResolution() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetGetCurResolution();
#endif
    return 0;
  }
  void NetSetCurResolution(unsigned code) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) Net()->NetSetCurResolution(code);
#endif
    (void)code;
  }
  unsigned NetGetCurVideoSourceState() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetGetCurVideoSourceState();
#endif
    return 0;
  }
  void NetSetNetStat(int stat) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) Net()->NetSetNetStat(stat);
#endif
    (void)stat;
  }
  int NetGetNetStat() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetGetNetStat();
#endif
    return 0x1030;
  }
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) Net()->SetKnownPeer(address, mac);
#endif
    (void)address, (void)mac;
  }
  void GetLinkPeer(std::wstring& address, std::wstring& mac) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->GetLinkPeer(address, mac);
#endif
    address.clear();
    mac.clear();
  }
  int GetChgTvChid(int id) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->GetChgTvChid(id);
#endif
    return id;
  }
  bool NetSndTVCmd(tv_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndTVCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndRMCmd(rm_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndRMCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndDLCmd(dl_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndDLCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndPBCmd(pb_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndPBCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndRCCmd(rc_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndRCCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndAccountCmd(account_cmd& cmd) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndAccountCmd(cmd);
#endif
    (void)cmd;
    return false;
  }
  bool NetSndOtherGetBoxInfoCmd() override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndOtherGetBoxInfoCmd();
#endif
    return false;
  }
  bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndOtherSetVPParamCmd(brightness, hue, saturation, contrast);
#endif
    (void)brightness, (void)hue, (void)saturation, (void)contrast;
    return false;
  }
  bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution, bool change,
                                 bool flag) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net())
      return Net()->NetSndOtherSetAVFormatCmd(static_cast<unsigned>(frameRate), static_cast<unsigned>(bitRate),
                                              static_cast<unsigned>(mode), static_cast<unsigned>(resolution),
                                              change, flag);
#endif
    (void)frameRate, (void)bitRate, (void)mode, (void)resolution, (void)change, (void)flag;
    return false;
  }
  bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                             unsigned flag) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndOtherSetPortCmd(mode, cmdPort, rtspPort, avPort, flag);
#endif
    (void)mode, (void)cmdPort, (void)rtspPort, (void)avPort, (void)flag;
    return false;
  }
  bool NetSndOtherSetSourceCmd(char letter, int force) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net())
      return Net()->NetSndOtherSetSourceCmd(static_cast<unsigned char>(letter), static_cast<unsigned>(force));
#endif
    (void)letter, (void)force;
    return false;
  }
  void CopyUpdateFile(char* data, int len) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) Net()->CopyUpdateFile(data, len);
#endif
    (void)data, (void)len;
  }
  bool NetSndOtherUpdateVSCmd(unsigned length) override {
#ifdef CORVANE_HAVE_NET_MANAGER
    if (Net()) return Net()->NetSndOtherUpdateVSCmd(length);
#endif
    (void)length;
    return false;
  }

  // ---- player library
  int Video_Write_RingBuffer(unsigned char* rec, unsigned len) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->Video_Write_RingBuffer(rec, len, nullptr);
#endif
    (void)rec, (void)len;
    return 0;
  }
  int Audio_Write_RingBuffer(unsigned char* rec, unsigned len) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->Audio_Write_RingBuffer(rec, len);
#endif
    (void)rec, (void)len;
    return 0;
  }
  long SetResolution(int index, int standard) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->SetResolution(static_cast<Resolution_ratio>(index), standard);
#endif
    (void)index, (void)standard;
    return 0;
  }
  long ReBuildNetGraph() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ReBuildNetGraph();
#endif
    return 0;
  }
  long SetRenderMode(int autoSelect, int& mode) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) {
      AV_RenderMode m = static_cast<AV_RenderMode>(mode);
      const long hr = Player()->SetRenderMode(autoSelect, m);
      mode = static_cast<int>(m);
      return hr;
    }
#endif
    (void)autoSelect, (void)mode;
    return 0;
  }
  long GetRenderMode(int& mode, int& firstBuild) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) {
      AV_RenderMode m = static_cast<AV_RenderMode>(mode);
      const long hr = Player()->GetRenderMode(m, firstBuild);
      mode = static_cast<int>(m);
      return hr;
    }
#endif
    (void)mode, (void)firstBuild;
    return 0;
  }
  long SetTimeShiftState(int on) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->SetTimeShiftState(on, AV_STREAM_LIVE);
#endif
    (void)on;
    return 0;
  }
  long SetPlayWnd(HWND video, HWND notify) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->SetPlayWnd(video, notify);
#endif
    (void)video, (void)notify;
    return 0;
  }
  long CreateNetSource() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->CreateNetSource();
#endif
    return 0;
  }
  long Release() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->Release(1);
#endif
    return 0;
  }
  long SetSound(long volume, int mute) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->SetSound(volume, mute);
#endif
    (void)volume, (void)mute;
    return 0;
  }
  long ShowChangeSourceText(const std::wstring& text) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ShowChangeSourceText(Buffer(text).data());
#endif
    (void)text;
    return 0;
  }
  long ShowChannelText(const std::wstring& text, int enable) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ShowChannelText(Buffer(text).data(), enable);
#endif
    (void)text, (void)enable;
    return 0;
  }
  long OnGraphNotify(unsigned wParam, long lParam) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->OnGraphNotify(wParam, lParam);
#endif
    (void)wParam, (void)lParam;
    return 0;
  }
  long ReSizeWindow(int ratioMode) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ReSizeWindow(ratioMode);
#endif
    (void)ratioMode;
    return 0;
  }
  long RePaintVideo(HWND window) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->RePaintVideo(window);
#endif
    (void)window;
    return 0;
  }
  long ChangeSource() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ChangeSource();
#endif
    return 0;
  }
  long ChangeChannel() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ChangeChannel();
#endif
    return 0;
  }
  long ChangeVideoWindow(int ratioMode, HWND video) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->ChangeVideoWindow(ratioMode, video);
#endif
    (void)ratioMode, (void)video;
    return 0;
  }
  int GetAVSourceType() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return static_cast<int>(Player()->GetAVSourceType());
#endif
    return 0;
  }
  long CreateFileSource(const std::wstring& path) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->CreateFileSource(Buffer(path).data());
#endif
    (void)path;
    return kNoPlayer;
  }
  long FilePlay() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FilePlay();
#endif
    return kNoPlayer;
  }
  long FilePause() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FilePause();
#endif
    return kNoPlayer;
  }
  long FileStop() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FileStop();
#endif
    return kNoPlayer;
  }
  long FileGetDuration(double& seconds) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FileGetDuration(seconds);
#endif
    (void)seconds;
    return kNoPlayer;
  }
  long FileGetCurrentPosition(double& seconds) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FileGetCurrentPosition(seconds);
#endif
    (void)seconds;
    return kNoPlayer;
  }
  long FileSetCurrentPosition(double seconds) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->FileSetCurrentPosition(seconds);
#endif
    (void)seconds;
    return kNoPlayer;
  }
  long OpenTimeShift(int on, int netFile) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->OpenTimeShift(on, netFile ? AV_STREAM_NETFILE : AV_STREAM_LIVE);
#endif
    (void)on, (void)netFile;
    return kNoPlayer;
  }
  long TimeShiftPlay() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->TimeShiftPlay();
#endif
    return kNoPlayer;
  }
  long TimeShiftPasue() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->TimeShiftPasue();
#endif
    return kNoPlayer;
  }
  long SetTSPlayPos(unsigned position) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->SetTSPlayPos(position);
#endif
    (void)position;
    return kNoPlayer;
  }
  long GetTSPlayPos(unsigned& position) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->GetTSPlayPos(position);
#endif
    (void)position;
    return kNoPlayer;
  }
  long GetTSBufSize(unsigned& size) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->GetTSBufSize(size);
#endif
    (void)size;
    return kNoPlayer;
  }
  void SetNetFileDuration(int ms) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) Player()->SetNetFileDuration(ms);
#endif
    (void)ms;
  }
  int GetNetFileDuration() override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->GetNetFileDuration();
#endif
    return 0;
  }
  long GetAVState(int& state) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) {
      AV_RunState s = AV_STATE_NONE;
      const long hr = Player()->GetAVState(s);
      state = static_cast<int>(s);
      return hr;
    }
#endif
    (void)state;
    return kNoPlayer;
  }
  void SetRecordPause(int pause) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) Player()->SetRecordPause(pause);
#endif
    (void)pause;
  }
  long AVRecord(int on, const std::wstring& path, int split, unsigned minutes) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) {
      std::vector<wchar_t> buf = Buffer(path);
      return Player()->AVRecord(on, on ? buf.data() : nullptr, split, minutes);
    }
#endif
    (void)on, (void)path, (void)split, (void)minutes;
    return E_FAIL;
  }
  long AVSnap(const std::wstring& path) override {
#ifdef CORVANE_HAVE_PLAYER_MANAGER
    if (Player()) return Player()->AVSnap(Buffer(path).data());
#endif
    (void)path;
    return E_FAIL;
  }
};

AppLibraries g_app;
std::atomic<TZ_UI_Libraries*> g_installed{nullptr};

}  // namespace

TZ_UI_Libraries& Libraries() {
  TZ_UI_Libraries* l = g_installed.load();
  return l ? *l : g_app;
}
void SetLibraries(TZ_UI_Libraries* libraries) { g_installed = libraries; }

bool SendTVCmd(int type, int freq, int channelId) {
  tv_cmd cmd;
  cmd.type = static_cast<std::uint32_t>(type);
  cmd.freq = static_cast<std::uint32_t>(freq);
  cmd.channel_id = static_cast<std::uint32_t>(channelId);
  return Libraries().NetSndTVCmd(cmd);
}

bool SendTVKey(int keyCode) {
  tv_cmd cmd;
  cmd.type = 6;
  cmd.key_code = static_cast<std::uint32_t>(keyCode);
  return Libraries().NetSndTVCmd(cmd);
}

void RegisterLibraryCallbacks() {
  EventBridgeStart();
#ifdef CORVANE_HAVE_NET_MANAGER
  if (Net()) {
    Net()->AddUICallBack(OnNetUICallBack);
    Net()->AddUICallAVBack(OnNetAVCallBack);
  }
#endif
#ifdef CORVANE_HAVE_PLAYER_MANAGER
  if (Player()) Player()->CallBackFunc(OnPlayerCallBack);
#endif
}

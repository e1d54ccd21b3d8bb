/*
 * Puts the network and player managers behind one interface, so callers need not check whether a
 * manager exists. Libraries() hands out the object set by SetLibraries, or else the built-in
 * forwarder, whose methods run a small lambda on theApp's manager or give a fixed answer when
 * there is none. The send helpers go through Libraries() and so reach a replacement too, while
 * RegisterLibraryCallbacks talks to theApp's managers directly.
 */
#include "core/libraries.h"

#include <atomic>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"

#include "net/TZ_NET_Manager.h"
#include "player/TZ_AV_Manager.h"

namespace {

// Calls f with theApp's manager; without one the answer is `absent`, as the
// library would answer without a link or a source.
template <class R, class F>
R Net(R absent, F f) {
  // Read afresh on each call, so a manager created or removed between calls is noticed. The
  // pointer is not owned here, and the manager must live until f returns.
  TZ_NET_Manager* m = theApp.m_pNetManager;
  return m ? static_cast<R>(f(*m)) : absent;
}
template <class F>
void NetDo(F f) {
  // Without a manager the call is dropped and the caller gets no sign of it.
  if (TZ_NET_Manager* m = theApp.m_pNetManager) f(*m);
}
template <class R, class F>
R Player(R absent, F f) {
  TZ_AV_Manager* m = theApp.m_pAVManager;
  // The cast brings the manager's own result type to R, so both branches have the type that
  // `absent` was given with.
  return m ? static_cast<R>(f(*m)) : absent;
}
template <class F>
void PlayerDo(F f) {
  if (TZ_AV_Manager* m = theApp.m_pAVManager) f(*m);
}

// The managers take wide texts as writable, zero-ended buffers.
std::vector<wchar_t> Buffer(const std::wstring& s) {
  // A copy, so whatever a manager writes into the buffer never reaches the caller's string. An
  // empty string still gives one element, the zero, and data() stays usable.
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
    NetDo([&](auto& m) { m.SetDirectConnet(direct, linkType); });
  }
  int GetDirectConnet() override { return Net(0, [](auto& m) { return m.GetDirectConnet(); }); }
  bool NetLogin(const LOGIN_PM& pm) override { return Net(false, [&](auto& m) { return m.NetLogin(pm); }); }
  bool NetPlayLive() override { return Net(false, [](auto& m) { return m.NetPlayLive(); }); }
  bool NetTearDown() override { return Net(false, [](auto& m) { return m.NetTearDown(); }); }
  std::wstring GetRtspIp() override {
    // The text is copied while the manager is at hand. A null pointer and a missing manager both
    // come out as an empty string, so callers have one case to test.
    return Net(std::wstring(), [](auto& m) {
      const wchar_t* s = m.GetRtspIp();
      return s ? std::wstring(s) : std::wstring();
    });
  }
  unsigned GetRtspPort() override { return Net(0u, [](auto& m) { return m.GetRtspPort(); }); }
  unsigned NetGetCurResolution() override { return Net(0u, [](auto& m) { return m.NetGetCurResolution(); }); }
  void NetSetCurResolution(unsigned code) override { NetDo([&](auto& m) { m.NetSetCurResolution(code); }); }
  unsigned NetGetCurVideoSourceState() override {
    return Net(0u, [](auto& m) { return m.NetGetCurVideoSourceState(); });
  }
  void NetSetNetStat(int stat) override { NetDo([&](auto& m) { m.NetSetNetStat(stat); }); }
  // Without a manager this answers 0x1030, not the 0 that the port and resolution queries give;
  // callers comparing the state must expect it.
  int NetGetNetStat() override { return Net(0x1030, [](auto& m) { return m.NetGetNetStat(); }); }
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac) override {
    NetDo([&](auto& m) { m.SetKnownPeer(address, mac); });
  }
  void GetLinkPeer(std::wstring& address, std::wstring& mac) override {
    // The lambda's constant true only tells that a manager was there to ask. Without one both
    // texts are cleared, so values the caller had in them before are not taken for a peer.
    // RememberLinkPeer relies on this: it stores nothing when the address is empty.
    const bool asked = Net(false, [&](auto& m) {
      m.GetLinkPeer(address, mac);
      return true;
    });
    if (!asked) address.clear(), mac.clear();
  }
  // Without a manager the id comes back unchanged: 7 in, 7 out.
  int GetChgTvChid(int id) override { return Net(id, [&](auto& m) { return m.GetChgTvChid(id); }); }
  // For this and the other send methods, false can mean a missing manager as well as the manager's
  // own refusal; the result does not tell which.
  bool NetSndTVCmd(tv_cmd& cmd) override { return Net(false, [&](auto& m) { return m.NetSndTVCmd(cmd); }); }
  bool NetSndRMCmd(rm_cmd& cmd) override { return Net(false, [&](auto& m) { return m.NetSndRMCmd(cmd); }); }
  bool NetSndDLCmd(dl_cmd& cmd) override { return Net(false, [&](auto& m) { return m.NetSndDLCmd(cmd); }); }
  bool NetSndPBCmd(pb_cmd& cmd) override { return Net(false, [&](auto& m) { return m.NetSndPBCmd(cmd); }); }
  bool NetSndRCCmd(rc_cmd& cmd) override { return Net(false, [&](auto& m) { return m.NetSndRCCmd(cmd); }); }
  bool NetSndAccountCmd(account_cmd& cmd) override {
    return Net(false, [&](auto& m) { return m.NetSndAccountCmd(cmd); });
  }
  bool NetSndOtherGetBoxInfoCmd() override { return Net(false, [](auto& m) { return m.NetSndOtherGetBoxInfoCmd(); }); }
  bool NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) override {
    return Net(false, [&](auto& m) { return m.NetSndOtherSetVPParamCmd(brightness, hue, saturation, contrast); });
  }
  bool NetSndOtherSetAVFormatCmd(int frameRate, int bitRate, int mode, int resolution, bool change,
                                 bool flag) override {
    // The casts check no range: an int of -1 would go on as the largest unsigned value, so callers
    // pass values that are not negative.
    return Net(false, [&](auto& m) {
      return m.NetSndOtherSetAVFormatCmd(static_cast<unsigned>(frameRate), static_cast<unsigned>(bitRate),
                                         static_cast<unsigned>(mode), static_cast<unsigned>(resolution), change,
                                         flag);
    });
  }
  bool NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort, unsigned avPort,
                             unsigned flag) override {
    return Net(false, [&](auto& m) { return m.NetSndOtherSetPortCmd(mode, cmdPort, rtspPort, avPort, flag); });
  }
  bool NetSndOtherSetSourceCmd(char letter, int force) override {
    return Net(false, [&](auto& m) {
      // By way of unsigned char, a letter above 0x7F keeps its byte value where char is signed:
      // 0xE9 goes on as 233, not as a sign-extended 4294967273.
      return m.NetSndOtherSetSourceCmd(static_cast<unsigned char>(letter), static_cast<unsigned>(force));
    });
  }
  void CopyUpdateFile(char* data, int len) override { NetDo([&](auto& m) { m.CopyUpdateFile(data, len); }); }
  bool NetSndOtherUpdateVSCmd(unsigned length) override {
    return Net(false, [&](auto& m) { return m.NetSndOtherUpdateVSCmd(length); });
  }

  // ---- player library
  int Video_Write_RingBuffer(unsigned char* rec, unsigned len) override {
    return Player(0, [&](auto& m) { return m.Video_Write_RingBuffer(rec, len, nullptr); });
  }
  int Audio_Write_RingBuffer(unsigned char* rec, unsigned len) override {
    return Player(0, [&](auto& m) { return m.Audio_Write_RingBuffer(rec, len); });
  }
  // The player's own enums are named only where the player is built.
  long SetResolution(int index, int standard) override {
    // The cast does not check the index, so the caller must pass a value that Resolution_ratio
    // has.
    return Player(0L, [&](auto& m) { return m.SetResolution(static_cast<Resolution_ratio>(index), standard); });
  }
  long ReBuildNetGraph() override { return Player(0L, [](auto& m) { return m.ReBuildNetGraph(); }); }
  long SetRenderMode(int autoSelect, int& mode) override {
    return Player(0L, [&](auto& m) {
      // An int& cannot bind to the manager's enum reference, so a local carries the value in and
      // out. It starts from the caller's mode and is copied back even when hr is a failure.
      // Without a player mode stays as it was, though the answer is 0.
      AV_RenderMode r = static_cast<AV_RenderMode>(mode);
      const long hr = m.SetRenderMode(autoSelect, r);
      mode = static_cast<int>(r);
      return hr;
    });
  }
  long GetRenderMode(int& mode, int& firstBuild) override {
    // Without a player the answer is 0 and neither output is written, so callers set both before
    // the call.
    return Player(0L, [&](auto& m) {
      AV_RenderMode r = static_cast<AV_RenderMode>(mode);
      const long hr = m.GetRenderMode(r, firstBuild);
      mode = static_cast<int>(r);
      return hr;
    });
  }
  long SetTimeShiftState(int on) override {
    // The stream is fixed to the live one here; OpenTimeShift is the call that can choose a
    // network file.
    return Player(0L, [&](auto& m) { return m.SetTimeShiftState(on, AV_STREAM_LIVE); });
  }
  long SetPlayWnd(HWND video, HWND notify) override {
    return Player(0L, [&](auto& m) { return m.SetPlayWnd(video, notify); });
  }
  long CreateNetSource() override { return Player(0L, [](auto& m) { return m.CreateNetSource(); }); }
  // LogOut takes a negative result as a refusal and keeps the session; the 0 given without a
  // player lets it finish.
  long Release() override { return Player(0L, [](auto& m) { return m.Release(1); }); }
  long SetSound(long volume, int mute) override {
    return Player(0L, [&](auto& m) { return m.SetSound(volume, mute); });
  }
  long ShowChangeSourceText(const std::wstring& text) override {
    // The temporary buffer lives until the end of the full expression, so its pointer is good for
    // the length of this call and no longer.
    return Player(0L, [&](auto& m) { return m.ShowChangeSourceText(Buffer(text).data()); });
  }
  long ShowChannelText(const std::wstring& text, int enable) override {
    return Player(0L, [&](auto& m) { return m.ShowChannelText(Buffer(text).data(), enable); });
  }
  long OnGraphNotify(unsigned wParam, long lParam) override {
    return Player(0L, [&](auto& m) { return m.OnGraphNotify(wParam, lParam); });
  }
  long ReSizeWindow(int ratioMode) override { return Player(0L, [&](auto& m) { return m.ReSizeWindow(ratioMode); }); }
  long RePaintVideo(HWND window) override { return Player(0L, [&](auto& m) { return m.RePaintVideo(window); }); }
  long ChangeSource() override { return Player(0L, [](auto& m) { return m.ChangeSource(); }); }
  long ChangeChannel() override { return Player(0L, [](auto& m) { return m.ChangeChannel(); }); }
  long ChangeVideoWindow(int ratioMode, HWND video) override {
    return Player(0L, [&](auto& m) { return m.ChangeVideoWindow(ratioMode, video); });
  }
  int GetAVSourceType() override { return Player(0, [](auto& m) { return static_cast<int>(m.GetAVSourceType()); }); }
  long FileCheck(const std::wstring& path, AV_FileCheck& out) override {
    // On kNoPlayer `out` has not been filled, so the result is checked before it is read.
    return Player(kNoPlayer, [&](auto& m) { return m.FileCheck(path.c_str(), out); });
  }
  long CreateFileSource(const std::wstring& path) override {
    return Player(kNoPlayer, [&](auto& m) { return m.CreateFileSource(Buffer(path).data()); });
  }
  long FilePlay() override { return Player(kNoPlayer, [](auto& m) { return m.FilePlay(); }); }
  long FilePause() override { return Player(kNoPlayer, [](auto& m) { return m.FilePause(); }); }
  long FileStop() override { return Player(kNoPlayer, [](auto& m) { return m.FileStop(); }); }
  // Without a player s keeps its old value; only the result shows that no duration was read.
  long FileGetDuration(double& s) override { return Player(kNoPlayer, [&](auto& m) { return m.FileGetDuration(s); }); }
  long FileGetCurrentPosition(double& s) override {
    return Player(kNoPlayer, [&](auto& m) { return m.FileGetCurrentPosition(s); });
  }
  long FileSetCurrentPosition(double s) override {
    return Player(kNoPlayer, [&](auto& m) { return m.FileSetCurrentPosition(s); });
  }
  long OpenTimeShift(int on, int netFile) override {
    return Player(kNoPlayer, [&](auto& m) {
      // Any nonzero netFile picks the network file stream, 0 the live one.
      return m.OpenTimeShift(on, netFile ? AV_STREAM_NETFILE : AV_STREAM_LIVE);
    });
  }
  long TimeShiftPlay() override { return Player(kNoPlayer, [](auto& m) { return m.TimeShiftPlay(); }); }
  long TimeShiftPasue() override { return Player(kNoPlayer, [](auto& m) { return m.TimeShiftPasue(); }); }
  long SetTSPlayPos(unsigned p) override { return Player(kNoPlayer, [&](auto& m) { return m.SetTSPlayPos(p); }); }
  long GetTSPlayPos(unsigned& p) override { return Player(kNoPlayer, [&](auto& m) { return m.GetTSPlayPos(p); }); }
  long GetTSBufSize(unsigned& s) override { return Player(kNoPlayer, [&](auto& m) { return m.GetTSBufSize(s); }); }
  void SetNetFileDuration(int ms) override { PlayerDo([&](auto& m) { m.SetNetFileDuration(ms); }); }
  int GetNetFileDuration() override { return Player(0, [](auto& m) { return m.GetNetFileDuration(); }); }
  long GetAVState(int& state) override {
    return Player(kNoPlayer, [&](auto& m) {
      // Starts at AV_STATE_NONE, not at the caller's value, so a manager call that sets nothing
      // reports that state. Without a player `state` is not touched.
      AV_RunState s = AV_STATE_NONE;
      const long hr = m.GetAVState(s);
      state = static_cast<int>(s);
      return hr;
    });
  }
  void SetRecordPause(int pause) override { PlayerDo([&](auto& m) { m.SetRecordPause(pause); }); }
  long AVRecord(int on, const std::wstring& path, int split, unsigned minutes) override {
    return Player(kNoPlayer, [&](auto& m) {
      // A named buffer keeps the path alive through the call. When recording is turned off the
      // manager gets null and the path given is ignored.
      std::vector<wchar_t> buf = Buffer(path);
      return m.AVRecord(on, on ? buf.data() : nullptr, split, minutes);
    });
  }
  long AVSnap(const std::wstring& path) override {
    return Player(kNoPlayer, [&](auto& m) { return m.AVSnap(Buffer(path).data()); });
  }
};

AppLibraries g_app;
// Null means that g_app answers. The pointer is not owned, so an installed object must outlive its
// use here.
std::atomic<TZ_UI_Libraries*> g_installed{nullptr};

}  // namespace

TZ_UI_Libraries& Libraries() {
  // Loaded once, so the pointer tested is the pointer used even if SetLibraries runs in between.
  TZ_UI_Libraries* l = g_installed.load();
  return l ? *l : g_app;
}
// Passing null brings the built-in forwarder back. References handed out earlier still point to
// the former object.
void SetLibraries(TZ_UI_Libraries* libraries) { g_installed = libraries; }

bool SendTVCmd(int type, int freq, int channelId) {
  // The fields are 32 bits wide and unsigned, so a negative argument wraps without a warning.
  tv_cmd cmd;
  cmd.type = static_cast<std::uint32_t>(type);
  cmd.freq = static_cast<std::uint32_t>(freq);
  cmd.channel_id = static_cast<std::uint32_t>(channelId);
  return Libraries().NetSndTVCmd(cmd);
}

bool SendTVKey(int keyCode) {
  tv_cmd cmd;
  // A key press is the command of type 6 and carries key_code; frequency and channel are not set
  // here.
  cmd.type = 6;
  cmd.key_code = static_cast<std::uint32_t>(keyCode);
  return Libraries().NetSndTVCmd(cmd);
}

void RegisterLibraryCallbacks() {
  // The bridge is started before any callback is registered, so an event that comes at once finds
  // it running.
  EventBridgeStart();
  // Both managers must exist by now: for a missing one the registration is skipped silently, and
  // nothing here tries again later.
  NetDo([](auto& m) {
    m.AddUICallBack(OnNetUICallBack);
    m.AddUICallAVBack(OnNetAVCallBack);
  });
  PlayerDo([](auto& m) { m.CallBackFunc(OnPlayerCallBack); });
}

/*
 * Runs a client's session with the box: it logs in, keeps the command and A/V connections, reports
 * state to the user's callbacks and tears everything down again. NetLogin starts a thread that
 * runs NetLoginProc, which makes the link, hands the command socket to the command channel and
 * parks the A/V socket until NetPlayLive passes it to the receiver. The linking and command
 * objects report back through OwnerAdapter, and the command senders forward to the family objects.
 * m_lifeMutex keeps login, play and tear-down apart, m_fieldMutex guards the login record, the
 * RTSP address and the parked socket, and most single values are read through atomics. NetTearDown
 * can be followed by another NetLogin.
 */
#include "net/TZ_NET_Manager.h"

#include <chrono>
#include <cstring>

#include "avlive_receiver.h"
#include "box_cmds.h"
#include "cmd.h"
#include "configure.h"
#include "families.h"
#include "linking.h"
#include "other_cmds.h"
#include "platform/base/log.h"
#include "platform/base/text.h"
#include "relay_service.h"

namespace {

// Highest values the NetHandle functions below accept, themselves included: resolutions 0 to 9,
// sources 0 to 3, channel IDs 0 to 256.
constexpr unsigned kMaxResolution = 9;
constexpr unsigned kMaxSource = 3;
constexpr unsigned kMaxChannelId = 256;

// Zeroes memory that held a secret; the compiler may not drop it.
void Wipe(void* p, std::size_t n) {
  // Writes through a volatile pointer count as observable behaviour, so they stay even when the
  // memory is never read again.
  volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
  while (n--) *b++ = 0;
}

}  // namespace

// ---- owner adapter: what the link, RTSP and command objects call ----------

// Inside the library only, although it is nested in the exported class.
class __attribute__((visibility("hidden"))) TZ_NET_Manager::OwnerAdapter : public TZ_NET_Owner {
 public:
  // The adapter keeps a plain pointer and does not own the manager; the manager owns the adapter
  // through m_owner. Being nested, it may reach private members such as m_loggedIn and m_relay.
  explicit OwnerAdapter(TZ_NET_Manager* m) : m_(m) {}
  void RaiseEvent(int code, int subcode, char* data, int len) override;
  int NetGetNetStat() override;
  void NetSetNetStat(int stat) override;
  int NetGetNetError() override;
  void NetSetNetError(int err) override;
  int NetSetUICmdPortValue(unsigned port) override;
  int NetSetUIAVPortValue(unsigned port) override;
  int NetSetUIRTSPPortValue(unsigned port) override;
  void OnCommandLinkClosed() override;
  int RelayLink(const std::string& fullId, const TZ_NET_RelayHosts& hosts,
                std::string& boxAddress, unsigned& rtspPort) override;
  void RelayLinkFailureNotice() override;
  void RelayNotify(int outcome) override;

 private:
  TZ_NET_Manager* m_;
};

void TZ_NET_Manager::OwnerAdapter::RaiseEvent(int code, int subcode, char* data, int len) {
  m_->RaiseEvent(code, subcode, data, len);
}
int TZ_NET_Manager::OwnerAdapter::NetGetNetStat() { return m_->NetGetNetStat(); }
void TZ_NET_Manager::OwnerAdapter::NetSetNetStat(int stat) { m_->NetSetNetStat(stat); }
int TZ_NET_Manager::OwnerAdapter::NetGetNetError() { return m_->NetGetNetError(); }
void TZ_NET_Manager::OwnerAdapter::NetSetNetError(int err) { m_->NetSetNetError(err); }
int TZ_NET_Manager::OwnerAdapter::NetSetUICmdPortValue(unsigned port) {
  return m_->NetSetUICmdPortValue(port);
}
int TZ_NET_Manager::OwnerAdapter::NetSetUIAVPortValue(unsigned port) {
  return m_->NetSetUIAVPortValue(port);
}
int TZ_NET_Manager::OwnerAdapter::NetSetUIRTSPPortValue(unsigned port) {
  return m_->NetSetUIRTSPPortValue(port);
}
void TZ_NET_Manager::OwnerAdapter::OnCommandLinkClosed() {
  // The box closed the command connection of a session that was logged in:
  // tell the client as the lost-link event does. During a login the reply
  // time-out reports it.
  if (m_->m_loggedIn.load()) m_->NetNotifyBoxLinkingOut(1);
}
// TZ_NET_Linking::LinkRelay takes only the result 1 as a link made; it stores any other value as
// the net error, so the value returned without a service ends up in the login's failure event.
int TZ_NET_Manager::OwnerAdapter::RelayLink(const std::string& fullId,
                                            const TZ_NET_RelayHosts& hosts,
                                            std::string& boxAddress, unsigned& rtspPort) {
  TZ_NET_RelayService* r = m_->m_relay.load();
  if (!r) return RELAY_SERVICE_NONE_LINK;
  return r->Link(fullId, hosts, boxAddress, rtspPort);
}
void TZ_NET_Manager::OwnerAdapter::RelayLinkFailureNotice() {
  if (TZ_NET_RelayService* r = m_->m_relay.load()) r->LinkFailureNotice();
}
void TZ_NET_Manager::OwnerAdapter::RelayNotify(int outcome) { m_->RelayNotify(outcome); }

// ---- life -------------------------------------------------------------------

TZ_NET_Manager::TZ_NET_Manager() : TZ_NET_Manager(TZ_NET_Settings{}) {}

// The order matters: the link and the command channel take the adapter's pointer, and the three
// command objects take the channel's pointer, so the adapter and then m_pCmd must exist first.
TZ_NET_Manager::TZ_NET_Manager(const TZ_NET_Settings& settings)
    : m_settings(settings), m_owner(std::make_unique<OwnerAdapter>(this)) {
  m_pLinking = std::make_unique<TZ_NET_Linking>(m_owner.get(), m_settings);
  m_pCmd = std::make_unique<TZ_NET_Cmd>(m_owner.get(), m_settings);
  m_pAVLive = std::make_unique<TZ_NET_AVLive>(this);
  m_pFamilies = std::make_unique<TZ_NET_CmdFamilies>(this, m_pCmd.get());
  m_pBoxCmds = std::make_unique<TZ_NET_BoxCmds>(this, m_pCmd.get());
  m_pOther = std::make_unique<TZ_NET_OtherCmds>(this, m_pCmd.get());
  m_ownRelay = MakeRelayService(TZ_NET_RelaySettings::From(m_settings));
  // m_relay is the pointer in use and m_ownRelay the owner of the default service. SetRelayService
  // changes only the first, so the default service stays alive after a replacement.
  m_relay = m_ownRelay.get();
  NetInit();
}

// The tear-down needs the helpers, so it runs before any of them is destroyed. The command channel
// then goes before the families, whose reply handlers run on its parse thread.
TZ_NET_Manager::~TZ_NET_Manager() {
  NetTearDown();
  m_pAVLive.reset();
  m_pCmd.reset();
  m_pFamilies.reset();
  m_pLinking.reset();
}

// Puts the link fields back to their start values: in the constructor, before a new login record
// is stored, and at the end of a tear-down. The callbacks, the net error and the resolution,
// source and channel values are left as they are.
void TZ_NET_Manager::NetInit() {
  {
    std::lock_guard lk(m_fieldMutex);
    // Closes an A/V socket that a login parked here and NetPlayLive never collected.
    m_avSocket.Close();
    m_rtspIp.clear();
    m_rtspPort = m_settings.rtspDefaultPort;
    // The record holds the password. NetLogin therefore calls NetInit before it stores the new
    // record; the other way round would erase the login about to start.
    Wipe(&m_loginPm, sizeof m_loginPm);
  }
  m_netStat = NET_STAT_IDLE;
  m_videoType = 15;
  m_audioType = 10;
}

void TZ_NET_Manager::SetDirectConnet(int direct, unsigned linkType) {
  m_pLinking->SetDirect(direct, linkType);
}
int TZ_NET_Manager::GetDirectConnet() { return m_pLinking->GetDirect(); }

void TZ_NET_Manager::SetKnownPeer(const std::wstring& address, const std::wstring& mac) {
  m_pLinking->SetKnownPeer(address, mac);
}

void TZ_NET_Manager::GetLinkPeer(std::wstring& address, std::wstring& mac) {
  m_pLinking->LinkPeer(address, mac);
}

// Only the pointer is stored, so the caller keeps ownership and must keep the service alive while
// it is set. Null turns the relay service off: each use loads the pointer once and tests it.
void TZ_NET_Manager::SetRelayService(TZ_NET_RelayService* relay) { m_relay = relay; }

void TZ_NET_Manager::RelayNotify(int outcome) {
  if (TZ_NET_RelayService* r = m_relay.load()) r->Notify(outcome);
}

LOGIN_PM TZ_NET_Manager::LoginRecord() {
  std::lock_guard lk(m_fieldMutex);
  return m_loginPm;
}

// True means only that the login thread was started; the outcome arrives through events. The lock
// is held throughout, so a tear-down or another login cannot step in between stopping the old
// thread and starting the new one.
bool TZ_NET_Manager::NetLogin(LOGIN_PM pm) {
  std::lock_guard life(m_lifeMutex);
  // A login still running from before is cancelled and joined first, so two
  // login threads never share the link.
  StopLoginThread();
  NetInit();
  m_loggedIn = false;
  {
    std::lock_guard lk(m_fieldMutex);
    m_loginPm = pm;
  }
  // The thread works from m_loginPm, so this by-value copy with the password is no longer needed.
  Wipe(&pm, sizeof pm);
  m_pLinking->ResetCancel();
  if (TZ_NET_RelayService* r = m_relay.load()) r->ResetCancel();
  // The cancel flags are cleared before the thread starts; one left set would end the new login at
  // its first check.
  m_loginCancel = false;
  m_loginThread = std::thread([this] {
    if (!NetLoginProc() && LoginCancelled()) TraceLine("Login cancelled");
  });
  return true;
}

// Called with m_lifeMutex held. Raises the cancel flag, wakes a login waiting in LoginPause,
// interrupts a link in progress and joins the thread. NetLoginProc does not take m_lifeMutex, so
// the join can finish while the caller holds it.
void TZ_NET_Manager::StopLoginThread() {
  if (!m_loginThread.joinable()) return;
  {
    // The flag is set under the mutex LoginPause waits with. Otherwise it could change between
    // that function's test and its sleep, and the wake-up would be lost.
    std::lock_guard lk(m_cancelMutex);
    m_loginCancel = true;
  }
  m_cancelCv.notify_all();
  // Only a link in progress is cancelled: cancelling shuts the RTSP session's
  // socket, which the tear-down still needs for TEARDOWN after a good link.
  if (m_inLink.load()) {
    m_pLinking->Cancel();
    if (TZ_NET_RelayService* r = m_relay.load()) r->Cancel();
  }
  m_loginThread.join();
  // Cancel stays in force until it is reset, so it is lifted once the thread is gone and the next
  // link can start.
  m_pLinking->ResetCancel();
  if (TZ_NET_RelayService* r = m_relay.load()) r->ResetCancel();
}

// True when the whole time has passed, false as soon as the login is cancelled. wait_for returns
// the predicate's value, hence the negation; a flag already set returns at once.
bool TZ_NET_Manager::LoginPause(int ms) {
  std::unique_lock lk(m_cancelMutex);
  return !m_cancelCv.wait_for(lk, std::chrono::milliseconds(ms),
                              [&] { return m_loginCancel.load(); });
}

// Body of the login thread. True means the login request was sent, not that the box accepted it,
// and m_loggedIn is not set here. A cancelled login returns false without a failure event, while a
// failed lookup, link or send raises one.
bool TZ_NET_Manager::NetLoginProc() {
  LOGIN_PM pm = LoginRecord();
  const bool relay = pm.relayLookup == 1;
  std::wstring address;
  unsigned rtspPort = 0;

  // 1. Relay lookup for a relay ID.
  if (relay) {
    std::string servers[4];
    const wchar_t* sections[4] = {CONFIGURE_SECTION_MAIN_QHUB, CONFIGURE_SECTION_BACK_QHUB,
                                  CONFIGURE_SECTION_IP1, CONFIGURE_SECTION_IP2};
    for (int i = 0; i < 4; ++i)
      servers[i] = WideToAnsi(ReadServerAddress(sections[i], m_settings.configureIni));
    std::string passwordText, relayAddress;
    unsigned port = 0, relayValue = 0;
    TZ_NET_RelayService* r = m_relay.load();
    // m_inLink goes up before LoginCancelled is read, while StopLoginThread sets the cancel flag
    // before it reads m_inLink. Whichever comes first, at least one side sees the other: the
    // lookup is not started, or it is cancelled.
    m_inLink = true;
    const int status =
        r && !LoginCancelled()
            ? r->Lookup(ReadField(pm.boxId, sizeof pm.boxId), ReadField(pm.password, sizeof pm.password),
                      servers, passwordText, relayAddress, port, relayValue)
          : RELAY_SERVICE_NONE_STATUS;
    m_inLink = false;
    if (LoginCancelled()) return false;
    // 0xED14 is the one status that lets the login go on. Any other reaches the client in the
    // event's length argument, with no data.
    if (status != 0xED14) {
      RaiseEvent(NET_EVT_LOGIN, NET_EVT_LOGIN_CMS_FAIL, nullptr, status);
      return false;
    }
    std::string mainServer, backServer;
    r->LookupServers(mainServer, backServer);
    // The lookup's two server addresses are written to the configuration file, where the next
    // lookup reads them in the loop above.
    WriteServerAddress(CONFIGURE_SECTION_MAIN_QHUB, AnsiToWide(mainServer), m_settings.configureIni);
    WriteServerAddress(CONFIGURE_SECTION_BACK_QHUB, AnsiToWide(backServer), m_settings.configureIni);
    // Taken before the password field is overwritten: what the user entered as password becomes
    // the user name of the box login, and the password from the lookup takes its place.
    const std::string oldPasswordField = ReadField(pm.password, sizeof pm.password);
    // The box's own texts: a text that does not fit its field leaves it empty.
    CopyToField(pm.userName, sizeof pm.userName, oldPasswordField);
    CopyToField(pm.password, sizeof pm.password, passwordText);
    CopyToField(pm.address, sizeof pm.address, relayAddress);
    pm.rtspPort = port;
    pm.relayValue = relayValue;
    Wipe(passwordText.data(), passwordText.size());
    // Connect reads address and rtspPort as input only for a relay lookup. On the other path they
    // start empty, Connect uses what SetAddress stored, and fills them with the address it linked
    // to.
    address = AnsiToWide(ReadField(pm.address, sizeof pm.address));
    rtspPort = pm.rtspPort;
  } else {
    m_pLinking->SetAddress(AnsiToWide(ReadField(pm.address, sizeof pm.address)), pm.rtspPort);
  }

  // 2. The link.
  const std::wstring boxId = AnsiToWide(ReadField(pm.boxId, sizeof pm.boxId));
  pnet::Socket cmdSocket, avSocket;
  // The same order as around the lookup: m_inLink first, then the cancel test, so a cancel cannot
  // slip between them.
  m_inLink = true;
  const bool linked = !LoginCancelled() &&
                      m_pLinking->Connect(boxId, address, rtspPort, cmdSocket, avSocket, relay ? 1 : 0);
  m_inLink = false;
  // Tested even when the link was made: a cancel that came late still ends the login here, and the
  // local sockets go with it.
  if (LoginCancelled()) {
    Wipe(&pm, sizeof pm);
    return false;
  }
  // 3. Link failed.
  if (!linked) {
    if (relay) RelayNotify(-1);
    RaiseEvent(NET_EVT_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, NetGetNetError());
    Wipe(&pm, sizeof pm);
    return false;
  }
  // The link to a looked-up address leaves NET_STAT alone: it is set once
  // that link is made, never before.
  if (relay) NetSetNetStat(NET_STAT_WAN);
  // 4. Video quality.
  if (pm.videoQualityLock != 1) {
    // Without the lock the quality follows the link: 1 after a relay lookup, 4 on a LAN link, 1 on
    // any other. With videoQualityLock at 1 the caller's own value is sent.
    if (relay) pm.videoQuality = 1;
    else pm.videoQuality = NetGetNetStat() == NET_STAT_LAN ? 4 : 1;
  }
  // 5.-6. Remember the link.
  {
    std::lock_guard lk(m_fieldMutex);
    // Only a WAN link made without a relay lookup is remembered. After a LAN link or a looked-up
    // one GetRtspIp gives the empty text NetInit left.
    if (!relay && NetGetNetStat() == NET_STAT_WAN) {
      m_rtspIp = address;
      m_rtspPort = rtspPort;
    }
    m_avSocket = std::move(avSocket);
    // The stored record now has the chosen quality and, after a lookup, the box's own user name,
    // password and address, so LoginRecord returns what is sent to the box.
    m_loginPm = pm;
  }
  // 7. Connected.
  std::string addressText = WideToAnsi(address);
  // The length argument is a fixed 4, not the text's length; the text ends with a null. It lives
  // in a local string, so a callback that wants to keep it must copy it.
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_CONNECTED, addressText.data(), 4);
  // 8. The box needs a moment before the command connection is used.
  if (!LoginPause(m_settings.loginPauseMs)) {
    Wipe(&pm, sizeof pm);
    return false;
  }
  // 9.-10. Command channel and login request.
  NetSetupCmd(std::move(cmdSocket));
  // Needs the channel that NetSetupCmd has just started with the command socket.
  const bool sent = m_pFamilies->SendLogin(pm);
  Wipe(&pm, sizeof pm);
  // A send that fails because the login was cancelled is not reported as a failure.
  if (!sent && !LoginCancelled()) {
    // 11. The send failed.
    NetSetNetError(NET_ERROR_LOGIN_SEND);
    if (relay) RelayNotify(-1);
    RaiseEvent(NET_EVT_LOGIN, NET_EVT_LOGIN_FAIL, nullptr, NET_ERROR_LOGIN_SEND);
  }
  return sent;
}

bool TZ_NET_Manager::NetSetupCmd(pnet::Socket socket) {
  m_pCmd->Start(std::move(socket));
  return true;
}

// Moves the parked A/V socket to the receiver, which owns it from then on. The socket is taken
// under m_fieldMutex, and the receiver is started after that lock is released.
bool TZ_NET_Manager::NetPlayLive() {
  std::lock_guard life(m_lifeMutex);
  if (m_pAVLive->Running()) return true;  // a second call keeps the stream
  pnet::Socket s;
  {
    std::lock_guard lk(m_fieldMutex);
    s = std::move(m_avSocket);
  }
  m_pAVLive->Start(std::move(s));
  return true;
}

// Takes no m_lifeMutex, because NetTearDown calls it with that mutex already held.
bool TZ_NET_Manager::NetStopLive() { return m_pAVLive->Stop(); }

// Stops things in the order they depend on each other: the login thread, which could still start
// the channel, then uploads and A/V, then the logout while the command connection is up, then the
// channel, and last the link with its RTSP TEARDOWN.
bool TZ_NET_Manager::NetTearDown() {
  std::lock_guard life(m_lifeMutex);
  // 0. A login in progress gives up and its thread ends first.
  StopLoginThread();
  // An upload holds the send lock until it ends: it stops at its next piece,
  // so the logout below does not wait for the rest of it.
  m_pCmd->AbortUploads();
  // 1. The A/V receiver.
  NetStopLive();
  // 2. Logout, when a command connection is up.
  if (m_pCmd->Socket() >= 0 && m_pCmd->RecvRunFlag() == 1) m_pFamilies->SendLogout();
  // 3. Command threads, reply timers and the requests still waiting; then
  // the socket.
  m_pCmd->StopThreads();
  m_pCmd->StopTimer();
  m_pCmd->Pending().Clear();
  m_pCmd->CloseSocket();
  // An upload clears this flag to hold keep-alives back. One cut short by the tear-down must not
  // leave them off for the next session.
  m_pCmd->m_keepAlive = 1;
  // The relay notices (the logout's among them) run on by themselves: nobody
  // waits for them here.
  // 4. The link.
  m_pLinking->TearDown();
  m_pLinking->ResetCancel();
  if (TZ_NET_RelayService* r = m_relay.load()) r->ResetCancel();
  m_loginCancel = false;
  m_loggedIn = false;
  // State kept between replies is dropped only now, after the command threads were stopped, since
  // the reply handlers run on the parse thread.
  m_pFamilies->Reset();
  m_pBoxCmds->OnParseEnded();
  // 5.-6.
  NetInit();
  return true;
}

// ---- callbacks ------------------------------------------------------------------

int TZ_NET_Manager::AddUICallBack(UICallBack cb) {
  // Null is refused and the old callback stays, so a callback can be replaced but not removed.
  if (!cb) return 0;
  m_eventCb = cb;
  return 1;
}

int TZ_NET_Manager::AddUICallAVBack(UICallBack cb) {
  if (!cb) return 0;
  m_avCb = cb;
  return 1;
}

// Runs the callback on the calling thread, which may be the login thread or a command thread. The
// pointer is loaded once, so the test and the call use the same function.
void TZ_NET_Manager::RaiseEvent(int code, int subcode, char* data, int len) {
  if (UICallBack cb = m_eventCb.load()) cb(code, subcode, data, len);
}

void TZ_NET_Manager::HandleCmd(int code, int subcode, char* data, int len, int) {
  RaiseEvent(code, subcode, data, len);
}

void TZ_NET_Manager::HandleAvCmd(int code, int subcode, char* data, int len, int) {
  if (UICallBack cb = m_avCb.load()) cb(code, subcode, data, len);
}

// Passes the record to the A/V callback without copying it. Returns 0 when either callback is
// missing: the event callback must be set too, although it is not called here.
int TZ_NET_Manager::NetVideoWriteRingBuffer(unsigned char* record, unsigned len, unsigned*) {
  UICallBack cb = m_avCb.load();
  if (!m_eventCb.load() || !cb) return 0;
  cb(static_cast<int>(NET_EVT_AV), static_cast<int>(NET_EVT_AV_VIDEO), reinterpret_cast<char*>(record),
     static_cast<int>(len));
  return 1;
}

int TZ_NET_Manager::NetAudioWriteRingBuffer(unsigned char* record, unsigned len) {
  UICallBack cb = m_avCb.load();
  if (!m_eventCb.load() || !cb) return 0;
  cb(static_cast<int>(NET_EVT_AV), static_cast<int>(NET_EVT_AV_AUDIO), reinterpret_cast<char*>(record),
     static_cast<int>(len));
  return 1;
}

// ---- state --------------------------------------------------------------------------

int TZ_NET_Manager::NetGetNetStat() { return m_netStat.load(); }
void TZ_NET_Manager::NetSetNetStat(int stat) { m_netStat = stat; }
int TZ_NET_Manager::NetGetNetError() { return m_netError.load(); }
void TZ_NET_Manager::NetSetNetError(int err) { m_netError = err; }
int TZ_NET_Manager::NetGetUserType() { return m_userType.load(); }

void TZ_NET_Manager::NetSetUserType(int type) {
  m_userType = type;
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_USER_TYPE, nullptr, type);
}

// The pointer refers to a separate copy, so a login or tear-down that changes m_rtspIp leaves it
// valid. The next call to GetRtspIp overwrites that copy.
const wchar_t* TZ_NET_Manager::GetRtspIp() {
  std::lock_guard lk(m_fieldMutex);
  m_rtspIpOut = m_rtspIp;
  return m_rtspIpOut.c_str();
}

unsigned TZ_NET_Manager::GetRtspPort() {
  std::lock_guard lk(m_fieldMutex);
  return m_rtspPort;
}

// Raises an event only on a change, as exchange returns the previous code. With 3 stored, 4 raises
// one event, a second 4 raises none, and 10 returns false with 3 or 4 left in place.
bool TZ_NET_Manager::NetHandleResolution(unsigned code) {
  if (code > kMaxResolution) return false;
  if (m_resolution.exchange(code) != code)
    RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_RESOLUTION, nullptr, static_cast<int>(code));
  return true;
}
unsigned TZ_NET_Manager::NetGetCurResolution() { return m_resolution.load(); }
// Stores the code without a range check or an event, unlike NetHandleResolution.
void TZ_NET_Manager::NetSetCurResolution(unsigned code) { m_resolution = code; }

bool TZ_NET_Manager::NetHandleVideoSourceState(unsigned state) {
  if (state > kMaxSource) return false;
  // A stored value above 3 is no valid source: the first report then sets source 2 and returns
  // false, whatever it named. If it named 1, the client is told 2, and a second report of 1 raises
  // the event for 1 and returns true.
  if (m_sourceState.load() > kMaxSource) {
    m_sourceState = 2;
    RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_VIDEO_SOURCE, nullptr, 2);
    return false;
  }
  if (m_sourceState.exchange(state) != state)
    RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_VIDEO_SOURCE, nullptr, static_cast<int>(state));
  return true;
}
unsigned TZ_NET_Manager::NetGetCurVideoSourceState() { return m_sourceState.load(); }
void TZ_NET_Manager::NetSetCurVideoSourceState(unsigned state) { m_sourceState = state; }

bool TZ_NET_Manager::NetHandleTVChannelID(unsigned id) {
  // Channel IDs count only while the source is 2; under another source the ID is refused and the
  // stored channel stays.
  if (m_sourceState.load() != 2 || id > kMaxChannelId) return false;
  if (m_tvChannel.exchange(id) != id)
    RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_TV_CHANNEL, nullptr, static_cast<int>(id));
  return true;
}
unsigned TZ_NET_Manager::NetGetCurTVChannelID() { return m_tvChannel.load(); }
void TZ_NET_Manager::NetSetCurTVChannelID(unsigned id) { m_tvChannel = id; }

unsigned TZ_NET_Manager::NetGetBoxUserMaskFlag() { return 0; }
// The mask is passed on to the client and not stored; the getter above returns 0 whatever was set.
void TZ_NET_Manager::NetSetBoxUserMaskFlag(unsigned mask) {
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_USER_MASK, nullptr, static_cast<int>(mask));
}

void TZ_NET_Manager::NetGetLastAVType(unsigned char& video, unsigned char& audio) {
  video = m_videoType.load();
  audio = m_audioType.load();
}
void TZ_NET_Manager::NetSetLastAVType() {
  // Adding 16 changes the high four bits and keeps the low four: video goes 15, 31, 47 up to 255
  // and then wraps to 15, audio goes 10, 26, 42 and wraps likewise after 16 calls. A reader can so
  // tell that the value was renewed.
  m_videoType = static_cast<unsigned char>(m_videoType.load() + 16);
  m_audioType = static_cast<unsigned char>(m_audioType.load() + 16);
}

int TZ_NET_Manager::NetSetUIBitrateValue(float bitsPerSecond) {
  // The client gets whole kilobits per second, cut and not rounded: 2,500,900 becomes 2500.
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_BITRATE, nullptr, static_cast<int>(bitsPerSecond / 1000.0f));
  return 1;
}
int TZ_NET_Manager::NetSetUICmdPortValue(unsigned port) {
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_CMD_PORT, nullptr, static_cast<int>(port));
  return 1;
}
int TZ_NET_Manager::NetSetUIRTSPPortValue(unsigned port) {
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_RTSP_PORT, nullptr, static_cast<int>(port));
  return 1;
}
int TZ_NET_Manager::NetSetUIAVPortValue(unsigned port) {
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_AV_PORT, nullptr, static_cast<int>(port));
  return 1;
}
// The argument is ignored; the client gets the no-A/V-data event with the value 1.
// OnCommandLinkClosed uses this same event for a lost command connection.
int TZ_NET_Manager::NetNotifyBoxLinkingOut(int) {
  RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_NO_AV_DATA, nullptr, 1);
  return 1;
}
// Changes nothing and sends nothing; both arguments are ignored and the value is the well-known
// E_FAIL code.
long TZ_NET_Manager::NetSetResolution(int, int) { return static_cast<long>(0x80004005L); }

void TZ_NET_Manager::NetUpdateUILinkStat(unsigned value) {
  // Values 1 to 7 pass silently; 0 and anything from 8 up are only traced.
  if (value >= 1 && value <= 7) return;
  TraceLine("=================NetUpdateUILinkStat:Default==============");
  TraceLine("TZ_NET_Manager::update-- now is update info for %d", static_cast<int>(value));
}

int TZ_NET_Manager::GetNetFileIsDone() { return m_pAVLive->FileLiveDone(); }
unsigned TZ_NET_Manager::NetGetTcpRBSize() { return m_pAVLive ? m_pAVLive->RingBytes() : 0; }

int TZ_NET_Manager::GetChgTvChid(int index) {
  // An index outside 0 to 255 never reaches the relay service; it gives 0, as does having no
  // service.
  if (index < 0 || index > 255) return 0;
  TZ_NET_RelayService* r = m_relay.load();
  return r ? r->GetChgTvChid(index) : 0;
}

void TZ_NET_Manager::CopyUpdateFile(char* data, int len) { m_pOther->CopyUpdateFile(data, len); }
const std::uint8_t* TZ_NET_Manager::UpdateImage() const { return m_pOther->UpdateImage(); }
std::uint32_t TZ_NET_Manager::UpdateImageLen() const { return m_pOther->UpdateImageLen(); }

// ---- command senders ----------------------------------------------------------------

bool TZ_NET_Manager::NetSndLoginCmd(LOGIN_PM pm) {
  const bool ok = m_pFamilies->SendLogin(pm);
  // Clears this function's own copy of the password, whether or not the send worked; the caller's
  // record is not touched.
  Wipe(&pm, sizeof pm);
  return ok;
}
bool TZ_NET_Manager::NetSndTVCmd(tv_cmd& cmd) { return m_pFamilies->SendTV(cmd); }
bool TZ_NET_Manager::NetSndRMCmd(rm_cmd& cmd) { return m_pFamilies->SendRM(cmd); }
bool TZ_NET_Manager::NetSndAccountCmd(account_cmd& cmd) { return m_pFamilies->SendAccount(cmd); }
bool TZ_NET_Manager::NetSndRCCmd(rc_cmd& cmd) { return m_pBoxCmds->SendRC(cmd); }
bool TZ_NET_Manager::NetSndDLCmd(dl_cmd& cmd) { return m_pBoxCmds->SendDL(cmd); }
bool TZ_NET_Manager::NetSndPBCmd(pb_cmd& cmd) { return m_pBoxCmds->SendPB(cmd); }

bool TZ_NET_Manager::NetSndOtherKeepLiveCmd() {
  // The A/V receive thread sends this: it must never wait. The flag is
  // looked at first (an upload announced or running has cleared it); the
  // send lock is taken only when free, and the flag checked again under it,
  // so no keep-alive lands inside an upload's byte stream. Skipped, the
  // keep-alive goes out at the next turn.
  if (m_pCmd->m_keepAlive.load() == 0) return false;
  // The lock object lives until the function returns, so the send below runs under it. The second
  // look at the flag is for an upload that cleared it after the first. False covers both a skipped
  // keep-alive and a failed send.
  auto lock = m_pCmd->TrySendLock();
  if (!lock.owns_lock() || m_pCmd->m_keepAlive.load() == 0) return false;
  return m_pCmd->SendCommand(DUD_OTHER_KEEP_ALIVE, nullptr, 0, nullptr, 0, false);
}

bool TZ_NET_Manager::NetSndOtherSetPortCmd(unsigned mode, unsigned cmdPort, unsigned rtspPort,
                                           unsigned avPort, unsigned flag) {
  return m_pOther->SendSetPort(mode, cmdPort, rtspPort, avPort, flag);
}
bool TZ_NET_Manager::NetSndOtherUpdateVSCmd(unsigned length) { return m_pOther->SendUpdate(length); }
bool TZ_NET_Manager::NetSndOtherSetSourceCmd(unsigned source, unsigned force) {
  return m_pOther->SendSetSource(source, force);
}
bool TZ_NET_Manager::NetSndOtherSetAVFormatCmd(unsigned frameRate, unsigned bitRate, unsigned value,
                                               unsigned resolution, bool resolutionChange, bool flag) {
  return m_pOther->SendSetAVFormat(frameRate, bitRate, value, resolution, resolutionChange, flag);
}
bool TZ_NET_Manager::NetSndOtherSetVPParamCmd(int brightness, int hue, int saturation, int contrast) {
  return m_pOther->SendSetVPParam(brightness, hue, saturation, contrast);
}
bool TZ_NET_Manager::NetSndOtherGetBoxInfoCmd() { return m_pOther->SendGetBoxInfo(); }
bool TZ_NET_Manager::NetSndOtherBoxNetSettingCmd(char* data, unsigned len) {
  return m_pOther->SendBoxNetSetting(data, len);
}

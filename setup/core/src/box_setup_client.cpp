/*
 * Finds a box on the LAN, links to it over a command and an AV socket, logs in, and then exchanges
 * set-up requests and replies. The search thread fills the box list; ConnectAndLogin looks the
 * chosen address up there, and the commands after it use the socket it stored. Requests go out
 * through Send and answers come back through ReadReply, which keeps the status and drops a broken
 * link. Abort may interrupt from another thread, so storing and closing the sockets happens under
 * m_sockMutex, and ResetAbort has to come before the next attempt.
 */
#include "setup/box_setup_client.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "setup/linking.h"

namespace {

// Sequence numbers are fixed per command; replies are matched by code.
constexpr std::uint32_t kSeqLogin = 0;
constexpr std::uint32_t kSeqNetSetting = 1;
constexpr std::uint32_t kSeqSetPort = 2;
constexpr std::uint32_t kSeqBoxInfo = 3;
constexpr std::uint32_t kSeqHelpInfo = 2;
constexpr std::uint32_t kSeqOther = 0;

}  // namespace

CBoxSetupClient::CBoxSetupClient(const DozariSettings& settings, std::shared_ptr<SetupNetInfo> netInfo)
    : m_settings(settings), m_netInfo(std::move(netInfo)) {
  if (!m_netInfo) m_netInfo = m_settings.loopbackAdapter ? MakeLoopbackNetInfo() : MakeSystemNetInfo(HelperFiles(m_settings));
  // Non-blocking, so the read in StopSearch that consumes the wake-up cannot hang when there is
  // none.
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_pLink = std::make_unique<TZ_NET_Linking>(this, m_settings);
}

CBoxSetupClient::~CBoxSetupClient() {
  // Close still needs m_pLink and joins the search thread, which polls m_wakeFd, so both outlive
  // it.
  Close();
  m_pLink.reset();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// ---- commands ---------------------------------------------------------------

bool CBoxSetupClient::Send(const std::vector<std::uint8_t>& message) {
  return m_hCmdSock.valid() && pnet::SendAll(m_hCmdSock.fd(), message.data(), message.size());
}

// Waits for the reply to one command. Broken closes the link; after any other failure, such as a
// timeout, the socket stays open for the next command. m_nLastStatus is 0 unless a reply was read,
// so a caller can tell a refusal with its status from no answer. The read runs without
// m_sockMutex, or Abort could not get in to end it.
bool CBoxSetupClient::ReadReply(DUD_CMD awaited, int waitMs, SetupReply& reply) {
  m_nLastStatus = 0;
  if (!m_hCmdSock.valid() || m_abort) return false;
  const SetupReadResult r =
      ReadSetupReply(m_hCmdSock.fd(), awaited, waitMs, m_settings.replyPayloadMax, reply);
  if (r == SetupReadResult::Broken) CloseLink();
  if (r != SetupReadResult::Ok) return false;
  m_nLastStatus = static_cast<std::int32_t>(reply.header.status);
  return true;
}

void CBoxSetupClient::CloseLink() {
  std::lock_guard lk(m_sockMutex);
  m_hCmdSock.Close();
  m_hAVSock.Close();
}

void CBoxSetupClient::Abort() {
  // Set before the lock is taken: either the sockets are already stored and get shut down below,
  // or ConnectAndLogin finds the flag under the same lock and closes them itself.
  m_abort = true;
  m_pLink->Abort();
  std::lock_guard lk(m_sockMutex);
  // Shut down, not closed: a read blocked on the descriptor ends, while the number stays taken
  // until CloseLink.
  m_hCmdSock.ShutdownBoth();
  m_hAVSock.ShutdownBoth();
}

void CBoxSetupClient::ResetAbort() {
  m_pLink->ResetAbort();
  m_abort = false;
}

// Returns 1 once logged in, otherwise 0. m_bPeerChanged tells a device that is not the searched
// one from a plain failure to connect.
int CBoxSetupClient::ConnectAndLogin(unsigned rtspPort, const std::string& shortId, const std::string& user,
                                     const std::string& password, const std::string& lanAddress,
                                     const std::string& adapterAddress) {
  // A new link replaces the old one; a failed one keeps nothing.
  CloseLink();
  m_strLinkedId.clear();
  m_bPeerChanged = false;
  // Anyone on the LAN may take the address after the search; the login
  // and what follows it (Wi-Fi key, PPPoE account) go only to the device
  // that answered.
  std::string mac;
  // The address and adapter must match an entry of the box list, so a search has to come first. A
  // 127.x.x.x address passes without one and leaves mac empty, and LinkBox then compares nothing.
  if (!SearchedMac(lanAddress, adapterAddress, mac)) {
    m_bPeerChanged = true;
    return 0;
  }
  m_pLink->HoldPeerTo(mac);
  // Linking fills local sockets without the lock, since it can take long and Abort must be able to
  // take m_sockMutex meanwhile.
  pnet::Socket cmd, av;
  if (!m_pLink->LinkBox(lanAddress, rtspPort, cmd, av)) {
    m_bPeerChanged = m_pLink->PeerChanged();
    return 0;
  }
  {
    std::lock_guard lk(m_sockMutex);
    m_hCmdSock = std::move(cmd);
    m_hAVSock = std::move(av);
    // An abort that came before the sockets were here did not reach them.
    if (m_abort) {
      m_hCmdSock.Close();
      m_hAVSock.Close();
      return 0;
    }
  }
  // Refused, or cut short by an abort before its reply was awaited.
  if (!Login(user, password)) {
    CloseLink();
    return 0;
  }
  // Set after the login alone. CloseLink leaves it, so a filled id does not prove that the link is
  // still up.
  m_strLinkedId = shortId;
  return 1;
}

bool CBoxSetupClient::Login(const std::string& user, const std::string& password) {
  const LoginBody body = SetupLoginBody(user, password);
  if (!Send(SetupRequest(DUD_LOGIN, kSeqLogin, body.data(), body.size(), body.data(), body.size())))
    return false;
  return ReadLoginReply();
}

bool CBoxSetupClient::ReadLoginReply() {
  SetupReply r;
  if (!ReadReply(DUD_LOGIN, m_settings.replyWaitMs, r)) return false;
  return ParseLoginReply(r, m_nUpnpKind, m_nPortMode);
}

bool CBoxSetupClient::SendBoxNetSetting(const std::uint8_t* record) {
  if (!record) return false;
  return Send(SetupRequest(DUD_OTHER_BOX_NET_SETTING, kSeqNetSetting, nullptr, 0, record,
                           BOX_NET_SETTING_RECORD_SIZE));
}

bool CBoxSetupClient::SendSetPort(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                  std::uint32_t e) {
  const std::uint32_t body[5] = {a, b, c, d, e};
  Send(SetupRequest(DUD_OTHER_SET_PORT, kSeqSetPort, body, sizeof body));
  return true;
}

bool CBoxSetupClient::GetBoxInfo() {
  if (!Send(SetupRequest(DUD_OTHER_GET_BOX_INFO, kSeqBoxInfo))) return false;
  return ReadBoxInfoReply();
}

bool CBoxSetupClient::ReadBoxInfoReply() {
  SetupReply r;
  return ReadReply(DUD_OTHER_GET_BOX_INFO, m_settings.replyWaitMs, r) && ParseBoxInfoReply(r, m_BoxInfo);
}

bool CBoxSetupClient::SendHelpInfo(std::uint32_t service, std::uint32_t noAccount, const std::string& id,
                                   const std::string& account, const std::string& password,
                                   const std::string& phone) {
  const HelpInfoRecord rec = SetupHelpRecord(service, noAccount, id, account, password, phone);
  return Send(SetupRequest(DUD_OTHER_SET_HELP_INFO, kSeqHelpInfo, rec.data(), rec.size()));
}

bool CBoxSetupClient::GetHelpInfo() {
  if (!Send(SetupRequest(DUD_OTHER_GET_HELP_INFO, kSeqOther))) return false;
  SetupReply r;
  return ReadReply(DUD_OTHER_GET_HELP_INFO, m_settings.replyWaitMs, r) &&
         ParseHelpInfoReply(r, m_HelpRecord);
}

bool CBoxSetupClient::GetWifiList() {
  if (!Send(SetupRequest(DUD_SETUP_CMD03, kSeqOther))) return false;
  SetupReply r;
  return ReadReply(DUD_SETUP_CMD03, m_settings.wifiReplyWaitMs, r) && ParseWifiReply(r, m_WifiTable);
}

bool CBoxSetupClient::GetChannelRegion() {
  if (!Send(SetupRequest(DUD_OTHER_CMD0E, kSeqOther))) return false;
  SetupReply r;
  return ReadReply(DUD_OTHER_CMD0E, m_settings.replyWaitMs, r) &&
         ParseRegionReply(r, m_nRegion, m_nOperator);
}

bool CBoxSetupClient::SendChannelRegion(std::uint32_t region, std::uint32_t op) {
  const std::uint32_t body[2] = {region, op};
  return Send(SetupRequest(DUD_OTHER_SET_CHANNEL_REGION, kSeqOther, body, sizeof body));
}

// Sends the setting and waits for the box to accept it; either of two status values counts. A
// setting that cannot be made into a record fails before anything is sent.
bool CBoxSetupClient::SendNetSettingAccepted(const BoxNetSetting& setting) {
  BoxNetSettingRecord record;
  if (!m_hCmdSock.valid() || !SetupNetSettingRecord(setting, record) ||
      !SendBoxNetSetting(record.data()))
    return false;
  SetupReply r;
  return ReadReply(DUD_OTHER_BOX_NET_SETTING, m_settings.acceptWaitMs, r) &&
         (r.header.status == DUD_STATUS_LOGIN_OK || r.header.status == DUD_STATUS_DONE);
}

bool CBoxSetupClient::SetStaticAddress(const std::string& address, const std::string& mask,
                                       const std::string& gateway, const std::string& dns) {
  BoxNetSetting s;
  s.mode = BOX_NET_MODE_STATIC;
  s.address = address;
  s.mask = mask;
  s.gateway = gateway;
  s.dns = dns;
  return SendNetSettingAccepted(s);
}

bool CBoxSetupClient::SetPPPoEAccount(const std::string& account, const std::string& password) {
  BoxNetSetting s;
  s.mode = BOX_NET_MODE_PPPOE;
  s.account = account;
  s.password = password;
  return SendNetSettingAccepted(s);
}

bool CBoxSetupClient::SetDDNSAccount(const std::string&, const std::string&, const std::string&) {
  if (m_hCmdSock.valid()) WaitAccepted();
  return false;
}

bool CBoxSetupClient::WaitAccepted() {
  SetupReply r;
  return ReadReply(0, m_settings.acceptWaitMs, r) && r.header.status == DUD_STATUS_LOGIN_OK;
}

// With a link open this first waits for one more reply, for acceptWaitMs, and ignores its result;
// after an abort ReadReply returns at once. It can run twice, as when the destructor follows an
// explicit call: a stopped search and empty address slots are skipped.
bool CBoxSetupClient::Close() {
  if (m_hCmdSock.valid()) WaitAccepted();
  // The search goes first, so it cannot add an address after the removal.
  StopSearch();
  for (int i = 0; i < SETUP_MAX_ADAPTERS; ++i) RemoveTempAddress(i);
  CloseLink();
  m_pLink->CloseRtsp();
  return true;
}

int CBoxSetupClient::NetSetUICmdPortValue(unsigned port) {
  m_nCmdPort = port;
  return 1;
}

int CBoxSetupClient::NetSetUIAVPortValue(unsigned port) {
  m_nAVPort = port;
  return 1;
}

int CBoxSetupClient::NetSetUIRTSPPortValue(unsigned port) {
  m_nRtspPort = port;
  return 1;
}

// ---- search -----------------------------------------------------------------

void CBoxSetupClient::ClearBoxes() {
  // The entries themselves stay, but lookups stop at the count. ConnectAndLogin then refuses LAN
  // addresses until a search has found them again.
  m_nBoxWrite = 0;
  m_nBoxCount = 0;
}

// Ends a running search and takes back the temporary addresses of the last one, which a link to a
// box on its factory address may still be using. Boxes already listed are kept; ClearBoxes empties
// the list.
void CBoxSetupClient::StartSearch(HWND notifyWnd) {
  StopSearch();
  for (int i = 0; i < SETUP_MAX_ADAPTERS; ++i) RemoveTempAddress(i);
  m_hNotifyWnd = notifyWnd;
  m_stopSearch = false;
  // Started last, because the thread reads the window and the stop flag set above.
  m_searchThread = std::thread([this] { SearchThread(); });
}

// Joins the thread, so it must not be called from the search thread itself.
void CBoxSetupClient::StopSearch() {
  if (!m_searchThread.joinable()) return;
  // Raised before the wake-up is written, so that a woken thread finds it set.
  m_stopSearch = true;
  const std::uint64_t one = 1;
  if (m_wakeFd >= 0) {
    ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    (void)n;
  }
  m_searchThread.join();
  // Consume the wake-up so the next search's waits are not cut short.
  std::uint64_t v;
  if (m_wakeFd >= 0) {
    ssize_t n = ::read(m_wakeFd, &v, sizeof v);
    (void)n;
  }
}

// 1 when fd can be read, 0 when the time has passed, -1 on a stop or an error. A negative fd makes
// it a plain wait. The wake-up is not consumed here, so further waits of a stopped search also end
// at once.
int CBoxSetupClient::SearchWaitReadable(int fd, int ms) {
  if (m_stopSearch) return -1;
  pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
  const nfds_t n = fd >= 0 ? 2 : 1;
  int rc;
  do {
    // A signal restarts the wait with the full ms, so it can last longer than asked.
    rc = ::poll(fds, n, ms);
  } while (rc < 0 && errno == EINTR);
  // A stop wins even when a datagram is waiting too.
  if (rc < 0 || m_stopSearch || (fds[0].revents & POLLIN)) return -1;
  if (rc == 0) return 0;
  return (fds[1].revents & POLLIN) ? 1 : -1;
}

// True when the whole pause passed, false when the search should end.
bool CBoxSetupClient::SearchSleep(int ms) { return SearchWaitReadable(-1, ms) == 0; }

void CBoxSetupClient::Post(UINT msg) { PostMessage(m_hNotifyWnd, msg, 0, 0); }

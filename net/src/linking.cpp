#include "linking.h"

#include <chrono>

#include "net/boxid.h"
#include "net/lan.h"
#include "platform/net/adapters.h"
#include "net/relay_packets.h"
#include "platform/base/log.h"
#include "platform/base/text.h"

TZ_NET_Linking::TZ_NET_Linking(TZ_NET_Owner* owner, const TZ_NET_Settings& settings)
    : m_owner(owner),
      m_settings(settings),
      m_rtspPort(settings.rtspDefaultPort),
      m_rtsp(owner, settings),
      m_connectTimeoutMs(settings.directConnectTimeoutMs) {}

TZ_NET_Linking::~TZ_NET_Linking() = default;

void TZ_NET_Linking::SetAddress(const std::wstring& address, unsigned rtspPort) {
  std::lock_guard lk(m_addrMutex);
  m_address = address;
  m_rtspPort = rtspPort;
  m_haveLinkIp = false;
}

bool TZ_NET_Linking::Resolve(const std::wstring& address, in_addr& ip, std::wstring& dotted) {
  if (!pnet::ResolveIPv4(WideToAnsi(address), &ip)) {
    if (m_owner) m_owner->NetSetNetError(NET_ERROR_RTSP);
    return false;
  }
  dotted = AnsiToWide(pnet::FormatIPv4(ip));
  return true;
}

std::wstring TZ_NET_Linking::GetAddress() const {
  std::lock_guard lk(m_addrMutex);
  return m_address;
}

unsigned TZ_NET_Linking::GetRtspPort() const {
  std::lock_guard lk(m_addrMutex);
  return m_rtspPort;
}

void TZ_NET_Linking::SetKnownPeer(const std::wstring& address, const std::wstring& mac) {
  std::lock_guard lk(m_addrMutex);
  m_knownAddress = address;
  m_knownMac = mac;
}

void TZ_NET_Linking::LinkPeer(std::wstring& address, std::wstring& mac) const {
  std::lock_guard lk(m_addrMutex);
  address = m_peerAddress;
  mac = m_peerMac;
}

void TZ_NET_Linking::SetLinkPeer(const std::wstring& address) {
  std::wstring mac;
  in_addr ip{};
  if (!address.empty() && pnet::ParseIPv4(WideToAnsi(address), &ip)) mac = AnsiToWide(pnet::NeighbourMac(ip));
  std::lock_guard lk(m_addrMutex);
  m_peerAddress = address;
  m_peerMac = mac;
}

bool TZ_NET_Linking::PeerIsKnown(bool sameAddress) const {
  bool known;
  {
    std::lock_guard lk(m_addrMutex);
    // A MAC counts where both sides have one: a box on loopback or behind
    // a router has none. Nothing known yet (the first login): nothing to
    // hold the peer to.
    const bool sameMac = m_knownMac.empty() || m_peerMac.empty() || m_knownMac == m_peerMac;
    known = m_knownAddress.empty() || ((!sameAddress || m_peerAddress == m_knownAddress) && sameMac);
  }
  if (!known && m_owner) m_owner->NetSetNetError(NET_ERROR_PEER_CHANGED);
  return known;
}

bool TZ_NET_Linking::LinkedPeerIsKnown(const std::wstring& address, bool sameAddress, bool keepWithoutMac,
                                       pnet::Socket& cmdSocket, pnet::Socket& avSocket) {
  // The connects have put the peer's MAC in the neighbour table when it is
  // on the local link; the login is not sent yet.
  SetLinkPeer(address);
  if (!PeerIsKnown(sameAddress)) {
    cmdSocket.Close();
    avSocket.Close();
    return false;
  }
  if (!keepWithoutMac) {
    std::lock_guard lk(m_addrMutex);
    if (m_peerMac.empty()) m_peerAddress.clear();
  }
  return true;
}

void TZ_NET_Linking::Cancel() {
  m_cancel = true;
  m_rtsp.Abort();
}

void TZ_NET_Linking::ResetCancel() {
  m_cancel = false;
  m_rtsp.ResetAbort();
}

bool TZ_NET_Linking::LinkHeld(const std::wstring& address, unsigned rtspPort, bool sameAddress,
                              bool keepWithoutMac, pnet::Socket& cmdSocket, pnet::Socket& avSocket) {
  in_addr ip{};
  std::wstring at;
  return Resolve(address, ip, at) && LinkTo(address, ip, rtspPort, cmdSocket, avSocket) &&
         LinkedPeerIsKnown(at, sameAddress, keepWithoutMac, cmdSocket, avSocket);
}

bool TZ_NET_Linking::Connect(const std::wstring& boxId, std::wstring& address,
                             unsigned& rtspPort, pnet::Socket& cmdSocket, pnet::Socket& avSocket,
                             int relayLookup) {
  SetLinkPeer({});
  // 1. Straight to the address the relay lookup returned. The relay servers
  // name where the box is; one on the local link still has to be the box
  // with the MAC known for it.
  if (relayLookup == 1) {
    m_connectTimeoutMs = m_settings.relayConnectTimeoutMs;
    return LinkHeld(address, rtspPort, false, false, cmdSocket, avSocket);
  }
  // A direct attempt to the remembered address: linked, failed, or the
  // address is held by another device than the box (no login then, and
  // nothing else is tried: the user decides).
  enum class Direct { Linked, Failed, PeerChanged };
  auto direct = [&]() {
    if (m_owner) m_owner->NetSetNetStat(NET_STAT_WAN);
    m_connectTimeoutMs = m_settings.directConnectTimeoutMs;
    std::wstring a;
    unsigned p;
    {
      std::lock_guard lk(m_addrMutex);
      a = m_address;
      p = m_rtspPort;
    }
    // The address the user gave or the box last had is trusted, its holder
    // is not: a MAC the kernel already knows for it is held to the box's
    // before the RTSP exchange, and the one the connects bring after it. A
    // host name is looked up once, so the check and the link go to the same
    // address.
    in_addr ip{};
    std::wstring at;
    if (!Resolve(a, ip, at)) return Direct::Failed;
    SetLinkPeer(at);
    if (!PeerIsKnown(false)) return Direct::PeerChanged;
    if (!LinkTo(a, ip, p, cmdSocket, avSocket)) {
      SetLinkPeer({});
      return Direct::Failed;
    }
    if (!LinkedPeerIsKnown(at, false, true, cmdSocket, avSocket)) return Direct::PeerChanged;
    address = a;
    rtspPort = p;
    return Direct::Linked;
  };
  // 2. The direct flag: a direct attempt with traces.
  if (m_direct) {
    TraceLine("******************开始直连**************");
    const Direct d = direct();
    if (d == Direct::Linked) {
      TraceLine("******************直连成功**************");
      return true;
    }
    if (d == Direct::PeerChanged) return false;
    // A login given up is no failed link: nothing else is tried.
    if (m_cancel) {
      TraceLine("Direct link cancelled with the login");
      return false;
    }
    TraceLine("******************直连失败开始P2P连接**************");
    if (m_linkType == LINK_TYPE_CUSTOM_DIRECT) return false;
    m_direct = 0;
  } else if (m_linkType != LINK_TYPE_RELAY) {
    // 3. A remembered direct link: one quiet attempt.
    const Direct d = direct();
    if (d == Direct::Linked) return true;
    if (d == Direct::PeerChanged) return false;
    // An address the user gave is the box: whatever else answers the
    // search or the relay servers is not asked for the password.
    if (m_linkType == LINK_TYPE_CUSTOM_DIRECT) return false;
  }
  if (m_cancel) return false;
  // 4. The LAN search.
  const std::string id = WideToAnsi(boxId).substr(0, BOX_ID_SHORT_SYMBOLS);
  std::wstring lanAddress;
  unsigned lanPort = 0;
  if (SearchLan(id, lanAddress, lanPort)) {
    // Whoever answers at another address hears nothing from us, not even
    // the RTSP exchange.
    SetLinkPeer(lanAddress);
    if (!PeerIsKnown(true)) return false;
    if (m_owner) m_owner->NetSetNetStat(NET_STAT_LAN);
    m_connectTimeoutMs = m_settings.directConnectTimeoutMs;
    address = lanAddress;
    rtspPort = lanPort;
    // The known address held by another device is no box of ours either.
    return LinkHeld(lanAddress, lanPort, true, true, cmdSocket, avSocket);
  }
  if (m_cancel) return false;
  // 5. The relay link.
  std::wstring relayAddress;
  unsigned relayPort = 0;
  if (!LinkRelay(boxId, relayAddress, relayPort)) return false;
  if (m_owner) m_owner->NetSetNetStat(NET_STAT_WAN);
  m_connectTimeoutMs = m_settings.relayConnectTimeoutMs;
  address = relayAddress;
  rtspPort = relayPort;
  return LinkHeld(relayAddress, relayPort, false, false, cmdSocket, avSocket);
}

bool TZ_NET_Linking::LinkDirect(const std::wstring& address, unsigned rtspPort,
                                pnet::Socket& cmdSocket, pnet::Socket& avSocket) {
  in_addr ip{};
  std::wstring at;
  return Resolve(address, ip, at) && LinkTo(address, ip, rtspPort, cmdSocket, avSocket);
}

bool TZ_NET_Linking::LinkTo(const std::wstring& address, in_addr ip, unsigned rtspPort,
                            pnet::Socket& cmdSocket, pnet::Socket& avSocket) {
  const bool lan = m_owner && m_owner->NetGetNetStat() == NET_STAT_LAN;
  unsigned cmdPort = 0, avPort = 0;
  if (m_cancel || !m_rtsp.Exchange(pnet::FormatIPv4(ip), rtspPort, lan, cmdPort, avPort)) {
    if (m_owner) m_owner->NetSetNetError(NET_ERROR_RTSP);
    return false;
  }
  // The address is kept as given (a name stays a name for the next login);
  // the connects go where the exchange went.
  SetAddress(address, rtspPort);
  {
    std::lock_guard lk(m_addrMutex);
    m_linkIp = ip;
    m_haveLinkIp = true;
  }
  if (!ConnectPair(cmdPort, avPort, cmdSocket, avSocket)) {
    if (m_owner) m_owner->NetSetNetError(NET_ERROR_CONNECT);
    return false;
  }
  return true;
}

bool TZ_NET_Linking::ConnectOne(const sockaddr_in& to, pnet::Socket& out) {
  for (int t = 0; t < m_settings.connectTries && !m_cancel; ++t) {
    out = pnet::TcpConnect(to, m_connectTimeoutMs);
    if (out.valid()) return true;
  }
  return false;
}

bool TZ_NET_Linking::ConnectPair(unsigned firstPort, unsigned secondPort,
                                 pnet::Socket& cmdSocket, pnet::Socket& avSocket) {
  m_firstPort = firstPort;
  m_secondPort = secondPort;
  m_cmdDone = m_avDone = false;
  in_addr ip{};
  bool known;
  {
    std::lock_guard lk(m_addrMutex);
    ip = m_linkIp;
    known = m_haveLinkIp;
  }
  pnet::Socket cmd, av;
  if (firstPort >= 1 && firstPort <= 65535 && secondPort >= 1 && secondPort <= 65535 &&
      (known || pnet::ResolveIPv4(WideToAnsi(GetAddress()), &ip))) {
    m_cmdDone = ConnectOne(pnet::MakeAddr(ip, static_cast<std::uint16_t>(firstPort)), cmd);
    if (m_cmdDone)
      m_avDone = ConnectOne(pnet::MakeAddr(ip, static_cast<std::uint16_t>(secondPort)), av);
  }
  if (!(m_cmdDone && m_avDone)) {
    // Neither connection outlives a failed pair.
    m_firstPort = m_secondPort = 0;
    m_cmdDone = m_avDone = false;
    return false;
  }
  cmdSocket = std::move(cmd);
  avSocket = std::move(av);
  return true;
}

bool TZ_NET_Linking::SearchLan(const std::string& id, std::wstring& address, unsigned& rtspPort) {
  if (id.empty()) return false;
  const LAN_SEARCH_QUERY query = LanBuildQuery(id);
  pnet::Socket sock = pnet::UdpBind(m_settings.lanBindAddress, m_settings.lanLocalPort, true, true);
  sockaddr_in to{};
  if (!sock.valid() || !pnet::MakeAddr(m_settings.lanBroadcastAddress, m_settings.lanBoxPort, &to))
    return false;
  for (int t = 0; t < m_settings.lanTries && !m_cancel; ++t) {
    if (pnet::UdpSendTo(sock.fd(), &query, sizeof query, to) != static_cast<ssize_t>(sizeof query))
      continue;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.lanWaitMs);
    for (;;) {
      // Datagrams that are not the answer do not use up the try.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || m_cancel) break;
      if (pnet::WaitReadable(sock.fd(), static_cast<int>(left)) <= 0) break;
      std::uint8_t buf[sizeof(LAN_SEARCH_REPLY) + 1];
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(sock.fd(), buf, sizeof buf, &from, &truncated);
      if (n <= 0 || truncated) continue;
      const auto reply = LanParseReply(buf, static_cast<std::size_t>(n));
      if (!reply || !LanReplyMatches(*reply, id)) continue;
      address = AnsiToWide(pnet::FormatIPv4(from));
      rtspPort = reply->rtspPort;
      return true;
    }
  }
  return false;
}

bool TZ_NET_Linking::LinkRelay(const std::wstring& boxId, std::wstring& address,
                               unsigned& rtspPort) {
  const std::string fullId = BoxIdCheckSymbols(WideToAnsi(boxId).substr(0, BOX_ID_SHORT_SYMBOLS));
  if (!m_owner) return false;
  if (m_settings.relayHost1.empty() && m_settings.relayHost2.empty() && m_settings.relayHost3.empty()) {
    // No relay server is set: after the direct link and the LAN search there
    // is nowhere left to look, so the box counts as not found, at once.
    m_owner->NetSetNetError(RELAY_RESULT_NAMED_REFUSED);
    return false;
  }
  TZ_NET_RelayHosts hosts;
  hosts.mainRegister = m_settings.relayHost1;
  hosts.backRegister = m_settings.relayHost2;
  hosts.serverQuery1 = m_settings.relayHost3;
  hosts.serverQuery2 = m_settings.relayHost3;
  hosts.mainBoxQuery = m_settings.relayHost1;
  hosts.backBoxQuery = m_settings.relayHost2;
  std::string relayAddress;
  unsigned relayPort = 0;
  const int result = m_owner->RelayLink(fullId, hosts, relayAddress, relayPort);
  if (result == 1) {
    address = AnsiToWide(relayAddress);
    rtspPort = relayPort;
    return true;
  }
  m_owner->RelayLinkFailureNotice();
  m_owner->NetSetNetError(result);
  return false;
}

bool TZ_NET_Linking::TearDown() {
  if (m_rtsp.IsPlaying()) {
    m_rtsp.SendTeardown();
    m_rtsp.ClearPlaying();
  }
  m_rtsp.CloseSocket();
  m_firstPort = m_secondPort = 0;
  m_cmdDone = m_avDone = false;
  return true;
}

// Reaching the box before a login: straight to an address a relay lookup
// gave, directly to the remembered address, to the box the LAN search
// found, or through the relay servers. Every way ends in the same direct
// link: the RTSP exchange names the command and A/V ports, then two TCP
// connects with a time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/rtsp.h"
#include "net/settings.h"
#include "owner.h"
#include "platform/net/socket.h"

class TZ_NET_Linking {
 public:
  TZ_NET_Linking(TZ_NET_Owner* owner, const TZ_NET_Settings& settings);
  virtual ~TZ_NET_Linking();
  TZ_NET_Linking(const TZ_NET_Linking&) = delete;
  TZ_NET_Linking& operator=(const TZ_NET_Linking&) = delete;

  // The link strategy. boxId: the ID for the LAN search and the relay link;
  // address/rtspPort: in, the address a relay lookup returned (relayLookup
  // 1); out, the address and port used.
  bool Connect(const std::wstring& boxId, std::wstring& address, unsigned& rtspPort,
               pnet::Socket& cmdSocket, pnet::Socket& avSocket, int relayLookup);
  // One direct link: RTSP exchange (NET_ERROR 12 on failure, also when a
  // host name cannot be looked up), then the two connects (NET_ERROR 4).
  bool LinkDirect(const std::wstring& address, unsigned rtspPort, pnet::Socket& cmdSocket,
                  pnet::Socket& avSocket);
  // Broadcasts the query for the ID's first six symbols and waits for the
  // box's 66-byte reply: its source address and RTSP port.
  bool SearchLan(const std::string& id, std::wstring& address, unsigned& rtspPort);
  // Through the relay client; NET_ERROR := its result on failure.
  bool LinkRelay(const std::wstring& boxId, std::wstring& address, unsigned& rtspPort);
  // Connects the command connection (first port) and the A/V connection
  // (second port). When either fails, both are closed.
  bool ConnectPair(unsigned firstPort, unsigned secondPort, pnet::Socket& cmdSocket,
                   pnet::Socket& avSocket);
  // RTSP TEARDOWN while the session plays, RTSP socket closed, link state cleared.
  bool TearDown();
  // Makes a link in progress on another thread give up soon: the RTSP
  // socket is shut down and no further step or try starts. Stays in force
  // until ResetCancel (call it before starting the next link).
  void Cancel();
  void ResetCancel();
  bool Cancelled() const { return m_cancel.load(); }

  void SetDirect(int direct, std::uint32_t linkType) {
    m_direct = direct;
    m_linkType = linkType;
  }
  int GetDirect() const { return m_direct; }
  std::uint32_t GetLinkType() const { return m_linkType; }
  // The address and RTSP port of the last direct link (the login sets them
  // before a link without relay lookup).
  void SetAddress(const std::wstring& address, unsigned rtspPort);
  std::wstring GetAddress() const;
  unsigned GetRtspPort() const;
  // The box's address and MAC at its last good login (empty: none known).
  // A LAN search that finds the box at another address, or any link whose
  // peer on the local link has another MAC (the remembered address taken
  // by another device, say), does not log in: anyone on the LAN can answer
  // the search or take an address, and the login carries the password.
  // The link fails with NET_ERROR_PEER_CHANGED and the peer it found is
  // kept for the caller to show (LinkPeer).
  void SetKnownPeer(const std::wstring& address, const std::wstring& mac);
  // The peer of the last link, or the one found when the link failed for
  // that; its MAC when the kernel knows it (a host on the local link).
  // Empty after a link through the relay servers to a box beyond a router.
  void LinkPeer(std::wstring& address, std::wstring& mac) const;
  int ConnectTimeoutMs() const { return m_connectTimeoutMs; }
  TZ_NET_RTSP& Rtsp() { return m_rtsp; }

 private:
  bool ConnectOne(const sockaddr_in& to, pnet::Socket& out);
  // A host name looked up once (NET_ERROR 12 when it cannot be); dotted:
  // the address found, as text.
  bool Resolve(const std::wstring& address, in_addr& ip, std::wstring& dotted);
  // LinkDirect to the address already looked up; address is kept as given.
  bool LinkTo(const std::wstring& address, in_addr ip, unsigned rtspPort, pnet::Socket& cmdSocket,
              pnet::Socket& avSocket);
  // Looks address up once, links there and holds the peer as
  // LinkedPeerIsKnown does.
  bool LinkHeld(const std::wstring& address, unsigned rtspPort, bool sameAddress, bool keepWithoutMac,
                pnet::Socket& cmdSocket, pnet::Socket& avSocket);
  // address: dotted.
  void SetLinkPeer(const std::wstring& address);
  // False (NET_ERROR_PEER_CHANGED) when a known peer is set and the found
  // one differs from it: by its MAC, and by its address too when
  // sameAddress is set (what the LAN search found).
  bool PeerIsKnown(bool sameAddress) const;
  // After a link to address is made: the peer is read with its MAC and held
  // to the known one as PeerIsKnown does; when it differs, both sockets are
  // closed before a byte of the login goes out. keepWithoutMac clear: a
  // peer with no MAC (beyond a router) is not kept as the link's peer.
  bool LinkedPeerIsKnown(const std::wstring& address, bool sameAddress, bool keepWithoutMac,
                         pnet::Socket& cmdSocket, pnet::Socket& avSocket);

  TZ_NET_Owner* m_owner;
  TZ_NET_Settings m_settings;
  mutable std::mutex m_addrMutex;
  std::wstring m_address;
  unsigned m_rtspPort = 554;
  std::wstring m_knownAddress, m_knownMac;  // under m_addrMutex
  std::wstring m_peerAddress, m_peerMac;    // under m_addrMutex
  in_addr m_linkIp{};                       // under m_addrMutex: where LinkTo went
  bool m_haveLinkIp = false;
  TZ_NET_RTSP m_rtsp;
  std::atomic<int> m_direct{0};
  std::atomic<std::uint32_t> m_linkType{LINK_TYPE_RELAY};
  unsigned m_firstPort = 0, m_secondPort = 0;
  bool m_cmdDone = false, m_avDone = false;
  int m_connectTimeoutMs;
  std::atomic<bool> m_cancel{false};
};

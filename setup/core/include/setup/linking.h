// The wizard's direct link to a box on the LAN: the RTSP exchange names the
// command and A/V ports, then both TCP connections are opened at once, each
// non-blocking and polled together, each try on a fresh socket. The set-up
// client owns one and calls it on the UI thread.
#pragma once

#include <atomic>
#include <string>

#include "net/rtsp.h"
#include "platform/net/socket.h"
#include "setup/settings.h"

class TZ_NET_Linking {
 public:
  // The RTSP exchange reports the box's configured ports to owner.
  TZ_NET_Linking(TZ_NET_PortReport* owner, const DozariSettings& settings);
  virtual ~TZ_NET_Linking();
  TZ_NET_Linking(const TZ_NET_Linking&) = delete;
  TZ_NET_Linking& operator=(const TZ_NET_Linking&) = delete;

  // RTSP exchange with the box (it tells the box the wizard is on its LAN),
  // then ConnectBoth. The sockets are set only on success.
  bool LinkBox(const std::string& address, unsigned rtspPort, pnet::Socket& cmdSocket,
               pnet::Socket& avSocket);
  // Both connections to the address of the last exchange; when either
  // fails, neither is kept.
  bool ConnectBoth(unsigned cmdPort, unsigned avPort, pnet::Socket& cmdSocket, pnet::Socket& avSocket);
  // The MAC ("aa:bb:cc:dd:ee:ff") that the box answered the search with:
  // LinkBox goes only to a device with it, and tells with PeerChanged when
  // the address is held by another (or by none on the link, though the box
  // answered there). Empty: nothing to hold the peer to (a box on this
  // PC's loopback).
  void HoldPeerTo(const std::string& mac) { m_expectedMac = mac; }
  bool PeerChanged() const { return m_peerChanged; }
  // Ends the RTSP connection kept since the last exchange.
  void CloseRtsp() { m_rtsp.CloseSocket(); }
  // From another thread: the exchange or the connects in progress fail at
  // once, and so does every later one until ResetAbort.
  void Abort();
  void ResetAbort();

 private:
  TZ_NET_RTSP m_rtsp;
  DozariSettings m_settings;
  std::string m_address;
  unsigned m_rtspPort = 0;
  unsigned m_cmdPort = 0, m_avPort = 0;
  std::string m_expectedMac;
  bool m_peerChanged = false;
  std::atomic<bool> m_abort{false};
  int m_wakeFd = -1;  // eventfd: Abort wakes the connects' wait
};

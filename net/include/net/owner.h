// What the link, RTSP and command objects need from the object that owns
// them (the network manager): the event callback, the link state and error,
// the port reports of the RTSP exchange, and the relay client.
#pragma once

#include <string>

#include "net/port_report.h"
#include "net/settings.h"

// NET_STAT
constexpr int NET_STAT_LAN = 0x1010;
constexpr int NET_STAT_WAN = 0x1020;
constexpr int NET_STAT_IDLE = 0x1030;

// NET_ERROR values set by this half of the library.
constexpr int NET_ERROR_CONNECT = 4;
constexpr int NET_ERROR_LOGIN_REFUSED = 6;
constexpr int NET_ERROR_LOGIN_TIMEOUT = 7;
constexpr int NET_ERROR_LOGIN_SEND = 8;
constexpr int NET_ERROR_LOGIN_TEXT = 10;
constexpr int NET_ERROR_LOGIN_206 = 11;
constexpr int NET_ERROR_RTSP = 12;
constexpr int NET_ERROR_LOGIN_207 = 13;

struct TZ_NET_RelayHosts {
  std::string mainRegister, backRegister;        // relay hosts 1 and 2
  std::string serverQuery1, serverQuery2;        // relay host 3 for both
  std::string mainBoxQuery, backBoxQuery;        // relay hosts 1 and 2
};

class TZ_NET_Owner : public TZ_NET_PortReport {
 public:
  virtual ~TZ_NET_Owner() = default;

  // Calls the event callback when one is registered. May be called from any
  // library thread.
  virtual void RaiseEvent(int code, int subcode, char* data, int len) = 0;

  virtual int NetGetNetStat() = 0;
  virtual void NetSetNetStat(int stat) = 0;
  virtual int NetGetNetError() = 0;
  virtual void NetSetNetError(int err) = 0;

  // The command connection was closed by the box or failed.
  virtual void OnCommandLinkClosed() = 0;

  // Relay client: the relay link (1 = success, else the result code that
  // becomes NET_ERROR), its failure notice, and the outcome notice (-1 failed,
  // 2 logged out) of a relay-lookup login.
  virtual int RelayLink(const std::string& fullId, const TZ_NET_RelayHosts& hosts,
                        std::string& boxAddress, unsigned& rtspPort) = 0;
  virtual void RelayLinkFailureNotice() = 0;
  virtual void RelayNotify(int outcome) = 0;
};

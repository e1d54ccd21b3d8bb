// Network-library settings for tests against the simulated box on loopback:
// no pauses, short waits, no keep-alive or no-data alarms during a test.
#pragma once

#include "net/settings.h"

inline TZ_NET_Settings LoopbackNetSettings() {
  TZ_NET_Settings s;
  s.rtspConnectPauseMs = 0;
  s.rtspReplyTimeoutMs = 3000;
  s.rtspConnectTimeoutMs = 3000;
  s.directConnectTimeoutMs = 3000;
  s.lanBroadcastAddress = "127.255.255.255";
  s.lanLocalPort = 0;
  s.lanWaitMs = 200;
  s.loginPauseMs = 50;
  s.loginReplyTimeoutMs = 10000;
  s.replyTimeoutMs = 10000;
  s.keepAliveMs = 60000;
  s.noAvDataMs = 60000;
  s.avRecvWaitMs = 100;
  return s;
}

// The library's relay steps pointed at relay servers on address:port, each
// exchange waiting waitUs for an answer.
inline void PointAtRelay(TZ_NET_Settings& s, const char* address, std::uint16_t port, int waitUs) {
  s.relayHost1 = s.relayHost2 = s.relayHost3 = address;
  s.relayLookupPort = port;
  TZ_NET_RelaySettings& r = s.relay;
  r.boxQueryPort = r.registerPort = r.serverQueryPort = port;
  r.lookupWaitUs = r.noticeWaitUs = r.boxQueryWaitUs = r.registerWaitUs = r.serverQueryWaitUs =
      r.failureNoticeWaitUs = waitUs;
  r.timeoutSleepMs = 10;
  r.serverWaitMs = r.serverQueryPauseMs = 20;
  r.registerPassSleepMs = 10;
}

// Ports, tries and waits of the relay client, with the relay service's
// values as defaults. Tests point the ports at the simulated servers and
// shrink the waits; nothing else changes behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "net/settings.h"

struct TZ_NET_RelaySettings {
  std::uint16_t lookupPort = 3513;       // lookup and notices
  std::uint16_t boxQueryPort = 1339;     // + r, r in 0..boxQuerySpread-1
  std::uint16_t registerPort = 2408;     // + r (register and failure notice)
  std::uint16_t serverQueryPort = 3309;  // + r, r in 0..serverQuerySpread-1
  int boxQuerySpread = 4;
  int registerSpread = 4;
  int serverQuerySpread = 8;

  int tries = 6;                         // every exchange
  int switchAfterTries = 3;              // then the second server
  int lookupWaitUs = 12006363;
  int noticeWaitUs = 12006396;
  int boxQueryWaitUs = 12006689;
  int registerWaitUs = 12006363;
  int serverQueryWaitUs = 12005589;
  int failureNoticeWaitUs = 10006556;
  int timeoutSleepMs = 10;               // after a wait without answer
  int serverWaitMs = 3000;               // the server asked to wait
  int serverQueryPauseMs = 1000;         // before the server query binds
  int registerPassSleepMs = 10;          // before a pass to adopted servers
  int registerPasses = 3;
  int noticePauseMs = 500;               // RelayNotify returns after it
  int noticeJoinMs = 3000;               // tear-down and destruction wait this long for notices

  std::string bindAddress;               // local address of the relay sockets; empty: any
  std::string configureIni = ".\\configure.ini";

  static TZ_NET_RelaySettings From(const TZ_NET_Settings& s) {
    TZ_NET_RelaySettings r;
    r.lookupPort = s.relayLookupPort;
    r.noticePauseMs = s.relayNoticePauseMs;
    r.configureIni = s.configureIni;
    return r;
  }
};

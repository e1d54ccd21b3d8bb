// Every time-out, retry count, fixed port, broadcast address and built-in
// host name of the network library, with the box's values as defaults.
// The manager owns one; the link, RTSP and command objects keep a copy.
// Tests shrink the times and point the addresses at loopback.
#pragma once

#include <cstdint>
#include <string>

#include "net/rtsp_settings.h"

// Ports, tries and waits of the relay client, with the relay service's
// values as defaults. Tests point the ports at the simulated servers and
// shrink the waits; nothing else changes behaviour.
struct TZ_NET_Settings;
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
  // RelayNotify returns once the notice's first try has gone out, or after
  // this at the most.
  int noticePauseMs = 500;
  // Notices outlive a tear-down and end by themselves. When the relay client
  // goes (the program ends) the ones still running get this long: their
  // first datagram is out by then and an answering server's reply is in;
  // the next try would come only after a whole wait (12 s).
  int noticeJoinMs = 1000;

  std::string bindAddress;               // local address of the relay sockets; empty: any
  std::string configureIni = ".\\configure.ini";

  // The relay part of the library's settings, with the lookup port, the
  // notice pause and the configure.ini path taken from the main record.
  static TZ_NET_RelaySettings From(const TZ_NET_Settings& s);
};

struct TZ_NET_Settings {
  // --- command channel ---
  int replyTimeoutMs = 8000;          // every request but the ones below
  int loginReplyTimeoutMs = 16000;    // DUD_LOGIN
  int learnKeyTimeoutMs = 20000;      // DUD_RM_LEARN_KEY
  int pbRequestTimeoutMs = 32000;     // DUD_PB_REQUEST_FILE
  int scanRearmMs = 8000;             // each TV scan progress reply re-arms this
  int cmdRecvWaitMs = 2005;           // receive thread's readable wait
  int cmdSocketBufBytes = 32768;      // SO_RCVBUF / SO_SNDBUF
  int cmdHeaderWaitMs = 5100;         // a header still incomplete after this is dropped
  int cmdPayloadWaitMs = 6000;        // a payload still incomplete after this is dropped
  int sendMaxCalls = 100;             // partial-send loop
  int cmdSendTimeoutMs = 8000;        // one send call on a box that stopped reading
  std::uint32_t cmdRingBytes = 524288;
  std::uint32_t cmdPayloadMaxBytes = 262144;
  std::uint32_t cmdFirstSequence = 170;  // the counter at channel start; first request 171

  // --- RTSP ---
  std::uint16_t rtspDefaultPort = 554;
  int rtspConnectPauseMs = 100;
  int rtspConnectTries = 2;
  int rtspConnectTimeoutMs = 5000;
  int rtspReplyTimeoutMs = 4000;
  std::string rtspPath = "jp2.mp4";

  // --- link ---
  int connectTries = 3;
  int directConnectTimeoutMs = 2000;  // direct and LAN links
  int relayConnectTimeoutMs = 4000;   // links to an address the relay gave

  // --- LAN search ---
  std::uint16_t lanLocalPort = 8900;
  std::uint16_t lanBoxPort = 8955;
  std::string lanBroadcastAddress = "255.255.255.255";
  std::string lanBindAddress = "";    // empty: all local addresses
  int lanTries = 2;
  int lanWaitMs = 1000;

  // --- relay service (built by the relay client) ---
  std::string relayHost1 = "relay1.corvane.example";
  std::string relayHost2 = "relay2.corvane.example";
  std::string relayHost3 = "relay3.corvane.example";
  std::uint16_t relayLookupPort = 3513;
  // The relay client's other ports, tries and waits (see From below).
  TZ_NET_RelaySettings relay;

  // --- manager, login and live stream ---
  int loginPauseMs = 2000;            // between the link and the command channel
  int relayNoticePauseMs = 500;
  int keepAliveMs = 3000;
  int noAvDataMs = 20000;
  int bitrateIntervalMs = 3000;
  int avRecvWaitMs = 1005;            // A/V receive thread's readable wait

  // --- files ---
  std::string configureIni = ".\\configure.ini";

  // The RTSP part, as the exchange takes it.
  operator TZ_NET_RtspSettings() const {
    return {rtspConnectPauseMs, rtspConnectTries, rtspConnectTimeoutMs, rtspReplyTimeoutMs, rtspPath};
  }
};

inline TZ_NET_RelaySettings TZ_NET_RelaySettings::From(const TZ_NET_Settings& s) {
  TZ_NET_RelaySettings r = s.relay;
  r.lookupPort = s.relayLookupPort;
  r.noticePauseMs = s.relayNoticePauseMs;
  r.configureIni = s.configureIni;
  return r;
}

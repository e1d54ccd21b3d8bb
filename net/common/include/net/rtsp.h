// The RTSP exchange that opens every link: DESCRIBE, SETUP (one or two
// tracks) and PLAY on the box's RTSP port. The box streams no RTP; the PLAY
// reply's "dud_ports:" header names the TCP ports of the command and A/V
// connections, and PLAY tells the box whether the client is on its LAN.
//
// "dud_ports:" value: up to five tokens separated by ';'. Numbers are
// decimal, leading blanks skipped:
//   1  command port, from the token's start
//   2  A/V port, after a 12-character label
//   3  configured command port, after a 15-character label (reported)
//   4  configured A/V port, as 3 (reported)
//   5  configured RTSP port, as 3 (reported)
#pragma once

#include <cstddef>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "net/port_report.h"
#include "net/rtsp_settings.h"
#include "platform/net/socket.h"

// ---- reply parsing (bounded; each takes the reply text as received) --------

// Offset just past the blank line that ends the reply header, or npos.
std::size_t RtspHeaderEnd(std::string_view reply);
// The Content-Length header's value (0 when absent or unreadable).
std::size_t RtspContentLength(std::string_view header);
// A complete reply: the header ended and the body is all there.
bool RtspReplyComplete(std::string_view reply);
bool RtspIsOk(std::string_view reply);  // contains "200 OK"
// A "PEP:", "PEP-Info:", "C-PEP:" or "C-PEP-Info:" header (the first found, in
// that order) whose braced text contains "{strength must}".
bool RtspRequiresExtension(std::string_view reply);
// The characters after the first and second "trackID=" (0 when missing).
void RtspTrackChars(std::string_view reply, char& first, char& second);
// The SDP body has an "m=" line.
bool RtspHasMediaLine(std::string_view reply);
// The Session header's value up to ';' or the line end, at most 23 characters.
std::string RtspSessionValue(std::string_view reply);

struct RtspDudPorts {
  int tokens = 0;              // tokens read (at most 5)
  unsigned values[5] = {0, 0, 0, 0, 0};
};
enum class RtspDudResult { Missing, Bad, Ok };
// Ok needs at least two tokens; a token without a port number reads as 0.
RtspDudResult RtspParseDudPorts(std::string_view reply, RtspDudPorts& out);

// The client RTP port base from the RTSP socket's local port: the next even
// number above it (2 when unknown).
unsigned RtspClientPortBase(unsigned localPort);

// The error answer the client sends to a reply it refuses.
std::string RtspErrorAnswer(int code, int cseq, std::string_view text);

// ---- the session -------------------------------------------------------------

// The configured ports of a five-value "dud_ports:" go to the port report
// (may be null).
class TZ_NET_RTSP {
 public:
  TZ_NET_RTSP(TZ_NET_PortReport* owner, const TZ_NET_RtspSettings& settings);
  virtual ~TZ_NET_RTSP();
  TZ_NET_RTSP(const TZ_NET_RTSP&) = delete;
  TZ_NET_RTSP& operator=(const TZ_NET_RTSP&) = delete;

  // The whole exchange with the box at address (dotted IPv4 or a host name,
  // looked up as IPv4) and port. lan: sent as the network type in PLAY.
  bool Exchange(const std::wstring& address, unsigned port, bool lan, unsigned& cmdPort,
                unsigned& avPort);
  bool Exchange(const std::string& address, unsigned port, bool lan, unsigned& cmdPort,
                unsigned& avPort);
  // Sends TEARDOWN with the session text (no reply awaited).
  bool SendTeardown();
  bool IsPlaying() const { return m_playing != 0; }
  void ClearPlaying() { m_playing = 0; }
  void CloseSocket();
  // From another thread: makes a running exchange fail at once. Stays in
  // force until ResetAbort.
  void Abort();
  void ResetAbort() { m_abort = false; }
  const std::string& Session() const { return m_session; }
  const std::string& RequestUrl() const { return m_requestUrl; }
  unsigned ClientPortBase() const { return m_portBase; }

 private:
  bool SendMessage(const std::string& text);
  bool ReceiveReply();
  void SendError(int code, std::string_view text = {});
  std::string_view Reply() const { return std::string_view(m_recv, m_recvLen); }

  TZ_NET_PortReport* m_owner;
  TZ_NET_RtspSettings m_settings;
  std::string m_session;       // at most 23 characters
  int m_playing = 0;
  pnet::Socket m_socket;
  std::string m_baseUrl, m_requestUrl;
  std::uint16_t m_cseq = 1;
  int m_netType = 0;
  char m_recv[16384];
  std::size_t m_recvLen = 0;
  unsigned m_portBase = 0;     // computed at the first SETUP, kept afterwards
  std::atomic<bool> m_abort{false};
  // Wakes the pause before the connect when the exchange is aborted.
  std::mutex m_abortMutex;
  std::condition_variable m_abortCv;
  // Guards replacing and closing the socket against Abort, so that an abort
  // never shuts down a descriptor number that was closed and reused.
  std::mutex m_socketMutex;
};

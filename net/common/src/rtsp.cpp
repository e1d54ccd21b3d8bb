/*
 * Runs the client side of an RTSP exchange over one TCP connection and reads the box's port
 * numbers from its text replies. The free functions parse a reply without keeping state;
 * TZ_NET_RTSP holds the socket, sequence counter, session and receive buffer. Exchange connects,
 * then sends DESCRIBE, SETUP for one or two tracks, and PLAY, whose reply carries the ports.
 * Replies share one buffer, so what a reply yields must be taken out before the next ReceiveReply.
 * Abort can interrupt this from another thread through m_abort and a socket shutdown.
 */
#include "net/rtsp.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/base/text.h"

namespace {

// Must stay a string literal: data() is handed to "%s", which needs the terminating NUL that a
// view does not promise.
constexpr std::string_view kUserAgent = "Hi3510 demo";

// Case-insensitive search; npos when not found.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (strncasecmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
  return std::string_view::npos;
}

// The value of a header line "name: value" (case-insensitive name at a line
// start), without leading blanks, up to the line end; npos-safe.
bool HeaderValue(std::string_view header, std::string_view name, std::string_view& value) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t eol = header.find('\n', pos);
    if (eol == std::string_view::npos) eol = header.size();
    std::string_view line = header.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The colon must follow the name directly, so a search for "Session" passes over "Session-Id:
    // 5". The strict size test keeps line[name.size()] in range.
    if (line.size() > name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string_view v = line.substr(name.size() + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      value = v;
      return true;
    }
    pos = eol + 1;
  }
  return false;
}

// Without a blank line the whole reply counts as header, so a cut-off reply can still be searched.
std::string_view HeaderPart(std::string_view reply) {
  const std::size_t end = RtspHeaderEnd(reply);
  return end == std::string_view::npos ? reply : reply.substr(0, end);
}

// Decimal digits after leading blanks; false when there is no digit.
bool ReadNumber(std::string_view s, unsigned long& out) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size() || s[i] < '0' || s[i] > '9') return false;
  unsigned long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + static_cast<unsigned long>(s[i] - '0');
    if (v > 0xFFFFFFFFul) return false;
  }
  // Written only on success; callers rely on their preset value surviving a failure.
  out = v;
  return true;
}

}  // namespace

// Returns the offset just past the first blank line, in either line-end style. "RTSP/1.0 200 OK"
// followed by two CRLF pairs gives 15 + 4 = 19.
std::size_t RtspHeaderEnd(std::string_view reply) {
  const std::size_t crlf = reply.find("\r\n\r\n");
  const std::size_t lf = reply.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

// A missing or unreadable length counts as 0, which makes a reply complete as soon as its header
// ends.
std::size_t RtspContentLength(std::string_view header) {
  std::string_view v;
  unsigned long n = 0;
  if (!HeaderValue(header, "Content-Length", v) || !ReadNumber(v, n)) return 0;
  return n;
}

bool RtspReplyComplete(std::string_view reply) {
  const std::size_t end = RtspHeaderEnd(reply);
  if (end == std::string_view::npos) return false;
  // end never exceeds the size, so the subtraction cannot wrap. A 60-byte header announcing 100
  // bytes is complete at 160.
  return reply.size() - end >= RtspContentLength(reply.substr(0, end));
}

bool RtspIsOk(std::string_view reply) { return reply.find("200 OK") != std::string_view::npos; }

// Looks for "{strength must}" inside the brace group that follows an extension header. The first
// name in the list that occurs decides the result; later names are then not tried.
bool RtspRequiresExtension(std::string_view reply) {
  const std::string_view header = HeaderPart(reply);
  for (std::string_view name : {"PEP:", "PEP-Info:", "C-PEP:", "C-PEP-Info:"}) {
    const std::size_t at = header.find(name);
    if (at == std::string_view::npos) continue;
    const std::size_t open = header.find('{', at);
    if (open == std::string_view::npos) return false;
    int depth = 0;
    std::size_t end = header.size();
    // Finds the brace that closes the outer group: "{a {strength must}}" runs through depths 1, 2,
    // 1, 0. A group left open extends to the header's end.
    for (std::size_t i = open; i < header.size(); ++i) {
      if (header[i] == '{') ++depth;
      if (header[i] == '}' && --depth == 0) {
        end = i + 1;
        break;
      }
    }
    return header.substr(open, end - open).find("{strength must}") != std::string_view::npos;
  }
  return false;
}

// Takes the single character after each of the first two "trackID=" marks; 0 means there is none.
// A description with "trackID=0" and later "trackID=1" yields '0' and '1' as characters, not
// numbers.
void RtspTrackChars(std::string_view reply, char& first, char& second) {
  first = second = 0;
  constexpr std::string_view key = "trackID=";
  std::size_t a = FindNoCase(reply, key);
  if (a == std::string_view::npos) return;
  a += key.size();
  if (a < reply.size()) first = reply[a];
  // Starting behind the first mark keeps the same one from being found twice.
  std::size_t b = FindNoCase(reply, key, a);
  if (b == std::string_view::npos) return;
  b += key.size();
  if (b < reply.size()) second = reply[b];
}

bool RtspHasMediaLine(std::string_view reply) {
  const std::size_t end = RtspHeaderEnd(reply);
  if (end == std::string_view::npos) return false;
  const std::string_view body = reply.substr(end);
  // A media line at the very start of the body has no newline before it, so the search below would
  // miss it.
  if (body.substr(0, 2) == "m=") return true;
  return body.find("\nm=") != std::string_view::npos;
}

// Drops parameters and trailing blanks, so "1234;timeout=60" gives "1234", and keeps at most 23
// characters. Empty means no usable Session header.
std::string RtspSessionValue(std::string_view reply) {
  std::string_view v;
  if (!HeaderValue(HeaderPart(reply), "Session", v)) return {};
  const std::size_t semi = v.find(';');
  if (semi != std::string_view::npos) v = v.substr(0, semi);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v.substr(0, 23));
}

// Splits the rest of the "dud_ports:" line at semicolons into at most five numbers. Missing means
// no such key, Bad means fewer than two tokens. An empty token counts too: "5000;" gives 5000 and
// 0 and is Ok.
RtspDudResult RtspParseDudPorts(std::string_view reply, RtspDudPorts& out) {
  out = RtspDudPorts{};
  const std::string_view header = HeaderPart(reply);
  constexpr std::string_view key = "dud_ports:";
  const std::size_t at = header.find(key);
  if (at == std::string_view::npos) return RtspDudResult::Missing;
  std::string_view value = header.substr(at + key.size());
  const std::size_t eol = value.find_first_of("\r\n");
  if (eol != std::string_view::npos) value = value.substr(0, eol);
  // Characters to skip before the number in each token. The first token starts with its number; in
  // the second, reading begins at offset 12.
  static constexpr std::size_t kLabel[5] = {0, 12, 15, 15, 15};
  while (out.tokens < 5) {
    const std::size_t semi = value.find(';');
    std::string_view token = value.substr(0, semi);
    const std::size_t label = kLabel[out.tokens];
    // The number as the box wrote it; no number, or none a port can be,
    // reads as 0, and the connect to it then fails.
    unsigned long n = 0;
    if (token.size() <= label || !ReadNumber(token.substr(label), n) || n > 65535) n = 0;
    out.values[out.tokens++] = static_cast<unsigned>(n);
    if (semi == std::string_view::npos) break;
    value = value.substr(semi + 1);
  }
  return out.tokens >= 2 ? RtspDudResult::Ok : RtspDudResult::Bad;
}

// Gives the next even port above the local one, 50000 and 50001 both becoming 50002, since RTP by
// convention uses an even port and RTCP the odd one after it.
unsigned RtspClientPortBase(unsigned localPort) {
  if (localPort == 0) return 2;
  return (localPort & 1) ? localPort + 1 : localPort + 2;
}

std::string RtspErrorAnswer(int code, int cseq, std::string_view text) {
  const char* reason = code == 400 ? "Bad Request" : code == 420 ? "Bad Extension" : "Invalid Method";
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "RTSP/1.0 %d %s \r\nDate: %02d %s %d %02d:%02d:%02d\n\r\nCseq: %d\r\n"
                "Public: SETUP, TEARDOWN, PLAY, PAUSE\n\n",
                code, reason, tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min, tm.tm_sec, cseq);
  std::string out(buf);
  // Appended outside the fixed buffer, so the length of text is not bounded by it.
  out.append(text);
  out += "\r\n\r\n";
  return out;
}

// ---- TZ_NET_RTSP ----------------------------------------------------------------

TZ_NET_RTSP::TZ_NET_RTSP(TZ_NET_PortReport* owner, const TZ_NET_RtspSettings& settings)
    : m_owner(owner), m_settings(settings) {
  m_recv[0] = 0;
}

TZ_NET_RTSP::~TZ_NET_RTSP() = default;

bool TZ_NET_RTSP::SendMessage(const std::string& text) {
  // Counts before the checks, so a failed send uses up a number too. Requests are formatted before
  // this call: after the reset to 1, DESCRIBE carries 1 and the first SETUP 2.
  ++m_cseq;
  if (m_abort) return false;
  return m_socket.valid() && pnet::SendAll(m_socket.fd(), text);
}

void TZ_NET_RTSP::SendError(int code, std::string_view text) {
  // The answer is formatted before SendMessage advances the counter, so it carries the current
  // number.
  SendMessage(RtspErrorAnswer(code, m_cseq, text));
}

// Reads one reply into the emptied buffer: until its header and body are
// complete, the buffer is full, or the reply time-out passes.
bool TZ_NET_RTSP::ReceiveReply() {
  m_recvLen = 0;
  m_recv[0] = 0;
  if (!m_socket.valid()) return false;
  // One deadline covers the whole reply; data arriving in small pieces does not extend it.
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.replyTimeoutMs);
  // One byte stays reserved for the terminating NUL.
  while (m_recvLen < sizeof m_recv - 1 && !RtspReplyComplete(Reply())) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    if (pnet::WaitReadable(m_socket.fd(), static_cast<int>(left)) <= 0) break;
    const ssize_t n = pnet::Recv(m_socket.fd(), m_recv + m_recvLen, sizeof m_recv - 1 - m_recvLen);
    if (n <= 0) break;
    m_recvLen += static_cast<std::size_t>(n);
    m_recv[m_recvLen] = 0;
  }
  // True for a partial reply as well; callers find out by parsing what arrived.
  return m_recvLen > 0;
}

bool TZ_NET_RTSP::Exchange(const std::wstring& address, unsigned port, bool lan,
                           unsigned& cmdPort, unsigned& avPort) {
  return Exchange(WideToAnsi(address), port, lan, cmdPort, avPort);
}

bool TZ_NET_RTSP::Exchange(const std::string& address, unsigned port, bool lan,
                           unsigned& cmdPort, unsigned& avPort) {
  cmdPort = avPort = 0;
  // A session of this object that still plays is ended first.
  if (m_playing) SendTeardown();
  // Must come after the tear-down, which needs the old socket, URL and session that are replaced
  // from here on.
  CloseSocket();
  m_playing = 0;
  m_recvLen = 0;
  m_recv[0] = 0;
  m_netType = lan ? 1 : 0;
  m_cseq = 1;
  m_session.clear();

  if (address.empty() || port == 0 || port > 65535) return false;
  const std::string url =
      "rtsp://" + address + ":" + std::to_string(port) + "/" + m_settings.path;
  // Limits the length with the port included, although the request URLs leave the port out. A
  // 12-character address with port 554 uses 7 + 12 + 1 + 3 + 1 = 24 characters, leaving 39 for the
  // path.
  if (url.size() > 63) return false;
  m_baseUrl = "rtsp://" + address + "/";
  m_requestUrl = m_baseUrl + m_settings.path;

  // Connect (a host name is looked up as IPv4), after a pause that an abort
  // cuts short: a login given up does not hold its canceller.
  {
    // Exchange does not clear m_abort, so an abort made before this point ends it here without
    // waiting.
    std::unique_lock lk(m_abortMutex);
    if (m_abortCv.wait_for(lk, std::chrono::milliseconds(m_settings.connectPauseMs), [&] { return m_abort.load(); }))
      return false;
  }
  in_addr ip{};
  if (!pnet::ResolveIPv4(address, &ip)) return false;
  const sockaddr_in to = pnet::MakeAddr(ip, static_cast<std::uint16_t>(port));
  // Connecting into a local keeps m_socketMutex free during the blocking attempts, so Abort need
  // not wait for them.
  pnet::Socket sock;
  for (int t = 0; t < m_settings.connectTries && !sock.valid() && !m_abort; ++t)
    sock = pnet::TcpConnect(to, m_settings.connectTimeoutMs);
  if (!sock.valid()) return false;
  {
    // Abort sets its flag under the same mutex. Either the flag is already visible here, or Abort
    // runs later and finds the new socket in m_socket.
    std::lock_guard lk(m_socketMutex);
    m_socket = std::move(sock);
    // An abort that came while connecting shuts the new socket down too.
    if (m_abort) m_socket.ShutdownBoth();
  }

  char buf[1024];
  // DESCRIBE
  std::snprintf(buf, sizeof buf,
                "DESCRIBE %s RTSP/1.0\r\nCSeq: %d\r\nAccept: application/sdp\r\nUser-Agent: %s\r\n\r\n",
                m_requestUrl.c_str(), m_cseq, kUserAgent.data());
  if (!SendMessage(buf) || !ReceiveReply()) return false;
  if (RtspRequiresExtension(Reply())) {
    SendError(420);
    return false;
  }
  if (!RtspIsOk(Reply())) {
    SendError(400);
    return false;
  }
  char track1 = 0, track2 = 0;
  RtspTrackChars(Reply(), track1, track2);
  if (!RtspHasMediaLine(Reply())) return false;

  // SETUP, first track
  if (m_portBase == 0) m_portBase = RtspClientPortBase(pnet::LocalPort(m_socket.fd()));
  const unsigned p = m_portBase;
  int n;
  // Only a digit goes into the URL; otherwise the SETUP addresses the stream as a whole.
  if (track1 >= '0' && track1 <= '9')
    n = std::snprintf(buf, sizeof buf, "SETUP %s/trackID=%c %s\r\nCSeq: %d\r\n", m_requestUrl.c_str(),
                      track1, "RTSP/1.0", m_cseq);
  else
    n = std::snprintf(buf, sizeof buf, "SETUP %s/ %s\r\nCSeq: %d\r\n", m_requestUrl.c_str(),
                      "RTSP/1.0", m_cseq);
  // n is the length already written. The URL limit above keeps it far below the buffer size, so
  // buf + n stays inside.
  std::snprintf(buf + n, sizeof buf - n,
                "Transport: RTP/AVP;unicast;client_port=%u-%u\r\nUser-Agent: %s\r\n\r\n", p, p + 1,
                kUserAgent.data());
  bool setupReplied = SendMessage(buf) && ReceiveReply();
  if (setupReplied) {
    // A refused SETUP is answered with an error but does not end the exchange; the reply to PLAY
    // decides the outcome.
    if (!RtspIsOk(Reply())) SendError(400);
    else if (RtspRequiresExtension(Reply())) SendError(420);
    m_session = RtspSessionValue(Reply());
  }

  // SETUP, second track
  if (setupReplied && track2 >= '0' && track2 <= '9') {
    n = std::snprintf(buf, sizeof buf, "SETUP %s/trackID=%c %s\r\nCSeq: %d\r\n",
                      m_requestUrl.c_str(), track2, "RTSP/1.0", m_cseq);
    // Takes the port pair after the first track's: base 50002 gives 50002-50003 there and
    // 50004-50005 here.
    std::snprintf(buf + n, sizeof buf - n,
                  "Transport: RTP/AVP;unicast;client_port=%u-%u\r\nSession: %s\r\nUser-Agent: %s\r\n\r\n",
                  p + 2, p + 3, m_session.c_str(), kUserAgent.data());
    if (SendMessage(buf) && ReceiveReply()) {
      if (!RtspIsOk(Reply())) SendError(400);
      else if (RtspRequiresExtension(Reply())) SendError(420);
      const std::string s = RtspSessionValue(Reply());
      // A reply without a session keeps the one from the first SETUP, which PLAY and TEARDOWN
      // send.
      if (!s.empty()) m_session = s;
    }
  }

  // PLAY
  std::snprintf(buf, sizeof buf,
                "PLAY %s %s\r\nCSeq: %d\r\nSession: %s\r\nRang: npt=0.000-\r\nnNetType:%d\r\n\r\n",
                m_requestUrl.c_str(), "RTSP/1.0", m_cseq, m_session.c_str(), m_netType);
  if (!SendMessage(buf) || !ReceiveReply()) return false;
  if (!RtspIsOk(Reply())) {
    SendError(400);
    return false;
  }
  if (RtspRequiresExtension(Reply())) {
    SendError(420, "Bad Extension\n");
    return false;
  }
  // The box plays from here on, so a tear-down ends the session.
  m_playing = 1;

  // Without the header the exchange still succeeds, with no ports: the
  // connects then fail.
  RtspDudPorts ports;
  // Failing here leaves m_playing set, so the next Exchange still sends a tear-down for this
  // session.
  if (RtspParseDudPorts(Reply(), ports) == RtspDudResult::Bad) return false;
  cmdPort = ports.values[0];
  avPort = ports.values[1];
  // The owner hears of ports only when all five tokens came: the third is the command port, the
  // fourth the A/V port and the fifth the RTSP port.
  if (ports.tokens >= 5 && m_owner) {
    m_owner->NetSetUIRTSPPortValue(ports.values[4]);
    m_owner->NetSetUIAVPortValue(ports.values[3]);
    m_owner->NetSetUICmdPortValue(ports.values[2]);
  }
  return true;
}

void TZ_NET_RTSP::CloseSocket() {
  // Keeps Abort from shutting down the socket while it is being closed.
  std::lock_guard lk(m_socketMutex);
  m_socket.Close();
}

// Takes m_socketMutex before m_abortMutex; code that needs both must keep this order. The shutdown
// wakes a thread blocked on the connected socket, the notification one in the connect pause.
void TZ_NET_RTSP::Abort() {
  {
    std::lock_guard lk(m_socketMutex);
    {
      // Setting the flag under the wait's mutex keeps it from slipping in between the waiter's
      // test and its sleep, where the notification would be lost.
      std::lock_guard pause(m_abortMutex);
      m_abort = true;
    }
    m_socket.ShutdownBoth();
  }
  m_abortCv.notify_all();
}

// Sends only: no reply is read and m_playing stays as it is, so resetting it is left to the
// caller, as Exchange does.
bool TZ_NET_RTSP::SendTeardown() {
  if (!m_socket.valid()) return false;
  char buf[512];
  std::snprintf(buf, sizeof buf, "TEARDOWN %s %s\r\nCSeq: %d\r\nSession: %s\r\nUser-Agent: Hi3510 Demo\r\n\r\n",
                m_requestUrl.c_str(), "RTSP/1.0", m_cseq, m_session.c_str());
  return SendMessage(buf);
}

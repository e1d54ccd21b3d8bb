/*
 * Reads the texts met when talking to a UPnP router and carries out single HTTP requests.
 * ReadSsdpAnswer yields a service type and a location; SplitUrl breaks such a URL into the host
 * and port that HttpExchange connects to, and ReadDescriptionText looks up the same service type
 * in a description to find its control URL. The functions share no state, and the parsers report
 * missing parts through empty strings, zero ports or false.
 */
#include "setup/upnp_http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/net/socket.h"
#include "setup/texts.h"

namespace {

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Upper(std::string s) {
  // toupper is undefined for negative char values, hence the cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ServiceUrn(const char* type) { return WideToUtf8(g_strUpnpSchemaPrefix) + "service:" + type + ":1"; }

}  // namespace

// Any code starting with 2 passes, so "HTTP/1.1 204 No Content" is a success. The text after the
// first line goes to rest even when the result is false.
bool CheckHttpStatus(const std::string& answer, std::string* rest) {
  const auto eol = answer.find("\r\n");
  const std::string line = answer.substr(0, eol);
  if (rest) *rest = eol == std::string::npos ? std::string() : answer.substr(eol + 2);
  const auto sp = line.find(' ');
  if (sp == std::string::npos) return false;
  const std::string code = line.substr(sp + 1, line.find(' ', sp + 1) - sp - 1);
  return !code.empty() && code[0] == '2';
}

// Matches the bare tag only, so an element with attributes is not found. An empty result can mean
// a missing, unclosed or empty element.
std::string GetXmlElement(const std::string& name, const std::string& text) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const auto b = text.find(open);
  if (b == std::string::npos) return {};
  const auto e = text.find(close, b + open.size());
  if (e == std::string::npos) return {};
  return text.substr(b + open.size(), e - b - open.size());
}

SplitUrlResult SplitUrl(const std::string& url) {
  SplitUrlResult r;
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return r;
  const auto slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return r;
  r.hostPort = url.substr(scheme + 3, slash - scheme - 3);
  r.path = url.substr(slash);
  const auto colon = r.hostPort.find(':');
  r.host = r.hostPort.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string p = r.hostPort.substr(colon + 1);
    unsigned long v = 0;
    // The limit of five digits keeps stoul from throwing; 99999 then fails the range check and
    // gives port 0, which HttpExchange refuses.
    const bool digits = !p.empty() && p.size() <= 5 && p.find_first_not_of("0123456789") == std::string::npos;
    if (digits) v = std::stoul(p);
    r.port = digits && v >= 1 && v <= 65535 ? static_cast<std::uint16_t>(v) : 0;
  }
  return r;
}

// Takes the address in network byte order. Addresses starting with 0 count as private too; in the
// 172 block, 172.31 is private and 172.32 is not.
bool IsPrivateAddress(std::uint32_t address) {
  const std::uint32_t h = ntohl(address);
  const unsigned a = h >> 24, b = (h >> 16) & 0xFF;
  return a == 10 || a == 0 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

// WANIPConnection is preferred when both types occur. serviceType may be filled even if false is
// returned for want of a location line.
bool ReadSsdpAnswer(const std::string& answer, std::string& serviceType, std::string& location) {
  if (!CheckHttpStatus(answer)) return false;
  serviceType.clear();
  for (const char* type : {"WANIPConnection", "WANPPPConnection"})
    if (answer.find(ServiceUrn(type)) != std::string::npos) {
      serviceType = ServiceUrn(type);
      break;
    }
  if (serviceType.empty()) return false;
  std::size_t at = 0;
  while (at < answer.size()) {
    auto eol = answer.find("\r\n", at);
    if (eol == std::string::npos) eol = answer.size();
    const std::string line = answer.substr(at, eol - at);
    if (line.size() >= 9 && Upper(line.substr(0, 9)) == "LOCATION:") {
      location = Trim(line.substr(9));
      return true;
    }
    at = eol + 2;
  }
  return false;
}

void ReadDescriptionText(const std::string& body, const std::string& serviceType,
                         const std::string& hostPort, std::string& baseUrl, std::string& controlUrl) {
  baseUrl = GetXmlElement("URLBase", body);
  if (baseUrl.empty()) baseUrl = "http://" + hostPort + "/";
  if (baseUrl.back() != '/') baseUrl += '/';
  const std::string tag = "<serviceType>" + serviceType + "</serviceType>";
  const auto at = body.find(tag);
  if (at == std::string::npos) return;
  // The search is held to the text between this type and the next closing service tag, or another
  // service's control URL could be taken.
  const std::string after = body.substr(at + tag.size());
  const auto end = after.find("</service>");
  if (end == std::string::npos) return;
  std::string url = GetXmlElement("controlURL", after.substr(0, end));
  if (!url.empty() && url[0] == '/') url = baseUrl + url.substr(1);
  controlUrl = url;
}

bool HttpAnswerComplete(const std::string& bytes) {
  const auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const std::string head = Upper(bytes.substr(0, headEnd));
  const auto cl = head.find("\r\nCONTENT-LENGTH:");
  if (cl == std::string::npos) return false;  // until the peer closes
  // 17 is the length of the searched text, its line break included.
  std::size_t i = cl + 17;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
  std::size_t length = 0, digits = 0;
  // Nine digits at most, so the sum cannot overflow.
  for (; i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])) && digits < 9; ++i, ++digits)
    length = length * 10 + static_cast<std::size_t>(head[i] - '0');
  if (digits == 0) return false;
  // With the blank line found at 100, the body starts at 104, and a length of 50 needs 154 bytes.
  return bytes.size() - (headEnd + 4) >= length;
}

std::optional<std::string> HttpExchange(const std::string& host, std::uint16_t port,
                                        const std::string& request, const DozariSettings& s) {
  using Clock = std::chrono::steady_clock;
  if (request.size() + 1 > s.httpReplyMax) return std::nullopt;
  in_addr ip{};
  if (port == 0 || !pnet::ParseIPv4(host, &ip)) return std::nullopt;
  std::vector<char> buf(s.httpReplyMax);
  // Each try opens a new connection. A failed connect gives up at once, while a failed send or no
  // data leads to another try.
  for (int attempt = 0; attempt < 3; ++attempt) {
    pnet::Socket sock = pnet::TcpConnect(pnet::MakeAddr(ip, port), s.httpWaitMs);
    if (!sock) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(s.httpSendPauseMs));
    // The answer may come in pieces: read until it is whole, within the
    // wait for the first data and the wait for the tail together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.httpWaitMs + s.httpTailMs);
    if (!pnet::SendAll(sock.fd(), request)) continue;
    if (pnet::WaitReadable(sock.fd(), s.httpWaitMs) != 1) continue;
    std::size_t have = 0;
    for (;;) {
      const ssize_t n = pnet::Recv(sock.fd(), buf.data() + have, buf.size() - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
      if (have == buf.size() || HttpAnswerComplete(std::string(buf.data(), have))) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || pnet::WaitReadable(sock.fd(), static_cast<int>(left)) != 1) break;
    }
    // After a timeout or a full buffer this may be only part of the answer.
    if (have > 0) return std::string(buf.data(), have);
  }
  return std::nullopt;
}

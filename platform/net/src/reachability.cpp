/*
 * Decides whether the PC is online, from the adapter list alone when no host is set, otherwise by
 * a TCP connection and, if asked, the first five bytes of the reply to a HEAD request.
 */
#include "platform/net/reachability.h"

#include <algorithm>
#include <chrono>

#include "platform/net/adapters.h"
#include "platform/net/socket.h"

namespace pnet {
namespace {

// Host and path go into the request line and header: refuse anything that
// could end a line or smuggle a second request.
bool SafeForRequest(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x21 || c == 0x7f) return false;
  return true;
}

}  // namespace

bool ProbeReachable(const ReachabilitySettings& s) {
  if (s.host.empty()) return AnyLanAdapter(ListAdapters());

  // Started before the connect, so name lookup and connect time are taken off the wait for the
  // reply.
  auto start = std::chrono::steady_clock::now();
  Socket sock = TcpConnect(s.host, s.port, s.timeoutMs);
  if (!sock) return false;
  if (!s.httpHead) return true;

  const std::string path = s.path.empty() ? "/" : s.path;
  if (!SafeForRequest(s.host) || !SafeForRequest(path) || path[0] != '/') return false;
  const std::string req = "HEAD " + path + " HTTP/1.0\r\nHost: " + s.host +
                          "\r\nConnection: close\r\n\r\n";
  if (!SendAll(sock.fd(), req)) return false;

  auto used = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count();
  // With 3000 ms allowed and 1200 used, 1800 remain. At 0 a reply that has already arrived is
  // still read; a negative setting stays unlimited.
  int left = s.timeoutMs < 0 ? -1 : static_cast<int>(std::max<long long>(0, s.timeoutMs - used));
  char head[5];
  return RecvExact(sock.fd(), head, sizeof head, left) && std::string(head, 5) == "HTTP/";
}

}  // namespace pnet

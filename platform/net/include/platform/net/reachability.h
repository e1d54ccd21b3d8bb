// "Is the PC online" probe.
//
// With a host set, the PC counts as online when a TCP connection to
// host:port succeeds within the time-out (and, when httpHead is set, a HEAD
// request gets an answer that starts with "HTTP/"). With no host, nothing is
// sent: the PC counts as online when an adapter is up, not loopback, and has
// an address (what the system's own "connected to a network" state means).
// Tests point host at a loopback listener.
#pragma once

#include <cstdint>
#include <string>

namespace pnet {

struct ReachabilitySettings {
  std::string host;       // empty: adapters only, no traffic
  uint16_t port = 80;
  int timeoutMs = 3000;
  bool httpHead = false;
  std::string path = "/";  // for the HEAD request
};

bool ProbeReachable(const ReachabilitySettings& s);

}  // namespace pnet

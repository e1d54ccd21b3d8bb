// A service of a restarting box: until the set moment every connection it
// accepts is reset at once, as nothing listens on a box that is booting.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include <sys/socket.h>

#include "platform/net/socket.h"

namespace boxsim {

class DownGate {
 public:
  void CloseFor(int ms) {
    until_ = Now() + static_cast<std::int64_t>(ms > 0 ? ms : 0) * 1000000;
  }
  bool Closed() const { return Now() < until_.load(); }

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<std::int64_t> until_{0};
};

// Closes an accepted connection with a reset rather than an orderly end.
inline void ResetConnection(pnet::Socket& s) {
  linger lg{1, 0};
  setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  s.Close();
}

}  // namespace boxsim

// The set-up client's reply readers on any byte stream from a box: the
// framing over a connection, then every reader on every message read.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "setup/setup_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // stays within the socket buffer
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  const int buf = 1 << 18;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  if (size && ::write(fds[0], data, size) != static_cast<ssize_t>(size)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  ::shutdown(fds[0], SHUT_WR);
  SetupReply reply;
  while (ReadSetupReply(fds[1], 0, 100, 65536, reply) == SetupReadResult::Ok) {
    std::int32_t kind = 0;
    std::uint32_t mode = 0, region = 0, op = 0;
    BoxInfoBlock info{};
    HelpInfoRecord help{};
    WifiScanTable wifi{};
    ParseLoginReply(reply, kind, mode);
    ParseBoxInfoReply(reply, info);
    ParseHelpInfoReply(reply, help);
    if (ParseWifiReply(reply, wifi) && wifi[0] > 10) __builtin_trap();
    ParseRegionReply(reply, region, op);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  return 0;
}

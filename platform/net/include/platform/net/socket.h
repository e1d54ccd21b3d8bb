// Thin POSIX socket layer: RAII descriptors, connect with a time-out, poll
// waits, UDP with broadcast/reuse and datagram truncation detection.
//
// Conventions: -1 means "no descriptor"; every send uses MSG_NOSIGNAL so a
// closed peer gives EPIPE instead of killing the process; every descriptor is
// close-on-exec; calls retry on EINTR; failures set *err to an errno value when
// err is given (ETIMEDOUT for a time-out).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pnet {

// Owns one socket descriptor. Move-only.
//
// ShutdownBoth() may be called from another thread while the owner is blocked
// in a read or accept on it: that read returns at once. Close() belongs to the
// owner (call it after the reader has been joined).
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& o) noexcept : fd_(o.Release()) {}
  Socket& operator=(Socket&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }

  int fd() const { return fd_.load(std::memory_order_acquire); }
  bool valid() const { return fd() >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership; the descriptor is returned and this object holds -1.
  int Release() { return fd_.exchange(-1, std::memory_order_acq_rel); }
  // Closes the current descriptor (if any) and takes ownership of fd.
  void Reset(int fd = -1);
  void Close() { Reset(-1); }
  // shutdown(SHUT_RDWR): wakes a thread blocked on this socket; keeps the fd.
  void ShutdownBoth();

 private:
  std::atomic<int> fd_{-1};
};

// ---- addresses ------------------------------------------------------------

// Strict dotted IPv4 ("a.b.c.d", each part 0-255 in decimal, no leading zeros,
// no blanks, at most 15 characters). Anything else is refused; out untouched.
bool ParseIPv4(std::string_view text, in_addr* out);
// Dotted text of an address in network byte order.
std::string FormatIPv4(in_addr addr);
std::string FormatIPv4(const sockaddr_in& addr);  // address only, no port
// Dotted IPv4 text, else a name looked up with getaddrinfo (AF_INET only).
bool ResolveIPv4(const std::string& host, in_addr* out, int* err = nullptr);
sockaddr_in MakeAddr(in_addr ip, uint16_t port);
// Empty text or "0.0.0.0" gives INADDR_ANY; false when ip is not dotted IPv4.
bool MakeAddr(std::string_view ip, uint16_t port, sockaddr_in* out);
// Address the socket is bound to / connected to (port in host order below).
bool LocalAddress(int fd, sockaddr_in* out);
bool PeerAddress(int fd, sockaddr_in* out);
uint16_t LocalPort(int fd);  // 0 when unknown
inline uint16_t PortOf(const sockaddr_in& a) { return ntohs(a.sin_port); }

// ---- TCP ------------------------------------------------------------------

// New socket per call; non-blocking connect, waits up to timeoutMs for it to
// complete, checks SO_ERROR, and returns the socket in blocking mode. An
// invalid Socket on failure (ETIMEDOUT on time-out, else the connect error).
Socket TcpConnect(const sockaddr_in& addr, int timeoutMs, int* err = nullptr);
// host is dotted IPv4 or a name (ResolveIPv4).
Socket TcpConnect(const std::string& host, uint16_t port, int timeoutMs, int* err = nullptr);

// Listening socket with SO_REUSEADDR; port 0 picks a free one (see LocalPort).
Socket TcpListen(std::string_view ip, uint16_t port, int backlog, int* err = nullptr);
// Waits up to timeoutMs (-1: no limit) for a connection. Invalid on time-out
// (ETIMEDOUT), on error, or when the listener was shut down.
Socket Accept(int listenFd, sockaddr_in* peer = nullptr, int timeoutMs = -1, int* err = nullptr);

// ---- data -----------------------------------------------------------------

// One send(MSG_NOSIGNAL); bytes sent or -1.
ssize_t Send(int fd, const void* data, size_t len, int* err = nullptr);
// Sends everything (blocking socket); false on any error, EPIPE included.
bool SendAll(int fd, const void* data, size_t len, int* err = nullptr);
inline bool SendAll(int fd, std::string_view s, int* err = nullptr) {
  return SendAll(fd, s.data(), s.size(), err);
}
// One recv; bytes read, 0 when the peer closed, -1 on error.
ssize_t Recv(int fd, void* buf, size_t cap, int* err = nullptr);
// Reads exactly len bytes, waiting up to timeoutMs for each piece. False on
// time-out, error or close before len bytes arrived.
bool RecvExact(int fd, void* buf, size_t len, int timeoutMs, int* err = nullptr);

// poll() for one condition: 1 ready, 0 time-out, -1 error, hang-up or bad fd.
// Readable also counts a pending orderly close (the next Recv returns 0).
// timeoutMs < 0 waits without limit.
int WaitReadable(int fd, int timeoutMs);
int WaitWritable(int fd, int timeoutMs);

// Sets SO_SNDBUF / SO_RCVBUF; a size <= 0 leaves that buffer alone.
bool SetBufferSizes(int fd, int sndBytes, int rcvBytes);
bool SetNonBlocking(int fd, bool on);

// ---- UDP ------------------------------------------------------------------

// UDP socket bound to ip:port (empty ip = any, port 0 = any free port), with
// SO_BROADCAST and SO_REUSEADDR as asked.
Socket UdpBind(std::string_view ip, uint16_t port, bool broadcast, bool reuse, int* err = nullptr);
ssize_t UdpSendTo(int fd, const void* data, size_t len, const sockaddr_in& to, int* err = nullptr);
// ip must be dotted IPv4 (EINVAL otherwise; nothing is looked up).
ssize_t UdpSendTo(int fd, const void* data, size_t len, std::string_view ip, uint16_t port,
                  int* err = nullptr);
// Receives one datagram. Copies at most cap bytes and returns how many were
// copied (-1 on error); *truncated tells whether the datagram was longer.
ssize_t RecvFrom(int fd, void* buf, size_t cap, sockaddr_in* from, bool* truncated, int* err = nullptr);

}  // namespace pnet

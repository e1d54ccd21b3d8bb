/*
 * Wraps the POSIX socket calls so that callers get owned descriptors, bounded waits and errno
 * values through an optional pointer. The waits go through PollOne, which keeps the original
 * deadline across signals; WaitReadable and WaitWritable turn its event bits into ready, time-out
 * or failure. Accept and RecvExact wait first and then make the system call, while TcpConnect
 * starts a non-blocking connect and waits for its outcome. The functions that create sockets hold
 * the descriptor in a Socket from the start, so an early return closes it.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pnet {
namespace {

void SetErr(int* err, int e) {
  if (err) *err = e;
}

// Milliseconds left of a wait that began at start; -1 stays "no limit".
int Remaining(std::chrono::steady_clock::time_point start, int timeoutMs) {
  if (timeoutMs < 0) return -1;
  auto used = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start).count();
  // 1200 ms used of 3000 leaves 1800. An overrun gives 0, since a negative value would make poll
  // wait without limit.
  return used >= timeoutMs ? 0 : static_cast<int>(timeoutMs - used);
}

// poll() for `events`, resuming after EINTR with the time left. Returns the
// revents (0 on time-out) or -1 when poll itself failed.
int PollOne(int fd, short events, int timeoutMs) {
  // poll ignores negative descriptors, so without this check the call would just sit out the
  // time-out.
  if (fd < 0) return -1;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out afresh each round, so repeated signals cannot stretch the wait.
    int r = ::poll(&p, 1, Remaining(start, timeoutMs));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

void Socket::Reset(int fd) {
  // The member is swapped before the old descriptor is closed, so fd() no longer hands out a
  // number that the kernel may already have reused.
  int old = fd_.exchange(fd, std::memory_order_acq_rel);
  // Resetting to the descriptor already held must not close it.
  if (old >= 0 && old != fd) ::close(old);
}

void Socket::ShutdownBoth() {
  int fd = this->fd();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// ---- addresses ------------------------------------------------------------

bool ParseIPv4(std::string_view text, in_addr* out) {
  if (text.empty() || text.size() > 15) return false;
  uint32_t parts[4];
  size_t i = 0;
  for (int p = 0; p < 4; ++p) {
    if (p > 0) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
    size_t begin = i;
    uint32_t v = 0;
    // Three digits at most keep v below 1000, so it cannot overflow. In "1.2.3.1234" the last 4
    // stays unread and the final length check refuses the text.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - begin < 3) {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
    }
    size_t digits = i - begin;
    if (digits == 0 || v > 255) return false;
    // A lone "0" passes, but "010" is refused because other parsers read it as octal 8.
    if (digits > 1 && text[begin] == '0') return false;  // no octal look-alikes
    parts[p] = v;
  }
  if (i != text.size()) return false;
  if (out) {
    out->s_addr = htonl((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
  }
  return true;
}

std::string FormatIPv4(in_addr addr) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &addr, buf, sizeof buf)) return {};
  return buf;
}

std::string FormatIPv4(const sockaddr_in& addr) { return FormatIPv4(addr.sin_addr); }

bool ResolveIPv4(const std::string& host, in_addr* out, int* err) {
  in_addr a{};
  if (ParseIPv4(host, &a)) {
    if (out) *out = a;
    return true;
  }
  // c_str() would end the name at an embedded zero byte and a different, shorter name would be
  // looked up.
  if (host.empty() || host.find('\0') != std::string::npos) {
    SetErr(err, EINVAL);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Asking for one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    // getaddrinfo has its own error codes, which are not errno values; errno is meaningful only
    // for EAI_SYSTEM, so the others are reported as EHOSTUNREACH.
    SetErr(err, rc == EAI_SYSTEM ? errno : EHOSTUNREACH);
    return false;
  }
  bool ok = false;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      if (out) *out = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr;
      ok = true;
      break;
    }
  }
  ::freeaddrinfo(res);
  if (!ok) SetErr(err, EHOSTUNREACH);
  return ok;
}

sockaddr_in MakeAddr(in_addr ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr = ip;
  return a;
}

bool MakeAddr(std::string_view ip, uint16_t port, sockaddr_in* out) {
  in_addr a{};
  a.s_addr = htonl(INADDR_ANY);
  // Empty text skips the parser and keeps INADDR_ANY.
  if (!ip.empty() && !ParseIPv4(ip, &a)) return false;
  if (out) *out = MakeAddr(a, port);
  return true;
}

bool LocalAddress(int fd, sockaddr_in* out) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // The family check refuses sockets of another kind, whose address would not have the sockaddr_in
  // layout.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
    return false;
  if (out) *out = a;
  return true;
}

bool PeerAddress(int fd, sockaddr_in* out) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
    return false;
  if (out) *out = a;
  return true;
}

uint16_t LocalPort(int fd) {
  sockaddr_in a{};
  return LocalAddress(fd, &a) ? ntohs(a.sin_port) : 0;
}

// ---- TCP ------------------------------------------------------------------

bool SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  // The other status flags are kept, and the second fcntl is skipped when nothing would change.
  int want = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return want == flags || ::fcntl(fd, F_SETFL, want) == 0;
}

Socket TcpConnect(const sockaddr_in& addr, int timeoutMs, int* err) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!s) {
    SetErr(err, errno);
    return {};
  }
  int rc;
  do {
    rc = ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  // A connect repeated after EINTR can find that the first attempt has already completed; that
  // counts as success.
  if (rc != 0 && errno == EISCONN) rc = 0;
  // After EINTR the connect carries on in the background: wait as for EINPROGRESS.
  if (rc != 0 && errno != EINPROGRESS && errno != EALREADY && errno != EINTR) {
    // The error is saved before returning because the destructor of s calls close, which may
    // change errno.
    SetErr(err, errno);
    return {};
  }
  if (rc != 0) {
    // A refused connect also reports "writable" (with POLLERR); SO_ERROR tells.
    int ev = PollOne(s.fd(), POLLOUT, timeoutMs < 0 ? -1 : timeoutMs);
    if (ev == 0) {
      SetErr(err, ETIMEDOUT);
      return {};
    }
    if (ev < 0) {
      SetErr(err, errno);
      return {};
    }
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) soerr = errno;
    // Woken without an error and without POLLOUT, for example by a hang-up alone, the socket is
    // not connected, so an error is supplied.
    if (soerr == 0 && !(ev & POLLOUT)) soerr = ECONNREFUSED;
    if (soerr != 0) {
      SetErr(err, soerr);
      return {};
    }
  }
  // The socket was made non-blocking just to bound the connect; callers are promised a blocking
  // one.
  if (!SetNonBlocking(s.fd(), false)) {
    SetErr(err, errno);
    return {};
  }
  SetErr(err, 0);
  return s;
}

Socket TcpConnect(const std::string& host, uint16_t port, int timeoutMs, int* err) {
  in_addr ip{};
  // The lookup happens before the time-out starts: timeoutMs bounds the connect alone.
  if (!ResolveIPv4(host, &ip, err)) return {};
  return TcpConnect(MakeAddr(ip, port), timeoutMs, err);
}

Socket TcpListen(std::string_view ip, uint16_t port, int backlog, int* err) {
  sockaddr_in a{};
  if (!MakeAddr(ip, port, &a)) {
    SetErr(err, EINVAL);
    return {};
  }
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) {
    SetErr(err, errno);
    return {};
  }
  // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(s.fd(), backlog) != 0) {
    SetErr(err, errno);
    return {};
  }
  SetErr(err, 0);
  return s;
}

Socket Accept(int listenFd, sockaddr_in* peer, int timeoutMs, int* err) {
  // accept4 has no time-out of its own, so the wait comes first.
  int w = WaitReadable(listenFd, timeoutMs);
  if (w <= 0) {
    SetErr(err, w == 0 ? ETIMEDOUT : ECONNABORTED);
    return {};
  }
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int fd;
  do {
    fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetErr(err, errno);
    return {};
  }
  if (peer) *peer = a;
  SetErr(err, 0);
  return Socket(fd);
}

// ---- data -----------------------------------------------------------------

ssize_t Send(int fd, const void* data, size_t len, int* err) {
  ssize_t n;
  do {
    n = ::send(fd, data, len, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) SetErr(err, errno);
  return n;
}

bool SendAll(int fd, const void* data, size_t len, int* err) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = Send(fd, p, len, err);
    if (n < 0) {
      // A non-blocking socket may be full for a moment; wait for room.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(fd, -1) == 1) continue;
      return false;
    }
    // send may take part of the data: if 600 of 1000 bytes go out, the next round starts at byte
    // 600 with 400 left.
    p += n;
    len -= static_cast<size_t>(n);
  }
  // Success does not reset err, which may still hold EAGAIN from a retried send; read it only
  // after a false return.
  return true;
}

ssize_t Recv(int fd, void* buf, size_t cap, int* err) {
  ssize_t n;
  do {
    n = ::recv(fd, buf, cap, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) SetErr(err, errno);
  return n;
}

bool RecvExact(int fd, void* buf, size_t len, int timeoutMs, int* err) {
  char* p = static_cast<char*>(buf);
  while (len > 0) {
    // Each round gets the full timeoutMs again, so a peer that sends slowly can keep the call
    // going longer than that in total.
    int w = WaitReadable(fd, timeoutMs);
    if (w <= 0) {
      SetErr(err, w == 0 ? ETIMEDOUT : ECONNRESET);
      return false;
    }
    ssize_t n = Recv(fd, p, len, err);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {
      // A close by the peer sets no errno, so one is chosen here; for n < 0 Recv has already
      // stored the error.
      if (n == 0) SetErr(err, ECONNRESET);
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int WaitReadable(int fd, int timeoutMs) {
  int ev = PollOne(fd, POLLIN, timeoutMs);
  if (ev <= 0) return ev;
  // Tested before the error bits, because a peer that sent data and then hung up can raise both,
  // and that data must still be read.
  if (ev & POLLIN) return 1;  // data or an orderly close still to be read
  return -1;                  // POLLERR / POLLHUP / POLLNVAL without data
}

int WaitWritable(int fd, int timeoutMs) {
  int ev = PollOne(fd, POLLOUT, timeoutMs);
  if (ev <= 0) return ev;
  // Here the error bits win, the reverse of WaitReadable: a failed socket can report POLLOUT too,
  // yet writing to it is pointless.
  if (ev & (POLLERR | POLLHUP | POLLNVAL)) return -1;
  return (ev & POLLOUT) ? 1 : -1;
}

bool SetBufferSizes(int fd, int sndBytes, int rcvBytes) {
  // Both sizes are tried even if the first fails; the result is true only when no requested change
  // failed.
  bool ok = true;
  if (sndBytes > 0)
    ok &= ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndBytes, sizeof sndBytes) == 0;
  if (rcvBytes > 0)
    ok &= ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvBytes, sizeof rcvBytes) == 0;
  return ok;
}

// ---- UDP ------------------------------------------------------------------

Socket UdpBind(std::string_view ip, uint16_t port, bool broadcast, bool reuse, int* err) {
  sockaddr_in a{};
  if (!MakeAddr(ip, port, &a)) {
    SetErr(err, EINVAL);
    return {};
  }
  Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!s) {
    SetErr(err, errno);
    return {};
  }
  int one = 1;
  // Linux hands the same ephemeral port to two UDP sockets that both allow
  // reuse, so a port-0 socket takes a free port first and allows sharing
  // only afterwards.
  const bool reuseBefore = reuse && port != 0;
  // The chain stops at the first failure, so errno belongs to that call. For a fixed port
  // SO_REUSEADDR has to precede bind to have an effect on it.
  if ((broadcast && ::setsockopt(s.fd(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) ||
      (reuseBefore && ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
      ::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (reuse && !reuseBefore &&
       ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)) {
    SetErr(err, errno);
    return {};
  }
  SetErr(err, 0);
  return s;
}

ssize_t UdpSendTo(int fd, const void* data, size_t len, const sockaddr_in& to, int* err) {
  ssize_t n;
  do {
    // A datagram goes out whole or not at all, so no loop over the remainder is needed as in
    // SendAll.
    n = ::sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (n < 0 && errno == EINTR);
  if (n < 0) SetErr(err, errno);
  return n;
}

ssize_t UdpSendTo(int fd, const void* data, size_t len, std::string_view ip, uint16_t port, int* err) {
  in_addr a{};
  if (!ParseIPv4(ip, &a)) {
    SetErr(err, EINVAL);
    return -1;
  }
  return UdpSendTo(fd, data, len, MakeAddr(a, port), err);
}

ssize_t RecvFrom(int fd, void* buf, size_t cap, sockaddr_in* from, bool* truncated, int* err) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t n;
  // MSG_TRUNC makes recvfrom report the datagram's real length.
  do {
    n = ::recvfrom(fd, buf, cap, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetErr(err, errno);
    return -1;
  }
  if (from) *from = a;
  // A 1500-byte datagram read with cap 512 gives n = 1500, so cut is true and 512 is returned; the
  // other 988 bytes are lost. An exact fit is not cut, and 0 means an empty datagram, not a close.
  bool cut = static_cast<size_t>(n) > cap;
  if (truncated) *truncated = cut;
  return cut ? static_cast<ssize_t>(cap) : n;
}

}  // namespace pnet

/*
 * Repeats one request over UDP until the caller's judge ends it, the tries run out or stop is
 * raised. RunRelayExchange keeps a single bound socket for all tries; Aim points it at servers[0]
 * first and at most once later at servers[1]. Pauses and waits for data are cut into slices of at
 * most kSliceMs, so a raised stop is noticed soon.
 */
#include "relay_exchange.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/base/log.h"
#include "platform/net/socket.h"
#include "relay_ids.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 50;

bool Connect(int fd, const sockaddr_in& to) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Connecting to AF_UNSPEC drops the peer, so a failed Aim at the second server does not leave the
// socket tied to the first.
void Disconnect(int fd) {
  sockaddr none{};
  none.sa_family = AF_UNSPEC;
  ::connect(fd, &none, sizeof none);
}

// Resolves the server and connects the socket to it; false leaves the
// socket unconnected (the tries then run into their waits).
bool Aim(int fd, const std::string& server, std::uint16_t port, sockaddr_in& dest) {
  in_addr ip{};
  if (server.empty() || !pnet::ResolveIPv4(server, &ip) || ip.s_addr == 0) {
    Disconnect(fd);
    return false;
  }
  dest = pnet::MakeAddr(ip, port);
  if (!Connect(fd, dest)) {
    Disconnect(fd);
    return false;
  }
  return true;
}

}  // namespace

bool RelaySleep(int ms, const std::atomic<bool>& stop) {
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    // Checked before the time, so even a sleep of 0 ms reports a raised stop.
    if (stop.load()) return false;
    const auto now = Clock::now();
    if (now >= end) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kSliceMs)));
  }
}

RelayRun RunRelayExchange(RelayExchange& ex, const std::function<int()>& draw,
                          const std::function<RelayVerdict(const std::uint8_t*, std::size_t)>& judge,
                          const std::atomic<bool>& stop) {
  ex.answeredBy = -1;
  ex.waitNoted = false;
  if (ex.pauseBeforeBindMs > 0 && !RelaySleep(ex.pauseBeforeBindMs, stop)) return RelayRun::Cancelled;

  const int base = RelayPortBase(draw());
  pnet::Socket sock = pnet::UdpBind(ex.bindAddress, static_cast<std::uint16_t>(base + ex.localOffset1),
                                    false, false);
  if (!sock.valid())
    sock = pnet::UdpBind(ex.bindAddress, static_cast<std::uint16_t>(base + ex.localOffset2), false,
                         false);
  if (!sock.valid()) {
    TraceLine("[Error]%s: no local port at %d+%d or %d+%d", ex.name, base, ex.localOffset1, base,
              ex.localOffset2);
    return RelayRun::NoSocket;
  }
  const int fd = sock.fd();
  // A spread of 0 would make the modulo below divide by zero.
  const int spread = std::max(ex.spread, 1);
  int server = 0;
  sockaddr_in dest{};
  bool aimed = Aim(fd, ex.servers[0], static_cast<std::uint16_t>(ex.port + draw() % spread), dest);

  // Without a limit the buffer has 64 bytes to spare: a slightly longer datagram reaches the judge
  // with its true length, and a still longer one is flagged truncated and dropped.
  std::vector<std::uint8_t> buf(ex.readLimit ? ex.readLimit
                                             : std::max<std::size_t>(ex.request.size(), 1) + 64);
  // Rounded up, so 1,500 us waits 2 ms and a short wait never becomes 0.
  const int waitMs = (ex.waitUs + 999) / 1000;
  for (int attempt = 1; attempt <= ex.tries; ++attempt) {
    if (stop.load()) return RelayRun::Cancelled;
    if (aimed) pnet::Send(fd, ex.request.data(), ex.request.size());  // a failed send still counts
    if (ex.onTry) ex.onTry();

    bool answered = false;
    // Without a usable server the try still takes its full wait, so the switch to the second
    // server comes after the same number of tries.
    if (!aimed) {
      if (!RelaySleep(waitMs, stop)) return RelayRun::Cancelled;
    } else {
      const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
      while (!answered) {
        if (stop.load()) return RelayRun::Cancelled;
        const auto now = Clock::now();
        if (now >= deadline) break;
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        // At least 1 ms, since a remainder below a millisecond is cast to 0 and would make this
        // loop spin.
        const int rc = pnet::WaitReadable(fd, std::min(std::max(left, 1), kSliceMs));
        if (rc == 0) continue;
        sockaddr_in from{};
        bool truncated = false;
        const ssize_t n = pnet::RecvFrom(fd, buf.data(), buf.size(), &from, &truncated);
        if (n < 0) {
          // An ICMP error from the server (nothing listens there) or the
          // like: the wait runs on.
          if (!RelaySleep(std::min(left, 10), stop)) return RelayRun::Cancelled;
          continue;
        }
        // Needed although the socket is connected: a datagram from the first server may still be
        // queued when the switch changes dest.
        if ((truncated && !ex.readLimit) || from.sin_addr.s_addr != dest.sin_addr.s_addr ||
            from.sin_port != dest.sin_port)
          continue;
        switch (judge(buf.data(), static_cast<std::size_t>(n))) {
          case RelayVerdict::Done:
            ex.answeredBy = server;
            return RelayRun::Answered;
          case RelayVerdict::Wait:
            ex.waitNoted = true;
            if (!RelaySleep(ex.serverWaitMs, stop)) return RelayRun::Cancelled;
            answered = true;
            break;
          case RelayVerdict::NextTry:
            answered = true;
            break;
          case RelayVerdict::Ignore:
            break;
        }
      }
    }
    if (!answered && !RelaySleep(ex.timeoutSleepMs, stop)) return RelayRun::Cancelled;
    // With 6 tries and a switch after 3, tries 1 to 3 ask servers[0] and 4 to 6 servers[1]. No
    // switch follows the last try, as nothing would be sent.
    if (attempt == ex.switchAfter && attempt < ex.tries && server == 0 &&
        !(ex.keepServerAfterWait && ex.waitNoted)) {
      server = 1;
      aimed = Aim(fd, ex.servers[1], static_cast<std::uint16_t>(ex.port + draw() % spread), dest);
    }
  }
  return RelayRun::TriesOut;
}

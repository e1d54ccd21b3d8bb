#include "setup/linking.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/net/adapters.h"

namespace {

using Clock = std::chrono::steady_clock;

// One connection being made: the tries left and the one in progress.
struct Connect {
  sockaddr_in to{};
  pnet::Socket sock;
  int triesLeft = 0;
  bool done = false;
  Clock::time_point deadline{};
};

// Starts the next try on a fresh socket; false when no try is left.
bool StartTry(Connect& c, int waitMs) {
  while (c.triesLeft > 0) {
    --c.triesLeft;
    c.sock = pnet::Socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!c.sock.valid()) return false;
    const int rc = ::connect(c.sock.fd(), reinterpret_cast<const sockaddr*>(&c.to), sizeof c.to);
    if (rc == 0) {
      c.done = true;
      return true;
    }
    if (errno == EINPROGRESS) {
      c.deadline = Clock::now() + std::chrono::milliseconds(waitMs);
      return true;
    }
    c.sock.Close();
  }
  return false;
}

// The try in progress ended (writable, failed or out of time): done, or the
// next try started; false when the connection cannot be made.
bool Settle(Connect& c, bool writable, int waitMs) {
  if (writable) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(c.sock.fd(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
      c.done = true;
      return true;
    }
  }
  c.sock.Close();
  return StartTry(c, waitMs);
}

}  // namespace

TZ_NET_Linking::TZ_NET_Linking(TZ_NET_PortReport* owner, const DozariSettings& settings)
    : m_rtsp(owner, settings.rtsp), m_settings(settings) {
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TZ_NET_Linking::~TZ_NET_Linking() {
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void TZ_NET_Linking::Abort() {
  m_abort = true;
  m_rtsp.Abort();
  const std::uint64_t one = 1;
  if (m_wakeFd >= 0) {
    const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    (void)n;
  }
}

void TZ_NET_Linking::ResetAbort() {
  std::uint64_t v;
  if (m_wakeFd >= 0) {
    const ssize_t n = ::read(m_wakeFd, &v, sizeof v);
    (void)n;
  }
  m_rtsp.ResetAbort();
  m_abort = false;
}

bool TZ_NET_Linking::LinkBox(const std::string& address, unsigned rtspPort, pnet::Socket& cmdSocket,
                             pnet::Socket& avSocket) {
  m_peerChanged = false;
  // The device at the address is held to the box that answered the search:
  // by the MAC the kernel already knows for it before a byte goes there,
  // and by the one the connects bring before the sockets are handed out.
  in_addr ip{};
  if (!m_expectedMac.empty()) {
    const std::string known = pnet::ParseIPv4(address, &ip) ? pnet::NeighbourMac(ip) : std::string("?");
    if (!known.empty() && known != m_expectedMac) {
      m_peerChanged = true;
      return false;
    }
  }
  unsigned cmdPort = 0, avPort = 0;
  if (m_abort || !m_rtsp.Exchange(address, rtspPort, true, cmdPort, avPort)) return false;
  m_address = address;
  m_rtspPort = rtspPort;
  if (!ConnectBoth(cmdPort, avPort, cmdSocket, avSocket)) return false;
  if (!m_expectedMac.empty() && pnet::NeighbourMac(ip) != m_expectedMac) {
    cmdSocket.Close();
    avSocket.Close();
    m_peerChanged = true;
    return false;
  }
  return true;
}

bool TZ_NET_Linking::ConnectBoth(unsigned cmdPort, unsigned avPort, pnet::Socket& cmdSocket,
                                 pnet::Socket& avSocket) {
  m_cmdPort = cmdPort;
  m_avPort = avPort;
  in_addr ip{};
  if (cmdPort == 0 || cmdPort > 65535 || avPort == 0 || avPort > 65535 ||
      !pnet::ResolveIPv4(m_address, &ip))
    return false;
  const int waitMs = m_settings.connectWaitMs;
  Connect c[2];
  c[0].to = pnet::MakeAddr(ip, static_cast<std::uint16_t>(cmdPort));
  c[1].to = pnet::MakeAddr(ip, static_cast<std::uint16_t>(avPort));
  for (Connect& x : c) {
    x.triesLeft = m_settings.connectTries;
    if (!StartTry(x, waitMs)) return false;
  }
  while (!c[0].done || !c[1].done) {
    if (m_abort) return false;
    pollfd fds[3];
    Connect* of[2];
    int n = 0;
    auto first = Clock::time_point::max();
    for (Connect& x : c) {
      if (x.done) continue;
      fds[n] = {x.sock.fd(), POLLOUT, 0};
      of[n++] = &x;
      first = std::min(first, x.deadline);
    }
    fds[n] = {m_wakeFd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
    const int rc = ::poll(fds, static_cast<nfds_t>(n + (m_wakeFd >= 0 ? 1 : 0)),
                          static_cast<int>(std::max<long long>(0, left)));
    if (rc < 0 && errno != EINTR) return false;
    if (m_abort) return false;
    const auto now = Clock::now();
    for (int i = 0; i < n; ++i) {
      const bool ended = rc > 0 && fds[i].revents != 0;
      if (!ended && now < of[i]->deadline) continue;
      if (!Settle(*of[i], ended, waitMs)) return false;  // both sockets go with c
    }
  }
  for (Connect& x : c)
    if (!pnet::SetNonBlocking(x.sock.fd(), false)) return false;
  cmdSocket = std::move(c[0].sock);
  avSocket = std::move(c[1].sock);
  return true;
}

/*
 * Runs a UDP responder on its own thread that records the datagrams it receives and answers them
 * as the current config says. Start binds the socket and launches Proc, and Stop ends both. Config
 * and records are shared with callers under m_, and waiters wake through cv_.
 */
#include "sim/relay_probe.h"

#include <chrono>

#include "net/wire.h"

namespace boxsim {

RelayProbeServer::~RelayProbeServer() { Stop(); }

bool RelayProbeServer::Start(const std::string& address, std::uint16_t port) {
  address_ = address;
  sock_ = pnet::UdpBind(address, port, false, true);
  if (!sock_) return false;
  running_ = true;
  thread_ = std::thread([this] { Proc(); });
  return true;
}

void RelayProbeServer::Stop() {
  if (!running_.exchange(false)) return;
  // The join comes before Close because Proc uses the descriptor until it sees running_ false.
  if (thread_.joinable()) thread_.join();
  sock_.Close();
}

void RelayProbeServer::SetConfig(const RelayProbeConfig& c) {
  std::lock_guard lk(m_);
  cfg_ = c;
}

std::vector<RelayProbeRecord> RelayProbeServer::Received() const {
  std::lock_guard lk(m_);
  return received_;
}

bool RelayProbeServer::WaitReceived(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return received_.size() >= n; });
}

void RelayProbeServer::Proc() {
  std::uint8_t buf[512];
  while (running_) {
    if (pnet::WaitReadable(sock_.fd(), 50) != 1) continue;
    sockaddr_in from{};
    bool cut = false;
    const ssize_t n = pnet::RecvFrom(sock_.fd(), buf, sizeof buf, &from, &cut);
    if (n < 0) continue;
    RelayProbeConfig c;
    {
      std::lock_guard lk(m_);
      received_.push_back({std::vector<std::uint8_t>(buf, buf + n), pnet::FormatIPv4(from), pnet::PortOf(from)});
      // A copy of the config lets the sending below run without m_.
      c = cfg_;
      cv_.notify_all();
    }
    if (c.silent) continue;
    std::uint8_t answer[48] = {};
    sockaddr_in to = from;
    WireReader r(buf, static_cast<std::size_t>(n));
    r.Seek(24);
    const std::uint32_t port = r.U32();
    r.Seek(40);
    const std::uint32_t kind = r.U32();
    if (r.Ok() && kind == 520 && port > 0 && port < 65536) {
      // The reflection: to the port the router mapped.
      const std::uint16_t p = static_cast<std::uint16_t>(c.wrongForm ? port + 1 : port);
      WireWriter w(answer, sizeof answer);
      w.Zeros(24);
      w.U32(htons(p));
      w.Zeros(12);
      w.U32(2);
      to.sin_port = htons(static_cast<std::uint16_t>(port));
    }
    // Declared outside the if block so that the socket is still alive when its descriptor is used
    // for the send.
    pnet::Socket other;
    int fd = sock_.fd();
    if (!c.replyFrom.empty()) {
      other = pnet::UdpBind(c.replyFrom, 0, false, true);
      if (!other) continue;
      fd = other.fd();
    }
    pnet::UdpSendTo(fd, answer, sizeof answer, to);
  }
}

}  // namespace boxsim

#include "sim/relay_server.h"

#include <poll.h>

#include <chrono>

#include "net/relay_packets.h"
#include "sim/loopback.h"

namespace boxsim {

RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(const std::string& address, std::uint16_t basePort, int count) {
  Stop();
  if (!IsLoopbackAddress(address) || count < 1) return false;
  for (int attempt = 0; attempt < 64 && sockets_.empty(); ++attempt) {
    std::vector<pnet::Socket> run;
    pnet::Socket first = pnet::UdpBind(address, basePort, false, false);
    if (!first.valid()) {
      if (basePort != 0) return false;
      continue;
    }
    const std::uint16_t base = pnet::LocalPort(first.fd());
    run.push_back(std::move(first));
    for (int i = 1; i < count; ++i) {
      if (base + i > 65535) break;
      pnet::Socket s = pnet::UdpBind(address, static_cast<std::uint16_t>(base + i), false, false);
      if (!s.valid()) break;
      run.push_back(std::move(s));
    }
    if (static_cast<int>(run.size()) == count) {
      sockets_ = std::move(run);
      base_ = base;
    } else if (basePort != 0) {
      return false;
    }
  }
  if (sockets_.empty()) return false;
  other_ = pnet::UdpBind(address, 0, false, false);
  if (!other_.valid()) {
    sockets_.clear();
    return false;
  }
  address_ = address;
  {
    std::lock_guard lk(m_);
    plans_.clear();
    requests_.clear();
  }
  running_ = true;
  thread_ = std::thread([this] { Proc(); });
  return true;
}

void RelayServer::Stop() {
  if (running_.exchange(false) && thread_.joinable()) thread_.join();
  sockets_.clear();
  other_.Close();
}

void RelayServer::Script(RelayRole role, std::vector<RelayAnswer> steps, RelayAnswer then) {
  std::lock_guard lk(m_);
  Plan& p = plans_[role];
  p.steps.assign(steps.begin(), steps.end());
  p.then = then;
}

std::vector<RelayRequestRecord> RelayServer::Requests() const {
  std::lock_guard lk(m_);
  return requests_;
}

std::vector<RelayRequestRecord> RelayServer::Requests(RelayRole role) const {
  std::vector<RelayRequestRecord> out;
  for (const auto& r : Requests())
    if (r.role == role) out.push_back(r);
  return out;
}

bool RelayServer::WaitRequests(RelayRole role, std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
    std::size_t k = 0;
    for (const auto& r : requests_)
      if (r.role == role) ++k;
    return k >= n;
  });
}

RelayAnswer RelayServer::Next(RelayRole role) {
  std::lock_guard lk(m_);
  Plan& p = plans_[role];
  if (p.steps.empty()) return p.then;
  RelayAnswer a = p.steps.front();
  p.steps.pop_front();
  return a;
}

void RelayServer::Proc() {
  std::vector<pollfd> fds;
  for (const auto& s : sockets_) fds.push_back({s.fd(), POLLIN, 0});
  std::vector<std::uint8_t> buf(4096);
  while (running_) {
    for (auto& f : fds) f.revents = 0;
    if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (auto& f : fds) {
      if (!(f.revents & POLLIN)) continue;
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(f.fd, buf.data(), buf.size(), &from, &truncated);
      if (n <= 0 || truncated) continue;
      Handle(f.fd, buf.data(), static_cast<std::size_t>(n), from);
    }
  }
}

void RelayServer::Handle(int fd, const std::uint8_t* data, std::size_t len, const sockaddr_in& from) {
  RelayRequestRecord rec;
  rec.serverPort = pnet::LocalPort(fd);
  rec.fromPort = pnet::PortOf(from);
  CmsRequest cms;
  RelayRequest link;
  bool isCms = false;
  if (ParseCmsRequest(data, len, cms)) {
    isCms = true;
    rec.role = cms.code == CMS_REQ_LOOKUP ? RelayRole::Lookup : RelayRole::Notice;
    rec.code = cms.code;
    rec.id = cms.blockId;
    rec.fullId = cms.fullId;
    rec.password = cms.password;
    rec.text = cms.text;
    rec.relayValue = cms.relayValue;
  } else if (ParseRelayRequest(data, len, link)) {
    switch (link.packet) {
      case RelayPacket::BoxQuery: rec.role = RelayRole::BoxQuery; break;
      case RelayPacket::Register: rec.role = RelayRole::Register; break;
      case RelayPacket::ServerQuery: rec.role = RelayRole::ServerQuery; break;
      case RelayPacket::FailureNotice: rec.role = RelayRole::FailureNotice; break;
    }
    rec.id = link.id;
    rec.kind = link.kind;
  } else {
    return;
  }
  {
    std::lock_guard lk(m_);
    requests_.push_back(rec);
  }
  cv_.notify_all();

  for (int sent = 0; sent < 8; ++sent) {
    const RelayAnswer a = Next(rec.role);
    if (a.silent) return;
    std::vector<std::uint8_t> out;
    if (isCms) {
      CmsReply r;
      r.status = a.code;
      r.requestId = cms.requestId + (a.wrongId ? 1 : 0);
      r.text = a.text;
      r.address = a.address;
      r.passwordText = a.passwordText;
      r.port = a.port;
      r.relayValue = a.relayValue;
      for (std::size_t i = 0; i < a.channels.size() && i < r.channels.size(); ++i)
        r.channels[i] = a.channels[i];
      CmsPacket p;
      if (!BuildCmsReply(r, p)) return;
      out.assign(p.begin(), p.end());
    } else {
      RelayReply r;
      r.code = a.code;
      r.requestId = link.requestId + (a.wrongId ? 1 : 0);
      r.serverText = a.text;
      r.address = a.address;
      r.address2 = a.address2;
      r.port = a.port;
      r.kind = a.kind;
      r.relayValue = a.relayValue;
      if (!BuildRelayReply(link.packet, r, out)) return;
    }
    const int sendFd = a.fromOtherPort ? other_.fd() : fd;
    pnet::UdpSendTo(sendFd, out.data(), out.size(), from);
    if (!a.fromOtherPort && !a.wrongId) return;
  }
}

}  // namespace boxsim

#include "sim/lan_responder.h"

#include <chrono>
#include <cstring>

#include "net/lan.h"
#include "sim/loopback.h"

namespace boxsim {

LanResponder::~LanResponder() { Stop(); }

bool LanResponder::Start(const std::string& listenIp, std::uint16_t port,
                         const std::string& replyIp) {
  if (!IsLoopbackAddress(listenIp) || !IsLoopbackAddress(replyIp)) return false;
  listen_ = pnet::UdpBind(listenIp, port, true, true);
  reply_ = pnet::UdpBind(replyIp, 0, false, false);
  if (!listen_.valid() || !reply_.valid()) return false;
  port_ = pnet::LocalPort(listen_.fd());
  {
    std::lock_guard lk(m_);
    queries_.clear();
  }
  running_ = true;
  thread_ = std::thread([this] { Proc(); });
  return true;
}

void LanResponder::Stop() {
  if (!running_.exchange(false)) return;
  if (thread_.joinable()) thread_.join();
  listen_.Close();
  reply_.Close();
}

void LanResponder::SetConfig(const LanConfig& c) {
  std::lock_guard lk(m_);
  cfg_ = c;
}

std::vector<LanQuery> LanResponder::Queries() const {
  std::lock_guard lk(m_);
  return queries_;
}

bool LanResponder::WaitQueries(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return queries_.size() >= n; });
}

std::vector<std::uint8_t> LanResponder::BuildReply(std::uint8_t kind, const LanBox& box,
                                                   const std::string& idField) {
  LAN_SEARCH_REPLY r{};
  r.kind = kind;
  std::strncpy(r.id, idField.c_str(), sizeof r.id - 1);
  std::strncpy(r.name, box.name.c_str(), sizeof r.name - 1);
  std::strncpy(r.mac, box.mac.c_str(), sizeof r.mac - 1);
  std::strncpy(r.lanAddress, box.lanAddress.c_str(), sizeof r.lanAddress - 1);
  r.rtspPort = box.rtspPort;
  r.httpPort = box.httpPort;
  const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
  return std::vector<std::uint8_t>(p, p + sizeof r);
}

void LanResponder::Proc() {
  std::uint8_t buf[512];
  while (running_) {
    if (pnet::WaitReadable(listen_.fd(), 100) <= 0) continue;
    sockaddr_in from{};
    bool truncated = false;
    const ssize_t n = pnet::RecvFrom(listen_.fd(), buf, sizeof buf, &from, &truncated);
    if (n <= 0) continue;
    LanConfig cfg;
    int index;
    {
      std::lock_guard lk(m_);
      queries_.push_back({std::vector<std::uint8_t>(buf, buf + n), pnet::FormatIPv4(from),
                          pnet::PortOf(from)});
      index = static_cast<int>(queries_.size());
      cfg = cfg_;
    }
    cv_.notify_all();
    if (index <= cfg.ignoreQueries || n < static_cast<ssize_t>(sizeof(LAN_SEARCH_QUERY))) continue;
    LAN_SEARCH_QUERY q;
    std::memcpy(&q, buf, sizeof q);
    const std::string wanted(q.id, strnlen(q.id, sizeof q.id));
    // The list-all kind carries the search key from byte 1.
    const char* keyText = reinterpret_cast<const char*>(buf) + 1;
    const std::string key(keyText, strnlen(keyText, sizeof(LAN_SEARCH_QUERY) - 1));
    if (q.kind == LAN_SEARCH_KIND_LIST && key != LAN_SEARCH_LIST_KEY) continue;
    for (const LanBox& box : cfg.boxes) {
      if (q.kind == LAN_SEARCH_KIND_FIND && box.id != wanted) continue;
      if (q.kind != LAN_SEARCH_KIND_FIND && q.kind != LAN_SEARCH_KIND_LIST) continue;
      std::vector<std::uint8_t> reply =
          BuildReply(q.kind, box, cfg.idOverride.empty() ? box.id : cfg.idOverride);
      reply.resize(static_cast<std::size_t>(std::max(1, cfg.replyLength)), 0);
      pnet::UdpSendTo(reply_.fd(), reply.data(), reply.size(), from);
    }
  }
}

}  // namespace boxsim

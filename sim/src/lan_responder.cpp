/*
 * Answers LAN search queries over UDP on behalf of the configured boxes. One thread polls the
 * listening sockets, records each datagram it reads, then answers from a copy of the configuration
 * through a separate socket. m_ guards the configuration and the recorded queries. The sockets
 * have no lock: Start fills them before the thread runs, and Stop clears them after joining it.
 */
#include "sim/lan_responder.h"

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include "net/lan.h"
#include "sim/loopback.h"

namespace boxsim {

LanResponder::~LanResponder() { Stop(); }

bool LanResponder::Start(const std::string& listenIp, std::uint16_t port,
                         const std::string& replyIp, bool limitedBroadcast) {
  if (!IsServedAddress(listenIp) || !IsServedAddress(replyIp)) return false;
  listen_.clear();
  listenAddress_.clear();
  // Several boxes share the port: every socket lets others bind it too.
  auto listen = [&](const std::string& ip, std::uint16_t p) {
    pnet::Socket s = pnet::UdpBind(ip, p, true, true);
    if (!s.valid()) return false;
    listen_.push_back(std::move(s));
    listenAddress_.push_back(ip);
    return true;
  };
  if (!listen(listenIp, port)) return false;
  port_ = pnet::LocalPort(listen_.front().fd());
  // These bind port_, not port: when port is 0 the first socket picks the number and the others
  // must share it. A reply address equal to the listening one is not bound twice.
  if ((replyIp != listenIp && !listen(replyIp, port_)) ||
      (limitedBroadcast && !listen("255.255.255.255", port_))) {
    listen_.clear();
    return false;
  }
  // Port 0 here means that replies leave from a port of their own, not the one that was queried.
  reply_ = pnet::UdpBind(replyIp, 0, false, false);
  if (!reply_.valid()) {
    listen_.clear();
    return false;
  }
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
  // Joined before the sockets close, since the thread still polls their descriptors.
  if (thread_.joinable()) thread_.join();
  listen_.clear();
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

// The struct starts zeroed and each copy stops one byte short of its field, so longer texts are
// cut and still end in a NUL.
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
  std::vector<pollfd> fds;
  // Keeps the order of listen_, so index i also finds the address in listenAddress_.
  for (const pnet::Socket& s : listen_) fds.push_back({s.fd(), POLLIN, 0});
  while (running_) {
    for (pollfd& p : fds) p.revents = 0;
    // The 100 ms limit bounds how long Stop waits for the loop to see running_ change.
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in from{};
      bool truncated = false;
      const ssize_t n = pnet::RecvFrom(fds[i].fd, buf, sizeof buf, &from, &truncated);
      if (n <= 0) continue;
      int index;
      {
        std::lock_guard lk(m_);
        queries_.push_back({std::vector<std::uint8_t>(buf, buf + n), pnet::FormatIPv4(from),
                            pnet::PortOf(from), listenAddress_[i]});
        // Counts from 1 since Start. With ignoreQueries at 2, the first two queries get no answer
        // and the third does.
        index = static_cast<int>(queries_.size());
      }
      // Comes before the answer, so WaitQueries also counts queries that are ignored or still
      // being delayed.
      cv_.notify_all();
      Answer(buf, static_cast<std::size_t>(n), from, index);
    }
  }
}

void LanResponder::Answer(const std::uint8_t* buf, std::size_t n, const sockaddr_in& from, int index) {
  LanConfig cfg;
  {
    std::lock_guard lk(m_);
    cfg = cfg_;
  }
  // The size test ensures that the copy below reads received bytes and not leftovers in the
  // buffer.
  if (cfg.silent || index <= cfg.ignoreQueries || n < sizeof(LAN_SEARCH_QUERY)) return;
  LAN_SEARCH_QUERY q;
  std::memcpy(&q, buf, sizeof q);
  // An id may fill its whole field without a NUL, hence the bounded length.
  const std::string wanted(q.id, strnlen(q.id, sizeof q.id));
  // The list-all kind carries the search key from byte 1.
  const char* keyText = reinterpret_cast<const char*>(buf) + 1;
  const std::string key(keyText, strnlen(keyText, sizeof(LAN_SEARCH_QUERY) - 1));
  if (q.kind == LAN_SEARCH_KIND_LIST && key != LAN_SEARCH_LIST_KEY) return;
  if (q.kind != LAN_SEARCH_KIND_FIND && q.kind != LAN_SEARCH_KIND_LIST) return;
  // Sleeps on the polling thread, so later queries wait in their sockets meanwhile.
  if (cfg.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cfg.delayMs));
  // A find query is answered for the boxes whose id matches, a list query for every configured
  // box, with one datagram per box.
  for (LanBox box : cfg.boxes) {
    if (q.kind == LAN_SEARCH_KIND_FIND && box.id != wanted) continue;
    if (!cfg.addressText.empty()) box.lanAddress = cfg.addressText;
    // idOverride changes the id that is sent, not the one matched above.
    std::vector<std::uint8_t> reply =
        BuildReply(q.kind, box, cfg.idOverride.empty() ? box.id : cfg.idOverride);
    if (cfg.textsWithoutNul) {
      // Each text runs to its field's end: the box's text, then filler.
      for (auto [off, len] : {std::pair{offsetof(LAN_SEARCH_REPLY, name), sizeof(LAN_SEARCH_REPLY::name)},
                              std::pair{offsetof(LAN_SEARCH_REPLY, mac), sizeof(LAN_SEARCH_REPLY::mac)},
                              std::pair{offsetof(LAN_SEARCH_REPLY, lanAddress),
                                        sizeof(LAN_SEARCH_REPLY::lanAddress)}})
        for (std::size_t i = off; i < off + len; ++i)
          if (reply[i] == 0) reply[i] = 'x';
    }
    // Applied last: a smaller length cuts the reply, a larger one pads it with zeros, and anything
    // below 1 still sends one byte.
    reply.resize(static_cast<std::size_t>(std::max(1, cfg.replyLength)), 0);
    pnet::UdpSendTo(reply_.fd(), reply.data(), reply.size(), from);
  }
}

}  // namespace boxsim

// Simulated box: the LAN-search responder. Receives the 16-byte query on
// the broadcast address (127.255.255.255 in tests), on the box's own address
// and, when asked to, on 255.255.255.255, and answers from the box's own
// loopback address with the 66-byte reply; kind 1 queries are answered by
// every box listed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace boxsim {

struct LanBox {
  std::string id;             // the six identifying symbols
  std::uint32_t rtspPort = 554;
  std::uint32_t httpPort = 80;
  std::string name = "Corvane box";
  std::string mac = "02:00:00:00:00:01";
  std::string lanAddress = "127.0.0.1";
};

struct LanConfig {
  std::vector<LanBox> boxes;
  int ignoreQueries = 0;      // leave this many queries unanswered first
  bool silent = false;        // answer no query
  int delayMs = 0;            // pause before the answers to a query
  int replyLength = 66;       // bytes sent (longer: zero-padded, shorter: cut)
  std::string idOverride;     // when set, the ID field sent instead of the box's
  bool textsWithoutNul = false;  // name, MAC and address texts fill their fields
  std::string addressText;    // when set, the address text sent instead of the box's
};

struct LanQuery {
  std::vector<std::uint8_t> bytes;
  std::string fromAddress;
  std::uint16_t fromPort = 0;
  std::string toAddress;      // the listening address that received it
};

class LanResponder {
 public:
  LanResponder() = default;
  ~LanResponder();
  // Listens on listenIp:port (127.255.255.255 to receive the search), on
  // replyIp at the same port and, with limitedBroadcast, on
  // 255.255.255.255 at that port, and answers from replyIp. listenIp and
  // replyIp must be addresses the simulator serves on (sim/loopback.h).
  bool Start(const std::string& listenIp, std::uint16_t port, const std::string& replyIp,
             bool limitedBroadcast = false);
  void Stop();
  std::uint16_t Port() const { return port_; }

  void SetConfig(const LanConfig& c);
  std::vector<LanQuery> Queries() const;
  bool WaitQueries(std::size_t n, int timeoutMs) const;

  // The 66-byte reply for one box, as the box sends it.
  static std::vector<std::uint8_t> BuildReply(std::uint8_t kind, const LanBox& box,
                                              const std::string& idField);

 private:
  void Proc();
  void Answer(const std::uint8_t* buf, std::size_t n, const sockaddr_in& from, int index);

  std::vector<pnet::Socket> listen_;
  std::vector<std::string> listenAddress_;
  pnet::Socket reply_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  LanConfig cfg_;
  std::vector<LanQuery> queries_;
};

}  // namespace boxsim

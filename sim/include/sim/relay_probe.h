// Simulated relay server, the side the wizard's PC test reaches on UDP 4750.
// It answers any datagram with 48 bytes to its sender. The reflection probe
// (bytes 40-43 the little-endian u32 520, bytes 24-27 the mapped port P)
// gets its answer at the sender's address and port P, as a router's mapping
// would carry it in: bytes 40-43 the u32 2, bytes 24-27 P in network order
// in the low 16 bits. Knobs: silence, an answer of the wrong form (the
// port one off) and answers from another address.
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

struct RelayProbeConfig {
  bool silent = false;
  bool wrongForm = false;
  std::string replyFrom;  // answers from this address; empty: the server's
};

struct RelayProbeRecord {
  std::vector<std::uint8_t> bytes;
  std::string fromAddress;
  std::uint16_t fromPort = 0;
};

class RelayProbeServer {
 public:
  RelayProbeServer() = default;
  ~RelayProbeServer();
  RelayProbeServer(const RelayProbeServer&) = delete;
  RelayProbeServer& operator=(const RelayProbeServer&) = delete;

  bool Start(const std::string& address, std::uint16_t port = 4750);
  void Stop();
  void SetConfig(const RelayProbeConfig& c);
  std::vector<RelayProbeRecord> Received() const;
  bool WaitReceived(std::size_t n, int timeoutMs) const;

 private:
  void Proc();

  std::string address_;
  pnet::Socket sock_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  RelayProbeConfig cfg_;
  std::vector<RelayProbeRecord> received_;
};

}  // namespace boxsim

// Simulated box: the A/V port. For now it accepts connections and holds
// them open; streaming frames comes with the live receiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace boxsim {

class AvServer {
 public:
  AvServer() = default;
  ~AvServer();
  bool Start(const std::string& ip, std::uint16_t port);
  void Stop();
  std::uint16_t Port() const { return port_; }
  int Connections() const { return connections_.load(); }

 private:
  void AcceptProc();

  pnet::Socket listen_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> connections_{0};
  std::mutex m_;
  std::vector<pnet::Socket> conns_;
};

}  // namespace boxsim

#include "sim/av_server.h"

#include "sim/loopback.h"

namespace boxsim {

AvServer::~AvServer() { Stop(); }

bool AvServer::Start(const std::string& ip, std::uint16_t port) {
  if (!IsLoopbackAddress(ip)) return false;
  listen_ = pnet::TcpListen(ip, port, 8);
  if (!listen_.valid()) return false;
  port_ = pnet::LocalPort(listen_.fd());
  connections_ = 0;
  running_ = true;
  thread_ = std::thread([this] { AcceptProc(); });
  return true;
}

void AvServer::Stop() {
  if (!running_.exchange(false)) return;
  listen_.ShutdownBoth();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lk(m_);
  conns_.clear();
  listen_.Close();
}

void AvServer::AcceptProc() {
  while (running_) {
    pnet::Socket s = pnet::Accept(listen_.fd(), nullptr, 200);
    if (!s.valid()) continue;
    ++connections_;
    std::lock_guard lk(m_);
    conns_.push_back(std::move(s));
  }
}

}  // namespace boxsim

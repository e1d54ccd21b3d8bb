// A small fault proxy for the box's A/V connection on loopback: the client
// connects to it, it connects to the box and passes the box's frames on,
// or, when told, goes silent, replaces the bytes with garbage, scrambles the
// video frames' data (headers kept, so frames still arrive but no picture
// decodes), or closes both sides. It cuts the stream at frame boundaries
// (20-byte A/V header, then the length it gives), so a mode change never
// leaves half a frame behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

class FaultProxy {
 public:
  enum class Mode { Pass, Silent, Garbage, Scramble, Close };

  ~FaultProxy() { Stop(); }

  // Listens on ip (a 127.x address) and forwards to upstreamIp:upstreamPort.
  bool Start(const std::string& ip, const std::string& upstreamIp, std::uint16_t upstreamPort) {
    listen_ = pnet::TcpListen(ip, 0, 4);
    if (!listen_.valid()) return false;
    port_ = pnet::LocalPort(listen_.fd());
    upIp_ = upstreamIp;
    upPort_ = upstreamPort;
    run_ = true;
    accept_ = std::thread([this] { AcceptProc(); });
    return true;
  }
  void Stop() {
    run_ = false;
    listen_.ShutdownBoth();
    if (accept_.joinable()) accept_.join();
    std::lock_guard lk(m_);
    for (auto& p : pumps_)
      if (p.joinable()) p.join();
    pumps_.clear();
    listen_.Close();
  }
  std::uint16_t Port() const { return port_; }
  void SetMode(Mode m) { mode_ = m; }
  // Frames passed on unchanged so far.
  std::uint64_t FramesPassed() const { return passed_.load(); }

 private:
  void AcceptProc() {
    while (run_) {
      pnet::Socket client = pnet::Accept(listen_.fd(), nullptr, 100);
      if (!client.valid()) continue;
      pnet::Socket box = pnet::TcpConnect(upIp_, upPort_, 3000);
      if (!box.valid()) continue;
      std::lock_guard lk(m_);
      pumps_.emplace_back([this, c = std::move(client), b = std::move(box)]() mutable { Pump(c, b); });
    }
  }

  // Box to client, frame by frame; what the client sends is read and
  // dropped (the A/V connection carries nothing the box needs).
  void Pump(pnet::Socket& client, pnet::Socket& box) {
    std::vector<std::uint8_t> buf;
    std::uint8_t chunk[16384];
    std::uint32_t seed = 12345;
    bool open = true;
    while (run_ && open) {
      if (mode_ == Mode::Close) break;
      if (pnet::WaitReadable(client.fd(), 0) > 0) {
        const ssize_t n = pnet::Recv(client.fd(), chunk, sizeof chunk);
        if (n <= 0) break;
      }
      if (pnet::WaitReadable(box.fd(), 20) <= 0) continue;
      const ssize_t n = pnet::Recv(box.fd(), chunk, sizeof chunk);
      if (n <= 0) break;
      buf.insert(buf.end(), chunk, chunk + n);
      std::size_t at = 0;
      while (buf.size() - at >= 20) {
        std::uint32_t len;
        std::memcpy(&len, &buf[at + 1], 4);
        if (buf.size() - at < 20 + static_cast<std::size_t>(len)) break;
        std::uint8_t* frame = &buf[at];
        const Mode m = mode_.load();
        bool send = true;
        if (m == Mode::Silent) {
          send = false;
        } else if (m == Mode::Garbage) {
          for (std::size_t i = 0; i < 20 + len; ++i) frame[i] = static_cast<std::uint8_t>(Next(seed) | 0x40);
        } else if (m == Mode::Scramble && frame[0] == 15) {
          for (std::size_t i = 20; i < 20 + len; ++i) frame[i] = static_cast<std::uint8_t>(Next(seed) | 0x80);
        } else {
          ++passed_;
        }
        if (send && !pnet::SendAll(client.fd(), frame, 20 + len)) {
          at = buf.size();
          open = false;
          break;
        }
        at += 20 + len;
      }
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at));
    }
    client.ShutdownBoth();
    box.ShutdownBoth();
  }
  static std::uint32_t Next(std::uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s >> 16;
  }

  pnet::Socket listen_;
  std::uint16_t port_ = 0;
  std::string upIp_;
  std::uint16_t upPort_ = 0;
  std::atomic<bool> run_{false};
  std::atomic<Mode> mode_{Mode::Pass};
  std::atomic<std::uint64_t> passed_{0};
  std::thread accept_;
  std::mutex m_;
  std::vector<std::thread> pumps_;
};

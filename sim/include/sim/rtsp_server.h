// Simulated box: the RTSP server. Answers DESCRIBE, SETUP, PLAY and
// TEARDOWN; the PLAY reply carries "dud_ports:" with the command and A/V
// ports. Records every request (and every error answer the client sends).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "sim/down_gate.h"

namespace boxsim {

struct RtspRequest {
  std::string method;  // "DESCRIBE", ..., or "RTSP/1.0" for an error answer
  std::string url;     // second word of the first line
  int cseq = -1;       // -1 when no CSeq header
  std::string text;    // the whole message
  int connection = 0;
};

struct RtspConfig {
  std::uint16_t cmdPort = 0;        // token 1
  std::uint16_t avPort = 0;         // token 2
  int dudTokens = 2;                // 0: no dud_ports header; 2 or 5 tokens
  std::uint16_t cfgCmdPort = 0, cfgAvPort = 0, cfgRtspPort = 0;  // tokens 3 to 5
  std::string dudPortsValue;        // when set, the header's raw value
  int tracks = 1;                   // trackID lines in the SDP (0 to 2)
  bool sdpMediaLine = true;         // an "m=" line in the body
  std::string session = "12345678";
  bool describeOk = true, setupOk = true, playOk = true;
  std::string pepOn;                // method whose reply carries "PEP: {strength must}"
  std::string silentOn;             // method left unanswered
  int splitGapMs = 0;               // >0: each reply in two TCP segments this far apart
};

class RtspServer {
 public:
  RtspServer() = default;
  ~RtspServer();
  bool Start(const std::string& ip, std::uint16_t port);
  void Stop();
  std::uint16_t Port() const { return port_; }

  void SetConfig(const RtspConfig& c);
  RtspConfig Config() const;
  std::vector<RtspRequest> Requests() const;
  bool WaitRequests(std::size_t n, int timeoutMs) const;
  // Local ports of the client side of each accepted connection.
  std::vector<std::uint16_t> PeerPorts() const;
  // The box restarts: open connections are closed and, for ms, new ones reset.
  void GoDown(int ms);

 private:
  struct Conn {
    pnet::Socket sock;
    std::thread thread;
    int id = 0;
  };
  void AcceptProc();
  void ConnProc(Conn* c);
  std::string Answer(const RtspRequest& req, const RtspConfig& cfg) const;

  pnet::Socket listen_;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> running_{false};
  std::mutex connsMutex_;
  std::vector<std::unique_ptr<Conn>> conns_;
  DownGate down_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  RtspConfig cfg_;
  std::vector<RtspRequest> requests_;
  std::vector<std::uint16_t> peerPorts_;
};

}  // namespace boxsim

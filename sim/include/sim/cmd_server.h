// Simulated box: the DUD1.0 command server. Accepts command connections,
// parses 161-byte frames, records every frame it received, and answers each
// from a script that a test sets (status, body, payload, delay, silence,
// garbage prefix, split header, trickled payload, false payload length,
// connection close).
#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/dud.h"
#include "platform/net/socket.h"
#include "sim/down_gate.h"

namespace boxsim {

struct SimFrame {
  DUD_HEADER header{};
  std::vector<std::uint8_t> payload;
  int connection = 0;  // 1 for the first accepted connection, and so on
};

struct SimReply {
  bool silence = false;   // send nothing (the rest is ignored)
  bool close = false;     // close the connection after what is sent
  DUD_CMD cmd = 0;        // 0: the request's code
  std::optional<std::uint32_t> seq;  // default: the request's number
  std::uint32_t status = DUD_STATUS_DONE;
  std::uint8_t userMask = 0;
  std::array<std::uint8_t, DUD_BODY_SIZE> body{};
  std::vector<std::uint8_t> payload;
  std::optional<std::uint32_t> declaredLen;  // header's payload length, if not the real one
  int delayMs = 0;            // pause before this reply
  std::string garbage;        // bytes sent in front of the header
  int splitAt = 0;            // send the header's first splitAt bytes, pause, then the rest
  int splitGapMs = 0;
  int trickleChunk = 0;       // send the payload in pieces of this size
  int trickleGapMs = 0;
  // After this reply the client sends this many raw bytes (an upload
  // outside the framing); they are read and kept as one RawUpload.
  std::uint32_t rawAfter = 0;
  int rawReadChunk = 0;       // read the upload in pieces of this size (0: as it comes)
  int rawReadGapMs = 0;       // pause between those pieces
  // Called with the upload once it was read (on the connection's thread).
  std::function<void(const struct RawUpload&)> onRawDone;
};

struct RawUpload {
  DUD_CMD afterCmd = 0;       // the request whose reply announced it
  std::vector<std::uint8_t> bytes;
  bool complete = false;      // every announced byte arrived
  std::chrono::steady_clock::time_point begin{}, end{};  // first and last byte read
  int connection = 0;
  std::size_t framesBefore = 0;  // frames received before the upload began
};

// Builds the replies to one request (in order). Runs on the connection's thread.
using CmdScript = std::function<std::vector<SimReply>(const SimFrame& request)>;

// The default answer: status 203 echoing code and number; nothing for the
// commands that never get a reply (logout, warning answer, keep-alive).
std::vector<SimReply> DefaultCmdReply(const SimFrame& request);

class CmdServer {
 public:
  CmdServer();
  ~CmdServer();
  // Listens on ip:port (port 0 picks one). ip must be a 127.x address.
  bool Start(const std::string& ip, std::uint16_t port);
  void Stop();
  std::uint16_t Port() const { return port_; }

  void SetScript(CmdScript script);
  // Sends to the newest connection: an unasked message, or raw bytes.
  bool Push(const SimReply& reply);
  bool SendRaw(const void* data, std::size_t len);
  // Closes every open command connection (the listener stays).
  void DropConnections();
  // New connections are accepted and at once closed with a reset.
  void SetResetOnAccept(bool on) { resetOnAccept_ = on; }
  // The box restarts: every connection is closed, and for ms no new one is
  // taken (each is reset). May be called from a connection's own thread.
  void GoDown(int ms);
  bool Down() const { return down_.Closed(); }

  std::vector<SimFrame> Frames() const;
  std::vector<RawUpload> RawUploads() const;
  bool WaitRawUploads(std::size_t n, int timeoutMs) const;
  // Bytes read so far of the upload being received (0 when none is).
  std::size_t RawReceiving() const { return rawReceiving_.load(); }
  // Waits until at least n frames were received; false on time-out.
  bool WaitFrames(std::size_t n, int timeoutMs) const;
  // Byte sequences that did not begin with the marker, or a cut frame.
  int BadFrames() const { return badFrames_.load(); }
  int Connections() const { return connections_.load(); }
  // Connections whose client side closed or failed.
  int ClosedConnections() const { return closed_.load(); }

 private:
  struct Conn {
    pnet::Socket sock;
    std::thread thread;
    std::mutex sendMutex;
    int id = 0;
  };
  void AcceptProc();
  void ConnProc(Conn* c);
  bool SendReply(Conn* c, const SimReply& r, const DUD_HEADER* request);
  bool ReadRaw(Conn* c, const SimReply& r, const DUD_HEADER& request);

  pnet::Socket listen_;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<bool> running_{false};
  std::mutex connsMutex_;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::mutex scriptMutex_;
  CmdScript script_;
  mutable std::mutex framesMutex_;
  mutable std::condition_variable framesCv_;
  std::vector<SimFrame> frames_;
  std::vector<RawUpload> uploads_;
  std::atomic<int> badFrames_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
  std::atomic<bool> resetOnAccept_{false};
  DownGate down_;
  std::atomic<std::size_t> rawReceiving_{0};
};

}  // namespace boxsim

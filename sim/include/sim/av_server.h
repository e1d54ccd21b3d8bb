// Simulated box: the A/V port. Accepts connections and sends frames with
// the 20-byte A/V header to the newest one: live video cut into pieces,
// audio frames, box-file transfers, single frames and raw bytes for tests.
// The live stream runs on its own thread, at real time or as fast as the
// client reads, with the channel, source and resolution the box is told.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"

namespace boxsim {

struct AvMedia {
  std::vector<std::vector<std::uint8_t>> video;  // one access unit each
  std::vector<std::vector<std::uint8_t>> audio;  // one ADTS frame each
  int videoFps = 25;
  int audioFrameMs = 32;                         // 1024 samples at 32 kHz
};

struct AvStreamOptions {
  bool realTime = true;
  int loops = 0;                        // 0: until stopped
  std::uint32_t videoPieceBytes = 16384;
  bool audio = true;
};

// Header fields of one frame.
struct AvFrameSpec {
  std::uint8_t type = 15;
  std::uint32_t timestamp = 0;
  bool lastPiece = true;
  std::optional<std::uint32_t> declaredLen;  // header's length, if not the real one
  std::optional<std::uint16_t> channel;      // default: the server's state
  std::optional<std::uint8_t> source, resolution;
};

// 20-byte header followed by the data.
std::vector<std::uint8_t> AvBuildFrame(const AvFrameSpec& frame, const void* data, std::uint32_t len,
                                       std::uint16_t channel, std::uint8_t source,
                                       std::uint8_t resolution);

class AvServer {
 public:
  AvServer() = default;
  ~AvServer();
  bool Start(const std::string& ip, std::uint16_t port);
  void Stop();
  std::uint16_t Port() const { return port_; }
  int Connections() const { return connections_.load(); }
  bool WaitConnections(int n, int timeoutMs) const;
  // Ends every open connection (the box restarts); the listener stays.
  void DropConnections();

  // State carried in the headers of live frames.
  void SetChannel(std::uint16_t channel) { channel_ = channel; }
  void SetSource(std::uint8_t source) { source_ = source; }
  void SetResolution(std::uint8_t resolution) { resolution_ = resolution; }

  // Sends to the newest connection; false without one or when the send failed.
  bool SendFrame(const AvFrameSpec& frame, const void* data, std::uint32_t len);
  bool SendRaw(const void* data, std::size_t len);
  // A box-file transfer: begin (1 byte, then the 32 information bytes),
  // data in pieces, end.
  bool SendFile(const std::vector<std::uint8_t>& file, std::uint32_t pieceBytes,
                const std::uint8_t (&info)[32]);

  // The live stream on its own thread (waits for a connection first).
  void StartStream(const AvMedia& media, const AvStreamOptions& options);
  void StopStream();
  // While held, the live stream keeps its pace but sends nothing (the box
  // plays one of its recordings instead); a new connection ends the hold.
  void HoldLive(bool on) { liveHeld_ = on; }
  bool LiveHeld() const { return liveHeld_.load(); }
  bool Streaming() const { return streamThread_.joinable() && !streamDone_.load(); }
  // Called on the stream thread after each whole video frame went out: the
  // frame's index in the media, the channel its headers carried and its time
  // stamp. Set before StartStream.
  using VideoSentFn = std::function<void(std::size_t index, std::uint16_t channel, std::uint32_t timestamp)>;
  void SetVideoSent(VideoSentFn fn) { videoSentFn_ = std::move(fn); }
  // Frames sent by the stream (video frames, audio frames) and payload bytes.
  std::uint64_t VideoFramesSent() const { return videoSent_.load(); }
  std::uint64_t AudioFramesSent() const { return audioSent_.load(); }
  std::uint64_t BytesSent() const { return bytesSent_.load(); }

 private:
  void AcceptProc();
  void StreamProc(AvMedia media, AvStreamOptions options);
  int NewestFd();

  pnet::Socket listen_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<pnet::Socket> conns_;
  std::mutex sendMutex_;

  std::atomic<std::uint16_t> channel_{0};
  std::atomic<std::uint8_t> source_{2};
  std::atomic<std::uint8_t> resolution_{0};

  VideoSentFn videoSentFn_;
  std::thread streamThread_;
  std::atomic<bool> streamStop_{false}, streamDone_{false};
  std::atomic<bool> liveHeld_{false};
  std::atomic<std::uint64_t> videoSent_{0}, audioSent_{0}, bytesSent_{0};
};

}  // namespace boxsim

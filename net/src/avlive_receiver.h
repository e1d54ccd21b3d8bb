// The live A/V receiver: one thread reads the box's A/V connection into a
// 5 MB ring, a second cuts it into frames, joins video pieces into whole
// frames and hands them, with audio frames, to the A/V callback; frames of a
// box file sent to the PC are gathered into 1 MiB blocks for the event
// callback. The records it reads and hands on are in net/avlive.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "net/avlive.h"
#include "player/av_record.h"
#include "platform/net/socket.h"
#include "ringbuf.h"

class TZ_NET_Manager;

class TZ_NET_AVLive {
 public:
  explicit TZ_NET_AVLive(TZ_NET_Manager* owner);
  virtual ~TZ_NET_AVLive();
  TZ_NET_AVLive(const TZ_NET_AVLive&) = delete;
  TZ_NET_AVLive& operator=(const TZ_NET_AVLive&) = delete;

  // Takes the A/V socket and starts the receive thread, then the parse thread.
  bool Start(pnet::Socket socket);
  // Stops and joins both threads (the socket is shut down to wake the
  // reader), closes the socket and empties both rings; a partial frame or
  // transfer is dropped, so the next start begins clean.
  bool Stop();
  bool Running() const { return recvThread_.joinable(); }

  int FileLiveDone() const { return fileLiveDone_.load(); }
  std::uint32_t RingBytes() const { return ring_.RB_DataSize(); }

  // Frames dropped whole (video above the record, audio above its limit)
  // and ring clears (oversize header, unknown type).
  std::uint64_t DroppedFrames() const { return dropped_.load(); }
  std::uint64_t RingClears() const { return clears_.load(); }

  // Feeds bytes as the receive thread would and parses every complete
  // frame (fuzzing and tests; never while the threads run). False when the
  // ring did not take the bytes.
  bool FeedForTest(const void* data, std::uint32_t len);

 private:
  enum class Step { Idle, NeedMore, Done };
  void RecvProc();
  void ParseProc();
  // The receive thread wakes the parse thread after each write; the parse
  // thread sleeps until bytes come after the `seen`th write or it is stopped.
  void BytesWritten();
  void WaitForBytes(std::uint64_t seen);
  Step ParseStep();
  void ClearRing();
  void HandleVideoPiece(const AV_FRAME_HEADER& h, const std::uint8_t* data, std::uint32_t len);
  void HandleAudio(const AV_FRAME_HEADER& h, const std::uint8_t* data, std::uint32_t len);
  void HandleFileData(const std::uint8_t* data, std::uint32_t len);
  void HandleFileEnd();
  void FailTransfer();
  void ResetFrameState();

  TZ_NET_Manager* owner_;
  std::atomic<int> fileLiveDone_{0};
  pnet::Socket socket_;
  std::thread recvThread_, parseThread_;
  TZ_NET_TCPRingBuf ring_;
  TZ_NET_TCPRingBuf fileRing_;
  std::atomic<int> recvRun_{0}, parseRun_{0};
  // The receive side asks the parse side to clear (only the reader clears).
  std::atomic<bool> clearRequest_{false};
  // When the parse thread last took a whole frame of a known type (steady
  // clock, ms): the no-data watch counts frames, not bytes, so a box that
  // sends only garbage is reported like one that sends nothing.
  std::atomic<long long> lastFrameMs_{0};
  std::mutex waitMutex_;
  std::condition_variable bytesCv_;
  std::atomic<std::uint64_t> writes_{0};

  // Parse thread only.
  std::unique_ptr<std::uint8_t[]> frame_;        // AV_FRAME_MAX_BYTES
  std::unique_ptr<std::uint8_t[]> video_;        // AV_VIDEO_RECORD_BYTES
  std::uint32_t videoFill_ = 0;
  bool newFrame_ = true;
  bool videoDropping_ = false;                   // rest of an oversize frame
  std::uint8_t audio_[AV_RECORD_HEADER_BYTES + AV_AUDIO_MAX_DATA];
  std::unique_ptr<std::uint8_t[]> fileBlock_;    // AV_FILE_BLOCK_BYTES + 1024
  std::uint8_t fileInfo_[AV_FILE_INFO_BYTES];
  std::uint32_t fileCount_ = 0;
  bool transferOpen_ = false;
  bool transferFailed_ = false;

  std::atomic<std::uint64_t> dropped_{0}, clears_{0};
};

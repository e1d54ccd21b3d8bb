/*
 * Receives the box's live stream on two threads. RecvProc moves socket bytes into ring_ and on the
 * side sends the keep-alive and reports silence and bit rate. ParseProc cuts the ring into frames
 * through ParseStep, whose handlers pass video, audio and file data to the manager. The ring has
 * one writer and one reader, so the writer only asks for a clear through clearRequest_ and
 * ParseStep carries it out. Frame and transfer state belongs to the parse thread; Stop resets it
 * once both threads are joined.
 */
#include "avlive_receiver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "player/av_record.h"
#include "net/TZ_NET_Manager.h"
#include "net/events.h"
#include "platform/base/log.h"

using Clock = std::chrono::steady_clock;

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Steady-clock milliseconds as a plain number, so that the time of the last frame can be shared
// between the threads in an atomic.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

TZ_NET_AVLive::TZ_NET_AVLive(TZ_NET_Manager* owner)
    : owner_(owner),
      ring_(AV_RING_BYTES),
      fileRing_(AV_FILE_RING_BYTES),
      frame_(new std::uint8_t[AV_FRAME_MAX_BYTES]),
      video_(new std::uint8_t[AV_VIDEO_RECORD_BYTES]),
      fileBlock_(new std::uint8_t[AV_FILE_BLOCK_BYTES + 1024]) {
  std::memset(audio_, 0, sizeof audio_);
  std::memset(fileInfo_, 0, sizeof fileInfo_);
}

TZ_NET_AVLive::~TZ_NET_AVLive() { Stop(); }

bool TZ_NET_AVLive::Start(pnet::Socket socket) {
  // Ends an earlier run first, so the thread members are free to be assigned and both rings are
  // empty.
  Stop();
  socket_ = std::move(socket);
  if (!socket_.valid()) return false;
  // Flags set here, before the threads run, so a stop right after the start
  // cannot be overwritten.
  recvRun_ = 1;
  parseRun_ = 1;
  // The no-data time counts from the start, not from the last frame of an earlier run.
  lastFrameMs_ = NowMs();
  recvThread_ = std::thread([this] { RecvProc(); });
  parseThread_ = std::thread([this] { ParseProc(); });
  return true;
}

bool TZ_NET_AVLive::Stop() {
  // The joinable tests make a second Stop harmless, which Start and the destructor rely on.
  // Neither worker thread may call Stop, since it would join itself.
  if (recvThread_.joinable()) {
    recvRun_ = 0;
    socket_.ShutdownBoth();  // wakes the readable wait
    recvThread_.join();
  }
  if (parseThread_.joinable()) {
    {
      // The flag changes under the mutex so that it cannot slip between the parser's test and its
      // sleep; the notify would then be missed and the join would hang.
      std::lock_guard lk(waitMutex_);
      parseRun_ = 0;
    }
    bytesCv_.notify_all();
    parseThread_.join();
  }
  // Closed only after the join, because RecvProc works on its own copy of the descriptor.
  socket_.Close();
  recvRun_ = 0;
  parseRun_ = 0;
  // Nothing half-received outlives a stop: the next start begins clean.
  ring_.RB_Clear();
  fileRing_.RB_Clear();
  clearRequest_ = false;
  ResetFrameState();
  return true;
}

void TZ_NET_AVLive::ResetFrameState() {
  videoFill_ = 0;
  newFrame_ = true;
  videoDropping_ = false;
  fileCount_ = 0;
  transferOpen_ = false;
  transferFailed_ = false;
}

// ---- receive thread ---------------------------------------------------------------

void TZ_NET_AVLive::RecvProc() {
  const TZ_NET_Settings& s = owner_->Settings();
  const int fd = socket_.fd();
  pnet::SetBufferSizes(fd, 0, 131072);
  Clock::time_point lastKeepAlive = Clock::now(), lastRate = lastKeepAlive;
  long long lastReportMs = NowMs();
  std::uint64_t bytes = 0;
  std::uint8_t buf[AV_RECV_CHUNK];

  // No whole frame for the no-data time, whether nothing came or only bytes
  // the parser threw away; repeated every no-data time.
  auto silenceCheck = [&] {
    // The later of the last report and the last frame is the base. With 20000 ms, silence from
    // time 0 is reported just after 20000 and again just after 40000.
    const long long now = NowMs();
    if (now - std::max(lastReportMs, lastFrameMs_.load()) > s.noAvDataMs) {
      owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_NO_AV_DATA, nullptr, 1);
      lastReportMs = now;
    }
  };

  while (recvRun_ == 1) {
    // Tested once a pass, so the readable wait sets the grain. On a quiet line a pass takes about
    // 1005 + 10 ms, and the default 3000 ms is first exceeded after the third, near 3045 ms.
    if (MsSince(lastKeepAlive) > s.keepAliveMs) {
      owner_->NetSndOtherKeepLiveCmd();
      lastKeepAlive = Clock::now();
      TraceLine("m_pTCPRingBuf size ============================= %u", ring_.RB_DataSize());
    }
    const int w = pnet::WaitReadable(fd, s.avRecvWaitMs);
    if (recvRun_ != 1) break;
    if (w <= 0) {
      silenceCheck();
      SleepMs(10);
      continue;
    }
    int err = 0;
    const ssize_t n = pnet::Recv(fd, buf, sizeof buf, &err);
    // A closed or failed connection does not end the loop; only Stop does. The sleep keeps it from
    // spinning, since a closed socket reports readable at once.
    if (n <= 0) {
      silenceCheck();
      SleepMs(10);
    } else {
      silenceCheck();
      // Back-pressure: wait for the parser to make room instead of dropping.
      while (recvRun_ == 1) {
        if (ring_.RB_FreeSpace() > AV_RING_KEEP_FREE) {
          if (ring_.RB_Write(buf, static_cast<std::uint32_t>(n)) != static_cast<std::uint32_t>(n))
            clearRequest_ = true;  // only the reader may clear
          // Also called after a short write, so the parser wakes to serve clearRequest_.
          BytesWritten();
          break;
        }
        SleepMs(10);
      }
      bytes += static_cast<std::uint64_t>(n);
    }
    const long long elapsed = MsSince(lastRate);
    if (elapsed > s.bitrateIntervalMs) {
      // Bytes times 8 times 1000 over milliseconds gives bits per second: 500000 bytes in 4000 ms
      // are 1000000.
      owner_->NetSetUIBitrateValue(static_cast<float>(static_cast<double>(bytes) * 8.0 * 1000.0 /
                                                      static_cast<double>(elapsed)));
      bytes = 0;
      lastRate = Clock::now();
    }
    // No pause after a read: the wait for the socket above sleeps until the
    // next bytes come, and a pause would only hold back a frame's last piece.
  }
  recvRun_ = -1;
}

// ---- parse thread ------------------------------------------------------------------

void TZ_NET_AVLive::BytesWritten() {
  {
    // Counting under the mutex closes the gap between the parser's test of writes_ and its sleep,
    // where a notify would be lost.
    std::lock_guard lk(waitMutex_);
    writes_.fetch_add(1);
  }
  bytesCv_.notify_one();
}

void TZ_NET_AVLive::WaitForBytes(std::uint64_t seen) {
  std::unique_lock lk(waitMutex_);
  // Returns at once when the counter has already moved on from `seen`, or when a clear or a stop
  // is waiting.
  bytesCv_.wait(lk, [&] { return parseRun_ != 1 || writes_.load() != seen || clearRequest_.load(); });
}

void TZ_NET_AVLive::ParseProc() {
  // Polling the ring every millisecond cost more than the parsing: the
  // thread sleeps until the receive thread has written more.
  while (parseRun_ == 1) {
    // Read before the parse: if a write lands while ParseStep finds the ring short, the counter
    // goes from, say, 5 to 6 and the wait does not sleep on those bytes.
    const std::uint64_t seen = writes_.load();
    if (ParseStep() != Step::Done) WaitForBytes(seen);
  }
  parseRun_ = -1;
}

void TZ_NET_AVLive::ClearRing() {
  ring_.RB_Clear();
  ++clears_;
  // Bytes were thrown away: a frame being joined is incomplete, and so is a
  // transfer in progress.
  videoFill_ = 0;
  newFrame_ = true;
  videoDropping_ = false;
  // Reports the loss of an open transfer once; transferFailed_ then keeps later clears silent
  // until the transfer ends or a new one begins.
  if (transferOpen_ && !transferFailed_) FailTransfer();
}

TZ_NET_AVLive::Step TZ_NET_AVLive::ParseStep() {
  // Returns Done so that the loop comes straight back and looks at the ring again without
  // sleeping.
  if (clearRequest_.exchange(false)) {
    ClearRing();
    return Step::Done;
  }
  const std::uint32_t avail = ring_.RB_DataSize();
  if (avail == 0) return Step::Idle;
  if (avail < AV_HEADER_SIZE) return Step::NeedMore;
  AV_FRAME_HEADER h;
  // Only peeks: the header stays in the ring, so a frame whose data is still on its way is
  // measured afresh at the next step.
  if (!ring_.RB_Peek(AV_HEADER_SIZE, &h)) return Step::NeedMore;
  // Added in 64 bits, so a huge length cannot wrap to a small total and pass the limit.
  const std::uint64_t total = static_cast<std::uint64_t>(AV_HEADER_SIZE) + h.dataLen;
  if (total > AV_FRAME_MAX_BYTES) {
    TraceLine("+++++++++网络接收到的数据包 = %lu > 1024*512 清掉TCP RingBuffer",
              static_cast<unsigned long>(total));
    // There is no search for the next frame start: everything buffered goes, and the next bytes to
    // arrive are read as a header.
    ClearRing();
    return Step::NeedMore;
  }
  if (!ring_.RB_Read(static_cast<std::uint32_t>(total), frame_.get())) return Step::NeedMore;

  const std::uint8_t* data = frame_.get() + AV_HEADER_SIZE;
  // The whole length is used (it is below the frame buffer's size here).
  const std::uint32_t len = h.dataLen;
  unsigned char videoType = 15, audioType = 10;
  owner_->NetGetLastAVType(videoType, audioType);

  // Source, channel and resolution reach the manager before the frame's own data does.
  if (h.type == AV_FRAME_VIDEO || h.type == AV_FRAME_AUDIO) {
    owner_->NetHandleVideoSourceState(h.source);
    owner_->NetHandleTVChannelID(h.channelId);
    owner_->NetHandleResolution(h.resolution);
  }
  if (h.type == videoType || h.type == AV_FRAME_FILE_LIVE_VIDEO) {
    HandleVideoPiece(h, data, len);
  } else if (h.type == audioType || h.type == AV_FRAME_FILE_LIVE_AUDIO) {
    HandleAudio(h, data, len);
  } else if (h.type == AV_FRAME_FILE_BEGIN) {
    fileRing_.RB_Clear();
    std::memset(fileInfo_, 0, sizeof fileInfo_);
    // The first data byte is skipped. A frame of 0 or 1 bytes leaves the record zeroed, and the
    // test also keeps the unsigned len - 1 from wrapping.
    if (len > 1) std::memcpy(fileInfo_, data + 1, std::min<std::uint32_t>(len - 1, AV_FILE_INFO_BYTES));
    fileCount_ = 0;
    transferOpen_ = true;
    transferFailed_ = false;
    owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_FILE_BEGIN, reinterpret_cast<char*>(fileInfo_),
                       static_cast<int>(AV_FILE_INFO_BYTES));
  } else if (h.type == AV_FRAME_FILE_DATA) {
    HandleFileData(data, len);
  } else if (h.type == AV_FRAME_FILE_END) {
    HandleFileEnd();
  } else if (h.type == AV_FRAME_FILE_LIVE_BEGIN) {
    fileLiveDone_ = 0;
    TraceLine("--------------Box file live begin infor-------------------");
  } else if (h.type == AV_FRAME_FILE_LIVE_END) {
    fileLiveDone_ = 1;
    TraceLine("--------------Box file live end infor-------------------");
  } else {
    // Taken before the clear, for the log. This branch returns without touching lastFrameMs_, so
    // unknown frames do not hold off the no-data report.
    const std::uint32_t waiting = ring_.RB_DataSize();
    ClearRing();
    TraceLine("-------------------------------m_pTCPRingBuf->RB_Clear(), size = %u", waiting);
    TraceLine("-------------------------------ctype = ox%x", h.type);
    TraceLine("-------------------------------package len = %u", len);
    TraceLine("-------------------------------video size = %u", h.resolution);
    return Step::NeedMore;
  }
  lastFrameMs_ = NowMs();
  return Step::Done;
}

void TZ_NET_AVLive::HandleVideoPiece(const AV_FRAME_HEADER& h, const std::uint8_t* data,
                                     std::uint32_t len) {
  const bool last = h.lastPiece == 1;
  if (videoDropping_) {
    // The rest of a frame that did not fit the record.
    if (last) videoDropping_ = false;
    return;
  }
  // Size of the record with this piece added; the first piece also has to make room for the record
  // header. Pieces of 1000 and 500 bytes end at header + 1500.
  const std::uint64_t need = (newFrame_ ? std::uint64_t{AV_RECORD_HEADER_BYTES} : videoFill_) + len;
  if (need > AV_VIDEO_RECORD_BYTES) {
    ++dropped_;
    videoFill_ = 0;
    newFrame_ = true;
    // If the piece that overflows is also the last, nothing of the frame is left to skip, and the
    // next piece starts a new one.
    videoDropping_ = !last;
    return;
  }
  if (newFrame_) {
    // The record keeps the timestamp of the frame's first piece; those of later pieces are not
    // used.
    AvRecordSetStamp(video_.get(), h.timestamp);
    videoFill_ = AV_RECORD_HEADER_BYTES;
    newFrame_ = false;
  }
  if (len) std::memcpy(video_.get() + videoFill_, data, len);
  videoFill_ += len;
  if (!last) return;
  owner_->NetVideoWriteRingBuffer(video_.get(), videoFill_, nullptr);
  videoFill_ = 0;
  newFrame_ = true;
}

void TZ_NET_AVLive::HandleAudio(const AV_FRAME_HEADER& h, const std::uint8_t* data,
                                std::uint32_t len) {
  // Audio is not joined from pieces: each frame becomes one record, and one above the limit is
  // dropped whole, not cut.
  if (len > AV_AUDIO_MAX_DATA) {
    ++dropped_;
    return;
  }
  AvRecordSetStamp(audio_, h.timestamp);
  if (len) std::memcpy(audio_ + AV_RECORD_HEADER_BYTES, data, len);
  owner_->NetAudioWriteRingBuffer(audio_, static_cast<std::uint32_t>(len + AV_RECORD_HEADER_BYTES));
}

void TZ_NET_AVLive::FailTransfer() {
  // Set until the end frame or a new begin frame, so the data frames that follow are ignored and
  // the failure is reported once.
  transferFailed_ = true;
  fileRing_.RB_Clear();
  fileCount_ = 0;
  owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, AV_FILE_END_FAILED);
}

void TZ_NET_AVLive::HandleFileData(const std::uint8_t* data, std::uint32_t len) {
  if (transferFailed_) return;
  std::uint32_t off = 0;
  while (off < len) {
    // A piece larger than the room left goes in parts; after each block is
    // taken out at least 32 KiB are free again, so nothing is ever dropped.
    const std::uint32_t room = fileRing_.RB_FreeSpace();
    const std::uint32_t n = std::min(len - off, room);
    if (n == 0 || fileRing_.RB_Write(data + off, n) != n) {
      FailTransfer();
      return;
    }
    off += n;
    fileCount_ += n;
    if (fileRing_.RB_DataSize() >= AV_FILE_BLOCK_BYTES) {
      fileRing_.RB_Read(AV_FILE_BLOCK_BYTES, fileBlock_.get());
      // The last argument is the running total, not the block size: four pieces of 262144 bytes
      // give the first block with 1048576, four more the second with 2097152.
      owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_FILE_BLOCK,
                         reinterpret_cast<char*>(fileBlock_.get()), static_cast<int>(fileCount_));
    }
  }
}

void TZ_NET_AVLive::HandleFileEnd() {
  if (transferFailed_) {
    // Already reported as failed; the end only closes it.
    fileRing_.RB_Clear();
    fileCount_ = 0;
    transferOpen_ = false;
    transferFailed_ = false;
    return;
  }
  // What is left below a full block goes out as a FILE_END with data, then a FILE_END without data
  // closes the transfer. For 1500000 bytes that is one block of 1048576, a rest of 451424, then
  // the closing event.
  const std::uint32_t n = fileRing_.RB_DataSize();
  if (n >= 1 && n <= AV_FILE_BLOCK_BYTES && fileRing_.RB_Read(n, fileBlock_.get()))
    owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_FILE_END, reinterpret_cast<char*>(fileBlock_.get()),
                       static_cast<int>(n));
  fileRing_.RB_Clear();
  fileCount_ = 0;
  transferOpen_ = false;
  owner_->RaiseEvent(NET_EVT_STATE, NET_EVT_STATE_FILE_END, nullptr, 0);
}

bool TZ_NET_AVLive::FeedForTest(const void* data, std::uint32_t len) {
  if (len && ring_.RB_Write(data, len) != len) return false;
  // Runs until the ring holds no whole frame; an incomplete one stays for the next call.
  while (ParseStep() == Step::Done) {
  }
  return true;
}

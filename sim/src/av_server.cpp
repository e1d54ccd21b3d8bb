/*
 * Accepts TCP clients on an address that IsServedAddress allows and sends the newest of them
 * framed video, audio and file data. An accept thread adds connections, and sends by the caller or
 * by the optional stream thread end in SendRaw, which holds sendMutex_ for a whole frame so that
 * frames don't mix. m_ guards the connection list and is taken after sendMutex_ where both are
 * held. StartStream replaces a running stream; Stop ends the stream, then the accept thread, then
 * the sockets.
 */
#include "sim/av_server.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>

#include <sys/socket.h>

#include "net/avlive.h"
#include "sim/loopback.h"

namespace boxsim {

using Clock = std::chrono::steady_clock;

namespace {
// streamStop_ stays true after a stop until the next StartStream. This flag limits its effect to
// the stream thread, so SendFrame or SendFile on another thread still works between streams.
thread_local bool t_inStream = false;  // the stream thread's sends give up on a stream stop
}  // namespace

// Fields set in the spec override the defaults passed in. declaredLen changes only the header: a
// declared 100 with len 10 gives a header that says 100 followed by 10 bytes.
std::vector<std::uint8_t> AvBuildFrame(const AvFrameSpec& frame, const void* data, std::uint32_t len,
                                       std::uint16_t channel, std::uint8_t source,
                                       std::uint8_t resolution) {
  AV_FRAME_HEADER h;
  std::memset(&h, 0, sizeof h);
  h.type = frame.type;
  h.dataLen = frame.declaredLen ? *frame.declaredLen : len;
  h.channelId = frame.channel ? *frame.channel : channel;
  h.source = frame.source ? *frame.source : source;
  h.resolution = frame.resolution ? *frame.resolution : resolution;
  h.timestamp = frame.timestamp;
  h.lastPiece = frame.lastPiece ? 1 : 0;
  std::vector<std::uint8_t> out(sizeof h + len);
  std::memcpy(out.data(), &h, sizeof h);
  if (len) std::memcpy(out.data() + sizeof h, data, len);
  return out;
}

AvServer::~AvServer() { Stop(); }

bool AvServer::Start(const std::string& ip, std::uint16_t port) {
  if (!IsServedAddress(ip)) return false;
  listen_ = pnet::TcpListen(ip, port, 8);
  if (!listen_.valid()) return false;
  port_ = pnet::LocalPort(listen_.fd());
  connections_ = 0;
  // Set before the thread starts, because AcceptProc leaves its loop as soon as it reads false.
  running_ = true;
  thread_ = std::thread([this] { AcceptProc(); });
  return true;
}

void AvServer::Stop() {
  StopStream();
  // The exchange lets one call do the teardown; a later one, such as the destructor's after an
  // explicit Stop, returns here.
  if (!running_.exchange(false)) return;
  listen_.ShutdownBoth();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lk(m_);
    // Shut down without the send lock, so that a sender waiting for room fails and lets go of
    // sendMutex_.
    for (auto& c : conns_) c.ShutdownBoth();
  }
  {
    // A send in progress holds the send lock; closing waits for it.
    std::lock_guard slk(sendMutex_);
    std::lock_guard lk(m_);
    conns_.clear();
  }
  listen_.Close();
}

void AvServer::AcceptProc() {
  while (running_) {
    pnet::Socket s = pnet::Accept(listen_.fd(), nullptr, 200);
    if (!s.valid()) continue;
    {
      std::lock_guard lk(m_);
      conns_.push_back(std::move(s));
      ++connections_;
    }
    // A hold applies to the client before; a new one gets live data at once.
    liveHeld_ = false;
    cv_.notify_all();
  }
}

// The sockets stay in the list, so sends go on failing on the newest of them until another client
// connects.
void AvServer::DropConnections() {
  std::lock_guard lk(m_);
  for (auto& c : conns_) c.ShutdownBoth();
}

// Counts connections accepted since Start, including those that have ended, so n is a running
// total.
bool AvServer::WaitConnections(int n, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return connections_ >= n; });
}

// The descriptor is used after m_ is released. SendRaw's sendMutex_ keeps it open, since Stop
// takes that lock before it closes the sockets.
int AvServer::NewestFd() {
  std::lock_guard lk(m_);
  return conns_.empty() ? -1 : conns_.back().fd();
}

bool AvServer::SendRaw(const void* data, std::size_t len) {
  std::lock_guard slk(sendMutex_);
  const int fd = NewestFd();
  if (fd < 0) return false;
  // A client that stops reading must not hold a stop forever: wait for room
  // in short steps and give up when the stream or the server is stopped.
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t off = 0;
  while (off < len) {
    if (!running_ || (streamStop_ && t_inStream)) return false;
    const int w = pnet::WaitWritable(fd, 100);
    if (w < 0) return false;
    if (w == 0) continue;
    // MSG_NOSIGNAL turns a vanished client into an error return in place of SIGPIPE. The call may
    // take only part of the data, so the loop goes on from off.
    const ssize_t n = ::send(fd, p + off, len - off, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  bytesSent_ += len;
  return true;
}

bool AvServer::SendFrame(const AvFrameSpec& frame, const void* data, std::uint32_t len) {
  const auto f = AvBuildFrame(frame, data, len, channel_.load(), source_.load(), resolution_.load());
  return SendRaw(f.data(), f.size());
}

// The begin frame is a zero byte and the 32 info bytes. With pieceBytes 1000, a 2500-byte file
// follows as 1000, 1000 and 500, then an empty end frame. pieceBytes must be above 0, as it moves
// the loop on.
bool AvServer::SendFile(const std::vector<std::uint8_t>& file, std::uint32_t pieceBytes,
                        const std::uint8_t (&info)[32]) {
  std::uint8_t begin[33] = {0};
  std::memcpy(begin + 1, info, 32);
  AvFrameSpec frame;
  frame.type = AV_FRAME_FILE_BEGIN;
  if (!SendFrame(frame, begin, sizeof begin)) return false;
  frame.type = AV_FRAME_FILE_DATA;
  for (std::size_t off = 0; off < file.size(); off += pieceBytes) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(pieceBytes, file.size() - off));
    if (!SendFrame(frame, file.data() + off, n)) return false;
  }
  frame.type = AV_FRAME_FILE_END;
  return SendFrame(frame, nullptr, 0);
}

void AvServer::StartStream(const AvMedia& media, const AvStreamOptions& options) {
  StopStream();
  streamStop_ = false;
  streamDone_ = false;
  // The lambda holds copies, so the caller's media and options may go away while the stream runs.
  streamThread_ = std::thread([this, media, options] { StreamProc(media, options); });
}

void AvServer::StopStream() {
  if (!streamThread_.joinable()) return;
  {
    // Setting the flag under m_ keeps the stream thread from missing the wake-up between its test
    // and its sleep. The join comes after the lock is released, because that thread takes m_ too.
    std::lock_guard lk(m_);
    streamStop_ = true;
    cv_.notify_all();
  }
  streamThread_.join();
}

void AvServer::StreamProc(AvMedia media, AvStreamOptions options) {
  t_inStream = true;
  int seen = 0;
  {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return streamStop_.load() || !conns_.empty(); });
    seen = connections_;
  }
  const std::uint32_t piece = std::max<std::uint32_t>(1, options.videoPieceBytes);
  const int videoMs = 1000 / std::max(1, media.videoFps);
  auto start = Clock::now();
  std::uint64_t vi = 0, ai = 0;  // running frame numbers across loops
  const std::size_t nv = media.video.size(), na = options.audio ? media.audio.size() : 0;
  const std::uint64_t loops = options.loops > 0 ? static_cast<std::uint64_t>(options.loops) : 0;
  // With loops 0 a track that has frames is never done. With 50 frames and 2 loops, video is done
  // at vi 100.
  auto videoDone = [&] { return nv == 0 || (loops && vi >= loops * nv); };
  auto audioDone = [&] { return na == 0 || (loops && ai >= loops * na); };
  while (!streamStop_ && running_ && !(videoDone() && audioDone())) {
    const std::uint64_t vts = vi * static_cast<std::uint64_t>(videoMs);
    const std::uint64_t ats = ai * static_cast<std::uint64_t>(media.audioFrameMs);
    // The earlier timestamp goes first and a tie goes to video. With 40 ms video and 64 ms audio
    // frames the order is V0, A0, V40, A64, V80.
    const bool sendVideo = !videoDone() && (audioDone() || vts <= ats);
    const std::uint64_t ts = sendVideo ? vts : ats;
    if (options.realTime) {
      const auto due = start + std::chrono::milliseconds(ts);
      // Sleeps at most 20 ms at a time so that a stop is noticed soon.
      while (!streamStop_ && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(20)));
      if (streamStop_) break;
    }
    bool ok = true;
    if (liveHeld_) {
      // Held frames are skipped but still counted, so timestamps run on and sending resumes at the
      // current position.
      if (sendVideo) ++vi;
      else ++ai;
      if (!options.realTime) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (sendVideo) {
      const auto& au = media.video[vi % nv];
      const auto total = static_cast<std::uint32_t>(au.size());
      // One channel for all pieces of a frame.
      AvFrameSpec frame;
      frame.type = AV_FRAME_VIDEO;
      frame.timestamp = static_cast<std::uint32_t>(ts);
      frame.channel = channel_.load();
      for (std::uint32_t off = 0; ok && off < total; off += piece) {
        const std::uint32_t n = std::min(piece, total - off);
        frame.lastPiece = off + n >= total;
        ok = SendFrame(frame, au.data() + off, n);
      }
      if (ok) {
        ++videoSent_;
        if (videoSentFn_) videoSentFn_(vi % nv, *frame.channel, frame.timestamp);
      }
      ++vi;
    } else {
      const auto& fr = media.audio[ai % na];
      AvFrameSpec frame;
      frame.type = AV_FRAME_AUDIO;
      frame.timestamp = static_cast<std::uint32_t>(ts);
      ok = SendFrame(frame, fr.data(), static_cast<std::uint32_t>(fr.size()));
      if (ok) ++audioSent_;
      ++ai;
    }
    if (!ok) {
      // The client went away: an endless stream starts again for the next one.
      if (loops) break;
      std::unique_lock lk(m_);
      cv_.wait(lk, [&] { return streamStop_.load() || !running_ || connections_ > seen; });
      seen = connections_;
      // The next client's timestamps start at 0 again, so the clock they are paced by restarts
      // with them.
      start = Clock::now();
      vi = ai = 0;
    }
  }
  streamDone_ = true;
}

}  // namespace boxsim

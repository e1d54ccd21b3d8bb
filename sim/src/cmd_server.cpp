/*
 * Serves the box's command connections over TCP. One thread accepts, and a thread per connection
 * reads a header and its payload, records the frame and sends what the script returns for it. Push
 * and SendRaw send unasked to the newest connection from other threads, so a sendMutex per
 * connection keeps messages from mixing. Entries stay in conns_ until Stop, which keeps the raw
 * Conn pointers valid while serving. framesMutex_ guards the recorded frames and uploads that the
 * Wait methods watch.
 */
#include "sim/cmd_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/socket.h>

#include "sim/loopback.h"

namespace boxsim {
namespace {

// 16 MiB; a header that announces more ends the connection before a buffer is allocated for it.
constexpr std::uint32_t kMaxRequestPayload = 16u << 20;
constexpr int kReadWaitMs = 250;

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::vector<SimReply> DefaultCmdReply(const SimFrame& request) {
  switch (request.header.cmd) {
    case DUD_LOGOUT:
    case DUD_RC_WARN_ANSWER:
    case DUD_OTHER_KEEP_ALIVE:
      return {};
    default:
      return {SimReply{}};
  }
}

CmdServer::CmdServer() : script_(DefaultCmdReply) {}

CmdServer::~CmdServer() { Stop(); }

// Call Stop before starting again, as assigning over a joinable acceptThread_ would end the
// program. With port 0, port_ holds the port that was really bound.
bool CmdServer::Start(const std::string& ip, std::uint16_t port) {
  if (!IsServedAddress(ip)) return false;
  listen_ = pnet::TcpListen(ip, port, 8);
  if (!listen_.valid()) return false;
  port_ = pnet::LocalPort(listen_.fd());
  {
    std::lock_guard lk(framesMutex_);
    frames_.clear();
    uploads_.clear();
  }
  badFrames_ = 0;
  connections_ = 0;
  closed_ = 0;
  // Set before the thread starts, because AcceptProc leaves as soon as it reads false.
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptProc(); });
  return true;
}

void CmdServer::Stop() {
  // The exchange lets one caller do the work; a repeated call, such as the destructor's, returns
  // here.
  if (!running_.exchange(false)) return;
  listen_.ShutdownBoth();
  // Joined before the list is taken, so no connection can be added behind it.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::unique_ptr<Conn>> conns;
  {
    std::lock_guard lk(connsMutex_);
    conns.swap(conns_);
  }
  // All sockets are shut down before the first join, which wakes readers that are waiting for
  // data.
  for (auto& c : conns) c->sock.ShutdownBoth();
  for (auto& c : conns)
    if (c->thread.joinable()) c->thread.join();
  listen_.Close();
}

void CmdServer::SetScript(CmdScript script) {
  std::lock_guard lk(scriptMutex_);
  // A null script brings the default back. ConnProc copies the script per frame, so a change
  // applies from the next one.
  script_ = script ? std::move(script) : CmdScript(DefaultCmdReply);
}

void CmdServer::AcceptProc() {
  while (running_) {
    pnet::Socket s = pnet::Accept(listen_.fd(), nullptr, 200);
    if (!s.valid()) continue;
    if (down_.Closed()) {
      ResetConnection(s);
      continue;
    }
    if (resetOnAccept_) {
      // Linger switched on with zero time makes the close send a reset in place of the normal
      // ending.
      linger lg{1, 0};
      setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      ++connections_;
      // Closed with a reset as s goes, a moment after the client's connect
      // has completed.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    auto c = std::make_unique<Conn>();
    c->sock = std::move(s);
    Conn* raw = c.get();
    std::lock_guard lk(connsMutex_);
    if (!running_) break;
    // Connections reset above are counted too, so ids can skip numbers.
    c->id = connections_ + 1;
    conns_.push_back(std::move(c));
    // Counted once the connection can be pushed to, and before its reader
    // can count it closed.
    ++connections_;
    raw->thread = std::thread([this, raw] { ConnProc(raw); });
  }
}

void CmdServer::DropConnections() {
  std::lock_guard lk(connsMutex_);
  for (auto& c : conns_) c->sock.ShutdownBoth();
}

// The closed period starts first, so a client that reconnects right after the drop is already
// turned away.
void CmdServer::GoDown(int ms) {
  down_.CloseFor(ms);
  DropConnections();
}

void CmdServer::ConnProc(Conn* c) {
  const int fd = c->sock.fd();
  while (running_) {
    DUD_HEADER h;
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(&h);
    std::size_t got = 0;
    bool closed = false;
    while (got < sizeof h && running_) {
      const int w = pnet::WaitReadable(fd, kReadWaitMs);
      // A timeout is not an end; it gives the loop a chance to see that running_ has changed.
      if (w == 0) continue;
      ssize_t n = w > 0 ? pnet::Recv(fd, p + got, sizeof h - got) : -1;
      if (n <= 0) {
        closed = true;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (closed || !running_) {
      // Ending partway through a header counts as a bad frame, while a close between frames does
      // not.
      if (got > 0) ++badFrames_;
      if (closed) ++closed_;
      break;
    }
    if (!DudHasMarker(&h, sizeof h) || h.payloadLen > kMaxRequestPayload) {
      ++badFrames_;
      break;
    }
    SimFrame f;
    f.header = h;
    f.connection = c->id;
    if (h.payloadLen) {
      f.payload.resize(h.payloadLen);
      if (!pnet::RecvExact(fd, f.payload.data(), h.payloadLen, 5000)) {
        ++badFrames_;
        break;
      }
    }
    {
      // Recorded before the script runs, so a waiter can see a request whose reply is still
      // delayed.
      std::lock_guard lk(framesMutex_);
      frames_.push_back(f);
    }
    framesCv_.notify_all();
    CmdScript script;
    {
      std::lock_guard lk(scriptMutex_);
      // Runs from a copy without the lock, so a script may call SetScript itself.
      script = script_;
    }
    bool keep = true;
    for (const SimReply& r : script(f)) {
      // The raw bytes are taken right after the reply that asks for them; otherwise the loop would
      // read them as a header.
      if (!SendReply(c, r, &f.header) || (r.rawAfter && !ReadRaw(c, r, f.header))) {
        keep = false;
        break;
      }
    }
    if (!keep) break;
  }
  c->sock.ShutdownBoth();
}

bool CmdServer::SendReply(Conn* c, const SimReply& r, const DUD_HEADER* request) {
  // Waits before taking sendMutex, so other senders are not held up by the delay.
  Pause(r.delayMs);
  if (r.silence) return true;
  const int fd = c->sock.fd();
  std::lock_guard lk(c->sendMutex);
  DUD_HEADER h = DudMakeHeader(r.cmd ? r.cmd : (request ? request->cmd : 0),
                               r.seq ? *r.seq : (request ? request->seq : 0));
  h.status = r.status;
  h.userMask = r.userMask;
  std::memcpy(h.body, r.body.data(), DUD_BODY_SIZE);
  // declaredLen lets the header announce a length other than that of the payload sent.
  h.payloadLen = r.declaredLen ? *r.declaredLen : static_cast<std::uint32_t>(r.payload.size());
  bool ok = true;
  if (!r.garbage.empty()) ok = pnet::SendAll(fd, r.garbage);
  const auto* hb = reinterpret_cast<const std::uint8_t*>(&h);
  // A splitAt of 10 sends 10 bytes, pauses, then sends the rest. Values outside 1 to the header
  // size less 1 send it in one go.
  if (ok && r.splitAt > 0 && r.splitAt < static_cast<int>(sizeof h)) {
    ok = pnet::SendAll(fd, hb, r.splitAt);
    Pause(r.splitGapMs);
    ok = ok && pnet::SendAll(fd, hb + r.splitAt, sizeof h - r.splitAt);
  } else if (ok) {
    ok = pnet::SendAll(fd, hb, sizeof h);
  }
  if (ok && !r.payload.empty()) {
    if (r.trickleChunk > 0) {
      // 2500 bytes in chunks of 1000 go out as 1000, 1000 and 500, with two pauses.
      for (std::size_t off = 0; ok && off < r.payload.size(); off += r.trickleChunk) {
        if (off) Pause(r.trickleGapMs);
        const std::size_t n = std::min<std::size_t>(r.trickleChunk, r.payload.size() - off);
        ok = pnet::SendAll(fd, r.payload.data() + off, n);
      }
    } else {
      ok = pnet::SendAll(fd, r.payload.data(), r.payload.size());
    }
  }
  if (r.close) {
    c->sock.ShutdownBoth();
    return false;
  }
  return ok;
}

bool CmdServer::ReadRaw(Conn* c, const SimReply& r, const DUD_HEADER& request) {
  const int fd = c->sock.fd();
  RawUpload up;
  up.afterCmd = request.cmd;
  up.connection = c->id;
  {
    std::lock_guard lk(framesMutex_);
    // Includes the request that led to this upload, which ConnProc has already recorded.
    up.framesBefore = frames_.size();
  }
  up.bytes.reserve(r.rawAfter);
  std::uint8_t buf[65536];
  bool ok = true;
  while (up.bytes.size() < r.rawAfter && running_) {
    const int w = pnet::WaitReadable(fd, 5000);
    // Five seconds without data end the upload; it is still recorded, with complete false.
    if (w <= 0) {
      ok = false;
      break;
    }
    // Reading past rawAfter would swallow the start of the next header.
    std::size_t want = std::min<std::size_t>(sizeof buf, r.rawAfter - up.bytes.size());
    if (r.rawReadChunk > 0) want = std::min<std::size_t>(want, static_cast<std::size_t>(r.rawReadChunk));
    const ssize_t n = pnet::Recv(fd, buf, want);
    if (n <= 0) {
      ok = false;
      break;
    }
    if (up.bytes.empty()) up.begin = std::chrono::steady_clock::now();
    up.bytes.insert(up.bytes.end(), buf, buf + n);
    up.end = std::chrono::steady_clock::now();
    rawReceiving_ = up.bytes.size();
    Pause(r.rawReadGapMs);
  }
  up.complete = up.bytes.size() == r.rawAfter;
  rawReceiving_ = 0;
  // Called before up is moved away and before waiters are woken, so the callback has finished when
  // WaitRawUploads sees the upload.
  if (r.onRawDone) r.onRawDone(up);
  {
    std::lock_guard lk(framesMutex_);
    uploads_.push_back(std::move(up));
  }
  framesCv_.notify_all();
  return ok;
}

std::vector<RawUpload> CmdServer::RawUploads() const {
  std::lock_guard lk(framesMutex_);
  return uploads_;
}

bool CmdServer::WaitRawUploads(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(framesMutex_);
  return framesCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                            [&] { return uploads_.size() >= n; });
}

bool CmdServer::Push(const SimReply& reply) {
  Conn* c = nullptr;
  {
    std::lock_guard lk(connsMutex_);
    if (conns_.empty()) return false;
    c = conns_.back().get();
  }
  // Sent after connsMutex_ is released, so a delayed or trickled reply does not block accepting.
  return SendReply(c, reply, nullptr);
}

bool CmdServer::SendRaw(const void* data, std::size_t len) {
  std::lock_guard lk(connsMutex_);
  if (conns_.empty()) return false;
  Conn* c = conns_.back().get();
  std::lock_guard slk(c->sendMutex);
  return pnet::SendAll(c->sock.fd(), data, len);
}

std::vector<SimFrame> CmdServer::Frames() const {
  std::lock_guard lk(framesMutex_);
  return frames_;
}

bool CmdServer::WaitFrames(std::size_t n, int timeoutMs) const {
  std::unique_lock lk(framesMutex_);
  return framesCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                            [&] { return frames_.size() >= n; });
}

}  // namespace boxsim

/*
 * Runs one command connection to the box. Callers send under a shared send lock, and a request
 * that expects an answer is entered in the pending table before its bytes leave. The receive
 * thread moves socket bytes into the ring; the parse thread cuts them into headers and payloads
 * and calls the family's handler itself, so a slow handler delays later replies. A timer thread
 * turns requests left unanswered into failure events. Start joins the old receive and parse
 * threads before it resets the state they share.
 */
#include "cmd.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/events.h"
#include "platform/base/log.h"

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Extra work on a timeout, besides the event: kLogin sets the network error and may notify the
// relay, kKeepAlive sets m_keepAlive back to 1.
enum : int { kNone = 0, kLogin = 1, kKeepAlive = 2 };

// The len value goes out as the event's length argument although the data pointer is null, so a
// receiver must not read that many bytes.
struct TimeoutRow {
  DUD_CMD cmd;
  std::uint32_t subcode;
  int len;
  int extra;
};

// What a request raises when its reply does not come in time. A command
// without a row is given up silently.
constexpr TimeoutRow kTimeoutTable[] = {
    {DUD_LOGIN, NET_EVT_LOGIN_FAIL, 7, kLogin},
    {DUD_TV_SET_CHANNEL, NET_EVT_TV_SET_CHANNEL_FAIL, 0, kNone},
    {DUD_TV_SCAN, NET_EVT_TV_SCAN_END, 0, kNone},
    {DUD_TV_GET_TABLE, NET_EVT_TV_TABLE_END, 0, kNone},
    {DUD_TV_CMD05, NET_EVT_TV_CMD05_FAIL, 0, kNone},
    {DUD_TV_PUT_TABLE, NET_EVT_TV_PUT_TABLE_FAIL, 0, kNone},
    {DUD_TV_CMD30, NET_EVT_TV_CMD30_DONE, 0, kNone},
    {DUD_RM_LEARN_KEY, NET_EVT_RM_LEARN_KEY, 0, kNone},
    {DUD_RM_CMD04, NET_EVT_RM_CMD04_DONE, 0, kNone},
    {DUD_RM_GET_TABLE, NET_EVT_RM_TABLE_FAIL, 0, kNone},
    {DUD_RM_PUT_TABLE, NET_EVT_RM_PUT_TABLE_FAIL, 0, kKeepAlive},
    {DUD_ACCOUNT_CMD02, NET_EVT_ACCOUNT_CMD02_FAIL, 0, kNone},
    {DUD_ACCOUNT_SET_PASSWORD, NET_EVT_ACCOUNT_SET_PASSWORD_FAIL, 0, kNone},
    {DUD_RC_SET_CLOCK, NET_EVT_RC_CLOCK_FAIL, 0, kNone},
    {DUD_RC_CMD02, NET_EVT_RC_CLOCK_FAIL, 0, kNone},
    {DUD_RC_GET_TASKS, NET_EVT_RC_TASKS_FAIL, 0, kNone},
    {DUD_RC_ADD_TASK, NET_EVT_RC_ADD_FAIL, 0, kNone},
    {DUD_RC_DEL_TASK, NET_EVT_RC_DEL_FAIL, 0, kNone},
    {DUD_RC_MOD_TASK, NET_EVT_RC_MOD_FAIL, 0, kNone},
    {DUD_DL_LIST, NET_EVT_DL_LIST_EMPTY, 0, kNone},
    {DUD_DL_REQUEST, NET_EVT_DL_REFUSED, 0, kNone},
    {DUD_DL_END, NET_EVT_DL_END_FAIL, 0, kNone},
    {DUD_DL_DELETE, NET_EVT_DL_DELETE_FAIL, 0, kNone},
    {DUD_PB_REQUEST_FILE, NET_EVT_PB_FILE_FAIL, 2, kNone},
    {DUD_PB_LIVE_BEGIN, NET_EVT_PB_LIVE_FAIL, 2, kNone},
    {DUD_PB_STOP, NET_EVT_PB_STOP_FAIL, 2, kNone},
    {DUD_PB_CMD04, NET_EVT_PB_CMD04_FAIL, 2, kNone},
    {DUD_OTHER_SET_PORT, NET_EVT_OTHER_SET_PORT_FAIL, 0, kNone},
    {DUD_OTHER_UPDATE, NET_EVT_OTHER_UPDATE_FAIL, 0, kKeepAlive},
    {DUD_OTHER_SET_SOURCE, NET_EVT_OTHER_SOURCE_FAIL, 0, kNone},
    {DUD_OTHER_BOX_NET_SETTING, NET_EVT_OTHER_NET_SETTING_FAIL, 0, kNone},
    {DUD_OTHER_SET_AV_FORMAT, NET_EVT_OTHER_AV_FORMAT_FAIL, 0, kNone},
    {DUD_OTHER_GET_BOX_INFO, NET_EVT_OTHER_BOX_INFO_FAIL, 0, kNone},
};

constexpr std::uint32_t kReadChunk = 8192;

}  // namespace

// The payload buffer has one byte more than the largest accepted payload, leaving room for the
// zero that ParseStep puts behind it. No thread starts here.
TZ_NET_Cmd::TZ_NET_Cmd(TZ_NET_Owner* owner, const TZ_NET_Settings& settings)
    : owner_(owner),
      settings_(settings),
      seq_(settings.cmdFirstSequence),
      ring_(settings.cmdRingBytes),
      payloadBuf_(new std::uint8_t[settings.cmdPayloadMaxBytes + 1]()) {}

void TZ_NET_Cmd::EnsureTimer() {
  // Started with the first request that waits for a reply.
  std::lock_guard lk(timerMutex_);
  // A joinable thread means the timer already runs. StopTimer joins it, so the next waiting
  // request can start a new one.
  if (timerThread_.joinable()) return;
  timerStop_ = false;
  timerThread_ = std::thread([this] { TimerProc(); });
}

// Must not run on the timer thread, because it joins that thread. The stop flag is set before the
// wake-up so that the woken wait sees it, and is cleared after the join.
void TZ_NET_Cmd::StopTimer() {
  std::lock_guard lk(timerMutex_);
  if (!timerThread_.joinable()) return;
  timerStop_ = true;
  pending_.WakeTimer();
  timerThread_.join();
  timerStop_ = false;
}

// The threads are joined while the socket still exists, since they use its descriptor. Clearing
// the pending table last raises no timeout events, as the timer has already ended.
TZ_NET_Cmd::~TZ_NET_Cmd() {
  StopThreads();
  StopTimer();
  socket_.Close();
  pending_.Clear();
}

// Dispatch copies the handler under the same mutex, so a call already under way finishes with the
// old one. The family indexes the table directly and must lie within it.
void TZ_NET_Cmd::SetFamilyHandler(std::uint8_t family, DUD_FamilyHandler handler) {
  std::lock_guard lk(handlersMutex_);
  handlers_[family] = std::move(handler);
}

// Used by SendCommand only when its caller passes a negative timeout; a timeout of 0 is taken as
// given.
int TZ_NET_Cmd::ReplyTimeoutFor(DUD_CMD cmd) const {
  switch (cmd) {
    case DUD_LOGIN: return settings_.loginReplyTimeoutMs;
    case DUD_RM_LEARN_KEY: return settings_.learnKeyTimeoutMs;
    case DUD_PB_REQUEST_FILE: return settings_.pbRequestTimeoutMs;
    default: return settings_.replyTimeoutMs;
  }
}

// Must not be called from the receive or parse thread, since StopThreads joins both. With an
// invalid socket it returns false and starts nothing. StopThreads leaves abortUploads_ set, so it
// has to be cleared again here.
bool TZ_NET_Cmd::Start(pnet::Socket socket) {
  StopThreads();
  socket_ = std::move(socket);
  if (!socket_.valid()) return false;
  seq_ = settings_.cmdFirstSequence;
  m_keepAlive = 1;
  linkClosed_ = false;
  abortUploads_ = false;
  uploadAnnounced_ = false;
  closedNotified_ = false;
  ring_.RB_Clear();
  state_ = ParseState::Header;
  headerWaiting_ = false;
  // A send that the box never drains must not hold the send lock forever.
  timeval tv{settings_.cmdSendTimeoutMs / 1000, (settings_.cmdSendTimeoutMs % 1000) * 1000};
  // A timeval takes whole seconds plus microseconds below one million, so 2500 ms becomes 2 s and
  // 500000 us.
  setsockopt(socket_.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // The flags are set here, not by the threads, so that a stop right after
  // the start cannot be overwritten.
  recvRun_ = 1;
  // Both run flags hold 1 while running, 0 when a stop is requested and -1 once the thread's loop
  // has ended. The loops test for 1, so the flag must be set before the thread is created.
  parseRun_ = 1;
  recvThread_ = std::thread([this] { RecvProc(); });
  parseThread_ = std::thread([this] { ParseProc(); });
  return true;
}

// The receiver stops first so that nothing more enters the ring while the parser winds down. The
// ring and parse state are reset only after both joins, when no thread uses them. Calling it with
// no threads running is allowed.
bool TZ_NET_Cmd::StopThreads() {
  // The parse thread may be inside an upload: it ends at its next piece.
  abortUploads_ = true;
  if (recvThread_.joinable()) {
    recvRun_ = 0;
    // Shutting down ends a blocked wait but keeps the descriptor number reserved while the receive
    // thread still holds it. As recvRun_ is already 0, the resulting end of stream is not reported
    // as a lost link.
    socket_.ShutdownBoth();
    {
      // Taking the mutex closes the gap between a waiter testing its condition and going to sleep.
      // Without it the notify could be missed, and the receiver's wait on stopCv_ has no timeout.
      std::lock_guard lk(waitMutex_);
      stopCv_.notify_all();
      spaceCv_.notify_all();
    }
    recvThread_.join();
  }
  if (parseThread_.joinable()) {
    parseRun_ = 0;
    {
      std::lock_guard lk(waitMutex_);
      dataCv_.notify_all();
    }
    parseThread_.join();
  }
  ring_.RB_Clear();
  state_ = ParseState::Header;
  headerWaiting_ = false;
  return true;
}

void TZ_NET_Cmd::CloseSocket() {
  StopThreads();
  socket_.Close();
}

void TZ_NET_Cmd::NotifyClosedOnce() {
  linkClosed_ = true;
  // A sender and the receive thread can both find the link dead; the exchange lets only the first
  // one call the owner. Start arms it again.
  if (!closedNotified_.exchange(true) && owner_) owner_->OnCommandLinkClosed();
}

// ---- sending ----------------------------------------------------------------

bool TZ_NET_Cmd::SendLocked(const std::uint8_t* data, std::size_t len) {
  // The caller must hold the send lock, or the bytes of two messages could mix. Once linkClosed_
  // is set, sends fail here until the next Start.
  if (linkClosed_ || !socket_.valid()) return false;
  std::size_t off = 0;
  // A partial send continues at off: 100 bytes taken as 60 and then 40 need two calls. When the
  // call limit runs out first, the result is false although part of the data has left.
  for (int call = 0; call < settings_.sendMaxCalls && off < len; ++call) {
    int err = 0;
    ssize_t n = pnet::Send(socket_.fd(), data + off, len - off, &err);
    if (n <= 0) {
      if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) {
        // Only a link that is still wanted counts as lost.
        if (recvRun_ == 1) NotifyClosedOnce();
        // Set during a stop as well, so that later sends fail at once without telling the owner.
        linkClosed_ = true;
      }
      return false;
    }
    if (static_cast<std::size_t>(n) < len - off)
      TraceLine("******************TZ_NET_Cmd::SendRealCmd failure************");
    off += static_cast<std::size_t>(n);
  }
  return off == len;
}

namespace {
// Send locks this thread holds (of any channel): only the outermost waits.
thread_local int t_sendLocks = 0;
constexpr auto kUploadGatePoll = std::chrono::milliseconds(2);
}  // namespace

// Try gives up at once if the mutex is busy and ignores the upload gate, so owned_ tells whether
// it succeeded. Wait holds back while an upload is announced, and Upload passes the gate. Locks
// nest on one thread, as when SendCommand calls SendRealCmd, so the mutex has to be recursive.
TZ_NET_Cmd::Lock::Lock(TZ_NET_Cmd& ch, Mode mode) : ch_(ch) {
  if (mode == Try) {
    owned_ = ch_.sendMutex_.try_lock();
  } else {
    for (;;) {
      ch_.sendMutex_.lock();
      // A nested lock must not wait for the gate: its outer lock would keep the mutex, and the
      // upload could never go on to finish.
      if (mode == Upload || t_sendLocks > 0 || !ch_.UploadHeld()) break;
      // Checked under the lock, so no announcement slips in between.
      ch_.sendMutex_.unlock();
      std::this_thread::sleep_for(kUploadGatePoll);
    }
    owned_ = true;
  }
  if (owned_) ++t_sendLocks;
}

TZ_NET_Cmd::Lock::~Lock() {
  if (!owned_) return;
  --t_sendLocks;
  ch_.sendMutex_.unlock();
}

// Header and payload are joined in one buffer and sent under one lock. The header's payloadLen is
// not adjusted here, so a direct caller must make it match what is passed.
bool TZ_NET_Cmd::SendRealCmd(const DUD_HEADER* header, std::uint32_t payloadLen,
                             const void* payload, bool waitReply, int timeoutMs) {
  if (!header) return false;
  Lock lk(*this, Lock::Wait);
  std::vector<std::uint8_t> buf;
  if (payloadLen && payload) {
    buf.resize(DUD_HEADER_SIZE + payloadLen);
    std::memcpy(buf.data(), header, DUD_HEADER_SIZE);
    std::memcpy(buf.data() + DUD_HEADER_SIZE, payload, payloadLen);
  } else {
    buf.resize(DUD_HEADER_SIZE);
    std::memcpy(buf.data(), header, DUD_HEADER_SIZE);
  }
  if (waitReply) {
    EnsureTimer();
    // Entered before sending, because the parse thread may receive the answer before SendLocked
    // returns.
    pending_.AddPending(*header, payloadLen, payload, timeoutMs);
  }
  const bool ok = SendLocked(buf.data(), buf.size());
  // The caller learns of the failure from the return value, so the entry is removed to keep a
  // timeout event from following.
  if (!ok && waitReply) pending_.TakePending(header->seq);
  return ok;
}

bool TZ_NET_Cmd::SendCommand(DUD_CMD cmd, const void* body, std::size_t bodyLen,
                             const void* payload, std::uint32_t payloadLen, bool waitReply,
                             int timeoutMs, std::uint32_t* seqOut) {
  if (bodyLen > DUD_BODY_SIZE) return false;
  // Held from the numbering to the send, so that sequence numbers reach the wire in increasing
  // order of use.
  Lock lk(*this, Lock::Wait);
  DUD_HEADER h = DudMakeHeader(cmd, NextSequence());
  if (body && bodyLen) std::memcpy(h.body, body, bodyLen);
  h.payloadLen = payload ? payloadLen : 0;
  // Stored before the send, so the number is in place even if the reply arrives before this call
  // returns.
  if (seqOut) *seqOut = h.seq;
  return SendRealCmd(&h, h.payloadLen, payload, waitReply,
                     timeoutMs >= 0 ? timeoutMs : ReplyTimeoutFor(cmd));
}

bool TZ_NET_Cmd::SendRaw(const void* data, std::size_t len) {
  if (!data || !len) return false;
  // Raw bytes carry no header, sequence number or pending entry of their own. The Upload mode lets
  // them pass the gate that holds other senders back.
  Lock lk(*this, Lock::Upload);
  return SendLocked(static_cast<const std::uint8_t*>(data), len);
}

// ---- reply timers -----------------------------------------------------------

void TZ_NET_Cmd::TimerProc() {
  while (auto e = pending_.WaitExpired(timerStop_)) OnReplyTimeout(*e);
}

// Runs on the timer thread. For a login the error is set before the event, so that a listener can
// already read it, and the relay is told -1 only afterwards.
void TZ_NET_Cmd::OnReplyTimeout(const DUD_PENDING& entry) {
  const DUD_CMD cmd = entry.header.cmd;
  for (const TimeoutRow& row : kTimeoutTable) {
    if (row.cmd != cmd) continue;
    if (row.extra == kKeepAlive) m_keepAlive = 1;
    if (row.extra == kLogin && owner_) owner_->NetSetNetError(NET_ERROR_LOGIN_TIMEOUT);
    if (owner_)
      owner_->RaiseEvent(static_cast<int>(NetEvtFamilyCode(DudFamily(cmd))),
                         static_cast<int>(row.subcode), nullptr, row.len);
    if (row.extra == kLogin && m_relayLookup == 1 && owner_) owner_->RelayNotify(-1);
    return;
  }
}

// ---- receiving --------------------------------------------------------------

void TZ_NET_Cmd::RecvProc() {
  // The descriptor is read once; that holds because the socket is closed or replaced only after
  // this thread has been joined.
  const int fd = socket_.fd();
  pnet::SetBufferSizes(fd, settings_.cmdSocketBufBytes, settings_.cmdSocketBufBytes);
  std::uint8_t buf[kReadChunk];
  while (recvRun_ == 1) {
    const std::uint32_t space = ring_.RB_FreeSpace();
    if (space == 0) {
      // Back-pressure: leave the bytes in the socket until the parser has
      // made room; queued replies are never thrown away for new ones.
      std::unique_lock lk(waitMutex_);
      spaceCv_.wait_for(lk, milliseconds(100),
                        [&] { return recvRun_ != 1 || ring_.RB_FreeSpace() > 0; });
      continue;
    }
    const int w = pnet::WaitReadable(fd, settings_.cmdRecvWaitMs);
    if (recvRun_ != 1) break;
    if (w == 0) continue;
    // The start values make a failed wait (w below 0) fall through to the closed-link path: n is
    // negative and err is no retry code.
    ssize_t n = -1;
    int err = 0;
    // Limited to the free space so that the ring can take everything read: with 3000 bytes free,
    // at most 3000 are requested. Only the parser changes the space meanwhile, and it only adds to
    // it.
    if (w > 0) n = pnet::Recv(fd, buf, std::min<std::uint32_t>(kReadChunk, space), &err);
    if (n > 0) {
      ring_.RB_Write(buf, static_cast<std::uint32_t>(n));
      std::lock_guard lk(waitMutex_);
      dataCv_.notify_all();
      continue;
    }
    if (n < 0 && (err == EINTR || err == EAGAIN)) continue;
    // Closed by the box or failed: tell the owner once, then wait for the
    // stop instead of spinning on a dead socket.
    if (recvRun_ == 1) NotifyClosedOnce();
    std::unique_lock lk(waitMutex_);
    stopCv_.wait(lk, [&] { return recvRun_ != 1; });
  }
  recvRun_ = -1;
}

// ---- parsing ----------------------------------------------------------------

void TZ_NET_Cmd::ParseProc() {
  while (parseRun_ == 1) ParseStep(true);
  parseRun_ = -1;
}

// Also wakes for a stop, so a return does not prove that the data is there; ParseStep checks the
// ring again.
bool TZ_NET_Cmd::WaitForData(std::uint32_t need, Clock::time_point until) {
  std::unique_lock lk(waitMutex_);
  return dataCv_.wait_until(lk, until,
                            [&] { return parseRun_ != 1 || ring_.RB_DataSize() >= need; });
}

void TZ_NET_Cmd::ConsumedSpace() {
  std::lock_guard lk(waitMutex_);
  spaceCv_.notify_all();
}

// Drops bytes up to the next place where a marker (or the start of one, at
// the end of what is buffered) begins. The first byte is known not to start
// a marker.
void TZ_NET_Cmd::Resync() {
  std::uint8_t win[4096];
  const std::uint32_t n = std::min<std::uint32_t>(ring_.RB_DataSize(), sizeof win);
  if (n == 0 || !ring_.RB_Peek(n, win)) return;
  std::uint32_t i = 1;
  for (; i < n; ++i) {
    // Near the end of the window only the remaining bytes are compared. If the last two match the
    // marker's first two, they stay buffered until the rest arrives.
    const std::uint32_t cmp = std::min<std::uint32_t>(DUD_MARKER_SIZE, n - i);
    if (std::memcmp(win + i, DUD_MARKER, cmp) == 0) break;
  }
  // Without a match i equals n and the whole window goes. The dropped_ counter rises by one per
  // call, not per byte.
  ring_.RB_Skip(i);
  ++dropped_;
  ConsumedSpace();
}

// Performs one step and returns true when it should be called again. With wait false it returns
// false as soon as more bytes are needed. Each message goes from Header, through Payload or Skip
// if it has a payload, back to Header.
bool TZ_NET_Cmd::ParseStep(bool wait) {
  const auto now = Clock::now();
  switch (state_) {
    case ParseState::Header: {
      const std::uint32_t avail = ring_.RB_DataSize();
      if (avail > 0) {
        std::uint8_t head[DUD_MARKER_SIZE];
        const std::uint32_t cmp = std::min<std::uint32_t>(avail, DUD_MARKER_SIZE);
        // Even a single buffered byte is checked, so garbage is dropped at once instead of after a
        // full header's worth.
        if (ring_.RB_Peek(cmp, head) && std::memcmp(head, DUD_MARKER, cmp) != 0) {
          headerWaiting_ = false;
          Resync();
          return true;
        }
      }
      if (avail < DUD_HEADER_SIZE) {
        if (avail > 0) {
          // The clock starts at the first partial header and is not restarted by later bytes, so a
          // slow trickle still runs out.
          if (!headerWaiting_) {
            headerWaiting_ = true;
            headerSince_ = now;
          } else if (now - headerSince_ >= milliseconds(settings_.cmdHeaderWaitMs)) {
            // A header that never completes: drop what is buffered.
            ring_.RB_Clear();
            headerWaiting_ = false;
            ++dropped_;
            ConsumedSpace();
            return true;
          }
        }
        if (!wait) return false;
        const auto until = avail > 0 ? headerSince_ + milliseconds(settings_.cmdHeaderWaitMs)
                                     : now + milliseconds(100);
        WaitForData(avail > 0 ? DUD_HEADER_SIZE : 1, until);
        return true;
      }
      headerWaiting_ = false;
      ring_.RB_Read(DUD_HEADER_SIZE, &header_);
      ConsumedSpace();
      if (header_.payloadLen == 0) {
        Dispatch(header_, nullptr, 0);
        return true;
      }
      // One deadline covers the whole payload, whether it is stored or skipped.
      deadline_ = now + milliseconds(settings_.cmdPayloadWaitMs);
      if (header_.payloadLen > settings_.cmdPayloadMaxBytes) {
        // Never copied: skipped as it arrives, then the header goes alone.
        skipLeft_ = header_.payloadLen;
        state_ = ParseState::Skip;
        ++dropped_;
      } else {
        state_ = ParseState::Payload;
      }
      return true;
    }
    case ParseState::Payload: {
      const std::uint32_t len = header_.payloadLen;
      if (ring_.RB_DataSize() >= len) {
        ring_.RB_Read(len, payloadBuf_.get());
        // Lets a handler treat the payload as text. The zero is not counted in the length it
        // receives.
        payloadBuf_[len] = 0;
        ConsumedSpace();
        state_ = ParseState::Header;
        Dispatch(header_, payloadBuf_.get(), len);
        return true;
      }
      // A payload at least as large as the ring is not waited for, since the receiver stops
      // reading when the ring is full.
      if (now >= deadline_ || len >= ring_.Size()) {
        // A payload that never completes: drop what is buffered and hand
        // the header over without payload.
        ring_.RB_Clear();
        ConsumedSpace();
        ++dropped_;
        state_ = ParseState::Header;
        Dispatch(header_, nullptr, 0);
        return true;
      }
      if (!wait) return false;
      WaitForData(len, deadline_);
      return true;
    }
    case ParseState::Skip: {
      // Skips what is buffered now: with 500 bytes left and 200 in the ring, 300 remain for later
      // steps.
      skipLeft_ -= ring_.RB_Skip(skipLeft_);
      ConsumedSpace();
      if (skipLeft_ == 0 || now >= deadline_) {
        if (skipLeft_ != 0) ring_.RB_Clear();
        state_ = ParseState::Header;
        Dispatch(header_, nullptr, 0);
        return true;
      }
      if (!wait) return false;
      WaitForData(1, deadline_);
      return true;
    }
  }
  return false;
}

void TZ_NET_Cmd::Dispatch(const DUD_HEADER& header, const std::uint8_t* payload,
                          std::uint32_t len) {
  const std::uint8_t family = DudFamily(header.cmd);
  DUD_FamilyHandler handler;
  // The range check keeps a family number from the wire from indexing outside the table. The
  // handler is copied so that it runs without the mutex and may itself register handlers.
  if (family >= DUD_FAMILY_LOGIN && family <= DUD_FAMILY_BOX_INFO) {
    std::lock_guard lk(handlersMutex_);
    handler = handlers_[family];
  }
  if (!handler) {
    ++dropped_;
    return;
  }
  // The payload points into the shared buffer, which the next payload overwrites, so a handler
  // must copy what it wants to keep.
  handler(payload, payload ? len : 0, header, *this);
}

// Parses on the calling thread and so must not be used while the parse thread runs. An incomplete
// message stays in the ring and parse state for the next call.
bool TZ_NET_Cmd::FeedForTest(const void* data, std::uint32_t len) {
  if (len && ring_.RB_Write(data, len) != len) return false;
  while (ParseStep(false)) {
  }
  return true;
}

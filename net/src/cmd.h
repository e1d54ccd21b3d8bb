// The command channel: frames requests with DUD_HEADER, numbers them, keeps
// those awaiting a reply in the pending list with a reply timer, receives
// the byte stream into a ring on the receive thread and cuts it into
// messages on the parse thread, which hands each to its family's handler.
//
// A request awaiting a reply is answered exactly once: the reply handler and
// the reply timer both take the entry out of the list under its lock
// (TakePending), and only the one that got it acts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "net/dud.h"
#include "net/settings.h"
#include "owner.h"
#include "platform/net/socket.h"
#include "ringbuf.h"

// One request waiting for its reply. Owned by the list.
struct DUD_PENDING {
  DUD_HEADER header{};
  std::uint32_t payloadLen = 0;
  std::unique_ptr<std::uint8_t[]> payload;  // payloadLen bytes + NUL, or none
  bool timerArmed = false;
  std::chrono::steady_clock::time_point deadline{};

  DUD_PENDING() = default;
  DUD_PENDING(const DUD_PENDING&) = delete;
  DUD_PENDING& operator=(const DUD_PENDING&) = delete;
  // A login request carries the password: nothing of it outlives the entry.
  ~DUD_PENDING() {
    volatile std::uint8_t* h = reinterpret_cast<volatile std::uint8_t*>(&header);
    for (std::size_t i = 0; i < sizeof header; ++i) h[i] = 0;
    if (payload) {
      volatile std::uint8_t* p = payload.get();
      for (std::uint32_t i = 0; i < payloadLen; ++i) p[i] = 0;
    }
  }
};

class DUD_PENDING_LIST {
 public:
  // Enters a request (new entries in front); with timeoutMs >= 0 its reply
  // timer is armed.
  void AddPending(const DUD_HEADER& header, std::uint32_t payloadLen, const void* payload,
                  int timeoutMs);
  // Unlinks and frees the first entry with that sequence number.
  bool RemovePending(std::uint32_t seq);
  // A copy of the entry's header, when there is one.
  std::optional<DUD_HEADER> FindPending(std::uint32_t seq) const;
  // Unlinks the entry and hands it over (its timer goes with it). Whoever
  // gets it answers the request; everyone else gets null.
  std::unique_ptr<DUD_PENDING> TakePending(std::uint32_t seq);
  // Re-arms the entry's timer for another ms; false when it is gone.
  bool RearmPending(std::uint32_t seq, int ms);
  // Stops the entry's timer, leaving it in the list.
  bool CancelTimer(std::uint32_t seq);
  std::size_t Count() const;
  void Clear();

  // Timer side: waits until an armed entry expires (taking it out of the
  // list) or until `stop` is set; null on stop.
  std::unique_ptr<DUD_PENDING> WaitExpired(const std::atomic<bool>& stop);
  void WakeTimer();

 private:
  using List = std::list<std::unique_ptr<DUD_PENDING>>;
  List::iterator FindLocked(std::uint32_t seq);
  List::const_iterator FindLocked(std::uint32_t seq) const;

  mutable std::mutex m_;
  std::condition_variable cv_;
  List entries_;
};

// handler(payload or null, payload length, header, channel): runs on the
// parse thread. A header whose payload never completed comes with (null, 0).
class TZ_NET_Cmd;
using DUD_FamilyHandler =
    std::function<void(const std::uint8_t* payload, std::uint32_t len, const DUD_HEADER& header,
                        TZ_NET_Cmd& channel)>;

class TZ_NET_Cmd {
 public:
  TZ_NET_Cmd(TZ_NET_Owner* owner, const TZ_NET_Settings& settings);
  virtual ~TZ_NET_Cmd();
  TZ_NET_Cmd(const TZ_NET_Cmd&) = delete;
  TZ_NET_Cmd& operator=(const TZ_NET_Cmd&) = delete;

  // Channel start: takes the socket, sets the counter to its first value,
  // the keep-alive flag to 1, and starts the receive and parse threads.
  bool Start(pnet::Socket socket);
  // Stops the receive thread, then the parse thread: clears the run flag,
  // wakes the thread (socket shut down, waits signalled) and joins it.
  // Pending requests stay until a reply or their time-out finds them.
  bool StopThreads();
  // Closes the command socket (after StopThreads).
  void CloseSocket();
  // Stops and joins the reply-timer thread: a time-out being raised ends
  // first, and none is raised afterwards. The next request that awaits a
  // reply starts the timer again.
  void StopTimer();
  int Socket() const { return socket_.fd(); }

  // The caller filled the whole header, its sequence number included
  // (NextSequence). With waitReply the request enters the pending list and
  // its reply timer starts before the first byte goes out; a failed send
  // withdraws it again. No event is raised for a failed send.
  bool SendRealCmd(const DUD_HEADER* header, std::uint32_t payloadLen, const void* payload,
                   bool waitReply, int timeoutMs);
  // Builds, numbers and sends one request in one step under the send lock.
  // body: up to 128 bytes for the inline body. seqOut receives the number.
  bool SendCommand(DUD_CMD cmd, const void* body, std::size_t bodyLen, const void* payload,
                   std::uint32_t payloadLen, bool waitReply, int timeoutMs = -1,
                   std::uint32_t* seqOut = nullptr);
  // Bytes outside the DUD framing (uploads). Hold UploadLock() around a
  // whole upload so no other message lands inside it.
  bool SendRaw(const void* data, std::size_t len);

  // The send lock. From the announcement of an upload (the keep-alive flag
  // cleared) to its last byte, the box reads everything that follows the
  // announcement as the upload: a thread that takes the lock afresh then
  // waits until the upload ended, was refused, timed out or the link went.
  // Taken again by a thread that holds it, it never waits.
  class Lock {
   public:
    enum Mode { Wait, Upload, Try };
    Lock(TZ_NET_Cmd& ch, Mode mode);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool owns_lock() const { return owned_; }

   private:
    TZ_NET_Cmd& ch_;
    bool owned_ = false;
  };
  Lock SendLock() { return Lock(*this, Lock::Wait); }
  // For the thread that sends the upload itself, after its announcement.
  Lock UploadLock() { return Lock(*this, Lock::Upload); }
  // The send lock when it is free at once (no waiting for an upload either);
  // not owned otherwise.
  Lock TrySendLock() { return Lock(*this, Lock::Try); }
  // Before an upload's announcement goes out (under the send lock): no
  // keep-alive, and senders wait, until the keep-alive flag is set again
  // (upload over, refused, timed out) or the link goes.
  void AnnounceUpload() {
    uploadAnnounced_ = true;
    m_keepAlive = 0;
  }
  bool UploadHeld() const {
    return uploadAnnounced_ && m_keepAlive.load() == 0 && !abortUploads_ && !linkClosed_;
  }
  // An upload in progress stops at its next piece (its reply handler then
  // reports the failure), and none starts until the channel starts again.
  // The tear-down asks for this before it needs the send lock.
  void AbortUploads() { abortUploads_ = true; }
  bool UploadsAborted() const { return abortUploads_.load(); }

  // The next sequence number (the counter is incremented, then used).
  std::uint32_t NextSequence() { return ++seq_; }
  // The reply time-out of a command, from the settings.
  int ReplyTimeoutFor(DUD_CMD cmd) const;

  // Family handlers, set before the channel starts (or at any time).
  void SetFamilyHandler(std::uint8_t family, DUD_FamilyHandler handler);

  DUD_PENDING_LIST& Pending() { return pending_; }
  std::optional<DUD_HEADER> FindPending(std::uint32_t seq) const { return pending_.FindPending(seq); }
  std::unique_ptr<DUD_PENDING> TakePending(std::uint32_t seq) { return pending_.TakePending(seq); }
  bool RemovePending(std::uint32_t seq) { return pending_.RemovePending(seq); }
  bool RearmPending(std::uint32_t seq, int ms) { return pending_.RearmPending(seq, ms); }

  TZ_NET_Owner* Owner() const { return owner_; }
  const TZ_NET_Settings& Settings() const { return settings_; }

  // Flags read and written by the senders and handlers of the families.
  std::atomic<std::uint8_t> m_keepAlive{1};
  std::atomic<int> m_relayLookup{0};
  std::atomic<int> m_logoutNotices{0};

  // Run flags: 1 run, 0 asked to stop, -1 ended.
  int RecvRunFlag() const { return recvRun_.load(); }
  int ParseRunFlag() const { return parseRun_.load(); }
  bool LinkClosed() const { return linkClosed_.load(); }
  // Frames dropped unread (unknown family) or cut short, for tests and traces.
  std::uint64_t DroppedFrames() const { return dropped_.load(); }

  // Feeds received bytes as the receive thread would and runs the parser
  // until the ring holds no complete message (fuzzing and tests without a
  // socket; never while the threads run). Returns false when the ring did
  // not take the bytes.
  bool FeedForTest(const void* data, std::uint32_t len);

 private:
  void RecvProc();
  void ParseProc();
  void TimerProc();
  void EnsureTimer();
  // One step of the parser. wait=false: never blocks; returns false when
  // it needs more bytes. wait=true: waits for bytes as the thread does.
  bool ParseStep(bool wait);
  bool WaitForData(std::uint32_t need, std::chrono::steady_clock::time_point until);
  void Resync();
  void ConsumedSpace();
  void NotifyClosedOnce();
  void Dispatch(const DUD_HEADER& header, const std::uint8_t* payload, std::uint32_t len);
  void OnReplyTimeout(const DUD_PENDING& entry);
  bool SendLocked(const std::uint8_t* data, std::size_t len);

  TZ_NET_Owner* owner_;
  TZ_NET_Settings settings_;
  pnet::Socket socket_;
  DUD_PENDING_LIST pending_;
  std::atomic<std::uint32_t> seq_;
  std::recursive_mutex sendMutex_;

  TZ_NET_TCPRingBuf ring_;
  std::unique_ptr<std::uint8_t[]> payloadBuf_;
  std::thread recvThread_, parseThread_, timerThread_;
  std::mutex timerMutex_;
  std::atomic<int> recvRun_{0}, parseRun_{0};
  std::atomic<bool> timerStop_{false};
  std::atomic<bool> linkClosed_{false};
  std::atomic<bool> abortUploads_{false};
  std::atomic<bool> uploadAnnounced_{false};
  std::atomic<bool> closedNotified_{false};
  std::atomic<std::uint64_t> dropped_{0};

  // The receive thread signals new bytes, the parse thread signals free space.
  std::mutex waitMutex_;
  std::condition_variable dataCv_, spaceCv_, stopCv_;
  // Parser state kept across steps (parse thread only).
  enum class ParseState { Header, Payload, Skip };
  ParseState state_ = ParseState::Header;
  DUD_HEADER header_{};
  bool headerWaiting_ = false;
  std::chrono::steady_clock::time_point headerSince_{};
  std::chrono::steady_clock::time_point deadline_{};
  std::uint32_t skipLeft_ = 0;

  std::mutex handlersMutex_;
  DUD_FamilyHandler handlers_[256];
};

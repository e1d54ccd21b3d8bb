// "Default DirectSound Device": 16-bit PCM to the PulseAudio server. A write
// waits until the server has room, so the device sets the pace; the play
// position the server reports drives the clock the graph takes from here.
// Without a reachable server the renderer plays nothing and paces on the
// sample times instead.
//
// The server holds about kTargetLatencyMs of sound: playback starts once
// that much is queued, and it stays there, since the sound comes as fast as
// it plays. Sound that ran dry (its source held up, a busy machine) starts
// again the same way, once the server holds its start amount again, so
// that the device goes on setting the pace: started piece by piece, each
// piece would play at once and run dry again, and a source that can come
// faster than it plays (the time-shift store, a file) would be read at the
// speed the server drops it. Only sound that stopped coming is started
// without its start amount (see below). A stream that keeps running dry is
// told in the trace.
//
// A sink that sat idle has already played silence ahead (a null sink up to
// two seconds), and a new stream's sound plays only once the sink takes
// that back, which it does only as far as its current latency reaches. So
// a stream whose sound comes ahead (a file's) opens with a long latency,
// and plays once that much is queued: the sink then takes back all of its
// silence, and has the sound to fill what it plays ahead. Once it plays,
// the stream goes back to the target. Sound that comes as it plays keeps
// the target from the start, as it could not fill the long one in time.
// Sound that comes ahead but stops coming before the start amount is queued
// (a file's short sound, or a server that asks for more than the file's
// reader holds because another program keeps the sink at a low latency)
// plays once it has not come for a moment: the pictures wait for nothing
// that is not on its way. Such a stream keeps the long latency where the
// sink plays far ahead: the sink would take back what it could no longer
// get again.
//
// A file's sound is one time line from the stream's start: sound that
// starts after the pictures, or leaves a gap, is preceded by silence, so the
// clock runs at its pace where the file has no sound. Paused, the stream is
// corked: what the server holds stays there, and the sound goes on with its
// pictures from where it stopped.
//
// The clock is the stream time of the sound heard now: the renderer keeps
// what it wrote since the start (or the last flush) with the stream times
// it covers, and goes back from the end of it by the server's latency.
// The latency counts only while the server truly plays, by a timing report
// taken after its last start, ran-dry, cork or flush that says so, and
// only as far as the stream and its sink can hold: a report from before
// an underflow interpolates as if the sound still played, and one from a
// stop counts every write since as queued, so the latency it gives climbs
// by the second. Until the server truly plays, nothing counts as heard, and
// the clock stands still just before the stream's start, so even the first
// picture waits for its sound rather than for a clock that ran on while the
// server filled or woke up. A server that never plays holds the pictures
// for a few seconds at most. Once heard, a clock whose server is not
// believed goes on from its last good point and asks the server again; it
// follows the sound again as soon as the server plays (never going
// backwards). Where the server ran dry and the sound comes again, the
// clock goes no further than where that sound begins until it plays: the
// pictures wait for it. Sound that stopped coming holds nothing.
//
// A server may take a while to begin once it holds its start amount (a sink
// waking up, a busy machine). Sound from a live source that comes meanwhile
// is not waited for: it would queue behind the start amount, and since the
// sound never plays faster than it comes, the wait would stay as delay for
// good. It is dropped instead, and the clock moves on by what was dropped,
// so playback begins with the start amount and goes on at the live edge.
//
// A new sample rate on the way (the live graph trims it to steer its buffer)
// keeps the server's stream, opened at the first rate, and the samples are
// resampled to it while that moves the server's queue towards its target: a
// lowered rate refills a queue that ran low, and is not followed beyond the
// target, where it would only add delay for good.
#include <pulse/pulseaudio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/media/refclock.h"
#include "platform/media/renderer.h"
#include "platform/media/renderers.h"

namespace {

constexpr unsigned kTargetLatencyMs = 290;
// Long enough that the sink's half of it covers all the silence an idle
// sink played ahead.
constexpr unsigned kStartLatencyMs = 4100;
// While nothing has played, the clock waits for sound the server holds at
// most this long (a sink may take a second or two to wake), and for sound
// that has not come at all this long.
constexpr REFERENCE_TIME kClockHoldLimit = 30000000;  // 3 s
constexpr REFERENCE_TIME kNoSoundHoldLimit = 10000000;  // 1 s
// What the renderer keeps of the sound it wrote: far more than any server
// holds.
constexpr REFERENCE_TIME kKeptSound = 80000000;  // 8 s
// How often the clock asks the server whether its sound plays yet.
constexpr REFERENCE_TIME kPollEvery = 10000;  // 1 ms
// A server whose figures were not believed for this long is asked again;
// while it plays, every write measures it anew.
constexpr REFERENCE_TIME kBelievedFor = 400000;  // 40 ms
// A file's sound that left this much between two pieces is padded with
// silence (see DoRenderSample).
constexpr REFERENCE_TIME kLeastGap = 20000;  // 2 ms
// Sound that comes ahead plays once it stopped coming this long, even
// before the server holds its start amount.
constexpr std::int64_t kIdleStartNs = 40000000;  // 40 ms

std::mutex g_soundObserverLock;
PlayedSoundObserver g_soundObserver;
std::atomic<bool> g_soundObserved{false};

std::int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Connect only where a server is configured or its socket exists, so a
// machine without sound never waits on (or spawns) a daemon.
bool ServerLikelyThere() {
  if (const char* s = std::getenv("PULSE_SERVER"); s && *s) return true;
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || !*rt) return false;
  std::string sock = std::string(rt) + "/pulse/native";
  return access(sock.c_str(), F_OK) == 0;
}

// One playback stream on the server, driven from the renderer's threads
// through a threaded main loop. Every call but Open waits at most for room.
class SoundStream {
 public:
  explicit SoundStream(std::atomic<LONG>* lateStarts) : lateStarts_(lateStarts) {}
  ~SoundStream() { Close(); }

  // A stream whose sound comes ahead opens with the long latency at once:
  // changing it on the way has the sink move what it can take back.
  bool Open(unsigned rate, unsigned channels, bool quick) {
    ml_ = pa_threaded_mainloop_new();
    if (!ml_ || pa_threaded_mainloop_start(ml_) < 0) return Fail();
    Locked lock(ml_);
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(ml_), "Corvane");
    if (!ctx_) return Fail(lock);
    pa_context_set_state_callback(ctx_, &SoundStream::Signal, this);
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return Fail(lock);
    for (;;) {
      const pa_context_state_t st = pa_context_get_state(ctx_);
      if (st == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(st)) return Fail(lock);
      pa_threaded_mainloop_wait(ml_);
    }
    spec_ = {PA_SAMPLE_S16LE, rate, static_cast<uint8_t>(channels)};
    stream_ = pa_stream_new(ctx_, "playback", &spec_, nullptr);
    if (!stream_) return Fail(lock);
    pa_stream_set_state_callback(stream_, &SoundStream::SignalStream, this);
    pa_stream_set_write_callback(stream_, &SoundStream::SignalWrite, this);
    pa_stream_set_started_callback(stream_, &SoundStream::Started, this);
    pa_stream_set_underflow_callback(stream_, &SoundStream::RanDry, this);
    pa_buffer_attr attr = Attr(quick ? kStartLatencyMs : kTargetLatencyMs);
    quickStart_ = quick;
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) return Fail(lock);
    for (;;) {
      const pa_stream_state_t st = pa_stream_get_state(stream_);
      if (st == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(st)) return Fail(lock);
      pa_threaded_mainloop_wait(ml_);
    }
    TraceAttr();
    return true;
  }

  // Paused, the server keeps what it holds rather than playing it out, so
  // the sound goes on from where it stopped.
  void Cork(bool cork) {
    if (!ml_) return;
    {
      Locked lock(ml_);
      if (corked_ == cork) return;
    }
    Wait([&] { return pa_stream_cork(stream_, cork ? 1 : 0, &SoundStream::OperationDone, this); });
    Locked lock(ml_);
    corked_ = cork;
    if (cork) {
      playing_ = ranDry_ = refilling_ = false;
      startedAt_ = 0;
    }
    // The server tells no start on uncorking: its timing reports, from
    // after it, say when it plays again.
    toldStart_ = false;
    eventAt_ = Now();
  }

  // Sound that comes ahead but stopped coming before the server's start
  // amount was reached (a short sound, a server that asks for more than
  // the file's reader holds) plays now rather than when more comes.
  void StartIfIdle(std::int64_t nowNs, std::int64_t idleNs) {
    if (!ml_) return;
    Locked lock(ml_);
    // After the server ran dry, only sound written since counts.
    const bool toPlay = ranDry_ ? refilling_ : wrote_;
    if (!stream_ || corked_ || started_ || writing_ || !toPlay || Playing() || nowNs - lastWriteNs_ < idleNs) return;
    started_ = true;
    if (pa_operation* op = pa_stream_trigger(stream_, nullptr, nullptr)) pa_operation_unref(op);
  }

  // Queues the bytes as room comes, a part at a time (a whole buffer may
  // never fit while the server waits for its start amount); false when the
  // server went away. A stop or flush (Abort) drops the rest, and so does a
  // full server that has not begun to play (see above): *dropped counts
  // the bytes the server did not take.
  bool Write(const void* data, std::size_t n, bool live, std::size_t* dropped) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::size_t frame = pa_frame_size(&spec_);
    *dropped = 0;
    Locked lock(ml_);
    writing_ = true;
    struct Done {
      bool& w;
      ~Done() { w = false; }
    } done{writing_};
    while (n > 0) {
      if (aborted_) {
        *dropped += n;
        return true;
      }
      if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
      std::size_t room = pa_stream_writable_size(stream_);
      if (room == static_cast<std::size_t>(-1)) return false;
      room -= room % frame;
      if (room == 0) {
        if (live && !Playing()) {
          *dropped = n;
          droppedSinceStart_ = true;
          return true;
        }
        // Full and playing: from here the device takes the sound at its own
        // pace (a server may say it started while its sink still swallows
        // whole blocks of it). A start that came only after sound was
        // dropped for it is counted.
        if (!pacing_) {
          pacing_ = true;
          if (std::exchange(droppedSinceStart_, false)) lateStarts_->fetch_add(1);
        }
        pa_threaded_mainloop_wait(ml_);
        continue;
      }
      const std::size_t k = std::min(room, n);
      if (pa_stream_write(stream_, p, k, nullptr, 0, PA_SEEK_RELATIVE) != 0) return false;
      p += k;
      n -= k;
      wrote_ = true;
      writtenTotal_ += k;
      if (ranDry_) {
        refilling_ = true;
        writtenSinceDry_ += k;
      }
      lastWriteNs_ = MonotonicNs();
    }
    // Sound that ran dry is not started again piece by piece: each piece
    // would play at once and run dry again, the queue would never fill, and
    // the writes would no longer wait for the device. The server starts it
    // once it holds its start amount again (or StartIfIdle, when no more
    // comes).
    return true;
  }

  // A stop or a flush ends a wait for room; Resume allows writes again.
  void Abort() {
    if (!ml_) return;
    Locked lock(ml_);
    aborted_ = true;
    pa_threaded_mainloop_signal(ml_, 0);
  }
  void Resume() {
    if (!ml_) return;
    Locked lock(ml_);
    aborted_ = false;
  }

  // The server's own figures: how long until a sample written now is heard,
  // and the stream time of the sample playing now (both microseconds).
  bool Latency(pa_usec_t* usec) {
    Locked lock(ml_);
    int negative = 0;
    if (!stream_ || pa_stream_get_latency(stream_, usec, &negative) < 0) return false;
    if (negative) *usec = 0;
    return true;
  }
  // What the server says is heard: the latency of the sound playing now,
  // counted from the end of what was written, and, where it ran dry and
  // waits to play on, the bytes written since.
  struct Heard {
    bool believed = false;
    pa_usec_t latency = 0;
    std::size_t sinceDry = 0;
  };
  // From the server's last timing report: the sound playing when it was
  // taken is the last byte the sink took, less what the sink holds, and
  // from there the sink plays on at its pace. Only a report taken since the
  // server last started, was corked or uncorked, flushed or took a new
  // target counts, and only one that says the server plays: one that says
  // it does not stands still at what it last played while the writes go
  // on (its latency climbs by the second), and the sink's figure then
  // counts what it plays ahead after the stream's end as held of the
  // stream. So a server that ran dry is not believed, and the clock goes on
  // from its last good point. One that ran dry as soon as it started (a
  // short sound that a sink playing far ahead took at once) was never
  // heard playing: its sound plays from its start on, as the server began
  // it, up to the last byte it took. A latency beyond what the stream and
  // its sink can hold is no sound heard either. With `ask`, a server whose
  // figures are not believed is asked for a new report, so that its start
  // is seen soon.
  Heard Hear(bool ask = false) {
    Heard h;
    Locked lock(ml_);
    if (!stream_) return h;
    if (refilling_ && !Playing()) h.sinceDry = writtenSinceDry_;
    const auto usec = [&](std::uint64_t bytes) { return static_cast<std::int64_t>(pa_bytes_to_usec(bytes, &spec_)); };
    const pa_timing_info* t = pa_stream_get_timing_info(stream_);
    const pa_usec_t now = Now(), at = t ? pa_timeval_load(&t->timestamp) : 0;
    if (t && t->playing && !corked_ && !attrPending_ && at > eventAt_ && !t->read_index_corrupt &&
        !t->write_index_corrupt && t->read_index >= 0 && t->write_index >= t->read_index) {
      const std::int64_t written = usec(static_cast<std::uint64_t>(t->write_index));
      const std::int64_t heard = usec(static_cast<std::uint64_t>(t->read_index)) +
                                 static_cast<std::int64_t>(t->transport_usec) -
                                 static_cast<std::int64_t>(t->sink_usec) + static_cast<std::int64_t>(now - at);
      const std::int64_t latency = written - heard;
      if (heard < written && latency <= static_cast<std::int64_t>(Holds(t->sink_usec)) + usec(h.sinceDry)) {
        heardPlaying_ = true;
        h.latency = static_cast<pa_usec_t>(latency);
        h.believed = true;
        return h;
      }
    } else if (ranDry_ && !heardPlaying_ && startedAt_ != 0 && !corked_) {
      const std::int64_t played = static_cast<std::int64_t>(now - startedAt_);
      const std::int64_t end = usec(writtenTotal_), taken = usec(writtenTotal_ - writtenSinceDry_);
      if (usec(startPos_) + played < taken) {
        h.latency = static_cast<pa_usec_t>(end - usec(startPos_) - played);
        h.believed = true;
        return h;
      }
    }
    if (ask && !asking_) {
      if (pa_operation* op = pa_stream_update_timing_info(stream_, &SoundStream::Answered, this)) {
        asking_ = true;
        pa_operation_unref(op);
      }
    }
    return h;
  }

  // After a flush the server waits for its start amount again, and tells
  // no start when it has it: its timing reports, fetched anew, say when it
  // plays.
  void Flush() {
    Wait([this] { return pa_stream_flush(stream_, &SoundStream::OperationDone, this); });
    Wait([this] { return pa_stream_update_timing_info(stream_, &SoundStream::OperationDone, this); });
    if (!ml_) return;
    Locked lock(ml_);
    playing_ = pacing_ = ranDry_ = refilling_ = toldStart_ = wrote_ = started_ = heardPlaying_ = false;
    writtenTotal_ = writtenSinceDry_ = 0;
    startedAt_ = 0;
    eventAt_ = Now();
  }
  void Drain() { Wait([this] { return pa_stream_drain(stream_, &SoundStream::OperationDone, this); }); }

  void Close() {
    if (ml_) {
      pa_threaded_mainloop_lock(ml_);
      if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
      }
      if (ctx_) {
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
        ctx_ = nullptr;
      }
      pa_threaded_mainloop_unlock(ml_);
      pa_threaded_mainloop_stop(ml_);
      pa_threaded_mainloop_free(ml_);
      ml_ = nullptr;
    }
  }

 private:
  struct Locked {
    explicit Locked(pa_threaded_mainloop* m) : m_(m) { pa_threaded_mainloop_lock(m_); }
    ~Locked() { pa_threaded_mainloop_unlock(m_); }
    pa_threaded_mainloop* m_;
  };
  bool Fail() {
    Close();
    return false;
  }
  bool Fail(Locked&) {
    // Close takes the lock itself: leave the caller's scope first.
    failed_ = true;
    return false;
  }
  // The whole target queued before playing.
  pa_buffer_attr Attr(unsigned latencyMs) const {
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(latencyMs * 1000ULL, &spec_));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
  }
  void TraceAttr() {
    const pa_buffer_attr* a = pa_stream_get_buffer_attr(stream_);
    if (a) maxTlength_ = std::max(maxTlength_, a->tlength);
    if (a)
      TraceLine("sound server buffer: maxlength %u tlength %u prebuf %u minreq %u", a->maxlength, a->tlength,
                a->prebuf, a->minreq);
  }
  template <class Start>
  void Wait(Start start) {
    if (!ml_) return;
    Locked lock(ml_);
    if (!stream_) return;
    pa_operation* op = start();
    if (!op) return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && pa_stream_get_state(stream_) == PA_STREAM_READY)
      pa_threaded_mainloop_wait(ml_);
    pa_operation_unref(op);
  }
  static void Signal(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<SoundStream*>(self)->ml_, 0); }
  static void SignalStream(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<SoundStream*>(self)->ml_, 0);
  }
  static void SignalWrite(pa_stream*, std::size_t, void* self) {
    pa_threaded_mainloop_signal(static_cast<SoundStream*>(self)->ml_, 0);
  }
  // The server tells when it starts and when it ran dry; for one that never
  // tells, its timing reports say whether it plays.
  bool Playing() {
    if (playing_) return true;
    if (toldStart_) return false;
    const pa_timing_info* t = pa_stream_get_timing_info(stream_);
    return t && t->playing && pa_timeval_load(&t->timestamp) > eventAt_;
  }
  static pa_usec_t Now() {
    timeval tv{};
    return pa_timeval_load(pa_gettimeofday(&tv));
  }
  // The longest latency the stream can show while it plays: what its
  // largest target lets the server queue, what the sink holds, and a
  // margin for the server's blocks.
  pa_usec_t Holds(pa_usec_t sinkUsec) const {
    return pa_bytes_to_usec(maxTlength_, &spec_) + sinkUsec + 100000;
  }
  static void Started(pa_stream* s, void* self) {
    auto* me = static_cast<SoundStream*>(self);
    me->playing_ = me->toldStart_ = true;
    // It starts with what it held: all since the open or flush, or what
    // came since it ran dry.
    me->startPos_ = me->ranDry_ ? me->writtenTotal_ - me->writtenSinceDry_ : 0;
    me->startedAt_ = Now();
    me->heardPlaying_ = false;
    me->refilling_ = me->ranDry_ = false;
    me->writtenSinceDry_ = 0;
    // Reports from before the start say it does not play.
    me->eventAt_ = Now();
    // Started before its start amount (StartIfIdle), it may hold less than
    // a sink that sat idle plays ahead: a shorter latency now would have the
    // sink take back sound the stream can no longer give it again. A sink
    // another program keeps low plays nothing far ahead.
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    const bool early = std::exchange(me->started_, true) && !(t && t->sink_usec < kTargetLatencyMs * 1000ULL);
    if (std::exchange(me->quickStart_, false) && !early) {
      const pa_buffer_attr attr = me->Attr(kTargetLatencyMs);
      // The sink plays a long way ahead until then, and takes it back then:
      // no report from before that says where the sound is.
      if (pa_operation* op = pa_stream_set_buffer_attr(s, &attr, &SoundStream::AttrSet, me)) {
        me->attrPending_ = true;
        pa_operation_unref(op);
      }
    }
    if (!me->attrPending_)
      if (pa_operation* op = pa_stream_update_timing_info(s, nullptr, nullptr)) pa_operation_unref(op);
    pa_threaded_mainloop_signal(me->ml_, 0);
  }
  static void AttrSet(pa_stream* s, int, void* self) {
    auto* me = static_cast<SoundStream*>(self);
    me->TraceAttr();
    if (std::exchange(me->attrPending_, false)) {
      me->eventAt_ = Now();
      if (pa_operation* op = pa_stream_update_timing_info(s, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_signal(me->ml_, 0);
  }
  // The server waits for its start amount again; a stream that keeps
  // running dry is told, as that is sound played in pieces.
  static void RanDry(pa_stream*, void* self) {
    auto* me = static_cast<SoundStream*>(self);
    me->playing_ = me->pacing_ = me->refilling_ = me->started_ = false;
    me->ranDry_ = true;
    me->writtenSinceDry_ = 0;
    const std::int64_t now = MonotonicNs();
    ++me->dries_;
    if (now - me->driesSince_ >= 1000000000) {
      if (me->dries_ > 3) TraceLine("sound server: the sound keeps running dry (%d times in %.1f s)", me->dries_,
                                    static_cast<double>(now - me->driesSince_) / 1e9);
      else TraceLine("sound server ran dry");
      me->dries_ = 0;
      me->driesSince_ = now;
    }
  }
  static void Answered(pa_stream*, int, void* self) { static_cast<SoundStream*>(self)->asking_ = false; }
  static void OperationDone(pa_stream*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<SoundStream*>(self)->ml_, 0);
  }

 public:
  bool failed_ = false;

 private:
  pa_threaded_mainloop* ml_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};
  bool aborted_ = false;
  bool playing_ = false;  // since the server's start, until it ran dry
  bool toldStart_ = false;
  bool pacing_ = false;  // the device took the sound at its own pace since it last ran dry
  bool ranDry_ = false;   // since the last write
  bool asking_ = false;   // for a timing report
  bool refilling_ = false;  // ran dry, and sound was written since
  std::size_t writtenSinceDry_ = 0;
  std::uint64_t writtenTotal_ = 0;  // since the open or the last flush
  // The server's last start since then (the reports' clock; 0 for none),
  // the byte it started with, and whether a report said it played since.
  pa_usec_t startedAt_ = 0;
  std::uint64_t startPos_ = 0;
  bool heardPlaying_ = false;
  bool quickStart_ = false;  // the long latency, until the server starts
  bool attrPending_ = false;  // the target after that start, until the server has it
  bool droppedSinceStart_ = false;
  bool corked_ = false;
  // The last start, cork, uncork, flush or new target (the timing reports'
  // clock): only a report taken after it tells what plays.
  pa_usec_t eventAt_ = 0;
  std::uint32_t maxTlength_ = 0;  // the largest target the server granted
  int dries_ = 0;                 // since driesSince_
  std::int64_t driesSince_ = 0;
  bool wrote_ = false;    // since the open or the last flush
  bool writing_ = false;  // a write waits for room
  bool started_ = false;  // asked to start before its start amount
  std::int64_t lastWriteNs_ = 0;
  std::atomic<LONG>* lateStarts_;
};

class PulseAudioRenderer final : public CBaseRenderer,
                                 public IBasicAudio,
                                 public IReferenceClock,
                                 public ILiveSound {
 public:
  explicit PulseAudioRenderer(IUnknown* outer)
      : CBaseRenderer(CLSID_DSoundRender, L"Default DirectSound Device", outer) {}
  ~PulseAudioRenderer() override { Close(); }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
    if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
    if (riid == IID_ILiveSound) return GetInterface(static_cast<ILiveSound*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM || !wf) return VFW_E_TYPE_NOT_ACCEPTED;
    if (wf->wFormatTag != WAVE_FORMAT_PCM || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 8 ||
        wf->nSamplesPerSec < 8000 || wf->nSamplesPerSec > 192000)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT SetMediaType(const CMediaType* mt) override {
    const WAVEFORMATEX* wf = WaveFormatOf(mt);
    if (!wf) return VFW_E_TYPE_NOT_ACCEPTED;
    rate_ = wf->nSamplesPerSec;
    channels_ = wf->nChannels;
    return S_OK;
  }

  HRESULT OnTypeChange(const CMediaType* mt) override {
    if (CheckMediaType(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    unsigned oldChannels = channels_;
    SetMediaType(mt);
    // Other channels need a new stream; what is queued plays out first.
    if (dev_ && channels_ != oldChannels) {
      dev_->Drain();
      Close();
      ForgetWritten();
      Open();
    }
    return S_OK;
  }

  // A stop or flush must not wait behind a write that waits for room.
  HRESULT Stop() override {
    if (auto d = Device()) d->Abort();
    return CBaseRenderer::Stop();
  }
  HRESULT BeginFlush() override {
    if (auto d = Device()) d->Abort();
    return CBaseRenderer::BeginFlush();
  }
  HRESULT EndFlush() override {
    if (auto d = Device()) d->Resume();
    return CBaseRenderer::EndFlush();
  }

  // Paused, the server plays out what it holds: what was heard before says
  // nothing of where the sound will be once it runs again.
  HRESULT Pause() override {
    if (State() == State_Running) {
      {
        std::lock_guard<std::mutex> lock(clockM_);
        heard_ = false;
        holdSince_ = -1;
      }
      if (auto d = Device(); d && !live_.load()) d->Cork(true);
    }
    return CBaseRenderer::Pause();
  }
  HRESULT Run(REFERENCE_TIME start) override {
    const HRESULT hr = CBaseRenderer::Run(start);
    if (auto d = Device()) d->Cork(false);
    return hr;
  }

  HRESULT OnStartStreaming() override {
    written_ = 0;
    ForgetWritten();
    Open();
    return S_OK;
  }
  HRESULT OnStopStreaming() override {
    TellHeard(MonotonicNs());
    Close();
    return S_OK;
  }
  bool WaitsForSampleTimes() const override { return !open_.load(); }

  HRESULT DoRenderSample(IMediaSample* s) override {
    if (!dev_) return S_OK;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    LONG n = s->GetActualDataLength();
    std::size_t frame = channels_ * 2u;
    if (!p || n <= 0) return S_OK;
    n -= static_cast<LONG>(n % frame);
    // The stream times the sample covers; one without times follows the last.
    REFERENCE_TIME t0 = nextTime_, t1 = 0;
    const HRESULT timed = s->GetTime(&t0, &t1);
    if (FAILED(timed)) t0 = nextTime_;
    if (timed != S_OK || t1 <= t0)
      t1 = t0 + static_cast<REFERENCE_TIME>(static_cast<std::size_t>(n) / frame) * 10000000 / std::max(1u, rate_);
    // A file's sound that starts after its pictures, or leaves a gap, is
    // silence until then: the sound's time line, and with it the clock the
    // pictures go by, runs on at its pace. Live sound is never padded: it
    // would only add delay.
    if (ahead_.load() && !live_.load() && t0 > nextTime_ + kLeastGap && !WriteSilence(nextTime_, t0)) return S_OK;
    nextTime_ = t1;
    pa_usec_t queued = 0;
    const bool haveQueued = dev_->Latency(&queued);
    // Another rate is followed only towards the target (see above); the
    // server keeps part of the target for itself, so a queue below half of
    // it ran low, one above it is too long.
    const pa_usec_t target = kTargetLatencyMs * 1000ULL;
    const bool follow =
        rate_ != devRate_ && haveQueued && (rate_ < devRate_ ? queued < target / 2 : queued > target);
    if (!follow) {
      scratch_.resize(static_cast<std::size_t>(n) / 2);
      std::memcpy(scratch_.data(), p, static_cast<std::size_t>(n));
      resamplePos_ = 0;
      lastFrame_.clear();
    } else {
      Resample(reinterpret_cast<const int16_t*>(p), static_cast<std::size_t>(n) / frame);
      n = static_cast<LONG>(scratch_.size() * 2);
      if (n == 0) return S_OK;
    }
    double gain = Gain();
    if (gain != 1.0)
      for (auto& v : scratch_) v = static_cast<int16_t>(std::lround(v * gain));
    std::size_t dropped = 0;
    if (!dev_->Write(scratch_.data(), static_cast<std::size_t>(n), live_.load(), &dropped)) {
      Close();  // the server went away: go on silently, paced by the clock
      return S_OK;
    }
    // A dropped tail is never heard: the part written covers the start of
    // the sample's times.
    const std::size_t total = static_cast<std::size_t>(n);
    n -= static_cast<LONG>(dropped);
    written_ += static_cast<std::uint64_t>(n);
    if (n > 0) {
      const REFERENCE_TIME end = t0 + (t1 - t0) * static_cast<REFERENCE_TIME>(n) / static_cast<REFERENCE_TIME>(total);
      Wrote(static_cast<std::size_t>(n), t0, end, s, scratch_.data());
    }
    Measure();
    if (TraceEnabled() && haveQueued && (written_ / frame) % 32768 < static_cast<std::uint64_t>(n) / frame)
      TraceLine("sound server latency %llu us", static_cast<unsigned long long>(queued));
    return S_OK;
  }

  // Silence for the stream times from..to, written as the server takes it;
  // false when the server went away.
  bool WriteSilence(REFERENCE_TIME from, REFERENCE_TIME to) {
    const std::size_t frame = channels_ * 2u;
    const auto frames = static_cast<std::size_t>((to - from) * devRate_ / 10000000);
    std::vector<int16_t> quiet(std::min<std::size_t>(frames, devRate_ / 10 + 1) * channels_, 0);
    std::size_t left = frames;
    REFERENCE_TIME at = from;
    while (left > 0) {
      const std::size_t k = std::min(left, quiet.size() / channels_);
      std::size_t dropped = 0;
      if (!dev_->Write(quiet.data(), k * frame, false, &dropped)) {
        Close();
        return false;
      }
      if (dropped == k * frame) break;  // a stop or a flush
      const REFERENCE_TIME end = at + static_cast<REFERENCE_TIME>(k) * 10000000 / devRate_;
      Wrote(k * frame - dropped, at, end, nullptr, quiet.data());
      written_ += k * frame - dropped;
      Measure();
      at = end;
      left -= k;
    }
    return true;
  }

  void OnEndOfStreamReached() override {
    if (!dev_) return;
    dev_->Drain();
    TellHeard(std::numeric_limits<std::int64_t>::max());
  }
  // After a flush the position is measured from the first sound written
  // after it.
  void OnBeginFlush() override {
    if (!dev_) return;
    dev_->Flush();
    written_ = 0;
    ForgetWritten();
  }

  // ---- IBasicAudio ----
  HRESULT put_Volume(LONG v) override {
    if (v < -10000 || v > 0) return E_INVALIDARG;
    volume_ = v;
    return S_OK;
  }
  HRESULT get_Volume(LONG* v) override {
    if (!v) return E_POINTER;
    *v = volume_;
    return S_OK;
  }
  HRESULT put_Balance(LONG b) override { return b < -10000 || b > 10000 ? E_INVALIDARG : S_OK; }
  HRESULT get_Balance(LONG* b) override {
    if (!b) return E_POINTER;
    *b = 0;
    return S_OK;
  }

  // ---- ILiveSound ----
  HRESULT SetLive(BOOL live) override {
    live_ = live != FALSE;
    return S_OK;
  }
  LONG LateStarts() override { return lateStarts_.load(); }
  HRESULT SetAhead(BOOL ahead) override {
    ahead_ = ahead != FALSE;
    return S_OK;
  }

  // ---- IReferenceClock ----
  HRESULT GetTime(REFERENCE_TIME* t) override {
    if (!t) return E_POINTER;
    REFERENCE_TIME sys = SystemClockNow();
    std::lock_guard<std::mutex> lock(clockM_);
    REFERENCE_TIME now = sys + offset_;
    const bool running = State() == State_Running;
    // Until the sound is heard, and whenever the server's figures have not
    // been believed for a while (it ran dry, or its reports lag), the clock
    // asks the server whether it plays now, so that the pictures go with
    // the sound rather than with the next write.
    if (running && open_.load() && last_ != 0 && keptBytes_ > 0 && sys - polledAt_ >= kPollEvery &&
        (!heard_ || sys - heardAt_ >= kBelievedFor)) {
      polledAt_ = sys;
      if (auto d = Device()) {
        if (ahead_.load()) d->StartIfIdle(MonotonicNs(), kIdleStartNs);
        Took(d->Hear(true), sys);
      }
    }
    if (heard_ && running) {
      // Follow the device: the sound it plays, moved on by the time since.
      // Where the server ran dry and waits to play on, no further than the
      // sound it will play on with: the pictures wait for it.
      REFERENCE_TIME audio = m_tStart + heardTime_ + (sys - heardAt_);
      if (resumesAt_ >= 0) audio = std::min(audio, m_tStart + resumesAt_);
      offset_ += audio - now;
      now = audio;
    }
    if (!heard_ && running && open_.load() && last_ != 0) {
      if (holdSince_ < 0) holdSince_ = sys;
      if (sys - holdSince_ < (keptBytes_ > 0 ? kClockHoldLimit : kNoSoundHoldLimit)) {
        offset_ += last_ - now;
        now = last_;
      }
    }
    if (now < last_) now = last_;  // never backwards
    last_ = now;
    *t = now;
    return S_OK;
  }

 private:
  double Gain() const {
    LONG v = volume_;
    if (v <= -10000) return 0.0;
    return std::pow(10.0, v / 2000.0);
  }

  // Linear interpolation from rate_ to devRate_, continuing from the last
  // frame of the previous buffer; the result goes to scratch_.
  void Resample(const int16_t* in, std::size_t frames) {
    scratch_.clear();
    if (frames == 0 || channels_ == 0) return;
    if (lastFrame_.size() != channels_) lastFrame_.assign(in, in + channels_);
    const double step = static_cast<double>(rate_) / devRate_;
    double pos = resamplePos_;
    // The last frame pairs with the next buffer's first, so it waits for it.
    while (pos < static_cast<double>(frames - 1)) {
      const auto i = static_cast<long>(std::floor(pos));
      const double frac = pos - static_cast<double>(i);
      for (unsigned c = 0; c < channels_; ++c) {
        const double a = i < 0 ? lastFrame_[c] : in[static_cast<std::size_t>(i) * channels_ + c];
        const double b = in[static_cast<std::size_t>(i + 1) * channels_ + c];
        scratch_.push_back(static_cast<int16_t>(std::lround(a + (b - a) * frac)));
      }
      pos += step;
    }
    resamplePos_ = pos - static_cast<double>(frames);
    lastFrame_.assign(in + (frames - 1) * channels_, in + frames * channels_);
  }

  void Open() {
    if (dev_ || !ServerLikelyThere() || rate_ == 0 || channels_ == 0) return;
    devRate_ = rate_;
    resamplePos_ = 0;
    lastFrame_.clear();
    auto d = std::make_shared<SoundStream>(&lateStarts_);
    if (!d->Open(devRate_, channels_, ahead_.load() && !live_.load()) || d->failed_) return;
    {
      std::lock_guard<std::mutex> lock(clockM_);
      frameBytes_ = channels_ * 2u;
      bytesPerSecond_ = std::size_t{devRate_} * frameBytes_;
    }
    std::lock_guard<std::mutex> lock(devM_);
    dev_ = std::move(d);
    open_ = true;
  }

  // The streaming thread uses dev_ directly; other threads take a reference.
  std::shared_ptr<SoundStream> Device() {
    std::lock_guard<std::mutex> lock(devM_);
    return dev_;
  }

  void Close() {
    std::shared_ptr<SoundStream> d;
    {
      std::lock_guard<std::mutex> lock(devM_);
      d = std::move(dev_);
      open_ = false;
    }
  }

  // Takes what the server says is heard, and where the sound goes on after
  // it ran dry (clockM_ held); false when nothing is heard yet.
  bool Took(const SoundStream::Heard& h, REFERENCE_TIME sys) {
    REFERENCE_TIME t = 0;
    resumesAt_ = h.sinceDry > 0 && !live_.load() && TimeBefore(h.sinceDry, &t) ? t : -1;
    if (!h.believed || !TimeBefore(BytesBack(h.latency), &t)) return false;
    heardTime_ = t;
    heardAt_ = sys;
    heard_ = true;
    return true;
  }

  // How much of what was written the server's latency covers (clockM_ held).
  std::size_t BytesBack(pa_usec_t latency) const {
    const auto back = static_cast<std::size_t>(latency * bytesPerSecond_ / 1000000);
    return back - back % std::max<std::size_t>(1, frameBytes_);
  }

  void ForgetWritten() {
    nextTime_ = 0;
    TellHeard(MonotonicNs());
    unheard_.clear();
    fresh_ = true;
    std::lock_guard<std::mutex> lock(clockM_);
    blocks_.clear();
    keptBytes_ = 0;
    heard_ = false;
    holdSince_ = -1;
    resumesAt_ = -1;
  }

  // Keeps what was written (and, while someone watches, the sound itself
  // until it is heard).
  void Wrote(std::size_t bytes, REFERENCE_TIME t0, REFERENCE_TIME t1, IMediaSample* s, const int16_t* pcm) {
    {
      std::lock_guard<std::mutex> lock(clockM_);
      blocks_.push_back({bytes, t0, t1});
      keptBytes_ += bytes;
      const std::size_t keep = static_cast<std::size_t>(kKeptSound / 10000000) * bytesPerSecond_;
      while (blocks_.size() > 1 && keptBytes_ - blocks_.front().bytes >= keep) {
        keptBytes_ -= blocks_.front().bytes;
        blocks_.pop_front();
      }
    }
    if (!g_soundObserved.load(std::memory_order_relaxed)) {
      unheard_.clear();
      return;
    }
    Unheard u;
    if (!s || s->GetMediaTime(&u.mediaStart, &u.mediaStop) != S_OK) u.mediaStart = u.mediaStop = -1;
    u.fresh = fresh_;
    fresh_ = false;
    u.pcm.assign(pcm, pcm + bytes / 2);
    unheard_.push_back(std::move(u));
    while (unheard_.size() > 1024) unheard_.pop_front();
  }

  // Where the sound `back` bytes before the end of what was written lies on
  // the stream's time line; false when that is before the first of it.
  bool TimeBefore(std::size_t back, REFERENCE_TIME* t) const {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
      if (back <= it->bytes) {
        *t = it->t1 - (it->t1 - it->t0) * static_cast<REFERENCE_TIME>(back) / static_cast<REFERENCE_TIME>(it->bytes);
        return true;
      }
      back -= it->bytes;
    }
    return false;
  }

  // Where the device plays, by the server's own latency: the sound that
  // far back from the end of what was written. Then times the pieces of
  // sound the watcher has not had yet, and tells it of those heard. A piece
  // is timed again by each newer report until it is heard: an early report
  // (a sink that just played far ahead) may be a little off.
  void Measure() {
    const SoundStream::Heard h = dev_->Hear();
    const REFERENCE_TIME sys = SystemClockNow();
    const std::int64_t nowNs = MonotonicNs();
    std::int64_t perSecond = 0;
    {
      std::lock_guard<std::mutex> lock(clockM_);
      perSecond = static_cast<std::int64_t>(bytesPerSecond_);
      if (!Took(h, sys)) return;
    }
    const pa_usec_t latency = h.latency;
    // The newest piece ends where the server's latency begins.
    std::int64_t after = 0;
    for (auto it = unheard_.rbegin(); it != unheard_.rend(); ++it) {
      after += static_cast<std::int64_t>(it->pcm.size()) * 2;
      it->heardAtNs = nowNs + static_cast<std::int64_t>(latency) * 1000 - after * 1000000000 / perSecond;
      it->queuedUs = static_cast<std::int64_t>(latency);
    }
    TellHeard(nowNs);
  }

  // Tells the watcher of the sound heard by `until`, with when; a piece
  // whose time has not come yet waits (a flush or a stop drops it unheard).
  void TellHeard(std::int64_t until) {
    if (unheard_.empty()) return;
    std::lock_guard<std::mutex> lock(g_soundObserverLock);
    while (!unheard_.empty() && unheard_.front().heardAtNs >= 0 && unheard_.front().heardAtNs <= until) {
      const Unheard& u = unheard_.front();
      PlayedSound played{};
      played.mediaStart = u.mediaStart;
      played.mediaStop = u.mediaStop;
      played.heardAtNs = u.heardAtNs;
      played.queuedUs = u.queuedUs;
      played.pcm = u.pcm.data();
      played.frames = u.pcm.size() / channels_;
      played.channels = channels_;
      played.rate = devRate_;
      played.fresh = u.fresh;
      if (g_soundObserver) g_soundObserver(played);
      unheard_.pop_front();
    }
  }

  std::mutex devM_;
  std::shared_ptr<SoundStream> dev_;
  std::atomic<bool> open_{false};
  std::atomic<LONG> lateStarts_{0};
  std::atomic<bool> live_{false};
  std::atomic<bool> ahead_{false};
  unsigned rate_ = 0, channels_ = 0;
  unsigned devRate_ = 0;  // the rate the server's stream was opened with
  double resamplePos_ = 0;  // next output frame's place in the input, across buffers
  std::vector<int16_t> lastFrame_;
  std::atomic<LONG> volume_{0};
  std::vector<int16_t> scratch_;
  std::uint64_t written_ = 0;
  REFERENCE_TIME nextTime_ = 0;  // where a sample without times starts
  // Sound written for the watcher, until it is heard; timed once the
  // server plays it.
  struct Unheard {
    std::vector<int16_t> pcm;
    LONGLONG mediaStart = -1, mediaStop = -1;
    std::int64_t heardAtNs = -1, queuedUs = 0;
    bool fresh = false;
  };
  std::deque<Unheard> unheard_;
  bool fresh_ = true;  // the next sound written is the first since a start or a flush

  std::mutex clockM_;
  // What was written since the start or the last flush, oldest first.
  struct Written {
    std::size_t bytes;
    REFERENCE_TIME t0, t1;
  };
  std::deque<Written> blocks_;
  std::size_t keptBytes_ = 0;
  std::size_t frameBytes_ = 0, bytesPerSecond_ = 0;  // of the server's stream
  bool heard_ = false;  // heardTime_ was playing at heardAt_ (system time)
  REFERENCE_TIME heardTime_ = 0, heardAt_ = 0;
  REFERENCE_TIME resumesAt_ = -1;  // where the sound goes on after the server ran dry, while it waits
  REFERENCE_TIME offset_ = 0, last_ = 0;
  REFERENCE_TIME holdSince_ = -1;
  REFERENCE_TIME polledAt_ = 0;
};

}  // namespace

HRESULT CreatePulseAudioRenderer(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  auto* r = new PulseAudioRenderer(outer);
  r->NonDelegatingAddRef();
  HRESULT hr = r->NonDelegatingQueryInterface(riid, ppv);
  r->NonDelegatingRelease();
  return hr;
}

void SetPlayedSoundObserver(PlayedSoundObserver observer) {
  std::lock_guard<std::mutex> lock(g_soundObserverLock);
  g_soundObserver = std::move(observer);
  g_soundObserved = static_cast<bool>(g_soundObserver);
}

#include "av_sync.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace avsync {
namespace {

// The watch's sink and what it records of it: mono at the sink's own rate,
// so that the server only mixes the channels down.
constexpr unsigned kRate = 48000;
// How often the server hands the sink's sound on, at most; the sink's
// latency is left as it is (a record stream that asked for a latency would
// set the sink's).
constexpr std::uint64_t kFragmentUs = 10000;

std::int64_t RealNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A context of its own on a threaded main loop. Calls that wait take the
// loop's lock; they end when the server answers or the connection fails.
struct Connection {
  pa_threaded_mainloop* ml = nullptr;
  pa_context* ctx = nullptr;

  struct Locked {
    explicit Locked(pa_threaded_mainloop* m) : m_(m) { pa_threaded_mainloop_lock(m_); }
    ~Locked() { pa_threaded_mainloop_unlock(m_); }
    pa_threaded_mainloop* m_;
  };

  // "" or why not.
  std::string Open(const char* name) {
    ml = pa_threaded_mainloop_new();
    if (!ml || pa_threaded_mainloop_start(ml) < 0) return "no PulseAudio main loop";
    Locked lock(ml);
    ctx = pa_context_new(pa_threaded_mainloop_get_api(ml), name);
    if (!ctx) return "no PulseAudio context";
    pa_context_set_state_callback(ctx, &Connection::Signal, ml);
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return Why("no PulseAudio server");
    for (;;) {
      const pa_context_state_t st = pa_context_get_state(ctx);
      if (st == PA_CONTEXT_READY) return {};
      if (!PA_CONTEXT_IS_GOOD(st)) return Why("no PulseAudio server");
      pa_threaded_mainloop_wait(ml);
    }
  }
  // With the lock held: waits for the operation's end, then drops it.
  bool Wait(pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)))
      pa_threaded_mainloop_wait(ml);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
  }
  // With the lock held: connects `s` (already set to signal the loop) and
  // waits until it is ready.
  bool Ready(pa_stream* s) {
    for (;;) {
      const pa_stream_state_t st = pa_stream_get_state(s);
      if (st == PA_STREAM_READY) return true;
      if (!PA_STREAM_IS_GOOD(st)) return false;
      pa_threaded_mainloop_wait(ml);
    }
  }
  std::string Why(const std::string& what) const {
    return what + ": " + pa_strerror(ctx ? pa_context_errno(ctx) : PA_ERR_UNKNOWN);
  }
  void Close() {
    if (!ml) return;
    if (ctx) {
      Locked lock(ml);
      pa_context_set_state_callback(ctx, nullptr, nullptr);
      pa_context_disconnect(ctx);
      pa_context_unref(ctx);
      ctx = nullptr;
    }
    pa_threaded_mainloop_stop(ml);
    pa_threaded_mainloop_free(ml);
    ml = nullptr;
  }
  static void Signal(pa_context*, void* ml) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ml), 0); }
  static void SignalStream(pa_stream*, void* ml) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(ml), 0);
  }
};

std::atomic<int> g_sinks{0};

}  // namespace

int MeanLuma(const RenderedPicture& p) {
  int step = 1, first = 0;
  if (p.subtype == MEDIASUBTYPE_YUY2 || p.subtype == MEDIASUBTYPE_YVYU) step = 2;
  else if (p.subtype == MEDIASUBTYPE_UYVY) step = 2, first = 1;
  else if (p.subtype != MEDIASUBTYPE_YV12) return -1;
  long sum = 0, n = 0;
  for (int gy = 1; gy < 8; ++gy)
    for (int gx = 1; gx < 8; ++gx) {
      const std::size_t at = static_cast<std::size_t>(p.height * gy / 8) * p.pitch +
                             static_cast<std::size_t>(p.width * gx / 8) * step + first;
      if (at >= p.size) continue;
      sum += p.data[at];
      ++n;
    }
  return n ? static_cast<int>(sum / n) : -1;
}

// The sink, its monitor's record stream, and when the monitor's first
// sample plays.
struct Watch::Ear {
  static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  Connection c;
  uint32_t module = PA_INVALID_INDEX;
  pa_stream* rec = nullptr;
  std::int64_t origin = kNone;  // monotonic ns
  std::int64_t fresh = 0;  // reports count until then
  std::int64_t frames = 0;  // read so far
  Watch* watch = nullptr;

  static void Loaded(pa_context*, uint32_t index, void* self) {
    auto* me = static_cast<Ear*>(self);
    me->module = index;
    pa_threaded_mainloop_signal(me->c.ml, 0);
  }
  static void Done(pa_context*, int, void* self) { pa_threaded_mainloop_signal(static_cast<Ear*>(self)->c.ml, 0); }
  // The moment the record stream's first sample plays, by one report: the
  // server's write index into the stream is the sound the monitor handed
  // on, and the sink plays the end of what it has mixed (which the monitor
  // had) after the sink's latency.
  static void Timed(pa_stream* s, int ok, void* self) {
    auto* me = static_cast<Ear*>(self);
    const pa_timing_info* t = ok ? pa_stream_get_timing_info(s) : nullptr;
    if (t && !t->write_index_corrupt && NowNs() < me->fresh) {
      const std::int64_t at = static_cast<std::int64_t>(t->timestamp.tv_sec) * 1000000000 +
                              static_cast<std::int64_t>(t->timestamp.tv_usec) * 1000 + (NowNs() - RealNs());
      const std::int64_t o = at + static_cast<std::int64_t>(t->sink_usec) * 1000 -
                             static_cast<std::int64_t>(t->source_usec) * 1000 -
                             t->write_index / 2 * 1000000000 / kRate;
      me->origin = std::min(me->origin, o);
    }
    pa_threaded_mainloop_signal(me->c.ml, 0);
  }
  static void Read(pa_stream* s, std::size_t, void* self) {
    auto* me = static_cast<Ear*>(self);
    for (;;) {
      const void* data = nullptr;
      std::size_t n = 0;
      if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;
      const std::size_t frames = n / 2;
      // A hole is silence.
      static const std::vector<std::int16_t> kQuiet(kRate / 10);
      const std::int64_t at = me->origin + me->frames * 1000000000 / kRate;
      if (data) {
        me->watch->OnSound(static_cast<const std::int16_t*>(data), frames, at, kRate);
      } else {
        for (std::size_t done = 0; done < frames; done += kQuiet.size())
          me->watch->OnSound(kQuiet.data(), std::min(kQuiet.size(), frames - done),
                             at + static_cast<std::int64_t>(done) * 1000000000 / kRate, kRate);
      }
      me->frames += static_cast<std::int64_t>(frames);
      pa_stream_drop(s);
    }
  }

  // With the loop's lock: a new sink and its monitor's record stream, timed.
  // "" or why not; `origin` stays kNone on a server too slow to time it.
  std::string Listen(const std::string& sink) {
    // A new null sink mixes two seconds ahead as it is loaded, and nothing
    // more until those played: reports from before then hold none of it
    // back. So they count only that soon after the load was asked for.
    fresh = NowNs() + 1500000000;
    const std::string args = "sink_name=" + sink + " rate=" + std::to_string(kRate);
    c.Wait(pa_context_load_module(c.ctx, "module-null-sink", args.c_str(), &Ear::Loaded, this));
    if (module == PA_INVALID_INDEX) return c.Why("no null sink of its own");
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    rec = pa_stream_new(c.ctx, "monitor", &format, nullptr);
    if (!rec) return c.Why("no record stream");
    pa_stream_set_state_callback(rec, &Connection::SignalStream, c.ml);
    pa_buffer_attr attr{};
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUs, &format));
    const std::string monitor = sink + ".monitor";
    if (pa_stream_connect_record(rec, monitor.c_str(), &attr, PA_STREAM_DONT_MOVE) < 0 || !c.Ready(rec))
      return c.Why("the sink's monitor does not record");
    // Nothing plays on the new sink yet, and nothing rewinds it.
    for (int k = 0; k < 3; ++k) c.Wait(pa_stream_update_timing_info(rec, &Ear::Timed, this));
    return {};
  }
  std::string Open(const std::string& sink) {
    if (std::string why = c.Open("av-sync watch"); !why.empty()) return why;
    Connection::Locked lock(c.ml);
    for (int attempt = 0; attempt < 3 && origin == kNone; ++attempt) {
      if (std::string why = Listen(sink); !why.empty()) return why;
      if (origin == kNone) Unlisten();
    }
    if (origin == kNone) return "the sound server was too slow to time the sink's monitor";
    pa_stream_set_read_callback(rec, &Ear::Read, this);
    // Sound that came meanwhile.
    Read(rec, 0, this);
    return {};
  }
  // With the loop's lock.
  void Unlisten() {
    if (rec) {
      pa_stream_set_read_callback(rec, nullptr, nullptr);
      pa_stream_set_state_callback(rec, nullptr, nullptr);
      pa_stream_disconnect(rec);
      pa_stream_unref(rec);
      rec = nullptr;
    }
    if (module != PA_INVALID_INDEX && PA_CONTEXT_IS_GOOD(pa_context_get_state(c.ctx)))
      c.Wait(pa_context_unload_module(c.ctx, module, &Ear::Done, this));
    module = PA_INVALID_INDEX;
  }
  void Close() {
    if (c.ml) {
      Connection::Locked lock(c.ml);
      Unlisten();
    }
    c.Close();
  }
  std::int64_t HeardTo() const {
    Connection::Locked lock(c.ml);
    return origin + frames * 1000000000 / kRate;
  }
};

Watch::Watch() : ear_(std::make_unique<Ear>()) {
  Restart();
  sink_ = "corvane_watch_" + std::to_string(getpid()) + "_" + std::to_string(g_sinks++);
  ear_->watch = this;
  error_ = ear_->Open(sink_);
  if (error_.empty()) {
    if (const char* old = std::getenv("PULSE_SINK")) hadSink_ = true, oldSink_ = old;
    setenv("PULSE_SINK", sink_.c_str(), 1);
  }
  SetRenderedPictureObserver([this](const RenderedPicture& p) { OnPicture(p); });
}

Watch::~Watch() {
  SetRenderedPictureObserver({});
  if (error_.empty()) {
    if (hadSink_) setenv("PULSE_SINK", oldSink_.c_str(), 1);
    else unsetenv("PULSE_SINK");
  }
  ear_->Close();
}

void Watch::Restart() {
  std::lock_guard<std::mutex> lock(m_);
  flashes_.clear();
  pictures_ = 0;
  from_ = NowNs();
  until_ = std::numeric_limits<std::int64_t>::max();
}

void Watch::Hold() {
  std::lock_guard<std::mutex> lock(m_);
  until_ = NowNs();
}

std::vector<std::int64_t> Watch::Flashes() const {
  std::lock_guard<std::mutex> lock(m_);
  return flashes_;
}
std::vector<std::int64_t> Watch::Beeps() const {
  const std::int64_t now = NowNs();
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::int64_t> out;
  for (const std::int64_t at : beeps_)
    if (Counts(at) && at <= now) out.push_back(at);
  return out;
}
int Watch::Pictures() const {
  std::lock_guard<std::mutex> lock(m_);
  return pictures_;
}

bool Watch::HeardAll() const {
  if (!error_.empty()) return true;
  std::int64_t until = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    until = until_;
  }
  return ear_->HeardTo() >= std::min(until, NowNs());
}

void Watch::OnPicture(const RenderedPicture& p) {
  const std::int64_t at = NowNs();
  const int y = MeanLuma(p);
  std::lock_guard<std::mutex> lock(m_);
  const bool bright = y > 128;
  if (Counts(at)) {
    ++pictures_;
    if (bright && !bright_) flashes_.push_back(at);
  }
  bright_ = bright;
}

void Watch::OnSound(const std::int16_t* pcm, std::size_t frames, std::int64_t at, unsigned rate) {
  std::lock_guard<std::mutex> lock(m_);
  // A beep starts with a loud sample after at least 0.3 s of quiet; its
  // 1 kHz tone is quiet only for a sample or two at its zero crossings.
  const long quietBefore = static_cast<long>(rate) * 3 / 10;
  for (std::size_t i = 0; i < frames; ++i) {
    if (std::abs(static_cast<int>(pcm[i])) > 1000) {
      const std::int64_t when = at + static_cast<std::int64_t>(i) * 1000000000 / rate;
      if (quietFrames_ >= quietBefore) beeps_.push_back(when);
      quietFrames_ = 0;
    } else {
      ++quietFrames_;
    }
  }
}

// ---- LowLatencyClient ----

struct LowLatencyClient::Stream {
  Connection c;
  pa_stream* s = nullptr;
  std::vector<std::uint8_t> zeros;

  static void Write(pa_stream* s, std::size_t n, void* self) {
    auto* me = static_cast<Stream*>(self);
    if (me->zeros.size() < n) me->zeros.assign(n, 0);
    pa_stream_write(s, me->zeros.data(), n, nullptr, 0, PA_SEEK_RELATIVE);
  }
  std::string Open(const std::string& sink, unsigned latencyMs) {
    if (std::string why = c.Open("low-latency client"); !why.empty()) return why;
    Connection::Locked lock(c.ml);
    const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
    s = pa_stream_new(c.ctx, "silence", &format, nullptr);
    if (!s) return c.Why("no playback stream");
    pa_stream_set_state_callback(s, &Connection::SignalStream, c.ml);
    pa_stream_set_write_callback(s, &Stream::Write, this);
    pa_buffer_attr attr{};
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(latencyMs * 1000ULL, &format));
    if (pa_stream_connect_playback(s, sink.c_str(), &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0 ||
        !c.Ready(s))
      return c.Why("the silence does not play");
    // Such a program has played a while: a sink that sat idle has played
    // out what it ran ahead, and the silence is heard at its latency.
    const pa_usec_t steady = std::max<pa_usec_t>(4ULL * latencyMs * 1000, 60000);
    const std::int64_t until = NowNs() + 5000000000LL;
    auto signal = [](pa_stream*, int, void* m) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(m), 0); };
    for (;;) {
      if (!c.Wait(pa_stream_update_timing_info(s, signal, c.ml))) return c.Why("the silence has no timing");
      const pa_timing_info* t = pa_stream_get_timing_info(s);
      pa_usec_t latency = 0;
      int negative = 0;
      if (t && t->playing && pa_stream_get_latency(s, &latency, &negative) == 0 && latency <= steady) return {};
      if (NowNs() > until) return "the silence is not heard at its latency after 5 s";
      pa_threaded_mainloop_unlock(c.ml);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pa_threaded_mainloop_lock(c.ml);
    }
  }
  void Close() {
    if (c.ml && s) {
      Connection::Locked lock(c.ml);
      pa_stream_set_write_callback(s, nullptr, nullptr);
      pa_stream_set_state_callback(s, nullptr, nullptr);
      pa_stream_disconnect(s);
      pa_stream_unref(s);
      s = nullptr;
    }
    c.Close();
  }
};

LowLatencyClient::LowLatencyClient(const std::string& sink, unsigned latencyMs) : s_(std::make_unique<Stream>()) {
  error_ = s_->Open(sink, latencyMs);
}
LowLatencyClient::~LowLatencyClient() { s_->Close(); }

// The server's process, by the credentials of its socket's other end.
ServerStall::ServerStall(int ms) {
  const char* server = std::getenv("PULSE_SERVER");
  std::string path = server ? server : "";
  if (path.rfind("unix:", 0) == 0) path = path.substr(5);
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    error_ = "no PulseAudio socket in PULSE_SERVER";
    return;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ucred peer{};
  socklen_t len = sizeof peer;
  const bool known = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid > 0;
  if (fd >= 0) close(fd);
  if (!known || kill(peer.pid, 0) != 0) {
    error_ = "the PulseAudio server's process cannot be signalled: " + std::string(std::strerror(errno));
    return;
  }
  const pid_t pid = peer.pid;
  child_ = fork();
  if (child_ == 0) {
    kill(pid, SIGSTOP);
    const timespec hold{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&hold, nullptr);
    kill(pid, SIGCONT);
    _exit(0);
  }
  if (child_ < 0) error_ = "no child to hold the server";
}

bool ServerStall::Over() {
  if (child_ <= 0) return true;
  if (waitpid(child_, nullptr, WNOHANG) == child_) child_ = -1;
  return child_ <= 0;
}

ServerStall::~ServerStall() {
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

}  // namespace avsync

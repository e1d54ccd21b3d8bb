// Sound beside pictures, measured where they come out. The test media
// flashes its pictures white and beeps at 1 kHz at the start of every
// second (tests/media/flashbeep.sh): the flash is seen when the video
// renderer takes its first white picture, the beep is heard when its first
// loud sample plays at the sound server's sink. Each flash is paired with
// the beep nearest to it; events a second apart in the media give the pace,
// counted in order from where the watch was (re)started.
//
// The sound is heard at a null sink of the watch's own: the watch loads it
// on the sound server, points the process's new playback streams at it
// (PULSE_SINK), and records its monitor. Tests that run side by side on one
// server so never hear each other. A new sink sits idle, as a sink nobody
// played to for a while does: it plays its silence up to two seconds ahead.
//
// When a recorded sample played: a null sink plays on the monotonic clock
// without a break, so sample n of the monitor plays at a fixed moment plus
// n / rate. The moment is taken from the server's timing reports before
// anything plays on the sink. Later reports do not serve: the monitor's
// reported latency leaves out the sound the server holds back in case the
// sink rewinds (up to the sink's whole latency), so the stream's latency
// is off by as much as that, and by a rewind that reaches back past it.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/renderers.h"

namespace avsync {

inline std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Mean luma of a grid over the picture (0..255), -1 for a layout not known.
int MeanLuma(const RenderedPicture& p);

// Installs itself as the video renderers' observer for its lifetime (one at
// a time) and hears its own sink. It counts what happens from its
// (re)start on: pictures taken from then, sound played from then.
class Watch {
 public:
  Watch();
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // "" when it hears its sink, else why not.
  const std::string& Error() const { return error_; }
  // The sink's name: the process's playback streams opened from now on play
  // to it.
  const std::string& Sink() const { return sink_; }

  // Forgets what was seen and heard and counts from now (a seek starts the
  // count again).
  void Restart();
  // Counts nothing that happens from now on, until the next start.
  void Hold();
  // Monotonic nanoseconds of each flash seen and each beep heard so far
  // (the server may hand a sink's sound on before it plays).
  std::vector<std::int64_t> Flashes() const;
  std::vector<std::int64_t> Beeps() const;
  int Pictures() const;
  // True once what the sink played up to the hold (or up to now, when not
  // held) has reached the watch: the server hands its sink's sound on in
  // pieces, up to a couple of seconds after it played.
  bool HeardAll() const;

 private:
  struct Ear;
  bool Counts(std::int64_t at) const { return at >= from_ && at <= until_; }
  void OnPicture(const RenderedPicture& p);
  // `frames` mono samples of the sink, the first of them played at `at`.
  void OnSound(const std::int16_t* pcm, std::size_t frames, std::int64_t at, unsigned rate);

  std::string error_, sink_;
  std::unique_ptr<Ear> ear_;
  std::string oldSink_;
  bool hadSink_ = false;

  mutable std::mutex m_;
  std::vector<std::int64_t> flashes_;
  std::vector<std::int64_t> beeps_;  // every one, counted or not
  int pictures_ = 0;
  std::int64_t from_ = 0, until_ = 0;
  std::int64_t heardTo_ = std::numeric_limits<std::int64_t>::min();  // the end of the sound had so far
  bool bright_ = false;
  long quietFrames_ = 1L << 30;
};

// Another program on the sink that keeps it at a low latency, as a voice or
// a music program does: it plays silence with `latencyMs` of latency, as
// `pacat --latency-msec=20 < /dev/zero` does, until it is destroyed.
class LowLatencyClient {
 public:
  explicit LowLatencyClient(const std::string& sink, unsigned latencyMs = 20);
  ~LowLatencyClient();
  LowLatencyClient(const LowLatencyClient&) = delete;
  LowLatencyClient& operator=(const LowLatencyClient&) = delete;
  // "" when it plays, else why not.
  const std::string& Error() const { return error_; }

 private:
  struct Stream;
  std::string error_;
  std::unique_ptr<Stream> s_;
};

// The sound server held up for `ms`, as a busy machine holds it: its
// process is stopped and then let go (by a child of the caller's, so that
// it goes on even if the caller ends meanwhile). The sink then renders what
// it missed at once, as a sound card plays on without the server: a stream
// whose queue is shorter than the hold runs dry. Starts at once; the
// destructor waits for the end.
class ServerStall {
 public:
  explicit ServerStall(int ms);
  ~ServerStall();
  ServerStall(const ServerStall&) = delete;
  ServerStall& operator=(const ServerStall&) = delete;
  // "" when the server was held, else why not.
  const std::string& Error() const { return error_; }
  // True once the server goes on again.
  bool Over();

 private:
  std::string error_;
  int child_ = -1;
};

// Wall seconds per media second over events one media second apart, in
// order (none missed: a missed one is a picture not shown or sound not
// played, and shows as a slower pace).
inline double Pace(const std::vector<std::int64_t>& at) {
  if (at.size() < 2) return 0;
  return static_cast<double>(at.back() - at.front()) / 1e9 / static_cast<double>(at.size() - 1);
}

// Each flash against the beep nearest to it (within half a second), in ms:
// positive when the picture comes after its sound. `unpaired` counts the
// flashes without a beep.
inline std::vector<double> Offsets(const std::vector<std::int64_t>& flashes, const std::vector<std::int64_t>& beeps,
                                   int* unpaired = nullptr) {
  std::vector<double> out;
  int alone = 0;
  for (const std::int64_t f : flashes) {
    std::int64_t best = -1;
    for (const std::int64_t b : beeps)
      if (best < 0 || std::llabs(f - b) < std::llabs(f - best)) best = b;
    if (best >= 0 && std::llabs(f - best) < 500000000) out.push_back(static_cast<double>(f - best) / 1e6);
    else ++alone;
  }
  if (unpaired) *unpaired = alone;
  return out;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
inline double Largest(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::abs(x));
  return m;
}

inline std::string Show(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(x)));
  return s;
}

}  // namespace avsync

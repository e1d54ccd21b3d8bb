// Sound beside pictures, measured on what the program plays. The test media
// flashes its pictures white and beeps at 1 kHz at the start of every
// second (tests/media/flashbeep.sh): the flash is seen when the video
// renderer takes its first white picture, the beep is heard when the sound
// server's own timing says its first loud sample played. Each flash is paired
// with the beep nearest to it; events a second apart in the media give the
// pace, counted in order from where the watch was (re)started.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
inline int MeanLuma(const RenderedPicture& p) {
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

// Installs itself as the renderers' observer for its lifetime (one at a
// time). It counts what happens from its (re)start on: pictures taken from
// then, sound heard from then (the renderer tells of sound once it was heard,
// some time after).
class Watch {
 public:
  Watch() {
    Restart();
    SetRenderedPictureObserver([this](const RenderedPicture& p) { OnPicture(p); });
    SetPlayedSoundObserver([this](const PlayedSound& s) { OnSound(s); });
  }
  ~Watch() {
    SetRenderedPictureObserver({});
    SetPlayedSoundObserver({});
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Forgets what was seen and heard and counts from now (a seek starts the
  // count again).
  void Restart() {
    std::lock_guard<std::mutex> lock(m_);
    flashes_.clear();
    beeps_.clear();
    pictures_ = 0;
    from_ = NowNs();
    until_ = std::numeric_limits<std::int64_t>::max();
  }
  // Counts nothing that happens from now on, until the next start (sound
  // heard before now may still be told).
  void Hold() {
    std::lock_guard<std::mutex> lock(m_);
    until_ = NowNs();
  }
  // Monotonic nanoseconds of each flash seen and each beep heard.
  std::vector<std::int64_t> Flashes() const {
    std::lock_guard<std::mutex> lock(m_);
    return flashes_;
  }
  std::vector<std::int64_t> Beeps() const {
    std::lock_guard<std::mutex> lock(m_);
    return beeps_;
  }
  int Pictures() const {
    std::lock_guard<std::mutex> lock(m_);
    return pictures_;
  }

 private:
  bool Counts(std::int64_t at) const { return at >= from_ && at <= until_; }
  void OnPicture(const RenderedPicture& p) {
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
  void OnSound(const PlayedSound& s) {
    if (!s.pcm || s.channels == 0 || s.rate == 0) return;
    std::lock_guard<std::mutex> lock(m_);
    // Nothing heard between two pieces is quiet too; sound after a start or
    // a flush begins afresh (a seek may cut a beep short just before the
    // next one).
    if (s.fresh)
      quietFrames_ = 1L << 30;
    else if (lastEnd_ > 0 && s.heardAtNs > lastEnd_)
      quietFrames_ += static_cast<long>((s.heardAtNs - lastEnd_) * static_cast<std::int64_t>(s.rate) / 1000000000);
    lastEnd_ = s.heardAtNs + static_cast<std::int64_t>(s.frames) * 1000000000 / s.rate;
    // A beep starts with a loud sample after at least 0.3 s of quiet; its
    // 1 kHz tone is quiet only for a sample or two at its zero crossings.
    const long quietBefore = static_cast<long>(s.rate) * 3 / 10;
    for (std::size_t i = 0; i < s.frames; ++i) {
      if (std::abs(static_cast<int>(s.pcm[i * s.channels])) > 1000) {
        const std::int64_t at = s.heardAtNs + static_cast<std::int64_t>(i) * 1000000000 / s.rate;
            if (quietFrames_ >= quietBefore && Counts(at)) beeps_.push_back(at);
        quietFrames_ = 0;
      } else {
        ++quietFrames_;
      }
    }
  }

  mutable std::mutex m_;
  std::vector<std::int64_t> flashes_, beeps_;
  int pictures_ = 0;
  std::int64_t from_ = 0, until_ = 0, lastEnd_ = 0;
  bool bright_ = false;
  long quietFrames_ = 1L << 30;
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

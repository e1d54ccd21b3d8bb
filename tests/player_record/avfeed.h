// The generated A/V as the box's frame records (u32 time stamp in ms, then
// the frame bytes), looped with continuing time stamps: 40 ms per picture,
// 32 ms per AAC frame (or another picture and sound rate).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "testmedia/testmedia.h"

namespace avfeed {

struct Record {
  bool video;
  std::uint32_t ts;
  std::vector<std::uint8_t> bytes;  // the whole record, time stamp included
};

inline std::vector<std::uint8_t> MakeRecord(std::uint32_t ts, const std::vector<std::uint8_t>& frame) {
  std::vector<std::uint8_t> r(4 + frame.size());
  for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(ts >> (8 * i));
  std::memcpy(r.data() + 4, frame.data(), frame.size());
  return r;
}

// Records of `seconds` of the given pictures and sound frames, looped, in
// time-stamp order (video first on a tie), starting at startMs; no sound
// frames give video alone. The box stamps each in whole milliseconds on one
// clock: `fps` pictures a second, sound frames of 1024 samples at `rate`.
inline std::vector<Record> StreamOf(double seconds, const std::vector<std::vector<std::uint8_t>>& aus,
                                    const std::vector<std::vector<std::uint8_t>>& frames, std::uint32_t startMs = 0,
                                    int fps = 25, int rate = 32000) {
  std::vector<Record> out;
  if (aus.empty() || fps <= 0 || rate <= 0) return out;
  const bool withAudio = !frames.empty();
  const auto nv = static_cast<std::size_t>(seconds * fps + 0.5);
  const auto na = withAudio ? static_cast<std::size_t>(seconds * rate / 1024 + 0.5) : 0;
  std::size_t i = 0, j = 0;
  while (i < nv || j < na) {
    const std::uint32_t tv = startMs + static_cast<std::uint32_t>(i * 1000 / static_cast<std::size_t>(fps));
    const std::uint32_t ta = startMs + static_cast<std::uint32_t>(j * 1024000 / static_cast<std::size_t>(rate));
    if (i < nv && (j >= na || tv <= ta)) {
      out.push_back({true, tv, MakeRecord(tv, aus[i % aus.size()])});
      ++i;
    } else {
      out.push_back({false, ta, MakeRecord(ta, frames[j % frames.size()])});
      ++j;
    }
  }
  return out;
}

// Records of `seconds` of pictures coded out of the order they show
// (B-frames), looped, and of the sound frames from startMs: each picture
// stamped with its own time, as a box stamps them, and sent in its coding
// order, 40 ms apart, never after the sound of its moment. `ts` is when a
// record is sent, not its stamp.
inline std::vector<Record> TimedStreamOf(double seconds, const std::vector<testmedia::TimedUnit>& units,
                                         const std::vector<std::vector<std::uint8_t>>& frames,
                                         std::uint32_t startMs = 0) {
  std::vector<Record> out;
  if (units.empty()) return out;
  // How far a unit's coding slot lies behind its own time at most: the
  // sound is sent that much later.
  std::uint32_t lead = 0;
  for (std::size_t i = 0; i < units.size(); ++i)
    if (i * 40 > units[i].ms) lead = std::max<std::uint32_t>(lead, static_cast<std::uint32_t>(i * 40 - units[i].ms));
  const auto period = static_cast<std::uint32_t>(units.size() * 40);
  const auto nv = static_cast<std::size_t>(seconds * 25 + 0.5);
  const auto na = frames.empty() ? 0 : static_cast<std::size_t>(seconds * 1000 / 32 + 0.5);
  std::size_t i = 0, j = 0;
  while (i < nv || j < na) {
    const std::uint32_t sv = startMs + static_cast<std::uint32_t>(i * 40);
    const std::uint32_t ta = startMs + static_cast<std::uint32_t>(j * 32);
    if (i < nv && (j >= na || sv <= ta + lead)) {
      const auto& u = units[i % units.size()];
      const std::uint32_t stamp = startMs + static_cast<std::uint32_t>(i / units.size()) * period + u.ms;
      out.push_back({true, sv, MakeRecord(stamp, u.bytes)});
      ++i;
    } else {
      out.push_back({false, ta + lead, MakeRecord(ta, frames[j % frames.size()])});
      ++j;
    }
  }
  return out;
}

// The records less those of one kind (video or not) stamped from `from` up to
// `to`: what a stream lost on the way.
inline std::vector<Record> Without(std::vector<Record> records, bool video, std::uint32_t from, std::uint32_t to) {
  std::vector<Record> out;
  for (auto& r : records)
    if (r.video != video || r.ts < from || r.ts >= to) out.push_back(std::move(r));
  return out;
}

// The generated stream: `seconds` of the pictures of `video` and (unless
// withAudio is false) the generated sound, starting at startMs.
inline std::vector<Record> Stream(double seconds, bool withAudio = true, std::uint32_t startMs = 0,
                                  const char* video = testmedia::kVideo720) {
  const auto aus = testmedia::AccessUnitsOf(testmedia::MediaPath(video));
  const auto frames = withAudio ? testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac))
                                : std::vector<std::vector<std::uint8_t>>{};
  if (withAudio && frames.empty()) return {};
  return StreamOf(seconds, aus, frames, startMs);
}

inline unsigned TimeStamp(const std::uint8_t* r) {
  return r[0] | (r[1] << 8) | (r[2] << 16) | (static_cast<unsigned>(r[3]) << 24);
}

}  // namespace avfeed

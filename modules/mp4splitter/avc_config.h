// The avcC record (ISO/IEC 14496-15) of an H.264 track: NAL length size and
// parameter sets. Every length is checked before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AvcConfig {
  int nalLengthSize = 4;
  std::vector<std::vector<uint8_t>> parameterSets;  // SPS then PPS, without lengths
};

// False when the record is short or inconsistent.
bool ParseAvcConfig(const uint8_t* data, std::size_t len, AvcConfig* out);

// Rewrites one access unit of `lengthSize`-prefixed NAL units into 4-byte
// prefixes, with `prefix` units in front. False (and `out` untouched beyond
// `cap`) when a length runs past the input or the result does not fit.
bool RewriteAccessUnit(const uint8_t* in, std::size_t len, int lengthSize,
                       const std::vector<std::vector<uint8_t>>* prefix, uint8_t* out, std::size_t cap,
                       std::size_t* written);

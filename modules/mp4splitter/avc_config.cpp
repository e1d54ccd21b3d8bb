/*
 * Reads the NAL length size and parameter sets from an avcC record, and repacks access units to
 * 4-byte lengths. The caller carries the parsed values from the first step to the second, where
 * Put writes each unit within the capacity.
 */
#include "avc_config.h"

#include <cstring>

bool ParseAvcConfig(const uint8_t* d, std::size_t len, AvcConfig* out) {
  // Seven bytes is the least a record can hold: five fixed ones, an SPS count and a PPS count.
  if (!d || len < 7 || d[0] != 1) return false;
  AvcConfig c;
  c.nalLengthSize = (d[4] & 3) + 1;
  if (c.nalLengthSize == 3) return false;
  std::size_t pos = 5;
  for (int kind = 0; kind < 2; ++kind) {
    if (pos >= len) return false;
    // The SPS count is only the low five bits of its byte (0xE1 means one set); the PPS count
    // fills its byte.
    int count = kind == 0 ? (d[pos] & 0x1F) : d[pos];
    ++pos;
    for (int i = 0; i < count; ++i) {
      if (len - pos < 2) return false;
      std::size_t n = (std::size_t(d[pos]) << 8) | d[pos + 1];
      pos += 2;
      if (n == 0 || len - pos < n) return false;
      c.parameterSets.emplace_back(d + pos, d + pos + n);
      pos += n;
    }
  }
  *out = std::move(c);
  return true;
}

namespace {
bool Put(uint8_t* out, std::size_t cap, std::size_t* at, const uint8_t* unit, std::size_t n) {
  // Subtracting from cap cannot wrap because *at never passes cap, whereas adding to n could.
  if (n > 0xFFFFFFFFu || cap - *at < 4 || cap - *at - 4 < n) return false;
  out[(*at)++] = uint8_t(n >> 24);
  out[(*at)++] = uint8_t(n >> 16);
  out[(*at)++] = uint8_t(n >> 8);
  out[(*at)++] = uint8_t(n);
  std::memcpy(out + *at, unit, n);
  *at += n;
  return true;
}
}  // namespace

bool RewriteAccessUnit(const uint8_t* in, std::size_t len, int lengthSize,
                       const std::vector<std::vector<uint8_t>>* prefix, uint8_t* out, std::size_t cap,
                       std::size_t* written) {
  if (lengthSize < 1 || lengthSize > 4) return false;
  std::size_t at = 0;
  if (prefix)
    for (auto& u : *prefix)
      if (!Put(out, cap, &at, u.data(), u.size())) return false;
  std::size_t pos = 0;
  while (pos < len) {
    if (len - pos < std::size_t(lengthSize)) return false;
    std::size_t n = 0;
    // Big-endian: with 2-byte lengths, 01 02 gives 258.
    for (int i = 0; i < lengthSize; ++i) n = (n << 8) | in[pos + i];
    pos += lengthSize;
    if (n > len - pos) return false;
    if (n && !Put(out, cap, &at, in + pos, n)) return false;
    pos += n;
  }
  *written = at;
  return true;
}

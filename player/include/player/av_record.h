// AV_RECORD: one frame as the network library's A/V callback hands it over
// and as the player's rings, its recorder and its decode threads keep it.
//
//   off  len  field
//     0    4  time stamp, ms, little-endian
//     4    n  the frame's bytes (a video record: every piece of one frame)
//
// Header-only, so that the network library writes the same record the
// player reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct AV_RECORD_HEADER {
  std::uint32_t stamp;
};
static_assert(sizeof(AV_RECORD_HEADER) == 4);
constexpr std::size_t AV_RECORD_HEADER_BYTES = sizeof(AV_RECORD_HEADER);

// The caller holds at least AV_RECORD_HEADER_BYTES at rec.
inline std::uint32_t AvRecordStamp(const std::uint8_t* rec) {
  std::uint32_t v;
  std::memcpy(&v, rec, sizeof v);
  return v;
}
inline void AvRecordSetStamp(std::uint8_t* rec, std::uint32_t stamp) {
  std::memcpy(rec, &stamp, sizeof stamp);
}
// The frame's bytes of a record of len bytes (none for a shorter one).
inline const std::uint8_t* AvRecordData(const std::uint8_t* rec) { return rec + AV_RECORD_HEADER_BYTES; }
inline std::size_t AvRecordDataLen(std::size_t len) {
  return len > AV_RECORD_HEADER_BYTES ? len - AV_RECORD_HEADER_BYTES : 0;
}

// AV_RECORD: one frame as the network library's A/V callback hands it over
// and as the player's rings, its recorder, its time-shift store and its
// decode threads keep it.
//
//   off  len  field
//     0    4  time stamp, ms, little-endian
//     4    n  the frame's bytes (a video record: every piece of one frame)
//
// Where records are kept in a row (the rings, the time-shift file) each is
// preceded by its length, AV_RECORD_LEN:
//
//   off  len  field
//     0    4  L, the record's length (header included), little-endian
//     4    L  the record
//
// The rings then pad to a multiple of 4; the file does not.
//
// Header-only, so that the network library writes the same record the
// player reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit little-endian words of the record and its length.
inline std::uint32_t AvLoadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline void AvStoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

struct AV_RECORD_HEADER {
  std::uint32_t stamp;
};
static_assert(sizeof(AV_RECORD_HEADER) == 4);
constexpr std::size_t AV_RECORD_HEADER_BYTES = sizeof(AV_RECORD_HEADER);

// The length word in front of a record kept in a row.
constexpr std::size_t AV_RECORD_LEN_BYTES = 4;

// The caller holds at least AV_RECORD_HEADER_BYTES at rec.
inline std::uint32_t AvRecordStamp(const std::uint8_t* rec) { return AvLoadLe32(rec); }
inline void AvRecordSetStamp(std::uint8_t* rec, std::uint32_t stamp) { AvStoreLe32(rec, stamp); }
// The header of a record of len bytes; false for one too short to hold it.
inline bool AvReadRecordHeader(const std::uint8_t* rec, std::size_t len, AV_RECORD_HEADER& out) {
  if (!rec || len < AV_RECORD_HEADER_BYTES) return false;
  out.stamp = AvRecordStamp(rec);
  return true;
}
// The frame's bytes of a record of len bytes (none for a shorter one).
inline const std::uint8_t* AvRecordData(const std::uint8_t* rec) { return rec + AV_RECORD_HEADER_BYTES; }
inline std::size_t AvRecordDataLen(std::size_t len) {
  return len > AV_RECORD_HEADER_BYTES ? len - AV_RECORD_HEADER_BYTES : 0;
}

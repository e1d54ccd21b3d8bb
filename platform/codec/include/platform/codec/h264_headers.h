// Reads the few header fields the kit needs (picture size, frame or field
// coding) from SPS, PPS and slice headers. Every read is bounded: a short
// or damaged header is reported as unreadable, never read past.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace h264hdr {

// Bits of an RBSP (emulation prevention bytes already removed).
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
  std::uint32_t U(unsigned n);  // n <= 32
  std::uint32_t Ue();           // unsigned exp-Golomb, up to 2^32 - 2
  std::int32_t Se();
  bool Ok() const { return ok_; }

 private:
  const std::uint8_t* data_;
  std::size_t bits_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Copies a NAL unit's payload (after its header byte) without emulation
// prevention bytes into out, at most cap bytes; returns the count.
std::size_t Unescape(const std::uint8_t* nal, std::size_t len, std::uint8_t* out, std::size_t cap);

// What a sequence parameter set says of the pictures it governs.
struct SpsInfo {
  std::uint32_t id = 0;
  std::uint32_t profile_idc = 0;
  std::uint32_t chroma_format_idc = 1;  // 0 4:0:0, 1 4:2:0, 2 4:2:2, 3 4:4:4
  bool separate_colour_plane = false;
  std::uint32_t bit_depth_luma = 8, bit_depth_chroma = 8;
  std::uint8_t log2_max_frame_num = 4;
  bool frame_mbs_only = true;
  std::uint32_t width_mbs = 0, height_map_units = 0;
  // The frame's size in macroblocks (a field-coded frame has twice its
  // map units), and the picture shown: the frame less its cropping.
  std::uint32_t FrameHeightMbs() const { return height_map_units * (frame_mbs_only ? 1 : 2); }
  std::uint32_t width = 0, height = 0;
};
// Reads an SPS NAL unit (without start code, its header byte first).
// False for another unit, or one that is short or out of range.
bool ReadSps(const std::uint8_t* nal, std::size_t len, SpsInfo* out);

struct SliceInfo {
  std::uint32_t first_mb;
  bool field;   // field_pic_flag
  bool bottom;  // bottom_field_flag
  std::uint32_t width_mbs, height_mbs;  // frame size in macroblocks
};

class HeaderParser {
 public:
  // One NAL unit without start code. Returns true and fills *slice when it
  // is a coded slice whose header could be read against a known SPS/PPS.
  bool Feed(const std::uint8_t* nal, std::size_t len, SliceInfo* slice);

 private:
  struct Sps {
    bool valid = false;
    bool frame_mbs_only = true;
    bool separate_colour_plane = false;
    std::uint8_t log2_max_frame_num = 4;
    std::uint32_t width_mbs = 0, height_map_units = 0;
  };
  bool ParsePps(BitReader& br);
  bool ParseSlice(BitReader& br, SliceInfo* slice);

  std::array<Sps, 32> sps_{};
  std::array<std::int16_t, 256> pps_sps_ = MakeNoPps();
  static std::array<std::int16_t, 256> MakeNoPps() {
    std::array<std::int16_t, 256> a{};
    a.fill(-1);
    return a;
  }
};

// Calls fn(nal, len) for each NAL unit of an Annex B buffer (3- or 4-byte
// start codes; bytes before the first start code are skipped).
template <typename Fn>
void ForEachNal(const std::uint8_t* p, std::size_t n, Fn&& fn) {
  std::size_t i = 0, start = SIZE_MAX;
  while (i + 3 <= n) {
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
      if (start != SIZE_MAX) {
        std::size_t end = i;
        while (end > start && p[end - 1] == 0) --end;  // trailing zero bytes
        if (end > start) fn(p + start, end - start);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < n) fn(p + start, n - start);
}

}  // namespace h264hdr

/*
 * Turns SPS, PPS and slice NAL units into picture size and field flags. Unescape fills a fixed
 * buffer, then BitReader walks it field by field, so even unwanted values must be read to reach
 * the next one. HeaderParser keeps parameter sets by id between Feed calls, and a slice can be
 * read only once both sets it refers to have arrived. A failed reader stays failed and yields
 * zeros, which lets the parsers check Ok() once after several reads.
 */
#include "platform/codec/h264_headers.h"

namespace h264hdr {

std::uint32_t BitReader::U(unsigned n) {
  if (n == 0) return 0;
  // pos_ never passes bits_, so the subtraction cannot wrap. A refused read leaves pos_ where it
  // was.
  if (!ok_ || n > 32 || bits_ - pos_ < n) {
    ok_ = false;
    return 0;
  }
  std::uint32_t v = 0;
  for (unsigned k = 0; k < n; ++k, ++pos_)
    v = (v << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
  return v;
}

// Counts zeros up to the first 1 bit, then reads that many more bits: 00101 has two zeros, giving
// 3 + 1 = 4. A 32nd zero fails the reader, which keeps the shift below 32.
std::uint32_t BitReader::Ue() {
  unsigned zeros = 0;
  while (ok_ && U(1) == 0) {
    if (++zeros > 31) ok_ = false;
  }
  if (!ok_) return 0;
  if (zeros == 0) return 0;
  return (std::uint32_t{1} << zeros) - 1 + U(zeros);
}

std::int32_t BitReader::Se() {
  std::uint32_t k = Ue();
  // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
  std::int64_t v = (k & 1) ? (std::int64_t{k} + 1) / 2 : -(std::int64_t{k} / 2);
  return static_cast<std::int32_t>(v);
}

std::size_t Unescape(const std::uint8_t* nal, std::size_t len, std::uint8_t* out,
                     std::size_t cap) {
  std::size_t o = 0;
  int zeros = 0;
  for (std::size_t i = 1; i < len && o < cap; ++i) {
    std::uint8_t b = nal[i];
    if (zeros >= 2 && b == 3) {
      // Counting restarts after a dropped 3, so 00 00 03 00 00 03 yields four zero bytes.
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    out[o++] = b;
  }
  return o;
}

namespace {

bool HighProfile(std::uint32_t p) {
  switch (p) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

void SkipScalingList(BitReader& br, int size) {
  std::int64_t last = 8, next = 8;
  for (int j = 0; j < size && br.Ok(); ++j) {
    // The second modulo brings negative sums into 0..255: 8 - 10 becomes 254. Once next is 0 the
    // list has no more deltas to read.
    if (next != 0) next = ((last + br.Se()) % 256 + 256) % 256;
    last = next == 0 ? last : next;
  }
}

}  // namespace

namespace {

bool ParseSps(BitReader& br, SpsInfo* out) {
  SpsInfo s;
  s.profile_idc = br.U(8);
  br.U(16);  // constraint flags, level
  s.id = br.Ue();
  // Feed indexes its 32-entry table with this id.
  if (!br.Ok() || s.id > 31) return false;
  if (HighProfile(s.profile_idc)) {
    s.chroma_format_idc = br.Ue();
    if (s.chroma_format_idc > 3) return false;
    if (s.chroma_format_idc == 3) s.separate_colour_plane = br.U(1);
    const std::uint32_t luma = br.Ue(), chroma = br.Ue();
    if (luma > 6 || chroma > 6) return false;
    s.bit_depth_luma = 8 + luma;
    s.bit_depth_chroma = 8 + chroma;
    br.U(1);
    if (br.U(1)) {
      int lists = s.chroma_format_idc == 3 ? 12 : 8;
      for (int i = 0; i < lists && br.Ok(); ++i)
        if (br.U(1)) SkipScalingList(br, i < 6 ? 16 : 64);
    }
  }
  std::uint32_t lmfn = br.Ue();
  if (lmfn > 12) return false;
  s.log2_max_frame_num = static_cast<std::uint8_t>(lmfn + 4);
  std::uint32_t poc = br.Ue();
  if (poc == 0) {
    br.Ue();
  } else if (poc == 1) {
    br.U(1);
    br.Se();
    br.Se();
    std::uint32_t cycle = br.Ue();
    if (cycle > 255) return false;
    for (std::uint32_t i = 0; i < cycle && br.Ok(); ++i) br.Se();
  } else if (poc != 2) {
    return false;
  }
  br.Ue();   // max_num_ref_frames
  br.U(1);   // gaps_in_frame_num_allowed
  std::uint32_t w = br.Ue(), h = br.Ue();
  s.frame_mbs_only = br.U(1);
  // Catches a failure in any read so far. Later failures only affect the cropping and do not
  // reject the SPS.
  if (!br.Ok() || w > 1023 || h > 1023) return false;
  s.width_mbs = w + 1;
  s.height_map_units = h + 1;
  // The picture shown: the frame less its cropping, counted in chroma
  // samples (and in field lines for field coding).
  std::uint32_t crop[4] = {0, 0, 0, 0};
  if (!s.frame_mbs_only) br.U(1);  // mb_adaptive_frame_field
  br.U(1);                          // direct_8x8_inference
  if (br.U(1))
    for (std::uint32_t& c : crop) c = br.Ue();
  const bool mono = s.chroma_format_idc == 0 || s.separate_colour_plane;
  const std::uint32_t unitX = mono || s.chroma_format_idc == 3 ? 1 : 2;
  // With 4:2:0 frame coding the unit is 2 lines: 68 map units give 1088 lines, and a bottom crop
  // of 4 leaves 1080. With field coding it is 4, so 34 units and a crop of 2 also give 1080.
  const std::uint32_t unitY = (mono || s.chroma_format_idc != 1 ? 1 : 2) * (s.frame_mbs_only ? 1 : 2);
  const std::uint64_t fullW = std::uint64_t{s.width_mbs} * 16, fullH = std::uint64_t{s.FrameHeightMbs()} * 16;
  const std::uint64_t cropW = (std::uint64_t{crop[0]} + crop[1]) * unitX, cropH = (std::uint64_t{crop[2]} + crop[3]) * unitY;
  // A cropping that leaves nothing is read as none.
  s.width = static_cast<std::uint32_t>(br.Ok() && cropW < fullW ? fullW - cropW : fullW);
  s.height = static_cast<std::uint32_t>(br.Ok() && cropH < fullH ? fullH - cropH : fullH);
  *out = s;
  return true;
}

}  // namespace

bool ReadSps(const std::uint8_t* nal, std::size_t len, SpsInfo* out) {
  if (!nal || len < 2 || (nal[0] & 0x80) || (nal[0] & 0x1F) != 7) return false;
  std::uint8_t rbsp[1024];
  const std::size_t n = Unescape(nal, len, rbsp, sizeof rbsp);
  BitReader br(rbsp, n);
  return ParseSps(br, out);
}

bool HeaderParser::ParsePps(BitReader& br) {
  std::uint32_t id = br.Ue(), sps = br.Ue();
  if (!br.Ok() || id > 255 || sps > 31) return false;
  // The SPS need not be known yet, since ParseSlice looks it up when a slice arrives.
  pps_sps_[id] = static_cast<std::int16_t>(sps);
  return true;
}

bool HeaderParser::ParseSlice(BitReader& br, SliceInfo* out) {
  SliceInfo si{};
  si.first_mb = br.Ue();
  br.Ue();  // slice_type
  std::uint32_t pps = br.Ue();
  if (!br.Ok() || pps > 255 || pps_sps_[pps] < 0) return false;
  const Sps& s = sps_[static_cast<std::size_t>(pps_sps_[pps])];
  if (!s.valid) return false;
  if (s.separate_colour_plane) br.U(2);
  // The width comes from the SPS; a wrong one would misplace the field flags that follow.
  br.U(s.log2_max_frame_num);  // frame_num
  if (!s.frame_mbs_only) {
    si.field = br.U(1);
    if (si.field) si.bottom = br.U(1);
  }
  if (!br.Ok()) return false;
  si.width_mbs = s.width_mbs;
  si.height_mbs = s.height_map_units * (s.frame_mbs_only ? 1 : 2);
  *out = si;
  return true;
}

bool HeaderParser::Feed(const std::uint8_t* nal, std::size_t len, SliceInfo* slice) {
  if (len < 2 || (nal[0] & 0x80)) return false;
  const unsigned type = nal[0] & 0x1F;
  if (type != 1 && type != 5 && type != 7 && type != 8) return false;
  // Headers sit at the front; scaling lists and offset cycles fit in this.
  std::uint8_t rbsp[1024];
  std::size_t n = Unescape(nal, len, rbsp, sizeof rbsp);
  BitReader br(rbsp, n);
  if (type == 7) {
    SpsInfo info;
    // An SPS that fails to parse leaves the stored entry alone, while a good one with the same id
    // replaces it.
    if (ParseSps(br, &info)) {
      Sps& s = sps_[info.id];
      s.valid = true;
      s.frame_mbs_only = info.frame_mbs_only;
      s.separate_colour_plane = info.separate_colour_plane;
      s.log2_max_frame_num = info.log2_max_frame_num;
      s.width_mbs = info.width_mbs;
      s.height_map_units = info.height_map_units;
    }
    return false;
  }
  if (type == 8) {
    ParsePps(br);
    // Parameter sets return false even when stored, because true promises a filled *slice.
    return false;
  }
  return ParseSlice(br, slice);
}

}  // namespace h264hdr

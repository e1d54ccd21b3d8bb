/*
 * Reads just enough H.264 syntax to describe a stream and tell where its pictures begin. The
 * parameter set and slice readers strip the emulation bytes, then walk the fields in order through
 * a bit reader, whose exception on a short read they turn into -1. An SPS has to be parsed before
 * its slices, since it sets the width of some slice fields and whether others exist. The
 * access-unit detector drives both readers and carries the shared state from one NAL unit to the
 * next; SEI filtering edits raw bytes and does not touch that state.
 */
#include "h264parse.h"

#include <cstring>

std::uint32_t H264BitReader::u(unsigned n) {
  // Checked before any bit is taken, so a refused read leaves the position alone and m_pos never
  // passes the end, where BitsLeft would wrap.
  if (n > 32 || n > BitsLeft()) throw BitstreamErr_t{};
  std::uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i, ++m_pos)
    v = (v << 1) | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
  return v;
}

// Exp-Golomb code: n zeros, a one, then n more bits, worth 2^n - 1 plus those bits. For 00101 that
// is 3 + 1 = 4. More than 31 zeros is refused, as the value could outgrow 32 bits.
std::uint32_t H264BitReader::ue() {
  unsigned zeros = 0;
  while (u(1) == 0) {
    if (++zeros > 31) throw BitstreamErr_t{};
  }
  if (zeros == 0) return 0;
  return static_cast<std::uint32_t>((1ull << zeros) - 1 + u(zeros));
}

// Odd codes are positive and even ones negative: 3 gives 2, 4 gives -2.
std::int32_t H264BitReader::se() {
  std::uint32_t k = ue();
  if (k & 1) return static_cast<std::int32_t>((k + 1) / 2);
  return -static_cast<std::int32_t>(k / 2);
}

std::vector<std::uint8_t> H264Unescape(const std::uint8_t* p, std::size_t len, std::size_t max) {
  if (len > max) len = max;
  std::vector<std::uint8_t> out;
  out.reserve(len);
  for (std::size_t i = 0; i < len; ++i) {
    if (i + 2 < len && i + 3 < len && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      i += 2;  // skip the 03
      continue;
    }
    out.push_back(p[i]);
  }
  return out;
}

namespace {

// The values are dropped; the list is walked only so that the next field is read from the right
// bit. A first delta of -8 makes next (8 - 8 + 256) % 256 = 0, which ends the list early.
void SkipScalingList(H264BitReader& br, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) {
      const int delta = br.se();
      // delta_scale is -128..127; anything else is not a parameter set.
      if (delta < -128 || delta > 127) throw BitstreamErr_t{};
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
    if (next == 0) break;
  }
}

}  // namespace

int h264_read_seq_info(const std::uint8_t* nal, std::size_t len, h264_stream_state& s) {
  if (!nal || len < 2) return -1;
  auto rbsp = H264Unescape(nal + 1, len - 1, 2048);
  try {
    H264BitReader br(rbsp.data(), rbsp.size());
    // Parsed into a copy, so a malformed set leaves the last good SPS fields in force.
    h264_stream_state n = s;
    n.profile_idc = br.u(8);
    br.u(8);
    n.level_idc = br.u(8);
    br.ue();
    if (n.profile_idc == 100 || n.profile_idc == 110 || n.profile_idc == 122 || n.profile_idc == 144) {
      if (br.ue() == 3) br.u(1);
      br.ue();
      br.ue();
      br.u(1);
      if (br.u(1)) {
        for (int i = 0; i < 8; ++i)
          if (br.u(1)) SkipScalingList(br, i < 6 ? 16 : 64);
      }
    }
    n.log2_max_frame_num_minus4 = br.ue();
    n.pic_order_cnt_type = br.ue();
    n.delta_pic_order_always_zero_flag = 0;
    if (n.pic_order_cnt_type == 0) {
      n.log2_max_pic_order_cnt_lsb_minus4 = br.ue();
    } else if (n.pic_order_cnt_type == 1) {
      n.delta_pic_order_always_zero_flag = br.u(1);
      br.se();
      br.se();
      std::uint32_t cycle = br.ue();
      for (std::uint32_t i = 0; i < cycle && i < 256; ++i) br.se();
    }
    br.ue();
    br.u(1);
    std::uint32_t wmbs = br.ue() + 1;
    std::uint32_t hmap = br.ue() + 1;
    n.frame_mbs_only_flag = br.u(1);
    // Values the slice header reader depends on must stay in range.
    if (n.log2_max_frame_num_minus4 > 12 || n.log2_max_pic_order_cnt_lsb_minus4 > 12 ||
        n.pic_order_cnt_type > 2)
      return -1;
    n.pic_width = wmbs * 16;
    // With the flag at 0 a map unit spans two macroblock rows: 34 units give 2 * 34 * 16 = 1088
    // lines.
    n.pic_height = (2 - n.frame_mbs_only_flag) * hmap * 16;
    s = n;
    return 0;
  } catch (const BitstreamErr_t&) {
    return -1;
  }
}

int h264_read_slice_info(const std::uint8_t* nal, std::size_t len, h264_stream_state& s) {
  if (!nal || len < 2) return -1;
  auto rbsp = H264Unescape(nal + 1, len - 1, 512);
  try {
    H264BitReader br(rbsp.data(), rbsp.size());
    br.ue();
    s.slice_type = br.ue();
    br.ue();
    s.frame_num = br.u(s.log2_max_frame_num_minus4 + 4);
    s.field_pic_flag = 0;
    s.bottom_field_flag = 0;
    if (!s.frame_mbs_only_flag) {
      s.field_pic_flag = br.u(1);
      if (s.field_pic_flag) s.bottom_field_flag = br.u(1);
    }
    // The caller must have set nal_unit_type already, as h264_detect_au_start does.
    if (s.nal_unit_type == 5) s.idr_pic_id = br.ue();
    s.delta_pic_order_cnt_bottom = 0;
    s.delta_pic_order_cnt[0] = s.delta_pic_order_cnt[1] = 0;
    if (s.pic_order_cnt_type == 0) {
      s.pic_order_cnt_lsb = br.u(s.log2_max_pic_order_cnt_lsb_minus4 + 4);
    } else if (s.pic_order_cnt_type == 1 && !s.delta_pic_order_always_zero_flag) {
      s.delta_pic_order_cnt[0] = br.se();
    }
    return 0;
  } catch (const BitstreamErr_t&) {
    return -1;
  }
}

bool h264_detect_au_start(const std::uint8_t* nal, std::size_t len, h264_stream_state& st) {
  if (!nal || len < 1) return false;
  const h264_stream_state prev = st;
  const bool prevSlice = prev.nal_unit_type >= 1 && prev.nal_unit_type <= 5;
  st.nal_ref_idc = (nal[0] >> 5) & 3;
  st.nal_unit_type = nal[0] & 0x1F;
  const std::uint32_t type = st.nal_unit_type;
  if (type >= 1 && type <= 5) {
    if (h264_read_slice_info(nal, len, st) != 0) return true;
    // The non-slice unit before this slice was the one to report the start: in slice, SPS, PPS,
    // slice only the SPS returns true.
    if (!prevSlice) return false;
    if (st.frame_num != prev.frame_num) return true;
    if (st.field_pic_flag != prev.field_pic_flag) return true;
    if (st.field_pic_flag && st.bottom_field_flag != prev.bottom_field_flag) return true;
    // Only a change between zero and nonzero counts; 3 against 2 is still the same picture.
    if (st.nal_ref_idc != prev.nal_ref_idc && (st.nal_ref_idc == 0 || prev.nal_ref_idc == 0)) return true;
    if (st.pic_order_cnt_type == prev.pic_order_cnt_type) {
      if (st.pic_order_cnt_type == 0 &&
          (st.pic_order_cnt_lsb != prev.pic_order_cnt_lsb ||
           st.delta_pic_order_cnt_bottom != prev.delta_pic_order_cnt_bottom))
        return true;
      if (st.pic_order_cnt_type == 1 && (st.delta_pic_order_cnt[0] != prev.delta_pic_order_cnt[0] ||
                                         st.delta_pic_order_cnt[1] != prev.delta_pic_order_cnt[1]))
        return true;
    }
    if (st.nal_unit_type == 5 && prev.nal_unit_type == 5 && st.idr_pic_id != prev.idr_pic_id) return true;
    return false;
  }
  if (type == 7) {
    if (h264_read_seq_info(nal, len, st) != 0) return true;
    return prevSlice;
  }
  if (type == 9 || type == 10 || type == 11) return true;
  return prevSlice;
}

bool remove_unused_sei_messages(std::uint8_t* nal, std::size_t& len) {
  if (!nal || len < 1) return true;
  std::size_t pos = 1;
  bool removed = false;
  while (pos < len) {
    if (nal[pos] == 0x80 || len - pos <= 2) break;
    const std::size_t start = pos;
    std::size_t type = 0, size = 0;
    while (pos < len && nal[pos] == 0xFF) type += 255, ++pos;
    if (pos >= len) return false;
    type += nal[pos++];
    while (pos < len && nal[pos] == 0xFF) size += 255, ++pos;
    if (pos >= len) return false;
    size += nal[pos++];
    // Compared with the bytes left rather than added to pos, so a huge size cannot wrap.
    if (size > len - pos) return false;
    pos += size;
    if (type == 3 || type == 10 || type == 11 || type == 12) {
      // The tail moves down over the message, and the scan resumes at the same offset with what
      // followed it.
      std::memmove(nal + start, nal + pos, len - pos);
      len -= pos - start;
      pos = start;
      removed = true;
    }
  }
  (void)removed;
  return true;
}

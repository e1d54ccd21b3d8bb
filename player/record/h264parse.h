// What the MP4 writer reads of an H.264 stream: the sequence parameter set,
// the start of each slice header (enough to tell where an access unit ends)
// and the SEI messages worth keeping. Every read is bounded by its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Thrown by the bit reader on a read past the end or a field over 32 bits.
struct BitstreamErr_t {};

class H264BitReader {
 public:
  H264BitReader(const std::uint8_t* data, std::size_t len) : m_data(data), m_len(len) {}
  std::uint32_t u(unsigned n);
  std::uint32_t ue();
  std::int32_t se();
  std::size_t BitsLeft() const { return m_len * 8 - m_pos; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_len;
  std::size_t m_pos = 0;
};

// The payload after the NAL header with emulation prevention bytes removed
// (every 00 00 03 becomes 00 00 except in the last three bytes), at most max
// input bytes.
std::vector<std::uint8_t> H264Unescape(const std::uint8_t* payload, std::size_t len, std::size_t max);

// Fields of the last SPS and of the current NAL unit and slice header.
struct h264_stream_state {
  // from the SPS
  std::uint32_t profile_idc = 0, level_idc = 0;
  std::uint32_t log2_max_frame_num_minus4 = 0, pic_order_cnt_type = 0;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  std::uint32_t delta_pic_order_always_zero_flag = 0, frame_mbs_only_flag = 0;
  std::uint32_t pic_width = 0, pic_height = 0;
  // from the NAL unit and its slice header
  std::uint32_t nal_ref_idc = 0, nal_unit_type = 0, slice_type = 0, frame_num = 0;
  std::uint32_t field_pic_flag = 0, bottom_field_flag = 0, idr_pic_id = 0;
  std::uint32_t pic_order_cnt_lsb = 0;
  std::int32_t delta_pic_order_cnt_bottom = 0, delta_pic_order_cnt[2] = {0, 0};
};

// Parses an SPS NAL unit (header byte included) into s; 0, or -1 on a
// malformed set.
int h264_read_seq_info(const std::uint8_t* nal, std::size_t len, h264_stream_state& s);
// Reads the slice header start of a slice NAL unit (header byte included)
// into s, using the SPS fields already in s; 0 or -1.
int h264_read_slice_info(const std::uint8_t* nal, std::size_t len, h264_stream_state& s);

// Access-unit detector: feeds one NAL unit (header byte included); true when
// it begins a new access unit. state keeps the previous unit's fields.
bool h264_detect_au_start(const std::uint8_t* nal, std::size_t len, h264_stream_state& state);

// Drops filler-payload (3) and sub-sequence (10, 11, 12) messages from an SEI
// NAL unit (header byte included) in place; len is updated. False when a
// message runs past the end: the whole unit is to be dropped.
bool remove_unused_sei_messages(std::uint8_t* nal, std::size_t& len);

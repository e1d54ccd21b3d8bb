// The H.264 decoder kit: decodes Annex B byte streams and hands out decoded
// pictures in planar 4:2:0 form, one at a time.
//
//   h264dec_create(attr)                          -> handle or null
//   h264dec_decode(h, data, len, lo, hi, pic, 1)  feed one access unit
//   h264dec_decode(h, null, 0, 0, 0, pic, 0)      take the next picture
//   h264dec_decode(h, null, 0, 0, 0, pic, 1)      end of stream: flush
//   h264dec_enhance(h, pic, coeff)                luma contrast, in place
//   h264dec_release(h)
//
// A decoded picture is valid until the next h264dec_decode or release and is
// read-only to the caller: a frame picture's planes are the decoder's own
// (reference planes later pictures predict from), handed out without a copy.
// h264dec_enhance never writes those: it writes the stretched luma into a
// kit-owned plane and points the record's y and y_stride at it. Any other
// luma plane it is given (a field picture's, the caller's own) it changes in
// place.
//
// Pictures come out in display order, which with B-frames is not the order
// they were fed in: each carries the tag its access unit was fed with (the
// two words after the length, low then high), so the caller knows whose
// picture it is and when it is due.
//
// Field-coded streams: a decoded field pair is handed out as two field
// pictures, the first field in decoding order (structure 1), then the
// second (structure 2), each of the field's height. Field coding is read
// from the slice header (field_pic_flag).
#pragma once

#include <cstdint>

constexpr int H264DEC_OK = 0;
constexpr int H264DEC_NEED_INPUT = -1;  // input used up, no picture ready
constexpr int H264DEC_NO_MORE = -2;     // stream flushed, no pictures left
constexpr int H264DEC_BAD_ARGS = -3;
constexpr int H264DEC_STREAM_ERROR = -4;  // undecodable or unsupported data

constexpr std::uint32_t H264DEC_FRAME = 0;
constexpr std::uint32_t H264DEC_FIRST_FIELD = 1;
constexpr std::uint32_t H264DEC_SECOND_FIELD = 2;

// Six 32-bit words.
struct h264dec_attr {
  std::uint32_t reserved0;
  std::uint32_t reserved1;
  std::uint32_t max_width_mbs;   // pictures wider than this are refused (0: no limit)
  std::uint32_t max_height_mbs;  // frame height in macroblocks (0: no limit)
  std::uint32_t num_buffers;
  std::uint32_t work_mode;
};
static_assert(sizeof(h264dec_attr) == 24);

struct h264dec_picture {
  std::uint8_t* y;
  std::uint8_t* u;
  std::uint8_t* v;
  std::int32_t width;
  std::int32_t height;  // the field's height for a field picture
  std::int32_t y_stride;
  std::int32_t uv_stride;
  std::int32_t bottom_field;  // a field picture holds the frame's odd lines
  std::int32_t reserved;
  std::uint32_t tag_lo;  // the tag of the access unit the picture came from
  std::uint32_t tag_hi;
  std::uint32_t structure;  // H264DEC_FRAME, H264DEC_FIRST_FIELD, H264DEC_SECOND_FIELD
};

using h264dec_handle = struct h264dec_ctx*;

h264dec_handle h264dec_create(const h264dec_attr* attr);
int h264dec_decode(h264dec_handle h, const std::uint8_t* data, std::uint32_t len,
                   std::uint32_t tag_lo, std::uint32_t tag_hi, h264dec_picture* pic,
                   int feed);
// coeff 1..128; H264DEC_BAD_ARGS outside it or for a picture without luma,
// H264DEC_STREAM_ERROR when memory for the kit-owned plane runs out.
int h264dec_enhance(h264dec_handle h, h264dec_picture* pic, int coeff);
int h264dec_release(h264dec_handle h);

/*
 * Builds small H.264 streams from raw 4:2:0 frames, one field picture per access unit. Samples
 * travel as uncompressed I_PCM macroblocks, so a decoder should give back exactly the bytes put
 * in. The parameter set and slice functions write their bits through BitWriter, and AppendNal
 * wraps each result as a NAL unit. The slice header's layout depends on values in Sps and Pps, so
 * these three must change together.
 */
#include "field_h264.h"

#include <stdexcept>

namespace fieldgen {
namespace {

class BitWriter {
 public:
  void U(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1);
  }
  // Exp-Golomb code: v + 1 in binary, after as many zeros as it has bits below its top one. For v
  // = 4, x is 5 (101), len is 2 and the output is 00101. The 64-bit x keeps the largest v from
  // wrapping to 0.
  void Ue(std::uint32_t v) {
    std::uint64_t x = std::uint64_t{v} + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    U(0, len);
    for (int i = len; i >= 0; --i) Bit(static_cast<unsigned>((x >> i) & 1));
  }
  // Maps signed values to unsigned codes in the order 0, 1, -1, 2, -2, so 2 becomes 3 and -2
  // becomes 4.
  void Se(std::int32_t v) { Ue(v > 0 ? static_cast<std::uint32_t>(2 * v - 1) : static_cast<std::uint32_t>(-2 * v)); }
  void AlignZero() {
    while (nbits_ % 8) Bit(0);
  }
  void Byte(std::uint8_t b) {
    if (nbits_ % 8) throw std::logic_error("unaligned byte");
    bytes_.push_back(b);
    nbits_ += 8;
  }
  // The stop bit is written even when already aligned, which then adds a byte 0x80. The last byte
  // is therefore never zero.
  void Trailing() {
    Bit(1);
    AlignZero();
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  void Bit(unsigned b) {
    // A new byte is begun only when the first of its bits arrives, and bits fill it from the top
    // down.
    if (nbits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (nbits_ % 8));
    ++nbits_;
  }
  std::vector<std::uint8_t> bytes_;
  std::size_t nbits_ = 0;
};

// Start code, NAL header, then the RBSP with emulation prevention bytes.
void AppendNal(std::vector<std::uint8_t>& out, int refIdc, int type, const std::vector<std::uint8_t>& rbsp) {
  // The header byte joins both numbers: refIdc 3 and type 7 give 0x67.
  out.insert(out.end(), {0, 0, 0, 1, static_cast<std::uint8_t>(refIdc << 5 | type)});
  int zeros = 0;
  for (std::uint8_t b : rbsp) {
    // Two zeros followed by a byte of 0 to 3 could look like a start code, so a 3 goes between: 00
    // 00 01 becomes 00 00 03 01. The count restarts at the inserted byte, and then b itself is
    // counted.
    if (zeros == 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
}

std::vector<std::uint8_t> Sps(int width, int height) {
  BitWriter w;
  w.U(77, 8);  // Main: field coding with CAVLC
  w.U(0, 8);
  w.U(30, 8);  // level 3.0
  w.Ue(0);     // sps id
  w.Ue(0);     // log2_max_frame_num - 4
  w.Ue(0);     // pic_order_cnt_type
  // Gives 8 bits for the picture order count, as frame_num has 4 bits above. FieldSlice writes
  // both with these widths.
  w.Ue(4);     // log2_max_pic_order_cnt_lsb - 4
  w.Ue(1);     // max_num_ref_frames
  w.U(0, 1);
  w.Ue(static_cast<std::uint32_t>(width / 16 - 1));
  // One unit covers 16 lines in each field, so 32 lines of the frame: height 64 is written as 1.
  w.Ue(static_cast<std::uint32_t>(height / 32 - 1));  // map units: field macroblock rows
  w.U(0, 1);  // frame_mbs_only_flag
  w.U(0, 1);  // mb_adaptive_frame_field_flag
  w.U(1, 1);  // direct_8x8_inference_flag
  w.U(0, 1);  // no cropping
  w.U(1, 1);  // VUI: only the bitstream restriction, so nothing is held for reordering
  w.U(0, 1), w.U(0, 1), w.U(0, 1), w.U(0, 1), w.U(0, 1), w.U(0, 1), w.U(0, 1), w.U(0, 1);
  w.U(1, 1);  // bitstream_restriction_flag
  w.U(1, 1);
  w.Ue(0), w.Ue(0), w.Ue(16), w.Ue(16);
  w.Ue(0);  // max_num_reorder_frames
  w.Ue(1);  // max_dec_frame_buffering
  w.Trailing();
  return w.Bytes();
}

std::vector<std::uint8_t> AnySps(const SpsFields& f) {
  BitWriter w;
  w.U(static_cast<std::uint32_t>(f.profile), 8);
  w.U(0, 8);
  w.U(40, 8);  // level 4.0
  w.Ue(0);     // sps id
  // Only these profiles carry the chroma and bit depth fields. Written for another profile, they
  // would shift the meaning of every later bit.
  if (f.profile >= 100 || f.profile == 44) {
    w.Ue(static_cast<std::uint32_t>(f.chroma));
    if (f.chroma == 3) w.U(0, 1);  // separate_colour_plane_flag
    w.Ue(static_cast<std::uint32_t>(f.lumaBits - 8));
    w.Ue(static_cast<std::uint32_t>(f.chromaBits - 8));
    w.U(0, 1);  // qpprime_y_zero_transform_bypass_flag
    w.U(0, 1);  // no scaling matrices
  }
  w.Ue(0);  // log2_max_frame_num - 4
  w.Ue(2);  // pic_order_cnt_type
  w.Ue(1);  // max_num_ref_frames
  w.U(0, 1);
  w.Ue(static_cast<std::uint32_t>(f.widthMbs - 1));
  w.Ue(static_cast<std::uint32_t>(f.heightMapUnits - 1));
  w.U(f.frameMbsOnly ? 1 : 0, 1);
  if (!f.frameMbsOnly) w.U(0, 1);  // mb_adaptive_frame_field_flag
  w.U(1, 1);                       // direct_8x8_inference_flag
  const bool crop = f.cropLeft || f.cropRight || f.cropTop || f.cropBottom;
  w.U(crop ? 1 : 0, 1);
  if (crop) {
    w.Ue(static_cast<std::uint32_t>(f.cropLeft));
    w.Ue(static_cast<std::uint32_t>(f.cropRight));
    w.Ue(static_cast<std::uint32_t>(f.cropTop));
    w.Ue(static_cast<std::uint32_t>(f.cropBottom));
  }
  w.U(0, 1);  // no VUI
  w.Trailing();
  return w.Bytes();
}

std::vector<std::uint8_t> Pps() {
  BitWriter w;
  w.Ue(0), w.Ue(0);
  w.U(0, 1);  // CAVLC
  w.U(0, 1);
  w.Ue(0);  // one slice group
  w.Ue(0), w.Ue(0);
  w.U(0, 1), w.U(0, 2);
  w.Se(0), w.Se(0), w.Se(0);
  // Makes the slice header carry the deblocking choice that FieldSlice writes last.
  w.U(1, 1);  // deblocking_filter_control_present_flag
  w.U(0, 1), w.U(0, 1);
  w.Trailing();
  return w.Bytes();
}

std::vector<std::uint8_t> FieldSlice(const Frame& f, int frameIdx, int parity, bool secondField, bool idr) {
  BitWriter w;
  w.Ue(0);  // first_mb_in_slice
  w.Ue(7);  // I, all slices
  w.Ue(0);  // pps id
  w.U(static_cast<std::uint32_t>(frameIdx % 16), 4);
  w.U(1, 1);  // field_pic_flag
  w.U(static_cast<std::uint32_t>(parity), 1);
  if (idr) w.Ue(0);
  // Counts fields in coding order, whichever parity comes first: the second field of frame 3 gets
  // 7. It wraps to 0 at frame 128.
  w.U(static_cast<std::uint32_t>((2 * frameIdx + (secondField ? 1 : 0)) % 256), 8);
  if (idr) {
    w.U(0, 1), w.U(0, 1);
  } else {
    w.U(0, 1);  // no adaptive marking
  }
  w.Se(0);  // slice_qp_delta
  w.Ue(1);  // deblocking off
  const int mbw = f.width / 16, mbh = f.height / 32, cw = f.width / 2;
  for (int my = 0; my < mbh; ++my) {
    for (int mx = 0; mx < mbw; ++mx) {
      w.Ue(25);  // I_PCM
      // I_PCM samples start on a byte boundary, and Byte throws without this padding.
      w.AlignZero();
      for (int r = 0; r < 16; ++r) {
        const int line = 2 * (my * 16 + r) + parity;
        for (int c = 0; c < 16; ++c) w.Byte(f.y[static_cast<std::size_t>(line) * f.width + mx * 16 + c]);
      }
      for (const auto* plane : {&f.u, &f.v})
        for (int r = 0; r < 8; ++r) {
          const int line = 2 * (my * 8 + r) + parity;
          for (int c = 0; c < 8; ++c) w.Byte((*plane)[static_cast<std::size_t>(line) * cw + mx * 8 + c]);
        }
    }
  }
  w.Trailing();
  return w.Bytes();
}

}  // namespace

Frame MakeTestFrame(int width, int height, int index) {
  Frame f;
  f.width = width;
  f.height = height;
  f.y.resize(static_cast<std::size_t>(width) * height);
  f.u.resize(static_cast<std::size_t>(width / 2) * (height / 2));
  f.v.resize(f.u.size());
  const int bar = 32 + 16 * index;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // Stays between 40 and 199, so the bar at 235 stands out from the texture.
      int v = 40 + (c * 3 + r * 5) % 120 + ((c / 8 + r / 8) % 2) * 40;  // still texture
      // The bar moves 16 columns per index: index 2 covers columns 64 to 87. Past the right edge
      // it is cut off.
      if (c >= bar && c < bar + 24) v = 235;
      f.y[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(v);
    }
  for (int r = 0; r < height / 2; ++r)
    for (int c = 0; c < width / 2; ++c) {
      f.u[static_cast<std::size_t>(r) * (width / 2) + c] = static_cast<std::uint8_t>(64 + (c + r) % 128);
      f.v[static_cast<std::size_t>(r) * (width / 2) + c] = static_cast<std::uint8_t>(192 - (c * 2 + r) % 128);
    }
  return f;
}

std::vector<std::vector<std::uint8_t>> EncodeFields(const std::vector<Frame>& frames, bool bottomFirst) {
  std::vector<std::vector<std::uint8_t>> aus;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const Frame& f = frames[n];
    // Nothing is cropped or padded, so each field must hold whole macroblocks.
    if (f.width % 16 || f.height % 32 || f.width <= 0 || f.height <= 0)
      throw std::invalid_argument("frame size");
    for (int k = 0; k < 2; ++k) {
      std::vector<std::uint8_t> au;
      const bool idr = n == 0 && k == 0;
      if (idr) {
        AppendNal(au, 3, 7, Sps(f.width, f.height));
        AppendNal(au, 3, 8, Pps());
      }
      // Parity 1 is the bottom field. With bottomFirst the two fields get 1 then 0, otherwise 0
      // then 1.
      const int parity = (k == 0) == bottomFirst ? 1 : 0;
      // Only the very first field is an IDR picture. Its partner is already type 1, though still
      // intra coded and with the same frame_num.
      AppendNal(au, 3, idr ? 5 : 1, FieldSlice(f, static_cast<int>(n), parity, k == 1, idr));
      aus.push_back(std::move(au));
    }
  }
  return aus;
}

std::vector<std::uint8_t> SpsNal(const SpsFields& f) {
  std::vector<std::uint8_t> au;
  AppendNal(au, 3, 7, AnySps(f));
  // Drops the four start code bytes, so the result begins with the NAL header.
  return std::vector<std::uint8_t>(au.begin() + 4, au.end());
}

std::vector<std::uint8_t> EncodeHeadersOnly(int width, int height) {
  if (width % 16 || height % 32 || width <= 0 || height <= 0) throw std::invalid_argument("frame size");
  std::vector<std::uint8_t> au;
  AppendNal(au, 3, 7, Sps(width, height));
  AppendNal(au, 3, 8, Pps());
  Frame none;
  none.width = width;  // no macroblock rows: the slice ends after its header
  AppendNal(au, 3, 5, FieldSlice(none, 0, 0, false, true));
  return au;
}

}  // namespace fieldgen

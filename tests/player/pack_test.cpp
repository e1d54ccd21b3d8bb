/*
 * Packs generated planar pictures and compares the output with the source planes, byte by byte or
 * between two implementations. Source owns the planes and hands pack_picture a view of them;
 * pack_extent gives the size of each output buffer. Output is prefilled with a known byte, so
 * writes into line gaps or after a refusal show up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pack.h"

namespace {

struct Source {
  // v takes its size from u, so u must stay declared before v. Chroma rows round up: 18x5 gives 9
  // * 3 = 27 bytes per chroma plane.
  Source(int w, int h) : W(w), H(h), y(static_cast<std::size_t>(w) * h), u(static_cast<std::size_t>(w / 2) * ((h + 1) / 2)), v(u.size()) {
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<std::uint8_t>(i * 5 + 101), v[i] = static_cast<std::uint8_t>(i * 11 + 13);
  }
  // The picture points into the vectors, so it is valid only while this Source lives.
  PlanarPicture Pic() const { return {y.data(), u.data(), v.data(), W, H, W, W / 2}; }
  int W, H;
  std::vector<std::uint8_t> y, u, v;
};

// Pixel pair (x, x+1) of line r as the layout must hold it.
TEST(Packers, LayoutsPlacePixelsWhereTheRendererExpectsThem) {
  const Source s(48, 6);
  const int pitch = 128;
  for (int mode : {PACK_UYVY, PACK_YUY2}) {
    std::vector<std::uint8_t> out(pack_extent(mode, 48, 6, pitch), 0xCD);
    ASSERT_TRUE(pack_picture(mode, s.Pic(), out.data(), out.size(), pitch));
    for (int r = 0; r < 6; ++r)
      for (int x = 0; x < 48; x += 2) {
        // Two pixels share four bytes. For r = 3, x = 4 the offset is 392, the luma index 148 and
        // the chroma index 26.
        const std::uint8_t* o = &out[static_cast<std::size_t>(r) * pitch + 2 * x];
        std::uint8_t Y0 = s.y[r * 48 + x], Y1 = s.y[r * 48 + x + 1];
        std::uint8_t U = s.u[(r / 2) * 24 + x / 2], V = s.v[(r / 2) * 24 + x / 2];
        std::vector<std::uint8_t> want = mode == PACK_UYVY ? std::vector<std::uint8_t>{U, Y0, V, Y1}
                                                           : std::vector<std::uint8_t>{Y0, U, Y1, V};
        ASSERT_EQ(std::vector<std::uint8_t>(o, o + 4), want) << "mode " << mode << " line " << r << " x " << x;
      }
    EXPECT_EQ(out[96], 0xCD);  // the gap behind a line stays untouched
  }
  std::vector<std::uint8_t> out(pack_extent(PACK_YV12, 48, 6, pitch), 0xCD);
  // The last chroma line counts only its 24 pixels, not its full stride of 64: 768 + 192 + 128 +
  // 24 = 1112.
  EXPECT_EQ(out.size(), 128u * 6 + 64 * 3 + 64 * 2 + 24);
  ASSERT_TRUE(pack_picture(PACK_YV12, s.Pic(), out.data(), out.size(), pitch));
  EXPECT_EQ(out[5 * 128 + 47], s.y[5 * 48 + 47]);
  EXPECT_EQ(out[6 * 128 + 0], s.v[0]);           // V first,
  EXPECT_EQ(out[6 * 128 + 64 * 2 + 23], s.v[2 * 24 + 23]);
  EXPECT_EQ(out[6 * 128 + 64 * 3], s.u[0]);      // then U, pitch/2 apart
  EXPECT_EQ(out[6 * 128 + 64 * 3 + 64 + 1], s.u[24 + 1]);
}

TEST(Packers, RefuseWhatDoesNotFit) {
  const Source s(64, 4);
  std::vector<std::uint8_t> out(4096, 0xCD);
  EXPECT_FALSE(pack_picture(PACK_UYVY, s.Pic(), out.data(), out.size(), 127));  // pitch below 2W
  EXPECT_FALSE(pack_picture(PACK_YV12, s.Pic(), out.data(), out.size(), 63));
  EXPECT_FALSE(pack_picture(7, s.Pic(), out.data(), out.size(), 256));
  const std::size_t need = pack_extent(PACK_YUY2, 64, 4, 256);
  EXPECT_FALSE(pack_picture(PACK_YUY2, s.Pic(), out.data(), need - 1, 256));
  // One check covers the four refusals above, since they share the buffer.
  for (std::uint8_t b : out) ASSERT_EQ(b, 0xCD);
  EXPECT_TRUE(pack_picture(PACK_YUY2, s.Pic(), out.data(), need, 256));
}

TEST(Packers, Sse2EqualsScalar) {
  // 40 and 18 are not multiples of 16, and 5 lines leave an unpaired last luma line.
  for (auto [w, h] : {std::pair{720, 576}, {40, 6}, {18, 5}}) {
    const Source s(w, h);
    for (int mode : {PACK_UYVY, PACK_YUY2, PACK_YV12}) {
      const int pitch = 2 * w + 16;
      std::vector<std::uint8_t> a(pack_extent(mode, w, h, pitch), 0), b(a.size(), 0);
      ASSERT_TRUE(pack_picture(mode, s.Pic(), a.data(), a.size(), pitch, PACK_IMPL_SCALAR));
      ASSERT_TRUE(pack_picture(mode, s.Pic(), b.data(), b.size(), pitch, PACK_IMPL_SSE2));
      EXPECT_EQ(a, b) << w << "x" << h << " mode " << mode;
    }
  }
}

}  // namespace

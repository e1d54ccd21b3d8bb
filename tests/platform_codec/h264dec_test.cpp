#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "field_h264.h"
#include "platform/codec/h264dec.h"
#include "refdecode.h"
#include "testmedia/testmedia.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KIT_TEST_ASAN 1
#endif
#ifdef KIT_TEST_ASAN
// The sanitizer runtime's count (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the process has allocated and not yet freed.
std::size_t HeapInUse() {
#ifdef KIT_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> LoadAccessUnits(const char* name) {
  return testmedia::AccessUnitsOf(testmedia::MediaPath(name));
}

struct Kit {
  explicit Kit(h264dec_attr a = {0, 0, 45, 36, 16, 0}) : attr(a), h(h264dec_create(&attr)) {}
  ~Kit() { h264dec_release(h); }
  int Feed(const Bytes& au, h264dec_picture* p) { return h264dec_decode(h, au.data(), static_cast<std::uint32_t>(au.size()), 0, 0, p, 1); }
  int Next(h264dec_picture* p) { return h264dec_decode(h, nullptr, 0, 0, 0, p, 0); }
  h264dec_attr attr;
  h264dec_handle h;
};

// Plane rows of a kit picture equal a packed reference plane.
bool SamePlane(const std::uint8_t* p, int stride, const std::vector<std::uint8_t>& ref, int w, int h,
               int refLineStep = 1, int refFirst = 0) {
  for (int r = 0; r < h; ++r)
    if (std::memcmp(p + static_cast<std::ptrdiff_t>(r) * stride,
                    &ref[static_cast<std::size_t>(r * refLineStep + refFirst) * w], static_cast<std::size_t>(w)))
      return false;
  return true;
}

bool SamePicture(const h264dec_picture& p, const refdecode::Picture& ref) {
  return p.width == ref.width && p.height == ref.height &&
         SamePlane(p.y, p.y_stride, ref.y, ref.width, ref.height) &&
         SamePlane(p.u, p.uv_stride, ref.u, ref.width / 2, ref.height / 2) &&
         SamePlane(p.v, p.uv_stride, ref.v, ref.width / 2, ref.height / 2);
}

// Every access unit gives its picture in the same call, equal to what
// libavcodec gives on its own; enhancing each picture (which the player
// does) must not reach the reference planes the next P picture predicts from.
TEST(DecoderKit, PicturesEqualLibavcodecAndEnhancementStaysOnTheCopy) {
  for (const char* name : {testmedia::kVideo720, testmedia::kVideoCif}) {
    SCOPED_TRACE(name);
    auto aus = LoadAccessUnits(name);
    ASSERT_GT(aus.size(), 30u);
    auto ref = refdecode::DecodeAll(aus);
    ASSERT_EQ(ref.size(), aus.size());
    Kit kit;
    ASSERT_NE(kit.h, nullptr);
    for (std::size_t i = 0; i < aus.size(); ++i) {
      h264dec_picture pic{};
      ASSERT_EQ(kit.Feed(aus[i], &pic), H264DEC_OK) << "access unit " << i;
      EXPECT_EQ(pic.structure, H264DEC_FRAME);
      ASSERT_TRUE(SamePicture(pic, ref[i])) << "picture " << i;
      ASSERT_EQ(h264dec_enhance(kit.h, &pic, 40), H264DEC_OK);
      EXPECT_FALSE(SamePlane(pic.y, pic.y_stride, ref[i].y, ref[i].width, ref[i].height));
      EXPECT_EQ(kit.Next(&pic), H264DEC_NEED_INPUT);
    }
    h264dec_picture pic{};
    EXPECT_EQ(h264dec_decode(kit.h, nullptr, 0, 0, 0, &pic, 1), H264DEC_NO_MORE);
  }
}

// Field pairs come out as two field pictures after the second field's
// access unit, first field first, with the field's own lines.
TEST(DecoderKit, FieldPairsComeOutAsTwoFieldPictures) {
  for (bool bottomFirst : {false, true}) {
    SCOPED_TRACE(bottomFirst ? "bottom field first" : "top field first");
    std::vector<fieldgen::Frame> frames;
    for (int n = 0; n < 3; ++n) frames.push_back(fieldgen::MakeTestFrame(352, 288, n));
    auto aus = fieldgen::EncodeFields(frames, bottomFirst);
    ASSERT_EQ(aus.size(), 6u);
    Kit kit;
    for (int n = 0; n < 3; ++n) {
      const fieldgen::Frame& f = frames[static_cast<std::size_t>(n)];
      h264dec_picture pic{};
      EXPECT_EQ(kit.Feed(aus[2 * n], &pic), H264DEC_NEED_INPUT) << "first field alone gives nothing";
      ASSERT_EQ(kit.Feed(aus[2 * n + 1], &pic), H264DEC_OK);
      for (std::uint32_t structure : {H264DEC_FIRST_FIELD, H264DEC_SECOND_FIELD}) {
        if (structure == H264DEC_SECOND_FIELD) {
          ASSERT_EQ(kit.Next(&pic), H264DEC_OK);
        }
        const int parity = (structure == H264DEC_FIRST_FIELD) == bottomFirst ? 1 : 0;
        EXPECT_EQ(pic.structure, structure);
        EXPECT_EQ(pic.bottom_field, parity);
        ASSERT_EQ(pic.width, 352);
        ASSERT_EQ(pic.height, 144);
        EXPECT_TRUE(SamePlane(pic.y, pic.y_stride, f.y, 352, 144, 2, parity));
        EXPECT_TRUE(SamePlane(pic.u, pic.uv_stride, f.u, 176, 72, 2, parity));
        EXPECT_TRUE(SamePlane(pic.v, pic.uv_stride, f.v, 176, 72, 2, parity));
      }
      EXPECT_EQ(kit.Next(&pic), H264DEC_NEED_INPUT);
    }
  }
}

TEST(DecoderKit, ArgumentsLimitsAndDamagedInput) {
  Kit kit;
  h264dec_picture pic{};
  std::uint8_t b[8] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00};
  EXPECT_EQ(h264dec_decode(nullptr, b, 8, 0, 0, &pic, 1), H264DEC_BAD_ARGS);
  EXPECT_EQ(h264dec_decode(kit.h, b, 8, 0, 0, nullptr, 1), H264DEC_BAD_ARGS);
  EXPECT_EQ(h264dec_decode(kit.h, nullptr, 8, 0, 0, &pic, 1), H264DEC_BAD_ARGS);
  EXPECT_EQ(h264dec_release(nullptr), H264DEC_BAD_ARGS);

  pic = {};
  EXPECT_EQ(h264dec_enhance(kit.h, &pic, 40), H264DEC_BAD_ARGS);  // no luma
  std::uint8_t luma[16 * 2] = {};
  pic.y = luma, pic.width = 16, pic.height = 2, pic.y_stride = 16;
  EXPECT_EQ(h264dec_enhance(kit.h, &pic, 0), H264DEC_BAD_ARGS);
  EXPECT_EQ(h264dec_enhance(kit.h, &pic, 129), H264DEC_BAD_ARGS);
  EXPECT_EQ(h264dec_enhance(kit.h, &pic, 128), H264DEC_OK);

  // Every luma value, in the vector body and the tail of a row, stretched
  // away from mid-grey by (256 + coeff) / 256, rounded, clamped.
  for (int coeff : {1, 40, 128}) {
    const int w = 256 + 13;
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * 2);
    for (int i = 0; i < 2 * w; ++i) plane[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    h264dec_picture p{};
    p.y = plane.data(), p.width = w, p.height = 2, p.y_stride = w;
    ASSERT_EQ(h264dec_enhance(kit.h, &p, coeff), H264DEC_OK);
    for (int i = 0; i < 2 * w; ++i) {
      const int y = (i * 7) & 255;
      const double want = std::clamp(std::floor(128 + (y - 128) * (256.0 + coeff) / 256 + 0.5), 0.0, 255.0);
      ASSERT_EQ(plane[static_cast<std::size_t>(i)], static_cast<int>(want)) << "y " << y << " coeff " << coeff;
    }
  }

  // Damaged access units: never a picture, never a crash; the stream
  // decodes again from its next IDR.
  auto aus = LoadAccessUnits(testmedia::kVideoCif);
  std::vector<Bytes> damaged;
  Bytes cut(aus[0].begin(), aus[0].begin() + static_cast<std::ptrdiff_t>(aus[0].size() / 3));
  damaged.push_back(cut);
  Bytes noise(5000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
  damaged.push_back(noise);
  Bytes startCodes = {0, 0, 0, 1, 0, 0, 0, 1, 0x67, 0, 0, 1, 0x68, 0, 0, 1, 0x65};
  damaged.push_back(startCodes);
  for (const auto& d : damaged) EXPECT_LT(kit.Feed(d, &pic), H264DEC_OK);
  int pictures = 0;
  for (std::size_t i = 25; i < 30; ++i)
    if (kit.Feed(aus[i], &pic) == H264DEC_OK) ++pictures;
  EXPECT_EQ(pictures, 5);

  // A picture larger than the maximum in the attributes is refused.
  Kit small({0, 0, 11, 9, 16, 0});  // 176 x 144
  EXPECT_EQ(small.Feed(aus[0], &pic), H264DEC_STREAM_ERROR);
}

// A stream announcing a picture far beyond the limits (wider than the
// header reader follows) gets no picture memory: a few bytes must not make
// the decoder allocate pictures of 85 MB each (141 MB were held). What
// stays is libavcodec's per-macroblock tables for the announced size
// (22 MB here), freed with the next size. The stream that follows decodes.
TEST(DecoderKit, AnAnnouncedPictureBeyondTheLimitsIsNeverAllocated) {
  Kit kit;
  h264dec_picture pic{};
  const Bytes huge = fieldgen::EncodeHeadersOnly(1100 * 16, 3200);  // 17600 x 3200
  ASSERT_LT(huge.size(), 64u);
  const std::size_t before = HeapInUse();
  EXPECT_LT(kit.Feed(huge, &pic), H264DEC_OK);
  const std::size_t grown = HeapInUse() - std::min(before, HeapInUse());
  EXPECT_LT(grown, std::size_t{48} << 20) << "bytes held after the announcement: " << grown;

  auto aus = LoadAccessUnits(testmedia::kVideoCif);
  int pictures = 0;
  for (std::size_t i = 0; i < 5; ++i)
    if (kit.Feed(aus[i], &pic) == H264DEC_OK) ++pictures;
  EXPECT_EQ(pictures, 5);
}

}  // namespace

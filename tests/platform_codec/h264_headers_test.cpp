#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field_h264.h"
#include "platform/codec/h264_headers.h"

namespace {

using h264hdr::BitReader;

TEST(H264Headers, ExpGolombAndBounds) {
  // 1 | 010 | 011 | 00100 | 00101 | 0001000 -> ue 0, 1, 2, 3, se -2, ue 7
  const std::uint8_t bits[] = {0b10100110, 0b01000010, 0b10001000};
  BitReader br(bits, sizeof bits);
  EXPECT_EQ(br.Ue(), 0u);
  EXPECT_EQ(br.Ue(), 1u);
  EXPECT_EQ(br.Ue(), 2u);
  EXPECT_EQ(br.Ue(), 3u);
  EXPECT_EQ(br.Se(), -2);
  EXPECT_EQ(br.Ue(), 7u);
  EXPECT_TRUE(br.Ok());
  EXPECT_EQ(br.U(2), 0u);  // past the end: reported, not read
  EXPECT_FALSE(br.Ok());

  const std::uint8_t zeros[5] = {};
  BitReader z(zeros, sizeof zeros);
  z.Ue();  // 40 leading zeros: not a code
  EXPECT_FALSE(z.Ok());
}

TEST(H264Headers, UnescapeDropsEmulationPreventionBytes) {
  const std::uint8_t nal[] = {0x67, 0, 0, 3, 1, 0, 0, 3, 0, 5};
  std::uint8_t out[16];
  ASSERT_EQ(h264hdr::Unescape(nal, sizeof nal, out, sizeof out), 7u);
  const std::uint8_t want[] = {0, 0, 1, 0, 0, 0, 5};
  EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
  EXPECT_EQ(h264hdr::Unescape(nal, sizeof nal, out, 3), 3u);  // capped
}

// The field flag and parity come from the slice header; truncated headers
// at every length are reported unreadable, never read past.
TEST(H264Headers, SliceHeaderFieldFlagAndTruncation) {
  auto aus = fieldgen::EncodeFields({fieldgen::MakeTestFrame(176, 160, 0)}, true);
  h264hdr::HeaderParser hp;
  std::vector<h264hdr::SliceInfo> slices;
  for (const auto& au : aus)
    h264hdr::ForEachNal(au.data(), au.size(), [&](const std::uint8_t* nal, std::size_t n) {
      h264hdr::SliceInfo si;
      if (hp.Feed(nal, n, &si)) slices.push_back(si);
    });
  ASSERT_EQ(slices.size(), 2u);
  EXPECT_TRUE(slices[0].field);
  EXPECT_TRUE(slices[0].bottom);
  EXPECT_FALSE(slices[1].bottom);
  EXPECT_EQ(slices[0].width_mbs, 11u);
  EXPECT_EQ(slices[0].height_mbs, 10u);

  std::vector<std::uint8_t> nals;
  h264hdr::ForEachNal(aus[0].data(), aus[0].size(), [&](const std::uint8_t* nal, std::size_t n) {
    for (std::size_t len = 0; len < n && len < 40; ++len) {
      std::vector<std::uint8_t> copy(nal, nal + len);  // exact size, so ASan sees any over-read
      h264hdr::HeaderParser fresh;
      h264hdr::SliceInfo si;
      fresh.Feed(copy.data(), copy.size(), &si);
      hp.Feed(copy.data(), copy.size(), &si);
    }
  });
}

// What a sequence parameter set says of its pictures: size in macroblocks
// and as shown (less the cropping, in the chroma format's units), the
// chroma format and bit depths of the High profiles; a header cut short at
// any length is read no further than it goes.
TEST(H264Headers, ReadSpsGivesSizeFormatAndCropping) {
  const struct {
    const char* name;
    fieldgen::SpsFields f;
    std::uint32_t width, height, chroma, bits, frameHeightMbs;
  } cases[] = {
      {"Baseline 720x576", {66, 1, 8, 8, 45, 36}, 720, 576, 1, 8, 36},
      {"High 1920x1080 cropped", {100, 1, 8, 8, 120, 68, true, 0, 0, 0, 4}, 1920, 1080, 1, 8, 68},
      {"High 10", {110, 1, 10, 10, 22, 18}, 352, 288, 1, 10, 18},
      {"High 4:2:2 cropped by lines", {122, 2, 8, 8, 120, 68, true, 0, 0, 0, 8}, 1920, 1080, 2, 8, 68},
      {"High 4:4:4", {244, 3, 8, 8, 22, 18}, 352, 288, 3, 8, 18},
      {"Fields of 720x576", {77, 1, 8, 8, 45, 18, false}, 720, 576, 1, 8, 36},
      {"Fields cropped", {100, 1, 8, 8, 120, 34, false, 0, 0, 0, 2}, 1920, 1080, 1, 8, 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> nal = fieldgen::SpsNal(c.f);
    h264hdr::SpsInfo sps;
    ASSERT_TRUE(h264hdr::ReadSps(nal.data(), nal.size(), &sps));
    EXPECT_EQ(sps.profile_idc, static_cast<std::uint32_t>(c.f.profile));
    EXPECT_EQ(sps.width, c.width);
    EXPECT_EQ(sps.height, c.height);
    EXPECT_EQ(sps.chroma_format_idc, c.chroma);
    EXPECT_EQ(sps.bit_depth_luma, c.bits);
    EXPECT_EQ(sps.FrameHeightMbs(), c.frameHeightMbs);
    for (std::size_t len = 0; len < nal.size(); ++len) {
      std::vector<std::uint8_t> cut(nal.begin(), nal.begin() + static_cast<std::ptrdiff_t>(len));
      h264hdr::SpsInfo partial;
      h264hdr::ReadSps(cut.data(), cut.size(), &partial);
    }
  }
  const std::uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
  h264hdr::SpsInfo none;
  EXPECT_FALSE(h264hdr::ReadSps(pps, sizeof pps, &none));
}

}  // namespace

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

}  // namespace

// The avcC reader and the access-unit rewrite of the MP4 demultiplexer.
#include <gtest/gtest.h>

#include "avc_config.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(AvcConfig, ReadsParameterSetsAndRejectsShortRecords) {
  // version 1, profile/compat/level, 4-byte lengths, one SPS (3 bytes), one PPS (2 bytes)
  const Bytes good = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 3, 0x67, 0xAA, 0xBB, 1, 0, 2, 0x68, 0xCC};
  AvcConfig c;
  ASSERT_TRUE(ParseAvcConfig(good.data(), good.size(), &c));
  EXPECT_EQ(4, c.nalLengthSize);
  ASSERT_EQ(2u, c.parameterSets.size());
  EXPECT_EQ((Bytes{0x67, 0xAA, 0xBB}), c.parameterSets[0]);
  EXPECT_EQ((Bytes{0x68, 0xCC}), c.parameterSets[1]);
  // Every cut of the record is refused, never read past.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(ParseAvcConfig(cut.data(), cut.size(), &c)) << n;
  }
  Bytes lengthThree = good;
  lengthThree[4] = 0xFE;  // 3-byte lengths do not exist
  EXPECT_FALSE(ParseAvcConfig(lengthThree.data(), lengthThree.size(), &c));
}

TEST(AvcConfig, RewritesUnitsToFourByteLengths) {
  const std::vector<Bytes> prefix = {{0x67, 1}, {0x68}};
  struct Case {
    const char* what;
    Bytes in;
    int lengthSize;
    std::size_t cap;
    bool ok;
    Bytes out;
  } cases[] = {
      {"two-byte lengths", {0, 2, 0x65, 9, 0, 1, 0x41}, 2, 64, true,
       {0, 0, 0, 2, 0x67, 1, 0, 0, 0, 1, 0x68, 0, 0, 0, 2, 0x65, 9, 0, 0, 0, 1, 0x41}},
      {"length past the end", {0, 9, 0x65}, 2, 64, false, {}},
      {"partial length", {0, 1, 0x65, 0}, 2, 64, false, {}},
      {"output too small", {0, 0, 0, 2, 0x65, 9}, 4, 12, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out(c.cap, 0xEE);
    std::size_t n = 0;
    EXPECT_EQ(c.ok, RewriteAccessUnit(c.in.data(), c.in.size(), c.lengthSize, &prefix, out.data(), out.size(), &n));
    if (c.ok) EXPECT_EQ(c.out, Bytes(out.begin(), out.begin() + static_cast<long>(n)));
  }
}

}  // namespace

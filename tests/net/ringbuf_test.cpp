/*
 * Checks the rules a byte ring keeps for its writer and reader: a ring of N bytes holds at most
 * N-1, and a write or read is done whole or refused. A refused write returns 0, and a refused read
 * leaves both the ring and the output buffer as they were. One test walks these limits on a ring
 * of 16, another moves bytes round a ring of 10 and compares peeked and read data, and the last
 * drops bytes with skip and clear.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "ringbuf.h"

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(RingBuf, WriteAndReadRulesTable) {
  struct Case {
    const char* name;
    std::uint32_t prefill;    // written (and kept) first
    std::uint32_t write;      // then this write is tried
    bool writeOk;
    std::uint32_t read;       // then this read is tried
    bool readOk;
  };
  // Ring of 16 bytes: at most 15 can wait.
  const Case cases[] = {
      {"zero-length write refused", 0, 0, false, 1, false},
      {"write below free space", 0, 14, true, 14, true},
      {"never fills the last byte", 0, 15, true, 15, true},
      {"16 bytes never fit", 0, 16, false, 1, false},
      {"write equal to free space refused", 5, 11, false, 5, true},
      {"write one below free space", 5, 10, true, 15, true},
      {"read more than waiting fails", 4, 0, false, 5, false},
      {"read of zero fails", 4, 0, false, 0, false},
      {"read above the size fails", 4, 0, false, 17, false},
      {"read from empty fails", 0, 0, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TZ_NET_TCPRingBuf rb(16);
    if (c.prefill) ASSERT_EQ(rb.RB_Write(Bytes(c.prefill).data(), c.prefill), c.prefill);
    // The extra byte keeps the vector from being empty when the write length is 0, so data() is a
    // real pointer.
    const auto data = Bytes(c.write + 1, 100);
    EXPECT_EQ(rb.RB_Write(data.data(), c.write), c.writeOk ? c.write : 0u);
    const std::uint32_t waiting = c.prefill + (c.writeOk ? c.write : 0);
    EXPECT_EQ(rb.RB_DataSize(), waiting);
    std::vector<std::uint8_t> out(32, 0xEE);
    EXPECT_EQ(rb.RB_Read(c.read, out.data()), c.readOk);
    // All or nothing: a failed read neither copies nor consumes.
    EXPECT_EQ(rb.RB_DataSize(), c.readOk ? waiting - c.read : waiting);
    if (!c.readOk) EXPECT_EQ(out[0], 0xEE);
  }
}

TEST(RingBuf, WrapsAroundKeepingOrder) {
  TZ_NET_TCPRingBuf rb(10);
  std::vector<std::uint8_t> out(10);
  std::uint8_t next = 0, expect = 0;
  // Writes of 7 and reads of 7 cross the end of the buffer every time.
  for (int round = 0; round < 20; ++round) {
    auto in = Bytes(7, next);
    next = static_cast<std::uint8_t>(next + 7);
    ASSERT_EQ(rb.RB_Write(in.data(), 7), 7u);
    std::uint8_t peek[7];
    ASSERT_TRUE(rb.RB_Peek(7, peek));
    ASSERT_TRUE(rb.RB_Read(7, out.data()));
    for (int i = 0; i < 7; ++i) {
      ASSERT_EQ(peek[i], expect);
      // Only the second comparison moves expect on, so peek and read are held to the same byte.
      // The 20 rounds reach 140, which fits a byte.
      ASSERT_EQ(out[i], expect++);
    }
    ASSERT_EQ(rb.RB_DataSize(), 0u);
  }
}

TEST(RingBuf, ClearAndSkipDropWaitingBytes) {
  TZ_NET_TCPRingBuf rb(32);
  auto in = Bytes(20);
  ASSERT_EQ(rb.RB_Write(in.data(), 20), 20u);
  EXPECT_EQ(rb.RB_Skip(5), 5u);
  std::uint8_t b;
  ASSERT_TRUE(rb.RB_Read(1, &b));
  EXPECT_EQ(b, 5);
  // Of 20 bytes, 5 were skipped and 1 was read, so a skip of 100 drops the 14 left and returns
  // that number.
  EXPECT_EQ(rb.RB_Skip(100), 14u);
  ASSERT_EQ(rb.RB_Write(in.data(), 20), 20u);
  rb.RB_Clear();
  EXPECT_EQ(rb.RB_DataSize(), 0u);
  EXPECT_FALSE(rb.RB_Read(1, &b));
  EXPECT_EQ(rb.RB_FreeSpace(), 31u);
}

}  // namespace

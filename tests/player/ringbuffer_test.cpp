#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "TZ_AV_RingBuffer.h"

namespace {

std::vector<std::uint8_t> Pattern(unsigned len, unsigned seed) {
  std::vector<std::uint8_t> v(len);
  for (unsigned i = 0; i < len; ++i) v[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
  return v;
}

// One step on a 32-byte ring: write `len` bytes (or read when len < 0),
// expecting a result and both offsets afterwards.
struct Step {
  const char* what;
  int len;
  int rc;
  unsigned write, read;
};

TEST(RingBuffer, ScriptedTableOnSmallRing) {
  const Step steps[] = {
      {"read on new ring", -1, RB_ERR_EMPTY, 0, 0},
      {"zero length refused", 0, RB_ERR_DATALEN, 0, 0},
      {"record taking the whole ring refused", 28, RB_ERR_FULL, 0, 0},
      {"24 bytes take 28 of 32", 24, 0, 28, 0},
      {"read it back", -1, 0, 28, 28},
      {"length word in last 4 bytes, data at start", 6, 0, 8, 28},
      {"read wrapped record", -1, 0, 8, 8},
      {"10 bytes pad to 12", 10, 0, 24, 8},
      {"data split over the end", 8, 0, 4, 8},
      {"need 8 over free 4 refused", 3, RB_ERR_FULL, 4, 8},
      {"read", -1, 0, 4, 24},
      {"read split record", -1, 0, 4, 4},
      {"empty again", -1, RB_ERR_EMPTY, 4, 4},
      {"record ending at the end of the buffer", 24, 0, 0, 4},
      {"read it", -1, 0, 0, 0},
  };
  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(32), 0);
  std::vector<std::vector<std::uint8_t>> queue;
  unsigned seed = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.len >= 0) {
      auto data = Pattern(static_cast<unsigned>(s.len), ++seed);
      unsigned used = 0;
      EXPECT_EQ(rb.Write(data.data(), static_cast<unsigned>(s.len), &used), s.rc);
      if (s.rc == 0) {
        EXPECT_EQ(used, ((static_cast<unsigned>(s.len) + 3) & ~3u) + 4);
        queue.push_back(data);
      }
    } else {
      std::uint8_t out[64];
      std::memset(out, 0xEE, sizeof out);
      unsigned len = 12345;
      EXPECT_EQ(rb.Read(out, sizeof out, &len), s.rc);
      if (s.rc == 0) {
        ASSERT_FALSE(queue.empty());
        ASSERT_EQ(len, queue.front().size());
        EXPECT_EQ(0, std::memcmp(out, queue.front().data(), len));
        queue.erase(queue.begin());
      }
    }
    EXPECT_EQ(rb.WriteOffset(), s.write);
    EXPECT_EQ(rb.ReadOffset(), s.read);
  }
  auto st = rb.GetStats();
  EXPECT_EQ(st.failedWrites, 3u);
  EXPECT_EQ(st.failedReads, 0u);  // empty reads are not failures
}

TEST(RingBuffer, OversizeRecordIsDroppedAndCountedNotCopied) {
  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(256), 0);
  auto big = Pattern(40, 1), small = Pattern(16, 2);
  ASSERT_EQ(rb.Write(big.data(), 40), 0);
  ASSERT_EQ(rb.Write(small.data(), 16), 0);

  std::uint8_t dst[16 + 8];
  std::memset(dst, 0xAB, sizeof dst);
  unsigned len = 0;
  EXPECT_EQ(rb.Read(dst, 16, &len), RB_ERR_TOOBIG);
  EXPECT_EQ(len, 40u);
  for (std::uint8_t b : dst) ASSERT_EQ(b, 0xAB);  // nothing written at all
  EXPECT_EQ(rb.GetStats().droppedOversize, 1u);

  // The next record is whole, and a buffer of exactly its length suffices.
  EXPECT_EQ(rb.Read(dst, 16, &len), 0);
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(0, std::memcmp(dst, small.data(), 16));
  EXPECT_EQ(dst[16], 0xAB);  // no padding copied past the record
  EXPECT_EQ(rb.Read(dst, 16, &len), RB_ERR_EMPTY);
}

TEST(RingBuffer, HugeLengthIsRefusedWithoutWrapping) {
  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(64), 0);
  std::uint8_t b = 0;
  // (len + 3) would wrap to 2 in 32 bits and look like a tiny record.
  EXPECT_EQ(rb.Write(&b, 0xFFFFFFFFu), RB_ERR_FULL);
  EXPECT_EQ(rb.Write(&b, 0xFFFFFFFDu), RB_ERR_FULL);
  EXPECT_EQ(rb.WriteOffset(), 0u);
}

TEST(RingBuffer, FreePercentClearAndMissingBuffer) {
  TZ_AV_RingBuffer none;
  std::uint8_t b[8] = {};
  unsigned len = 0;
  EXPECT_EQ(none.Write(b, 1), RB_ERR_FULL);
  EXPECT_EQ(none.Read(b, sizeof b, &len), RB_ERR_EMPTY);
  EXPECT_EQ(none.FreePercent(), 100u);

  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(400), 0);
  EXPECT_EQ(rb.FreePercent(), 100u);
  auto data = Pattern(196, 3);
  ASSERT_EQ(rb.Write(data.data(), 196), 0);  // takes 200 of 400
  EXPECT_EQ(rb.FreePercent(), 50u);
  EXPECT_EQ(rb.UsedBytes(), 200u);
  std::uint8_t peek[4];
  EXPECT_EQ(rb.Peek(peek, 4, &len), 0);
  EXPECT_EQ(len, 196u);
  EXPECT_EQ(0, std::memcmp(peek, data.data(), 4));
  EXPECT_EQ(rb.UsedBytes(), 200u);  // peek takes nothing
  rb.Clear();
  EXPECT_EQ(rb.FreePercent(), 100u);
  EXPECT_EQ(rb.Read(peek, 4, &len), RB_ERR_EMPTY);
}

// One writer and one reader hammering a small ring: every record arrives
// once, whole and in order.
TEST(RingBuffer, TwoThreadStress) {
  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(4096), 0);
  constexpr unsigned kRecords = 20000;
  auto lenOf = [](unsigned i) { return 4 + (i * 2654435761u >> 20) % 1500; };

  std::thread writer([&] {
    std::vector<std::uint8_t> buf(2048);
    for (unsigned i = 0; i < kRecords; ++i) {
      unsigned len = lenOf(i);
      std::memcpy(buf.data(), &i, 4);
      for (unsigned k = 4; k < len; ++k) buf[k] = static_cast<std::uint8_t>(i + k);
      while (rb.Write(buf.data(), len) == RB_ERR_FULL) std::this_thread::yield();
    }
  });

  std::vector<std::uint8_t> out(2048);
  unsigned next = 0, bad = 0;
  while (next < kRecords) {
    unsigned len = 0;
    int rc = rb.Read(out.data(), static_cast<unsigned>(out.size()), &len);
    if (rc == RB_ERR_EMPTY) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(rc, 0);
    unsigned seq;
    std::memcpy(&seq, out.data(), 4);
    ASSERT_EQ(seq, next);
    ASSERT_EQ(len, lenOf(seq));
    for (unsigned k = 4; k < len; ++k)
      if (out[k] != static_cast<std::uint8_t>(seq + k)) ++bad;
    ++next;
  }
  writer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(rb.UsedBytes(), 0u);
}

// A third thread empties the ring while the writer and the reader run, as a
// channel change does: every record read after a Clear returned was written
// after that Clear began, records come whole and in order, and none comes twice.
TEST(RingBuffer, ClearFromAThirdThreadNeverReplaysOldRecords) {
  TZ_AV_RingBuffer rb;
  ASSERT_EQ(rb.Create(8192), 0);
  constexpr unsigned kRecords = 200000;
  auto lenOf = [](unsigned i) { return 8 + (i * 2654435761u >> 20) % 600; };
  std::atomic<unsigned> written{0};  // records whose Write returned
  std::atomic<unsigned> floor{0};    // records before this were written before a finished Clear
  std::atomic<bool> writerDone{false};

  std::thread writer([&] {
    std::vector<std::uint8_t> buf(1024);
    for (unsigned i = 0; i < kRecords; ++i) {
      const unsigned len = lenOf(i);
      std::memcpy(buf.data(), &i, 4);
      for (unsigned k = 4; k < len; ++k) buf[k] = static_cast<std::uint8_t>(i + k);
      while (rb.Write(buf.data(), len) == RB_ERR_FULL) std::this_thread::yield();
      written.store(i + 1);
    }
    writerDone = true;
  });
  std::thread clearer([&] {
    while (!writerDone.load()) {
      const unsigned before = written.load();
      rb.Clear();
      floor.store(before);
      std::this_thread::yield();
    }
  });

  std::vector<std::uint8_t> out(1024);
  unsigned reads = 0, stale = 0, outOfOrder = 0, damaged = 0;
  long long last = -1;
  for (;;) {
    const unsigned f = floor.load();
    const bool done = writerDone.load();
    unsigned len = 0;
    const int rc = rb.Read(out.data(), static_cast<unsigned>(out.size()), &len);
    if (rc == RB_ERR_EMPTY) {
      if (done) break;
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(rc, 0);
    unsigned seq;
    std::memcpy(&seq, out.data(), 4);
    ++reads;
    if (seq < f) ++stale;
    if (static_cast<long long>(seq) <= last) ++outOfOrder;
    last = seq;
    if (len != lenOf(seq)) {
      ++damaged;
      continue;
    }
    for (unsigned k = 4; k < len; ++k)
      if (out[k] != static_cast<std::uint8_t>(seq + k)) {
        ++damaged;
        break;
      }
  }
  writer.join();
  clearer.join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(stale, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(damaged, 0u);
}

// Skipping to the newest record a reader wants (the newest key frame, the
// newest sound) drops what lies before it, across the end of the buffer too,
// and nothing when no record is wanted.
TEST(RingBuffer, SkipToLastDropsUpToTheNewestWantedRecord) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> firsts;  // first byte of each record, oldest first
    std::uint8_t wanted;
    unsigned dropped;
    std::uint8_t next;  // first byte read afterwards
  };
  const Case cases[] = {
      {"newest of several", {1, 2, 1, 2, 1}, 1, 4, 1},
      {"one in the middle", {2, 1, 2, 2}, 1, 1, 1},
      {"the oldest only", {1, 2, 2}, 1, 0, 1},
      {"none wanted", {2, 2, 2}, 1, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TZ_AV_RingBuffer rb;
    ASSERT_EQ(0, rb.Create(64));
    // Move the offsets on so the records run across the end of the buffer.
    std::uint8_t pad[20] = {};
    unsigned len = 0;
    ASSERT_EQ(0, rb.Write(pad, sizeof pad));
    ASSERT_EQ(0, rb.Read(pad, sizeof pad, &len));
    for (std::uint8_t f : c.firsts) {
      const std::uint8_t rec[6] = {f, 0, 0, 0, 0, 0};
      ASSERT_EQ(0, rb.Write(rec, sizeof rec));
    }
    EXPECT_EQ(c.dropped, rb.SkipToLast([&](const std::uint8_t* head, unsigned n) { return n == 6 && head[0] == c.wanted; }));
    std::uint8_t out[6] = {};
    ASSERT_EQ(0, rb.Read(out, sizeof out, &len));
    EXPECT_EQ(c.next, out[0]);
  }
}

}  // namespace

// The records the library's events carry: golden bodies written from each
// record's layout table decode to the expected fields; a body too short for
// its record is refused and leaves the record as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/event_records.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The terminator is not copied. In a zero-filled body the bytes after a short text end it, while a
// text as long as its field has no end mark. Nothing checks the size here, so off plus the text's
// length must stay inside b.
void PutText(Bytes& b, std::size_t off, const char* text) { std::memcpy(b.data() + off, text, std::strlen(text)); }
// Writes the lowest byte first, whatever the host's byte order: 0x1234 at 36 becomes 34 12 00 00.
void PutU32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(EventRecords, LoginReplyFieldsAtTheirOffsets) {
  Bytes b(NET_LOGIN_REPLY_BYTES, 0);
  b[1] = 1;
  b[69] = 3;
  b[71] = 7;
  b[72] = 0xF6;  // signed: -10
  b[85] = 1;
  b[86] = 1;
  b[88] = 2;
  b[108] = 0;
  // A reader that is one byte off, or takes two bytes for one, would pick up 0x55 and miss the
  // value expected below.
  b[70] = b[73] = b[87] = b[107] = b[109] = 0x55;  // neighbours are not read
  NET_LOGIN_REPLY r;
  ASSERT_TRUE(NetRead(b.data(), b.size(), r));
  EXPECT_EQ(r.userType, 1);
  EXPECT_EQ(r.videoSource, 3);
  EXPECT_EQ(r.resolution, 7);
  EXPECT_EQ(r.country, -10);
  EXPECT_EQ(r.videoOption, 1);
  EXPECT_EQ(r.portMapMode, 1);
  EXPECT_EQ(r.upnpState, 2);
  EXPECT_EQ(r.signal, 0);
}

TEST(EventRecords, BoxInfoTextsEndAtTheirFields) {
  Bytes b(NET_BOX_INFO_BYTES, 0);
  PutText(b, 32, "192.168.1.20");
  PutText(b, 48, "255.255.255.0");
  PutText(b, 64, "00:11:22:33:44:55");
  PutText(b, 96, "192.168.1.1");
  PutText(b, 112, "8.8.8.8");
  PutU32(b, 144, 2);
  PutText(b, 308, "Linux 2.6.18");
  PutText(b, 468, "enc 3.1");
  // The 80 bytes run from 628 to 707 and the build time starts at 708, so a reader that looked
  // only for a terminator would join the two texts.
  std::memset(b.data() + 628, '7', 80);  // a version text with no terminator
  PutText(b, 708, "2012-05-04 10:00");
  NET_BOX_INFO r;
  ASSERT_TRUE(NetRead(b.data(), b.size(), r));
  EXPECT_EQ(r.lanAddress, "192.168.1.20");
  EXPECT_EQ(r.mask, "255.255.255.0");
  EXPECT_EQ(r.mac, "00:11:22:33:44:55");
  EXPECT_EQ(r.gateway, "192.168.1.1");
  EXPECT_EQ(r.dns, "8.8.8.8");
  EXPECT_EQ(r.netType, 2u);
  EXPECT_EQ(r.linuxVersion, "Linux 2.6.18");
  EXPECT_EQ(r.encoderVersion, "enc 3.1");
  EXPECT_EQ(r.projectVersion, std::string(80, '7'));  // cut at the field, not at 708
  EXPECT_EQ(r.buildTime, "2012-05-04 10:00");
}

TEST(EventRecords, ChannelTableNameAndRecords) {
  // The table is a 32-byte name, then 40-byte records holding id at 0, freq at 4 and a 32-byte
  // name at 8. Record 1 thus starts at 32 + 40 = 72 and its name at 80.
  Bytes b(NET_CHANNEL_TABLE_NAME_BYTES + 2 * NET_CHANNEL_RECORD_BYTES, 0);
  PutText(b, 0, "Cable");
  PutU32(b, 32, 5);
  PutU32(b, 36, 0x1234);
  PutText(b, 40, "One");
  PutU32(b, 72, 0xFFFFFFFF);
  PutU32(b, 76, 7);
  // This name ends on the last byte of the body, so reading on for a terminator would leave the
  // buffer.
  std::memset(b.data() + 80, 'x', 32);  // a name that fills its field
  NET_CHANNEL_TABLE t;
  ASSERT_TRUE(NetReadChannelTable(b.data(), b.size(), 2, t));
  EXPECT_EQ(t.name, "Cable");
  ASSERT_EQ(t.channels.size(), 2u);
  EXPECT_EQ(t.channels[0].id, 5);
  EXPECT_EQ(t.channels[0].freq, 0x1234);
  EXPECT_EQ(t.channels[0].name, "One");
  EXPECT_EQ(t.channels[1].id, -1);
  EXPECT_EQ(t.channels[1].freq, 7);
  EXPECT_EQ(t.channels[1].name, std::string(32, 'x'));
  // An empty table is a table; more records than the bytes or a table hold is not.
  EXPECT_TRUE(NetReadChannelTable(b.data(), 32, 0, t));
  EXPECT_TRUE(t.channels.empty());
  // The count sits in the upper 16 bits of the event's len; the 219 in the lower half must not
  // affect it.
  EXPECT_EQ(NetChannelCount((3u << 16) | 219u), 3u);
  NET_CHANNEL_TABLE kept;
  kept.name = "kept";
  // Three records need 32 + 3 * 40 = 152 bytes, and the body has 112.
  EXPECT_FALSE(NetReadChannelTable(b.data(), b.size(), 3, kept));
  EXPECT_FALSE(NetReadChannelTable(b.data(), b.size(), NET_CHANNEL_TABLE_MAX + 1, kept));
  EXPECT_EQ(kept.name, "kept");
}

TEST(EventRecords, SmallRecords) {
  Bytes scan(NET_SCAN_FOUND_BYTES, 0);
  PutU32(scan, 28, 12);
  PutU32(scan, 32, 0x2A5);
  NET_SCAN_FOUND found;
  ASSERT_TRUE(NetRead(scan.data(), scan.size(), found));
  EXPECT_EQ(found.number, 12u);
  EXPECT_EQ(found.freq, 0x2A5u);

  // Only bytes 0 and 2 are counts; the nines between them would show a misplaced read.
  const std::uint8_t refusal[] = {3, 9, 1, 9};
  NET_LOGIN_REFUSAL ref;
  ASSERT_TRUE(NetRead(refusal, sizeof refusal, ref));
  EXPECT_EQ(ref.netUsers(), 3);
  EXPECT_EQ(ref.recordUsers(), 1);

  Bytes clock(NET_CLOCK_REPLY_BYTES, 0);
  PutText(clock, 0, "2012:05:04:10:00");
  NET_CLOCK_REPLY c;
  ASSERT_TRUE(NetRead(clock.data(), clock.size(), c));
  EXPECT_EQ(c.text, "2012:05:04:10:00");

  // Four bytes are enough for this record, so a longer body is accepted and the rest ignored.
  Bytes fmt(128, 0);
  PutU32(fmt, 0, 200);
  NET_AV_FORMAT_REPLY f;
  ASSERT_TRUE(NetRead(fmt.data(), fmt.size(), f));
  EXPECT_EQ(f.result, 200u);
}

// One byte short of each record, and no body at all: refused, untouched.
TEST(EventRecords, ShortBodiesAreRefused) {
  // No byte is zero, so texts find no terminator and must be cut at their fields.
  const Bytes big(1024, 0x41);
  // Tries both sides of the limit: need - 1 bytes are refused and need bytes accepted. A null body
  // is refused even when the size given with it is sufficient. The record comes by value, so each
  // call works on its own copy.
  auto refused = [&](auto rec, std::size_t need) {
    EXPECT_FALSE(NetRead(big.data(), need - 1, rec)) << need;
    EXPECT_FALSE(NetRead(nullptr, need, rec)) << need;
    EXPECT_TRUE(NetRead(big.data(), need, rec)) << need;
  };
  refused(NET_LOGIN_REPLY{}, NET_LOGIN_REPLY_BYTES);
  refused(NET_LOGIN_REFUSAL{}, NET_LOGIN_REFUSAL_BYTES);
  // 36 is where the last field read ends: freq takes the four bytes at 32.
  refused(NET_SCAN_FOUND{}, 36);
  refused(NET_BOX_INFO{}, NET_BOX_INFO_BYTES);
  refused(NET_CLOCK_REPLY{}, NET_CLOCK_REPLY_BYTES);
  refused(NET_AV_FORMAT_REPLY{}, 4);

  NET_LOGIN_REPLY r;
  r.country = 49;
  EXPECT_FALSE(NetRead(big.data(), NET_LOGIN_REPLY_BYTES - 1, r));
  EXPECT_EQ(r.country, 49);
  NET_BOX_INFO info;
  info.projectVersion = "kept";
  // 700 bytes end inside projectVersion, which runs from 628 to 707. A reader that filled fields
  // as it went would have changed the record before finding the body short.
  EXPECT_FALSE(NetRead(big.data(), 700, info));
  EXPECT_EQ(info.projectVersion, "kept");
}

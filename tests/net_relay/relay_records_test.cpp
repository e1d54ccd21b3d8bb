// ID blocks, port bases and the relay datagrams' bounded parsers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/boxid.h"
#include "net/relay_packets.h"
#include "relay_ids.h"
#include "relay_layout.h"

namespace {

TEST(RelayIds, BlockOfFiveHundredHoldingTheNumber) {
  // s2..s5 read in base 56 over the alphabet; "HHWm" is 22 * 56 + 2 = 1234.
  struct Case {
    const char* id;
    int number, start;
    const char* first;   // the six identifying symbols of the two block IDs
    const char* second;
  } cases[] = {
      {"miHHWm", 1234, 1001, "miHHVL", "miHHVe"},
      {"miHHYT", 500, 1, "miHHHA", "miHHHm"},
      {"miHHYB", 501, 501, "miHHYB", "miHHYj"},
      {"miHHHH", 0, 1, "miHHHA", "miHHHm"},  // no block holds 0: the first one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RelayIdNumber(c.id), c.number);
    EXPECT_EQ(RelayBlockStart(c.number), c.start);
    std::string first, second;
    ASSERT_TRUE(RelayBlockIds(std::string(c.id) + "xxxx", first, second));
    EXPECT_EQ(first, BoxIdCheckSymbols(c.first));
    EXPECT_EQ(second, BoxIdCheckSymbols(c.second));
    EXPECT_TRUE(BoxIdIsValid(first));
    EXPECT_TRUE(BoxIdIsValid(second));
  }
  // The largest number still has a block whose second ID fits four symbols.
  std::string first, second;
  ASSERT_TRUE(RelayBlockIds("miwwww", first, second));
  EXPECT_TRUE(BoxIdIsValid(first));
  EXPECT_TRUE(BoxIdIsValid(second));
}

TEST(RelayIds, SymbolsOutsideTheAlphabetAreRefused) {
  for (const char* id : {"mi0HHH", "miHHH1", "mHHHHl", "miHHH", "", "mi\xC3\xA9HH"}) {
    SCOPED_TRACE(id);
    std::string first = "keep", second = "keep";
    EXPECT_EQ(RelayIdNumber(id), -1);
    EXPECT_FALSE(RelayBlockIds(id, first, second));
    EXPECT_EQ(first, "keep");
  }
}

TEST(RelayIds, PortBaseRange) {
  EXPECT_EQ(RelayPortBase(0), 1025);
  EXPECT_EQ(RelayPortBase(32767), 100000 % 50533 + 1025);
  for (int x = 0; x <= 32767; x += 97) {
    const int b = RelayPortBase(x);
    EXPECT_GE(b, 1025);
    EXPECT_LE(b + 54, 65535);
  }
}

// Replies laid out byte by byte as the service documents them, unnamed
// bytes 0.
void Put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutText(std::vector<std::uint8_t>& b, std::size_t off, const std::string& t) {
  std::memcpy(b.data() + off, t.data(), t.size());
}
std::vector<std::uint8_t> FoundReply(const std::string& address) {
  std::vector<std::uint8_t> b(1168, 0);
  Put32(b, 0, 0xFBDA);
  Put32(b, 4, 1);
  Put32(b, 8, 0xED14);
  PutText(b, 96, address);
  Put32(b, 120, 554);
  Put32(b, 140 + 4 * 255, 9);
  return b;
}

TEST(RelayPackets, LookupReplyValidity) {
  CmsReply r;
  auto p = FoundReply("127.0.0.5");
  ASSERT_TRUE(ParseCmsReply(p.data(), p.size(), r));
  EXPECT_EQ(r.status, CMS_ACK_FOUND);
  EXPECT_EQ(r.address, "127.0.0.5");
  EXPECT_EQ(r.port, 554u);
  EXPECT_EQ(r.channels[255], 9u);

  // Read up to the packet's size and judged by its three fields: the rest
  // of a short datagram reads as 0, what a long one carries beyond the
  // packet is not read.
  ASSERT_TRUE(ParseCmsReply(p.data(), 12, r));
  EXPECT_EQ(r.status, CMS_ACK_FOUND);
  EXPECT_EQ(r.address, "");
  EXPECT_EQ(r.channels[255], 0u);
  ASSERT_TRUE(ParseCmsReply(p.data(), 140 + 4 * 255, r));  // the last channel id cut off
  EXPECT_EQ(r.channels[255], 0u);
  EXPECT_EQ(r.address, "127.0.0.5");
  EXPECT_FALSE(ParseCmsReply(p.data(), 11, r));  // too short for the status
  p.resize(1400, 0xEE);
  ASSERT_TRUE(ParseCmsReply(p.data(), p.size(), r));
  EXPECT_EQ(r.channels[255], 9u);
  // Magic, offset 4 and the status must be right and positive.
  for (std::size_t off : {std::size_t{0}, std::size_t{4}, std::size_t{8}}) {
    auto q = FoundReply("1.1.1.1");
    Put32(q, off, off == 0 ? 0xFBDB : 0x80000000u);
    EXPECT_FALSE(ParseCmsReply(q.data(), q.size(), r)) << off;
  }
  // The address is the service's to name: a host name, or nothing at all.
  for (const char* address : {"relay.example", ""}) {
    auto q = FoundReply(address);
    ASSERT_TRUE(ParseCmsReply(q.data(), q.size(), r)) << address;
    EXPECT_EQ(r.address, address);
  }
  // Texts without a terminator are cut at their field.
  auto q = FoundReply("1.1.1.1");
  std::memset(q.data() + cms::kPasswordText, 'p', cms::kTextWidth);
  std::memset(q.data() + cms::kText, 't', cms::kTextWidth);
  std::memset(q.data() + cms::kAddress, '7', cms::kAddressWidth);
  ASSERT_TRUE(ParseCmsReply(q.data(), q.size(), r));
  EXPECT_EQ(r.passwordText, std::string(16, 'p'));
  EXPECT_EQ(r.text, std::string(16, 't'));
  EXPECT_EQ(r.address, std::string(24, '7'));
}

TEST(RelayPackets, LookupRequestLayout) {
  CmsRequest req;
  req.code = CMS_REQ_LOGIN_ACCEPTED;
  req.blockId = "HAmy2FHAmy";
  req.fullId = "HAmy2FHAmz";
  req.password = std::string(11, 'x');
  req.text = "text";
  req.relayValue = 77;
  CmsPacket p;
  ASSERT_TRUE(BuildCmsRequest(req, p));
  const std::vector<std::uint8_t> bytes(p.begin(), p.end());
  EXPECT_EQ(relaytest::UnnamedNonZero(relaytest::RequestKind::Notice, bytes), "");
  EXPECT_EQ(WireLoadU32(p.data() + 4), CMS_REQ_LOGIN_ACCEPTED + 99);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 24)), "HAmy2FHAmz");
  EXPECT_EQ(p[cms::kPassword + 10], 'x');
  EXPECT_EQ(p[cms::kPassword + 11], 0);
  EXPECT_EQ(WireLoadU32(p.data() + 92), 77u);
  req.password = std::string(12, 'x');
  EXPECT_FALSE(BuildCmsRequest(req, p));
}

TEST(RelayPackets, LinkReplyValidity) {
  struct Case {
    RelayPacket packet;
    std::size_t size;
    std::size_t first, second;  // where the reply's address texts lie
  } cases[] = {{RelayPacket::BoxQuery, 100, 20, 0}, {RelayPacket::Register, 204, 92, 112},
               {RelayPacket::ServerQuery, 128, 44, 64}, {RelayPacket::FailureNotice, 204, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint8_t> bytes(c.size, 0);
    Put32(bytes, 0, 0xDD8808);
    Put32(bytes, 4, 0xDF8067);
    // Servers may be named by host name; an empty text is taken as it is.
    if (c.first) PutText(bytes, c.first, "relay-1.example");
    RelayReply out;
    ASSERT_TRUE(ParseRelayReply(c.packet, bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.code, 0xDF8067);
    if (c.first) {
      EXPECT_EQ(out.address, "relay-1.example");
    }
    EXPECT_EQ(out.address2, "");

    EXPECT_FALSE(ParseRelayReply(c.packet, bytes.data(), bytes.size() - 1, out));
    auto zeroCode = bytes;
    Put32(zeroCode, 4, 0);
    EXPECT_FALSE(ParseRelayReply(c.packet, zeroCode.data(), zeroCode.size(), out));
    auto otherMagic = bytes;
    Put32(otherMagic, 0, 0xDD8809);
    EXPECT_FALSE(ParseRelayReply(c.packet, otherMagic.data(), otherMagic.size(), out));
  }
}

TEST(RelayPackets, LinkRequestLayout) {
  const struct {
    RelayPacket packet;
    relaytest::RequestKind kind;
    std::size_t size;
    std::uint32_t code;
  } cases[] = {{RelayPacket::BoxQuery, relaytest::RequestKind::BoxQuery, 100, 0xDF8066},
               {RelayPacket::Register, relaytest::RequestKind::Register, 204, 0xDF8006},
               {RelayPacket::ServerQuery, relaytest::RequestKind::ServerQuery, 128, 0xDF8001},
               {RelayPacket::FailureNotice, relaytest::RequestKind::FailureNotice, 204, 0xDF8137}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    RelayRequest req;
    req.packet = c.packet;
    req.id = "HAmy2FHAmy";
    req.kind = RELAY_KIND_61;
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(BuildRelayRequest(req, b));
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(relaytest::UnnamedNonZero(c.kind, b), "");
    EXPECT_EQ(WireLoadU32(b.data()), 0xDD8808u);
    EXPECT_EQ(WireLoadU32(b.data() + 4), c.code);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "HAmy2FHAmy");
    if (c.packet == RelayPacket::BoxQuery) {
      EXPECT_EQ(WireLoadU32(b.data() + 40), 0xDF8258u);
      EXPECT_EQ(WireLoadU32(b.data() + 52), 0xDD8861u);
    }
    if (c.packet == RelayPacket::Register || c.packet == RelayPacket::FailureNotice) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20)), "HAmy2FHAmy");
    }
  }
  RelayRequest req;
  req.packet = RelayPacket::Register;
  req.id = std::string(12, 'x');  // does not fit its 12-byte field with a terminator
  std::vector<std::uint8_t> b;
  EXPECT_FALSE(BuildRelayRequest(req, b));
}

}  // namespace

// ID blocks, port bases and the relay datagrams' bounded parsers.
#include <gtest/gtest.h>

#include <cstring>

#include "net/boxid.h"
#include "net/relay_packets.h"
#include "relay_ids.h"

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

CmsPacket FoundReply(const char* address) {
  CmsReply r;
  r.status = CMS_ACK_FOUND;
  r.address = address;
  r.requestId = 7;
  CmsPacket p;
  EXPECT_TRUE(BuildCmsReply(r, p));
  return p;
}

TEST(RelayPackets, LookupReplyValidity) {
  CmsReply r;
  CmsPacket p = FoundReply("127.0.0.5");
  ASSERT_TRUE(ParseCmsReply(p.data(), p.size(), r));
  EXPECT_EQ(r.address, "127.0.0.5");
  EXPECT_EQ(r.requestId, 7u);

  EXPECT_FALSE(ParseCmsReply(p.data(), p.size() - 1, r));  // short
  for (const char* bad : {"host.example", "127.0.0.1;x", "1.2.3", "256.1.1.1"}) {
    SCOPED_TRACE(bad);
    CmsPacket q = FoundReply("1.1.1.1");
    std::memset(q.data() + cms::kAddress, 0, cms::kAddressWidth);
    std::memcpy(q.data() + cms::kAddress, bad, std::strlen(bad));
    EXPECT_FALSE(ParseCmsReply(q.data(), q.size(), r));
  }
  // Magic, offset 4 and the status must be right and positive.
  for (std::size_t off : {std::size_t{0}, std::size_t{4}, std::size_t{8}}) {
    CmsPacket q = FoundReply("1.1.1.1");
    const std::uint32_t v = off == 0 ? 0xFBDB : 0x80000000u;
    std::memcpy(q.data() + off, &v, 4);
    EXPECT_FALSE(ParseCmsReply(q.data(), q.size(), r)) << off;
  }
  // Texts without a terminator are cut at their field.
  CmsPacket q = FoundReply("1.1.1.1");
  std::memset(q.data() + cms::kPasswordText, 'p', cms::kTextWidth);
  std::memset(q.data() + cms::kText, 't', cms::kTextWidth);
  ASSERT_TRUE(ParseCmsReply(q.data(), q.size(), r));
  EXPECT_EQ(r.passwordText, std::string(16, 'p'));
  EXPECT_EQ(r.text, std::string(16, 't'));
}

TEST(RelayPackets, LookupRequestRefusesLongFields) {
  CmsRequest req;
  req.blockId = "HAmy2FHAmy";
  req.fullId = "HAmy2FHAmy";
  req.password = std::string(11, 'x');
  CmsPacket p;
  EXPECT_TRUE(BuildCmsRequest(req, p));
  EXPECT_EQ(p[cms::kPassword + 10], 'x');
  EXPECT_EQ(p[cms::kPassword + 11], 0);
  req.password = std::string(12, 'x');
  EXPECT_FALSE(BuildCmsRequest(req, p));
}

TEST(RelayPackets, LinkReplyValidity) {
  struct Case {
    RelayPacket packet;
    std::size_t size;
  } cases[] = {{RelayPacket::BoxQuery, 100}, {RelayPacket::Register, 204},
               {RelayPacket::ServerQuery, 128}, {RelayPacket::FailureNotice, 204}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    RelayReply in;
    in.code = 0xDF8067;
    in.requestId = 99;
    in.serverText = "srv";
    in.address = "127.0.0.6";
    if (c.packet != RelayPacket::BoxQuery) in.address2 = "127.0.0.7";
    in.port = 554;
    in.relayValue = 5;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(BuildRelayReply(c.packet, in, bytes));
    ASSERT_EQ(bytes.size(), c.size);
    RelayReply out;
    ASSERT_TRUE(ParseRelayReply(c.packet, bytes.data(), bytes.size(), out));
    EXPECT_EQ(out.requestId, 99u);
    if (c.packet != RelayPacket::FailureNotice) {
      EXPECT_EQ(out.address, "127.0.0.6");
    }

    EXPECT_FALSE(ParseRelayReply(c.packet, bytes.data(), bytes.size() - 1, out));
    auto zeroCode = bytes;
    std::memset(zeroCode.data() + 4, 0, 4);
    EXPECT_FALSE(ParseRelayReply(c.packet, zeroCode.data(), zeroCode.size(), out));
    if (c.packet != RelayPacket::FailureNotice) {
      RelayReply named = in;
      named.address = "evil.example";
      // The writer takes any text; the reader refuses what is no dotted address.
      ASSERT_TRUE(BuildRelayReply(c.packet, named, bytes));
      EXPECT_FALSE(ParseRelayReply(c.packet, bytes.data(), bytes.size(), out));
    }
  }
}

TEST(RelayPackets, RequestLayout) {
  RelayRequest req;
  req.packet = RelayPacket::BoxQuery;
  req.id = "HAmy2FHAmy";
  req.kind = RELAY_KIND_61;
  req.requestId = 0x01020304;
  std::vector<std::uint8_t> b;
  ASSERT_TRUE(BuildRelayRequest(req, b));
  ASSERT_EQ(b.size(), 100u);
  auto u32 = [&](std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 0xDD8808u);
  EXPECT_EQ(u32(4), 0xDF8066u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "HAmy2FHAmy");
  EXPECT_EQ(u32(40), 0xDF8258u);
  EXPECT_EQ(u32(52), 0xDD8861u);
  EXPECT_EQ(u32(96), 0x01020304u);

  req.packet = RelayPacket::Register;
  ASSERT_TRUE(BuildRelayRequest(req, b));
  ASSERT_EQ(b.size(), 204u);
  EXPECT_EQ(u32(4), 0xDF8006u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 8)), "HAmy2FHAmy");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20)), "HAmy2FHAmy");
  req.id = std::string(12, 'x');  // does not fit its 12-byte field with a terminator
  EXPECT_FALSE(BuildRelayRequest(req, b));
}

}  // namespace

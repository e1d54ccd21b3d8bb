// Wire records, codes, box IDs and the LAN and RTSP text parsers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "net/boxid.h"
#include "net/dud.h"
#include "net/events.h"
#include "net/lan.h"
#include "net/rtsp.h"

namespace {

// The offsets fix the layout on the wire: the command sits at byte 9, the sequence number at 17,
// the status at 21, the 128-byte body at 25 to 152 and the payload length at 153. Several of these
// are not multiples of four, so the structure must stay packed; padding would shift the fields
// behind it.
TEST(DudHeader, GoldenBytesAndMarkerCheck) {
  DUD_HEADER h = DudMakeHeader(DUD_LOGIN, 171);
  h.status = 203;
  h.body[0] = 0xAB;
  h.body[127] = 0xCD;
  // Four different bytes show the byte order: 0x01020304 must lie in memory as 04 03 02 01, lowest
  // byte first.
  h.payloadLen = 0x01020304;
  const auto* b = reinterpret_cast<const std::uint8_t*>(&h);
  EXPECT_EQ(std::memcmp(b, "DUD1.0\0", 7), 0);
  EXPECT_EQ(b[7], 0);
  const std::uint8_t cmd[4] = {0x3F, 0x00, 0x01, 0x01};
  EXPECT_EQ(std::memcmp(b + 9, cmd, 4), 0);
  const std::uint8_t seq[4] = {171, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b + 17, seq, 4), 0);
  EXPECT_EQ(b[21], 203);
  EXPECT_EQ(b[25], 0xAB);
  EXPECT_EQ(b[152], 0xCD);
  const std::uint8_t len[4] = {0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(b + 153, len, 4), 0);

  DUD_HEADER back;
  EXPECT_TRUE(DudReadHeader(b, 161, back));
  // The unary plus makes a copy, because EXPECT_EQ takes its arguments by reference and a
  // reference cannot bind to a packed field.
  EXPECT_EQ(+back.seq, 171u);
  // A whole header of 161 bytes is the least that is accepted; one byte fewer is refused even
  // though the marker is right.
  EXPECT_FALSE(DudReadHeader(b, 160, back));
  std::uint8_t bad[161];
  std::memcpy(bad, b, 161);
  bad[6] = '!';  // the marker's NUL is part of the marker
  EXPECT_FALSE(DudReadHeader(bad, 161, back));
}

// A command code has three parts: the top byte is the family, the next byte the command, and the
// low half is 0x003F. So 0x0230003F is family 2, command 0x30.
TEST(DudCodes, SchemeOfFamilyCommandAndTail) {
  EXPECT_EQ(DUD_LOGIN, 0x0101003Fu);
  EXPECT_EQ(DUD_TV_CMD30, 0x0230003Fu);
  EXPECT_EQ(DUD_OTHER_CMD0F, 0x080F003Fu);
  EXPECT_EQ(DUD_BOX_INFO_PART(0x20), 0x0920003Fu);
  EXPECT_EQ(DudFamily(DUD_PB_REQUEST_FILE), 0x07);
}

// The family of a subcode can be found by masking off its low 24 bits. This holds only while each
// subcode keeps its family in the top byte.
TEST(EventCodes, SubcodesCarryTheirFamily) {
  const std::uint32_t subcodes[] = {
      NET_EVT_LOGIN_OK, NET_EVT_LOGIN_CMS_FAIL, NET_EVT_TV_CMD30_DONE, NET_EVT_TV_PUT_TABLE_FAIL,
      NET_EVT_RM_PUT_TABLE_FAIL, NET_EVT_ACCOUNT_CMD02_FAIL, NET_EVT_RC_WARNING,
      NET_EVT_DL_DELETE_FAIL, NET_EVT_PB_CMD04_FAIL, NET_EVT_OTHER_CMD0F,
      NET_EVT_STATE_CONNECTED, NET_EVT_STATE_UPLOAD_PROGRESS, NET_EVT_AV_VIDEO};
  // Paired with subcodes by index, so an entry added to one list needs its partner at the same
  // place in the other.
  const std::uint32_t families[] = {NET_EVT_LOGIN, NET_EVT_LOGIN, NET_EVT_TV, NET_EVT_TV,
                                    NET_EVT_RM, NET_EVT_ACCOUNT, NET_EVT_RC, NET_EVT_DL,
                                    NET_EVT_PB, NET_EVT_OTHER, NET_EVT_STATE, NET_EVT_STATE,
                                    NET_EVT_AV};
  for (std::size_t i = 0; i < std::size(subcodes); ++i) {
    EXPECT_EQ(subcodes[i] & 0xFF000000u, families[i]) << std::hex << subcodes[i];
    EXPECT_NE(subcodes[i] & 0x00FFFFFFu, 0u);
  }
  EXPECT_EQ(static_cast<std::uint32_t>(NET_EVT_PERMISSION_DENIED), 0xAA000000u);
}

TEST(BoxId, CheckSymbolsTable) {
  const struct {
    const char* six;
    const char* id;
  } cases[] = {
      {"HHHHHH", "HHHHHHHHHH"},  // every symbol at position 0
      {"HAmy2F", "HAmy2FKjs9"},
      {"w7Kq3Z", "w7Kq3ZztkT"},
      {"miXb9r", "miXb9rG9yS"},
      {"jwjwjw", "jwjwjwz8xe"},
      {"aaaaaa", "aaaaaa6YJv"},
      // Symbols outside the alphabet count as -1; negative results pick
      // the first symbol.
      {"0HAmy2", "0HAmy2x73c"},
      {"llllll", "llllllHYmv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.six);
    EXPECT_EQ(BoxIdCheckSymbols(std::string(c.six)), c.id);
    // The narrow and wide overloads must agree. The texts are plain ASCII, so widening them
    // character by character is exact.
    const std::wstring wsix(c.six, c.six + 6), wid(c.id, c.id + 10);
    EXPECT_EQ(BoxIdCheckSymbols(wsix), wid);
    // Extra symbols after the sixth are ignored.
    EXPECT_EQ(BoxIdCheckSymbols(std::string(c.id)), c.id);
  }
  EXPECT_EQ(BoxIdCheckSymbols(std::string("HAmy2")), "");
}

TEST(BoxId, AlphabetIsFiftySixDistinctLettersAndDigits) {
  std::string seen;
  for (char c : std::string(BOX_ID_ALPHABET)) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_EQ(seen.find(c), std::string::npos) << c;
    seen.push_back(c);
  }
  // The 62 letters and digits less 0, 1, I, O, l and o leave 56.
  EXPECT_EQ(seen.size(), 56u);
  // The wide alphabet must hold the same symbols in the same order, or the two overloads would
  // compute different check symbols.
  EXPECT_EQ(std::wstring(BOX_ID_ALPHABET_W), std::wstring(seen.begin(), seen.end()));
}

TEST(BoxId, ValidityNeedsAlphabetAndCheckSymbols) {
  EXPECT_TRUE(BoxIdIsValid(std::string("HAmy2FKjs9")));
  EXPECT_TRUE(BoxIdIsValid(std::wstring(L"miXb9rG9yS")));
  EXPECT_FALSE(BoxIdIsValid(std::string("HAmy2FKjs8")));   // wrong check symbol
  EXPECT_FALSE(BoxIdIsValid(std::string("HAmy2FKjs")));    // too short
  EXPECT_FALSE(BoxIdIsValid(std::string("HAmy2FKjs9H")));  // too long
  // Every ID with a symbol outside the alphabet is refused, even when its
  // check symbols are those the computation gives.
  for (const char* outside : {"0", "1", "l", "o", "O", "I", "-", " ", "\xC3"}) {
    for (int pos = 0; pos < 10; ++pos) {
      std::string id = "HAmy2FKjs9";
      id[pos] = outside[0];
      // With a replaced symbol among the first six, the check symbols are recomputed, so they are
      // right and only the alphabet test can refuse the ID. At positions 6 to 9 the foreign symbol
      // is itself a check symbol.
      if (pos < 6) id = BoxIdCheckSymbols(id.substr(0, 6));
      EXPECT_FALSE(BoxIdIsValid(id)) << id;
    }
  }
  EXPECT_TRUE(BoxIdIsRelay(std::string("miXb9rG9yS")));
  EXPECT_FALSE(BoxIdIsRelay(std::wstring(L"HAmy2FKjs9")));
}

// Builds the bytes of a search reply. The record starts zeroed and at most six characters go into
// the seven-byte ID field, so the ID keeps a terminator.
std::vector<std::uint8_t> LanReply(const char* id, std::uint32_t port, std::size_t size = 66) {
  LAN_SEARCH_REPLY r{};
  r.kind = 0;
  std::strncpy(r.id, id, 6);
  std::memcpy(r.mac, "02:00:00:00:00:01X", 18);  // a text filling its whole field
  r.rtspPort = port;
  std::vector<std::uint8_t> v(reinterpret_cast<std::uint8_t*>(&r),
                              reinterpret_cast<std::uint8_t*>(&r) + sizeof r);
  // A size other than 66 adds zero bytes or cuts the tail, which gives the table its records of a
  // wrong length.
  v.resize(size, 0);
  return v;
}

TEST(LanRecords, QueryAndReplyMatching) {
  const LAN_SEARCH_QUERY q = LanBuildQuery("HAmy2FKjs9");
  const auto* b = reinterpret_cast<const std::uint8_t*>(&q);
  // Only the first six symbols of the ten-symbol ID are sent, behind the kind byte 0; the rest of
  // the 16 bytes is zero.
  const std::uint8_t want[16] = {0, 'H', 'A', 'm', 'y', '2', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, want, 16), 0);

  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* wanted;
    bool ok;
  } cases[] = {
      {"exact 66 bytes, right ID", LanReply("HAmy2F", 554), "HAmy2F", true},
      {"67 bytes", LanReply("HAmy2F", 554, 67), "HAmy2F", false},
      {"57 bytes", LanReply("HAmy2F", 554, 57), "HAmy2F", false},
      {"other ID", LanReply("HAmy2G", 554), "HAmy2F", false},
      {"ID field filling its seven bytes", [] {
         auto v = LanReply("HAmy2F", 554);
         // The ID field covers bytes 1 to 7, so this overwrites its terminator. The six wanted
         // symbols still match.
         v[7] = 'x';
         return v;
       }(), "HAmy2F", true},
      {"shorter ID field", LanReply("HAmy2", 554), "HAmy2F", false},
      {"empty wanted ID", LanReply("", 554), "", false},
      {"port 0", LanReply("HAmy2F", 0), "HAmy2F", false},
      {"port above 65535", LanReply("HAmy2F", 70000), "HAmy2F", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = LanParseReply(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(info.has_value() && LanReplyMatches(*info, c.wanted), c.ok);
  }
  const auto bytes = LanReply("HAmy2F", 554);
  const auto info = LanParseReply(bytes.data(), bytes.size());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->mac, "02:00:00:00:00:01X");  // no terminator inside its field
  EXPECT_EQ(info->rtspPort, 554u);
}

TEST(RtspText, DudPortsTable) {
  const struct {
    const char* value;
    RtspDudResult result;
    int tokens;
    unsigned v[5];
  } cases[] = {
      {" 5001;stream_port=5002", RtspDudResult::Ok, 2, {5001, 5002}},
      {"5001;stream_port=5002;set_cmd_port = 6001;set_av_port  = 6002;set_rtsp_port= 6003",
       RtspDudResult::Ok, 5, {5001, 5002, 6001, 6002, 6003}},
      // More than five tokens: the first five count.
      {"5001;stream_port= 5002;a;b;c;d", RtspDudResult::Ok, 5, {5001, 5002, 0, 0, 0}},
      {"5001", RtspDudResult::Bad, 1, {5001}},
      // A token without a port number reads as 0; the connect to it fails.
      {"5001;short", RtspDudResult::Ok, 2, {5001, 0}},
      {"0;stream_port=5002", RtspDudResult::Ok, 2, {0, 5002}},
      {"70000;stream_port=5002", RtspDudResult::Ok, 2, {0, 5002}},
      {"5001;stream_port=99999999999", RtspDudResult::Ok, 2, {5001, 0}},
      {"x;stream_port=5002", RtspDudResult::Ok, 2, {0, 5002}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Nothing is put between the colon and the value, so the leading space of the first row is the
    // row's own and must be skipped by the parser.
    const std::string reply = std::string("RTSP/1.0 200 OK\r\nCSeq: 3\r\ndud_ports:") + c.value +
                              "\r\nSession: 1\r\n\r\n";
    RtspDudPorts ports;
    // The first token is a bare number and later ones are read behind their equals sign. One token
    // alone is Bad, though its value is still stored; a number above 65535, such as 70000, is
    // stored as 0 and the result stays Ok.
    EXPECT_EQ(RtspParseDudPorts(reply, ports), c.result);
    EXPECT_EQ(ports.tokens, c.tokens);
    for (int i = 0; i < c.tokens; ++i) EXPECT_EQ(ports.values[i], c.v[i]);
  }
  RtspDudPorts ports;
  EXPECT_EQ(RtspParseDudPorts("RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", ports), RtspDudResult::Missing);
  // Only the header counts: a body mentioning the name is not the header.
  EXPECT_EQ(RtspParseDudPorts("RTSP/1.0 200 OK\r\n\r\ndud_ports:1;stream_port=2", ports),
            RtspDudResult::Missing);
}

TEST(RtspText, ClientPortBase) {
  EXPECT_EQ(RtspClientPortBase(3100), 3102u);
  EXPECT_EQ(RtspClientPortBase(3101), 3102u);
  EXPECT_EQ(RtspClientPortBase(0), 2u);
}

TEST(RtspText, RequiredExtension) {
  const struct {
    const char* reply;
    bool must;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nPEP: {strength must}\r\n\r\n", true},
      {"RTSP/1.0 200 OK\r\nC-PEP-Info: {{map x}{strength must}}\r\n\r\n", true},
      {"RTSP/1.0 200 OK\r\nPEP: {strength may}\r\n\r\n", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", false},
      // After the header's end it is body text, not a header.
      {"RTSP/1.0 200 OK\r\n\r\nPEP: {strength must}", false},
      // Braces that never balance: the rest of the header is searched.
      {"RTSP/1.0 200 OK\r\nPEP: {{strength must}\r\n\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(RtspRequiresExtension(c.reply), c.must);
  }
}

TEST(RtspText, CompletenessTracksSessionAndErrorAnswer) {
  EXPECT_FALSE(RtspReplyComplete("RTSP/1.0 200 OK\r\nContent-Length: 4\r\n"));
  // The header name is matched without regard to case. The body holds 2 of the 4 promised bytes,
  // so more must be read.
  EXPECT_FALSE(RtspReplyComplete("RTSP/1.0 200 OK\r\ncontent-length:  4\r\n\r\nm="));
  EXPECT_TRUE(RtspReplyComplete("RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nm=ab"));
  EXPECT_TRUE(RtspReplyComplete("RTSP/1.0 200 OK\r\n\r\n"));

  char a, b;
  RtspTrackChars("a=control:TRACKID=1\r\na=control:trackID=2", a, b);
  EXPECT_EQ(a, '1');
  EXPECT_EQ(b, '2');
  RtspTrackChars("no tracks", a, b);
  EXPECT_EQ(a, 0);
  EXPECT_TRUE(RtspHasMediaLine("RTSP/1.0 200 OK\r\n\r\nv=0\r\nm=video 0"));
  EXPECT_FALSE(RtspHasMediaLine("RTSP/1.0 200 OK\r\nX: m=\r\n\r\nv=0\r\n"));

  EXPECT_EQ(RtspSessionValue("RTSP/1.0 200 OK\r\nSession: 1234;timeout=60\r\n\r\n"), "1234");
  EXPECT_EQ(RtspSessionValue("RTSP/1.0 200 OK\r\nSession: 123456789012345678901234567890\r\n\r\n"),
            "12345678901234567890123");

  const std::string e = RtspErrorAnswer(420, 7, "Bad Extension\n");
  // The date changes from run to run, so the text before it and the text after it are checked
  // apart. A result of 0 from rfind at position 0 means that the answer starts with this text.
  EXPECT_EQ(e.rfind("RTSP/1.0 420 Bad Extension \r\nDate: ", 0), 0u);
  EXPECT_NE(e.find("\n\r\nCseq: 7\r\nPublic: SETUP, TEARDOWN, PLAY, PAUSE\n\nBad Extension\n\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(RtspErrorAnswer(400, 1, "").find("400 Bad Request "), std::string::npos);
  EXPECT_NE(RtspErrorAnswer(455, 1, "").find("455 Invalid Method "), std::string::npos);
}

}  // namespace

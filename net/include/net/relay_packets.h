// Relay service datagrams as the relay client builds and reads them. All
// little-endian; every byte not named is 0, in requests and in replies.
//
// Lookup packet (CMS_LOOKUP_PACKET, 1,168 bytes, both directions; UDP 3513):
//     0  u32  magic 0xFBDA
//     4  u32  request: code + 99; reply: any positive value
//     8  u32  request: code (0xED13 lookup, 0xED1D failed, 0xED1E accepted,
//             0xED1F logged out); reply: the CMS_ACK status
//    12  12   first block ID (NUL-terminated)
//    24  12   the box's full ID
//    36  12   the login password (at most 11 characters)
//    76  16   text of the found reply (sent back in the notices)
//    92  u32  relay value of the found reply (sent back in the notices)
//    96  24   found: the box's address text
//   120  u32  found: the box's RTSP port
//   124  16   found: the text for the login's password field
//   140  1024 found: 256 channel ids (u32 each)
// Requests fill 0 to 47 (the notices also 76 and 92); replies fill 76 to
// 1,163 when the status is 0xED14. A reply is read up to 1,168 bytes and
// judged by the magic and the values at 4 and 8 alone.
//
// Relay link packets: magic 0xDD8808 at 0; a reply has the request's size,
// the same magic and a positive code at 4.
//   box query (100):  req 4: 0xDF8066, 8: ID text (32), 40: 0xDF8258, 52: kind
//                     rep 4: code, 8: server text (12), 20: address (24),
//                         44: u32 port, 52: u32 kind
//   register (204):   req 4: 0xDF8006, 8: box ID (12), 20: box ID (12)
//                     rep 4: code, 64: u32 relay value, 92: first server (20),
//                         112: second server (20)
//   server query (128): req 4: 0xDF8001, 8: box ID (12)
//                     rep 4: code, 44: main server (20), 64: backup server (20)
//   failure notice (204): req 4: 0xDF8137, 8: box ID (12), 20: box ID (12)
//                     rep 4: any positive code
//
// Nothing in a reply ties it to its request: the exchange's connected
// socket on a fresh random port is all that tells an answer from a stray
// datagram. Texts are read bounded: a peer's field need not hold a
// terminator. Server and address texts are taken as they come (a host
// name or a dotted address); whoever uses one finds out whether it leads
// anywhere.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/wire.h"

// ---- lookup ---------------------------------------------------------------

constexpr std::uint32_t CMS_MAGIC = 0xFBDA;
constexpr std::size_t CMS_LOOKUP_PACKET_SIZE = 1168;
constexpr int CMS_CHANNEL_COUNT = 256;

constexpr std::uint32_t CMS_REQ_LOOKUP = 0xED13;
constexpr std::uint32_t CMS_REQ_LOGIN_FAILED = 0xED1D;
constexpr std::uint32_t CMS_REQ_LOGIN_ACCEPTED = 0xED1E;
constexpr std::uint32_t CMS_REQ_LOGGED_OUT = 0xED1F;
constexpr std::uint32_t CMS_REQ_CODE_OFFSET = 99;

// CMS_ACK: the status of a lookup.
constexpr int CMS_ACK_FOUND = 0xED14;
constexpr int CMS_ACK_REFUSED = 0xED15;
constexpr int CMS_ACK_REFUSED_16 = 0xED16;
constexpr int CMS_ACK_DISABLED = 0xED17;
constexpr int CMS_ACK_PASSWORD = 0xED18;
constexpr int CMS_ACK_NO_FREE = 0xED19;
constexpr int CMS_ACK_NO_SERVER = 0xED1A;
constexpr int CMS_ACK_WAIT = 0xED1B;
constexpr int CMS_ACK_REFUSED_1C = 0xED1C;
constexpr int CMS_ACK_NO_PORT = -1;       // no local UDP port could be bound
// Refused locally before anything is sent.
constexpr int CMS_ACK_BAD_ID = -2;        // the box ID has a symbol outside the alphabet
constexpr int CMS_ACK_BAD_PASSWORD = -3;  // the password does not fit its field

namespace cms {
constexpr std::size_t kMagic = 0, kCodePlus = 4, kCode = 8, kBlockId = 12, kFullId = 24,
                      kPassword = 36, kText = 76, kRelayValue = 92, kAddress = 96, kPort = 120,
                      kPasswordText = 124, kChannels = 140;
constexpr std::size_t kIdWidth = 12, kTextWidth = 16, kAddressWidth = 24;
}  // namespace cms

// The longest password the lookup carries, in bytes of the code page.
constexpr std::size_t CMS_PASSWORD_MAX_BYTES = cms::kIdWidth - 1;

struct CmsRequest {
  std::uint32_t code = CMS_REQ_LOOKUP;
  std::string blockId, fullId, password;
  std::string text;                 // notices only
  std::uint32_t relayValue = 0;     // notices only
};

struct CmsReply {
  std::int32_t status = 0;
  std::string text, address, passwordText;
  std::uint32_t port = 0, relayValue = 0;
  std::array<std::uint32_t, CMS_CHANNEL_COUNT> channels{};
};

using CmsPacket = std::array<std::uint8_t, CMS_LOOKUP_PACKET_SIZE>;

// False when a text does not fit its field (nothing is cut short).
inline bool BuildCmsRequest(const CmsRequest& r, CmsPacket& out) {
  out.fill(0);
  WireWriter w(out.data(), out.size());
  w.U32(CMS_MAGIC);
  w.U32(r.code + CMS_REQ_CODE_OFFSET);
  w.U32(r.code);
  w.Text(r.blockId, cms::kIdWidth);
  w.Text(r.fullId, cms::kIdWidth);
  w.Text(r.password, cms::kIdWidth);
  WireWriter t(out.data() + cms::kText, out.size() - cms::kText);
  t.Field(r.text, cms::kTextWidth);  // the found reply's text, echoed whole
  t.U32(r.relayValue);
  return w.Ok() && t.Ok();
}

// A valid reply: the magic and positive values at 4 and 8. At most the
// packet's 1,168 bytes are read; a shorter datagram that holds those three
// fields counts (a refusal needs nothing more), and the fields it lacks read
// as 0. The found fields are read whatever the status; the caller takes
// them only from a found reply.
inline bool ParseCmsReply(const void* data, std::size_t len, CmsReply& r) {
  if (len < cms::kCode + 4) return false;
  CmsPacket packet{};
  std::memcpy(packet.data(), data, std::min(len, packet.size()));
  WireReader rd(packet.data(), packet.size());
  if (rd.U32() != CMS_MAGIC) return false;
  if (static_cast<std::int32_t>(rd.U32()) <= 0) return false;
  r.status = static_cast<std::int32_t>(rd.U32());
  if (r.status <= 0) return false;
  rd.Seek(cms::kText);
  r.text = rd.Text(cms::kTextWidth);
  r.relayValue = rd.U32();
  r.address = rd.Text(cms::kAddressWidth);
  r.port = rd.U32();
  r.passwordText = rd.Text(cms::kTextWidth);
  for (auto& c : r.channels) c = rd.U32();
  return rd.Ok();
}

// ---- relay link -------------------------------------------------------------

constexpr std::uint32_t RELAY_MAGIC = 0xDD8808;

enum class RelayPacket { BoxQuery, Register, ServerQuery, FailureNotice };

constexpr std::size_t RELAY_BOX_QUERY_SIZE = 100;
constexpr std::size_t RELAY_REGISTER_SIZE = 204;
constexpr std::size_t RELAY_SERVER_QUERY_SIZE = 128;
constexpr std::size_t RELAY_FAILURE_NOTICE_SIZE = 204;

constexpr std::uint32_t RELAY_REQ_BOX_QUERY = 0xDF8066;
constexpr std::uint32_t RELAY_REQ_BOX_QUERY_TAG = 0xDF8258;
constexpr std::uint32_t RELAY_REQ_REGISTER = 0xDF8006;
constexpr std::uint32_t RELAY_REQ_SERVER_QUERY = 0xDF8001;
constexpr std::uint32_t RELAY_REQ_FAILURE_NOTICE = 0xDF8137;

constexpr std::uint32_t RELAY_KIND_60 = 0xDD8860;
constexpr std::uint32_t RELAY_KIND_61 = 0xDD8861;  // also the resolve step's kind

// Reply codes.
constexpr int RELAY_BOX_FOUND = 0xDF8067;
constexpr int RELAY_BOX_REFUSED_69 = 0xDF8069;
constexpr int RELAY_BOX_REFUSED_6A = 0xDF806A;
constexpr int RELAY_BOX_REFUSED_6B = 0xDF806B;
constexpr int RELAY_REG_ACCEPTED = 0xDF800C;
constexpr int RELAY_REG_REDIRECT = 0xDF800F;
constexpr int RELAY_SQ_FOUND = 0xDF8003;
constexpr int RELAY_SQ_REFUSED = 0xDF8005;
// Results of the relay link that are no reply code.
constexpr int RELAY_RESULT_NO_ANSWER = 0xDF8010;      // no answer, or nothing new
constexpr int RELAY_RESULT_NAMED_REFUSED = 0xDF8015;  // box query to the named servers refused
constexpr int RELAY_RESULT_SQ_REFUSED = 0xDF8016;     // server query refused
constexpr int RELAY_RESULT_PASSES_OUT = -1;           // the register passes ran out
constexpr int RELAY_RESULT_CANCELLED = -5;            // a tear-down cancelled the link
constexpr int RELAY_RESULT_NO_PORT = -6;              // no local UDP port could be bound

namespace relaypkt {
constexpr std::size_t kMagic = 0, kCode = 4;
// box query
constexpr std::size_t kBqId = 8, kBqIdWidth = 32, kBqTag = 40, kBqKind = 52;
constexpr std::size_t kBqServer = 8, kBqServerWidth = 12, kBqAddress = 20, kBqAddressWidth = 24,
                      kBqPort = 44;
// register and failure notice
constexpr std::size_t kRegId = 8, kRegId2 = 20, kRegIdWidth = 12, kRegRelayValue = 64,
                      kRegFirst = 92, kRegSecond = 112, kRegServerWidth = 20;
// server query
constexpr std::size_t kSqId = 8, kSqIdWidth = 12, kSqMain = 44, kSqBackup = 64,
                      kSqServerWidth = 20;
}  // namespace relaypkt

inline std::size_t RelayPacketSize(RelayPacket p) {
  switch (p) {
    case RelayPacket::BoxQuery: return RELAY_BOX_QUERY_SIZE;
    case RelayPacket::Register: return RELAY_REGISTER_SIZE;
    case RelayPacket::ServerQuery: return RELAY_SERVER_QUERY_SIZE;
    case RelayPacket::FailureNotice: return RELAY_FAILURE_NOTICE_SIZE;
  }
  return 0;
}
inline std::uint32_t RelayRequestCode(RelayPacket p) {
  switch (p) {
    case RelayPacket::BoxQuery: return RELAY_REQ_BOX_QUERY;
    case RelayPacket::Register: return RELAY_REQ_REGISTER;
    case RelayPacket::ServerQuery: return RELAY_REQ_SERVER_QUERY;
    case RelayPacket::FailureNotice: return RELAY_REQ_FAILURE_NOTICE;
  }
  return 0;
}

struct RelayRequest {
  RelayPacket packet = RelayPacket::BoxQuery;
  std::string id;                 // box ID, or a block ID in the resolve step
  std::uint32_t kind = 0;         // box query only
};

// The fields of any link reply; which ones are meaningful depends on the packet.
struct RelayReply {
  std::int32_t code = 0;
  std::string serverText;         // box query
  std::string address;            // box query: box address; register: first; server query: main
  std::string address2;           // register: second; server query: backup
  std::uint32_t port = 0, kind = 0, relayValue = 0;
};

inline bool BuildRelayRequest(const RelayRequest& r, std::vector<std::uint8_t>& out) {
  using namespace relaypkt;
  out.assign(RelayPacketSize(r.packet), 0);
  WireWriter w(out.data(), out.size());
  w.U32(RELAY_MAGIC);
  w.U32(RelayRequestCode(r.packet));
  bool ok = w.Ok();
  switch (r.packet) {
    case RelayPacket::BoxQuery: {
      ok = ok && w.Text(r.id, kBqIdWidth) && w.U32(RELAY_REQ_BOX_QUERY_TAG) && w.Zeros(8) &&
           w.U32(r.kind);
      break;
    }
    case RelayPacket::Register:
    case RelayPacket::FailureNotice:
      ok = ok && w.Text(r.id, kRegIdWidth) && w.Text(r.id, kRegIdWidth);
      break;
    case RelayPacket::ServerQuery:
      ok = ok && w.Text(r.id, kSqIdWidth);
      break;
  }
  return ok;
}

// A valid reply to packet p: its exact size, the magic and a positive code.
inline bool ParseRelayReply(RelayPacket p, const void* data, std::size_t len, RelayReply& r) {
  using namespace relaypkt;
  if (len != RelayPacketSize(p)) return false;
  WireReader rd(data, len);
  if (rd.U32() != RELAY_MAGIC) return false;
  r.code = static_cast<std::int32_t>(rd.U32());
  if (r.code <= 0) return false;
  switch (p) {
    case RelayPacket::BoxQuery:
      r.serverText = rd.Text(kBqServerWidth);
      r.address = rd.Text(kBqAddressWidth);
      r.port = rd.U32();
      rd.Skip(4);
      r.kind = rd.U32();
      break;
    case RelayPacket::Register:
      rd.Seek(kRegRelayValue);
      r.relayValue = rd.U32();
      rd.Seek(kRegFirst);
      r.address = rd.Text(kRegServerWidth);
      r.address2 = rd.Text(kRegServerWidth);
      break;
    case RelayPacket::ServerQuery:
      rd.Seek(kSqMain);
      r.address = rd.Text(kSqServerWidth);
      r.address2 = rd.Text(kSqServerWidth);
      break;
    case RelayPacket::FailureNotice:
      break;
  }
  return rd.Ok();
}

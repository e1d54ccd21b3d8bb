// Relay service datagrams. Shared by the relay client and the simulated
// relay servers. All little-endian; bytes not named are 0.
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
//  1164  u32  request ID, echoed by the reply
//
// Relay link packets: magic 0xDD8808 at 0; a reply has the request's size,
// the same magic and a positive code at 4. The last four bytes of each
// request carry a request ID that the reply echoes.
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
// Addresses in replies are accepted only as empty text or dotted IPv4; a
// reply carrying anything else is no valid reply. Texts are read bounded:
// a peer's field need not hold a terminator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/wire.h"
#include "platform/net/socket.h"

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
                      kPasswordText = 124, kChannels = 140, kRequestId = 1164;
constexpr std::size_t kIdWidth = 12, kTextWidth = 16, kAddressWidth = 24;
}  // namespace cms

struct CmsRequest {
  std::uint32_t code = CMS_REQ_LOOKUP;
  std::string blockId, fullId, password;
  std::string text;                 // notices only
  std::uint32_t relayValue = 0;     // notices only
  std::uint32_t requestId = 0;
};

struct CmsReply {
  std::int32_t status = 0;
  std::uint32_t requestId = 0;
  std::string text, address, passwordText;
  std::uint32_t port = 0, relayValue = 0;
  std::array<std::uint32_t, CMS_CHANNEL_COUNT> channels{};
};

using CmsPacket = std::array<std::uint8_t, CMS_LOOKUP_PACKET_SIZE>;

// Empty, or dotted IPv4 of at most 15 characters.
inline bool RelayAddressTextOk(const std::string& text) {
  in_addr a;
  return text.empty() || pnet::ParseIPv4(text, &a);
}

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
  t.Text(r.text, cms::kTextWidth);
  t.U32(r.relayValue);
  WireWriter id(out.data() + cms::kRequestId, 4);
  id.U32(r.requestId);
  return w.Ok() && t.Ok() && id.Ok();
}

// The simulated server's side: a request of exactly the packet's size with the magic.
inline bool ParseCmsRequest(const void* data, std::size_t len, CmsRequest& r) {
  if (len != CMS_LOOKUP_PACKET_SIZE) return false;
  WireReader rd(data, len);
  if (rd.U32() != CMS_MAGIC) return false;
  rd.U32();
  r.code = rd.U32();
  r.blockId = rd.Text(cms::kIdWidth);
  r.fullId = rd.Text(cms::kIdWidth);
  r.password = rd.Text(cms::kIdWidth);
  rd.Seek(cms::kText);
  r.text = rd.Text(cms::kTextWidth);
  r.relayValue = rd.U32();
  rd.Seek(cms::kRequestId);
  r.requestId = rd.U32();
  return rd.Ok();
}

inline bool BuildCmsReply(const CmsReply& r, CmsPacket& out) {
  out.fill(0);
  WireWriter w(out.data(), out.size());
  w.U32(CMS_MAGIC);
  w.U32(1);
  w.U32(static_cast<std::uint32_t>(r.status));
  if (r.status == CMS_ACK_FOUND) {
    WireWriter f(out.data() + cms::kText, out.size() - cms::kText);
    f.Text(r.text, cms::kTextWidth);
    f.U32(r.relayValue);
    f.Text(r.address, cms::kAddressWidth);
    f.U32(r.port);
    f.Text(r.passwordText, cms::kTextWidth);
    for (std::uint32_t c : r.channels) f.U32(c);
    if (!f.Ok()) return false;
  }
  WireWriter id(out.data() + cms::kRequestId, 4);
  id.U32(r.requestId);
  return w.Ok() && id.Ok();
}

// A valid reply: exactly the packet's size, the magic, positive values at 4
// and 8, and an address field that is empty or dotted IPv4. The request ID
// is read for the caller to compare.
inline bool ParseCmsReply(const void* data, std::size_t len, CmsReply& r) {
  if (len != CMS_LOOKUP_PACKET_SIZE) return false;
  WireReader rd(data, len);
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
  r.requestId = rd.U32();
  return rd.Ok() && RelayAddressTextOk(r.address);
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
inline std::size_t RelayRequestIdOffset(RelayPacket p) { return RelayPacketSize(p) - 4; }

struct RelayRequest {
  RelayPacket packet = RelayPacket::BoxQuery;
  std::string id;                 // box ID, or a block ID in the resolve step
  std::uint32_t kind = 0;         // box query only
  std::uint32_t requestId = 0;
};

// The fields of any link reply; which ones are meaningful depends on the packet.
struct RelayReply {
  std::int32_t code = 0;
  std::uint32_t requestId = 0;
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
  WireWriter id(out.data() + RelayRequestIdOffset(r.packet), 4);
  return ok && id.U32(r.requestId);
}

// The simulated server's side: which packet a request is, and its fields.
inline bool ParseRelayRequest(const void* data, std::size_t len, RelayRequest& r) {
  using namespace relaypkt;
  WireReader rd(data, len);
  if (rd.U32() != RELAY_MAGIC) return false;
  const std::uint32_t code = rd.U32();
  if (code == RELAY_REQ_BOX_QUERY) r.packet = RelayPacket::BoxQuery;
  else if (code == RELAY_REQ_REGISTER) r.packet = RelayPacket::Register;
  else if (code == RELAY_REQ_SERVER_QUERY) r.packet = RelayPacket::ServerQuery;
  else if (code == RELAY_REQ_FAILURE_NOTICE) r.packet = RelayPacket::FailureNotice;
  else return false;
  if (len != RelayPacketSize(r.packet)) return false;
  r.id = rd.Text(r.packet == RelayPacket::BoxQuery ? kBqIdWidth : kRegIdWidth);
  r.kind = 0;
  if (r.packet == RelayPacket::BoxQuery) {
    rd.Seek(kBqKind);
    r.kind = rd.U32();
  }
  rd.Seek(RelayRequestIdOffset(r.packet));
  r.requestId = rd.U32();
  return rd.Ok();
}

inline bool BuildRelayReply(RelayPacket p, const RelayReply& r, std::vector<std::uint8_t>& out) {
  using namespace relaypkt;
  out.assign(RelayPacketSize(p), 0);
  WireWriter w(out.data(), out.size());
  w.U32(RELAY_MAGIC);
  w.U32(static_cast<std::uint32_t>(r.code));
  bool ok = w.Ok();
  auto at = [&](std::size_t off) { return WireWriter(out.data() + off, out.size() - off); };
  switch (p) {
    case RelayPacket::BoxQuery: {
      WireWriter f = at(kBqServer);
      ok = ok && f.Text(r.serverText, kBqServerWidth) && f.Text(r.address, kBqAddressWidth) &&
           f.U32(r.port) && f.Zeros(4) && f.U32(r.kind);
      break;
    }
    case RelayPacket::Register: {
      WireWriter f = at(kRegRelayValue);
      ok = ok && f.U32(r.relayValue);
      WireWriter g = at(kRegFirst);
      ok = ok && g.Text(r.address, kRegServerWidth) && g.Text(r.address2, kRegServerWidth);
      break;
    }
    case RelayPacket::ServerQuery: {
      WireWriter f = at(kSqMain);
      ok = ok && f.Text(r.address, kSqServerWidth) && f.Text(r.address2, kSqServerWidth);
      break;
    }
    case RelayPacket::FailureNotice:
      break;
  }
  WireWriter id(out.data() + RelayRequestIdOffset(p), 4);
  return ok && id.U32(r.requestId);
}

// A valid reply to packet p: its exact size, the magic, a positive code, and
// address fields that are empty or dotted IPv4.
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
  rd.Seek(RelayRequestIdOffset(p));
  r.requestId = rd.U32();
  return rd.Ok() && RelayAddressTextOk(r.address) && RelayAddressTextOk(r.address2);
}

// DUD1.0: the box's command protocol on the command TCP connection.
//
// Every message in either direction starts with one 161-byte header,
// packed, little-endian; a payload of `payloadLen` bytes follows directly.
//
//   off  len  field
//     0    6  "DUD1.0"
//     6    1  NUL            (bytes 0..6 are the 7-byte marker)
//     7    1  0
//     8    1  0 in requests; user mask in the login reply
//     9    4  command code   (a reply carries its request's code)
//    13    4  0 (reserved)
//    17    4  sequence       (a reply carries its request's number)
//    21    4  status         (replies only, 0 in requests)
//    25  128  inline body    (small arguments / small results)
//   153    4  payload length (0 = none)
//   157    4  0 (reserved)
//
// Command code: family << 24 | command << 16 | 0x003F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/wire.h"

#pragma pack(push, 1)
struct DUD_HEADER {
  char marker[6];        // "DUD1.0"
  std::uint8_t nul;      // 0
  std::uint8_t zero;     // 0
  std::uint8_t userMask; // login reply only
  std::uint32_t cmd;
  std::uint32_t reserved1;
  std::uint32_t seq;
  std::uint32_t status;
  std::uint8_t body[128];
  std::uint32_t payloadLen;
  std::uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(DUD_HEADER) == 161);
static_assert(offsetof(DUD_HEADER, userMask) == 8);
static_assert(offsetof(DUD_HEADER, cmd) == 9);
static_assert(offsetof(DUD_HEADER, seq) == 17);
static_assert(offsetof(DUD_HEADER, status) == 21);
static_assert(offsetof(DUD_HEADER, body) == 25);
static_assert(offsetof(DUD_HEADER, payloadLen) == 153);
static_assert(offsetof(DUD_HEADER, reserved2) == 157);

constexpr std::size_t DUD_HEADER_SIZE = sizeof(DUD_HEADER);
constexpr std::size_t DUD_BODY_SIZE = 128;
constexpr char DUD_MARKER[7] = {'D', 'U', 'D', '1', '.', '0', '\0'};
constexpr std::size_t DUD_MARKER_SIZE = 7;

using DUD_CMD = std::uint32_t;

constexpr DUD_CMD DudCode(std::uint32_t family, std::uint32_t command) {
  return (family << 24) | (command << 16) | 0x3Fu;
}
constexpr std::uint8_t DudFamily(DUD_CMD code) { return static_cast<std::uint8_t>(code >> 24); }

enum DUD_FAMILY : std::uint8_t {
  DUD_FAMILY_LOGIN = 0x01,
  DUD_FAMILY_TV = 0x02,
  DUD_FAMILY_RM = 0x03,
  DUD_FAMILY_ACCOUNT = 0x04,
  DUD_FAMILY_RC = 0x05,
  DUD_FAMILY_DL = 0x06,
  DUD_FAMILY_PB = 0x07,
  DUD_FAMILY_OTHER = 0x08,
  DUD_FAMILY_BOX_INFO = 0x09,
  DUD_FAMILY_SETUP = 0x0A,
};

// Login
constexpr DUD_CMD DUD_LOGIN = DudCode(0x01, 0x01);
constexpr DUD_CMD DUD_LOGOUT = DudCode(0x01, 0x02);
// TV
constexpr DUD_CMD DUD_TV_SET_CHANNEL = DudCode(0x02, 0x01);
constexpr DUD_CMD DUD_TV_SCAN = DudCode(0x02, 0x02);
constexpr DUD_CMD DUD_TV_STOP_SCAN = DudCode(0x02, 0x03);
constexpr DUD_CMD DUD_TV_GET_TABLE = DudCode(0x02, 0x04);
constexpr DUD_CMD DUD_TV_CMD05 = DudCode(0x02, 0x05);
constexpr DUD_CMD DUD_TV_PUT_TABLE = DudCode(0x02, 0x06);
constexpr DUD_CMD DUD_TV_CMD30 = DudCode(0x02, 0x30);
// IR remote
constexpr DUD_CMD DUD_RM_LEARN_BEGIN = DudCode(0x03, 0x01);
constexpr DUD_CMD DUD_RM_LEARN_END = DudCode(0x03, 0x02);
constexpr DUD_CMD DUD_RM_LEARN_KEY = DudCode(0x03, 0x03);
constexpr DUD_CMD DUD_RM_CMD04 = DudCode(0x03, 0x04);
constexpr DUD_CMD DUD_RM_GET_TABLE = DudCode(0x03, 0x05);
constexpr DUD_CMD DUD_RM_PUT_TABLE = DudCode(0x03, 0x06);
// Account
constexpr DUD_CMD DUD_ACCOUNT_CMD02 = DudCode(0x04, 0x02);
constexpr DUD_CMD DUD_ACCOUNT_SET_PASSWORD = DudCode(0x04, 0x03);
// Box recording tasks
constexpr DUD_CMD DUD_RC_SET_CLOCK = DudCode(0x05, 0x01);
constexpr DUD_CMD DUD_RC_CMD02 = DudCode(0x05, 0x02);
constexpr DUD_CMD DUD_RC_GET_TASKS = DudCode(0x05, 0x03);
constexpr DUD_CMD DUD_RC_ADD_TASK = DudCode(0x05, 0x04);
constexpr DUD_CMD DUD_RC_DEL_TASK = DudCode(0x05, 0x05);
constexpr DUD_CMD DUD_RC_MOD_TASK = DudCode(0x05, 0x06);
constexpr DUD_CMD DUD_RC_WARNING = DudCode(0x05, 0x07);
constexpr DUD_CMD DUD_RC_WARN_ANSWER = DudCode(0x05, 0x08);
// Box files
constexpr DUD_CMD DUD_DL_LIST = DudCode(0x06, 0x01);
constexpr DUD_CMD DUD_DL_REQUEST = DudCode(0x06, 0x02);
constexpr DUD_CMD DUD_DL_START = DudCode(0x06, 0x03);
constexpr DUD_CMD DUD_DL_END = DudCode(0x06, 0x04);
constexpr DUD_CMD DUD_DL_DELETE = DudCode(0x06, 0x05);
// Box file playback
constexpr DUD_CMD DUD_PB_REQUEST_FILE = DudCode(0x07, 0x01);
constexpr DUD_CMD DUD_PB_LIVE_BEGIN = DudCode(0x07, 0x02);
constexpr DUD_CMD DUD_PB_STOP = DudCode(0x07, 0x03);
constexpr DUD_CMD DUD_PB_CMD04 = DudCode(0x07, 0x04);
constexpr DUD_CMD DUD_PB_CMD05 = DudCode(0x07, 0x05);
// Other
constexpr DUD_CMD DUD_OTHER_SET_PORT = DudCode(0x08, 0x01);
constexpr DUD_CMD DUD_OTHER_UPDATE = DudCode(0x08, 0x02);
constexpr DUD_CMD DUD_OTHER_SET_SOURCE = DudCode(0x08, 0x03);
constexpr DUD_CMD DUD_OTHER_SET_AV_FORMAT = DudCode(0x08, 0x04);
constexpr DUD_CMD DUD_OTHER_SET_VP_PARAM = DudCode(0x08, 0x05);
constexpr DUD_CMD DUD_OTHER_KEEP_ALIVE = DudCode(0x08, 0x06);
constexpr DUD_CMD DUD_OTHER_GET_BOX_INFO = DudCode(0x08, 0x07);
constexpr DUD_CMD DUD_OTHER_BOX_NET_SETTING = DudCode(0x08, 0x0A);
constexpr DUD_CMD DUD_OTHER_CMD0F = DudCode(0x08, 0x0F);
// Codes only the setup wizard sends.
constexpr DUD_CMD DUD_OTHER_SET_CHANNEL_REGION = DudCode(0x08, 0x0D);
constexpr DUD_CMD DUD_OTHER_CMD0E = DudCode(0x08, 0x0E);
constexpr DUD_CMD DUD_OTHER_SET_HELP_INFO = DudCode(0x08, 0x11);
constexpr DUD_CMD DUD_OTHER_GET_HELP_INFO = DudCode(0x08, 0x12);
constexpr DUD_CMD DUD_SETUP_CMD03 = DudCode(0x0A, 0x03);
// Box information: one code per part, 1..0x20.
constexpr DUD_CMD DUD_BOX_INFO_PART(std::uint32_t part) { return DudCode(0x09, part); }

static_assert(DUD_LOGIN == 0x0101003F);
static_assert(DUD_SETUP_CMD03 == 0x0A03003F);

using DUD_STATUS = std::uint32_t;
constexpr DUD_STATUS DUD_STATUS_LOGIN_OK = 200;
constexpr DUD_STATUS DUD_STATUS_LOGIN_REFUSED1 = 201;
constexpr DUD_STATUS DUD_STATUS_LOGIN_REFUSED2 = 202;
constexpr DUD_STATUS DUD_STATUS_DONE = 203;
constexpr DUD_STATUS DUD_STATUS_DONE_SPECIAL = 204;
constexpr DUD_STATUS DUD_STATUS_REFUSED_TEXT = 205;
constexpr DUD_STATUS DUD_STATUS_REFUSED = 206;
constexpr DUD_STATUS DUD_STATUS_REFUSED3 = 207;
constexpr DUD_STATUS DUD_STATUS_REFUSED4 = 208;
constexpr DUD_STATUS DUD_STATUS_PERMISSION_DENIED = 219;
// Login refusals the setup wizard tells apart from the others.
constexpr DUD_STATUS DUD_STATUS_BOX_BUSY = 2039;
constexpr DUD_STATUS DUD_STATUS_BOX_RECORDING = 2040;
// The status of the remote assistance record's reply.
constexpr DUD_STATUS DUD_STATUS_HELP_INFO = 0;

// A header with the marker in place and every other byte zero.
inline DUD_HEADER DudMakeHeader(DUD_CMD cmd, std::uint32_t seq = 0) {
  DUD_HEADER h;
  std::memset(&h, 0, sizeof h);
  std::memcpy(h.marker, DUD_MARKER, DUD_MARKER_SIZE - 1);
  h.cmd = cmd;
  h.seq = seq;
  return h;
}

inline bool DudHasMarker(const void* bytes, std::size_t len) {
  return len >= DUD_MARKER_SIZE && std::memcmp(bytes, DUD_MARKER, DUD_MARKER_SIZE) == 0;
}

// Reads a header from `len` bytes; false when fewer than 161 bytes are there
// or the marker is missing.
inline bool DudReadHeader(const void* bytes, std::size_t len, DUD_HEADER& out) {
  WireReader r(bytes, len);
  DUD_HEADER h;
  r.Bytes(h.marker, sizeof h.marker);
  h.nul = r.U8();
  h.zero = r.U8();
  h.userMask = r.U8();
  h.cmd = r.U32();
  h.reserved1 = r.U32();
  h.seq = r.U32();
  h.status = r.U32();
  r.Bytes(h.body, sizeof h.body);
  h.payloadLen = r.U32();
  h.reserved2 = r.U32();
  if (!r.Ok() || !DudHasMarker(bytes, len)) return false;
  out = h;
  return true;
}

// Writes the header into the 161 bytes at `out`.
inline void DudWriteHeader(const DUD_HEADER& h, void* out) {
  WireWriter w(out, DUD_HEADER_SIZE);
  w.Bytes(h.marker, sizeof h.marker);
  w.U8(h.nul);
  w.U8(h.zero);
  w.U8(h.userMask);
  w.U32(h.cmd);
  w.U32(h.reserved1);
  w.U32(h.seq);
  w.U32(h.status);
  w.Bytes(h.body, sizeof h.body);
  w.U32(h.payloadLen);
  w.U32(h.reserved2);
}

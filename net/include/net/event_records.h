// The records that the library's events carry, decoded once, here, with the
// bounded wire reader. A caller keeps the decoded record, never the bytes'
// address (the library reuses its buffers) and never reads the bytes by
// offset itself. Every reader returns false, and leaves `out` as it was, for
// a null or short body.
//
// NET_LOGIN_REPLY: NET_EVT_LOGIN_OK's data, the box's 128-byte login reply
// body. The fields read, each a signed byte:
//
//   off  len  field
//     1    1  user type (0 an ordinary user)
//    69    1  video source state (0 AV, 1 SV, 2 TV, 3 CAM)
//    71    1  resolution code 0..9 (5..9 the NTSC forms of 0..4)
//    72    1  the box's country code
//    85    1  video option index (0 shown as "32", 1 as "64")
//    86    1  port-mapping mode (1 automatic, 0 custom ports)
//    88    1  UPnP state (1 enabled, 2 disabled)
//   108    1  signal flag of the analogue input (0 no signal)
//
// NET_LOGIN_REFUSAL: the first 4 bytes of the box's refusal record that
// NET_EVT_LOGIN_FAIL carries with code 10.
//
//   off  len  field
//     0    1  network users
//     1    1  -
//     2    1  recording users
//     3    1  -
//
// NET_SCAN_FOUND: NET_EVT_TV_SCAN_FOUND's 128-byte body.
//
//   off  len  field
//    28    4  channel number
//    32    4  frequency value
//
// NET_CHANNEL_TABLE: NET_EVT_TV_TABLE's data (len = count << 16 | status).
//
//   off  len  field
//     0   32  table name, ANSI, NUL-padded
//    32  40n  n channel records:
//               +0   4  channel id
//               +4   4  frequency value
//               +8  32  channel name, ANSI, NUL-padded
//
// NET_BOX_INFO: NET_EVT_OTHER_BOX_INFO's 948-byte block. Texts are ANSI,
// NUL-terminated within their field.
//
//   off  len  field
//    32   16  LAN address text
//    48   16  address mask text
//    64   32  MAC address text
//    96   16  gateway text
//   112   32  DNS server text
//   144    4  network type (0 PPPoE, 1 static, 2 automatic, 3 Wi-Fi)
//   308  160  Linux version text
//   468  160  encoder version text
//   628   80  project (firmware) version text
//   708  240  build time text
//
// NET_CLOCK_REPLY: NET_EVT_RC_CLOCK_OK's 32 bytes, the box's clock text.
//
// NET_AV_FORMAT_REPLY: NET_EVT_OTHER_AV_FORMAT_OK's data.
//
//   off  len  field
//     0    4  result (200: the box changes its resolution)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/wire.h"

// ---- login -------------------------------------------------------------------------

constexpr std::size_t NET_LOGIN_REPLY_BYTES = 128;
struct NET_LOGIN_REPLY {
  std::int8_t userType = 0;
  std::int8_t videoSource = 0;
  std::int8_t resolution = 0;
  std::int8_t country = 0;
  std::int8_t videoOption = 0;
  std::int8_t portMapMode = 0;
  std::int8_t upnpState = 0;
  std::int8_t signal = 0;
};
static_assert(108 + 1 <= NET_LOGIN_REPLY_BYTES);

inline bool NetRead(const void* data, std::size_t len, NET_LOGIN_REPLY& out) {
  WireReader r(data, len);
  if (r.Left() < NET_LOGIN_REPLY_BYTES) return false;
  auto at = [&r](std::size_t off) {
    r.Seek(off);
    return static_cast<std::int8_t>(r.U8());
  };
  NET_LOGIN_REPLY v;
  v.userType = at(1);
  v.videoSource = at(69);
  v.resolution = at(71);
  v.country = at(72);
  v.videoOption = at(85);
  v.portMapMode = at(86);
  v.upnpState = at(88);
  v.signal = at(108);
  if (!r.Ok()) return false;
  out = v;
  return true;
}

constexpr std::size_t NET_LOGIN_REFUSAL_BYTES = 4;
struct NET_LOGIN_REFUSAL {
  std::uint8_t bytes[NET_LOGIN_REFUSAL_BYTES] = {};
  std::uint8_t netUsers() const { return bytes[0]; }
  std::uint8_t recordUsers() const { return bytes[2]; }
};
static_assert(sizeof(NET_LOGIN_REFUSAL) == NET_LOGIN_REFUSAL_BYTES);

inline bool NetRead(const void* data, std::size_t len, NET_LOGIN_REFUSAL& out) {
  WireReader r(data, len);
  NET_LOGIN_REFUSAL v;
  if (!r.Bytes(v.bytes, sizeof v.bytes)) return false;
  out = v;
  return true;
}

// ---- TV ----------------------------------------------------------------------------

constexpr std::size_t NET_SCAN_FOUND_BYTES = 128;
struct NET_SCAN_FOUND {
  std::uint32_t number = 0;
  std::uint32_t freq = 0;
};
static_assert(32 + 4 <= NET_SCAN_FOUND_BYTES);

inline bool NetRead(const void* data, std::size_t len, NET_SCAN_FOUND& out) {
  WireReader r(data, len);
  NET_SCAN_FOUND v;
  r.Seek(28);
  v.number = r.U32();
  v.freq = r.U32();
  if (!r.Ok()) return false;
  out = v;
  return true;
}

constexpr std::size_t NET_CHANNEL_TABLE_NAME_BYTES = 32;
constexpr std::size_t NET_CHANNEL_RECORD_BYTES = 40;
constexpr std::size_t NET_CHANNEL_NAME_BYTES = 32;
constexpr std::uint32_t NET_CHANNEL_TABLE_MAX = 128;
static_assert(4 + 4 + NET_CHANNEL_NAME_BYTES == NET_CHANNEL_RECORD_BYTES);

struct NET_CHANNEL_RECORD {
  std::int32_t id = 0;
  std::int32_t freq = 0;
  std::string name;
};
struct NET_CHANNEL_TABLE {
  std::string name;
  std::vector<NET_CHANNEL_RECORD> channels;
};

// The count is the upper half of the event's len (NetChannelCount).
constexpr std::uint32_t NetChannelCount(std::uint32_t len) { return (len >> 16) & 0xFFFF; }

// False for more records than a table holds or than the bytes carry.
inline bool NetReadChannelTable(const void* data, std::size_t len, std::uint32_t count,
                                NET_CHANNEL_TABLE& out) {
  if (count > NET_CHANNEL_TABLE_MAX) return false;
  WireReader r(data, len);
  NET_CHANNEL_TABLE v;
  v.name = r.Text(NET_CHANNEL_TABLE_NAME_BYTES);
  if (r.Left() < count * NET_CHANNEL_RECORD_BYTES) return false;
  v.channels.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    NET_CHANNEL_RECORD c;
    c.id = static_cast<std::int32_t>(r.U32());
    c.freq = static_cast<std::int32_t>(r.U32());
    c.name = r.Text(NET_CHANNEL_NAME_BYTES);
    v.channels.push_back(std::move(c));
  }
  if (!r.Ok()) return false;
  out = std::move(v);
  return true;
}

// The same, under the name every event record's reader has; `count` as
// NetChannelCount gives it.
inline bool NetRead(const void* data, std::size_t len, NET_CHANNEL_TABLE& out, std::uint32_t count) {
  return NetReadChannelTable(data, len, count, out);
}

// ---- box settings ------------------------------------------------------------------

constexpr std::size_t NET_BOX_INFO_BYTES = 948;
struct NET_BOX_INFO {
  std::string lanAddress;
  std::string mask;
  std::string mac;
  std::string gateway;
  std::string dns;
  std::uint32_t netType = 0;
  std::string linuxVersion;
  std::string encoderVersion;
  std::string projectVersion;
  std::string buildTime;
};
static_assert(708 + 240 == NET_BOX_INFO_BYTES);

inline bool NetRead(const void* data, std::size_t len, NET_BOX_INFO& out) {
  WireReader r(data, len);
  if (r.Left() < NET_BOX_INFO_BYTES) return false;
  NET_BOX_INFO v;
  r.Seek(32);
  v.lanAddress = r.Text(16);
  v.mask = r.Text(16);
  v.mac = r.Text(32);
  v.gateway = r.Text(16);
  v.dns = r.Text(32);
  v.netType = r.U32();
  r.Seek(308);
  v.linuxVersion = r.Text(160);
  v.encoderVersion = r.Text(160);
  v.projectVersion = r.Text(80);
  v.buildTime = r.Text(240);
  if (!r.Ok()) return false;
  out = std::move(v);
  return true;
}

constexpr std::size_t NET_CLOCK_REPLY_BYTES = 32;
struct NET_CLOCK_REPLY {
  std::string text;
};

inline bool NetRead(const void* data, std::size_t len, NET_CLOCK_REPLY& out) {
  WireReader r(data, len);
  std::string text = r.Text(NET_CLOCK_REPLY_BYTES);
  if (!r.Ok()) return false;
  out.text = std::move(text);
  return true;
}

struct NET_AV_FORMAT_REPLY {
  std::uint32_t result = 0;
};

inline bool NetRead(const void* data, std::size_t len, NET_AV_FORMAT_REPLY& out) {
  WireReader r(data, len);
  const std::uint32_t v = r.U32();
  if (!r.Ok()) return false;
  out.result = v;
  return true;
}

// The wizard's side of the box command protocol: the requests it builds and
// the replies it reads. Header, codes and statuses are the shared ones
// (net/dud.h); the records below are what the wizard puts into them.
//
// DUD_LOGIN_BODY as the wizard fills it, 112 bytes, sent both as the
// inline body and as the payload; every byte not named is 0:
//   off len field
//     2  33  user name, 8-bit text, no terminator (cut to the field)
//    35  33  password, likewise
//    70   1  client kind: 3 (the setup wizard)
// The login reply's inline body: +86 signed byte UPnP kind (1 automatic,
// 0 manual), +88 u32 port mode (1 UPnP, 2 virtual server).
//
// HELP_INFO_RECORD, 120 bytes (inline body of DUD_OTHER_SET_HELP_INFO and
// of the DUD_OTHER_GET_HELP_INFO reply, whose status is 0); texts copied
// without terminator into a zeroed record, cut to their field:
//   off len field
//     0   4  service: 1 remote assistance on, 0 off
//     4   4  no-account flag: 1 when account and password are "NuLL"
//     8  16  box ID (10 symbols)
//    24  32  router account
//    56  32  router password
//    88  32  telephone number
//
// WIFI_SCAN_TABLE, the payload of the DUD_SETUP_CMD03 reply (status 203),
// kept in 1,553 bytes: byte 0 the number of networks (at most 10), then
// that many WIFI_SCAN_ENTRY records of 152 bytes:
//   +0 signal strength, decimal text (8)   +8 network name (32)
//   +40 security, "NONE" when open (48)     +88 password (64, empty from the box)
//
// BOX_NET_SETTING_RECORD, the 300-byte payload of DUD_OTHER_BOX_NET_SETTING:
//   +0 u32 mode (0 PPPoE, 1 static, 2 automatic, 3 Wi-Fi), +4 PPPoE account
//   (32), +36 PPPoE password (32), +68 address, +84 mask, +100 gateway,
//   +116 DNS server (16 each, dotted text), +148 the chosen WIFI_SCAN_ENTRY.
//
// The DUD_OTHER_CMD0E reply (status 203): inline body u32 region at 0, u32
// operator at 4; DUD_OTHER_SET_CHANNEL_REGION sends them the same way.
// DUD_OTHER_GET_BOX_INFO (status 203): the payload's first 948 bytes are
// the BOX_INFO_BLOCK.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/dud.h"

constexpr std::size_t DUD_LOGIN_BODY_SIZE = 112;
constexpr std::size_t LOGIN_USER_OFFSET = 2;
constexpr std::size_t LOGIN_PASSWORD_OFFSET = 35;
constexpr std::size_t LOGIN_TEXT_WIDTH = 33;
constexpr std::size_t LOGIN_KIND_OFFSET = 70;
constexpr std::uint8_t LOGIN_KIND_SETUP = 3;
constexpr std::size_t LOGIN_REPLY_UPNP_KIND_OFFSET = 86;
constexpr std::size_t LOGIN_REPLY_PORT_MODE_OFFSET = 88;

constexpr std::size_t HELP_INFO_RECORD_SIZE = 120;
constexpr std::size_t WIFI_SCAN_TABLE_SIZE = 1553;
constexpr std::size_t WIFI_SCAN_ENTRY_SIZE = 152;
constexpr std::size_t WIFI_SCAN_MAX_ENTRIES = 10;
constexpr std::size_t BOX_NET_SETTING_RECORD_SIZE = 300;
constexpr std::size_t BOX_INFO_BLOCK_SIZE = 948;
static_assert(1 + WIFI_SCAN_MAX_ENTRIES * WIFI_SCAN_ENTRY_SIZE <= WIFI_SCAN_TABLE_SIZE);

using LoginBody = std::array<std::uint8_t, DUD_LOGIN_BODY_SIZE>;
using HelpInfoRecord = std::array<std::uint8_t, HELP_INFO_RECORD_SIZE>;
using WifiScanTable = std::array<std::uint8_t, WIFI_SCAN_TABLE_SIZE>;
using BoxInfoBlock = std::array<std::uint8_t, BOX_INFO_BLOCK_SIZE>;
using BoxNetSettingRecord = std::array<std::uint8_t, BOX_NET_SETTING_RECORD_SIZE>;

// The box's network modes, as the setting record and the box information
// number them.
constexpr std::uint32_t BOX_NET_MODE_PPPOE = 0;
constexpr std::uint32_t BOX_NET_MODE_STATIC = 1;
constexpr std::uint32_t BOX_NET_MODE_AUTO = 2;
constexpr std::uint32_t BOX_NET_MODE_WIFI = 3;
// Text fields of the record and of a Wi-Fi entry, with their terminator.
constexpr std::size_t NET_SETTING_TEXT_FIELD = 32;     // PPPoE account and password
constexpr std::size_t NET_SETTING_ADDRESS_FIELD = 16;
constexpr std::size_t WIFI_ENTRY_PASSWORD_OFFSET = 88;
constexpr std::size_t WIFI_ENTRY_PASSWORD_FIELD = 64;
// Where the box information keeps the network mode and its addresses.
constexpr std::size_t BOX_INFO_ADDRESS_OFFSET = 32;
constexpr std::size_t BOX_INFO_MASK_OFFSET = 48;
constexpr std::size_t BOX_INFO_GATEWAY_OFFSET = 96;
constexpr std::size_t BOX_INFO_DNS_OFFSET = 112;
constexpr std::size_t BOX_INFO_NET_MODE_OFFSET = 144;

// One request: the header (command, sequence, status 0, the body in the
// inline field, the payload length), then the payload, in one buffer that
// goes out in one send. A body longer than 128 bytes is cut.
std::vector<std::uint8_t> SetupRequest(DUD_CMD cmd, std::uint32_t seq, const void* body = nullptr,
                                       std::size_t bodyLen = 0, const void* payload = nullptr,
                                       std::size_t payloadLen = 0);
LoginBody SetupLoginBody(std::string_view user, std::string_view password);
HelpInfoRecord SetupHelpRecord(std::uint32_t service, std::uint32_t noAccount, std::string_view id,
                               std::string_view account, std::string_view password,
                               std::string_view phone);

// What a page puts into a BOX_NET_SETTING_RECORD: 8-bit texts (the ANSI
// code page); only the mode's own fields are written, the rest stays zero.
struct BoxNetSetting {
  std::uint32_t mode = BOX_NET_MODE_AUTO;
  std::string account, password;             // PPPoE
  std::string address, mask, gateway, dns;   // static, dotted
  const std::uint8_t* wifiEntry = nullptr;   // Wi-Fi: the chosen 152-byte entry
};
// False, with nothing built, when a text does not fit its field with its
// terminator (the pages refuse such texts at entry) or Wi-Fi has no entry.
bool SetupNetSettingRecord(const BoxNetSetting& s, BoxNetSettingRecord& out);

// One whole message as read from the command connection.
struct SetupReply {
  DUD_HEADER header{};
  std::vector<std::uint8_t> payload;
};

enum class SetupReadResult {
  Ok,        // the awaited message
  TimedOut,  // nothing, or only dropped messages, within the wait
  Broken,    // the connection closed, failed or lost its framing: the link is over
};

// Reads messages from the command connection until one carries `awaited`
// (0: any), within waitMs: each whole, header then payload; others (answers
// to set commands, unasked messages) are dropped. A payload above
// payloadMax, a header without the marker, a close or a message cut off by
// the wait breaks the link.
SetupReadResult ReadSetupReply(int fd, DUD_CMD awaited, int waitMs, std::uint32_t payloadMax,
                               SetupReply& out);

// Reply readers: false for a refused or malformed reply, which leaves the
// outputs untouched.
bool ParseLoginReply(const SetupReply& r, std::int32_t& upnpKind, std::uint32_t& portMode);
// A short block is zero-filled.
bool ParseBoxInfoReply(const SetupReply& r, BoxInfoBlock& info);
bool ParseHelpInfoReply(const SetupReply& r, HelpInfoRecord& record);
// Cut to 1,553 bytes; the count cut to the entries that arrived (at most 10).
bool ParseWifiReply(const SetupReply& r, WifiScanTable& table);
bool ParseRegionReply(const SetupReply& r, std::uint32_t& region, std::uint32_t& op);

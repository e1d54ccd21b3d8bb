// LAN search datagrams (UDP, from local port 8900 to the broadcast address,
// port 8955).
//
// LAN_SEARCH_QUERY, 16 bytes:
//   off len field
//     0   1  kind: 0 find the box with this ID, 1 list all boxes
//     1   7  the first six symbols of the box ID, NUL-terminated
//            (kind 1: the search key "vkwxvmkqu" as text from here)
//     8   8  0
//
// LAN_SEARCH_REPLY, 66 bytes, sent from the box's LAN address:
//   off len field
//     0   1  kind
//     1   7  box ID (six symbols), NUL-terminated
//     8  16  text (name)
//    24  18  MAC address text
//    42  16  LAN address text
//    58   4  u32 RTSP port
//    62   4  u32 HTTP port
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#pragma pack(push, 1)
struct LAN_SEARCH_QUERY {
  std::uint8_t kind;
  char id[7];
  std::uint8_t zero[8];
};
struct LAN_SEARCH_REPLY {
  std::uint8_t kind;
  char id[7];
  char name[16];
  char mac[18];
  char lanAddress[16];
  std::uint32_t rtspPort;
  std::uint32_t httpPort;
};
#pragma pack(pop)
static_assert(sizeof(LAN_SEARCH_QUERY) == 16);
static_assert(sizeof(LAN_SEARCH_REPLY) == 66);
static_assert(offsetof(LAN_SEARCH_REPLY, mac) == 24);
static_assert(offsetof(LAN_SEARCH_REPLY, lanAddress) == 42);
static_assert(offsetof(LAN_SEARCH_REPLY, rtspPort) == 58);
static_assert(offsetof(LAN_SEARCH_REPLY, httpPort) == 62);

constexpr std::uint8_t LAN_SEARCH_KIND_FIND = 0;
constexpr std::uint8_t LAN_SEARCH_KIND_LIST = 1;
constexpr const char* LAN_SEARCH_LIST_KEY = "vkwxvmkqu";

// The kind-0 query for an ID (at most six symbols are sent).
LAN_SEARCH_QUERY LanBuildQuery(const std::string& id);
// The kind-1 query: the key as text from byte 1 (at most 15 bytes, cut).
LAN_SEARCH_QUERY LanBuildListQuery(std::string_view key = LAN_SEARCH_LIST_KEY);

// The texts and numbers of a reply, read with bounds.
struct LanReplyInfo {
  std::uint8_t kind = 0;
  std::string id, name, mac, lanAddress;
  std::uint32_t rtspPort = 0, httpPort = 0;
};
// Only a datagram of exactly 66 bytes is a reply.
std::optional<LanReplyInfo> LanParseReply(const void* data, std::size_t len);
// The list-all search reads a reply from the first 66 bytes of a datagram
// of at least that length (boxes may pad their answer).
std::optional<LanReplyInfo> LanParseReplyPrefix(const void* data, std::size_t len);
// A reply answers a query for `wantedId` when the ID is not empty, the
// reply's ID field begins with its first (at most six) symbols, and the
// RTSP port is 1 to 65535.
bool LanReplyMatches(const LanReplyInfo& reply, const std::string& wantedId);

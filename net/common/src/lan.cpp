/*
 * Builds the find and list queries of the LAN search and decodes the box's fixed-layout replies.
 * LanParseReply insists on the exact record size, then shares the field reading with
 * LanParseReplyPrefix, which ignores extra bytes; LanReplyMatches then tests a decoded reply
 * against the wanted ID.
 */
#include "net/lan.h"

#include <algorithm>
#include <cstring>

#include "net/wire.h"

LAN_SEARCH_QUERY LanBuildQuery(const std::string& id) {
  LAN_SEARCH_QUERY q{};
  q.kind = LAN_SEARCH_KIND_FIND;
  std::memcpy(q.id, id.data(), std::min<std::size_t>(id.size(), 6));
  return q;
}

LAN_SEARCH_QUERY LanBuildListQuery(std::string_view key) {
  LAN_SEARCH_QUERY q{};
  WireWriter w(&q, sizeof q);
  w.U8(LAN_SEARCH_KIND_LIST);
  // The kind takes one byte, so a longer key is cut to the remaining space.
  w.Bytes(key.data(), std::min(key.size(), sizeof q - 1));
  return q;
}

std::optional<LanReplyInfo> LanParseReply(const void* data, std::size_t len) {
  if (len != sizeof(LAN_SEARCH_REPLY)) return std::nullopt;
  return LanParseReplyPrefix(data, len);
}

std::optional<LanReplyInfo> LanParseReplyPrefix(const void* data, std::size_t len) {
  if (!data || len < sizeof(LAN_SEARCH_REPLY)) return std::nullopt;
  WireReader r(data, sizeof(LAN_SEARCH_REPLY));
  LanReplyInfo info;
  info.kind = r.U8();
  info.id = r.Text(7);
  info.name = r.Text(16);
  info.mac = r.Text(18);
  info.lanAddress = r.Text(16);
  info.rtspPort = r.U32();
  info.httpPort = r.U32();
  if (!r.Ok()) return std::nullopt;
  return info;
}

bool LanReplyMatches(const LanReplyInfo& reply, const std::string& wantedId) {
  const std::string id = wantedId.substr(0, std::min<std::size_t>(wantedId.size(), 6));
  // An empty ID would compare equal to any reply.
  if (id.empty() || id.find('\0') != std::string::npos) return false;
  // Compared over the queried ID's length: the field may hold more.
  if (reply.id.compare(0, id.size(), id) != 0) return false;
  return reply.rtspPort >= 1 && reply.rtspPort <= 65535;
}

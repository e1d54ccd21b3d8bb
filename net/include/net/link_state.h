// The link's codes a caller sees: how SetDirectConnet reaches the box, and
// what NetGetNetStat and NetGetNetError report.
#pragma once

#include <cstdint>

enum LINK_TYPE : std::uint32_t {
  LINK_TYPE_RELAY = 0,          // through the relay servers
  LINK_TYPE_LAST_DIRECT = 1,    // the last direct link the client remembered
  LINK_TYPE_CUSTOM_DIRECT = 2,  // a custom direct link
};

// NET_STAT: how the current link reached the box.
constexpr int NET_STAT_LAN = 0x1010;
constexpr int NET_STAT_WAN = 0x1020;
constexpr int NET_STAT_IDLE = 0x1030;

// NET_ERROR values of the link and the login.
constexpr int NET_ERROR_CONNECT = 4;
constexpr int NET_ERROR_LOGIN_REFUSED = 6;
constexpr int NET_ERROR_LOGIN_TIMEOUT = 7;
constexpr int NET_ERROR_LOGIN_SEND = 8;
constexpr int NET_ERROR_LOGIN_TEXT = 10;
constexpr int NET_ERROR_LOGIN_206 = 11;
constexpr int NET_ERROR_RTSP = 12;
constexpr int NET_ERROR_LOGIN_207 = 13;
// The LAN search found the box's ID at another address or MAC than the box
// had at its last good login (TZ_NET_Manager::SetKnownPeer): no login was
// sent; TZ_NET_Manager::GetLinkPeer names what answered.
constexpr int NET_ERROR_PEER_CHANGED = 20;

// Arbitrary bytes as the command stream, answering pending requests of the
// login, TV, infra-red and account families: the login reply, the channel
// scan, the box's channel table and its infra-red table. The first byte
// picks the chunk size; requests are numbered 1.. in the order of kCmds.
#include <cstddef>
#include <cstdint>

#include "reply_fuzz.h"

namespace {

constexpr DUD_CMD kCmds[] = {DUD_LOGIN,          DUD_TV_SET_CHANNEL, DUD_TV_SCAN,      DUD_TV_STOP_SCAN,
                             DUD_TV_GET_TABLE,   DUD_TV_CMD05,       DUD_TV_PUT_TABLE, DUD_TV_CMD30,
                             DUD_RM_LEARN_BEGIN, DUD_RM_LEARN_KEY,   DUD_RM_CMD04,     DUD_RM_GET_TABLE,
                             DUD_RM_PUT_TABLE,   DUD_ACCOUNT_CMD02,  DUD_ACCOUNT_SET_PASSWORD};

volatile std::uint32_t g_sink = 0;

bool OwnFamily(int code) {
  for (std::uint8_t f : {DUD_FAMILY_LOGIN, DUD_FAMILY_TV, DUD_FAMILY_RM, DUD_FAMILY_ACCOUNT})
    if (code == static_cast<int>(NetEvtFamilyCode(f))) return true;
  return false;
}

// Reads every byte an event of these families hands over, as the client's
// bridge does.
int OnEvent(int code, int subcode, char* data, int len) {
  if (!data || !OwnFamily(code)) return 0;
  std::size_t n = 0;
  switch (static_cast<std::uint32_t>(subcode)) {
    case NET_EVT_LOGIN_OK:
    case NET_EVT_LOGIN_FAIL:
    case NET_EVT_TV_SCAN_FOUND: n = 128; break;
    case NET_EVT_TV_TABLE: n = 32 + 40 * (static_cast<std::uint32_t>(len) >> 16); break;
    case NET_EVT_RM_TABLE: n = len > 0 ? static_cast<std::size_t>(len) : 0; break;
    default: return 0;
  }
  for (std::size_t i = 0; i < n; ++i) g_sink = g_sink + static_cast<std::uint8_t>(data[i]);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reply_fuzz::Feed(reply_fuzz::Manager(&OnEvent, [](TZ_NET_Manager&) {}), kCmds, data, size);
  return 0;
}

// Arbitrary bytes as the command stream, answering pending requests of the
// box-settings family. The first byte picks the chunk size; requests are
// numbered 1.. in the order of kCmds.
#include <cstddef>
#include <cstdint>

#include "reply_fuzz.h"

namespace {

constexpr DUD_CMD kCmds[] = {DUD_OTHER_SET_PORT,      DUD_OTHER_UPDATE,       DUD_OTHER_SET_SOURCE,
                             DUD_OTHER_SET_AV_FORMAT, DUD_OTHER_SET_VP_PARAM, DUD_OTHER_GET_BOX_INFO,
                             DUD_OTHER_BOX_NET_SETTING};

volatile std::uint32_t g_sink = 0;

// Reads every byte an event of this family hands over, as a client would.
// Unasked messages of other families in the stream (a recording warning,
// say) are read by their own fuzz targets.
int OnEvent(int code, int subcode, char* data, int len) {
  if (!data || code != static_cast<int>(NetEvtFamilyCode(DUD_FAMILY_OTHER))) return 0;
  std::size_t n = 0;
  if (static_cast<std::uint32_t>(subcode) == NET_EVT_OTHER_BOX_INFO) n = 948;
  else if (static_cast<std::uint32_t>(subcode) == NET_EVT_OTHER_AV_FORMAT_OK) n = 128;
  if (static_cast<std::size_t>(len) != n) __builtin_trap();
  for (std::size_t i = 0; i < n; ++i) g_sink = g_sink + static_cast<std::uint8_t>(data[i]);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An image to announce, so the update request's reply has one to send.
  TZ_NET_Manager& mgr = reply_fuzz::Manager(&OnEvent, [](TZ_NET_Manager& m) {
    char image[3000] = {1, 2, 3};
    m.CopyUpdateFile(image, sizeof image);
  });
  reply_fuzz::Feed(mgr, kCmds, data, size);
  return 0;
}

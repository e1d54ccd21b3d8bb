// Arbitrary bytes as the command stream, answering pending requests of the
// recording-task, box-file and playback families. The first byte picks the
// chunk size; requests are numbered 1.. in the order of kCmds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "reply_fuzz.h"

namespace {

constexpr DUD_CMD kCmds[] = {DUD_RC_SET_CLOCK, DUD_RC_CMD02,     DUD_RC_GET_TASKS, DUD_RC_ADD_TASK,
                             DUD_RC_DEL_TASK,  DUD_RC_MOD_TASK,  DUD_DL_LIST,      DUD_DL_REQUEST,
                             DUD_DL_START,     DUD_DL_END,       DUD_DL_DELETE,    DUD_PB_REQUEST_FILE,
                             DUD_PB_LIVE_BEGIN, DUD_PB_STOP,     DUD_PB_CMD04,     DUD_PB_CMD05};

volatile std::uint32_t g_sink = 0;

bool OwnFamily(int code) {
  for (std::uint8_t f : {DUD_FAMILY_RC, DUD_FAMILY_DL, DUD_FAMILY_PB})
    if (code == static_cast<int>(NetEvtFamilyCode(f))) return true;
  return false;
}

// Reads every byte an event of these families hands over, as a client
// would. Unasked messages of other families in the stream are read by
// their own fuzz targets.
int OnEvent(int code, int subcode, char* data, int len) {
  if (!data || !OwnFamily(code)) return 0;
  const auto* b = reinterpret_cast<const std::uint8_t*>(data);
  std::size_t n = 0;
  switch (static_cast<std::uint32_t>(subcode)) {
    case NET_EVT_DL_LIST:
      for (const BOX_FOLDER_RECORD& f : *reinterpret_cast<const BOX_FOLDER_LIST*>(data)) {
        g_sink = g_sink + static_cast<std::uint32_t>(std::strlen(f.name));
        for (const BOX_FILE_RECORD& p : f.pieces) g_sink = g_sink + p.fileId + p.name[0];
      }
      return 0;
    case NET_EVT_PB_FILE_OK:
    case NET_EVT_PB_FILE_FAIL: {
      // As the client reads a playback answer: through its record.
      BOX_PB_FILE_REPLY r;
      if (BoxReadPBFileReply(data, 128, r)) g_sink = g_sink + r.width + r.height + r.durationMs + r.reason;
      return 0;
    }
    case NET_EVT_RC_CLOCK_OK: n = 32; break;
    case NET_EVT_RC_TASKS: n = static_cast<std::size_t>(len); break;
    default: n = 128; break;
  }
  for (std::size_t i = 0; i < n; ++i) g_sink = g_sink + b[i];
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  reply_fuzz::Feed(reply_fuzz::Manager(&OnEvent, [](TZ_NET_Manager&) {}), kCmds, data, size);
  return 0;
}

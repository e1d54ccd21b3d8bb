// Arbitrary bytes as the command stream, answering pending requests of the
// box-settings family. The first byte picks the chunk size; requests are
// numbered 1.. in the order of kCmds.
#include <cstddef>
#include <cstdint>

#include "cmd.h"
#include "net/TZ_NET_Manager.h"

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

TZ_NET_Manager& Manager() {
  static TZ_NET_Manager* m = [] {
    auto* mgr = new TZ_NET_Manager();
    mgr->AddUICallBack(&OnEvent);
    char image[3000] = {1, 2, 3};
    mgr->CopyUpdateFile(image, sizeof image);
    return mgr;
  }();
  return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TZ_NET_Cmd& ch = Manager().Cmd();
  std::uint32_t seq = 1;
  for (DUD_CMD c : kCmds) ch.Pending().AddPending(DudMakeHeader(c, seq++), 0, nullptr, -1);
  const std::size_t chunk = 1 + data[0] % 200;
  for (std::size_t off = 1; off < size; off += chunk) {
    const std::size_t n = size - off < chunk ? size - off : chunk;
    ch.FeedForTest(data + off, static_cast<std::uint32_t>(n));
  }
  // Each input starts from an empty stream (no threads run here).
  ch.StopThreads();
  ch.Pending().Clear();
  return 0;
}

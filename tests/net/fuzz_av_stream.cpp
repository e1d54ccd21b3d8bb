// Arbitrary bytes, fed in chunks, into the A/V frame parser with both
// callbacks registered. The first byte picks the chunk size. Every byte a
// callback is handed is read, so a record or event that points past its
// buffer shows up under the sanitizers.
#include <cstddef>
#include <cstdint>

#include "avlive_receiver.h"
#include "net/TZ_NET_Manager.h"
#include "net/testing.h"

namespace {

volatile std::uint32_t g_sink = 0;

void Touch(const char* data, std::size_t n) {
  for (std::size_t i = 0; data && i < n; ++i) g_sink = g_sink + static_cast<std::uint8_t>(data[i]);
}

int OnEvent(int, int subcode, char* data, int len) {
  switch (static_cast<std::uint32_t>(subcode)) {
    case NET_EVT_STATE_FILE_BEGIN: Touch(data, AV_FILE_INFO_BYTES); break;
    case NET_EVT_STATE_FILE_BLOCK: Touch(data, AV_FILE_BLOCK_BYTES); break;
    case NET_EVT_STATE_FILE_END: Touch(data, len > 0 ? static_cast<std::size_t>(len) : 0); break;
    default: break;
  }
  return 0;
}

int OnAv(int, int, char* data, int len) {
  Touch(data, len > 0 ? static_cast<std::size_t>(len) : 0);
  return 0;
}

TZ_NET_Manager& Manager() {
  static TZ_NET_Manager* m = [] {
    auto* mgr = new TZ_NET_Manager();
    mgr->AddUICallBack(&OnEvent);
    mgr->AddUICallAVBack(&OnAv);
    return mgr;
  }();
  return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TZ_NET_AVLive& av = TZ_NET_Testing::AVLive(Manager());
  av.Stop();  // each input starts from an empty receiver
  const std::size_t chunk = 1 + data[0] % 251;
  for (std::size_t off = 1; off < size; off += chunk) {
    const std::size_t n = size - off < chunk ? size - off : chunk;
    av.FeedForTest(data + off, static_cast<std::uint32_t>(n));
  }
  return 0;
}

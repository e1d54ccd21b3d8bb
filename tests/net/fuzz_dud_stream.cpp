// Arbitrary bytes, fed in chunks, into the command stream parser and the
// family dispatch. The first byte picks the chunk size.
#include <cstddef>
#include <cstdint>

#include "cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TZ_NET_Settings settings;
  settings.cmdRingBytes = 1 << 16;
  settings.cmdPayloadMaxBytes = 1 << 14;
  TZ_NET_Cmd cmd(nullptr, settings);
  volatile std::uint32_t sink = 0;
  for (int f = 0; f < 256; ++f) {
    cmd.SetFamilyHandler(static_cast<std::uint8_t>(f),
                         [&sink](const std::uint8_t* p, std::uint32_t len, const DUD_HEADER& h,
                                 TZ_NET_Cmd& ch) {
                           // Touch every byte a handler may read.
                           for (std::uint32_t i = 0; p && i < len; ++i) sink = sink + p[i];
                           if (p) sink = sink + p[len];
                           ch.TakePending(h.seq);
                         });
  }
  const std::size_t chunk = 1 + data[0] % 200;
  for (std::size_t off = 1; off < size; off += chunk) {
    const std::size_t n = size - off < chunk ? size - off : chunk;
    cmd.FeedForTest(data + off, static_cast<std::uint32_t>(n));
  }
  return 0;
}

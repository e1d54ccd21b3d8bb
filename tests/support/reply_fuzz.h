// The command stream as the reply fuzz targets feed it: requests of one or
// more families are pending with the numbers 1.. in the order given, the
// first byte of the input picks the chunk size, and the rest is parsed as
// the command parse thread parses what arrives (no thread runs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/TZ_NET_Manager.h"
#include "net/testing.h"
#include "cmd.h"

namespace reply_fuzz {

// One manager for the whole run, with the target's event callback.
template <class Init>
TZ_NET_Manager& Manager(UICallBack onEvent, Init&& init) {
  static TZ_NET_Manager* m = [&] {
    auto* mgr = new TZ_NET_Manager();
    mgr->AddUICallBack(onEvent);
    init(*mgr);
    return mgr;
  }();
  return *m;
}

template <std::size_t N>
void Feed(TZ_NET_Manager& mgr, const DUD_CMD (&cmds)[N], const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  TZ_NET_Cmd& ch = TZ_NET_Testing::Cmd(mgr);
  // Each input starts from an empty stream and a fresh set of requests.
  ch.StopThreads();
  ch.Pending().Clear();
  std::uint32_t seq = 1;
  for (DUD_CMD c : cmds) ch.Pending().AddPending(DudMakeHeader(c, seq++), 0, nullptr, -1);
  const std::size_t chunk = 1 + data[0] % 200;
  for (std::size_t off = 1; off < size; off += chunk) {
    const std::size_t n = size - off < chunk ? size - off : chunk;
    ch.FeedForTest(data + off, static_cast<std::uint32_t>(n));
  }
}

}  // namespace reply_fuzz

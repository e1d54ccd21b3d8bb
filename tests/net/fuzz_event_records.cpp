// Arbitrary bytes as the body of every event record: each reader either
// decodes or refuses, and never reads past the body's end (ASan checks).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/event_records.h"

namespace {
volatile std::size_t g_sink = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly size bytes, so a read past it is caught.
  const std::vector<std::uint8_t> body(data, data + size);
  const std::uint8_t* p = body.empty() ? nullptr : body.data();
  NET_LOGIN_REPLY login;
  if (NetRead(p, size, login)) g_sink += static_cast<std::size_t>(login.country + 128);
  NET_LOGIN_REFUSAL refusal;
  if (NetRead(p, size, refusal)) g_sink += refusal.netUsers();
  NET_SCAN_FOUND found;
  if (NetRead(p, size, found)) g_sink += found.freq;
  NET_BOX_INFO info;
  if (NetRead(p, size, info)) g_sink += info.projectVersion.size();
  NET_CLOCK_REPLY clock;
  if (NetRead(p, size, clock)) g_sink += clock.text.size();
  NET_AV_FORMAT_REPLY format;
  if (NetRead(p, size, format)) g_sink += format.result;
  // The first two bytes as the count the event's len would give.
  const std::uint32_t count = size >= 2 ? (body[0] | body[1] << 8) & 0x1FF : 0;
  NET_CHANNEL_TABLE table;
  if (NetReadChannelTable(p, size, count, table)) g_sink += table.channels.size();
  return 0;
}

// Arbitrary datagrams as LAN search replies: read with bounds, matched
// against box IDs, their texts converted as the link does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/lan.h"
#include "platform/base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reply = LanParseReply(data, size);
  if (!reply) {
    if (size == sizeof(LAN_SEARCH_REPLY)) std::abort();  // every 66-byte datagram reads
    return 0;
  }
  // A text never runs past its field, whatever terminator the box left out.
  if (reply->id.size() > 7 || reply->name.size() > 16 || reply->mac.size() > 18 || reply->lanAddress.size() > 16)
    std::abort();
  volatile std::size_t sink = 0;
  for (const char* id : {"HAmy2F", "HAmy2F7", "", "mi0012"}) sink = sink + LanReplyMatches(*reply, id);
  sink = sink + AnsiToWide(reply->name).size() + AnsiToWide(reply->lanAddress).size();
  return 0;
}

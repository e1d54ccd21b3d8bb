// Arbitrary datagrams into every relay reply parser. The first byte picks
// the parser; the rest is the datagram.
#include <cstddef>
#include <cstdint>

#include "net/relay_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0] % 5;
  ++data;
  --size;
  volatile std::size_t sink = 0;
  if (pick == 4) {
    CmsReply r;
    if (ParseCmsReply(data, size, r)) sink = sink + r.address.size() + r.text.size() + r.channels[255];
    return 0;
  }
  const RelayPacket packet = static_cast<RelayPacket>(pick);
  RelayReply r;
  if (ParseRelayReply(packet, data, size, r))
    sink = sink + r.address.size() + r.address2.size() + r.serverText.size();
  return 0;
}

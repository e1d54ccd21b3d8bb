// Arbitrary RTSP replies into every reply parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/rtsp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  // Being volatile, it keeps the compiler from dropping the parser calls as unused.
  volatile std::size_t sink = 0;
  sink = sink + RtspHeaderEnd(reply);
  sink = sink + RtspReplyComplete(reply) + RtspIsOk(reply) + RtspRequiresExtension(reply);
  sink = sink + RtspHasMediaLine(reply);
  // Both start unset, so the sum below relies on RtspTrackChars writing them for any reply, even
  // one that names no track.
  char a, b;
  RtspTrackChars(reply, a, b);
  sink = sink + a + b;
  sink = sink + RtspSessionValue(reply).size();
  RtspDudPorts ports;
  if (RtspParseDudPorts(reply, ports) == RtspDudResult::Ok)
    sink = sink + ports.values[0] + ports.values[1];
  return 0;
}

// The UPnP client's readers on any text a router could send: the SSDP
// answer, the HTTP status and completeness, the URL split and the device
// description's elements.
#include <cstddef>
#include <cstdint>
#include <string>

#include "setup/upnp_http.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string type, location, rest, base, control;
  if (ReadSsdpAnswer(text, type, location)) {
    const SplitUrlResult u = SplitUrl(location);
    ReadDescriptionText(text, type, u.hostPort, base, control);
    SplitUrl(control);
  }
  CheckHttpStatus(text, &rest);
  HttpAnswerComplete(text);
  GetXmlElement("URLBase", rest);
  ReadDescriptionText(rest, "urn:schemas-upnp-org:service:WANIPConnection:1", "h:1", base, control);
  return 0;
}

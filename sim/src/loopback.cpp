#include "sim/loopback.h"

#include <arpa/inet.h>

#include "platform/net/socket.h"

namespace boxsim {

bool IsLoopbackAddress(const std::string& ip) {
  in_addr a{};
  if (!pnet::ParseIPv4(ip, &a)) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

}  // namespace boxsim

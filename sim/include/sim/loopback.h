// The simulator serves on loopback only.
#pragma once

#include <string>

namespace boxsim {

// True for a dotted IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& ip);

}  // namespace boxsim

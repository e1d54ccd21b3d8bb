// The simulator serves on loopback only, or inside a test's own network namespace.
#pragma once

#include <string>

namespace boxsim {

// True for a dotted IPv4 address in 127.0.0.0/8.
bool IsLoopbackAddress(const std::string& ip);

// True for an address the simulator may serve on: one in 127.0.0.0/8, or
// any address while the calling thread runs in a network namespace of its
// own (one a test made on that thread, holding only what the test links to
// it, as a second box on a LAN of the test's own).
bool IsServedAddress(const std::string& ip);

}  // namespace boxsim

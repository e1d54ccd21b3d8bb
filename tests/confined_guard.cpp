// Linked into every socket test: such a test sends to fixed ports and to
// broadcast addresses, so it runs only where loopback is the one interface
// (the network namespace that scripts/lib/confined makes). Anywhere else it
// says why and exits with the skip code before any test starts.
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/skips.h"

namespace {

constexpr int kSkipCode = 77;

// The first interface that is not loopback; empty when there is none.
std::string ForeignInterface() {
  struct if_nameindex* list = if_nameindex();
  if (!list) return {};
  std::string found;
  for (struct if_nameindex* i = list; i->if_index != 0 && i->if_name; ++i)
    if (std::strcmp(i->if_name, "lo") != 0) {
      found = i->if_name;
      break;
    }
  if_freenameindex(list);
  return found;
}

const bool g_confined = [] {
  const std::string other = ForeignInterface();
  if (other.empty()) return true;
  const std::string why = "refusing to run: this socket test sees the network interface \"" + other +
                          "\"; it runs only in a network namespace of its own that holds loopback alone "
                          "(scripts/lib/namespaces, as ctest starts it)";
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  skips::Record("-", why);
  std::_Exit(kSkipCode);
}();

}  // namespace

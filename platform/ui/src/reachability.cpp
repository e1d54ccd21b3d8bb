/*
 * Says the PC is online when an interface other than loopback is up, running and has an IPv4 or
 * IPv6 address, unless an installed check answers instead.
 */
#include "platform/ui/reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace {

OnlineCheck& Check() {
  static OnlineCheck check;
  return check;
}

bool AnyLanInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // getifaddrs() can list an interface without an address.
    if (!a->ifa_addr) continue;
    int family = a->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) {
      found = true;
    }
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

bool IsPcOnline() { return Check() ? Check()() : AnyLanInterface(); }
// An empty check brings the interface scan back.
void SetOnlineCheck(OnlineCheck check) { Check() = std::move(check); }

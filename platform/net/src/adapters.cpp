/*
 * Builds the list of IPv4 adapters from getifaddrs, fills in gateways from the kernel's routing
 * table text, and looks up MAC addresses in its neighbour table. The two table parsers take plain
 * text, so they can run on any string without touching the system. ListAdapters is the switch
 * point: it returns a copy of the process-wide injected list when one is set and otherwise calls
 * SystemAdapters. That injected list is shared state, read and swapped under one mutex.
 */
#include "platform/net/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace pnet {
namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
// An engaged optional holding an empty vector is still an override: ListAdapters then reports no
// adapters instead of asking the system.
std::optional<std::vector<Adapter>>& Override() {
  static std::optional<std::vector<Adapter>> list;
  return list;
}

in_addr AddrOf(const sockaddr* sa) {
  in_addr a{};
  if (sa && sa->sa_family == AF_INET) a = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
  return a;
}

// A whole hex field of up to 8 digits; false for anything else.
bool ParseHex32(const std::string& s, uint32_t* out) {
  if (s.empty() || s.size() > 8) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 16);
  // strtoul itself accepts signs and leading blanks, so these are refused separately; the end
  // check catches trailing text such as "1G".
  if (*end != '\0' || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool Adapter::up() const { return (flags & IFF_UP) && (flags & IFF_RUNNING); }
bool Adapter::loopback() const { return (flags & IFF_LOOPBACK) != 0; }

std::vector<std::pair<std::string, in_addr>> ParseDefaultRoutes(const std::string& text) {
  std::vector<std::pair<std::string, in_addr>> out;
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {  // "Iface Destination Gateway Flags ..."
      header = false;
      continue;
    }
    std::istringstream f(line);
    std::string iface, dest, gw, flags;
    if (!(f >> iface >> dest >> gw >> flags)) continue;
    uint32_t d = 0, g = 0, fl = 0;
    if (!ParseHex32(dest, &d) || !ParseHex32(gw, &g) || !ParseHex32(flags, &fl)) continue;
    // The kernel prints the addresses as the raw 32-bit value in host order,
    // which on every Linux host is the network-order bytes read as a number.
    if (d != 0 || !(fl & RTF_GATEWAY) || !(fl & RTF_UP) || g == 0) continue;
    in_addr a{};
    a.s_addr = g;
    out.emplace_back(iface, a);
  }
  return out;
}

std::string ParseNeighbourMac(const std::string& text, const std::string& address) {
  constexpr std::uint32_t kComplete = 0x2;  // ATF_COM
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // "IP address HW type Flags HW address Mask Device"
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string ip, type, flags, mac;
    // The address is compared as text, so it must be in the plain dotted form that inet_ntop
    // writes.
    if (!(f >> ip >> type >> flags >> mac) || ip != address) continue;
    std::uint32_t fl = 0;
    if (!ParseHex32(flags, &fl) || !(fl & kComplete) || mac.size() != 17 || mac == "00:00:00:00:00:00") continue;
    for (char& c : mac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return mac;
  }
  return {};
}

std::string NeighbourMac(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return {};
  // The calling thread's network, which may differ from the process's.
  std::ifstream arp("/proc/thread-self/net/arp");
  if (!arp) arp.open("/proc/net/arp");
  std::ostringstream all;
  all << arp.rdbuf();
  return ParseNeighbourMac(all.str(), text);
}

std::vector<Adapter> SystemAdapters() {
  std::vector<Adapter> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface without an address has a null ifa_addr. One with two IPv4 addresses passes
    // twice and gives two entries of the same name.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    Adapter ad;
    ad.name = a->ifa_name;
    ad.address = AddrOf(a->ifa_addr);
    ad.netmask = AddrOf(a->ifa_netmask);
    // The broadcast field shares storage with the peer address of point-to-point links, so it is
    // read only when the flag says which one it holds.
    if (a->ifa_flags & IFF_BROADCAST) ad.broadcast = AddrOf(a->ifa_broadaddr);
    ad.flags = a->ifa_flags;
    out.push_back(std::move(ad));
  }
  ::freeifaddrs(list);

  std::ifstream routes("/proc/net/route");
  if (routes) {
    std::stringstream text;
    text << routes.rdbuf();
    // Every entry with the route's interface name gets the gateway; the zero test keeps the first
    // listed route when an interface has several.
    for (const auto& [iface, gw] : ParseDefaultRoutes(text.str()))
      for (auto& ad : out)
        if (ad.name == iface && ad.gateway.s_addr == 0) ad.gateway = gw;
  }
  return out;
}

std::vector<Adapter> ListAdapters() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (Override()) return *Override();
  }
  return SystemAdapters();
}

in_addr SubnetBroadcast(const Adapter& a) {
  in_addr b{};
  b.s_addr = (a.address.s_addr & a.netmask.s_addr) | ~a.netmask.s_addr;
  return b;
}

in_addr FirstGateway(const std::vector<Adapter>& list) {
  for (const auto& a : list)
    if (a.gateway.s_addr != 0) return a.gateway;
  return in_addr{};
}

bool AnyLanAdapter(const std::vector<Adapter>& list) {
  for (const auto& a : list)
    if (a.up() && !a.loopback() && a.address.s_addr != 0) return true;
  return false;
}

ScopedAdapterList::ScopedAdapterList(std::vector<Adapter> list) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  // Moving from an optional leaves it engaged with a moved-from vector, so the assignment that
  // follows is what sets the new state. Nested scopes must end in reverse order to restore
  // properly.
  previous_ = std::move(Override());
  Override() = std::move(list);
}

ScopedAdapterList::~ScopedAdapterList() {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Override() = std::move(previous_);
}

}  // namespace pnet

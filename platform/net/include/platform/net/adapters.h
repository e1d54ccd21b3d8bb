// Local IPv4 adapters and addresses (getifaddrs), with the default gateway of
// each adapter taken from the kernel's routing table. Tests can replace the
// list for the whole process with ScopedAdapterList.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

namespace pnet {

struct Adapter {
  std::string name;       // e.g. "lo", "eth0"
  in_addr address{};      // network byte order
  in_addr netmask{};
  in_addr broadcast{};    // 0 when the adapter has none
  in_addr gateway{};      // default gateway through this adapter, 0 when none
  unsigned flags = 0;     // IFF_* flags

  bool up() const;        // IFF_UP and IFF_RUNNING
  bool loopback() const;  // IFF_LOOPBACK
};

// One entry per IPv4 address, in the system's order; the injected list when
// one is set.
std::vector<Adapter> ListAdapters();
// The system's list, ignoring any injected one.
std::vector<Adapter> SystemAdapters();

// (address AND mask) OR NOT mask, in network byte order.
in_addr SubnetBroadcast(const Adapter& a);
// First adapter with a non-zero gateway; 0 when none.
in_addr FirstGateway(const std::vector<Adapter>& list);
// An adapter that is up, not loopback, with a non-zero address.
bool AnyLanAdapter(const std::vector<Adapter>& list);

// Parses the text of /proc/net/route: default routes (destination 0 with the
// gateway flag) as (interface name, gateway). Malformed lines are skipped.
std::vector<std::pair<std::string, in_addr>> ParseDefaultRoutes(const std::string& text);

// The link-layer (MAC) address the kernel's neighbour table holds for an
// IPv4 address on a local link, as "aa:bb:cc:dd:ee:ff"; empty when it
// holds none (a host behind a router, loopback, no frame from it yet).
std::string NeighbourMac(const in_addr& address);
// Parses the text of /proc/net/arp: the complete entry for the dotted
// address, empty when there is none.
std::string ParseNeighbourMac(const std::string& text, const std::string& address);

// Replaces the adapter list for the process while alive (tests only; not
// nested across threads).
class ScopedAdapterList {
 public:
  explicit ScopedAdapterList(std::vector<Adapter> list);
  ~ScopedAdapterList();
  ScopedAdapterList(const ScopedAdapterList&) = delete;
  ScopedAdapterList& operator=(const ScopedAdapterList&) = delete;

 private:
  std::optional<std::vector<Adapter>> previous_;
};

}  // namespace pnet

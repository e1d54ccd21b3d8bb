// What the wizard asks of the PC's network: its adapters, a temporary
// address on one of them, whether an address is the PC's own, the
// connection state, a forced reachability check and the PC's own address
// towards its router. One injectable interface, so tests put a fake in its
// place and the demo a loopback stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SetupAdapter {
  std::string name;         // the system's adapter name
  std::string description;
  std::string address;      // first IPv4 address, dotted
  std::string mask;         // of that address
  std::string gateway;      // first gateway, empty when none
  std::string dns;          // first DNS server, empty when none
  unsigned ifIndex = 0;     // interface index
  bool dhcp = false;        // the address is leased, not set by hand
};

// Connection-state flags.
constexpr std::uint32_t INTERNET_CONNECTION_MODEM = 0x01;
constexpr std::uint32_t INTERNET_CONNECTION_LAN = 0x02;
constexpr std::uint32_t INTERNET_CONNECTION_PROXY = 0x04;
constexpr std::uint32_t INTERNET_CONNECTION_OFFLINE = 0x20;
constexpr std::uint32_t INTERNET_CONNECTION_CONFIGURED = 0x40;

// What the address helper left on the PC when it was refused taking a
// temporary address away, or failed to: why, in its own words, and the
// temporary addresses on the PC's interfaces now ("192.168.1.204 on eth0").
// They stay recorded, and the wizard's next start takes them away.
struct AddressHelperRefusal {
  std::string why;
  std::vector<std::string> left;
};

enum class TempAddressResult {
  Added,    // context names the new address
  Exists,   // the adapter had it already; nothing to remove later
  Failed,
};

class SetupNetInfo {
 public:
  virtual ~SetupNetInfo() = default;
  // In the system's order.
  virtual std::vector<SetupAdapter> Adapters() = 0;
  // Adds address/mask to the adapter with this interface index.
  virtual TempAddressResult AddAddress(unsigned ifIndex, const std::string& address,
                                       const std::string& mask, std::uint32_t& context) = 0;
  virtual void RemoveAddress(std::uint32_t context) = 0;
  virtual bool IsLocalAddress(const std::string& address) = 0;
  // True when the PC is connected; flags as above either way.
  virtual bool ConnectedState(std::uint32_t& flags) = 0;
  // Whether the web address's server takes a connection now.
  virtual bool CheckConnection(const std::string& url) = 0;
  // The PC's address towards its router, dotted; empty when it has none.
  virtual std::string LocalAddress() = 0;
  // Whether the address helper ran out of time (and was ended) since the
  // last call.
  virtual bool HelperRanOutOfTime() { return false; }
  // Whether it was refused taking a temporary address away (or failed to)
  // since the last call, with what stays on the PC; nothing when all went.
  virtual std::optional<AddressHelperRefusal> HelperRefusedRemoval() { return std::nullopt; }
};

// Where the system's side reads what it does not ask the kernel.
struct NetInfoFiles {
  std::string resolvConf = "/etc/resolv.conf";
  // The upstream list of a local resolver stub.
  std::string stubUpstream = "/run/systemd/resolve/resolv.conf";
  std::string routes = "/proc/net/route";
  // The address helper (a program of the program folder).
  std::string addressHelper = ".\\DozariAddr";
  int checkTimeoutMs = 5000;  // CheckConnection's connect
  // The helper's longest run, probing and a wait for its lock included,
  // with room to spare; a helper still running then is ended.
  int helperTimeoutMs = 10000;
};

// The PC's network. Adapters in interface-index order, loopback left out;
// temporary addresses through the address helper (without its right to,
// adding fails and the search skips that step).
std::shared_ptr<SetupNetInfo> MakeSystemNetInfo(const NetInfoFiles& files = {});
// The system's files, with the helper's time limit of the settings.
struct DozariSettings;
NetInfoFiles HelperFiles(const DozariSettings& settings);
// Takes the helper's addresses of an earlier run off the interfaces: what
// the helper did not do.
struct LeftoverAddresses {
  bool late = false;                               // it ran out of time
  std::optional<AddressHelperRefusal> refused;     // it left some
};
LeftoverAddresses RemoveLeftoverAddresses(const NetInfoFiles& files = {});

// The parts of the system's side that read text, for tests.
// The first IPv4 name server of a resolv.conf text; a loopback one (a local
// stub) is replaced by the first of the upstream text when that has one.
std::string FirstNameServer(const std::string& resolvConf, const std::string& upstream);
// Connection flags from the route table's text (/proc/net/route), the
// interfaces (name, IFF_* flags) and whether a proxy variable is set.
bool ConnectionFlags(const std::string& routes,
                     const std::vector<std::pair<std::string, unsigned>>& interfaces, bool proxy,
                     std::uint32_t& flags);
// One adapter, 127.0.0.1/8 on the loopback interface, in place of the PC's.
std::shared_ptr<SetupNetInfo> MakeLoopbackNetInfo();

// What the LAN search asks of the PC's network: its adapters, a temporary
// address on one of them, and whether an address is the PC's own. One
// injectable interface, so tests put a fake in its place and the demo a
// loopback stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SetupAdapter {
  std::string name;         // the system's adapter name
  std::string description;
  std::string address;      // first IPv4 address, dotted
  std::string mask;         // of that address
  std::string gateway;      // first gateway, empty when none
  std::string dns;          // first DNS server, empty when none
  unsigned ifIndex = 0;     // interface index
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
};

// The PC's IPv4 adapters (getifaddrs), loopback left out. It adds no
// address: a box on its factory address is not reached through it.
std::shared_ptr<SetupNetInfo> MakeSystemNetInfo();
// One adapter, 127.0.0.1/8 on the loopback interface, in place of the PC's.
std::shared_ptr<SetupNetInfo> MakeLoopbackNetInfo();

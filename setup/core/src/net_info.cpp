#include "setup/net_info.h"

#include <net/if.h>

#include <fstream>
#include <sstream>

#include "platform/net/adapters.h"
#include "platform/net/socket.h"

namespace {

std::string Dotted(in_addr a) { return a.s_addr ? pnet::FormatIPv4(a) : std::string(); }

// The resolver's first IPv4 name server: Linux keeps one list for all
// adapters.
std::string FirstNameServer() {
  std::ifstream in("/etc/resolv.conf");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    in_addr a{};
    if (words >> key >> value && key == "nameserver" && pnet::ParseIPv4(value, &a)) return value;
  }
  return {};
}

class SystemNetInfo : public SetupNetInfo {
 public:
  std::vector<SetupAdapter> Adapters() override {
    std::vector<SetupAdapter> out;
    std::vector<std::string> seen;
    const std::string dns = FirstNameServer();
    for (const pnet::Adapter& a : pnet::SystemAdapters()) {
      if (a.loopback()) continue;
      // One entry per adapter, with its first address.
      bool known = false;
      for (const std::string& n : seen) known = known || n == a.name;
      if (known) continue;
      seen.push_back(a.name);
      SetupAdapter e;
      e.name = a.name;
      e.description = a.name;
      e.address = pnet::FormatIPv4(a.address);
      e.mask = pnet::FormatIPv4(a.netmask);
      e.gateway = Dotted(a.gateway);
      e.dns = dns;
      e.ifIndex = if_nametoindex(a.name.c_str());
      out.push_back(std::move(e));
    }
    return out;
  }
  TempAddressResult AddAddress(unsigned, const std::string&, const std::string&, std::uint32_t&) override {
    return TempAddressResult::Failed;
  }
  void RemoveAddress(std::uint32_t) override {}
  bool IsLocalAddress(const std::string& address) override {
    for (const pnet::Adapter& a : pnet::SystemAdapters())
      if (pnet::FormatIPv4(a.address) == address) return true;
    return false;
  }
};

class LoopbackNetInfo : public SystemNetInfo {
 public:
  std::vector<SetupAdapter> Adapters() override {
    SetupAdapter lo;
    lo.name = "lo";
    lo.description = "Loopback stand-in";
    lo.address = "127.0.0.1";
    lo.mask = "255.0.0.0";
    lo.ifIndex = if_nametoindex("lo");
    return {lo};
  }
};

}  // namespace

std::shared_ptr<SetupNetInfo> MakeSystemNetInfo() { return std::make_shared<SystemNetInfo>(); }
std::shared_ptr<SetupNetInfo> MakeLoopbackNetInfo() { return std::make_shared<LoopbackNetInfo>(); }

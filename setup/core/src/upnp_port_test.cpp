#include "setup/upnp_port_test.h"

#include <chrono>
#include <random>

namespace {

class NoUpnpClient : public CUpnpPortTest {
 public:
  int TestUdpPort(std::uint16_t, const std::wstring&) override { return UPNPR_NO_ROUTER; }
};

}  // namespace

std::unique_ptr<CUpnpPortTest> MakeUpnpPortTest() { return std::make_unique<NoUpnpClient>(); }

RandomSource MakeTimeSeededRandom() {
  return [] {
    std::mt19937 gen(static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 32767)(gen);
  };
}

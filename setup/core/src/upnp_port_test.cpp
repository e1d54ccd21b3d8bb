#include "setup/upnp_port_test.h"

#include <chrono>
#include <random>

#include "setup/my_upnp.h"
#include "setup/net_info.h"
#include "setup/settings.h"

namespace {

// Made with the program before its settings are read: the settings and the
// PC's network are taken when the test runs.
class ProgramUpnpTest : public CUpnpPortTest {
 public:
  int TestUdpPort(std::uint16_t port, const std::wstring& description) override {
    const DozariSettings s = LoadDozariSettings();
    auto net = s.loopbackAdapter ? MakeLoopbackNetInfo() : MakeSystemNetInfo();
    return MakeMyUpnpPortTest(s, std::move(net))->TestUdpPort(port, description);
  }
};

}  // namespace

std::unique_ptr<CUpnpPortTest> MakeUpnpPortTest() { return std::make_unique<ProgramUpnpTest>(); }

RandomSource MakeTimeSeededRandom() {
  return [] {
    std::mt19937 gen(static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 32767)(gen);
  };
}

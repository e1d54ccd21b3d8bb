// The start page's router test, one call: map a UDP port on the router
// (the same port inside and outside), report the mapping's result code,
// and remove the mapping again whatever it gave. The UPnP client binds it;
// tests put a fake in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Result codes of the UPnP client's port operations.
constexpr int UPNPR_OK = 0;
constexpr int UPNPR_DELETE_FAILED = 1;
constexpr int UPNPR_NO_ROUTER = 2;
constexpr int UPNPR_NO_CONNECTION = 4;
constexpr int UPNPR_NOT_MAPPED_HERE = 5;
constexpr int UPNPR_PORT_IN_USE = 6;
constexpr int UPNPR_NOT_BEHIND_ROUTER = 7;

class CUpnpPortTest {
 public:
  virtual ~CUpnpPortTest() = default;
  // The result code of adding the mapping.
  virtual int TestUdpPort(std::uint16_t port, const std::wstring& description) = 0;
};

// The program's test: MyUPnP with the settings of .\configure.ini and the
// PC's network.
std::unique_ptr<CUpnpPortTest> MakeUpnpPortTest();

// The start page's random value, 0 to 32767: the system's generator seeded
// with the current time.
using RandomSource = std::function<int()>;
RandomSource MakeTimeSeededRandom();

// Every fixed port, address and wait of the setup wizard and its two built-in
// logins, in one record with the box's and the wizard's values as defaults.
// An optional [Dozari] section of .\configure.ini (absent when shipped)
// overrides any of them; tests and the demo use it to shrink the waits and to
// put a loopback stand-in in place of the PC's adapters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/rtsp_settings.h"

// The temporary address the LAN search gives the PC's adapter number i when
// a box with its factory address cannot be heard otherwise.
inline constexpr const wchar_t* g_DefaultBoxAddresses[10] = {
    L"192.168.1.200", L"192.168.1.201", L"192.168.1.202", L"192.168.1.203", L"192.168.1.204",
    L"192.168.1.205", L"192.168.1.206", L"192.168.1.207", L"192.168.1.208", L"192.168.1.209"};

struct DozariLogin {
  std::string user, password;  // 8-bit texts, as the box compares them
};

struct DozariSettings {
  DozariSettings();

  // --- LAN search ---
  std::uint16_t searchLocalPort = 8900;
  std::uint16_t searchBoxPort = 8955;
  std::string searchKey = "vkwxvmkqu";
  std::string limitedBroadcast = "255.255.255.255";  // when the adapter has no subnet broadcast
  int searchPasses = 2;
  int searchSteps = 10;            // receive steps per pass
  int searchWaitMs = 3000;         // each receive step
  int searchClosePauseMs = 100;    // before the socket closes
  std::size_t searchDatagramMax = 256;
  // Boxes still on their factory address, reached through a temporary
  // address on the PC's adapter.
  std::string factoryAddress = "192.168.1.100";
  std::array<std::string, 10> tempAddresses;  // g_DefaultBoxAddresses
  std::string tempMask = "255.255.255.0";
  int tempLocalChecks = 17;        // until the new address is the PC's own
  int tempLocalCheckMs = 500;
  int tempTries = 2;
  int tempTryPauseMs = 100;
  int tempWaitMs = 3000;
  int helperTimeoutMs = 10000;     // the address helper's longest run (NetInfoFiles)
  std::size_t tempDatagramMax = 130;

  // --- box commands ---
  int replyWaitMs = 2000;          // login, information, assistance record, region
  int wifiReplyWaitMs = 4000;      // the Wi-Fi list
  int acceptWaitMs = 2000;         // WaitAccepted
  std::uint32_t replyPayloadMax = 65536;  // a larger payload ends the link

  // --- direct link ---
  TZ_NET_RtspSettings rtsp;
  int connectTries = 2;            // each of the two connections
  int connectWaitMs = 8000;        // each try

  // --- built-in logins ---
  DozariLogin setupLogin;          // the login page's set-up account
  DozariLogin factoryLogin;        // the box's factory-default account

  // --- PC test ---
  std::array<std::string, 3> internetSites;  // asked in this order
  std::array<std::string, 2> relayDefaults;  // when configure.ini lacks the key; empty: none
  std::uint16_t relayTestPort = 4750;
  std::uint16_t relayLocalPort = 6850;
  int relayWaitMs = 3000;
  int relayTestGapMs = 20000;      // two relay tests at least this far apart

  // --- UPnP ---
  std::string ssdpAddress = "239.255.255.250";
  std::uint16_t ssdpPort = 1900;
  int ssdpMx = 6;
  int ssdpPauseMs = 10;            // between the three destinations
  int ssdpWaitMs = 4000;
  int httpSendPauseMs = 50;        // after connecting, before the request
  int httpWaitMs = 5000;           // for the first data
  int httpTailMs = 600;            // for the rest, before the one receive
  std::size_t httpReplyMax = 10240;

  // --- adapters ---
  // Replaces the PC's adapter list by one loopback stand-in (127.0.0.1/8).
  bool loopbackAdapter = false;

  // --- files ---
  std::string configureIni = ".\\configure.ini";
};

// The defaults, overridden by the [Dozari] section of the file when present.
DozariSettings LoadDozariSettings(const std::string& configureIni = ".\\configure.ini");

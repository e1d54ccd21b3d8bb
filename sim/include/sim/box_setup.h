// Simulated box: what its firmware answers the setup wizard. A kind-3 login
// with one of the box's set-up accounts is accepted (200, with the UPnP kind
// at body offset 86 and the port mode at 88), any other refused (201), or
// every one answered with a chosen status (2039 busy, 2040 recording). The
// Wi-Fi scan (203 and the table, or 204), the remote assistance record
// (status 0, 120 bytes inline) and the cable region (203, region and
// operator) are served from state the set commands change.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/cmd_server.h"

namespace boxsim {

constexpr std::uint8_t SIM_CLIENT_KIND_SETUP = 3;

class BoxSetup {
 public:
  BoxSetup() { Reset(); }
  void Reset();
  // The replies to a set-up request, or nothing when it is not one.
  std::optional<std::vector<SimReply>> Answer(const SimFrame& f);

  // The (user, password) pairs a kind-3 login may use: the box's set-up
  // account and its factory account.
  void SetAccounts(std::vector<std::pair<std::string, std::string>> accounts);
  // 0: by the accounts; else every kind-3 login gets this status.
  void SetLoginStatus(std::uint32_t status);
  void SetLoginReply(std::int8_t upnpKind, std::uint32_t portMode);
  // The Wi-Fi scan's payload as sent (any length); status 204 sends none.
  void SetWifiTable(std::vector<std::uint8_t> payload, std::uint32_t status = DUD_STATUS_DONE);
  void SetHelpRecord(const std::array<std::uint8_t, 120>& record);
  void SetRegion(std::uint32_t region, std::uint32_t op);

  std::array<std::uint8_t, 120> HelpRecord() const;
  std::pair<std::uint32_t, std::uint32_t> Region() const;

  // A scan table: byte 0 the count, then 152-byte entries (signal, name,
  // security).
  static std::vector<std::uint8_t> MakeWifiTable(
      const std::vector<std::array<std::string, 3>>& networks);

 private:
  mutable std::mutex m_;
  std::vector<std::pair<std::string, std::string>> accounts_;
  std::uint32_t loginStatus_ = 0;
  std::int8_t upnpKind_ = 1;
  std::uint32_t portMode_ = 1;
  std::vector<std::uint8_t> wifi_;
  std::uint32_t wifiStatus_ = DUD_STATUS_DONE;
  std::array<std::uint8_t, 120> help_{};
  std::uint32_t region_ = 0, operator_ = 0;
};

}  // namespace boxsim

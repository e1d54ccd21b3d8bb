// Simulated relay servers on several loopback addresses that share one run
// of ports, and relay client settings pointed at them with short waits.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "relay.h"
#include "sim/relay_server.h"

namespace relaytest {

using boxsim::RelayAnswer;
using boxsim::RelayRole;
using boxsim::RelayServer;

// Starts one server on each address, all on the same base port.
inline bool StartServers(std::vector<std::unique_ptr<RelayServer>>& servers,
                         const std::vector<std::string>& addresses) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    servers.clear();
    auto first = std::make_unique<RelayServer>();
    if (!first->Start(addresses[0])) continue;
    const std::uint16_t base = first->Port();
    servers.push_back(std::move(first));
    bool ok = true;
    for (std::size_t i = 1; i < addresses.size() && ok; ++i) {
      auto s = std::make_unique<RelayServer>();
      ok = s->Start(addresses[i], base);
      servers.push_back(std::move(s));
    }
    if (ok) return true;
  }
  servers.clear();
  return false;
}

class RelayFixture : public ::testing::Test {
 protected:
  // Which addresses to serve on.
  virtual std::vector<std::string> Addresses() const = 0;

  void SetUp() override {
    ASSERT_TRUE(StartServers(servers_, Addresses()));
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("corvane-relay-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    const std::uint16_t base = servers_[0]->Port();
    settings.lookupPort = settings.boxQueryPort = settings.registerPort = settings.serverQueryPort = base;
    SetWaitMs(2000);
    settings.timeoutSleepMs = 10;
    settings.serverWaitMs = 20;
    settings.serverQueryPauseMs = 20;
    settings.registerPassSleepMs = 10;
    settings.noticePauseMs = 20;
    settings.noticeJoinMs = 5000;
    settings.configureIni = (dir_ / "configure.ini").string();
  }
  void TearDown() override {
    servers_.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Every exchange's wait for an answer. Long where servers answer (it costs
  // nothing), short where a test runs into silence.
  void SetWaitMs(int ms) {
    settings.lookupWaitUs = settings.noticeWaitUs = settings.boxQueryWaitUs = settings.registerWaitUs =
        settings.serverQueryWaitUs = settings.failureNoticeWaitUs = ms * 1000;
  }

  RelayServer& Server(std::size_t i) { return *servers_[i]; }

  std::string Ini(const char* section, const char* key = "ip") const {
    return IniReadString(section, key, "(none)", settings.configureIni);
  }

  TZ_NET_RelaySettings settings;
  std::filesystem::path dir_;

 private:
  std::vector<std::unique_ptr<RelayServer>> servers_;
};

inline RelayAnswer Answer(std::int32_t code) { return boxsim::CodeAnswer(code); }

// Answers the tests script often: a found lookup, a box found by a box
// query, a register or server-query reply naming two servers.
// The found reply's text fills its 16 bytes, with no NUL: the notices send
// it back whole.
inline constexpr char kFoundText[] = "session-text-16b";
inline RelayAnswer Found(const std::string& address = "127.0.0.1") {
  RelayAnswer a = Answer(CMS_ACK_FOUND);
  a.address = address;
  a.port = 5544;
  a.text = kFoundText;
  a.passwordText = "box-pass";
  a.relayValue = 77;
  a.channels = {5, 6, 7};
  return a;
}
inline RelayAnswer BoxFound(const std::string& address = "127.0.0.1", unsigned port = 5544) {
  RelayAnswer a = Answer(RELAY_BOX_FOUND);
  a.text = "srv";
  a.address = address;
  a.port = port;
  a.kind = RELAY_KIND_60;
  return a;
}
inline RelayAnswer Named(std::int32_t code, const std::string& first, const std::string& second,
                         std::uint32_t relayValue = 0) {
  RelayAnswer a = Answer(code);
  a.address = first;
  a.address2 = second;
  a.relayValue = relayValue;
  return a;
}

}  // namespace relaytest

// The PC test's world in the test's namespace: the relay servers at
// 127.0.0.21 and 127.0.0.22 (UDP 4750), the router at 10.200.0.1/24 on lo,
// the PC at 10.200.0.2 behind it, a fake clock and a configure.ini naming
// the relays.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_net_info.h"
#include "platform/net/socket.h"
#include "setup/net_info.h"
#include "setup/pc_test.h"
#include "sim/relay_probe.h"
#include "sim/upnp_gateway.h"
#include "../support/shell.h"

// Time stands still unless the code under test sleeps, and a sleep returns at once. Long waits
// therefore cost no time, and the test can read afterwards how long each was meant to be.
class FakePcTestClock : public PcTestClock {
 public:
  std::int64_t NowSeconds() override { return now; }
  // Moves the clock on by whole seconds, so 1500 ms adds 1 and 999 ms adds none. The result is
  // false once a stop is wanted. The caller's condition variable and mutex go unused, as nothing
  // waits here.
  bool Sleep(int ms, const std::function<bool()>& stopped, std::condition_variable&, std::mutex&) override {
    {
      std::lock_guard lk(m);
      sleeps.push_back(ms);
    }
    now += ms / 1000;
    return !stopped();
  }
  // Returns a copy made under the lock, since the worker may add a sleep while the test reads.
  std::vector<int> Sleeps() {
    std::lock_guard lk(m);
    return sleeps;
  }
  std::atomic<std::int64_t> now{1000};

 private:
  std::mutex m;
  std::vector<int> sleeps;
};

// The fake PC, whose forced check is the system's: a connection to the site.
class PcTestNet : public FakeNetInfo {
 public:
  using FakeNetInfo::FakeNetInfo;
  bool CheckConnection(const std::string& url) override { return system_->CheckConnection(url); }

 private:
  std::shared_ptr<SetupNetInfo> system_ = MakeSystemNetInfo();
};

class PcTestWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::Sh("ip addr add 10.200.0.1/24 dev lo");  // there already: harmless
    ASSERT_TRUE(relay1.Start("127.0.0.21"));
    ASSERT_TRUE(relay2.Start("127.0.0.22"));
    ASSERT_TRUE(router.Start("10.200.0.1"));
    // Port 0 lets the system choose a free port; it is read back below for the third site's
    // address.
    site = pnet::TcpListen("127.0.0.1", 0, 8);
    ASSERT_TRUE(site);
    // The web site takes every connection and closes it.
    siteThread = std::thread([this] {
      // A failed accept alone does not end the loop; it ends when the stop flag is seen or waiting
      // on the socket fails.
      while (pnet::Accept(site.fd()).valid() || pnet::WaitReadable(site.fd(), 0) >= 0) {
        if (siteStop) break;
      }
    });
    // The process number keeps test programs that run at the same time from sharing a file.
    ini = std::filesystem::temp_directory_path() / ("pctest_" + std::to_string(::getpid()) + ".ini");
    WriteRelays("127.0.0.21", "127.0.0.22");

    SetupAdapter pc = FakeAdapter("10.200.0.2", "255.255.255.0");
    pc.gateway = "10.200.0.1";
    net = std::make_shared<PcTestNet>(std::vector<SetupAdapter>{pc});
    net->SetLocalAddress("10.200.0.2");

    settings.configureIni = ini.string();
    // Nothing should answer at the first address and the second name cannot resolve, so the check
    // must go on to the third, the local listener.
    settings.internetSites = {"http://127.0.0.1:1/", "http://no-such-host.invalid/",
                              "http://127.0.0.1:" + std::to_string(pnet::LocalPort(site.fd())) + "/"};
    settings.relayDefaults = {"", ""};
    settings.relayWaitMs = 300;
    settings.ssdpWaitMs = 300;
    settings.httpWaitMs = 2000;
  }
  // The flag is set before the shutdown wakes the thread, so the thread finds it and leaves. It
  // must be joined before the members go, because destroying a running std::thread ends the
  // program. If SetUp stopped early there is no thread to join.
  void TearDown() override {
    siteStop = true;
    site.ShutdownBoth();
    if (siteThread.joinable()) siteThread.join();
    std::filesystem::remove(ini);
  }

  // Writes the file afresh; an empty address leaves its section out altogether.
  void WriteRelays(const std::string& ip1, const std::string& ip2) {
    std::ofstream f(ini);
    if (!ip1.empty()) f << "[IP1]\nip=" << ip1 << "\n";
    if (!ip2.empty()) f << "[IP2]\nip=" << ip2 << "\n";
  }
  // Random values: the mapped port first, then the reflection's sending port.
  RandomSource Randoms(std::vector<int> values) {
    auto v = std::make_shared<std::vector<int>>(std::move(values));
    auto i = std::make_shared<std::size_t>(0);
    return [v, i] {
      const std::size_t k = (*i)++;
      // Past the end of the list the numbers go on from the last value plus the position: 1000,
      // 2000, then 2002 and 2003. The list must hold at least one value.
      return k < v->size() ? (*v)[k] : v->back() + static_cast<int>(k);
    };
  }
  std::unique_ptr<CPCTest> MakeTest(std::vector<int> randoms = {1000, 2000}) {
    return std::make_unique<CPCTest>(settings, net, Randoms(std::move(randoms)), clock);
  }

  boxsim::RelayProbeServer relay1, relay2;
  boxsim::UpnpGateway router;
  pnet::Socket site;
  std::thread siteThread;
  std::atomic<bool> siteStop{false};
  std::filesystem::path ini;
  std::shared_ptr<PcTestNet> net;
  DozariSettings settings;
  FakePcTestClock clock;
};

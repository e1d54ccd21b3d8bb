// The PC test's work, apart from its page: is the PC on the Internet, do
// the relay servers answer over UDP, what kind of connection the PC has
// and, behind a router, does a UPnP mapping really let datagrams in.
//
// The worker never touches a window. It writes the state the page shows
// (atomics below) and posts WM_PCTEST_STATE when it changed, and posts its
// outcome (2026-2034) when it ends; the page's UI thread does the rest.
// Cancel wakes the worker at its next wait and joins it; a mapping it made
// is deleted on the router before Cancel returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/window.h"
#include "setup/net_info.h"
#include "setup/settings.h"
#include "setup/upnp_port_test.h"

// Outcomes posted to the page, wParam and lParam 0.
constexpr UINT WM_PCTEST_INTERNET_FAILED = 2026;
constexpr UINT WM_PCTEST_RELAY_FAILED = 2027;
constexpr UINT WM_PCTEST_MODEM = 2028;         // kind 1 or 2
constexpr UINT WM_PCTEST_LAN_STATIC = 2029;    // kind 4
constexpr UINT WM_PCTEST_LAN_UPNP_OK = 2030;   // kind 3, UPnP result 1
constexpr UINT WM_PCTEST_LAN_UPNP_FAIL = 2031; // kind 3, another UPnP result
constexpr UINT WM_PCTEST_PROXY = 2032;         // kind 7
constexpr UINT WM_PCTEST_OTHER = 2033;         // any other kind
constexpr UINT WM_PCTEST_ENDED = 2034;         // the end, after a passed relay test
// The shown state changed (step, result text, button 1046).
constexpr UINT WM_PCTEST_STATE = WM_APP + 0x113;

// UPnP results of the test.
constexpr int PCTEST_UPNP_NO_TEST = -1;   // not online, or not behind a router
constexpr int PCTEST_UPNP_NO_ROUTER = 0;
constexpr int PCTEST_UPNP_OK = 1;         // mapped, and datagrams came in
constexpr int PCTEST_UPNP_REFUSED = 2;
constexpr int PCTEST_UPNP_NOTHING_IN = 4; // mapped, but nothing came in
constexpr int PCTEST_UPNP_NOT_TESTED = 3;

// The keyed texts of a connection kind and of a UPnP result.
const char* PcTestKindKey(int kind);
const char* PcTestUpnpKey(int result);

// Time and waits of the test: the system's, or a test's fake.
class PcTestClock {
 public:
  virtual ~PcTestClock() = default;
  virtual std::int64_t NowSeconds() = 0;
  // Sleeps ms, or less when woken; false when woken.
  virtual bool Sleep(int ms, const std::function<bool()>& stopped, std::condition_variable& wake,
                     std::mutex& m) = 0;
};
PcTestClock& SystemPcTestClock();

// A random value 0 to 32767 from a generator seeded once, with the time.
RandomSource MakeSeededRandom();
// The test's port from a random value: 5000 to 64999.
int PcTestPort(int r);

// What the page shows; the worker writes it, the UI thread reads it.
struct PcTestState {
  std::atomic<int> internet{0};  // 0 not tested, 1 failed, 2 passed
  std::atomic<int> relay{0};
  std::atomic<int> kind{0};      // 0 not tested, 1-8
  std::atomic<int> upnp{PCTEST_UPNP_NOT_TESTED};
  std::atomic<int> progress{0};  // 0-100
  std::atomic<int> step{0};      // 1-5: IDS_STC_PROINFO_GD_n shown; 0 none
  std::atomic<const char*> resultKey{"IDS_STC_IN_INFO_NO_TEST"};
  std::atomic<bool> buttonEnabled{true};
  void Clear();
};

class CPCTest {
 public:
  // random: the test's port source (seeded once); clock: time and sleeps.
  CPCTest(const DozariSettings& settings, std::shared_ptr<SetupNetInfo> net, RandomSource random,
          PcTestClock& clock = SystemPcTestClock());
  ~CPCTest();
  CPCTest(const CPCTest&) = delete;
  CPCTest& operator=(const CPCTest&) = delete;

  // Starts the worker, which reports to notify; false while one runs.
  bool Start(HWND notify);
  // Wakes the worker at its next wait and joins it; nothing is posted after.
  void Cancel();
  // Waits for the worker to end by itself.
  void Join();
  bool Running() const { return m_thread.joinable() && !m_done; }

  PcTestState m_state;
  // Seconds of the last relay test; survives across tests.
  std::atomic<std::int64_t> m_nLastRelayTest{0};

 private:
  void Run();
  void Show();
  void Post(UINT msg);
  bool InternetCheck();
  bool RelayTest();
  int ConnectionKind();
  int UpnpTest();
  int Reflection(WORD port);
  // 1 readable, 0 time-out, -1 error or cancelled.
  int WaitReadable(int fd, int ms);
  bool Stopped() const { return m_stop.load(); }

  DozariSettings m_settings;
  std::shared_ptr<SetupNetInfo> m_net;
  RandomSource m_random;
  PcTestClock& m_clock;
  HWND m_hNotify = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  int m_wakeFd = -1;
};

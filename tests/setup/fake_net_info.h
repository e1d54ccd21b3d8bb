// The PC's network as the search tests want it: a list of adapters, and
// temporary addresses that are recorded instead of added.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "setup/net_info.h"
#include "setup/settings.h"

// Answers the set-up code's questions about the PC's network from values a test sets, and keeps a
// log of what was asked for. Temporary addresses exist only in a map from context to address:
// AddAddress enters them, RemoveAddress takes them out, and IsLocalAddress and Live read the map.
// Methods take the one mutex, so a search thread can call in while the test changes the answers or
// reads the logs.
class FakeNetInfo : public SetupNetInfo {
 public:
  explicit FakeNetInfo(std::vector<SetupAdapter> adapters = {}) : adapters_(std::move(adapters)) {}

  std::vector<SetupAdapter> Adapters() override {
    std::lock_guard lk(m_);
    ++adapterCalls_;
    // Wakes a test blocked in WaitAdapterCalls, which checks the new count once this lock is
    // released.
    cv_.notify_all();
    return adapters_;
  }
  TempAddressResult AddAddress(unsigned ifIndex, const std::string& address, const std::string& mask,
                               std::uint32_t& context) override {
    std::lock_guard lk(m_);
    added_.push_back(address + "/" + mask + "@" + std::to_string(ifIndex));
    if (addResult_ != TempAddressResult::Added) return addResult_;
    // Contexts count up from 1 and are not reused after a removal; on a refusal the caller's
    // context is left untouched.
    context = ++next_;
    live_[context] = address;
    return TempAddressResult::Added;
  }
  void RemoveAddress(std::uint32_t context) override {
    std::lock_guard lk(m_);
    // A context that is not live logs an empty string, because operator[] creates the missing
    // entry, and the erase below drops it again. A second removal of the same context is therefore
    // visible in Removed().
    removed_.push_back(live_[context]);
    live_.erase(context);
  }
  bool IsLocalAddress(const std::string& address) override {
    std::lock_guard lk(m_);
    // Looks at the added addresses only; those of the adapters in adapters_ do not count as local.
    for (const auto& [ctx, a] : live_)
      if (a == address) return true;
    return false;
  }

  bool ConnectedState(std::uint32_t& flags) override {
    std::lock_guard lk(m_);
    flags = flags_;
    return connected_;
  }
  bool CheckConnection(const std::string& url) override {
    std::lock_guard lk(m_);
    checked_.push_back(url);
    // Matches the whole string, so a URL must be given to SetReachable exactly as it is asked for
    // here.
    return reachable_.count(url) != 0;
  }
  std::string LocalAddress() override {
    std::lock_guard lk(m_);
    return local_;
  }
  bool HelperRanOutOfTime() override {
    std::lock_guard lk(m_);
    // Reading clears the flag: one SetHelperLate gives one true answer, then false again.
    return std::exchange(late_, false);
  }
  std::optional<AddressHelperRefusal> HelperRefusedRemoval() override {
    std::lock_guard lk(m_);
    return std::exchange(refused_, std::nullopt);
  }

  void SetAdapters(std::vector<SetupAdapter> adapters) {
    std::lock_guard lk(m_);
    adapters_ = std::move(adapters);
  }
  void SetConnection(bool connected, std::uint32_t flags) {
    std::lock_guard lk(m_);
    connected_ = connected;
    flags_ = flags;
  }
  void SetReachable(const std::string& url) {
    std::lock_guard lk(m_);
    reachable_.insert(url);
  }
  void SetLocalAddress(const std::string& address) {
    std::lock_guard lk(m_);
    local_ = address;
  }
  std::vector<std::string> Checked() const {
    std::lock_guard lk(m_);
    return checked_;
  }

  // The next HelperRanOutOfTime says yes.
  void SetHelperLate() {
    std::lock_guard lk(m_);
    late_ = true;
  }
  // The next HelperRefusedRemoval says this.
  void SetHelperRefused(AddressHelperRefusal refused) {
    std::lock_guard lk(m_);
    refused_ = std::move(refused);
  }
  void SetAddResult(TempAddressResult r) {
    std::lock_guard lk(m_);
    addResult_ = r;
  }
  // "address/mask@ifIndex" of every AddAddress call.
  std::vector<std::string> Added() const {
    std::lock_guard lk(m_);
    return added_;
  }
  std::vector<std::string> Removed() const {
    std::lock_guard lk(m_);
    return removed_;
  }
  std::size_t Live() const {
    std::lock_guard lk(m_);
    return live_.size();
  }
  bool WaitAdapterCalls(int n, int timeoutMs) const {
    std::unique_lock lk(m_);
    // The count runs from construction, not from this call, so n is a total: after two calls,
    // waiting for 3 needs one more. Returns at once if n is already reached, and false if the time
    // runs out first.
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return adapterCalls_ >= n; });
  }

 private:
  // Mutable, like the condition variable, so that the const readers can lock and wait.
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<SetupAdapter> adapters_;
  TempAddressResult addResult_ = TempAddressResult::Added;
  std::uint32_t next_ = 0;
  std::map<std::uint32_t, std::string> live_;
  std::vector<std::string> added_, removed_;
  int adapterCalls_ = 0;
  bool connected_ = true;
  std::uint32_t flags_ = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
  std::set<std::string> reachable_;
  std::vector<std::string> checked_;
  std::string local_;
  bool late_ = false;
  std::optional<AddressHelperRefusal> refused_;
};

inline SetupAdapter FakeAdapter(const std::string& address, const std::string& mask, unsigned ifIndex = 1) {
  SetupAdapter a;
  // The name follows the index (2 gives "eth2"), so adapters meant to differ by name need
  // different indexes.
  a.name = "eth" + std::to_string(ifIndex);
  a.description = "test adapter";
  a.address = address;
  a.mask = mask;
  a.ifIndex = ifIndex;
  return a;
}

// Short waits for boxes on loopback; nothing else changes.
inline DozariSettings LoopbackSetupSettings() {
  // Fields not set below keep the defaults of DozariSettings.
  DozariSettings s;
  s.rtsp.connectPauseMs = 0;
  s.rtsp.connectTimeoutMs = 5000;
  s.rtsp.replyTimeoutMs = 5000;
  s.connectWaitMs = 5000;
  s.replyWaitMs = 5000;
  s.wifiReplyWaitMs = 5000;
  s.acceptWaitMs = 100;
  s.searchWaitMs = 1000;  // each pass ends with one wait; room for a loaded machine
  s.searchClosePauseMs = 0;
  s.tempLocalCheckMs = 10;
  s.tempTryPauseMs = 0;
  s.tempWaitMs = 300;
  return s;
}

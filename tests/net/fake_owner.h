// A stand-in for the network manager: records every event and report.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "owner.h"

// One RaiseEvent call. Of the data only its presence is kept, not the bytes, so a test cannot look
// at a payload afterwards.
struct RecordedEvent {
  int code, subcode, len;
  bool hasData;
  std::chrono::steady_clock::time_point at;
};

// The callbacks may run on other threads while a test waits, so the lists and the close count are
// written under m_. The relay script and record are public and read without the lock: set them
// before the link starts and read them after it has returned.
class FakeOwner : public TZ_NET_Owner {
 public:
  void RaiseEvent(int code, int subcode, char* data, int len) override {
    {
      std::lock_guard lk(m_);
      // The time is taken under the lock, so the list's order and its times agree.
      events_.push_back({code, subcode, len, data != nullptr, std::chrono::steady_clock::now()});
    }
    cv_.notify_all();
  }
  int NetGetNetStat() override { return stat_; }
  void NetSetNetStat(int s) override { stat_ = s; }
  int NetGetNetError() override { return error_; }
  void NetSetNetError(int e) override { error_ = e; }
  int NetSetUICmdPortValue(unsigned p) override { return Port("cmd", p); }
  int NetSetUIAVPortValue(unsigned p) override { return Port("av", p); }
  int NetSetUIRTSPPortValue(unsigned p) override { return Port("rtsp", p); }
  void OnCommandLinkClosed() override {
    std::lock_guard lk(m_);
    ++linkClosed_;
    cv_.notify_all();
  }
  // The address and port are handed out whatever relayResult says, so a scripted failure also
  // fills them.
  int RelayLink(const std::string& fullId, const TZ_NET_RelayHosts& hosts, std::string& address,
                unsigned& port) override {
    std::lock_guard lk(m_);
    relayCalls.push_back(fullId);
    relayHosts = hosts;
    address = relayAddress;
    port = relayPort;
    return relayResult;
  }
  void RelayLinkFailureNotice() override {
    std::lock_guard lk(m_);
    ++relayFailureNotices;
  }
  void RelayNotify(int outcome) override {
    std::lock_guard lk(m_);
    relayNotices.push_back(outcome);
  }

  // Hands out a copy, which the caller can walk while new events arrive.
  std::vector<RecordedEvent> Events() const {
    std::lock_guard lk(m_);
    return events_;
  }
  std::vector<RecordedEvent> EventsWith(int subcode) const {
    std::vector<RecordedEvent> out;
    for (const auto& e : Events())
      if (e.subcode == subcode) out.push_back(e);
    return out;
  }
  // An event recorded before the call counts too, so there is no race between raising and waiting;
  // an earlier event with the same subcode also ends the wait at once. False means the time ran
  // out.
  bool WaitEvent(int subcode, int timeoutMs) const {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
      for (const auto& e : events_)
        if (e.subcode == subcode) return true;
      return false;
    });
  }
  // The count is not reset, so one earlier close satisfies later waits.
  bool WaitLinkClosed(int timeoutMs) const {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return linkClosed_ > 0; });
  }
  int LinkClosedCount() const {
    std::lock_guard lk(m_);
    return linkClosed_;
  }
  std::vector<std::pair<std::string, unsigned>> Ports() const {
    std::lock_guard lk(m_);
    return ports_;
  }

  // Relay client script and record.
  int relayResult = 1005;
  std::string relayAddress;
  unsigned relayPort = 0;
  std::vector<std::string> relayCalls;
  TZ_NET_RelayHosts relayHosts;
  int relayFailureNotices = 0;
  std::vector<int> relayNotices;

 private:
  // All three kinds share one list, so tests can check the order in which the ports were reported.
  int Port(const char* what, unsigned p) {
    std::lock_guard lk(m_);
    ports_.emplace_back(what, p);
    return 1;
  }
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::vector<std::pair<std::string, unsigned>> ports_;
  int linkClosed_ = 0;
  int stat_ = NET_STAT_IDLE;
  int error_ = 0;
};

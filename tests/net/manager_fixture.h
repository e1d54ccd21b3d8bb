// A manager logged in to the simulated box on loopback, with short times,
// and a recorder behind the two callbacks (plain function pointers, so the
// recorder of the running test is reached through one pointer).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avlive_receiver.h"
#include "cmd.h"
#include "linking.h"
#include "loopback_settings.h"
#include "net/TZ_NET_Manager.h"
#include "net/testing.h"
#include "sim/box_sim.h"

struct Ev {
  int code = 0, subcode = 0, len = 0;
  std::vector<std::uint8_t> data;
  bool hasData = false;
  std::chrono::steady_clock::time_point at;
};

class Recorder {
 public:
  static Recorder*& Current() {
    static Recorder* r = nullptr;
    return r;
  }
  static int OnEvent(int code, int subcode, char* data, int len) {
    if (Recorder* r = Current()) r->Event(code, subcode, data, len);
    return 0;
  }
  static int OnAv(int code, int subcode, char* data, int len) {
    if (Recorder* r = Current()) r->Av(code, subcode, data, len);
    return 0;
  }

  // After this, any callback counts as late.
  void Close() { closed_ = true; }
  int Late() const { return late_.load(); }

  std::vector<Ev> Events() const {
    std::lock_guard lk(m_);
    return events_;
  }
  std::vector<Ev> With(int subcode) const {
    std::vector<Ev> out;
    for (auto& e : Events())
      if (e.subcode == subcode) out.push_back(e);
    return out;
  }
  void Clear() {
    std::lock_guard lk(m_);
    events_.clear();
  }
  // The condition is checked with the lock released and may not depend on
  // events at all, so besides each event it is re-checked every 20 ms.
  bool Wait(const std::function<bool()>& pred, int ms = 10000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (pred()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::unique_lock lk(m_);
      cv_.wait_for(lk, std::chrono::milliseconds(20));
    }
  }
  bool WaitEvent(int subcode, int ms = 10000, std::size_t count = 1) const {
    return Wait([&] { return With(subcode).size() >= count; }, ms);
  }
  std::vector<std::vector<std::uint8_t>> Video() const {
    std::lock_guard lk(m_);
    return video_;
  }
  std::size_t VideoCount() const {
    std::lock_guard lk(m_);
    return video_.size();
  }
  // Video records that reached the A/V callback between two moments.
  std::size_t VideoBetween(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to) const {
    std::lock_guard lk(m_);
    std::size_t n = 0;
    for (const auto& t : videoAt_) n += t >= from && t <= to;
    return n;
  }
  std::vector<std::vector<std::uint8_t>> Audio() const {
    std::lock_guard lk(m_);
    return audio_;
  }
  std::vector<std::uint8_t> File() const {
    std::lock_guard lk(m_);
    return file_;
  }

 private:
  void Event(int code, int subcode, char* data, int len) {
    if (closed_) ++late_;
    Ev e{code, subcode, len, {}, data != nullptr, std::chrono::steady_clock::now()};
    if (data) {
      std::size_t n = 0;
      switch (static_cast<std::uint32_t>(subcode)) {
        case NET_EVT_LOGIN_OK: case NET_EVT_TV_SCAN_FOUND: n = 128; break;
        case NET_EVT_LOGIN_FAIL: case NET_EVT_OTHER_AV_FORMAT_OK: n = 128; break;
        case NET_EVT_OTHER_BOX_INFO: n = 948; break;
        case NET_EVT_STATE_CONNECTED: n = std::strlen(data); break;
        case NET_EVT_STATE_FILE_BEGIN: n = 32; break;
        case NET_EVT_STATE_FILE_BLOCK: n = AV_FILE_BLOCK_BYTES; break;
        case NET_EVT_STATE_FILE_END: case NET_EVT_RM_TABLE: n = static_cast<std::size_t>(len); break;
        case NET_EVT_TV_TABLE: n = 32 + 40 * (static_cast<std::uint32_t>(len) >> 16); break;
        default: break;
      }
      e.data.assign(data, data + n);
    }
    {
      std::lock_guard lk(m_);
      if (subcode == static_cast<int>(NET_EVT_STATE_FILE_BLOCK) ||
          (subcode == static_cast<int>(NET_EVT_STATE_FILE_END) && data))
        file_.insert(file_.end(), e.data.begin(), e.data.end());
      if (subcode == static_cast<int>(NET_EVT_STATE_FILE_BLOCK)) e.data.clear();
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  void Av(int, int subcode, char* data, int len) {
    if (closed_) ++late_;
    {
      std::lock_guard lk(m_);
      std::vector<std::uint8_t> rec(data, data + len);
      if (subcode == static_cast<int>(NET_EVT_AV_VIDEO)) {
        video_.push_back(std::move(rec));
        videoAt_.push_back(std::chrono::steady_clock::now());
      }
      else audio_.push_back(std::move(rec));
    }
    cv_.notify_all();
  }

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Ev> events_;
  std::vector<std::vector<std::uint8_t>> video_, audio_;
  std::vector<std::chrono::steady_clock::time_point> videoAt_;
  std::vector<std::uint8_t> file_;
  std::atomic<bool> closed_{false};
  std::atomic<int> late_{0};
};

class ManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    Recorder::Current() = &rec;
    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    ASSERT_TRUE(sim.Start(opt));
    settings = LoopbackNetSettings();
    settings.rtspReplyTimeoutMs = 1500;
    settings.rtspConnectTimeoutMs = 1000;
    settings.directConnectTimeoutMs = 1000;
    settings.lanBoxPort = sim.LanPort();
    settings.lanWaitMs = 500;
    settings.loginReplyTimeoutMs = 5000;
    settings.replyTimeoutMs = 5000;
  }
  void TearDown() override {
    mgr.reset();
    Recorder::Current() = nullptr;
  }

  void MakeManager() {
    mgr = std::make_unique<TZ_NET_Manager>(settings);
    mgr->AddUICallBack(&Recorder::OnEvent);
    mgr->AddUICallAVBack(&Recorder::OnAv);
  }

  LOGIN_PM Record() const {
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "s3cret");
    std::strcpy(pm.address, kBox);
    pm.rtspPort = sim.RtspPort();
    pm.videoSource = 2;
    pm.lastChannelId = 12;
    pm.lastChannelFreq = 1234;
    pm.videoQuality = 9;
    return pm;
  }

  // A direct login that the box accepts; returns when LOGIN_OK came.
  void LoginDirect() {
    if (!mgr) MakeManager();
    mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    ASSERT_TRUE(mgr->NetLogin(Record()));
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK)) << "no login";
  }

  // The frames with this code the box received.
  std::vector<boxsim::SimFrame> FramesOf(DUD_CMD cmd) const {
    std::vector<boxsim::SimFrame> out;
    for (auto& f : sim.cmd.Frames())
      if (f.header.cmd == cmd) out.push_back(f);
    return out;
  }
  // The last of them, once there is one.
  boxsim::SimFrame Last(DUD_CMD cmd) {
    boxsim::SimFrame out{};
    EXPECT_TRUE(rec.Wait([&] {
      auto frames = FramesOf(cmd);
      if (!frames.empty()) out = frames.back();
      return !frames.empty();
    }, 5000));
    return out;
  }
  // Subcodes raised after `from` events.
  std::vector<int> After(std::size_t from) const {
    std::vector<int> out;
    auto ev = rec.Events();
    for (std::size_t i = from; i < ev.size(); ++i) out.push_back(ev[i].subcode);
    return out;
  }

  // Requests with this code get this reply from now on; the rest are
  // answered as the simulated box does.
  void AnswerWith(DUD_CMD cmd, const boxsim::SimReply& reply) {
    boxsim::BoxSim* box = &sim;
    sim.cmd.SetScript([box, cmd, reply](const boxsim::SimFrame& f) -> std::vector<boxsim::SimReply> {
      if (f.header.cmd == cmd) return {reply};
      return box->firmware.Script()(f);
    });
  }

  // One request, the box's answer to it and the events that must follow.
  struct AnswerCase {
    const char* name;
    std::function<bool(TZ_NET_Manager&)> send;
    DUD_CMD cmd;
    std::uint32_t status;
    bool silence;
    std::vector<int> events;
    int len;  // of the last event
  };
  // Runs each case on the logged-in manager. The box answers with the
  // case's status (or stays silent) where `scripted` says so, else as the
  // simulated box does.
  void CheckAnswers(const std::vector<AnswerCase>& cases,
                    const std::function<bool(const AnswerCase&)>& scripted =
                        [](const AnswerCase&) { return true; }) {
    for (const AnswerCase& c : cases) {
      SCOPED_TRACE(c.name);
      sim.firmware.ClearAnswers();
      if (scripted(c)) sim.firmware.SetAnswer(c.cmd, c.status, c.silence);
      const std::size_t before = rec.Events().size();
      const std::size_t frames = sim.cmd.Frames().size();
      ASSERT_TRUE(c.send(*mgr));
      ASSERT_TRUE(sim.cmd.WaitFrames(frames + 1, 5000));
      // The answer (or the time-out) has been handled once the request left
      // the list and its events, if any, came; then nothing more may follow.
      rec.Wait([&] {
        return TZ_NET_Testing::Cmd(*mgr).Pending().Count() == 0 && After(before).size() >= c.events.size();
      }, 10000);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const auto got = After(before);
      EXPECT_EQ(got, c.events);
      if (!c.events.empty() && got == c.events) {
        const Ev last = rec.Events().back();
        EXPECT_EQ(last.len, c.len);
        EXPECT_EQ(last.code, static_cast<int>(NetEvtFamilyCode(DudFamily(c.cmd))));
      }
      EXPECT_EQ(TZ_NET_Testing::Cmd(*mgr).Pending().Count(), 0u);
    }
  }

  static constexpr const char* kBox = "127.0.0.9";
  boxsim::BoxSim sim;
  TZ_NET_Settings settings;
  Recorder rec;
  std::unique_ptr<TZ_NET_Manager> mgr;
};

// A manager logged in to the simulated box on loopback with short times,
// and a recorder of the events it raises (the callback is a plain function
// pointer, so the running test's recorder is reached through one pointer).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "net/TZ_NET_Manager.h"
#include "net/cmd.h"
#include "net/linking.h"
#include "sim/box_sim.h"

struct OtherEv {
  int code = 0, subcode = 0, len = 0;
  bool hasData = false;
  std::vector<std::uint8_t> data;
};

class OtherRecorder {
 public:
  static OtherRecorder*& Current() {
    static OtherRecorder* r = nullptr;
    return r;
  }
  static int OnEvent(int code, int subcode, char* data, int len) {
    if (OtherRecorder* r = Current()) r->Event(code, subcode, data, len);
    return 0;
  }

  std::vector<OtherEv> Events() const {
    std::lock_guard lk(m_);
    return events_;
  }
  std::vector<OtherEv> With(std::uint32_t subcode) const {
    std::vector<OtherEv> out;
    for (auto& e : Events())
      if (static_cast<std::uint32_t>(e.subcode) == subcode) out.push_back(e);
    return out;
  }
  // Events of one family (the code argument).
  std::vector<OtherEv> Family(std::uint32_t code) const {
    std::vector<OtherEv> out;
    for (auto& e : Events())
      if (static_cast<std::uint32_t>(e.code) == code) out.push_back(e);
    return out;
  }
  bool WaitEvent(std::uint32_t subcode, int ms = 10000, std::size_t count = 1) const {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] {
      std::size_t n = 0;
      for (auto& e : events_)
        if (static_cast<std::uint32_t>(e.subcode) == subcode) ++n;
      return n >= count;
    });
  }
  void Clear() {
    std::lock_guard lk(m_);
    events_.clear();
  }

 private:
  void Event(int code, int subcode, char* data, int len) {
    OtherEv e{code, subcode, len, data != nullptr, {}};
    if (data) {
      std::size_t n = 0;
      switch (static_cast<std::uint32_t>(subcode)) {
        case NET_EVT_LOGIN_OK: case NET_EVT_OTHER_AV_FORMAT_OK: n = 128; break;
        case NET_EVT_OTHER_BOX_INFO: n = 948; break;
        default: break;
      }
      e.data.assign(data, data + n);
    }
    {
      std::lock_guard lk(m_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<OtherEv> events_;
};

class OtherTest : public ::testing::Test {
 public:
  void SetUp() override {
    OtherRecorder::Current() = &rec;
    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    opt.lan = false;
    ASSERT_TRUE(sim.Start(opt));
    settings.rtspConnectPauseMs = 0;
    settings.rtspReplyTimeoutMs = 3000;
    settings.rtspConnectTimeoutMs = 3000;
    settings.directConnectTimeoutMs = 3000;
    settings.loginPauseMs = 20;
    settings.loginReplyTimeoutMs = 10000;
    settings.replyTimeoutMs = 10000;
    settings.keepAliveMs = 60000;
    settings.noAvDataMs = 60000;
    settings.avRecvWaitMs = 100;
  }
  void TearDown() override {
    mgr.reset();
    OtherRecorder::Current() = nullptr;
  }

  void Login() {
    mgr = std::make_unique<TZ_NET_Manager>(settings);
    mgr->AddUICallBack(&OtherRecorder::OnEvent);
    mgr->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "pw");
    std::strcpy(pm.address, kBox);
    pm.rtspPort = sim.RtspPort();
    pm.videoSource = 2;
    ASSERT_TRUE(mgr->NetLogin(pm));
    ASSERT_TRUE(rec.WaitEvent(NET_EVT_LOGIN_OK)) << "no login";
    rec.Clear();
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

  // The frames of this command the box received.
  std::vector<boxsim::SimFrame> FramesOf(DUD_CMD cmd) const {
    std::vector<boxsim::SimFrame> out;
    for (auto& f : sim.cmd.Frames())
      if (f.header.cmd == cmd) out.push_back(f);
    return out;
  }
  static std::uint32_t U32At(const std::uint8_t* p, std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
  }

  static constexpr const char* kBox = "127.0.0.11";
  boxsim::BoxSim sim;
  TZ_NET_Settings settings;
  OtherRecorder rec;
  std::unique_ptr<TZ_NET_Manager> mgr;
};

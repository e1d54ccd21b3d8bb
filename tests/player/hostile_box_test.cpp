// A box that misbehaves, met by the real network and player libraries
// wired as the program wires them (the A/V callback writes the player's
// rings): the simulated box streams the generated media through a fault
// proxy on its A/V connection. Each row: the fault, the event or player
// message the program turns into the user's notice, and the live path going
// on where it should. The full disk under time-shift runs on a small tmpfs
// of its own (a mount namespace; skipped with a note where refused).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fault_proxy.h"
#include "live_harness.h"
#include "player_suite.h"
#include "loopback_settings.h"
#include "net/TZ_NET_Manager.h"
#include "net/events.h"
#include "linking.h"
#include "platform/base/paths.h"
#include "platform/ui/power.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"
#include "sim/box_sim.h"
#include "small_disk.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kNoDataMs = 1500;
constexpr const char* kBox = "127.0.0.1";

// The box, the proxy and both libraries, logged in and showing live TV.
class Session {
 public:
  static Session*& Current() {
    static Session* s = nullptr;
    return s;
  }
  static int OnEvent(int, int subcode, char*, int len) {
    if (Session* s = Current()) s->Note(subcode, len);
    return 0;
  }
  static int OnAv(int code, int subcode, char* data, int len) {
    Session* s = Current();
    if (!s || static_cast<std::uint32_t>(code) != NET_EVT_AV || !data || len <= 0) return 0;
    auto* rec = reinterpret_cast<unsigned char*>(data);
    if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_VIDEO)
      s->player->Video_Write_RingBuffer(rec, static_cast<unsigned>(len), nullptr);
    else if (static_cast<std::uint32_t>(subcode) == NET_EVT_AV_AUDIO)
      s->player->Audio_Write_RingBuffer(rec, static_cast<unsigned>(len));
    return 0;
  }
  static int OnPlayer(int msg, int wParam, char*, int) {
    if (Session* s = Current()) s->Note(msg, wParam);
    return 0;
  }

  Session() { Current() = this; }
  ~Session() {
    Stop();
    Current() = nullptr;
  }

  // "" when live pictures are being drawn.
  std::string Start(int timeShift) {
    media_.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media_.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    if (media_.video.empty() || media_.audio.empty()) return "no test media";
    boxsim::BoxSimOptions opt;
    opt.address = kBox;
    opt.lan = false;
    if (!StartBox(opt)) return "the box did not start";
    if (!proxy.Start(kBox, kBox, sim.AvPort())) return "the proxy did not start";
    PointRtspAtProxy();

    TZ_NET_Settings s = LoopbackNetSettings();
    s.noAvDataMs = kNoDataMs;
    s.keepAliveMs = 500;
    net = std::make_unique<TZ_NET_Manager>(s);
    net->AddUICallBack(&OnEvent);
    net->AddUICallAVBack(&OnAv);
    player = std::make_unique<TZ_AV_Manager>();
    player->CallBackFunc(&OnPlayer);
    player->SetNoPictureTime(kNoDataMs);
    player->SetResolution(RESOLUTION_4, 0);
    AV_RenderMode mode = AV_RENDER_VMR9;
    player->SetRenderMode(0, mode);
    player->SetTimeShiftState(timeShift, AV_STREAM_LIVE);
    HWND none = nullptr;
    player->SetPlayWnd(none, none);
    if (player->CreateNetSource() != 0) return "no live graph";
    return Login();
  }

  std::string Login() {
    const std::size_t before = Count(NET_EVT_LOGIN_OK);
    LOGIN_PM pm{};
    std::strcpy(pm.boxId, "HAmy2F");
    std::strcpy(pm.userName, "admin");
    std::strcpy(pm.password, "s3cret");
    std::strcpy(pm.address, kBox);
    pm.rtspPort = sim.RtspPort();
    pm.videoSource = 2;
    pm.videoQuality = 9;
    net->SetDirectConnet(1, LINK_TYPE_LAST_DIRECT);
    if (!net->NetLogin(pm) || !WaitFor([&] { return Count(NET_EVT_LOGIN_OK) > before; }, 15s)) return "no login";
    if (!net->NetPlayLive()) return "no live stream";
    if (!PicturesGoOn()) return "no pictures";
    return {};
  }

  void Stop() {
    if (net) net->NetTearDown();
    net.reset();
    if (player) player->Release(1);
    player.reset();
    sim.av.StopStream();
    proxy.Stop();
    sim.Stop();
  }

  bool StartBox(const boxsim::BoxSimOptions& opt) {
    if (!sim.Start(opt)) return false;
    sim.av.StartStream(media_, {});
    return true;
  }
  void PointRtspAtProxy() {
    boxsim::RtspConfig rc = sim.rtsp.Config();
    rc.avPort = proxy.Port();
    sim.rtsp.SetConfig(rc);
  }

  // Pictures keep being drawn: two dozen more than now.
  bool PicturesGoOn(std::chrono::milliseconds limit = 20s) {
    const int from = live::CountingRenderer::g_rendered.load();
    return WaitFor([&] { return live::CountingRenderer::g_rendered.load() >= from + 24; }, limit);
  }

  std::size_t Count(std::uint32_t code, int value = -1) {
    std::lock_guard lk(m_);
    return static_cast<std::size_t>(std::count_if(notes_.begin(), notes_.end(), [&](const auto& n) {
      return n.first == code && (value < 0 || n.second == value);
    }));
  }
  bool WaitCount(std::uint32_t code, std::size_t n, std::chrono::milliseconds limit = 20s, int value = -1) {
    return WaitFor([&] { return Count(code, value) >= n; }, limit);
  }

  template <class F>
  static bool WaitFor(F&& f, std::chrono::milliseconds limit) {
    return live::WaitFor(std::forward<F>(f), limit);
  }

  boxsim::BoxSim sim;
  FaultProxy proxy;
  std::unique_ptr<TZ_NET_Manager> net;
  std::unique_ptr<TZ_AV_Manager> player;

 private:
  void Note(int code, int value) {
    std::lock_guard lk(m_);
    notes_.emplace_back(static_cast<std::uint32_t>(code), value);
  }
  boxsim::AvMedia media_;
  std::mutex m_;
  std::vector<std::pair<std::uint32_t, int>> notes_;
};

class HostileBox : public live::PlayerSuite<HostileBox> {
 public:
  static constexpr const char* kFolder = "hostile_box";
};

// Faults on the A/V connection: what the program hears, and that pictures
// come back once the box behaves again (the program logs out on the notice;
// the libraries themselves never stay frozen).
TEST_F(HostileBox, FaultsOnTheStreamAreReportedAndTheLivePathGoesOn) {
  struct Row {
    const char* fault;
    FaultProxy::Mode mode;
    std::uint32_t notice;      // what the program turns into the no-data notice
    std::uint32_t notNotice;   // the other route, which must stay quiet
  };
  const Row rows[] = {
      {"box silent", FaultProxy::Mode::Silent, NET_EVT_STATE_NO_AV_DATA, AV_MSG_NO_PICTURE},
      {"garbage after a good start", FaultProxy::Mode::Garbage, NET_EVT_STATE_NO_AV_DATA, AV_MSG_NO_PICTURE},
      {"frames that decode to nothing", FaultProxy::Mode::Scramble, AV_MSG_NO_PICTURE, NET_EVT_STATE_NO_AV_DATA},
  };
  Session s;
  ASSERT_EQ(s.Start(0), "");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fault);
    const std::size_t before = s.Count(r.notice), otherBefore = s.Count(r.notNotice);
    s.proxy.SetMode(r.mode);
    EXPECT_TRUE(s.WaitCount(r.notice, before + 1)) << "no notice";
    EXPECT_EQ(s.Count(r.notNotice), otherBefore) << "told twice for one fault";
    s.proxy.SetMode(FaultProxy::Mode::Pass);
    EXPECT_TRUE(s.PicturesGoOn()) << "pictures did not come back";
  }
}

// A box switched off is reported at once (its command connection closes);
// once it is back, a new login shows live pictures again.
TEST_F(HostileBox, AKilledBoxIsReportedAndALoginShowsItAgain) {
  Session s;
  ASSERT_EQ(s.Start(0), "");
  boxsim::BoxSimOptions opt = s.sim.Options();
  opt.rtspPort = s.sim.RtspPort();
  opt.cmdPort = s.sim.CmdPort();
  opt.avPort = s.sim.AvPort();
  s.sim.av.StopStream();
  s.sim.Stop();
  EXPECT_TRUE(s.WaitCount(NET_EVT_STATE_NO_AV_DATA, 1, 10s)) << "the lost box was not reported";

  // As the program does on the notice: end the session, then log in again.
  s.net->NetTearDown();
  s.player->Release(1);
  ASSERT_TRUE(s.StartBox(opt)) << "the box did not come back on its ports";
  s.PointRtspAtProxy();
  ASSERT_EQ(s.player->CreateNetSource(), 0);
  EXPECT_EQ(s.Login(), "");
}

// TimeShift.dat on a disk that fills up: the user is told once, with the
// disk-space message, and live pictures go on without time-shift.
TEST_F(HostileBox, AFullDiskUnderTimeShiftKeepsLiveViewGoing) {
  const fs::path disk = dir_ / "disk";
  fs::create_directories(disk);
  const small_disk::Outcome o = small_disk::Run(disk, 1 << 20, [&]() -> std::string {
    SetProgramFolder(disk);
    // Room for a few seconds of the generated stream, then the disk is full.
    {
      std::vector<char> filler((1 << 20) - (64 << 10));
      std::ofstream(disk / "filler", std::ios::binary).write(filler.data(), static_cast<std::streamsize>(filler.size()));
    }
    Session s;
    const std::string started = s.Start(1);
    if (!started.empty()) return started;
    if (!s.WaitCount(TZ_UI_MSG_DISK_SPACE_LOW, 1, 30s, AV_DISK_TIMESHIFT)) {
      std::error_code ec;
      return "no disk-space message (TimeShift.dat " + std::to_string(fs::file_size(disk / "TimeShift.dat", ec)) +
             " bytes, " + std::to_string(fs::space(disk, ec).available) + " free)";
    }
    TZ_AV_TimeShift* ts = TZ_AV_Testing::NetGraph(*s.player)->TimeShift();
    if (!ts || !ts->Bypassed()) return "the store still writes";
    if (!s.PicturesGoOn()) return "live pictures stopped";
    unsigned buffered = 99;
    s.player->GetTSBufSize(buffered);
    if (buffered != 0) return "a time-shift buffer is still offered";
    unsigned pos = 3600;
    if (s.player->SetTSPlayPos(pos) == 0) return "a seek was accepted without a store";
    if (s.Count(TZ_UI_MSG_DISK_SPACE_LOW) != 1) return "told more than once";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << "); the full-disk row did not run";
  EXPECT_EQ(o.failure, "");
}

}  // namespace

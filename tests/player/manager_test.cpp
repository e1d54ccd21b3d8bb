// The exported player manager: the program's road of a typical use on the
// generated stream (live view, recording, time-shift pause and resume,
// release) with writers still writing, and the refusals its callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "live_harness.h"
#include "platform/base/paths.h"
#include "platform/ui/power.h"
#include "player/TZ_AV_Manager.h"

namespace fs = std::filesystem;

namespace {

using namespace live;

std::mutex g_cbLock;
std::vector<int> g_messages;
int RecordingCallback(int msg, int, char*, int) {
  std::lock_guard<std::mutex> lock(g_cbLock);
  g_messages.push_back(msg);
  return 0;
}
int OtherCallback(int, int, char*, int) { return 0; }

class ManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseStandInRenderers();
    // The manager turns the screen saver off and on again; no session bus here.
    SetPower(&power_);
    // TimeShift.dat and its locks belong to the program folder.
    dir_ = fs::temp_directory_path() / ("player_manager_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    SetProgramFolder(dir_);
  }
  static void TearDownTestSuite() {
    RegisterMediaPlatformClasses();
    SetPower(nullptr);
    SetProgramFolder({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Writes through the manager's exports, as the program's A/V callback does.
  Feeder FeedThrough(TZ_AV_Manager& m, double seconds, std::uint32_t startMs = 0) {
    return Feeder(
        [&m](bool video, std::vector<std::uint8_t>& b) {
          if (video) m.Video_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()), nullptr);
          else m.Audio_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()));
        },
        avfeed::Stream(seconds, true, startMs));
  }
  static int State(TZ_AV_Manager& m) {
    AV_RunState s = AV_STATE_NONE;
    return m.GetAVState(s) == 0 ? s : -1;
  }

  static inline fs::path dir_;
  static inline FakePower power_;
};

TEST_F(ManagerTest, RoadOfATypicalUse) {
  power_.changes = 0;
  auto m_ = std::make_unique<TZ_AV_Manager>();
  TZ_AV_Manager& m = *m_;
  EXPECT_FALSE(power_.screenSaverActive);
  ASSERT_EQ(1, m.CallBackFunc(RecordingCallback));
  EXPECT_EQ(0, m.CallBackFunc(nullptr));  // the earlier one stays
  EXPECT_EQ(0, m.SetResolution(RESOLUTION_4, 0));
  AV_RenderMode mode = AV_RENDER_VMR9;
  EXPECT_EQ(0, m.SetRenderMode(0, mode));
  EXPECT_EQ(0, m.SetTimeShiftState(0, AV_STREAM_LIVE));
  HWND none = nullptr;
  EXPECT_EQ(0, m.SetPlayWnd(none, none));
  ASSERT_EQ(0, m.CreateNetSource());
  EXPECT_EQ(AV_SOURCE_NET, m.GetAVSourceType());

  Feeder feed = FeedThrough(m, 8.0);
  ASSERT_TRUE(WaitFor([&] { return State(m) == AV_STATE_PLAY; })) << "live view never started";
  EXPECT_EQ(E_FAIL, m.ChangeChannel()) << "no time-shift store to change";
  AV_RenderMode used = AV_RENDER_NONE;
  int firstBuild = -1;
  ASSERT_EQ(0, m.GetRenderMode(used, firstBuild));
  EXPECT_EQ(AV_RENDER_VMR7, used) << "the live graph checks the renderers at its first build";
  EXPECT_EQ(0, firstBuild);

  const fs::path rec = dir_ / "road.mp4";
  ASSERT_EQ(0, m.AVRecord(1, const_cast<wchar_t*>(rec.wstring().c_str()), 0, 0));
  EXPECT_EQ(AV_STATE_RECORD, State(m));
  EXPECT_EQ(E_FAIL, m.AVRecord(1, const_cast<wchar_t*>(rec.wstring().c_str()), 0, 0));
  std::this_thread::sleep_for(2500ms);
  ASSERT_EQ(0, m.AVRecord(0, nullptr, 0, 0));
  EXPECT_EQ(AV_STATE_PLAY, State(m));
  ASSERT_TRUE(fs::exists(rec));
  EXPECT_GT(fs::file_size(rec), 20000u);

  // Release while the writer keeps writing: the hand-over holds it off.
  const auto t0 = Clock::now();
  EXPECT_EQ(0, m.Release(1));
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_EQ(AV_SOURCE_NONE, m.GetAVSourceType());
  EXPECT_EQ(nullptr, m.NetGraph());
  std::uint8_t frame[8] = {};
  EXPECT_EQ(0, m.Video_Write_RingBuffer(frame, sizeof frame, nullptr));
  EXPECT_EQ(0, m.Release(1));
  feed.Stop();
  m_.reset();
  EXPECT_TRUE(power_.screenSaverActive);
  EXPECT_EQ(2, power_.changes);
}

TEST_F(ManagerTest, TimeShiftPausesAndResumesTheLiveView) {
  TZ_AV_Manager m;
  m.SetResolution(RESOLUTION_4, 0);
  AV_RenderMode mode = AV_RENDER_VMR9;
  m.SetRenderMode(0, mode);
  m.SetTimeShiftState(1, AV_STREAM_LIVE);
  ASSERT_EQ(0, m.CreateNetSource());
  ASSERT_NE(nullptr, m.NetGraph()->TimeShift());
  Feeder feed = FeedThrough(m, 8.0);
  ASSERT_TRUE(WaitFor([&] { return State(m) == AV_STATE_PLAY; }));
  ASSERT_TRUE(WaitFor([&] { return m.NetGraph()->FramesPlayed() > 20; }));
  EXPECT_GE(m.TimeShiftPasue(), 0);
  EXPECT_EQ(AV_STATE_PAUSE, State(m));
  std::this_thread::sleep_for(1s);
  const unsigned paused = m.NetGraph()->FramesPlayed();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(m.NetGraph()->FramesPlayed(), paused + 2) << "pictures went on while paused";
  EXPECT_GE(m.TimeShiftPlay(), 0);
  EXPECT_EQ(AV_STATE_PLAY, State(m));
  EXPECT_TRUE(WaitFor([&] { return m.NetGraph()->FramesPlayed() > paused + 10; })) << "no pictures after resume";
  unsigned pos = 0;
  EXPECT_EQ(0, m.GetTSPlayPos(pos));
  EXPECT_EQ(0, m.Release(1));
}

int RebuildNotices() {
  std::lock_guard<std::mutex> lock(g_cbLock);
  return static_cast<int>(std::count(g_messages.begin(), g_messages.end(), TZ_UI_MSG_REBUILD_NET_GRAPH));
}

// The program answers a rebuild notice with ReBuildNetGraph: when the box's
// pictures differ from the stored size class, the rebuilt graph takes the
// stream's size (re-applying the class would only repeat the notice), and
// pictures that fail to decode before the first key frame are no size change.
TEST_F(ManagerTest, RebuildAfterASizeNoticeKeepsTheStreamsSize) {
  {
    std::lock_guard<std::mutex> lock(g_cbLock);
    g_messages.clear();
  }
  TZ_AV_Manager m;
  m.CallBackFunc(RecordingCallback);
  m.SetResolution(RESOLUTION_0, 0);  // 176 x 144; the stream is 720 x 576
  AV_RenderMode mode = AV_RENDER_VMR9;
  m.SetRenderMode(0, mode);
  m.SetTimeShiftState(0, AV_STREAM_LIVE);
  ASSERT_EQ(0, m.CreateNetSource());
  // Joined between key frames: the first pictures cannot be decoded.
  std::vector<avfeed::Record> recs = avfeed::Stream(8.0);
  int dropped = 0;
  std::erase_if(recs, [&](const avfeed::Record& r) { return r.video && dropped < 10 && ++dropped > 0; });
  Feeder feed(
      [&m](bool video, std::vector<std::uint8_t>& b) {
        if (video) m.Video_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()), nullptr);
        else m.Audio_Write_RingBuffer(b.data(), static_cast<unsigned>(b.size()));
      },
      std::move(recs));
  ASSERT_TRUE(WaitFor([] { return RebuildNotices() >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return !m.NetGraph()->H264Running(); }));
  ASSERT_GE(m.ReBuildNetGraph(), 0);
  EXPECT_EQ(720, m.NetGraph()->PictureWidth());
  EXPECT_EQ(576, m.NetGraph()->PictureHeight());
  EXPECT_TRUE(WaitFor([&] { return m.NetGraph()->FramesPlayed() > 10; })) << "no pictures after the rebuild";
  EXPECT_EQ(1, RebuildNotices());
  feed.Stop();
  EXPECT_EQ(0, m.Release(1));
}

TEST_F(ManagerTest, RefusalsAndStoredValues) {
  TZ_AV_Manager m;
  AV_RunState s = AV_STATE_NONE;
  EXPECT_EQ(E_FAIL, m.GetAVState(s));
  EXPECT_EQ(0, m.Release(1));
  EXPECT_EQ(E_FAIL, m.SetSound(1001, 0));
  EXPECT_EQ(E_FAIL, m.AVRecord(1, nullptr, 0, 0));
  EXPECT_EQ(E_FAIL, m.FilePlay());
  EXPECT_EQ(E_FAIL, m.FilePause());
  EXPECT_EQ(E_FAIL, m.FileStop());
  double sec = 0;
  EXPECT_EQ(E_FAIL, m.FileGetDuration(sec));
  EXPECT_EQ(E_FAIL, m.ReBuildNetGraph());
  EXPECT_EQ(E_FAIL, m.OnGraphNotify(0, 0));
  AV_RenderMode mode{};
  int first = 0;
  EXPECT_EQ(E_FAIL, m.GetRenderMode(mode, first));
  std::uint8_t frame[8] = {};
  EXPECT_EQ(0, m.Video_Write_RingBuffer(frame, sizeof frame, nullptr));
  EXPECT_EQ(0, m.Audio_Write_RingBuffer(nullptr, 8));
  EXPECT_STREQ(L"接口不存在", m.GetAVErrorInfo(AV_E_NOINTERFACE));
  EXPECT_STREQ(L"hr码不正确", m.GetAVErrorInfo(0));
  EXPECT_EQ(1, m.CallBackFunc(OtherCallback));
  m.SetNetFileDuration(90000);
  EXPECT_EQ(90000, m.GetNetFileDuration());
  EXPECT_EQ(0u, m.RB_GetMaxVideoWritePercent());
  // A file that does not open leaves no file graph behind.
  wchar_t missing[] = L"/nonexistent/file.mp4";
  EXPECT_EQ(AV_E_FILEGRAPH, m.CreateFileSource(missing));
  EXPECT_EQ(AV_SOURCE_NONE, m.GetAVSourceType());
  EXPECT_EQ(E_FAIL, m.FilePlay());
}

}  // namespace

// Sound beside pictures inside a recording of the live stream, made as the
// program makes it: the manager's live source is fed the flash-and-beep
// stream at its own pace through the manager's ring writers, and the record
// button's AVRecord writes it to a file. The file is then read as any player
// reads it (tests/support/file_sync.h): every flash against its beep, on the
// file's own time line. Nothing here depends on the machine's clock or load:
// the times measured are the file's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "av_sync.h"
#include "file_sync.h"
#include "live_harness.h"
#include "player_suite.h"
#include "platform/base/paths.h"
#include "platform/ui/power.h"
#include "player/TZ_AV_Manager.h"
#include "player/testing.h"
#include "testmedia/testmedia.h"

namespace fs = std::filesystem;

namespace {

using namespace live;

class RecordSync : public live::PlayerSuite<RecordSync> {
 public:
  static constexpr const char* kFolder = "record_sync";
};

// About ten seconds of live TV recorded as the program records it, the box's
// stream as it comes (25 pictures a second, sound at 32 kHz), at another
// picture and sound rate, with pieces of it lost on the way, paused and
// resumed, and through the time-shift store: every flash of the file within
// 20 ms of its beep.
TEST_F(RecordSync, ARecordingOfTheLiveStreamHoldsEachPictureBesideItsSound) {
  using Records = std::vector<avfeed::Record>;
  // Stamps from 130 ms: the flashes and beeps come at 130 + 1000 k.
  const struct Case {
    const char* what;
    int fps, khz;
    std::function<Records(Records)> edit;
    bool pause = false;
    int timeShift = 0;  // 1: the box's stream goes through the time-shift store, which copies it
  } cases[] = {
      {"25 pictures a second, 32 kHz", 25, 32, nullptr},
      {"30 pictures a second, 48 kHz", 30, 48, nullptr},
      {"sound lost on the way", 25, 32, [](Records r) { return avfeed::Without(std::move(r), false, 4300, 4700); }},
      {"pictures lost on the way", 25, 32, [](Records r) { return avfeed::Without(std::move(r), true, 4300, 4700); }},
      {"paused and resumed", 25, 32, nullptr, true},
      {"through the time-shift store", 25, 32, nullptr, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pictures = testmedia::FlashBeepPictures(c.fps);
    const auto sound = testmedia::FlashBeepSound(c.khz);
    if (pictures.empty() || sound.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
    Records records = avfeed::StreamOf(11.9, pictures, sound, 130, c.fps, c.khz * 1000);
    if (c.edit) records = c.edit(std::move(records));
    const fs::path file = dir_ / (std::string("C05-121113-1430") + std::to_string(&c - cases) + "_000.mp4");
    {
      TZ_AV_Manager m;
      m.SetResolution(RESOLUTION_4, c.fps == 25 ? 0 : 1);
      AV_RenderMode mode = AV_RENDER_VMR9;
      m.SetRenderMode(0, mode);
      m.SetTimeShiftState(c.timeShift, AV_STREAM_LIVE);
      ASSERT_EQ(0, m.CreateNetSource());
      Feeder feed(m, std::move(records));
      auto played = [&] {
        TZ_AV_NetGraph* g = TZ_AV_Testing::NetGraph(m);
        return g ? g->FramesPlayed() : 0u;
      };
      ASSERT_TRUE(WaitFor([&] { return played() > 0 || feed.Done(); }, 20s)) << "live view never started";
      ASSERT_EQ(0, m.AVRecord(1, const_cast<wchar_t*>(WideFromPath(file).c_str()), 1, 120));
      if (c.pause) {
        const unsigned from = played();
        WaitFor([&] { return played() >= from + 3 * static_cast<unsigned>(c.fps) || feed.Done(); }, 30s);
        m.SetRecordPause(1);
        WaitFor([&] { return played() >= from + 6 * static_cast<unsigned>(c.fps) || feed.Done(); }, 30s);
        m.SetRecordPause(0);
      }
      ASSERT_TRUE(WaitFor([&] { return feed.Done(); }, 60s));
      ASSERT_EQ(0, m.AVRecord(0, nullptr, 0, 0));
      m.Release(1);
    }
    const avsync::FileEvents e = avsync::FlashesAndBeepsInFile(file.string());
    ASSERT_EQ("", e.error);
    const auto offsets = avsync::Offsets(e.flashes, e.beeps);
    std::printf("%-30s picture after its sound in the file: median %+.0f ms, largest %.0f ms (%s)\n", c.what,
                avsync::Median(offsets), avsync::Largest(offsets), avsync::Show(offsets).c_str());
    // Most flashes have their beep (not the first: a beep counts after
    // quiet, and the sound begins with it; a live graph that restarts on a
    // busy machine may skip a beep's sound, which the recording then lacks).
    EXPECT_GE(offsets.size(), std::max<std::size_t>(3, e.flashes.size() / 2))
        << "flashes " << e.flashes.size() << ", beeps " << e.beeps.size();
    EXPECT_LE(avsync::Largest(offsets), 20.0) << "picture after its sound, ms: " << avsync::Show(offsets);
  }
}

}  // namespace

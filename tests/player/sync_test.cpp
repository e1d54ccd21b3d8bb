// Live sound beside its pictures with a real sound server, start after
// start: the manager's live source with the platform's video renderer and
// the PulseAudio renderer, fed the flash-and-beep stream at its own pace
// through the manager's ring writers as the network library feeds it, four
// seconds of sound after each start (its first second, in which the
// pictures catch up with the live edge of the sound, not counted). Each
// flash is timed when the renderer takes its picture, each beep where it is
// heard, at the monitor of a sink of the test's own (tests/support/av_sync.h):
// the renderer's clock arithmetic is what is under test. Each start keeps
// the picture within 45 ms of its sound (the median of its seconds), and
// none of its seconds further off than 80 ms.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "av_sync.h"
#include "live_harness.h"
#include "platform/ui/power.h"
#include "platform/ui/recording_window.h"
#include "player/TZ_AV_Manager.h"
#include "testmedia/testmedia.h"

namespace {

using namespace live;

QApplication* App() {
  static int argc = 1;
  static char name[] = "player_sync";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Runs the event loop (the renderer paints on the UI thread) until `done`.
template <class F>
bool SpinUntil(F&& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

TEST(LiveSync, TenStartsInARowEachKeepSoundBesideItsPictures) {
  const char* server = std::getenv("PULSE_SERVER");
  if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
  const auto pictures = testmedia::FlashBeepPictures();
  const auto sound = testmedia::FlashBeepSound();
  if (pictures.empty() || sound.empty()) GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
  // Before anything plays: the renderer's sound goes to the watch's sink.
  avsync::Watch watch;
  ASSERT_EQ("", watch.Error());
  App();
  FakePower power;
  SetPower(&power);
  RecordingWindow video;
  video.resize(720, 576);
  video.show();

  std::string table;
  for (int start = 1; start <= 10; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    TZ_AV_Manager m;
    m.SetResolution(RESOLUTION_4, 0);
    AV_RenderMode mode = AV_RENDER_VMR9;
    m.SetRenderMode(0, mode);
    m.SetTimeShiftState(0, AV_STREAM_LIVE);
    HWND wnd = video.hwnd();
    m.SetPlayWnd(wnd, wnd);
    watch.Restart();
    ASSERT_EQ(0, m.CreateNetSource());
    m.SetSound(1000, 0);
    // Each start joins the stream somewhere else in its second.
    Feeder feed(m, avfeed::StreamOf(10.0, pictures, sound, static_cast<std::uint32_t>(start * 130 % 1000)));
    // Five seconds of sound and pictures once the sound is heard; a sound
    // server that wakes up slowly may take a second or two before that.
    EXPECT_TRUE(SpinUntil([&] { return watch.Beeps().size() >= 6 || feed.Done(); }, 12s));
    watch.Hold();
    EXPECT_TRUE(SpinUntil([&] { return watch.HeardAll(); }, 10s)) << "the sink's sound never reached the watch";
    m.Release(1);
    feed.Stop();
    // Live sound starts at the live edge, and the pictures from the key
    // frame before it (up to a second old) run on at once to catch up with
    // it; the sound of those moments is not played. From the second beep on
    // every flash has its beep.
    const auto beeps = watch.Beeps();
    std::vector<std::int64_t> flashes;
    for (const std::int64_t f : watch.Flashes())
      if (beeps.size() > 1 && f > beeps[1] - 500000000) flashes.push_back(f);
    int unpaired = 0;
    const auto offsets = avsync::Offsets(flashes, beeps, &unpaired);
    table += "  start " + std::to_string(start) + ": median " + std::to_string(std::lround(avsync::Median(offsets))) +
             " ms, largest " + std::to_string(std::lround(avsync::Largest(offsets))) + " ms (" +
             avsync::Show(offsets) + ")\n";
    EXPECT_GE(offsets.size(), 4u) << "flashes " << watch.Flashes().size() << ", beeps " << beeps.size();
    EXPECT_EQ(0, unpaired) << "flashes without their beep";
    EXPECT_LE(std::abs(avsync::Median(offsets)), 45.0) << avsync::Show(offsets);
    EXPECT_LE(avsync::Largest(offsets), 80.0) << avsync::Show(offsets);
  }
  std::printf("picture after its sound, heard at the sink, each second of each start:\n%s", table.c_str());
  SetPower(nullptr);
}

}  // namespace

// Every road the program plays on, at its own pace and with its sound beside
// its pictures: the main window over the real libraries and the simulated
// box, the platform's video renderer and the PulseAudio renderer with the
// sound server scripts/check starts. What plays is the flash-and-beep media
// (a white flash and a 1 kHz beep at the start of every second): each flash
// is timed when the video renderer takes its picture, each beep by the sound
// server's own timing (tests/support/av_sync.h). One table over the roads;
// each row plays at least ten seconds, so that a slow road cannot hide in
// its start (CORVANE_PACE_ROWS=text plays only the rows whose names hold
// it), and holds
//   - wall seconds per media second within 10 %, by its flashes and by its
//     beeps (each one second of media after the one before);
//   - each flash with its beep: the picture after its sound by a median
//     within 45 ms, and by no more than 80 ms in any second.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/skips.h"
#include "av_sync.h"
#include "file_sync.h"
#include "core/ui_state.h"
#include "platform/ui/commands.h"
#include "testmedia/testmedia.h"
#include "live_tv_road.h"

namespace fs = std::filesystem;

namespace {

// A watch started just after a file began may have missed its first flash
// or its first beep: a lone first event of one, half a second or more
// before the other's first, is left out of the pairing.
void StartTogether(std::vector<std::int64_t>& flashes, std::vector<std::int64_t>& beeps) {
  constexpr std::int64_t kHalfSecond = 500000000;
  if (flashes.empty() || beeps.empty()) return;
  if (flashes.front() < beeps.front() - kHalfSecond) flashes.erase(flashes.begin());
  else if (beeps.front() < flashes.front() - kHalfSecond) beeps.erase(beeps.begin());
}

// What a row plays: both streams, one of them, or pictures throughout with
// sound over part of them.
enum class Streams { Both, SoundOnly, PicturesOnly, SomeSound };

struct Road {
  const char* name;
  Streams streams;
  // Plays the road; restarts the watch where its measure begins; "" or why
  // it could not be played.
  std::function<std::string()> play;
  // With SomeSound: the file's sound, from its `from`-th second, `beeps`
  // seconds of it.
  struct {
    int from = 0, beeps = 0;
  } sound{};
  // The watch restarts where no flash or beep is under way (a seek, a
  // resume), so the first of each counts: the second landed on is heard.
  bool fromItsStart = false;
  // When not 0: the first flash has its beep within this (ms).
  double firstWithin = 0;
  // Seconds of pictures and of sound the row measures, at least.
  unsigned seconds = 10;
  // The picture may not drift from its sound: the median of its last ten
  // seconds within 20 ms of the median of its first ten.
  bool steady = false;
};

// Wall seconds per media second may be off by this much.
constexpr double kPace = 0.02;

class PaceRoad : public LiveTvRoad {
 protected:
  void SetUp() override {
    const char* server = std::getenv("PULSE_SERVER");
    if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
    // Before anything plays: the program's sound goes to the watch's sink.
    watch_.emplace();
    ASSERT_EQ("", watch_->Error());
    media_.video = testmedia::FlashBeepPictures();
    media_.audio = testmedia::FlashBeepSound();
    if (media_.video.empty() || media_.audio.empty())
      GTEST_SKIP() << "no flash-and-beep media (the build makes it with ffmpeg)";
    ASSERT_NO_FATAL_FAILURE(StartLiveTv("127.0.0.167", L"qxVpac", media_));
  }

  std::string BackToLive() {
    if (theApp.m_nUIState != UI_STATE_TV_PLAY) Command(1006);
    if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) return "no live TV again";
    return PicturesAdvance() ? "" : "no live pictures again";
  }

  // Plays a file of the record folder from the play list, as the user does,
  // to its end.
  std::string PlayFromList(const std::string& name) {
    if (std::string why = SelectInPlayList(name); !why.empty()) return why;
    clickedAt_ = std::chrono::steady_clock::now();
    QTest::keyClick(playList_->m_list, Qt::Key_Return);
    // The file's pictures wait for its sound, and that may start before the
    // click returns: the watch may miss the first flash or beep.
    watch_->Restart();
    if (theApp.m_nUIState != UI_STATE_FILE_PLAY_L) return "the file did not play" + Messages();
    return {};
  }
  // With `whole`, how long the file took from the click, beyond its own
  // length, is kept in beyond_.
  std::string ToItsEnd(bool whole = false) {
    double length = 0;
    if (whole && player_->FileGetDuration(length) < 0) return "no length";
    const bool ended = WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; }, 60);
    watch_->Hold();
    if (whole) beyond_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - clickedAt_).count() - length;
    return ended ? "" : "the file never ended";
  }
  std::string PlayLocal(const std::string& path) {
    const fs::path to = Records() / fs::path(path).filename();
    if (!fs::exists(to)) fs::copy_file(path, to);
    std::string why = PlayFromList(to.filename().string());
    return why.empty() ? ToItsEnd(true) : why;
  }

  // Waits until the file is `seconds` in. Half a second past a full second,
  // that second's flash and beep are over, with the quiet that starts a
  // beep after them, and the next is far.
  std::string PlayedTo(double seconds) {
    double at = 0;
    if (WaitFor([&] { return player_->FileGetCurrentPosition(at) >= 0 && at >= seconds; })) return {};
    return "it never got " + std::to_string(seconds) + " s in";
  }

  // Four and a half seconds in, the bar takes the file back to its second
  // second (the key frame at 1 s), from where it plays to its end; the
  // second landed on is heard.
  std::string SeekBackAndPlayOn() {
    const std::string path = testmedia::FlashBeepMp4(48, true);
    const fs::path to = Records() / "seek.mp4";
    fs::copy_file(path, to, fs::copy_options::overwrite_existing);
    std::string why = PlayFromList("seek.mp4");
    if (why.empty()) why = PlayedTo(4.5);
    if (!why.empty()) return why;
    watch_->Restart();
    dlg_->m_sliderBuffer->m_nPos = 1;
    SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
    double at = 0;
    if (player_->FileGetCurrentPosition(at) < 0 || at > 2.0) return "the bar did not seek: at " + std::to_string(at);
    return ToItsEnd();
  }

  // A second in, the window's pause; two seconds later its play, and the
  // file plays on to its end.
  std::string PauseAndPlay() {
    const fs::path to = Records() / "pause.mp4";
    fs::copy_file(testmedia::FlashBeepMp4(44, true), to, fs::copy_options::overwrite_existing);
    std::string why = PlayFromList("pause.mp4");
    if (why.empty()) why = PlayedTo(1.5);
    if (!why.empty()) return why;
    Command(1008);
    if (theApp.m_nUIState != UI_STATE_FILE_PAUSE_L) return "no pause";
    Run(2000);
    watch_->Restart();
    Command(1008);
    if (theApp.m_nUIState != UI_STATE_FILE_PLAY_L) return "no play after the pause";
    return ToItsEnd();
  }

  // The road while another program keeps the sink at a low latency.
  std::function<std::string()> BesideLowLatency(std::function<std::string()> play) {
    return [this, play] {
      avsync::LowLatencyClient other(watch_->Sink());
      if (!other.Error().empty()) return "no low-latency client: " + other.Error();
      return play();
    };
  }

  // The box streams the flash and the beep live; the record button records
  // 12.5 s of it. In the file each flash lies within 20 ms of its beep, as
  // any player reads it, and the recording plays from the play list.
  std::string RecordAndPlay() {
    prompter_.answers.push_back(32779);  // the record menu's instant recording
    if (!ClickControl(dlg_.get(), 1007)) return "no record button";
    if (theApp.m_nUIState != UI_STATE_TV_RECORD) return "the recording did not start" + Messages();
    Run(12500);
    if (!ClickControl(dlg_.get(), 1007) || theApp.m_nUIState != UI_STATE_TV_PLAY) return "the recording did not stop";
    std::string name;
    for (const auto& e : fs::directory_iterator(Records()))
      if (e.path().extension() == ".mp4" && e.path().filename().string().rfind("flashbeep", 0) != 0 &&
          e.path().filename() != "seek.mp4" && e.path().filename() != "pause.mp4")
        name = e.path().filename().string();
    if (name.empty()) return "no recording in the record folder";
    // The file itself, as any player presents it: each flash beside its
    // beep.
    const avsync::FileEvents file = avsync::FlashesAndBeepsInFile((Records() / name).string());
    if (!file.error.empty()) return "the recording cannot be read: " + file.error;
    int alone = 0;
    const auto inFile = avsync::Offsets(file.flashes, file.beeps, &alone);
    std::printf("the program's own recording, in the file: picture after its sound, ms: %s\n", avsync::Show(inFile).c_str());
    if (inFile.size() < 10 || avsync::Largest(inFile) > 20)
      return "in the file, the pictures are not beside their sound: " + avsync::Show(inFile);
    std::string why = PlayFromList(name);
    return why.empty() ? ToItsEnd(true) : why;
  }

  // A recording of the box, played from the list of the box's recordings.
  std::string PlayBoxRecording() {
    std::vector<boxsim::BoxRecording> recs(1);
    recs[0].pieces.push_back({"AV-261225-1930_00.tzd", 1, 0, testmedia::ReadFileBytes(testmedia::FlashBeepMp4(32, true))});
    sim_.firmware.store.SetRecordings(std::move(recs));
    boxsim::BoxPlayOptions po;
    po.realTime = true;
    // A box recording ends five seconds before its last picture: 24 s.
    po.loops = 2;
    sim_.firmware.store.SetPlayMedia(media_, po);
    if (!WaitFor([] { return theApp.m_config.m_nBoxVersionClass == 1; })) return "no box information";
    Command(32940);
    if (!WaitFor([&] { return dlg_->m_bBoxFileMode == 1 && playList_->m_list->GetCount() == 1; }))
      return "no list of the box's recordings";
    playList_->m_list->SetCurSel(0);
    playList_->PlaySelectedItem();
    if (!WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; })) return "it did not play" + Messages();
    watch_->Restart();
    // To its end, after which live TV comes back.
    const bool ended = WaitFor([] { return theApp.m_nUIState != UI_STATE_BOX_FILE_PLAY; }, 60);
    watch_->Hold();
    return ended ? "" : "it never ended";
  }

  // Eleven (or n) flashes and as many beeps, counted as the table pairs
  // them.
  bool ElevenSeconds(std::size_t n = 11) const {
    auto flashes = watch_->Flashes();
    auto beeps = watch_->Beeps();
    StartTogether(flashes, beeps);
    return flashes.size() >= n && beeps.size() >= n;
  }
  // After a pause or a rewind the store's sound starts anew. On a sink that
  // sat idle it starts up to 2 s late (a null sink's silence played ahead),
  // and the first seconds after it may be skipped or held; the row counts
  // from where flashes and beeps both come a second apart.
  std::string Settle() {
    const auto steady = [](const std::vector<std::int64_t>& at) {
      return at.size() >= 2 && std::llabs(at.back() - at[at.size() - 2] - 1000000000) < 100000000;
    };
    watch_->Restart();
    if (!WaitFor([&] { return steady(watch_->Flashes()) && steady(watch_->Beeps()); }, 20))
      return "flashes and beeps never came a second apart";
    watch_->Restart();
    return {};
  }

  // The sound server held up as a busy machine holds it: six times 350 ms
  // in three seconds, each longer than the server holds sound, so the
  // sound runs dry each time and plays on once the server has it again.
  // A second after the last, the watch starts and the row measures from
  // there.
  std::string HoldTheServer() {
    for (int k = 0; k < 6; ++k) {
      avsync::ServerStall stall(350);
      if (!stall.Error().empty()) return "the server was not held: " + stall.Error();
      if (!WaitFor([&] { return stall.Over(); })) return "the server was never let go";
      Run(150);
    }
    Run(1000);
    watch_->Restart();
    return {};
  }

  // A local file whose sound server runs dry from two and a half seconds
  // in.
  std::string RunDryMidFile() {
    const fs::path to = Records() / "dry.mp4";
    fs::copy_file(testmedia::FlashBeepMp4(48, true), to, fs::copy_options::overwrite_existing);
    std::string why = PlayFromList("dry.mp4");
    if (why.empty()) why = PlayedTo(2.5);
    if (why.empty()) why = HoldTheServer();
    return why.empty() ? ToItsEnd() : why;
  }

  // Time-shift on; a pause of two seconds, then eleven seconds of play.
  std::string TimeShiftAfterPause() {
    Command(1274);
    if (theApp.m_config.m_BuffOn != 1) return "time-shift did not start";
    if (!PicturesAdvance()) return "no pictures through the store";
    if (!WaitFor([&] { return Buffered() >= 3; }, 60)) return "nothing stored";
    Command(1008);
    if (dlg_->m_bLivePaused != 1) return "no pause";
    Run(2000);
    Command(1008);
    if (dlg_->m_bLivePaused != 0) return "no resume";
    if (std::string why = Settle(); !why.empty()) return why;
    const bool played = WaitFor([&] { return ElevenSeconds(); }, 40);
    watch_->Hold();
    return played ? "" : "no eleven seconds after the pause";
  }
  // Then the bar takes the store back to its third second, and it plays on.
  std::string TimeShiftAfterRewind() {
    if (theApp.m_config.m_BuffOn != 1) return "time-shift is off";
    if (!WaitFor([&] { return Buffered() >= 16; }, 60)) return "not enough stored";
    timers_.advance(1000);  // the bar learns the stored length
    dlg_->m_sliderBuffer->m_nPos = 2;
    SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
    if (PlayedAt() > 4) return "the bar did not move the reader back";
    if (std::string why = Settle(); !why.empty()) return why;
    const bool played = WaitFor([&] { return ElevenSeconds(); }, 40);
    watch_->Hold();
    if (!played) return "no eleven seconds after the rewind";
    Command(1274);
    return theApp.m_config.m_BuffOn == 0 ? "" : "time-shift did not stop";
  }

  // Time-shift on, and once sixteen seconds are stored the bar takes the
  // store back to its third second. The server is then held up, as a busy
  // machine holds it, so that its sound runs dry while the store has all
  // the sound it could give it at once: the rewound span plays on at its
  // pace, second by second, and the reader stays as far behind the box as
  // the user put it.
  std::string TimeShiftRewoundSpan() {
    Command(1274);
    if (theApp.m_config.m_BuffOn != 1) return "time-shift did not start";
    if (!WaitFor([&] { return Buffered() >= 16; }, 60)) return "not enough stored";
    timers_.advance(1000);  // the bar learns the stored length
    dlg_->m_sliderBuffer->m_nPos = 2;
    SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
    if (PlayedAt() > 4) return "the bar did not move the reader back";
    const int behind = static_cast<int>(Buffered()) - static_cast<int>(PlayedAt());
    if (std::string why = Settle(); !why.empty()) return why;
    if (std::string why = HoldTheServer(); !why.empty()) return why;
    const bool played = WaitFor([&] { return ElevenSeconds(); }, 40);
    watch_->Hold();
    const int still = static_cast<int>(Buffered()) - static_cast<int>(PlayedAt());
    Command(1274);
    if (!played) return "no eleven seconds of the rewound span";
    if (still < behind - 3)
      return "the rewind was undone: " + std::to_string(behind) + " s behind the box after it, " +
             std::to_string(still) + " s behind eleven seconds later";
    return theApp.m_config.m_BuffOn == 0 ? "" : "time-shift did not stop";
  }

  // Live TV through the time-shift store for a minute, from where its
  // sound and pictures come a second apart.
  std::string TimeShiftForAMinute() {
    Command(1274);
    if (theApp.m_config.m_BuffOn != 1) return "time-shift did not start";
    if (!PicturesAdvance()) return "no pictures through the store";
    if (std::string why = Settle(); !why.empty()) return why;
    const bool played = WaitFor([&] { return ElevenSeconds(61); }, 90);
    watch_->Hold();
    Command(1274);
    if (!played) return "no minute through the store";
    return theApp.m_config.m_BuffOn == 0 ? "" : "time-shift did not stop";
  }

  boxsim::AvMedia media_;
  std::optional<avsync::Watch> watch_;
  std::chrono::steady_clock::time_point clickedAt_;
  std::optional<double> beyond_;  // seconds
};

// Milliseconds from the first event of the two lists.
std::string Times(const std::vector<std::int64_t>& at, const std::vector<std::int64_t>& a,
                  const std::vector<std::int64_t>& b) {
  std::int64_t from = INT64_MAX;
  if (!a.empty()) from = a.front();
  if (!b.empty()) from = std::min(from, b.front());
  std::string out;
  for (const std::int64_t t : at) out += (out.empty() ? "" : " ") + std::to_string((t - from) / 1000000);
  return out;
}

TEST_F(PaceRoad, EveryRoadPlaysAtItsOwnPaceWithItsSoundBesideItsPictures) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures";
  const Road roads[] = {
      {"local MP4, AAC 32 kHz mono", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(32, false)); }},
      {"local MP4, AAC 32 kHz stereo", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(32, true)); }},
      {"local MP4, AAC 44.1 kHz mono", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(44, false)); }},
      {"local MP4, AAC 44.1 kHz stereo", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(44, true)); }},
      {"local MP4, AAC 48 kHz mono", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(48, false)); }},
      {"local MP4, AAC 48 kHz stereo", Streams::Both, [&] { return PlayLocal(testmedia::FlashBeepMp4(48, true)); }},
      {"local MP4, B-frames, 25 fps, 48 kHz", Streams::Both,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepBFramesMain)); }},
      {"local MP4, B-frames, 30 fps, 22 kHz", Streams::Both,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepBFramesHigh)); }},
      {"local MP4, 1.5 s of sound", Streams::SomeSound,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepShortSound)); }, {0, 2}},
      {"local MP4, sound from 3 s", Streams::SomeSound,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepLateSound)); }, {3, 9}},
      // The seek's first sound goes where the sink takes back what it played
      // ahead (here about 125 ms, longer than a beep); a null sink's monitor
      // has already handed that span on and never hears what replaced it. A
      // sound card plays it. So the landed second's beep is checked beside
      // the low-latency client below, where the sink plays 20 ms ahead.
      {"local MP4 after a seek", Streams::Both, [&] { return SeekBackAndPlayOn(); }},
      {"local MP4, pause and play", Streams::Both, [&] { return PauseAndPlay(); }, {}, true, 45},
      {"local MP4, 44.1 kHz, low-latency client", Streams::Both,
       BesideLowLatency([&] { return PlayLocal(testmedia::FlashBeepMp4(44, true)); })},
      {"local MP4, 1.5 s of sound, low-latency client", Streams::SomeSound,
       BesideLowLatency([&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepShortSound)); }), {0, 2}},
      {"local MP4 after a seek, low-latency client", Streams::Both,
       BesideLowLatency([&] { return SeekBackAndPlayOn(); }), {}, true},
      {"local MP4, sound only", Streams::SoundOnly,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepSound)); }},
      {"local MP4, pictures only", Streams::PicturesOnly,
       [&] { return PlayLocal(testmedia::MediaPath(testmedia::kFlashBeepPictures)); }},
      {"the program's own recording", Streams::Both, [&] { return RecordAndPlay(); }},
      {"a box recording", Streams::Both, [&] { return PlayBoxRecording(); }},
      {"time-shift after a pause", Streams::Both, [&] { return TimeShiftAfterPause(); }},
      {"time-shift after a rewind", Streams::Both, [&] { return TimeShiftAfterRewind(); }},
      {"time-shift, the rewound span, server held up", Streams::Both, [&] { return TimeShiftRewoundSpan(); }},
      {"local MP4, server held up mid-file", Streams::Both, [&] { return RunDryMidFile(); }, {}, false, 0, 5},
      {"time-shift for a minute", Streams::Both, [&] { return TimeShiftForAMinute(); }, {}, false, 0, 60, true},
  };
  std::string table =
      "road                                           pace (pictures, sound)   beyond its length, s   picture after its sound, ms\n";
  // CORVANE_PACE_ROWS=text plays only the rows whose names hold it.
  const char* only = std::getenv("CORVANE_PACE_ROWS");
  for (const Road& road : roads) {
    if (only && *only && !std::strstr(road.name, only)) continue;
    SCOPED_TRACE(road.name);
    beyond_.reset();
    const std::string why = road.play();
    // The server hands the sink's sound on a little after it played.
    EXPECT_TRUE(WaitFor([&] { return watch_->HeardAll(); }, 10)) << "the sink's sound never reached the watch";
    auto flashes = watch_->Flashes();
    auto beeps = watch_->Beeps();
    if (road.streams != Streams::SoundOnly && road.streams != Streams::PicturesOnly && !road.fromItsStart)
      StartTogether(flashes, beeps);
    // Picture after its sound: each flash with its beep, or each beep with
    // its flash where the sound covers part of the pictures.
    int unpaired = 0;
    std::vector<double> offsets;
    if (road.streams == Streams::SomeSound) {
      offsets = avsync::Offsets(beeps, flashes, &unpaired);
      for (double& o : offsets) o = -o;
    } else {
      offsets = avsync::Offsets(flashes, beeps, &unpaired);
    }
    char line[512];
    const std::string beyond = beyond_ ? std::to_string(*beyond_).substr(0, 4) : "";
    std::snprintf(line, sizeof line, "%-46s %5.3f  %5.3f            %-22s median %+4.0f, largest %3.0f  (%s)\n",
                  road.name, avsync::Pace(flashes), avsync::Pace(beeps), beyond.c_str(), avsync::Median(offsets),
                  avsync::Largest(offsets), avsync::Show(offsets).c_str());
    table += line;
    EXPECT_EQ("", why);
    // From the click in the play list to the end, the sound server's start
    // included: a 12 s recording plays in 12 +- 1 s.
    if (beyond_) {
      EXPECT_LE(*beyond_, 1.0) << "seconds beyond the file's length, from the click to its end";
    }
    if (road.streams != Streams::SoundOnly) {
      EXPECT_GE(flashes.size(), road.streams == Streams::SomeSound ? road.seconds + 1 : road.seconds)
          << road.seconds << " seconds of pictures";
      EXPECT_NEAR(1.0, avsync::Pace(flashes), kPace) << "wall seconds per media second, by the pictures";
    }
    if (road.streams == Streams::SomeSound) {
      // Each of the file's beeps heard once; the watch may have missed the
      // file's first second, flash and beep.
      const int all = road.sound.beeps, heard = static_cast<int>(beeps.size());
      EXPECT_TRUE(heard == all || (heard == all - 1 && road.sound.from == 0))
          << heard << " of the file's " << all << " beeps heard";
      if (heard > 2) {
        EXPECT_NEAR(1.0, avsync::Pace(beeps), kPace) << "wall seconds per media second, by the sound";
      }
    } else if (road.streams != Streams::PicturesOnly) {
      EXPECT_GE(beeps.size(), road.seconds) << road.seconds << " seconds of sound";
      EXPECT_NEAR(1.0, avsync::Pace(beeps), kPace) << "wall seconds per media second, by the sound";
    }
    if (road.streams == Streams::Both || road.streams == Streams::SomeSound) {
      EXPECT_EQ(0, unpaired) << (road.streams == Streams::Both ? "flashes without their beep: " : "beeps without their flash: ")
                             << Times(flashes, flashes, beeps) << " / " << Times(beeps, flashes, beeps);
      EXPECT_LE(std::abs(avsync::Median(offsets)), 45.0) << avsync::Show(offsets);
      EXPECT_LE(avsync::Largest(offsets), 80.0) << avsync::Show(offsets);
    }
    if (road.steady && offsets.size() >= 20) {
      const std::vector<double> first(offsets.begin(), offsets.begin() + 10), last(offsets.end() - 10, offsets.end());
      EXPECT_LE(std::abs(avsync::Median(last) - avsync::Median(first)), 20.0)
          << "the picture drifts from its sound: " << avsync::Show(offsets);
    }
    if (road.firstWithin > 0) {
      ASSERT_FALSE(flashes.empty());
      const auto first = avsync::Offsets({flashes.front()}, beeps);
      EXPECT_TRUE(!first.empty() && std::abs(first.front()) <= road.firstWithin)
          << "the first flash with its beep: " << avsync::Show(first);
    }
    if (theApp.m_nUIState != UI_STATE_TV_PLAY) {
      ASSERT_EQ("", BackToLive());
    }
  }
  std::printf("%s", table.c_str());
}

}  // namespace

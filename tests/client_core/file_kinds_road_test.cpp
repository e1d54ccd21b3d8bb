// Local files as ordinary encoders make them, played from the play list
// beside live TV over the real libraries, renderers and sound server
// (tests/media/flashbeep_kinds.sh makes them of the flash-and-beep media):
// each either plays whole, or is refused before it plays and the user is
// told what stops it, while live TV goes on as it was.
//   - played: every picture of the file reaches the video renderer, none
//     from before an edit list's start, the bar counts the file's own
//     seconds from 0, and each flash comes with its beep (median within
//     45 ms); a file whose sound the player cannot play shows its pictures
//     and the user is told there is no sound;
//   - refused: the message names the file and what stops it (its pictures'
//     size, their format, their codec); the player never leaves live TV.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "av_sync.h"
#include "core/ui_state.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "road_media.h"
#include "testmedia/testmedia.h"
#include "live_tv_road.h"

namespace fs = std::filesystem;

namespace {

struct Kind {
  const char* name;
  const char* file;  // in the build's media folder
  // Refused (or, for a file that plays without its sound, told): the
  // message's key and what it names.
  const char* told;
  const wchar_t* names;
  bool plays;
  int pictures = 0;    // the file's pictures after its start
  int seconds = 0;     // the bar's length
  bool sound = false;  // its sound is heard
  int flashes = 0;     // one at the start of each of its seconds
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

const Kind kKinds[] = {
    {"Bframes720x576", "kinds_720x576_bframes.mp4", nullptr, nullptr, true, 150, 6, true, 6},
    {"Bframes1280x720", "kinds_1280x720_bframes.mp4", "TZ_S_FILE_PICTURES_TOO_LARGE", L"1280\u00D7720", false},
    {"Bframes1920x1080", "kinds_1920x1080_bframes.mp4", "TZ_S_FILE_PICTURES_TOO_LARGE", L"1920\u00D71080", false},
    {"High10", "kinds_high10.mp4", "TZ_S_FILE_PICTURE_FORMAT", L"High 10, 10-bit 4:2:0", false},
    {"High422", "kinds_high422.mp4", "TZ_S_FILE_PICTURE_FORMAT", L"High 4:2:2, 8-bit 4:2:2", false},
    {"High444", "kinds_high444.mp4", "TZ_S_FILE_PICTURE_FORMAT", L"High 4:4:4 Predictive, 8-bit 4:4:4", false},
    {"HevcWithAac", "kinds_hevc_aac.mp4", "TZ_S_FILE_PICTURE_CODEC", L"HEVC", false},
    {"Mp3InMp4", "kinds_mp3.mp4", "TZ_S_FILE_NO_SOUND", L"MP3", true, 150, 6, false, 6},
    {"FirstStampAt36000s", "kinds_start_36000s.mp4", nullptr, nullptr, true, 150, 6, true, 6},
    // Cut 0.52 s in: 13 pictures before the cut are decoded, not shown; the
    // flash of its first second is among them.
    {"CutByAnEditList", "kinds_edit_cut.mp4", nullptr, nullptr, true, 162, 6, true, 6},
    // Shown as stored: rotation tags are not followed.
    {"Rotated90", "kinds_rotated.mp4", nullptr, nullptr, true, 150, 6, true, 6},
};

class FileKinds : public LiveTvRoad, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    const Kind& k = GetParam();
    if (k.plays) {
      const char* server = std::getenv("PULSE_SERVER");
      if (!server || !*server) GTEST_SKIP() << "no PulseAudio server (scripts/check starts one)";
      // Before anything plays: the program's sound goes to the watch's sink.
      watch_.emplace();
      ASSERT_EQ("", watch_->Error());
    }
    media_ = fs::path(testmedia::MediaPath(k.file));
    if (!fs::exists(media_)) GTEST_SKIP() << "no " << k.file << " (the build makes it with ffmpeg)";
    ASSERT_NO_FATAL_FAILURE(StartLiveTv("127.0.0.168", L"qxVknd", RoadMedia()));
  }

  // The file in the record folder, started from the play list with Enter.
  void PlayFromTheList(const fs::path& file) {
    ASSERT_EQ("", SelectInPlayList(file.filename()));
    QTest::keyClick(playList_->m_list, Qt::Key_Return);
  }
  std::vector<std::wstring> Told(const char* key) const {
    std::vector<std::wstring> out;
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == key) out.push_back(r.text);
    return out;
  }

  fs::path media_;
  std::optional<avsync::Watch> watch_;
};

TEST_P(FileKinds, PlaysWholeOrIsRefusedAndTold) {
  const Kind& k = GetParam();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures";
  const fs::path file = Records() / k.file;
  fs::copy_file(media_, file);

  if (!k.plays) {
    const unsigned live = Pictures();
    ASSERT_NO_FATAL_FAILURE(PlayFromTheList(file));
    const std::vector<std::wstring> told = Told(k.told);
    ASSERT_EQ(told.size(), 1u) << Messages();
    EXPECT_EQ(prompter_.messages().size(), 1u) << Messages();
    EXPECT_NE(told[0].find(WideFromPath(file)), std::wstring::npos) << "the file is not named";
    EXPECT_NE(told[0].find(k.names), std::wstring::npos) << QString::fromStdWString(told[0]).toStdString();
    // Live TV as it was: never left, and its pictures go on.
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
    EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_NET);
    EXPECT_GE(Pictures(), live);
    EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the refusal";
    return;
  }

  ASSERT_NO_FATAL_FAILURE(PlayFromTheList(file));
  // The file's pictures wait for its sound: none has been shown when the
  // click returns.
  watch_->Restart();
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L) << "the file did not play" << Messages();
  if (k.told) {
    const std::vector<std::wstring> told = Told(k.told);
    ASSERT_EQ(told.size(), 1u) << Messages();
    EXPECT_NE(told[0].find(k.names), std::wstring::npos) << QString::fromStdWString(told[0]).toStdString();
  } else {
    EXPECT_TRUE(prompter_.messages().empty()) << Messages();
  }
  // The bar counts the file's own seconds, from 0.
  EXPECT_EQ(dlg_->m_sliderBuffer->m_nMax, static_cast<unsigned>(k.seconds));
  EXPECT_EQ(dlg_->m_sliderBuffer->m_nPos, 0u);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; }, 3 * k.seconds + 10))
      << "the file did not end in its time";
  watch_->Hold();
  ASSERT_TRUE(WaitFor([&] { return watch_->HeardAll(); }, 10)) << "the sound server never handed its sound on";

  std::vector<std::int64_t> flashes = watch_->Flashes(), beeps = watch_->Beeps();
  if (k.sound) {
    EXPECT_EQ(watch_->Pictures(), k.pictures) << "pictures the renderer took";
    EXPECT_EQ(static_cast<int>(flashes.size()), k.flashes) << "flashes seen";
  } else {
    // Without sound to wait for, the first picture may show before the
    // click returns and the watch starts: it alone may go uncounted.
    EXPECT_GE(watch_->Pictures(), k.pictures - 1) << "pictures the renderer took";
    EXPECT_LE(watch_->Pictures(), k.pictures) << "pictures the renderer took";
    EXPECT_GE(static_cast<int>(flashes.size()), k.flashes - 1) << "flashes seen";
  }
  if (!k.sound) {
    EXPECT_TRUE(beeps.empty()) << "sound heard of a file whose sound does not play";
  } else {
    // A beep is heard as one after 0.3 s of quiet: the file's first, at its
    // very start, may follow live TV's sound too closely to be told apart.
    // A lone first flash is then left out of the pairing.
    if (!flashes.empty() && !beeps.empty() && flashes.front() < beeps.front() - 500000000)
      flashes.erase(flashes.begin());
    EXPECT_GE(static_cast<int>(flashes.size()), k.flashes - 1);
    EXPECT_EQ(beeps.size(), flashes.size()) << "beeps heard";
    int unpaired = 0;
    const std::vector<double> offsets = avsync::Offsets(flashes, beeps, &unpaired);
    EXPECT_EQ(unpaired, 0);
    EXPECT_LE(std::abs(avsync::Median(offsets)), 45.0) << "picture after its sound, ms: " << avsync::Show(offsets);
    std::printf("%s: %d pictures, %zu flashes, %zu beeps; picture after its sound, ms: median %+.0f (%s)\n", k.name,
                watch_->Pictures(), flashes.size(), beeps.size(), avsync::Median(offsets),
                avsync::Show(offsets).c_str());
  }
  Command(1006);  // back
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the file";
}

INSTANTIATE_TEST_SUITE_P(Files, FileKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

}  // namespace

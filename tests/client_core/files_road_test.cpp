// Files over the real network and player libraries and the simulated box on
// loopback: a local MP4 dropped on the window plays to its end and the back
// button returns to live TV; time-shift pauses, resumes behind live, seeks
// and is switched off again; the box's recordings are listed, played piece
// after piece across recordings and then live TV comes back; a lost link
// during a box recording ends logged out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "net/TZ_NET_Manager.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "player/TZ_AV_Manager.h"
#include "../net/loopback_settings.h"
#include "program_folder.h"
#include "road_media.h"
#include "windows_over_libraries.h"
#include "core/app_style.h"
#include "look_shot.h"
#include "shot_language.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"
#include "../support/skips.h"

namespace {

class FilesRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWithProgramFiles());
    // Pictures and the look check see the program's own style.
    if (look::Pictures() || look::Checking()) ApplyAppStyle(*qApp);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.22";
    opt.lan = false;
    opt.boxId = "qxVfis";
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
    StartManagers(LoopbackNetSettings());

    StartFromLiveTvSettings();
    if (look::Pictures() || look::Checking()) UseShotLanguage();
    TZ_UI_Config& c = theApp.m_config;
    c.m_nBoxVersionClass = 0;
    c.m_OSDEnable = 0;
    c.m_RecordPath = QString::fromStdString((folder_.dir() / "record").string()).toStdWString();

    id_ = BoxIdCheckSymbols(L"qxVfis");
    RememberDirectLink(id_, "127.0.0.22", sim_.RtspPort());
    OpenWindows();
  }

  void TearDown() override {
    WindowsOverLibraries::TearDown();
    sim_.Stop();
    theApp.m_nFileListTarget = -1;
  }

  void Command(int id) { SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  void LoggedInToLive() {
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }))
        << "no automatic login: state " << theApp.m_nUIState << Messages();
    ASSERT_TRUE(PicturesAdvance()) << "no live pictures";
  }
  std::uint32_t LastBodyU32(DUD_CMD cmd, std::size_t at) const {
    std::uint32_t v = 0;
    for (const auto& f : sim_.cmd.Frames())
      if (f.header.cmd == cmd) std::memcpy(&v, f.header.body + at, 4);
    return v;
  }
  std::filesystem::path TimeShiftFile() const { return folder_.dir() / "TimeShift.dat"; }
  bool OsdShown() const {
    for (const TZ_UI_OSDEXT* w : {osd_->m_pSourceWnd, osd_->m_pChannelWnd, osd_->m_pVolumeWnd, osd_->m_pRecordWnd})
      if (w && w->isVisible()) return true;
    return false;
  }
  void ServeRecordings(int loops = 3) {
    // Two recordings, the AV one newer; each piece plays 3 s a loop.
    const auto mp4 = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
    std::vector<boxsim::BoxRecording> recs(2);
    recs[0].pieces.push_back({"CH12-261224-0800_00.tzd", 1, 0, mp4});
    recs[1].pieces.push_back({"AV-261225-1930_00.tzd", 2, 0, mp4});
    recs[1].pieces.push_back({"AV-261225-1930_01.tzd", 3, 0, mp4});
    sim_.firmware.store.SetRecordings(std::move(recs));
    boxsim::BoxPlayOptions po;
    po.realTime = true;
    po.loops = loops;
    sim_.firmware.store.SetPlayMedia(RoadMedia(), po);
  }
  std::vector<std::wstring> ListTexts() const {
    std::vector<std::wstring> out;
    for (int r = 0; r < playList_->m_list->GetCount(); ++r) out.push_back(playList_->m_list->item(r)->text().toStdWString());
    return out;
  }
  void ListRecordingsOfTheBox() {
    ASSERT_TRUE(WaitFor([] { return theApp.m_config.m_nBoxVersionClass == 1; })) << "no box information";
    Command(32940);
    ASSERT_TRUE(WaitFor([&] { return dlg_->m_bBoxFileMode == 1 && playList_->m_list->GetCount() == 3; }))
        << "no list";
    EXPECT_EQ(ListTexts(), (std::vector<std::wstring>{L"#AV-261225-1930_00.tzd", L"  AV-261225-1930_01.tzd",
                                                      L"#CH12-261224-0800_00.tzd"}));
    EXPECT_EQ(dlg_->m_bBoxFileMode, 1);
    EXPECT_EQ(dlg_->m_bPlayListShown, 1);
  }

  // A local recording in the record folder.
  std::filesystem::path LocalFile() {
    const std::filesystem::path records = folder_.dir() / "record";
    const std::filesystem::path local = records / "AV-261224-201502_000.mp4";
    if (!std::filesystem::exists(local)) {
      std::filesystem::create_directories(records);
      std::filesystem::copy_file(testmedia::MediaPath(testmedia::kMp4), local);
    }
    return local;
  }
  // The local file played from the play list beside live TV (Enter). The
  // back button switches play-list mode (and shows the list as the mode
  // comes on); the list button only shows or hides the list.
  void PlayFromTheList(bool playListMode) {
    const std::wstring name = WideFromPath(LocalFile().filename());
    if (dlg_->m_bPlayListMode != static_cast<int>(playListMode)) Command(1006);
    if (!dlg_->m_bPlayListShown) Command(40001);
    ASSERT_EQ(dlg_->m_bPlayListMode, static_cast<int>(playListMode));
    ASSERT_TRUE(WaitFor(
        [&] { return playList_->isVisible() && ListTexts() == std::vector<std::wstring>{name}; }));
    playList_->m_list->SetCurSel(0);
    QTest::keyClick(playList_->m_list, Qt::Key_Return);
  }
  // The local file that plays left at its end, or stopped halfway (End).
  void EndTheFile(bool toTheEnd) {
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L) << Messages();
    ASSERT_EQ(player_->GetAVSourceType(), AV_SOURCE_FILE);
    if (toTheEnd) {
      ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; }))
          << "the file never ended";
      return;
    }
    double at = 0;
    ASSERT_TRUE(WaitFor([&] { return player_->FileGetCurrentPosition(at) >= 0 && at >= 1.0; }))
        << "the file stands";
    QTest::keyClick(dlg_.get(), Qt::Key_End);
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_STOP_L);
  }

  boxsim::BoxSim sim_;
};

TEST_F(FilesRoad, LocalFilePlaysToItsEndThenBackToLive) {
  theApp.m_config.m_OSDEnable = 1;  // the channel's name stays over live TV
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  ASSERT_TRUE(WaitFor([&] { return OsdShown(); })) << "no channel over live TV";
  const std::string mp4 = testmedia::MediaPath(testmedia::kMp4);
  dlg_->OnDropFiles({QString::fromStdString(mp4).toStdWString()});
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  EXPECT_FALSE(OsdShown()) << "live TV's texts over the file";
  EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_FILE);
  EXPECT_EQ(dlg_->m_sliderBuffer->m_nMax, 3u);  // the file's whole seconds
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; })) << "the file never ended";
  EXPECT_EQ(dlg_->m_sliderBuffer->m_nPos, 0u);
  EXPECT_TRUE(dlg_->LogoShown());
  EXPECT_FALSE(OsdShown()) << "texts over the idle picture";

  // The play button it now shows plays the file again from its start.
  ASSERT_TRUE(dlg_->m_btnPause->isEnabled());
  Command(1008);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  EXPECT_FALSE(dlg_->LogoShown());
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; })) << "the file did not play again";

  Command(1006);  // back
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_NET);
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the file";
}

// A recording whose index was never written (cut short, or still being
// written) is told as such from the play list, with what that means; a file
// that is no MP4 at all is still "not supported". Live view comes back.
TEST_F(FilesRoad, ARecordingCutShortIsToldAsSuch) {
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  const auto mp4 = testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4));
  ASSERT_GT(mp4.size(), 30000u);
  const std::filesystem::path record = folder_.dir() / "record";
  std::filesystem::create_directories(record);
  // A whole recording whose index lost its sample tables: damaged, not a
  // format of its own.
  std::vector<std::uint8_t> damaged = mp4;
  const std::string text(mp4.begin(), mp4.end());
  int lost = 0;
  for (const char* table : {"stsz", "stco"})
    for (std::size_t at = text.find(table, text.find("moov")); at != std::string::npos; at = text.find(table, at + 4)) {
      std::copy_n("free", 4, damaged.begin() + static_cast<std::ptrdiff_t>(at));
      ++lost;
    }
  ASSERT_GE(lost, 2);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* key;
  } cases[] = {
      {"C05-261224-201502_000.mp4", std::vector<std::uint8_t>(mp4.begin(), mp4.begin() + 30000), "TZ_S_FILE_CUT_SHORT"},
      {"notes.mp4", {'n', 'o', 't', 'e', 's', '\n'}, "TZ_S_UNSUPPORT_FILE_FORMAT"},
      {"C05-261224-201502_001.mp4", damaged, "TZ_S_FILE_INDEX_DAMAGED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = record / c.name;
    {
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    if (!dlg_->m_bPlayListShown) Command(40001);  // shows the list, which scans the folder
    playList_->ScanRecordFolder();
    const std::vector<std::wstring> rows = ListTexts();
    const auto at = std::find(rows.begin(), rows.end(), QString::fromLatin1(c.name).toStdWString());
    ASSERT_NE(at, rows.end());
    prompter_.records.clear();
    playList_->m_list->SetCurSel(static_cast<int>(at - rows.begin()));
    QTest::keyClick(playList_->m_list, Qt::Key_Return);
    ASSERT_EQ(prompter_.messages().size(), 1u) << Messages();
    EXPECT_EQ(prompter_.messages()[0].key, c.key);
    if (std::string(c.key) != "TZ_S_UNSUPPORT_FILE_FORMAT")
      EXPECT_NE(prompter_.messages()[0].text.find(WideFromPath(file)), std::wstring::npos);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
    std::filesystem::remove(file);
  }
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the refused files";
}

// In full screen the pane's bar is the one at hand: it follows the file as
// the window's bar does, and a click seeks where it lands. Once the file
// has ended and the back button returned to live TV, the pane's pause
// button shows pause, as the window's does.
TEST_F(FilesRoad, FullScreenBarFollowsTheFileAndSeeksWhereClicked) {
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  timers_.advance(1000);  // live view's rate text on both bars
  dlg_->OnDropFiles({QString::fromStdString(testmedia::MediaPath(testmedia::kMp4)).toStdWString()});
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  TZ_UI_VideoBox* box = dlg_->m_videoBox;
  ASSERT_NO_FATAL_FAILURE(EnterFullScreenWithBar());
  timers_.advance(1000);

  TZ_UI_BufferSlider* bar = bar_->m_sliderBuffer;
  EXPECT_EQ(bar->m_nMax, 3u);
  EXPECT_EQ(bar->m_nBufferedEnd, 3u);
  EXPECT_EQ(bar_->m_lblBuffer->m_strText, dlg_->m_lblBuffer->m_strText);
  EXPECT_EQ(bar_->m_lblInfo->m_strText, dlg_->m_lblStatus->m_strText);
  EXPECT_TRUE(bar_->m_lblInfo->m_strText.startsWith(QStringLiteral("00:00:0"))) << bar_->m_lblInfo->m_strText.toStdString();

  // Five sixths along the 3 s file: the third second, well ahead of where
  // the file has got to by itself.
  double at = 0;
  ASSERT_GE(player_->FileGetCurrentPosition(at), 0);
  ASSERT_LT(at, 1.5) << "the file ran on too far to tell a seek";
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 5 / 6, bar->height() / 2));
  ASSERT_GE(player_->FileGetCurrentPosition(at), 0);
  EXPECT_GE(at, 2.0) << "the click did not seek where it landed";
  timers_.advance(1000);
  EXPECT_EQ(bar->m_nPos, dlg_->m_sliderBuffer->m_nPos);

  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; })) << "the file never ended";
  EXPECT_EQ(bar_->m_btnPause->m_nPosition, 0);  // the play image on both
  EXPECT_EQ(dlg_->m_btnPause->m_nPosition, 0);
  QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
  EXPECT_FALSE(box->m_bFullScreen);
  Command(1006);  // back to live TV
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  ASSERT_NO_FATAL_FAILURE(EnterFullScreenWithBar());
  EXPECT_EQ(dlg_->m_btnPause->m_nPosition, 1);
  EXPECT_EQ(bar_->m_btnPause->m_nPosition, 1) << "the pane's pause button shows the play image over live TV";
  QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
  EXPECT_FALSE(box->m_bFullScreen);
}

TEST_F(FilesRoad, TimeShiftPausesResumesBehindLiveSeeksAndSwitchesOff) {
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  Command(1274);
  EXPECT_EQ(theApp.m_config.m_BuffOn, 1);
  EXPECT_TRUE(std::filesystem::exists(TimeShiftFile()));
  ASSERT_TRUE(PicturesAdvance()) << "no pictures through the store";
  // Enough one-second nodes for a seek.
  ASSERT_TRUE(WaitFor([&] { return Buffered() >= 18; }, 60)) << Buffered();

  Command(1008);  // pause
  ASSERT_EQ(dlg_->m_bLivePaused, 1);
  const unsigned pausedAt = Pictures();
  Run(3000);
  EXPECT_LE(Pictures(), pausedAt + 5u) << "pictures went on while paused";
  const unsigned lengthWhilePaused = Buffered();

  Command(1008);  // resume where it stopped, now behind live
  ASSERT_EQ(dlg_->m_bLivePaused, 0);
  ASSERT_TRUE(PicturesAdvance());
  EXPECT_GE(Buffered(), PlayedAt() + 2) << "resumed at live, not behind it";
  EXPECT_GE(lengthWhilePaused, pausedAt / 25 + 2) << "the store stopped writing while paused";

  // The bar moves the reader back.
  timers_.advance(1000);  // the bar learns the buffered length
  EXPECT_GE(dlg_->m_sliderBuffer->m_nBufferedEnd, 18u);
  dlg_->m_sliderBuffer->m_nPos = 2;
  SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
  EXPECT_LE(PlayedAt(), 4u);
  EXPECT_TRUE(PicturesAdvance()) << "no pictures after the seek";

  // Off: live again without the store, whose file is gone.
  Command(1274);
  EXPECT_EQ(theApp.m_config.m_BuffOn, 0);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
  EXPECT_FALSE(std::filesystem::exists(TimeShiftFile()));
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures after time-shift";
}

TEST_F(FilesRoad, BoxRecordingsPlayPieceAfterPieceThenLiveAgain) {
  ServeRecordings();
  const std::filesystem::path records = folder_.dir() / "record";
  std::filesystem::create_directories(records);
  folder_.write(records / "local.mp4", "x");
  // The box records: the first request is refused and asks to stop it.
  sim_.firmware.store.SetRecordingNow(true);
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  ASSERT_NO_FATAL_FAILURE(ListRecordingsOfTheBox());

  // The second piece of the AV recording.
  playList_->m_list->SetCurSel(1);
  playList_->PlaySelectedItem();
  ASSERT_TRUE(WaitFor([&] { return Shown("IDS_CANCEL_RECORD_TO_PLAY_BACK"); }));
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_SWITCH; }));
  EXPECT_EQ(SendMessage(dlg_->hwnd(), TZ_UI_MSG_PLAY_BOX_FILES, 0, 0), static_cast<LRESULT>(E_FAIL))
      << "a request while a switch runs";
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; })) << theApp.m_nUIState;
  EXPECT_EQ(LastBodyU32(DUD_PB_REQUEST_FILE, 74), 2u) << "the second request asks the box to stop recording";
  EXPECT_EQ(CountFrames(sim_, DUD_PB_REQUEST_FILE), 2u);
  EXPECT_EQ(dlg_->m_nCurBoxFile, 1);
  EXPECT_FALSE(OsdShown()) << "live TV's texts over the box's recording";
  EXPECT_EQ(player_->GetNetFileDuration(), 9000);
  EXPECT_TRUE(PicturesAdvance()) << "no pictures of the recording";

  // Its end plays the next piece, in the other recording.
  // The piece plays its nine seconds at the clock's pace, slower still on
  // a loaded machine under a sanitizer.
  ASSERT_TRUE(WaitFor([&] { return dlg_->m_nCurBoxFile == 2; }, 120)) << "the piece never ended";
  ASSERT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_PB_LIVE_BEGIN) == 2 && theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; }));
  EXPECT_GE(CountFrames(sim_, DUD_PB_CMD05), 1u);
  char name[33] = {};
  for (const auto& f : sim_.cmd.Frames())
    if (f.header.cmd == DUD_PB_REQUEST_FILE) std::memcpy(name, f.header.body, 32);
  EXPECT_STREQ(name, "CH12-261224-0800_00.tzd");
  EXPECT_TRUE(PicturesAdvance()) << "no pictures of the next recording";

  // After the last piece the link starts again with live TV.
  const std::size_t logins = CountFrames(sim_, DUD_LOGIN);
  ASSERT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_LOGIN) > logins; })) << "the list never ended";
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "live TV did not come back";
  EXPECT_EQ(dlg_->m_bBoxFileMode, 0);
  EXPECT_EQ(ListTexts(), std::vector<std::wstring>{L"local.mp4"}) << "the box's pieces stayed in the list";
  EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the recordings";
}

TEST_F(FilesRoad, SeekInABoxRecordingThenTheLinkIsLost) {
  ServeRecordings(10);  // 30 s pieces
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  ASSERT_NO_FATAL_FAILURE(ListRecordingsOfTheBox());
  playList_->m_list->SetCurSel(2);
  playList_->PlaySelectedItem();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; }));
  ASSERT_TRUE(PicturesAdvance());
  // The bar learns the recording's length and asks the box for a position.
  ASSERT_TRUE(WaitFor([&] { return dlg_->m_sliderBuffer->m_nMax == 30; }));
  dlg_->m_sliderBuffer->m_nPos = 12;
  SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return sim_.firmware.store.Seeks() == std::vector<std::uint32_t>{12000}; }));
  EXPECT_TRUE(WaitFor([&] { return PlayedAt() >= 12; })) << "the position did not move";
  EXPECT_TRUE(PicturesAdvance()) << "no pictures after the seek";

  sim_.cmd.DropConnections();
  sim_.av.Stop();
  EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_INIT; })) << theApp.m_nUIState;
  EXPECT_TRUE(WaitFor([&] { return Shown("TZ_S_LINK_SHUTDOWN"); }));
  EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_NONE);
  EXPECT_EQ(dlg_->m_bBoxFileMode, 0);
  EXPECT_FALSE(std::filesystem::exists(TimeShiftFile()));
}

// One road after another: after a local file, ended or stopped halfway, a
// recording of the box plays (pictures, a moving position, the recording's
// size in place of "Buffering..."), and the back button brings live TV. In
// play-list mode the file's graph held the player, which dropped the box's
// stream until the link was lost; out of it, the way back to live TV hid
// the list the box's pieces went into.
TEST_F(FilesRoad, ABoxRecordingPlaysAfterALocalFile) {
  ServeRecordings(10);  // 30 s pieces: none ends on its own here
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  const struct {
    const char* road;
    bool playListMode;
    bool toTheEnd;
  } roads[] = {
      {"list button, stopped halfway", false, false},
      {"play-list mode, to its end", true, true},
      {"play-list mode, stopped halfway", true, false},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheList(r.playListMode));
    ASSERT_NO_FATAL_FAILURE(EndTheFile(r.toTheEnd));

    Command(32940);  // the picture's menu: play recordings on the box
    ASSERT_TRUE(WaitFor([&] {
      return dlg_->m_bBoxFileMode == 1 && playList_->m_list->GetCount() == 3;
    })) << "no list";
    EXPECT_TRUE(playList_->isVisible()) << "the box's pieces in a hidden list";
    playList_->m_list->SetCurSel(2);
    QTest::keyClick(playList_->m_list, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; }))
        << theApp.m_nUIState;
    EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_NET);
    ASSERT_TRUE(PicturesAdvance()) << "no pictures of the box's recording";
    EXPECT_TRUE(WaitFor([&] { return PlayedAt() >= 2; })) << "its position stands still";
    EXPECT_TRUE(WaitFor([&] {
      return dlg_->m_lblStatus->m_strText.startsWith(QStringLiteral("D1: "));
    })) << dlg_->m_lblStatus->m_strText.toStdString();

    Command(1006);  // back: the link starts again with live TV
    ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
    EXPECT_FALSE(Shown("TZ_S_LINK_SHUTDOWN")) << Messages();
  }
}

// After a local file, ended or stopped halfway, the back button brings live
// TV, and time-shift plays through its store: switched on after the file, or
// kept from before it (with time-shift on, a file comes only by a drop).
TEST_F(FilesRoad, LiveAndTimeShiftAfterALocalFile) {
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  const struct {
    const char* road;
    bool timeShiftBefore;  // and the file dropped on the window
    bool toTheEnd;
  } roads[] = {
      {"from the list to its end, time-shift switched on after it", false, true},
      {"dropped, stopped halfway, time-shift on from before it", true, false},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    if (r.timeShiftBefore) {
      Command(1274);
      ASSERT_EQ(theApp.m_config.m_BuffOn, 1);
      ASSERT_TRUE(WaitFor([&] { return Buffered() >= 2; })) << "nothing stored";
      dlg_->OnDropFiles({WideFromPath(LocalFile())});
    } else {
      ASSERT_NO_FATAL_FAILURE(PlayFromTheList(true));
    }
    ASSERT_NO_FATAL_FAILURE(EndTheFile(r.toTheEnd));

    Command(1006);  // back to live TV
    ASSERT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
    EXPECT_EQ(player_->GetAVSourceType(), AV_SOURCE_NET);
    EXPECT_TRUE(PicturesAdvance()) << "no live pictures after the file";
    if (!r.timeShiftBefore) {
      Command(1274);
      ASSERT_EQ(theApp.m_config.m_BuffOn, 1);
    }
    EXPECT_TRUE(std::filesystem::exists(TimeShiftFile()));
    EXPECT_TRUE(PicturesAdvance()) << "no pictures through the store";
    const unsigned at = PlayedAt();
    EXPECT_TRUE(WaitFor([&] { return PlayedAt() >= at + 2; }))
        << "the store's position stands still";

    Command(1274);  // off: live again without the store
    ASSERT_EQ(theApp.m_config.m_BuffOn, 0);
    EXPECT_FALSE(std::filesystem::exists(TimeShiftFile()));
    EXPECT_TRUE(PicturesAdvance()) << "no live pictures after time-shift";
  }
  EXPECT_EQ(Messages(), "");
}

// The play list with local recordings beside live TV, and a box recording
// playing with its position bar, in the program's own style: pictures for
// docs/ (from the screen) and the look check (tests/look/look_shot.h); only
// when either is asked.
TEST_F(FilesRoad, Screenshots) {
  if (!look::Pictures() && !look::Checking()) GTEST_SKIP() << skips::kForPictures;
  auto shot = [&](const char* name) {
    Run(1500);
    QRect area = dlg_->frameGeometry();
    if (playList_->isVisible()) area = area.united(playList_->frameGeometry());
    look::ScreenShot(area.adjusted(-8, -8, 8, 8), QString::fromLatin1(name));
  };
  const std::filesystem::path records = folder_.dir() / "record";
  std::filesystem::create_directories(records);
  for (const char* name : {"AV-261224-201502_000.mp4", "C12-261224-203010_000.mp4", "C12-261225-081500_000.mp4"})
    std::filesystem::copy_file(testmedia::MediaPath(testmedia::kMp4), records / name);
  ServeRecordings(10);
  ASSERT_NO_FATAL_FAILURE(LoggedInToLive());
  Command(1006);  // back: the play list with the local recordings
  ASSERT_TRUE(WaitFor([&] { return playList_->isVisible() && playList_->m_list->GetCount() == 3; }));
  playList_->m_list->SetCurSel(1);
  shot("play-list.png");

  ASSERT_NO_FATAL_FAILURE(ListRecordingsOfTheBox());
  playList_->m_list->SetCurSel(2);
  playList_->PlaySelectedItem();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; }));
  ASSERT_TRUE(WaitFor([&] { return dlg_->m_sliderBuffer->m_nPos >= 6; })) << "the position bar stands still";
  shot("box-recording.png");
}

}  // namespace

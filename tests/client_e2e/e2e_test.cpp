// The whole road in one walk, over the real network and player libraries,
// the decoder plug-ins and the simulated box on loopback: the program logs
// in by itself and shows live pictures, writes the box's channel table,
// tunes from the keypad and the arrow keys, switches to AV and says there is
// no signal, records four seconds into an MP4 that ffprobe accepts, takes a
// snapshot, pauses, seeks and resumes time-shift, plays a local file to its
// end and a recording of the box, returns to the logged-out state when the
// link is lost, and leaves on the exit key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/main_record.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/ui_state.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "player/TZ_AV_Manager.h"
#include "../net/loopback_settings.h"
#include "probe.h"
#include "program_folder.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"
#include "windows_over_libraries.h"

namespace {

namespace fs = std::filesystem;

boxsim::AvMedia Media() {
  boxsim::AvMedia media;
  media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
  media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
  return media;
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ext) out.push_back(it->path());
  return out;
}

class EndToEnd : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    const fs::path bin(CORVANE_BIN_DIR);
    if (fs::exists(bin / "skins")) fs::copy(bin / "skins", folder_.dir() / "skins", fs::copy_options::recursive);
    fs::copy_file(bin / "Setup" / "Language.ini", folder_.setup("Language.ini"));
    for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"}) {
      fs::copy_file(bin / m, folder_.dir() / m);
      ASSERT_EQ(RegisterFilterModule(L".\\" + QString::fromLatin1(m).toStdWString()), 1) << m;
    }
    SetLibraries(nullptr);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.44";
    opt.lan = false;
    opt.boxId = "qxVend";
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(Media(), boxsim::AvStreamOptions{});
    // One recording on the box, one piece that plays 3 s.
    std::vector<boxsim::BoxRecording> recs(1);
    recs[0].pieces.push_back(
        {"AV-261225-1930_00.tzd", 1, 0, testmedia::ReadFileBytes(testmedia::MediaPath(testmedia::kMp4))});
    sim_.firmware.store.SetRecordings(std::move(recs));
    boxsim::BoxPlayOptions po;
    po.realTime = true;
    po.loops = 1;
    sim_.firmware.store.SetPlayMedia(Media(), po);
    StartManagers(LoopbackNetSettings());

    StartFromLiveTvSettings();
    TZ_UI_Config& c = theApp.m_config;
    c.m_nBoxVersionClass = 0;
    c.m_RecordPath = QString::fromStdString((folder_.dir() / "record").string()).toStdWString();
    c.m_SnapPath = QString::fromStdString((folder_.dir() / "snap").string()).toStdWString();
    c.m_snapformat = 1;

    id_ = BoxIdCheckSymbols(L"qxVend");
    boxDir_ = RememberDirectLink(id_, "127.0.0.44", sim_.RtspPort());
    OpenWindows();
  }

  void TearDown() override {
    WindowsOverLibraries::TearDown();
    sim_.Stop();
    theApp.m_nFileListTarget = -1;
  }

  void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(dlg_.get(), static_cast<Qt::Key>(key), mods); }
  void Command(int id) { SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

  boxsim::BoxSim sim_;
  fs::path boxDir_;
};

TEST_F(EndToEnd, TheWholeRoad) {
  TZ_UI_Config& c = theApp.m_config;

  // Automatic login, live pictures, the channel table written.
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login" << Messages();
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2; })) << "no channel table";
  EXPECT_TRUE(fs::exists(boxDir_ / "default.tlb"));

  // The keypad tunes channel 2; Up and Down step; the box reports each.
  ASSERT_TRUE(ClickControl(panel_->m_tvPane, 4029));  // "2"
  ASSERT_TRUE(ClickControl(panel_->m_tvPane, 4039));  // Enter
  ASSERT_TRUE(WaitFor([&] {
    return c.CurChannelName() == L"Two" && c.m_nCurChannel == 1 &&
           panel_->m_tvPane->m_lblNumber->m_strText == QStringLiteral("2");
  })) << "the box did not report channel 2";
  Key(Qt::Key_Up);
  ASSERT_TRUE(WaitFor([&] { return c.CurChannelName() == L"One" && c.m_nCurChannel == 0; })) << "Up";
  Key(Qt::Key_Down);
  ASSERT_TRUE(WaitFor([&] { return c.CurChannelName() == L"Two"; })) << "Down";

  // AV without a signal: the notice comes after 3 s.
  sim_.firmware.settings.SetSignal(0, false);
  Command(32786);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; })) << "no source change";
  EXPECT_FALSE(Shown("IDS_TIP_NO_SIGNAL"));
  EXPECT_TRUE(WaitFor([&] { return Shown("IDS_TIP_NO_SIGNAL"); })) << "no no-signal notice";
  ASSERT_TRUE(PicturesAdvance()) << "no pictures after the source change";

  // Home opens the record menu; instant record for 4 s; End stops.
  prompter_.answers.push_back(32779);
  Key(Qt::Key_Home);
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_CV_RECORD) << Messages();
  Run(4000);
  Key(Qt::Key_End);
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_CV_PLAY);
  const auto mp4s = FilesIn(folder_.dir() / "record", ".mp4");
  ASSERT_EQ(mp4s.size(), 1u);
  EXPECT_EQ(mp4s[0].filename().string().rfind("AV-", 0), 0u) << mp4s[0];
  const probe::Verdict v = probe::FfProbe(mp4s[0].string());
  EXPECT_EQ(v.codecs, (std::vector<std::string>{"h264", "aac"})) << mp4s[0];
  // A recording starts at a key picture, so a loaded machine can lose a
  // second or so of the four.
  EXPECT_GT(v.duration, 2.0);
  EXPECT_LT(v.duration, 6.5);

  // The snapshot key: a JPEG at the stream's size.
  Key(Qt::Key_P);
  EXPECT_FALSE(Shown("TZ_S_EXTRA_SNAP_FAILURE"));
  const auto jpgs = FilesIn(folder_.dir() / "snap", ".jpg");
  ASSERT_EQ(jpgs.size(), 1u);
  const QImage snap(QString::fromStdString(jpgs[0].string()));
  EXPECT_EQ(snap.size(), QSize(720, 576));

  // Time-shift: on, pause, resume behind live, seek back, off.
  Command(1274);
  ASSERT_EQ(c.m_BuffOn, 1);
  // A seek stays 15 one-second nodes behind the writer: enough for one.
  ASSERT_TRUE(WaitFor([&] { return Buffered() >= 18; }, 60)) << Buffered();
  Key(Qt::Key_Space);
  ASSERT_EQ(dlg_->m_bLivePaused, 1);
  Run(1500);
  Key(Qt::Key_Space);
  ASSERT_EQ(dlg_->m_bLivePaused, 0);
  ASSERT_TRUE(PicturesAdvance()) << "no pictures after resuming";
  EXPECT_GE(Buffered(), PlayedAt() + 1) << "resumed at live, not behind it";
  const unsigned before = PlayedAt();
  ASSERT_GE(before, 5u);
  dlg_->m_sliderBuffer->m_nPos = 2;
  SendMessage(dlg_->hwnd(), TZ_UI_MSG_BUFFER_SEEK, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return PlayedAt() + 2 <= before; })) << "the seek did not move the reader back";
  EXPECT_TRUE(PicturesAdvance()) << "no pictures after the seek";
  Command(1274);
  ASSERT_EQ(c.m_BuffOn, 0);

  // A local MP4 plays to its end; back to live.
  dlg_->OnDropFiles({QString::fromStdString(testmedia::MediaPath(testmedia::kMp4)).toStdWString()});
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_FILE_PLAY_L);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_FILE_STOP_L; })) << "the file never ended";
  Command(1006);
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_CV_PLAY);
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures after the file";

  // J lists the box's recordings; the one there plays, then live comes back.
  ASSERT_TRUE(WaitFor([] { return theApp.m_config.m_nBoxVersionClass == 1; })) << "no box information";
  Key(Qt::Key_J);
  ASSERT_TRUE(WaitFor([&] { return dlg_->m_bBoxFileMode == 1 && playList_->m_list->GetCount() == 1; }))
      << "no list of the box's recordings";
  playList_->m_list->SetCurSel(0);
  playList_->PlaySelectedItem();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_BOX_FILE_PLAY; })) << theApp.m_nUIState;
  EXPECT_TRUE(PicturesAdvance()) << "no pictures of the box's recording";
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; })) << "live did not come back";

  // The box drops the link: logged out, with the message.
  sim_.cmd.DropConnections();
  sim_.av.Stop();
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_INIT; })) << theApp.m_nUIState;
  EXPECT_TRUE(Shown("TZ_S_LINK_SHUTDOWN"));
  EXPECT_TRUE(dlg_->LogoShown());

  // X leaves.
  Key(Qt::Key_X);
  EXPECT_FALSE(dlg_->isVisible());
}

}  // namespace

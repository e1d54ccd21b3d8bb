// The main road over the real network and player libraries and the simulated
// box on loopback: the program logs in by itself, decoded pictures arrive,
// the box's channel table is written, Up and Down tune channels the box
// reports back, the source changes to AV, mute, logout; and a link the box
// closes brings the window back to the logged-out state with its message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScreen>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/file_problems.h"
#include "platform/base/file_replace.h"
#include "core/lang_text.h"
#include "core/libraries.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/ui_state.h"
#include "dialogs/notices.h"
#include "platform/base/paths.h"
#include "platform/ui/window.h"
#include "net/TZ_NET_Manager.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/ui/clock.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "core/schedule_table.h"
#include "core/remoter_mapping.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "player/TZ_AV_Manager.h"
#include "../net/closed_port.h"
#include "../net/loopback_settings.h"
#include "program_folder.h"
#include "road_media.h"
#include "windows_over_libraries.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"

namespace {

class MainRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    const std::filesystem::path skins = std::filesystem::path(CORVANE_BIN_DIR) / "skins";
    if (std::filesystem::exists(skins))
      std::filesystem::copy(skins, folder_.dir() / "skins", std::filesystem::copy_options::recursive);
    SetLibraries(nullptr);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.11";
    opt.lan = AsBuilt();  // a first login finds the box on the LAN
    opt.boxId = BoxSymbols();
    ASSERT_TRUE(sim_.Start(opt));
    BeforeStream();
    sim_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});

    TZ_NET_Settings s = LoopbackNetSettings();
    if (AsBuilt()) s.lanBoxPort = sim_.LanPort();
    StartManagers(s);

    StartFromLiveTvSettings();

    id_ = BoxIdCheckSymbols(QString::fromStdString(BoxSymbols()).toStdWString());
    const std::string idText = QString::fromStdWString(id_).toStdString();
    boxDir_ = folder_.dir() / "UserData" / idText;
    if (AsBuilt()) {
      // The folder as the build leaves it: no UserData until start-up makes it.
      std::filesystem::remove_all(folder_.dir() / "UserData");
      PrepareProgramFolder();
    } else {
      RememberDirectLink(id_, "127.0.0.11", sim_.RtspPort());
    }

    OpenWindows();
  }

  void TearDown() override {
    WindowsOverLibraries::TearDown();
    sim_.Stop();
  }

  virtual bool AsBuilt() const { return false; }
  virtual std::string BoxSymbols() const { return "qxVmai"; }
  virtual void BeforeStream() {}
  unsigned PicturesShown() const { return LivePicturesShown(*player_); }

  boxsim::BoxSim sim_;
  std::filesystem::path boxDir_;
};

TEST_F(MainRoad, LiveTvChannelsSourceMuteAndLogout) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return PicturesShown() > 10; })) << "no decoded pictures";
  EXPECT_FALSE(dlg_->LogoShown());

  // The box's table (two channels, ids 1 and 2) arrives and is written.
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2; }));
  EXPECT_EQ(c.m_arrChannels[1].name, L"Two");
  EXPECT_TRUE(std::filesystem::exists(boxDir_ / "default.tlb"));

  // Up and Down: the box is told, and its stream reports the channel.
  for (const auto& [key, delta] : {std::pair{Qt::Key_Up, 1}, std::pair{Qt::Key_Down, -1}}) {
    const int before = c.m_nCurChannel;
    const int next = (before + delta + 2) % 2;
    const auto sent = CountFrames(sim_, DUD_TV_SET_CHANNEL, static_cast<std::uint32_t>(c.m_arrChannels[next].id));
    QTest::keyClick(dlg_.get(), key);
    EXPECT_TRUE(WaitFor([&] {
      return CountFrames(sim_, DUD_TV_SET_CHANNEL, static_cast<std::uint32_t>(c.m_arrChannels[next].id)) > sent;
    })) << "key " << key;
    EXPECT_TRUE(WaitFor([&] { return c.CurChannelName() == c.m_arrChannels[next].name; }))
        << "the stream did not report the channel after key " << key;
  }

  // Source to AV from the menu: the box switches and the window follows.
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32786, BN_CLICKED), 0);
  EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; }));
  const auto asked = sim_.firmware.settings.SourceRequests();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ('C', asked.back().letter);
  const unsigned shown = PicturesShown();
  EXPECT_TRUE(WaitFor([&] { return PicturesShown() > shown + 10; })) << "no pictures after the source change";

  // Mute reaches the player.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1009));
  EXPECT_EQ(c.m_mute, 1);

  // Logout from the main window: state 0, the box sees the logout, the
  // player lets go of the stream.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_FALSE(net_->LoggedIn());
  EXPECT_EQ(AV_SOURCE_NONE, player_->GetAVSourceType());
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_LOGOUT) > 0; }));
  EXPECT_EQ(c.m_mute, 0);
  EXPECT_TRUE(dlg_->LogoShown());
}

// The keypad and the full screen over the real libraries: typing 2 tunes
// the box, whose stream then reports channel 2; the on-screen display names
// it and the channel list marks it. A double click takes the picture to full
// screen, the bar at the bottom mutes, and a second double click brings the
// window back where it was.
TEST_F(MainRoad, KeypadTunesThenFullScreenBarMutes) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2; }));
  // Live TV opens the right panel beside the window.
  ASSERT_TRUE(panel_->isVisible());
  EXPECT_EQ(panel_->pos(), QPoint(dlg_->frameGeometry().right() + 1, dlg_->frameGeometry().top()));

  // The stream reports the first channel, tuned after the table came.
  ASSERT_TRUE(WaitFor([&] { return panel_->m_tvPane->m_lblNumber->m_strText == QStringLiteral("1"); }));
  const auto before = CountFrames(sim_, DUD_TV_SET_CHANNEL, 2);
  ASSERT_TRUE(ClickControl(panel_->m_tvPane, 4029));  // "2"
  ASSERT_TRUE(ClickControl(panel_->m_tvPane, 4039));  // Enter
  EXPECT_TRUE(WaitFor([&] { return CountFrames(sim_, DUD_TV_SET_CHANNEL, 2) > before; }))
      << "the box never saw the tune";
  EXPECT_TRUE(WaitFor([&] {
    return osd_->m_pChannelWnd && osd_->m_pChannelWnd->isVisible() && osd_->m_pChannelWnd->m_strText == L"Two";
  })) << "the on-screen display did not name the channel";
  EXPECT_TRUE(WaitFor([&] { return CRightPanel::MarkedId(panel_->m_chList->m_list) == 2; }));
  EXPECT_EQ(c.CurChannelName(), L"Two");
  EXPECT_EQ(panel_->m_tvPane->m_lblNumber->m_strText, QStringLiteral("2"));

  const QRect window = dlg_->geometry();
  TZ_UI_VideoBox* box = dlg_->m_videoBox;
  ASSERT_NO_FATAL_FAILURE(EnterFullScreenWithBar());
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(bar_->geometry(), QRect(0, screen.height() - 53, screen.width(), 53));
  ASSERT_TRUE(ClickControl(bar_.get(), TZ_UI_FullScreenPane::ID_MUTE));
  EXPECT_EQ(c.m_mute, 1);
  EXPECT_EQ(dlg_->m_btnMute->m_nPosition, 1);
  EXPECT_EQ(osd_->m_pVolumeWnd->m_strText, L"Mute");
  QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
  EXPECT_FALSE(box->m_bFullScreen);
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(dlg_->geometry(), window);
}

// The wheel steps the volume wherever it turns, over the picture as over the
// side panes, and does nothing while muted.
TEST_F(MainRoad, TheWheelActsAlikeOverEveryPane) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(panel_->isVisible());
  auto wheel = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent up(at, w->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &up);
  };
  const std::pair<const char*, QWidget*> panes[] = {
      {"picture", dlg_->m_videoBox}, {"right panel", panel_.get()}, {"keypad", panel_->m_tvPane},
      {"play list", playList_.get()}};
  ASSERT_TRUE(ClickControl(dlg_.get(), 1009));
  ASSERT_EQ(c.m_mute, 1);
  for (const auto& [name, w] : panes) {
    SCOPED_TRACE(name);
    wheel(w);
    EXPECT_EQ(c.m_mute, 1) << "the wheel lifted the mute";
    EXPECT_EQ(c.m_Volume, 400);
  }
  ASSERT_TRUE(ClickControl(dlg_.get(), 1009));
  ASSERT_EQ(c.m_mute, 0);
  int volume = c.m_Volume;
  for (const auto& [name, w] : panes) {
    SCOPED_TRACE(name);
    wheel(w);
    EXPECT_EQ(c.m_Volume, volume + 100);
    volume = c.m_Volume;
  }
}

// A logout and a login in one run: the box's table comes from its file this
// time, and the last channel is marked and named as at the first login.
TEST_F(MainRoad, ALoginAgainMarksAndNamesTheLastChannel) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2 && c.CurChannelName() == L"One"; }));
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  login_->m_editPassword->setText(QStringLiteral("secret"));
  ASSERT_TRUE(ClickControl(login_.get(), 900));
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no second login";
  Run(500);
  EXPECT_EQ(c.CurChannelName(), L"One");
  EXPECT_EQ(CRightPanel::MarkedId(panel_->m_chList->m_list), 1);
  ASSERT_TRUE(osd_->m_pChannelWnd);
  EXPECT_TRUE(osd_->m_pChannelWnd->isVisible());
  EXPECT_EQ(osd_->m_pChannelWnd->m_strText, L"One");
}

// Time-shift belongs to its session: a logout turns it off, and the next
// login starts live with record, source, settings and back at hand.
TEST_F(MainRoad, ALogoutTurnsTimeShiftOff) {
  TZ_UI_Config& c = theApp.m_config;
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return PicturesShown() > 0; })) << "no decoded pictures";
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(1274, BN_CLICKED), 0);
  ASSERT_EQ(c.m_BuffOn, 1);
  ASSERT_FALSE(dlg_->m_btnRecord->isEnabled());
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_EQ(c.m_BuffOn, 0);
  EXPECT_EQ(c.m_bBuffState, 0);
  EXPECT_EQ(dlg_->m_lblBuffer->m_crText, 0xC0C0C0u);

  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  login_->m_editPassword->setText(QStringLiteral("secret"));
  ASSERT_TRUE(ClickControl(login_.get(), 900));
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no second login";
  EXPECT_EQ(c.m_BuffOn, 0);
  EXPECT_TRUE(dlg_->m_btnRecord->isEnabled());
  EXPECT_EQ(dlg_->TitleButton(3)->isEnabled(), c.m_nBoxKind != 0);  // source
  EXPECT_TRUE(dlg_->TitleButton(4)->isEnabled());                   // settings
  EXPECT_TRUE(dlg_->TitleButton(6)->isEnabled());                   // back
}

// The PC schedule over the real libraries: an entry that falls due while
// logged out waits in the schedule (it is missed, not used up) and leaves the
// logged-out window as it was; logged in again, a TV entry records its own
// channel, named after it, and live view comes back at its end.
TEST_F(MainRoad, PcScheduleWaitsForALinkAndNamesItsOwnChannel) {
  TZ_UI_Config& c = theApp.m_config;
  c.m_OSDEnable = 1;  // the channel's name stays over live TV
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  ASSERT_TRUE(WaitFor([&] { return c.m_arrChannels.size() == 2 && c.CurChannelName() == L"One"; }));
  const std::filesystem::path records = folder_.dir() / "record";
  c.m_RecordPath = QString::fromStdString(records.string()).toStdWString();
  FixedClock clock(1767290400);  // 1 January 2026, 18:00 UTC
  SetClock(&clock);
  auto entry = [&](int channel) {
    SCHEDULE_ENTRY e;
    e.startTime = clock.Now() + 5;
    e.id = static_cast<std::int32_t>(e.startTime);
    e.lengthMinutes = 1;
    e.channel = channel;
    return e;
  };
  auto stored = [] {
    TZ_ScheduleTable t;
    t.Load();
    return t.m_entries.size();
  };

  // Logged out when the entry falls due.
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  c.m_schedule.AddEntry(entry(2));
  ASSERT_EQ(c.m_schedule.Save(), 1);
  const std::size_t asked = CountFrames(sim_, DUD_OTHER_SET_SOURCE);
  timers_.advance(15000);
  EXPECT_EQ(c.m_bScheduleRecording, 0);
  EXPECT_EQ(c.m_schedule.m_entries.size(), 1u) << "the entry was used up";
  EXPECT_EQ(stored(), 1u);
  timers_.advance(61000);
  Run(300);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_TRUE(dlg_->m_lblStatus->m_strText.isEmpty()) << dlg_->m_lblStatus->m_strText.toStdString();
  EXPECT_FALSE(dlg_->m_btnRecord->isEnabled());
  EXPECT_FALSE(dlg_->TitleButton(3)->isEnabled());
  EXPECT_EQ(CountFrames(sim_, DUD_OTHER_SET_SOURCE), asked);
  EXPECT_FALSE(std::filesystem::exists(records) && !std::filesystem::is_empty(records));

  // Its time has passed: logged in again, nothing of it starts.
  clock.advance(120);
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  login_->m_editPassword->setText(QStringLiteral("secret"));
  ASSERT_TRUE(ClickControl(login_.get(), 900));
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login";
  ASSERT_TRUE(WaitFor([&] { return c.CurChannelName() == L"One"; }));
  timers_.advance(15000);
  EXPECT_EQ(c.m_bScheduleRecording, 0);
  EXPECT_EQ(stored(), 1u) << "a missed entry stays in the schedule";

  // A TV entry for channel 2 while the AV input is on: the box switches to
  // TV (its stream then reports TV, and channel 2), and the recording is
  // named after channel 2.
  SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(32786, BN_CLICKED), 0);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; })) << "no AV";
  c.m_schedule.AddEntry(entry(2));
  timers_.advance(15000);
  ASSERT_EQ(c.m_bScheduleRecording, 1);
  ASSERT_TRUE(WaitFor([&] {
    return theApp.m_nUIState == UI_STATE_SCHEDULE_RECORD && dlg_->m_btnRecord->m_nPosition == 1;
  })) << "no scheduled recording: state " << theApp.m_nUIState;
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(records)) names.push_back(f.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  // Under its working name while it is written.
  ASSERT_TRUE(IsWorkingName(names[0], kRecordingMark)) << names[0];
  EXPECT_EQ(FinalNameOf(names[0], kRecordingMark).string().substr(0, 4), "C02-") << names[0];
  EXPECT_TRUE(WaitFor([&] { return c.CurChannelName() == L"Two"; }));
  // The box's stream reports its new input, here once the recording runs
  // (it may come before or after the box's answer): the window goes on
  // recording.
  SendMessage(dlg_->hwnd(), TZ_UI_MSG_VIDEO_SOURCE, 2, 0);
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_SCHEDULE_RECORD);
  // Over the picture the recording's mark and running time, as "Record now"
  // shows them, not the channel the box reported meanwhile.
  ASSERT_TRUE(osd_->m_pRecordWnd && osd_->m_pChannelWnd);
  EXPECT_TRUE(osd_->m_pRecordWnd->isVisible()) << "no recording mark";
  EXPECT_FALSE(osd_->m_pChannelWnd->isVisible()) << "the channel's name over the recording";
  timers_.advance(1000);
  const int t = dlg_->m_nRecordSeconds;
  EXPECT_GT(t, 0);
  EXPECT_EQ(osd_->m_pRecordWnd->m_strText,
            QString::asprintf("%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60).toStdWString());
  timers_.advance(60000);
  EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "state " << theApp.m_nUIState;
  // Its end brings the name back.
  EXPECT_FALSE(osd_->m_pRecordWnd->isVisible());
  EXPECT_TRUE(osd_->m_pChannelWnd->isVisible());
  EXPECT_EQ(osd_->m_pChannelWnd->m_strText, L"Two");
  EXPECT_EQ(dlg_->m_btnRecord->m_nPosition, 0);
  EXPECT_EQ(stored(), 1u) << "the entry that ran is used up, the missed one stays";
  SetClock(nullptr);
}

TEST_F(MainRoad, LinkClosedByTheBoxReturnsToLoggedOut) {
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; }));
  ASSERT_TRUE(WaitFor([&] { return PicturesShown() > 0; }));
  sim_.cmd.DropConnections();
  sim_.av.Stop();
  EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_INIT; })) << "still in state " << theApp.m_nUIState;
  EXPECT_TRUE(WaitFor([&] { return Shown("TZ_S_LINK_SHUTDOWN"); }));
  EXPECT_EQ(AV_SOURCE_NONE, player_->GetAVSourceType());
  EXPECT_TRUE(dlg_->LogoShown());
  EXPECT_TRUE(login_->isVisible());
}

// A program folder laid out as the build leaves it (no UserData folder):
// the first login of a box finds it on the LAN, and its link and channel
// table are written for the next time.
class MainRoadAsBuilt : public MainRoad {
 protected:
  bool AsBuilt() const override { return true; }
};

TEST_F(MainRoadAsBuilt, FirstLoginWritesTheBoxHistoryAndChannelTable) {
  ASSERT_TRUE(std::filesystem::is_directory(folder_.dir() / "UserData"));
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login";
  ASSERT_TRUE(WaitFor([] { return theApp.m_config.m_arrChannels.size() == 2; }));
  const std::string history = ProgramFolderFixture::read(boxDir_ / "history.ini");
  EXPECT_NE(history.find("LinkTypeFlag=1"), std::string::npos) << history;
  EXPECT_NE(history.find("[Last Config]"), std::string::npos) << history;
  EXPECT_NE(history.find("Table="), std::string::npos) << history;
  const std::string table = ProgramFolderFixture::read(boxDir_ / "default.tlb");
  EXPECT_NE(table.find("Two"), std::string::npos) << table;
}

// A box with TV and AV inputs whose picture comes from its AV input while
// its login answer still names TV: the stream's first frames say AV in the
// middle of the login.
class MainRoadOnAv : public MainRoad {
 protected:
  std::string BoxSymbols() const override { return "qxGmai"; }
  void BeforeStream() override { sim_.av.SetSource(0); }
  std::size_t Count(DUD_CMD cmd) const { return CountFrames(sim_, cmd); }
};

TEST_F(MainRoadOnAv, EveryLoginEndsInTheBoxsInput) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "login typed into the pane" : "automatic login");
    const std::size_t picture = Count(DUD_OTHER_SET_VP_PARAM), format = Count(DUD_OTHER_SET_AV_FORMAT);
    std::filesystem::remove(folder_.setup("userec.urc"));
    if (typed) {
      ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // log out
      ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
      ASSERT_TRUE(ClickControl(dlg_.get(), 1005));  // the login pane
      ASSERT_TRUE(login_->isVisible());
      login_->m_editPassword->setText(QStringLiteral("secret"));
      ASSERT_TRUE(ClickControl(login_.get(), 900));
    }
    EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; }))
        << "the login stopped in state " << theApp.m_nUIState;
    // The login's last steps reached the box and the files.
    EXPECT_TRUE(WaitFor([&] { return Count(DUD_OTHER_SET_VP_PARAM) > picture; })) << "no picture values";
    EXPECT_TRUE(WaitFor([&] { return Count(DUD_OTHER_SET_AV_FORMAT) > format; })) << "no A/V format";
    EXPECT_NE(ProgramFolderFixture::read(boxDir_ / "history.ini").find("LinkTypeFlag="), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder_.setup("userec.urc")));
    EXPECT_FALSE(login_->isVisible());
    EXPECT_FALSE(login_->Connecting());
    EXPECT_TRUE(login_->m_btnLogin->isEnabled());
    EXPECT_EQ(theApp.m_config.m_nSelectedSource, 1);
    EXPECT_TRUE(PicturesAdvance()) << "no pictures";
  }
}

}  // namespace

namespace {

// An IR table of one profile with one learned key.
std::vector<std::uint8_t> OneProfileTable(const std::string& name) {
  std::vector<std::uint8_t> t(3 + name.size());
  t[0] = 0x0A;
  t[1] = 1;
  t[2] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), t.begin() + 3);
  t.push_back(1);
  const std::vector<std::uint8_t> key = boxsim::BoxIr::RecordFor(name, 1);
  t.insert(t.end(), key.begin(), key.end());
  return t;
}

// Two boxes in one run, each with its own IR profile and channel table: the
// first logged in to by its remembered link, the second then for the first
// time (found on the LAN, no folder of its own yet). Each box's files hold
// only its own profiles and table.
class TwoBoxes : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWithProgramFiles());
    const struct {
      boxsim::BoxSim* sim;
      const char* symbols;
      const char* address;
      bool lan;
      const char* profile;
      const char* table;
    } boxes[] = {{&a_, "qxGira", "127.0.0.31", false, "ProfileOfA", "TableOfA"},
                 {&b_, "qxGirb", "127.0.0.32", true, "ProfileOfB", "TableOfB"}};
    for (const auto& b : boxes) {
      boxsim::BoxSimOptions opt;
      opt.address = b.address;
      opt.lan = b.lan;
      opt.boxId = b.symbols;
      ASSERT_TRUE(b.sim->Start(opt));
      b.sim->av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
      ASSERT_TRUE(b.sim->firmware.ir.KeepUpload(OneProfileTable(b.profile)));
      b.sim->firmware.tv.SetTable(boxsim::MakeChannelTable(b.table, {{1, 1700}, {2, 2868}}));
    }
    TZ_NET_Settings s = LoopbackNetSettings();
    s.lanBoxPort = b_.LanPort();
    StartManagers(s);
    StartFromLiveTvSettings();
    idA_ = BoxIdCheckSymbols(L"qxGira");
    idB_ = BoxIdCheckSymbols(L"qxGirb");
    id_ = idA_;
    RememberDirectLink(idA_, "127.0.0.31", a_.RtspPort());
    OpenWindows();
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    a_.Stop();
    b_.Stop();
  }
  std::filesystem::path Folder(const std::wstring& id) const {
    return folder_.dir() / "UserData" / QString::fromStdWString(id).toStdString();
  }
  std::filesystem::path Profiles(const std::wstring& id) const {
    return Folder(id) / (QString::fromStdWString(id).toStdString() + ".rpl");
  }
  static bool Holds(const std::filesystem::path& rpl, const wchar_t* profile) {
    IRProfileSet set;
    return set.Load(WideFromPath(rpl)) == 1 && set.HasProfile(profile) == 1;
  }
  static std::string TableName(const std::filesystem::path& tlb) {
    const std::string text = ProgramFolderFixture::read(tlb);
    const auto at = text.find("Table Name=");
    return at == std::string::npos ? std::string() : text.substr(at + 11, text.find_first_of("\r\n", at) - at - 11);
  }
  bool LoggedInTo(boxsim::BoxSim& sim) {
    return WaitFor([&] {
      return theApp.m_nUIState == UI_STATE_TV_PLAY && CountFrames(sim, DUD_RM_GET_TABLE) > 0 &&
             std::filesystem::exists(Folder(theApp.m_strLoginID) / "default.tlb");
    });
  }

  boxsim::BoxSim a_, b_;
  std::wstring idA_, idB_;
};

TEST_F(TwoBoxes, EachBoxsProfilesAndTableStayInItsOwnFiles) {
  ASSERT_TRUE(LoggedInTo(a_)) << "no login to the first box: state " << theApp.m_nUIState << Messages();
  ASSERT_TRUE(WaitFor([&] { return Holds(Profiles(idA_), L"ProfileOfA"); })) << "the first box's profiles";
  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  ASSERT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  ASSERT_FALSE(std::filesystem::exists(Folder(idB_)));

  ASSERT_TRUE(ClickControl(dlg_.get(), 1005));
  login_->m_combo->setEditText(QString::fromStdWString(idB_));
  login_->m_editPassword->setText(QStringLiteral("secret"));
  ASSERT_TRUE(ClickControl(login_.get(), 900));
  ASSERT_TRUE(LoggedInTo(b_)) << "no login to the second box: state " << theApp.m_nUIState << Messages();
  EXPECT_EQ(theApp.m_strLoginID, idB_);
  EXPECT_TRUE(WaitFor([&] { return Holds(Profiles(idB_), L"ProfileOfB"); })) << "the second box's profiles";
  Run(500);
  EXPECT_FALSE(Holds(Profiles(idB_), L"ProfileOfA")) << "the first box's profile in the second's file";
  EXPECT_FALSE(Holds(Profiles(idA_), L"ProfileOfB")) << "the second box's profile in the first's file";
  EXPECT_TRUE(Holds(Profiles(idA_), L"ProfileOfA"));
  EXPECT_EQ(TableName(Folder(idA_) / "default.tlb"), "TableOfA");
  EXPECT_EQ(TableName(Folder(idB_) / "default.tlb"), "TableOfB");
}

}  // namespace

namespace {

// A damaged file of the box's, found at login: the box's channel list or its
// remote control profiles. Kept aside as .bad with what it held, told once,
// and a new file written from what the box sends.
struct DamagedFile {
  const char* what;
  bool profiles;  // the .rpl file, else the channel list
  std::string bytes;
};

void PrintTo(const DamagedFile& d, std::ostream* os) { *os << d.what; }

std::string WithoutLineEnds(std::string text) {
  for (char& c : text) c = c == '\n' ? '\0' : c;
  return text;
}

std::string ProfilesCutShort() {
  IRProfileSet set;
  set.NewProfile(L"Mine", 1);
  set.GetProfile(L"Mine").m_keys[0] = {kIRFirstKeyId, 1, {}};
  const std::vector<std::uint8_t> bytes = set.SaveBytes();
  return std::string(bytes.begin(), bytes.end() - 100);
}

class DamagedBoxFiles : public WindowsOverLibraries, public ::testing::WithParamInterface<DamagedFile> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWithProgramFiles());
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.33";
    opt.lan = false;
    opt.boxId = "qxGdmg";
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
    ASSERT_TRUE(sim_.firmware.ir.KeepUpload(OneProfileTable("FromTheBox")));
    sim_.firmware.tv.SetTable(boxsim::MakeChannelTable("FromTheBox", {{1, 1700}, {2, 2868}}));
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    id_ = BoxIdCheckSymbols(L"qxGdmg");
    dir_ = RememberDirectLink(id_, "127.0.0.33", sim_.RtspPort());
    file_ = dir_ / (GetParam().profiles ? QString::fromStdWString(id_).toStdString() + ".rpl" : "default.tlb");
    std::ofstream(dir_ / "history.ini", std::ios::app) << "[Channel Table]\nTable=" << (dir_ / "default.tlb").string()
                                                      << "\n";
    folder_.write(file_, GetParam().bytes);
    ResetFileProblems();
    OpenWindows();
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    sim_.Stop();
  }
  // What the box sent is in the new file.
  bool Rewritten() const {
    if (!GetParam().profiles) {
      const std::string text = ProgramFolderFixture::read(file_);
      return text.find("Table Name=FromTheBox") != std::string::npos;
    }
    IRProfileSet set;
    return set.Load(WideFromPath(file_)) == 1 && set.HasProfile(L"FromTheBox") == 1;
  }
  int Told(const char* key) const {
    int n = 0;
    for (const PromptRecord& r : prompter_.messages()) n += r.key == key;
    return n;
  }

  boxsim::BoxSim sim_;
  std::filesystem::path dir_, file_;
};

TEST_P(DamagedBoxFiles, AreKeptAsideToldOnceAndWrittenAnew) {
  const char* key = GetParam().profiles ? "TZ_S_PROFILES_DAMAGED" : "TZ_S_TABLE_DAMAGED";
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no login" << Messages();
  ASSERT_TRUE(WaitFor([&] { return Rewritten(); })) << "no new file from the box" << Messages();
  Run(500);  // nothing more comes
  std::filesystem::path kept = file_;
  kept += ".bad";
  EXPECT_TRUE(ProgramFolderFixture::read(kept) == GetParam().bytes) << kept << " does not hold the damaged file";
  EXPECT_EQ(Told(key), 1) << Messages();
  for (const PromptRecord& r : prompter_.messages()) {
    if (r.key != key) continue;
    EXPECT_NE(r.text.find(WideFromPath(kept)), std::wstring::npos) << WideToUtf8(r.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedBoxFiles,
    ::testing::Values(
        DamagedFile{"ListThatIsNoText", false, WithoutLineEnds("[Table Info]\nCount=1\n[C0]\nName=Mine\nId=5\n")},
        DamagedFile{"ListThatLostAnEntry", false,
                    "[Table Info]\nCount=2\nTable Name=Mine\n[C0]\nName=Kept\nId=5\nFreq=1800\nIs_fav=1\n"},
        DamagedFile{"ProfilesCutShort", true, ProfilesCutShort()},
        DamagedFile{"ProfilesOfNoFormat", true, std::string(64, 'A')}),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.what); });

// A box with no channels asks whether to scan. The link lost while the
// question is open ends it: no settings open for a session that is over.
class MainRoadNoChannels : public MainRoad {
 protected:
  void BeforeStream() override { sim_.firmware.tv.SetTable(boxsim::MakeChannelTable("None", {})); }
};

// Scripted prompts, but the question about a scan is a real message box.
struct RealScanQuestion : ScriptedPrompter {
  int MessageBox(QWidget* parent, const std::wstring& text, const std::wstring& caption, UINT type,
                 const std::string& key) override {
    const int scripted = ScriptedPrompter::MessageBox(parent, text, caption, type, key);
    return key == "TZ_S_CHNL_IS_EMPTY" ? QtDialogs().MessageBox(parent, text, caption, type, key) : scripted;
  }
};

TEST_F(MainRoadNoChannels, TheLinkLostEndsTheQuestionAboutAScan) {
  RealScanQuestion prompts;
  SetPrompter(&prompts);
  bool asked = false, stayed = false;
  std::chrono::steady_clock::time_point droppedAt;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    timers_.advance(20);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->text().toStdWString() != LangText("TZ_S_CHNL_IS_EMPTY")) return;
    if (!asked) {
      asked = true;
      droppedAt = std::chrono::steady_clock::now();
      sim_.cmd.DropConnections();
      sim_.av.Stop();
    } else if (std::chrono::steady_clock::now() - droppedAt > std::chrono::seconds(10)) {
      // Only for the fault: the user answers the question that stayed.
      stayed = true;
      box->button(QMessageBox::Yes)->click();
    }
  });
  watch.start();
  const bool done = WaitFor([&] { return asked && theApp.m_nUIState == UI_STATE_INIT && !QApplication::activeModalWidget(); }, 60);
  watch.stop();
  SetPrompter(&prompter_);
  ASSERT_TRUE(asked) << "no question about a scan";
  EXPECT_TRUE(done) << "still in state " << theApp.m_nUIState;
  EXPECT_FALSE(stayed) << "the question stayed after the link was lost";
  bool linkTold = false;
  for (const PromptRecord& r : prompts.records) {
    EXPECT_NE(r.dialog, "TZ_UI_Set_Sheet") << "the settings opened after the link was lost";
    linkTold |= r.key == "TZ_S_LINK_SHUTDOWN";
  }
  EXPECT_TRUE(linkTold);
}

}  // namespace

namespace {

// A box that cannot be reached: nothing answers at its address, on the LAN
// or at the relay servers (all on loopback). The login pane shows that it is
// connecting, the failure message comes when the attempts end, and closing
// the window while connecting cancels the login without any dialog.
class Unreachable : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    StartApp();
    prompter_.onModal = [this](QDialog* d) -> std::optional<int> {
      auto* e = dynamic_cast<TZ_UI_ErrorInfoDlg*>(d);
      shown_.push_back(e && e->m_strKey ? e->m_strKey : d->objectName().toStdString());
      return IDOK;
    };

    // Relay servers at a loopback address whose port is held but never answers.
    silent_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000039);  // 127.0.0.57
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(silent_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(silent_, reinterpret_cast<sockaddr*>(&a), &n), 0);
    TZ_NET_Settings s = LoopbackNetSettings();
    s.lanBoxPort = ClosedPort();
    s.relayHost1 = s.relayHost2 = s.relayHost3 = "127.0.0.57";
    TZ_NET_RelaySettings& r = s.relay;
    r.lookupPort = r.boxQueryPort = r.registerPort = r.serverQueryPort = ntohs(a.sin_port);
    r.boxQuerySpread = r.registerSpread = r.serverQuerySpread = 1;
    r.tries = 2;
    r.switchAfterTries = 1;
    r.lookupWaitUs = r.noticeWaitUs = r.boxQueryWaitUs = r.registerWaitUs = r.serverQueryWaitUs =
        r.failureNoticeWaitUs = 200000;
    r.registerPasses = 1;
    r.serverWaitMs = r.serverQueryPauseMs = r.noticePauseMs = 20;
    r.configureIni = (folder_.dir() / "configure.ini").string();
    s.configureIni = r.configureIni;
    StartManagers(s);

    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_DLink = 0;
    c.m_AutoLogin = 1;
    theApp.m_nUIState = UI_STATE_INIT;
    id_ = BoxIdCheckSymbols(L"qxVnet");
    const auto box = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(box);
    folder_.write(box / "history.ini", "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.11\nPort=" +
                                           std::to_string(ClosedPort()) + "\nFlag=0\n");
    OpenWindows();
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    if (silent_ >= 0) ::close(silent_);
  }

  int silent_ = -1;
  std::vector<std::string> shown_;
};

TEST_F(Unreachable, ConnectingThenTheFailureMessageAndCloseCancels) {
  // The automatic login: the pane stays up and shows it is connecting.
  ASSERT_TRUE(WaitFor([&] { return login_->Connecting() || !shown_.empty(); }));
  ASSERT_TRUE(shown_.empty()) << shown_[0];
  EXPECT_TRUE(login_->isVisible());
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_LOGIN);
  EXPECT_TRUE(dlg_->LogoShown());

  // Direct link refused, nothing on the LAN, no relay answer: the message of
  // the relay's failure, and the pane ready for another try.
  ASSERT_TRUE(WaitFor([&] { return !shown_.empty(); }, 120)) << "no failure message";
  EXPECT_EQ(shown_, std::vector<std::string>{"TZ_S_LOGIN_ERR_SERVER_FAIL"});
  EXPECT_FALSE(login_->Connecting());
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
  EXPECT_TRUE(login_->m_btnLogin->isEnabled());
  EXPECT_TRUE(dlg_->LogoShown());

  // Another try, and the window closed while it connects: the login is
  // cancelled and nothing is reported over the closed window.
  shown_.clear();
  login_->OnLogin();
  ASSERT_TRUE(login_->Connecting());
  dlg_->reject();
  EXPECT_FALSE(dlg_->isVisible());
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    timers_.advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(prompter_.messages().empty());
  EXPECT_FALSE(net_->LoggedIn());
}

}  // namespace

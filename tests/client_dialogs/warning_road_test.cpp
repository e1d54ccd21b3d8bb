// The box's recording warning over the real libraries and the simulated box:
// the box pushes it, the main window opens the dialog, and each way of
// answering reaches the box once (40 virtual seconds, button 1, Escape).
#include <QLabel>
#include <QTest>

#include "core/login_dialog.h"
#include "core/ui_state.h"
#include "core/user_data.h"
#include "dialog_env.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/box_record_warn.h"
#include "net/boxid.h"
#include "net/dud.h"
#include "platform/ui/commands.h"
#include "sim/box_sim.h"
#include "testmedia/testmedia.h"
#include "windows_over_libraries.h"
#include "core/libraries.h"
#include "loopback_settings.h"

namespace {

// Runs the recording warning end to end: a simulated box pushes it over loopback, the main window
// opens the dialog, and the answer is read back from the box's own store. SetUp starts the box and
// the client, and waits for the automatic login, so each test begins logged in and watching. Warn
// pushes the task and runs the test's answer inside the modal dialog. Dialog timers follow the
// virtual clock, while network results arrive in their own time and are awaited with WaitFor.
class WarningRoad : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    StartApp();
    SetLibraries(nullptr);
    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.26";
    opt.lan = false;
    opt.boxId = "qxVmai";
    ASSERT_TRUE(sim_.Start(opt));
    boxsim::AvMedia media;
    media.video = testmedia::AccessUnitsOf(testmedia::MediaPath(testmedia::kVideo720));
    media.audio = testmedia::AdtsFramesOf(testmedia::MediaPath(testmedia::kAudioAac));
    sim_.av.StartStream(media, boxsim::AvStreamOptions{});
    StartManagers(LoopbackNetSettings());
    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_strlanguage = L"English";
    c.m_arrChannels.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 2;
    c.m_AutoLogin = 1;
    theApp.m_nUIState = UI_STATE_INIT;
    id_ = BoxIdCheckSymbols(L"qxVmai");
    const auto boxDir = folder_.dir() / "UserData" / QString::fromStdWString(id_).toStdString();
    std::filesystem::create_directories(boxDir);
    // The saved address and port lead the automatic login to the simulated box, so this file must
    // exist before the windows open.
    folder_.write(boxDir / "history.ini", "[Last Config]\nLinkTypeFlag=1\nIP=127.0.0.26\nPort=" +
                                              std::to_string(sim_.RtspPort()) + "\nFlag=1\n");
    OpenWindows();
    ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << "no automatic login";
  }
  void TearDown() override {
    theApp.m_config.m_bTransferActive = 0;
    theApp.m_dlgTranFilePro.reset();
    WindowsOverLibraries::TearDown();
    // The box stops last, so the windows and the network side can still close against a live peer.
    sim_.Stop();
  }
  std::size_t Frames(DUD_CMD cmd) {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& f : sim_.cmd.Frames()) n += f.header.cmd == cmd;
    return n;
  }
  // The box warns; `answer` drives the dialog the main window opens.
  void Warn(std::function<int(TZ_UI_BoxRecord_Warn&)> answer) {
    opened_ = false;
    // The hook sees each modal dialog; those of another type get no answer from it. The answer is
    // captured by value because the hook runs later.
    prompter_.onModal = [this, answer](QDialog* d) -> std::optional<int> {
      auto* warn = dynamic_cast<TZ_UI_BoxRecord_Warn*>(d);
      if (!warn) return std::nullopt;
      opened_ = true;
      // Kept for the test to check after the dialog has closed.
      task_ = warn->m_pTask;
      return answer(*warn);
    };
    BoxRecTask t = MakeTask(5, "2012:01:31:20:30", "2012:01:31:21:30");
    std::strcpy(t.fileName, "C05-120131-2030");
    boxsim::BoxTask raw;
    std::memcpy(raw.data(), &t, raw.size());
    ASSERT_TRUE(boxsim::PushRecordingWarning(sim_.cmd, raw));
    ASSERT_TRUE(WaitFor([&] { return opened_; })) << "no warning opened";
  }

  boxsim::BoxSim sim_;
  bool opened_ = false;
  std::optional<BoxRecTask> task_;
};

}  // namespace

TEST_F(WarningRoad, UnansweredLetsTheBoxRecordAndLogsOut) {
  theApp.m_dlgTranFilePro = std::make_unique<TZ_UI_TranFilePro>();
  // 99 is a mark: only the warning ending the running transfer can turn it into the 0 checked
  // below.
  theApp.m_dlgTranFilePro->setResult(99);
  theApp.m_config.m_bTransferActive = 1;
  Warn([this](TZ_UI_BoxRecord_Warn& w) {
    EXPECT_EQ(timers_.period(HandleFromObject(&w), TZ_UI_BoxRecord_Warn::kAnswerTimer), 40000u);
    EXPECT_EQ(FindControlAs<QLabel>(&w, 1205)->text(), "C05-120131-2030");
    EXPECT_FALSE(FindControl(&w, 1205)->isVisibleTo(&w));
    // One millisecond short of the 40,000 period nothing may happen; the next one brings the
    // answer.
    timers_.advance(39999);
    EXPECT_EQ(w.result(), 0);
    timers_.advance(1);
    // Clicks after the answer change nothing.
    ClickControl(&w, 1);
    // The logout follows the answer after a delay, so time has to move on while the dialog still
    // exists.
    timers_.advance(TZ_UI_BoxRecord_Warn::kLogoutMs);
    return w.result();
  });
  ASSERT_TRUE(task_.has_value());
  EXPECT_TRUE(WaitFor([&] { return sim_.firmware.store.WarningAnswers().size() == 1; }));
  // The box gets 2 when it may record and 1 when the user cancels the recording.
  EXPECT_EQ(sim_.firmware.store.WarningAnswers(), std::vector<std::uint32_t>{2});
  EXPECT_EQ(theApp.m_dlgTranFilePro->result(), 0);
  EXPECT_TRUE(WaitFor([&] { return Frames(DUD_LOGOUT) == 1; })) << "the box saw no logout";
  EXPECT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_INIT; }));
}

TEST_F(WarningRoad, CancelKeepsWatching) {
  Warn([](TZ_UI_BoxRecord_Warn& w) {
    ClickControl(&w, 1);
    return w.result();
  });
  EXPECT_TRUE(WaitFor([&] { return sim_.firmware.store.WarningAnswers().size() == 1; }));
  EXPECT_EQ(sim_.firmware.store.WarningAnswers(), std::vector<std::uint32_t>{1});
  // Runs well past the 40 seconds, so an answer timer left running would send a second answer or
  // log out.
  timers_.advance(60000);
  QCoreApplication::processEvents();
  EXPECT_EQ(sim_.firmware.store.WarningAnswers().size(), 1u);
  EXPECT_EQ(Frames(DUD_LOGOUT), 0u);
  EXPECT_TRUE(net_->LoggedIn());
  EXPECT_EQ(theApp.m_nUIState, UI_STATE_TV_PLAY);
}

TEST_F(WarningRoad, EscapeLetsTheBoxRecord) {
  Warn([this](TZ_UI_BoxRecord_Warn& w) {
    w.show();
    // Escape takes the same road as silence, answer 2 and a logout, without waiting for the 40
    // seconds.
    QTest::keyClick(&w, Qt::Key_Escape);
    timers_.advance(TZ_UI_BoxRecord_Warn::kLogoutMs);
    return w.result();
  });
  EXPECT_TRUE(WaitFor([&] { return sim_.firmware.store.WarningAnswers().size() == 1; }));
  EXPECT_EQ(sim_.firmware.store.WarningAnswers(), std::vector<std::uint32_t>{2});
  EXPECT_TRUE(WaitFor([&] { return Frames(DUD_LOGOUT) == 1; }));
}

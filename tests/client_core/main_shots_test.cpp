// The main window and everything it opens by itself, over the real libraries
// and the simulated box, in the program's own style: the login pane idle and
// connecting, a box that does not answer, live TV with the right panel's
// three pages, the popup menu and the record menu, the on-screen display,
// full screen with its control bar, AV, and the idle picture after a logout.
// Pictures for docs/ and the look check (tests/look/look_shot.h); the
// message boxes and menus are shown for real by the look prompter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/app_style.h"
#include "core/libraries.h"
#include "core/right_panel.h"
#include "core/ui_state.h"
#include "core/video_box.h"
#include "look_prompter.h"
#include "look_shot.h"
#include "net/boxid.h"
#include "platform/ui/commands.h"
#include "road_media.h"
#include "shot_language.h"
#include "windows_over_libraries.h"
#include "../net/loopback_settings.h"
#include "../support/skips.h"

namespace {

// A box address that takes the connection and never answers.
class SilentBox {
 public:
  SilentBox() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentBox() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class MainShots : public WindowsOverLibraries {
 protected:
  void SetUp() override {
    if (!look::Pictures() && !look::Checking()) GTEST_SKIP() << skips::kForPictures;
    ASSERT_NO_FATAL_FAILURE(StartWithProgramFiles());
    // As the program starts: its style before any window.
    ApplyAppStyle(*qApp);
    // The program's bitmaps too (the idle picture's logo).
    std::filesystem::copy(std::filesystem::path(CORVANE_BIN_DIR) / "res", folder_.dir() / "res",
                          std::filesystem::copy_options::recursive);
    SetPrompter(&look_);

    boxsim::BoxSimOptions opt;
    opt.address = "127.0.0.31";
    opt.lan = false;
    opt.boxId = "qxGdem";  // TV and AV
    ASSERT_TRUE(sim_.Start(opt));
    sim_.av.StartStream(RoadMedia(), boxsim::AvStreamOptions{});
    StartManagers(LoopbackNetSettings());
    StartFromLiveTvSettings();
    UseShotLanguage();
    theApp.m_config.m_AutoLogin = 0;
    id_ = BoxIdCheckSymbols(L"qxGdem");
    // First the address the user gave leads nowhere.
    boxDir_ = RememberDirectLink(id_, "127.0.0.1", silent_->port());
    folder_.write(boxDir_ / "history.ini", "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=127.0.0.1\nSpecifyRtspPort=" +
                                                std::to_string(silent_->port()) + "\n");
    look_.around = [this] { return dlg_->frameGeometry(); };
    look_.showModals = true;
    look_.pictures = {{"TZ_UI_ErrorInfoDlg", QStringLiteral("box-off")}};
    OpenWindows();
    dlg_->move(40, 40);
  }
  void TearDown() override {
    WindowsOverLibraries::TearDown();
    SetPrompter(nullptr);
    sim_.Stop();
  }
  // The message keys the look prompter was asked for.
  std::string Asked() const {
    std::string out;
    for (const PromptRecord& r : look_.messages()) out += " [" + r.key + "]";
    return out;
  }
  bool Ran(const char* dialog) const {
    for (const PromptRecord& r : look_.records)
      if (r.kind == PromptRecord::Modal && r.dialog == dialog) return true;
    return false;
  }
  void Command(int id) { SendMessage(dlg_->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  // The main window and the panes beside it, from the screen.
  void Shot(const char* name) {
    Run(300);
    QRect area = dlg_->frameGeometry();
    for (QWidget* pane : {static_cast<QWidget*>(panel_.get()), static_cast<QWidget*>(login_.get())})
      if (pane->isVisible()) area = area.united(pane->frameGeometry());
    look::ScreenShot(area, QString::fromLatin1(name));
  }
  // Only the look check: no picture.
  void Look(const char* scene) {
    Run(300);
    look::Check(QString::fromLatin1(scene));
  }

  std::optional<SilentBox> silent_{std::in_place};
  LookPrompter look_;
  boxsim::BoxSim sim_;
  std::filesystem::path boxDir_;
};

TEST_F(MainShots, TheMainWindowAndWhatItOpens) {
  ASSERT_TRUE(WaitFor([&] { return login_->isVisible(); })) << "no login pane";
  Shot("login");

  // A box that does not answer: connecting, then the message.
  login_->m_editPassword->setText(QStringLiteral("123456"));
  login_->OnLogin();  // its button
  ASSERT_TRUE(WaitFor([&] { return login_->Connecting(); })) << Asked();
  Run(600);
  Shot("connecting");
  silent_.reset();  // the address now refuses: the attempts end sooner
  ASSERT_TRUE(WaitFor([&] { return Ran("TZ_UI_ErrorInfoDlg"); }, 120)) << Asked();
  ASSERT_TRUE(WaitFor([&] { return !login_->Connecting(); }));

  // The box itself: live TV with the channel list beside it.
  folder_.write(boxDir_ / "history.ini", "[Last Config]\nLinkTypeFlag=2\nSpecifyIP=127.0.0.31\nSpecifyRtspPort=" +
                                             std::to_string(sim_.RtspPort()) + "\n");
  login_->OnLogin();  // its button
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << Asked();
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures";
  ASSERT_TRUE(WaitFor([] { return theApp.m_config.m_arrChannels.size() == 2; }));
  if (!panel_->isVisible()) Command(1002);
  ASSERT_TRUE(WaitFor([&] { return panel_->isVisible(); }));
  panel_->ShowPage(1);
  Shot("live-tv");
  // Tuning by number on the keypad.
  panel_->ShowPage(0);
  QTest::keyClick(dlg_.get(), Qt::Key_2);
  Run(500);
  Shot("right-panel-keypad");
  panel_->ShowPage(2);
  Look("right-panel-favourites");
  panel_->ShowPage(1);

  // The popup menu on the picture and the record menu, as the program shows
  // them (the look prompter opens every sub-menu).
  look_.pictures[dlg_->PopupMenu()->actions().value(0)->text().toStdString()] = QStringLiteral("popup-menu");
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(120, 120), dlg_->m_videoBox->mapToGlobal(QPoint(120, 120)));
  QCoreApplication::sendEvent(dlg_->m_videoBox, &menu);
  Command(1007);

  // The volume on the on-screen display.
  QTest::keyClick(dlg_.get(), Qt::Key_Right);
  Run(200);
  Look("volume");

  // The channel's name stays over the picture (the popup's OSD item, key D),
  // as full screen shows it.
  if (!theApp.m_config.m_OSDEnable) Command(32903);
  ASSERT_TRUE(WaitFor([&] { return osd_->m_pChannelWnd && osd_->m_pChannelWnd->isVisible(); }))
      << "no channel name over the picture";

  // Full screen, with the control bar the pointer brings up.
  Command(32907);
  ASSERT_TRUE(WaitFor([&] { return dlg_->FullScreen(); }));
  Run(500);
  TZ_UI_VideoBox* video = dlg_->m_videoBox;
  const QPoint bottom(video->width() / 2, video->height() - 10);
  QMouseEvent move(QEvent::MouseMove, bottom, video->mapToGlobal(bottom), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(video, &move);
  ASSERT_TRUE(WaitFor([] { return theApp.m_pFullScreenPane->isVisible(); }));
  Run(300);
  EXPECT_TRUE(osd_->m_pChannelWnd->isVisible()) << "full screen without the channel's name";
  look::ScreenShot(video->window()->screen()->geometry(), QStringLiteral("full-screen"));
  Command(32907);
  ASSERT_TRUE(WaitFor([&] { return !dlg_->FullScreen(); }));

  // AV: the source button.
  Command(1003);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_CV_PLAY; })) << theApp.m_nUIState;
  Look("av");
  Command(1003);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_TV_PLAY; })) << theApp.m_nUIState;
  ASSERT_TRUE(PicturesAdvance()) << "no live pictures";

  // Logged out: the idle picture.
  Command(1005);
  ASSERT_TRUE(WaitFor([] { return theApp.m_nUIState == UI_STATE_INIT; })) << theApp.m_nUIState;
  EXPECT_TRUE(WaitFor([&] { return dlg_->LogoShown(); })) << "no idle picture";
  Run(500);
  Shot("idle");
}

}  // namespace

// The program's windows (login pane, main window, play list) over the real
// network and player libraries, in a program folder of their own: what the
// roads over the simulated box share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/login_dialog.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/play_list.h"
#include "core/video_box.h"
#include "net/TZ_NET_Manager.h"
#include "net/dud.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "platform/ui/timers.h"
#include "player/TZ_AV_Manager.h"
#include "program_folder.h"
#include "sim/box_sim.h"

// The live graph's picture count (picture_count.cpp).
unsigned LivePicturesShown(TZ_AV_Manager& player);

inline std::size_t CountFrames(const boxsim::BoxSim& sim, DUD_CMD cmd, std::uint32_t channel = 0) {
  std::size_t n = 0;
  for (const auto& f : sim.cmd.Frames()) {
    if (f.header.cmd != cmd) continue;
    std::uint32_t id;
    std::memcpy(&id, f.header.body + 28, 4);
    if (channel == 0 || id == channel) ++n;
  }
  return n;
}

// The program's windows over the real libraries in a program folder of
// their own: what both roads below share.
class WindowsOverLibraries : public ::testing::Test {
 protected:
  void StartApp() {
    static int argc = 1;
    static char arg0[] = "road_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    folder_.write(folder_.setup("property.ini"), "");
    SetPrompter(&prompter_);
    SetTimerService(&timers_);
    SetPower(&power_);
    SetOnlineCheck([] { return true; });
  }
  // The program's skins, texts and filter modules in the program folder; the
  // modules are registered as start-up does, once per process (they stay
  // registered for the whole run).
  void CopyProgramFiles() {
    const std::filesystem::path bin(CORVANE_BIN_DIR);
    if (std::filesystem::exists(bin / "skins"))
      std::filesystem::copy(bin / "skins", folder_.dir() / "skins", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(bin / "Setup" / "Language.ini", folder_.setup("Language.ini"));
    static bool registered = false;
    for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"}) {
      std::filesystem::copy_file(bin / m, folder_.dir() / m);
      if (!registered) {
        ASSERT_EQ(RegisterFilterModule(L".\\" + QString::fromLatin1(m).toStdWString()), 1) << m;
      }
    }
    registered = true;
  }
  // StartApp with the program's own files, and the links to the real
  // libraries.
  void StartWithProgramFiles() {
    StartApp();
    ASSERT_NO_FATAL_FAILURE(CopyProgramFiles());
    SetLibraries(nullptr);
  }
  void StartManagers(const TZ_NET_Settings& s) {
    net_ = std::make_unique<TZ_NET_Manager>(s);
    player_ = std::make_unique<TZ_AV_Manager>();
    theApp.m_pNetManager = net_.get();
    theApp.m_pAVManager = player_.get();
  }
  // The settings a road starts from: TV, time-shift off, the automatic
  // login on, logged out.
  void StartFromLiveTvSettings() {
    TZ_UI_Config& c = theApp.m_config;
    c.m_strIniPath = L".\\Setup\\property.ini";
    c.m_strlanguage = L"English";
    c.m_arrChannels.clear();
    c.m_arrScanTable.clear();
    c.m_DLink = 0;
    c.m_nVideoSource = 2;
    c.m_BuffOn = c.m_bBuffState = 0;
    c.m_Volume = 400;
    c.m_mute = 0;
    c.m_AutoLogin = 1;
    theApp.m_nUIState = 0;
  }
  // The box's history.ini in the program folder: a remembered direct link
  // to address:port.
  std::filesystem::path RememberDirectLink(const std::wstring& id, const std::string& address, int port) {
    const std::filesystem::path dir = folder_.dir() / "UserData" / QString::fromStdWString(id).toStdString();
    std::filesystem::create_directories(dir);
    folder_.write(dir / "history.ini", "[Last Config]\nLinkTypeFlag=1\nIP=" + address + "\nPort=" +
                                           std::to_string(port) + "\nFlag=1\n");
    return dir;
  }
  // The remembered ID is in the login pane when the main window starts and
  // asks it to log in.
  void OpenWindows() {
    // The panes the application makes before its main window.
    panel_ = std::make_unique<CRightPanel>();
    osd_ = std::make_unique<TZ_UI_OSDMgr>();
    bar_ = std::make_unique<TZ_UI_FullScreenPane>();
    theApp.m_pRightPanel = panel_.get();
    theApp.m_pOSDMgr = osd_.get();
    theApp.m_pFullScreenPane = bar_.get();
    login_ = std::make_unique<TZ_UI_CLoginDialog>();
    theApp.m_pLoginDlg = login_.get();
    login_->OnInitDialog();
    login_->m_combo->setEditText(QString::fromStdWString(id_));
    playList_ = std::make_unique<CPlayList>();
    theApp.m_pPlayList = playList_.get();
    dlg_ = std::make_unique<TZ_UI_RavavPlayDlg>();
    theApp.m_pMainWnd = dlg_.get();
    dlg_->show();
  }
  // The windows and the managers go, as at the program's end.
  void CloseWindowsAndManagers() {
    EventBridgeStop();
    dlg_.reset();
    theApp.m_pMainWnd = nullptr;
    theApp.m_pPlayList = nullptr;
    playList_.reset();
    theApp.m_pLoginDlg = nullptr;
    login_.reset();
    theApp.m_pRightPanel = nullptr;
    theApp.m_pOSDMgr = nullptr;
    theApp.m_pFullScreenPane = nullptr;
    bar_.reset();
    osd_.reset();
    panel_.reset();
    theApp.m_pNetManager = nullptr;
    net_.reset();
    theApp.m_pAVManager = nullptr;
    player_.reset();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    CloseWindowsAndManagers();
    SetOnlineCheck({});
    SetPower(nullptr);
    SetTimerService(nullptr);
    SetPrompter(nullptr);
    theApp.m_nUIState = -1;
    theApp.m_strLoginID.clear();
    theApp.m_config.m_AutoLogin = 0;
  }
  bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      timers_.advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  // Runs the windows for a while of real time.
  void Run(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    WaitFor([&] { return std::chrono::steady_clock::now() >= until; });
  }
  unsigned Pictures() const { return LivePicturesShown(*player_); }
  // A double click takes the picture to full screen, and the pointer at the
  // screen's bottom brings up the full-screen pane's bar.
  void EnterFullScreenWithBar() {
    TZ_UI_VideoBox* box = dlg_->m_videoBox;
    QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
    ASSERT_TRUE(box->m_bFullScreen);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QPoint bottom(screen.width() / 2, screen.height() - 5);
    QMouseEvent move(QEvent::MouseMove, box->mapFromGlobal(QPointF(bottom)), QPointF(bottom), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    ASSERT_TRUE(bar_->isVisible());
  }
  bool PicturesAdvance(unsigned by = 10) {
    const unsigned from = Pictures();
    return WaitFor([&] { return Pictures() >= from + by; });
  }
  bool Shown(const char* key) const {
    for (const PromptRecord& r : prompter_.messages())
      if (r.key == key) return true;
    return false;
  }
  std::string Messages() const {
    std::string out;
    for (const PromptRecord& r : prompter_.messages()) out += " [" + r.key + "]";
    return out;
  }
  // Seconds stored in time-shift, and the reader's place in them.
  unsigned Buffered() {
    unsigned size = 0;
    player_->GetTSBufSize(size);
    return size;
  }
  unsigned PlayedAt() {
    unsigned pos = 0;
    player_->GetTSPlayPos(pos);
    return pos;
  }

  ProgramFolderFixture folder_;
  ScriptedPrompter prompter_;
  VirtualTimerService timers_;
  FakePower power_;
  std::unique_ptr<TZ_NET_Manager> net_;
  std::unique_ptr<TZ_AV_Manager> player_;
  std::unique_ptr<TZ_UI_CLoginDialog> login_;
  std::unique_ptr<CRightPanel> panel_;
  std::unique_ptr<TZ_UI_OSDMgr> osd_;
  std::unique_ptr<TZ_UI_FullScreenPane> bar_;
  std::unique_ptr<CPlayList> playList_;
  std::unique_ptr<TZ_UI_RavavPlayDlg> dlg_;
  std::wstring id_;
};

// The box maintenance dialogs filled as a user sees them, in the program's
// own style: the file browser (and its deletion question), the download
// progress, the about box, the upload and wait dialogs and the snapshot
// browser. Pictures for docs/ and the look check (tests/look/look_shot.h).
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "../client_core/program_folder.h"
#include "core/app.h"
#include "core/app_style.h"
#include "core/box_files.h"
#include "core/event_bridge.h"
#include "core/null_libraries.h"
#include "dialogs/snap_dialog.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/about_dialog.h"
#include "platform/base/paths.h"
#include "platform/ui/window.h"
#include "look_prompter.h"
#include "look_shot.h"
#include "../client_core/shot_language.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"

namespace {

// The widget takes its natural size and is shown before the picture is taken, so the layout is
// settled by then. The snapshot browser, which needs a fixed size, does not go through here.
void Save(QWidget* w, const char* name) {
  w->adjustSize();
  w->show();
  look::Shot(w, QString::fromLatin1(name));
}

// Sets folder, id and name only. strncpy fills the rest of the name with zeros, so a name must be
// shorter than the field to stay terminated.
BOX_FILE_RECORD Piece(std::uint16_t folder, std::uint16_t id, const char* name) {
  BOX_FILE_RECORD p;
  p.folder = folder;
  p.fileId = id;
  std::strncpy(p.name, name, sizeof p.name);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ApplyAppStyle(app);  // as the program draws them
  ProgramFolderFixture folder;
  // copy_file throws when the source is missing or the target already exists, which ends the run
  // before any picture is drawn.
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                             folder.setup("Language.ini"));
  LookPrompter prompter;
  VirtualTimerService timers;
  NullLibraries libs;
  // The program keeps plain pointers to these three locals, so they are installed before the first
  // dialog and taken out again at the end of main.
  SetPrompter(&prompter);
  SetTimerService(&timers);
  SetLibraries(&libs);
  TZ_UI_Config& c = theApp.m_config;
  c.m_strIniPath = L".\\Setup\\property.ini";
  UseShotLanguage();
  c.m_nBoxRtspPort = 554;
  c.m_nBoxCmdPort = 5000;
  c.m_nBoxAVPort = 5001;
  c.m_nBitRate = 1536;
  theApp.m_nUIState = 2;

  {  // about box with the box's answer
    TZ_UI_CAboutDialog about;
    // The handler is called from within DoModal with the open dialog, and its return value stands
    // in for the user's answer. It must therefore be set before DoModal, and each block replaces
    // the one before.
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // The block starts as zeros, so the texts copied in without a terminator still end properly:
      // the 12 characters at 32 fill bytes 32 to 43, and byte 44 stays 0.
      std::vector<std::uint8_t> block(948, 0);
      auto put = [&](std::size_t at, const char* s) { std::memcpy(block.data() + at, s, std::strlen(s)); };
      put(32, "192.168.1.20");
      put(64, "00-1A-2B-3C-4D-5E");
      put(628, "1.5.6");
      put(708, "2026-11-30 10:12");
      block[144] = 2;
      NET_BOX_INFO info;
      NetRead(block.data(), block.size(), info);
      SendRecord<TZ_UI_MSG_BOX_INFO>(HandleFromObject(d), 0, 948, info);
      Save(d, "about-box.png");
      return IDOK;
    };
    about.DoModal();
  }
  {  // upload at 43 %
    TZ_UI_UpdateDialog up(1024 * 1024);
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // 43 % of 1048576 is 450887.68, so 450888 is the first whole byte count that reaches 43 %.
      // It is set before the clock moves, so that the timer tick finds it.
      c.m_nUploadBytes = 450888;
      timers.advance(1000);
      Save(d, "firmware-upload.png");
      return 0;
    };
    up.DoModal();
  }
  {  // the wait, a third of the way
    TZ_UI_WaitUpdateDlg::LoginAction() = nullptr;
    TZ_UI_WaitUpdateDlg wait;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // Moves the virtual clock by 89100 in one step, so the picture needs no real waiting.
      timers.advance(300 * 297);
      Save(d, "firmware-wait.png");
      return 0;
    };
    wait.DoModal();
  }
  theApp.m_dlgTranFilePro = std::make_unique<TZ_UI_TranFilePro>();
  {  // the browser with a list and a choice
    TZ_UI_TranFileDlg browser;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // Another dialog opening meanwhile is answered with 0 and not drawn.
      if (d != &browser) return 0;
      BOX_FOLDER_LIST list(2);
      list[0].folder = 0;
      std::strcpy(list[0].name, "AV-261225-1930.mp4");
      // Each piece repeats the folder number of its recording, and file ids are not reused across
      // recordings.
      list[0].pieces = {Piece(0, 1, "AV-261225-1930_00.tzd"), Piece(0, 2, "AV-261225-1930_01.tzd")};
      list[1].folder = 1;
      std::strcpy(list[1].name, "CH12-261224-0800.mp4");
      list[1].pieces = {Piece(1, 3, "CH12-261224-0800_00.tzd")};
      SendRecord<TZ_UI_MSG_DL_FILE_LIST>(HandleFromObject(d), 0, 16, list);
      // The order matters: the list fills the tree, the check marks the first recording with its
      // two pieces, and button 1128 then moves the checked pieces to the download list.
      browser.m_tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
      ClickControl(d, 1128);
      Save(d, "box-files.png");
      return IDCANCEL;
    };
    browser.DoModal();
  }
  {  // the download at its first block
    g_strTranPath = WideFromPath(folder.dir() / "record") + L"\\";
    std::filesystem::create_directories(folder.dir() / "record");
    g_vecDownloadFiles = {Piece(0, 1, "AV-261225-1930_00.tzd"), Piece(0, 2, "AV-261225-1930_01.tzd")};
    auto& pro = static_cast<TZ_UI_TranFilePro&>(*theApp.m_dlgTranFilePro);
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      // The announced size comes first because the percentage is taken from it: 1048576 of 2500000
      // is about 41.9 %.
      SendMessage(HandleFromObject(d), TZ_UI_MSG_DL_FILE_SIZE, 2500000, 0);
      g_nDownloadReceived = 1048576;
      timers.advance(1000);
      Save(d, "box-file-download.png");
      return IDCANCEL;
    };
    pro.DoModal();
  }
  {  // snapshots
    const auto snap = folder.dir() / "snap";
    std::filesystem::create_directories(snap);
    QImage img(352, 288, QImage::Format_RGB32);
    // A gradient that stays within a byte: red runs from 40 to 157 and green from 90 to 161.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(40 + x / 3, 90 + y / 4, 160));
    img.save(QString::fromStdString((snap / "SNAP20261214203015.jpg").string()), "JPG");
    // Mirrored top to bottom, so the two snapshots can be told apart.
    img.mirrored().save(QString::fromStdString((snap / "SNAP20261214203102.jpg").string()), "JPG");
    c.m_snapformat = 1;
    TZ_UI_SnapDialog snapDlg;
    snapDlg.AddSnapshot(L"SNAP20261214203015.jpg");
    snapDlg.AddSnapshot(L"SNAP20261214203102.jpg");
    snapDlg.m_check->setChecked(true);
    snapDlg.resize(640, 360);
    // This dialog is shown without DoModal, so its queued work is run by hand before the picture.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    snapDlg.show();
    look::Shot(&snapDlg, QStringLiteral("snapshots"));
  }
  // The dialog goes first, while the libraries, timers and prompter it may use are still
  // installed; the pointers are cleared before the locals behind them are destroyed.
  theApp.m_dlgTranFilePro.reset();
  SetLibraries(nullptr);
  SetTimerService(nullptr);
  SetPrompter(nullptr);
  return 0;
}

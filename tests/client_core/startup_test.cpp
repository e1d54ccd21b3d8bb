#include <QCoreApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QFileInfo>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/app.h"
#include "core/event_bridge.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/panes.h"
#include "core/test_state_dlg.h"
#include "core/testing.h"
#include "core/ui_state.h"
#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/power.h"
#include "platform/ui/prompter.h"
#include "platform/ui/reachability.h"
#include "dialogs/set_sheet.h"
#include "dialogs/task_set.h"
#include "program_folder.h"
#include "skips.h"
#include "small_disk.h"
#include "two_users.h"

namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    SetPrompter(&prompter);
    SetPower(&power);
    ResetFileProblems();  // a run of the program starts with nothing told
  }
  void TearDown() override {
    SetPrompter(nullptr);
    SetPower(nullptr);
  }
  std::vector<std::wstring> messageTexts() const {
    std::vector<std::wstring> out;
    for (const auto& m : prompter.messages()) out.push_back(m.text);
    return out;
  }
  ScriptedPrompter prompter;
  FakePower power;
};

TEST_F(Startup, AModuleThatFailsEndsStartUpWithTwoMessagesAndKeepsTheSettings) {
  struct Case {
    const char* audio;
    const char* video;
    const char* splitter;
    std::vector<std::wstring> messages;
  };
  const Case cases[] = {
      {nullptr, "fake_ok.so", "fake_ok.so",
       {L"LOADLIBRARY FIALED = 126", L"REGESTER audio failed!"}},
      {"fake_ok.so", nullptr, "fake_ok.so",
       {L"LOADLIBRARY FIALED = 126", L"REGESTER video failed!"}},
      {"fake_ok.so", "fake_fails.so", "fake_ok.so",
       {L"run func failed!", L"REGESTER video failed!"}},
      {"fake_ok.so", "fake_ok.so", "fake_no_entry.so",
       {L"get func pointer failed!", L"REGESTER pllitter failed!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages.back());
    ProgramFolderFixture folder;
    if (c.audio) folder.addModule(c.audio, "TZAudioDecode.so");
    if (c.video) folder.addModule(c.video, "TZVideoDecode.so");
    if (c.splitter) folder.addModule(c.splitter, "MP4Splitter.so");
    const std::string settings = "[Save]\nFirstDetect=1\n[Volume]\nValue=77\n";
    folder.write(folder.setup("property.ini"), settings);
    prompter.records.clear();

    TZ_UI_RavavPlayApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_nUIState, -1);  // no settings were loaded
    EXPECT_EQ(app.m_pLoginDlg, nullptr);
    app.ExitInstance();

    EXPECT_EQ(messageTexts(), c.messages);
    for (const auto& r : prompter.records) EXPECT_NE(r.kind, PromptRecord::Modal);
    EXPECT_EQ(ProgramFolderFixture::read(folder.setup("property.ini")), settings);
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "Message.log"));
    EXPECT_TRUE(power.screenSaverActive);
  }
}

TEST_F(Startup, RunsInOrderAndShutsDown) {
  ProgramFolderFixture folder;
  for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"}) {
    folder.addModule("fake_ok.so", m);
  }
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                             folder.setup("Language.ini"));
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=1\n[Volume]\nValue=321\n");
  folder.write(folder.dir() / "Message.log", "previous run\n");
  std::filesystem::current_path("/");  // started from elsewhere
  ResetLogForTests();

  bool ran = false;
  prompter.onModal = [&](QDialog* d) -> std::optional<int> {
    if (d->objectName() != "TZ_UI_RavavPlayDlg") return std::nullopt;
    ran = true;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder.dir()));
    EXPECT_EQ(theApp.m_pMainWnd, d);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_INIT);
    EXPECT_EQ(theApp.m_config.m_Volume, 321);
    EXPECT_FALSE(power.screenSaverActive);
    EXPECT_NE(theApp.m_pLoginDlg, nullptr);
    EXPECT_NE(theApp.m_pRemotePane, nullptr);
    EXPECT_NE(theApp.m_pOSDMgr, nullptr);
    // The login pane shows once the window is up, never before it: a pane
    // mapped first reaches a window manager with no owner and goes under the
    // window on the first click.
    EXPECT_FALSE(theApp.m_pLoginDlg->isVisible());
    d->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(theApp.m_pLoginDlg->isVisible());
    QWindow* pane = theApp.m_pLoginDlg->windowHandle();
    EXPECT_TRUE(pane && pane->transientParent() == d->windowHandle());
    EXPECT_NE(theApp.m_pNetManager, nullptr);
    EXPECT_EQ(theApp.m_strRegistryKey, L"Corvane");
    // The diagnostic list steers the main window's state.
    theApp.m_dlgTestState->list()->setCurrentRow(11);
    EXPECT_EQ(theApp.m_nUIState, UI_STATE_Real_SV_PLAY);
    return IDCANCEL;
  };
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(prompter.messages().empty());
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  theApp.m_hEventWnd[3] = reinterpret_cast<HWND>(1);
  theApp.ExitInstance();

  EXPECT_EQ(theApp.m_pLoginDlg, nullptr);
  EXPECT_EQ(theApp.m_pPlayList, nullptr);
  EXPECT_EQ(theApp.m_pNetManager, nullptr);
  EXPECT_EQ(theApp.m_hEventWnd[3].load(), nullptr);
  EXPECT_TRUE(power.screenSaverActive);
  const std::string ini = folder.setup("property.ini").string();
  EXPECT_EQ(IniReadString("Save", "FirstDetect", "", ini), "0");
  EXPECT_EQ(IniReadString("Volume", "Value", "", ini), "321");
  const std::string log = ProgramFolderFixture::read(folder.dir() / "Message.log");
  EXPECT_EQ(log.rfind("Start detecting system language:......\n", 0), 0u) << log;
  EXPECT_EQ(log.find("previous run"), std::string::npos);
}

// A mount namespace of this thread's own (and of the threads it starts),
// made once; false where the machine refuses it.
bool OwnMountNamespace() {
  static const bool own = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

// A folder the program cannot write into, for this thread and the threads
// it starts: root writes through any mode, so as root a read-only bind
// mount in a mount namespace of the thread's own; else the folder's mode.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::filesystem::path& dir) : dir_(dir) {
    if (::geteuid() != 0) {
      for (const char* sub : {"", "Setup", "UserData"}) ::chmod((dir_ / sub).c_str(), 0555);
      ok_ = true;
      return;
    }
    mounted_ = OwnMountNamespace() && ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    ok_ = mounted_ && ::mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    if (::geteuid() != 0)
      for (const char* sub : {"", "Setup", "UserData"}) ::chmod((dir_ / sub).c_str(), 0755);
  }
  bool ok() const { return ok_; }
  // What the system says to a file made in it.
  std::wstring Reason() const { return Utf8ToWide(std::strerror(::geteuid() == 0 ? EROFS : EACCES)); }

 private:
  std::filesystem::path dir_;
  bool ok_ = false, mounted_ = false;
};

// A small drive of its own over a folder, for this thread and the threads it
// starts (a tmpfs in the thread's own mount namespace).
class SmallDrive {
 public:
  explicit SmallDrive(const std::filesystem::path& dir) : dir_(dir) {
    ok_ = OwnMountNamespace() && ::mount("corvane-small-drive", dir_.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
  }
  ~SmallDrive() {
    if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

// The program folder as built, with the texts, for a run of the program.
void Prepare(const ProgramFolderFixture& folder) {
  for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"}) folder.addModule("fake_ok.so", m);
  std::filesystem::copy_file(std::filesystem::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini",
                             folder.setup("Language.ini"));
}

class StartupTold : public Startup {
 protected:
  // Runs the program until its main window is up; `then` runs with it.
  // `other` answers the dialogs opened over it.
  void Run(const std::function<void(TZ_UI_RavavPlayDlg&)>& then = {},
           const std::function<std::optional<int>(QDialog*)>& other = {}) {
    prompter.records.clear();
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      auto* main = dynamic_cast<TZ_UI_RavavPlayDlg*>(d);
      if (!main) return other ? other(d) : std::nullopt;
      d->show();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      if (then) then(*main);
      return IDCANCEL;
    };
    theApp.InitInstance();
    theApp.ExitInstance();
    prompter.onModal = nullptr;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const auto& m : prompter.messages()) out.push_back(m.key);
    return out;
  }
};

// Settings, remembered logins and relay addresses the program can no
// longer read are not written over: each is kept beside its new file as
// .bad and the user is told once, when the window is up.
TEST_F(StartupTold, DamagedSettingsAndLoginsAreKeptAsideAndToldOnce) {
  ProgramFolderFixture folder;
  Prepare(folder);
  std::string settings = "[Save]\nFirstDetect=0\n[Volume]\nValue=321\n";
  for (char& c : settings) c = c == '\n' ? '\0' : c;  // a disk that lost the line ends
  folder.write(folder.setup("property.ini"), settings);
  TZ_UI_UserRecord rec;
  for (const wchar_t* six : {L"qxVabc", L"qxGdef"}) {
    TZ_UI_UserInfo u;
    u.m_strID = six;
    u.m_bRemember = 1;
    rec.AddUser(u);
  }
  ASSERT_EQ(rec.SaveTo(folder.setup("userec.urc")), 1);
  std::string logins = ProgramFolderFixture::read(folder.setup("userec.urc"));
  logins.resize(logins.size() - 9);  // the end of the file lost
  folder.write(folder.setup("userec.urc"), logins);
  // The network library rewrites the relay addresses in this file.
  std::string relays = "[Relay]\nhost1=relay.example\n[MainQhubIP]\nip=10.0.0.1\n";
  relays[0] = '\0';
  folder.write(folder.dir() / "configure.ini", relays);

  Run();
  // One notice, naming each file and where it went.
  ASSERT_EQ(Keys(), (std::vector<std::string>{"TZ_S_SETTINGS_DAMAGED"}));
  for (const char* kept : {"property.ini.bad", "userec.urc.bad"})
    EXPECT_NE(prompter.messages()[0].text.find(WideFromPath(folder.setup(kept))), std::wstring::npos)
        << WideToUtf8(prompter.messages()[0].text);
  EXPECT_EQ(ProgramFolderFixture::read(folder.setup("property.ini.bad")), settings);
  EXPECT_EQ(ProgramFolderFixture::read(folder.setup("userec.urc.bad")), logins);
  const std::filesystem::path keptRelays = folder.dir() / "configure.ini.bad";
  EXPECT_NE(prompter.messages()[0].text.find(Utf8ToWide(keptRelays.string())), std::wstring::npos);
  EXPECT_EQ(ProgramFolderFixture::read(keptRelays), relays);
  // New settings beside them, saved at the end of the run.
  EXPECT_EQ(IniReadString("Save", "FirstDetect", "", folder.setup("property.ini").string()), "0");

  // The next run has nothing to tell.
  Run();
  EXPECT_TRUE(Keys().empty());
  EXPECT_EQ(ProgramFolderFixture::read(folder.setup("userec.urc.bad")), logins);
}

// The code page configure.ini names reads the box's texts from the start;
// one this PC does not know is told once the window is up, and the
// locale's is used.
TEST_F(StartupTold, TheBoxsCodePageComesFromConfigureIni) {
  ProgramFolderFixture folder;
  Prepare(folder);
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\n");
  struct Restore {
    ~Restore() { SetAnsiCodePage("UTF-8"); }
  } restore;
  folder.write(folder.dir() / "configure.ini", "[Box Texts]\nCodePage=GBK\n");
  std::string during;
  Run([&](TZ_UI_RavavPlayDlg&) { during = AnsiCodePage(); });
  EXPECT_EQ(during, "GBK");
  EXPECT_TRUE(Keys().empty());
  folder.write(folder.dir() / "configure.ini", "[Box Texts]\nCodePage=NO-SUCH-CODE-PAGE\n");
  Run([&](TZ_UI_RavavPlayDlg&) { during = AnsiCodePage(); });
  ASSERT_EQ(Keys(), std::vector<std::string>{"TZ_S_CODE_PAGE_UNKNOWN"});
  EXPECT_NE(prompter.messages()[0].text.find(L"NO-SUCH-CODE-PAGE"), std::wstring::npos);
  EXPECT_EQ(during, LocaleCodePage());
}

// The automatic login with the remembered logins lost to a damaged file:
// there is no ID to log in to, so none starts, and the user hears only of
// the file.
TEST_F(StartupTold, ADamagedLoginsFileStartsNoAutomaticLogin) {
  ProgramFolderFixture folder;
  Prepare(folder);
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\n[Connect_setting]\nAutoLogin=1\n");
  TZ_UI_UserRecord rec;
  rec.m_current.m_strID = L"qxVabcWXYZ";
  rec.m_current.m_bRemember = 1;
  rec.AddUser(rec.m_current);
  ASSERT_EQ(rec.SaveTo(folder.setup("userec.urc")), 1);
  std::string logins = ProgramFolderFixture::read(folder.setup("userec.urc"));
  logins.resize(logins.size() - 9);  // the end of the file lost
  folder.write(folder.setup("userec.urc"), logins);

  SetOnlineCheck([] { return true; });
  Run([](TZ_UI_RavavPlayDlg&) {
    // Until the pane is up, and whatever it was asked to do is done.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(theApp.m_pLoginDlg && theApp.m_pLoginDlg->isVisible()) && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  });
  SetOnlineCheck({});
  EXPECT_EQ(Keys(), std::vector<std::string>{"TZ_S_LOGINS_DAMAGED"});
}

// A program folder that cannot be written: the user hears so once, with
// the system's reason, and time-shift's failure there is not called a full
// disk.
TEST_F(StartupTold, AFolderThatCannotBeWrittenIsToldOnceWithTheRealCause) {
  ProgramFolderFixture folder;
  Prepare(folder);
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\n[Volume]\nValue=321\n");
  ReadOnlyFolder readOnly(folder.dir());
  if (!readOnly.ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
  Run([](TZ_UI_RavavPlayDlg& main) {
    // The player found TimeShift.dat cannot be written.
    SendMessage(main.hwnd(), TZ_UI_MSG_DISK_SPACE_LOW, AV_DISK_TIMESHIFT, 0);
    SendMessage(main.hwnd(), TZ_UI_MSG_DISK_SPACE_LOW, AV_DISK_TIMESHIFT, 0);
  });
  ASSERT_EQ(Keys(), std::vector<std::string>{"TZ_S_FOLDER_NOT_WRITABLE"});
  const std::wstring told = prompter.messages()[0].text;
  EXPECT_NE(told.find(readOnly.Reason()), std::wstring::npos) << WideToUtf8(told);
  EXPECT_NE(told.find(WideFromPath(folder.dir())), std::wstring::npos) << WideToUtf8(told);
}

// A Setup folder that takes no file and holds no lock file, as a read-only
// one: the start holds a lock of the program folder's own in the user's
// run-time folder and says so, and a second start while the first runs
// ends at once, touching nothing of the first's. With no run-time folder
// either, a start holds no lock: it says so, and clears nothing another
// client may use (its temporary files, its time-shift file, its downloads,
// its log), as a second start may be just that.
TEST_F(StartupTold, ASetupFolderThatTakesNoLockFileHoldsTheLockElsewhereOrClearsNothing) {
  const char* had = std::getenv("XDG_RUNTIME_DIR");
  const std::string before = had ? had : "";
  for (const bool run : {true, false}) {
    SCOPED_TRACE(run ? "with a run-time folder" : "without one");
    ProgramFolderFixture folder;
    Prepare(folder);
    folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\n");
    const std::filesystem::path runtime = folder.dir().parent_path() / "run", record = folder.dir() / "record";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(record);
    if (run) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    // What another client of the folder has in use.
    const std::filesystem::path piece = WorkingName(record / "AV-261225-1930_00.tzd");
    const std::filesystem::path temp = record / ".SNAP0001.jpg.duvuriz-save-Ab3x9Z";
    auto others = [&] {
      folder.write(folder.dir() / "Message.log", "another client's line\n");
      folder.write(folder.dir() / "TimeShift.dat", "another client's");
      folder.write(piece, "another client's");
      folder.write(temp, "another client's");
    };
    auto untouched = [&]() -> std::string {
      for (const std::filesystem::path& f : {folder.dir() / "TimeShift.dat", piece, temp})
        if (ProgramFolderFixture::read(f) != "another client's") return f.filename().string() + " was touched";
      if (ProgramFolderFixture::read(folder.dir() / "Message.log").rfind("another client's line\n", 0) != 0)
        return "the log was started anew";
      return {};
    };
    ReadOnlyFolder readOnly(folder.dir() / "Setup");
    if (!readOnly.ok()) GTEST_SKIP() << "the folder cannot be made read-only here";
    ResetLogForTests();
    if (!run) others();
    std::vector<std::string> second;
    std::string secondTouched = "no second start";
    std::wstring told;
    int windows = 0;
    Run([&](TZ_UI_RavavPlayDlg&) {
      if (++windows > 1) return;  // a second client's: counted, and closed
      for (const auto& m : prompter.messages()) told += m.text + L"\n";
      if (!run) return;
      others();
      prompter.records.clear();
      TZ_UI_RavavPlayApp again;
      again.InitInstance();
      second = Keys();
      secondTouched = untouched();
    });
    EXPECT_EQ(windows, 1) << "a second client ran";
    if (run) {
      EXPECT_EQ(second, std::vector<std::string>{"TZ_S_CLIENT_RUNNING"});
      EXPECT_EQ(secondTouched, "");
    } else {
      EXPECT_EQ(untouched(), "");
    }
    const std::wstring lock = WideFromPath(folder.setup("client.lock"));
    const std::wstring held = run ? LangTextWith("TZ_S_CLIENT_LOCK_ELSEWHERE",
                                                 {lock, readOnly.Reason(), WideFromPath(runtime / "x")})
                                  : LangTextWith("TZ_S_CLIENT_LOCK_NONE", {lock, readOnly.Reason()});
    // Up to the run-time folder's own file name.
    const std::wstring said = held.substr(0, run ? held.find(WideFromPath(runtime)) : held.size());
    EXPECT_NE(told.find(said), std::wstring::npos) << WideToUtf8(told);
  }
  if (had) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

// A settings save that fails (a full drive, a folder where property.ini
// should be) leaves the file as it was and is told once, with the system's
// reason: OK on the settings tells it, the save at exit does not again.
TEST_F(StartupTold, AFailedSettingsSaveIsToldOnceWithItsCauseAndKeepsTheFile) {
  struct Case {
    const char* what;
    bool fullDrive;
    int error;
  };
  for (const Case& c : {Case{"a folder in place of the settings", false, EISDIR},
                        Case{"a full drive", true, ENOSPC}}) {
    SCOPED_TRACE(c.what);
    ResetFileProblems();
    ProgramFolderFixture folder;
    std::optional<SmallDrive> drive;
    if (c.fullDrive) {
      drive.emplace(folder.dir() / "Setup");
      if (!drive->ok()) GTEST_SKIP() << "no mount namespace here";
    }
    Prepare(folder);
    for (const char* sub : {"snap", "record"}) std::filesystem::create_directory(folder.dir() / sub);
    const std::string settings = "[Save]\nFirstDetect=0\n[Volume]\nValue=321\n";
    if (c.fullDrive) {
      folder.write(folder.setup("property.ini"), settings);
      small_disk::Fill(folder.dir() / "Setup");
    } else {
      std::filesystem::create_directory(folder.setup("property.ini"));
    }

    bool applied = false;
    Run([](TZ_UI_RavavPlayDlg& main) { main.OnSettings(); },
        [&](QDialog* d) -> std::optional<int> {
          auto* sheet = dynamic_cast<TZ_UI_Set_Sheet*>(d);
          if (!sheet) return std::nullopt;
          sheet->OnCommand(IDOK);
          applied = sheet->Ended();
          return IDOK;
        });
    EXPECT_TRUE(applied) << "the settings did not close with OK";
    if (!c.fullDrive) {
      // The folder is kept aside at the start, told, and the settings are
      // saved in its place.
      ASSERT_EQ(Keys(), std::vector<std::string>{"TZ_S_SETTINGS_DAMAGED"});
      EXPECT_TRUE(std::filesystem::is_directory(folder.setup("property.ini.bad")));
      EXPECT_TRUE(std::filesystem::is_regular_file(folder.setup("property.ini")));
      continue;
    }
    // The full folder is told, with its cause, when the window comes up:
    // no further notice at the OK or at the exit.
    ASSERT_EQ(Keys(), (std::vector<std::string>{"TZ_S_FOLDER_NOT_WRITABLE"}));
    const std::wstring told = prompter.messages()[0].text;
    EXPECT_NE(told.find(L"the disk is full"), std::wstring::npos) << WideToUtf8(told);
    EXPECT_NE(told.find(WideFromPath(folder.dir() / "Setup")), std::wstring::npos) << WideToUtf8(told);
    if (c.fullDrive) EXPECT_EQ(ProgramFolderFixture::read(folder.setup("property.ini")), settings);
    else EXPECT_TRUE(std::filesystem::is_directory(folder.setup("property.ini")));
    for (const auto& e : std::filesystem::directory_iterator(folder.dir() / "Setup"))
      EXPECT_EQ(e.path().filename().string().find("property.ini."), std::string::npos) << e.path();
  }
}

// What Qt's own parts of the program's dialogs say, read off the real ones
// while they are open: a yes/no message box's buttons, and the file
// dialog's "Look in" and its two buttons.
struct QtParts {
  QString yes, no, lookIn, open, cancel;
};
QtParts QtPartsShown() {
  QtParts shown;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shown.yes = box->button(QMessageBox::Yes)->text();
      shown.no = box->button(QMessageBox::No)->text();
      box->done(QMessageBox::No);
    } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
      if (auto* label = files->findChild<QLabel*>(QStringLiteral("lookInLabel"))) shown.lookIn = label->text();
      if (auto* buttons = files->findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* b : buttons->buttons())
          (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole ? shown.open : shown.cancel) = b->text();
      }
      files->reject();
    }
  });
  poll.start(10);
  QtDialogs().MessageBox(nullptr, L"?", L"Message", MB_YESNO, {});
  QtDialogs().OpenFile(nullptr, L"", L"", L"");
  return shown;
}

// Qt's own buttons and labels speak the program's language: from start-up,
// and after each change in the Language menu.
TEST_F(StartupTold, QtsOwnPartsOfTheDialogsSpeakTheChosenLanguage) {
  ProgramFolderFixture folder;
  Prepare(folder);
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\nLanguage=1\nstrlanguage=Chinese Simplified\n");
  struct Step {
    const char* what;
    int menu;  // the Language menu's item; 0: as the program started
    QtParts want;
  };
  const QtParts english{"&Yes", "&No", "Look in:", "&Open", "Cancel"};
  const QtParts chinese{"是(&Y)", "否(&N)", "查找范围：", "打开(&O)", "取消"};
  const QtParts traditional{"是(&Y)", "否(&N)", "尋找於：", "開啟(&O)", "取消"};
  const Step steps[] = {{"at start", 0, chinese},
                        {"English", 34001, english},
                        {"Chinese Traditional", 34003, traditional},
                        {"Chinese Simplified", 34002, chinese}};
  std::vector<std::pair<const Step*, QtParts>> seen;
  Run([&](TZ_UI_RavavPlayDlg& main) {
    for (const Step& s : steps) {
      if (s.menu) main.OnCommand(s.menu);
      seen.emplace_back(&s, QtPartsShown());
    }
  });
  ASSERT_EQ(seen.size(), std::size(steps));
  for (const auto& [step, got] : seen) {
    SCOPED_TRACE(step->what);
    for (const auto& [part, shown, want] :
         {std::tuple{"yes", got.yes, step->want.yes}, std::tuple{"no", got.no, step->want.no},
          std::tuple{"look in", got.lookIn, step->want.lookIn}, std::tuple{"open", got.open, step->want.open},
          std::tuple{"cancel", got.cancel, step->want.cancel}})
      EXPECT_EQ(shown.toStdString(), want.toStdString()) << part;
  }
}

// Without its texts file the program speaks its built-in English, and Qt's
// own parts go with it, whatever language the settings name.
TEST_F(StartupTold, WithoutItsTextsFileQtsOwnPartsSpeakEnglishToo) {
  ProgramFolderFixture folder;
  Prepare(folder);
  std::filesystem::remove(folder.setup("Language.ini"));
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=0\nLanguage=1\nstrlanguage=Chinese Simplified\n");
  QtParts seen;
  Run([&](TZ_UI_RavavPlayDlg&) { seen = QtPartsShown(); });
  EXPECT_EQ(seen.yes.toStdString(), "&Yes");
  EXPECT_EQ(seen.lookIn.toStdString(), "Look in:");
  EXPECT_EQ(seen.cancel.toStdString(), "Cancel");
  EXPECT_EQ(QLocale().monthName(12).toStdString(), "December");
}

// Dates speak the program's language too, whatever the system's: the month
// Qt names, the task editor's calendar and a file dialog's columns, from
// start-up and after each change in the Language menu.
struct DatesShown {
  std::string month, calendarMonth, calendarDays, folderType, folderDate;
};
DatesShown DatesNow(QWidget* parent) {
  DatesShown shown;
  // The program folder's folder 视频 as a file dialog lists it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* view = files ? files->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!view || !view->model()) return;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      if (view->model()->index(row, 0, root).data().toString() != QStringLiteral("视频")) continue;
      shown.folderType = view->model()->index(row, 2, root).data().toString().toStdString();
      shown.folderDate = view->model()->index(row, 3, root).data().toString().toStdString();
      files->reject();
    }
  });
  poll.start(10);
  QtDialogs().OpenFile(parent, L"", L".", L"");
  poll.stop();
  shown.month = QLocale().monthName(12).toStdString();
  CTaskSet editor(parent);
  editor.OnInitDialog();
  QCalendarWidget* calendar = FindControlAs<QDateEdit>(&editor, 50003)->calendarWidget();
  calendar->setCurrentPage(2026, 12);
  if (auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton")))
    shown.calendarMonth = month->text().toStdString();
  if (auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview")))
    for (int column = 0; column < days->model()->columnCount(); ++column)
      shown.calendarDays += days->model()->index(0, column).data().toString().toStdString() + " ";
  return shown;
}

TEST_F(StartupTold, DatesFollowTheChosenLanguageAtStartAndAfterASwitch) {
  struct Language {
    const char* name;
    int menu;
    const char* december;
    const char* monday;
    const char* locale;
    const char* folder;
  };
  const Language languages[] = {{"English", 34001, "December", "Mon", "en_US", "Folder"},
                                {"Chinese Simplified", 34002, "十二月", "周一", "zh_CN", "文件夹"},
                                {"Chinese Traditional", 34003, "12月", "週一", "zh_TW", "資料夾"},
                                {"Japanese", 34004, "12月", "月", "ja_JP", "フォルダ"},
                                {"Korean", 34005, "12월", "월", "ko_KR", "폴더"}};
  for (std::size_t i = 0; i < std::size(languages); ++i) {
    const Language& start = languages[i];
    const Language& next = languages[(i + 2) % std::size(languages)];
    ProgramFolderFixture folder;
    Prepare(folder);
    folder.write(folder.setup("property.ini"),
                 std::string("[Save]\nFirstDetect=0\nstrlanguage=") + start.name + "\n");
    const std::filesystem::path videos = folder.dir() / "\xE8\xA7\x86\xE9\xA2\x91";  // 视频
    std::filesystem::create_directory(videos);
    const QDateTime changed(QDate(2026, 12, 25), QTime(19, 30));
    const struct timespec times[2] = {{static_cast<time_t>(changed.toSecsSinceEpoch()), 0},
                                      {static_cast<time_t>(changed.toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, videos.c_str(), times, 0), 0);
    DatesShown atStart, afterSwitch;
    Run([&](TZ_UI_RavavPlayDlg& main) {
      atStart = DatesNow(&main);
      main.OnCommand(next.menu);
      afterSwitch = DatesNow(&main);
    });
    for (const auto& [language, shown, when] :
         {std::tuple{&start, atStart, "at start"},
          std::tuple{&next, afterSwitch, "after the switch"}}) {
      SCOPED_TRACE(std::string(language->name) + " " + when);
      EXPECT_EQ(shown.month, language->december);
      EXPECT_EQ(shown.calendarMonth, language->december);
      EXPECT_NE(shown.calendarDays.find(std::string(" ") + language->monday + " "),
                std::string::npos)
          << shown.calendarDays;
      EXPECT_EQ(shown.folderType, language->folder);
      EXPECT_EQ(shown.folderDate, QLocale(QLatin1String(language->locale))
                                      .toString(changed, QLocale::ShortFormat)
                                      .toStdString());
    }
  }
}

TEST_F(Startup, LanguageDetectionTable) {
  struct Case {
    WORD id;
    const char* language;
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {0x0404, "2", "Chinese Traditional", "system language:Chinese Traditional......\n"},
      {0x0C04, "2", "Chinese Traditional", "system language:Chinese Traditional......\n"},
      {0x0804, "1", "Chinese Simplified", "system language:Chinese Simplified......\n"},
      {0x1404, "1", "Chinese Simplified", "system language:Chinese Simplified......\n"},
      {0x0809, "0", "English", "system language:English......\n"},
      {0x3409, "0", "English", "system language:English......\n"},
      {0x0411, "0", "English", "Default system language:English......\n"},
      {0x4009, "0", "English", "Default system language:English......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ProgramFolderFixture folder;
    ResetLogForTests();
    DetectSystemLanguage(c.id);
    const std::string ini = folder.setup("property.ini").string();
    EXPECT_EQ(IniReadString("Save", "Language", "", ini), c.language);
    EXPECT_EQ(IniReadString("Save", "strlanguage", "", ini), c.name);
    EXPECT_EQ(ProgramFolderFixture::read(folder.dir() / "Message.log"),
              std::string("Start detecting system language:......\n") + c.line);
  }
}

// The real program, copied into a folder of its own and started from another
// directory, registers its three modules, loads its settings and ends
// cleanly when asked to.
TEST(Program, StartsFromAnotherFolderAndExitsOnRequest) {
  const std::filesystem::path bin = CORVANE_BIN_DIR;
  const std::filesystem::path exe = bin / "Duvuriz 2012";
  ASSERT_TRUE(std::filesystem::exists(exe));
  ProgramFolderFixture folder;
  for (const auto& e : std::filesystem::directory_iterator(bin)) {
    if (e.path().extension() == ".so") std::filesystem::copy_file(e.path(), folder.dir() / e.path().filename());
  }
  std::filesystem::copy_file(exe, folder.dir() / exe.filename());
  if (std::filesystem::exists(bin / "Setup" / "Language.ini")) {
    std::filesystem::copy_file(bin / "Setup" / "Language.ini", folder.setup("Language.ini"));
  }
  for (const char* m : {"TZAudioDecode.so", "TZVideoDecode.so", "MP4Splitter.so"}) {
    if (!std::filesystem::exists(folder.dir() / m)) folder.addModule("fake_ok.so", m);
  }
  folder.write(folder.setup("property.ini"), "[Save]\nFirstDetect=1\n[Volume]\nValue=321\n");
  const std::string out = (folder.dir() / "output.txt").string();
  const std::string program = (folder.dir() / exe.filename()).string();

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::unsetenv("CORVANE_PROGRAM_DIR");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "zh_TW.UTF-8", 1);
    if (::chdir("/") != 0) ::_exit(120);
    FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
      ::dup2(fileno(f), 1);
      ::dup2(fileno(f), 2);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }

  // Settings are being loaded once the language detection has logged.
  const auto log = folder.dir() / "Message.log";
  bool detected = false;
  for (int i = 0; i < 600 && !detected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    detected = ProgramFolderFixture::read(log).find("system language:Chinese Traditional") !=
               std::string::npos;
    int st;
    if (::waitpid(pid, &st, WNOHANG) == pid) {
      ADD_FAILURE() << "ended early: " << ProgramFolderFixture::read(out);
      return;
    }
  }
  EXPECT_TRUE(detected) << ProgramFolderFixture::read(out);
  ::kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "did not end: " << ProgramFolderFixture::read(out);
  }
  ASSERT_TRUE(WIFEXITED(status)) << ProgramFolderFixture::read(out);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ProgramFolderFixture::read(out);
  const std::string ini = folder.setup("property.ini").string();
  EXPECT_EQ(IniReadString("Save", "strlanguage", "", ini), "Chinese Traditional");
  EXPECT_EQ(IniReadString("Save", "Language", "", ini), "2");
  EXPECT_EQ(IniReadString("Save", "FirstDetect", "", ini), "0");  // saved at exit
  EXPECT_EQ(IniReadString("Volume", "Value", "", ini), "321");
}

std::string Join(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) out += " " + k;
  return out;
}

// User B, who may write the Setup folder (the group's), planted links there
// to user A's files: Setup/property.ini to A's ~/.gitconfig, and
// Setup/client.lock to ~/.hushlogin, which A has not made. A starts the
// client and quits. With the lock's link there the start ends at once,
// saying whose link it is and where it leads; without it the client runs,
// says so of the settings' link, and saves nothing through it. Either way
// ~/.gitconfig stays byte for byte and ~/.hushlogin is not made. As two
// users on an ext4 drive.
TEST_F(StartupTold, AnotherUsersLinksInTheSetupFolderWriteNothingOfTheUsers) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  for (const bool lockLink : {true, false}) {
    SCOPED_TRACE(lockLink ? "with the lock's link" : "the settings' link alone");
    const small_disk::Outcome o = two_users::Run({}, [&](const two_users::Setting& u) -> std::string {
      std::filesystem::current_path(u.tmp);  // where user A may come back to
      ProgramFolderFixture folder;
      Prepare(folder);
      const std::filesystem::path root = folder.dir().parent_path();
      two_users::GiveToA(root);
      ::chmod(root.c_str(), 0755);
      ::chmod(folder.dir().c_str(), 02775);
      ::chmod(folder.setup("").c_str(), 02775);
      const std::filesystem::path gitconfig = u.home / ".gitconfig", hushlogin = u.home / ".hushlogin";
      const std::string config = "[user]\n\tname = A\n\temail = a@example.org\n";
      std::ofstream(gitconfig) << config;
      two_users::GiveToA(gitconfig);
      std::string why = u.b->Link(gitconfig, folder.setup("property.ini"));
      if (lockLink) why += u.b->Link(hushlogin, folder.setup("client.lock"));
      if (!why.empty()) return why;
      if (!u.Become()) return "could not become user A";
      int windows = 0;
      if (lockLink) {
        // A start of its own: nothing of an earlier one in this process.
        prompter.records.clear();
        TZ_UI_RavavPlayApp app;
        if (app.InitInstance()) return "the start went on";
      } else {
        Run([&](TZ_UI_RavavPlayDlg&) { ++windows; });
      }
      const std::wstring b = Utf8ToWide(UserName(two_users::kUserB));
      const std::vector<std::string> keys = Keys();
      const std::wstring told = prompter.messages().empty() ? L"" : prompter.messages()[0].text;
      if (lockLink) {
        if (windows != 0) return "the client ran";
        if (keys != std::vector<std::string>{"TZ_S_CLIENT_LOCK_FOREIGN_LINK"}) return "told: " + Join(keys);
        if (told != LangTextWith("TZ_S_CLIENT_LOCK_FOREIGN_LINK",
                                 {WideFromPath(folder.setup("client.lock")), b, WideFromPath(hushlogin)}))
          return "told: " + WideToUtf8(told);
      } else {
        if (windows != 1) return "the client did not run";
        if (keys != std::vector<std::string>{"TZ_S_FOREIGN_LINK"}) return "told: " + Join(keys);
        if (told != LangTextWith("TZ_S_FOREIGN_LINK", {WideFromPath(folder.setup("property.ini")), b,
                                                        WideFromPath(gitconfig)}))
          return "told: " + WideToUtf8(told);
      }
      if (two_users::ReadAll(gitconfig) != config) return "~/.gitconfig was written through B's link";
      if (std::filesystem::exists(std::filesystem::symlink_status(hushlogin))) return "~/.hushlogin was made";
      if (!std::filesystem::is_symlink(folder.setup("property.ini"))) return "B's link was replaced";
      return {};
    });
    if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
    if (o.failure.rfind(two_users::kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here (" << o.failure << ")";
    EXPECT_EQ(o.failure, "");
  }
}

}  // namespace

// Dozari's start-up steps and its program, on a program folder of their own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dozari_app.h"
#include "setup/box_setup_client.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/locale.h"
#include "platform/ui/prompter.h"
#include "setup/file_notices.h"
#include "program_folder.h"
#include "shell.h"
#include "qt_app.h"
#include "wizard_frame.h"

namespace fs = std::filesystem;

namespace {

class DozariStart : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini", dir_ / "Dozari.ini");
    TestQtApp();
    // The sheet "runs" at once; the test sees it as the program made it.
    prompter.onModal = [this](QDialog* d) -> std::optional<int> {
      auto* sheet = dynamic_cast<CWizardFrame*>(d);
      if (sheet) {
        shownCaption = sheet->windowTitle().toStdWString();
        wizard = sheet->IsWizard();
        helpShown = sheet->GetButton(IDHELP)->isVisibleTo(sheet);
        clientSet = theApp.m_pClient != nullptr;
      }
      return IDCANCEL;
    };
    SetPrompter(&prompter);
  }
  void TearDown() override {
    SetPrompter(nullptr);
    ProgramFolder::TearDown();
  }
  void WriteProperty(const std::string& text) { std::ofstream(dir_ / "Setup" / "Property.ini") << text; }
  int Property(const char* key, int def = -1) {
    return GetPrivateProfileInt("Save", key, def, ".\\Setup\\Property.ini");
  }
  ScriptedPrompter prompter;
  std::wstring shownCaption;
  bool wizard = false, helpShown = true, clientSet = false;
};

TEST_F(DozariStart, AFirstRunSettlesTheLanguageAndEveryExitClearsTheFlag) {
  WriteProperty("[Save]\nFirstDetect=1\nLanguage=3\n");
  CDozariApp& app = theApp;
  EXPECT_FALSE(app.InitInstance());
  // The sheet ran in wizard mode without Help, the client made before it.
  EXPECT_TRUE(wizard);
  EXPECT_FALSE(helpShown);
  EXPECT_TRUE(clientSet);
  const UiLanguageChoice expected = ClassifyUiLanguage(SystemUiLanguageId());
  EXPECT_EQ(IniReadString(L"Save", L"strlanguage", L"", L".\\Setup\\Property.ini"), expected.name);
  EXPECT_EQ(g_TextMap.m_nLanguage, std::wcstol(expected.language, nullptr, 10));
  EXPECT_EQ(ReadFile(dir_ / "MessageZira.log"),
            std::string("Start detecting system language:......\n") + expected.logLine);
  ASSERT_NE(app.m_pClient, nullptr);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.m_pClient, nullptr);
  EXPECT_EQ(Property("FirstDetect"), 0);
}

// Later runs take the stored language, and Qt's own buttons follow the
// texts. Without a usable texts file: the built-in English texts, told once
// before the sheet, a damaged file kept aside.
TEST_F(DozariStart, LaterRunsTakeTheStoredLanguageAndLoadTheTexts) {
  const std::string shipped = ReadFile(dir_ / "Dozari.ini");
  const struct Case {
    const char* what;
    std::optional<std::string> texts;
    int language;
    const wchar_t* caption;
    const char* yes;
    std::vector<std::string> told;
  } cases[] = {
      {"the shipped texts", shipped, 2, L"Dozari設定精靈", "是(&Y)", {}},
      {"damaged texts", std::string("[IDS_OK]\0\x01\x02", 11), 0, L"Dozari Setup Wizard", "&Yes", {"IDS_TEXTS_DAMAGED"}},
      {"no texts", std::nullopt, 0, L"Dozari Setup Wizard", "&Yes", {"IDS_TEXTS_MISSING"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_TextMap = CTextMap{};
    ResetFileProblems();
    prompter.records.clear();
    WriteProperty("[Save]\nLanguage=2\n");
    fs::remove(dir_ / "Dozari.ini");
    if (c.texts) WriteFile(dir_ / "Dozari.ini", *c.texts);
    std::vector<std::string> toldFirst;
    prompter.onModal = [&](QDialog* d) -> std::optional<int> {
      for (const PromptRecord& r : prompter.messages()) toldFirst.push_back(r.key);
      shownCaption = d->windowTitle().toStdWString();
      return IDCANCEL;
    };
    CDozariApp& app = theApp;
    app.InitInstance();
    EXPECT_EQ(g_TextMap.m_nLanguage, c.language);
    EXPECT_EQ(shownCaption, c.caption);
    EXPECT_EQ(GetText(L"IDS_DOZARI_CAPTION"), c.caption);
    EXPECT_EQ(toldFirst, c.told);
    if (c.texts && c.texts != shipped) EXPECT_EQ(ReadFile(dir_ / "Dozari.ini.bad"), *c.texts);
    EXPECT_FALSE(fs::exists(dir_ / "MessageZira.log"));
    // Qt's own buttons of its message boxes too, read off a real one.
    QString yes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        yes = box->button(QMessageBox::Yes)->text();
        box->done(QMessageBox::No);
      }
    });
    poll.start(10);
    QtDialogs().MessageBox(nullptr, L"?", L"Dozari", MB_YESNO, {});
    EXPECT_EQ(yes.toStdString(), c.yes);
    UseQtTexts(L"English");
    app.ExitInstance();
    EXPECT_EQ(Property("FirstDetect"), 0);
    EXPECT_EQ(Property("Language"), 2);
  }
}

// An address helper that does not finish (stopped, or waiting on one that
// is) is ended at its time limit, with what it started, and the user is
// told before the sheet.
TEST_F(DozariStart, AnAddressHelperThatDoesNotFinishIsEndedAndTold) {
  WriteProperty("[Save]\nLanguage=0\n");
  std::ofstream(dir_ / "configure.ini") << "[Dozari]\nHelperTimeoutMs=1000\n";
  const fs::path pidFile = dir_ / "helper.pid";
  std::ofstream(dir_ / "DozariAddr") << "#!/bin/sh\nsleep 600 &\necho $! > '" << pidFile.string()
                                     << "'\nkill -STOP $$\n";
  fs::permissions(dir_ / "DozariAddr", fs::perms::owner_all);
  std::vector<std::string> toldFirst;
  prompter.onModal = [&](QDialog*) -> std::optional<int> {
    for (const PromptRecord& r : prompter.messages()) toldFirst.push_back(r.key);
    return IDCANCEL;
  };
  theApp.InitInstance();
  EXPECT_EQ(toldFirst, std::vector<std::string>{"IDS_ADDRESS_HELPER_LATE"});
  pid_t started = 0;
  std::ifstream(pidFile) >> started;
  if (started > 0) {
    // Gone, or a zombie that nobody has reaped yet. The kill is sent when
    // the limit runs out; a loaded machine may take a moment to carry it out.
    std::string line;
    const auto ended = [&] {
      std::ifstream stat("/proc/" + std::to_string(started) + "/stat");
      line.clear();
      std::getline(stat, line);
      const auto close = line.rfind(')');
      return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ended()) << "what the helper started still runs: " << line;
  }
  theApp.ExitInstance();
}

// The address helper refuses everything, and says why on its error output
// (as it does for a record it cannot read), with one of its temporary
// addresses still on an interface: the start's cleanup is told before the
// sheet, and a removal the end could not make when the sheet closes; each
// says what stays on the PC and why.
TEST_F(DozariStart, AnAddressHelperThatRefusesTheCleanupIsTold) {
  WriteProperty("[Save]\nLanguage=0\n");
  ASSERT_TRUE(shell::Sh("ip addr add 192.168.1.204/24 dev lo label lo:dz"));
  std::ofstream(dir_ / "DozariAddr") << "#!/bin/sh\necho 'DozariAddr: its record is too long' >&2\nexit 2\n";
  fs::permissions(dir_ / "DozariAddr", fs::perms::owner_all);
  std::vector<PromptRecord> toldFirst;
  prompter.onModal = [&](QDialog*) -> std::optional<int> {
    toldFirst = prompter.messages();
    // The search's address on loopback (interface 1, the fifth address),
    // as the end takes it away.
    theApp.m_pClient->NetInfo().RemoveAddress((1u << 4) | 5);
    return IDCANCEL;
  };
  theApp.InitInstance();
  theApp.ExitInstance();
  shell::Sh("ip addr del 192.168.1.204/24 dev lo");
  ASSERT_EQ(toldFirst.size(), 1u);
  const std::vector<PromptRecord> told = prompter.messages();
  ASSERT_EQ(told.size(), 2u) << "the end's refusal not told";
  for (const PromptRecord& r : told) {
    EXPECT_EQ(r.key, "IDS_ADDRESS_HELPER_REFUSED");
    for (const std::wstring& part : {std::wstring(L"its record is too long"), std::wstring(L"192.168.1.204 on lo")})
      EXPECT_NE(r.text.find(part), std::wstring::npos) << WideToUtf8(r.text);
  }
}

// The program shows its sheet until it is told to end; it then ends as
// Cancel ends it.
TEST_F(DozariStart, TheProgramRunsItsSheetAndEndsCleanlyWhenTerminated) {
  WriteProperty("[Save]\nFirstDetect=1\n");
  const pid_t pid = StartWizard();
  ASSERT_GE(pid, 0);
  // The log is written before the sheet runs.
  for (int i = 0; i < 3000 && !fs::exists(dir_ / "MessageZira.log"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(dir_ / "MessageZira.log"));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);  // still showing its sheet
  ::kill(pid, SIGTERM);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Property("FirstDetect"), 0);
  EXPECT_NE(ReadFile(dir_ / "MessageZira.log").find("Start detecting system language"), std::string::npos);
}

}  // namespace

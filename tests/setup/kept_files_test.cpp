// Every file the wizard keeps beside the client (its texts, the client's
// settings it reads and writes, configure.ini, the hand-over), through the
// wizard's own reads and writes over its real sheet, meets the four faults
// a PC brings: damaged content, a folder in the file's place, a full disk (a
// small tmpfs in a mount namespace of the test's own) and a kill in the
// middle of a save. In each the user is told with the cause, nothing the
// user made is lost, and no file is left short or empty. One row per file
// kind; the inventory in docs/ARCHITECTURE.md names the same rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QTableWidget>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/ini.h"
#include "platform/base/notice_log.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/locale.h"
#include "setup/file_notices.h"
#include "setup/wizard_log.h"
#include "no_rights.h"
#include "skips.h"
#include "small_disk.h"
#include "two_users.h"
#include "wizard_fixture.h"

namespace fs = std::filesystem;

namespace {

class WizardKeptFiles : public WizardTest {
 public:
  // The program's start and end, its sheet closed at once (Cancel).
  void Start() {
    g_TextMap = CTextMap{};
    theApp.m_pClient = nullptr;
    prompter.onModal = [this](QDialog* d) -> std::optional<int> {
      if (dynamic_cast<CWizardFrame*>(d)) toldBeforeSheet = prompter.messages().size();
      return IDCANCEL;
    };
    theApp.InitInstance();
    theApp.ExitInstance();
    prompter.onModal = nullptr;
    theApp.m_pClient = &client;
    UseQtTexts(L"English");
  }
  // The language list's handler on the start page, as a change runs it.
  void ChooseLanguage(int language) {
    Open(!onSmallDisk).m_SwitchInitPage.m_language->setCurrentIndex(language);
    frame.reset();
  }
  // A double click on the second box the search found.
  void HandOver() {
    RecordingFrame& f = Open(!onSmallDisk);
    Click(ID_WIZNEXT);
    FinishSearch(2);
    f.m_LoginPage.m_list->selectRow(1);
    handedOver = f.m_LoginPage.m_list->item(1, 0)->text().toStdString();
    f.m_LoginPage.OnDoubleClick();
    Pump();
    frame.reset();
  }

 protected:
  // Every message told so far, one text.
  std::wstring Told() const {
    std::wstring all;
    for (const auto& m : prompter.messages()) all += m.text + L"\n";
    return all;
  }
  void RestoreTexts() const {
    if (!fs::exists(dir_ / "Dozari.ini"))
      fs::copy_file(fs::path(CORVANE_SOURCE_DIR) / "resources" / "Dozari.ini", dir_ / "Dozari.ini");
  }
  std::string Keys() const {
    std::string all;
    for (const auto& m : prompter.messages()) all += m.key + " ";
    return all;
  }

  std::size_t toldBeforeSheet = 0;
  std::string handedOver;
  bool onSmallDisk = false;
};

// One kind of kept file: how the wizard reads it (its start) and writes it
// (a user action over the real sheet), and the bare write that action
// makes, its content differing by `variant`.
struct Kind {
  const char* name;
  WizardFile file;
  std::string seed;  // the file as the client or the user left it
  std::string kept;  // a line of it no write of the wizard touches
  std::function<void(WizardKeptFiles&)> read;
  std::function<void(WizardKeptFiles&, int variant)> write;
  std::function<void(int variant)> save;
  // The full disk and a folder in the file's place are its page's own test.
  const char* ownTest = nullptr;
};

const std::vector<Kind>& Kinds() {
  static const std::wstring ids[] = {L"0", L"1", L"2"};
  static const std::vector<Kind> kinds = {
      {"texts (Dozari.ini)", kWizardTexts, "", "", [](WizardKeptFiles& t) { t.Start(); }, nullptr, nullptr},
      {"the client's settings: language keys, first-run flag (Setup/property.ini)", kPropertyIni,
       "[Save]\r\nFirstDetect=1\r\nLanguage=3\r\nstrlanguage=Japanese\r\n[Connect_setting]\r\nAutoLogin=1\r\n",
       "AutoLogin=1", [](WizardKeptFiles& t) { t.Start(); },
       // A first run: the language detected, the flag cleared at the end.
       [](WizardKeptFiles& t, int) { t.Start(); }, [](int v) { DetectWizardLanguage(v % 2 ? 0x0804 : 0x0404); }},
      {"relay addresses, the language choice (configure.ini)", kConfigureIni,
       "[IP1]\r\nip=10.1.2.3\r\n[Option]\r\nLanguage=0\r\n", "ip=10.1.2.3", [](WizardKeptFiles& t) { t.Start(); },
       [](WizardKeptFiles& t, int v) { t.ChooseLanguage(1 + v % 2); },
       [](int v) { WriteWizardIni(kConfigureIni, L"Option", {{L"Language", ids[v % 3]}}); }},
      {"the hand-over (Setup/property.ini [Remember User] ID)", kPropertyIni,
       "[Save]\r\nFirstDetect=0\r\n[Remember User]\r\nID=qxVabcWXYZ\r\n[Volume]\r\nValue=321\r\n", "Value=321",
       nullptr, [](WizardKeptFiles& t, int) { t.HandOver(); },
       [](int v) { WriteWizardIni(kPropertyIni, L"Remember User", {{L"ID", L"HAmy2F" + std::to_wstring(1000 + v)}}); },
       "LoginPage.AHandOverThatCannotBeSavedIsToldAndStartsNoClient"},
  };
  return kinds;
}

std::vector<std::string> TempFilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (IsOwnTempName(e.path())) out.push_back(e.path().string());
  return out;
}

// A path as the wizard's messages show it.
std::wstring Shown(const fs::path& p) { return WideFromPath(p); }

fs::path Bad(const fs::path& file) {
  fs::path bad = file;
  bad += ".bad";
  return bad;
}

TEST_F(WizardKeptFiles, DamagedContentIsKeptAsideAndToldOnce) {
  std::mt19937 random(62);
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    prompter.records.clear();
    ResetFileProblems();
    const fs::path file = ResolvePath(k.file.name);
    std::string junk(4096, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    junk[7] = '\0';
    WriteFile(file, junk);
    if (k.read) k.read(*this);
    else k.write(*this, 1);  // written into as it is
    EXPECT_EQ(ReadFile(Bad(file)), junk) << "the damaged file was not kept";
    ASSERT_EQ(prompter.messages().size(), 1u) << Keys();
    EXPECT_EQ(Utf8ToWide(prompter.messages()[0].key), k.file.damagedKey);
    EXPECT_NE(Told().find(Shown(Bad(file))), std::wstring::npos) << WideToUtf8(Told());
    // The next save is whole again, and the next start has nothing to tell.
    if (k.write) {
      if (k.read) k.write(*this, 2);
      prompter.records.clear();
      Start();
      EXPECT_EQ(Keys(), "");
    }
    fs::remove(Bad(file));
    RestoreTexts();
  }
  // The box was handed over into a new file, and the client started.
  EXPECT_EQ(IniReadString("Remember User", "ID", "", ".\\Setup\\property.ini"), handedOver);
  EXPECT_EQ(launched.size(), 1u);
}

TEST_F(WizardKeptFiles, AFolderInTheFilesPlaceIsKeptAsideAndTold) {
  for (const Kind& k : Kinds()) {
    if (k.ownTest) continue;
    SCOPED_TRACE(k.name);
    prompter.records.clear();
    ResetFileProblems();
    const fs::path file = ResolvePath(k.file.name);
    fs::remove(file);
    WriteFile(file / "inside" / "a user's", "kept");
    k.read(*this);
    EXPECT_EQ(ReadFile(Bad(file) / "inside" / "a user's"), "kept");
    EXPECT_NE(Told().find(Shown(Bad(file))), std::wstring::npos) << WideToUtf8(Told());
    EXPECT_EQ(prompter.messages().size(), 1u) << Keys();
    if (k.write) {
      k.write(*this, 1);
      EXPECT_TRUE(fs::is_regular_file(file));
    }
    fs::remove_all(Bad(file));
    RestoreTexts();
  }
}

// A save on a full disk: told once with "the disk is full" and the file's
// name, the file as it was, no temporary file.
TEST_F(WizardKeptFiles, AFullDiskKeepsTheFileAndSaysSo) {
  for (const Kind& k : Kinds()) {
    if (!k.write || k.ownTest) continue;
    SCOPED_TRACE(k.name);
    const small_disk::Outcome o = small_disk::Run(dir_, 1u << 20, [&]() -> std::string {
      onSmallDisk = true;
      // The mount hides the program folder: made anew on the small disk.
      fs::create_directories(dir_ / "Setup");
      RestoreTexts();
      fs::create_directory_symlink(fs::path(CORVANE_BIN_DIR) / "res", dir_ / "res");
      const fs::path file = ResolvePath(k.file.name);
      WriteFile(file, k.seed);
      small_disk::Fill(dir_);
      prompter.records.clear();
      ResetFileProblems();
      k.write(*this, 1);
      const std::wstring told = Told();
      if (ReadFile(file) != k.seed) return "the file changed";
      // In the language the wizard then speaks.
      const std::wstring full = GetText(L"IDS_REASON_DISK_FULL");
      if (full.empty() || told.find(full) == std::wstring::npos || told.find(Shown(file)) == std::wstring::npos)
        return "not told with its cause: " + WideToUtf8(told);
      if (prompter.messages().size() != 1) return "not one notice: " + Keys();
      if (!TempFilesIn(dir_).empty()) return "a temporary file stayed";
      return {};
    });
    if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
    EXPECT_EQ(o.failure, "");
  }
}

// Killed while it saves, again and again: the file reads back whole, with
// all of one save and what the wizard does not write, and the temporary
// file left is one the client's next start clears.
TEST_F(WizardKeptFiles, AKillDuringASaveLeavesOneWholeVersion) {
  for (const Kind& k : Kinds()) {
    if (!k.save) continue;
    SCOPED_TRACE(k.name);
    const fs::path file = ResolvePath(k.file.name);
    WriteFile(file, k.seed);
    k.save(0);
    const std::string first = ReadFile(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int v = 1;; ++v) k.save(v);
    }
    // The variants come round again, so the file may hold the first
    // version once more when the kill lands: a save is seen while it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool saved = false;
    while (!(saved = ReadFile(file) != first) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string text = ReadFile(file);
    EXPECT_TRUE(saved) << "the child never saved";
    EXPECT_FALSE(IniTextDamaged(text)) << text;
    EXPECT_NE(text.find(k.kept), std::string::npos) << text;
    // The two language keys of a first run are saved together.
    const std::string language = IniReadString("Save", "Language", "", file.string());
    const std::string name = IniReadString("Save", "strlanguage", "", file.string());
    EXPECT_TRUE((language == "1") == (name == "Chinese Simplified")) << language << " " << name;
    RemoveOwnTempFiles(file.parent_path());
    EXPECT_TRUE(TempFilesIn(dir_).empty());
    prompter.records.clear();
    ResetFileProblems();
    ReadWizardIni(k.file);
    TellFileProblems(nullptr);
    EXPECT_EQ(Keys(), "") << "read as damaged after the kill";
    EXPECT_FALSE(fs::exists(Bad(file)));
  }
}

// A file the wizard finds there and may not read (another user's, 0600):
// told once, with its cause, and left as it is. No save of the run goes over
// it, and none tells it again (the first notice said so).
TEST_F(WizardKeptFiles, AFileThatCannotBeReadIsLeftAsItIsAndToldOnce) {
  const std::wstring denied = Utf8ToWide(std::strerror(EACCES));
  for (const Kind& k : Kinds()) {
    if (!k.read || !k.write) continue;
    SCOPED_TRACE(k.name);
    const fs::path file = ResolvePath(k.file.name);
    WriteFile(file, k.seed);
    {
      NoRights shut(file);
      if (!shut.why().empty()) GTEST_SKIP() << shut.why();
      prompter.records.clear();
      ResetFileProblems();
      k.read(*this);
      k.write(*this, 1);
      const std::wstring told = Told();
      EXPECT_NE(told.find(Shown(file) + L" could not be read: " + denied), std::wstring::npos) << WideToUtf8(told);
      EXPECT_EQ(told.find(L"could not be saved"), std::wstring::npos) << "told again: " << WideToUtf8(told);
    }
    EXPECT_EQ(ReadFile(file), k.seed) << "written over";
  }
}

// User B, who may write the program folder (the group's), put links in the
// place of the client's settings and of configure.ini, leading to private
// files of user A's. As A, the wizard's start tells once of each whose link
// it is and where it leads, reads nothing through them, and its saves (the
// language chosen, the end's) write nothing through them and tell nothing
// more: A's files stay byte for byte, the links stay. As two users on an
// ext4 drive.
TEST_F(WizardKeptFiles, AnotherUsersLinkInTheFilesPlaceIsToldOnceAndNotFollowed) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  const small_disk::Outcome o = two_users::Run({}, [&](const two_users::Setting& u) -> std::string {
    two_users::GiveToA(dir_);
    for (const fs::path& d : {dir_, dir_ / "Setup"}) ::chmod(d.c_str(), 02775);
    std::vector<std::pair<fs::path, fs::path>> planted;  // the link, A's file
    for (const WizardFile& f : {kPropertyIni, kConfigureIni}) {
      const fs::path file = ResolvePath(f.name), victim = u.home / ("private-" + file.filename().string());
      fs::remove(file);
      std::ofstream(victim) << "A's own " << file.filename().string() << "\n";
      ::chmod(victim.c_str(), 0600);
      two_users::GiveToA(victim);
      if (const std::string why = u.b->Link(victim, file); !why.empty()) return why;
      planted.push_back({file, victim});
    }
    if (!u.Become()) return "could not become user A";
    Start();
    const std::wstring told = Told();
    prompter.records.clear();
    ChooseLanguage(1);
    Start();
    const std::wstring b = Utf8ToWide(UserName(two_users::kUserB));
    for (const auto& [file, victim] : planted) {
      const std::wstring said = WithValues(GetText(L"IDS_FOREIGN_LINK"), {Shown(file), b, Shown(victim)});
      const std::size_t at = told.find(said);
      if (at == std::wstring::npos || told.find(said, at + 1) != std::wstring::npos)
        return file.filename().string() + ": not told once: " + WideToUtf8(told);
      if (two_users::ReadAll(victim) != "A's own " + file.filename().string() + "\n")
        return file.filename().string() + ": A's file was written through";
      if (!fs::is_symlink(file)) return file.filename().string() + ": the link was replaced";
    }
    if (!Told().empty()) return "told again at the saves: " + WideToUtf8(Told());
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(two_users::kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

// Whatever one start finds is told in one message, before the sheet: here
// its texts, the client's settings and configure.ini all damaged, in the
// built-in English.
TEST_F(WizardKeptFiles, WhatTheStartFindsIsOneMessageBeforeTheSheet) {
  const WizardFile files[] = {kWizardTexts, kPropertyIni, kConfigureIni};
  for (const WizardFile& f : files) WriteFile(ResolvePath(f.name), std::string("\x01\x02\0damaged", 10));
  Start();
  EXPECT_EQ(toldBeforeSheet, 1u);
  ASSERT_EQ(prompter.messages().size(), 1u) << Keys();
  for (const WizardFile& f : files)
    EXPECT_NE(Told().find(Shown(Bad(ResolvePath(f.name)))), std::wstring::npos) << WideToUtf8(Told());
  EXPECT_NE(Told().find(L"is damaged and could not be read"), std::wstring::npos) << WideToUtf8(Told());
}

// A save that fails while the wizard ends by a signal, with no one to
// answer a message: kept for the next start, which tells it and then
// forgets it. Over the program itself.
TEST_F(WizardKeptFiles, ASaveFailingAtASignalQuitIsToldAtTheNextStart) {
  const fs::path settings = ResolvePath(kPropertyIni.name);
  WriteFile(settings, "[Save]\r\nFirstDetect=1\r\n");
  const pid_t pid = StartWizard();
  ASSERT_GE(pid, 0);
  // The first run's language is saved before the sheet shows; once it is in
  // the file, a folder takes the file's place, so the end cannot clear the
  // flag. (The log's line comes before that save, so it is not waited for.)
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadFile(settings).find("strlanguage") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fs::rename(settings, dir_ / "Setup" / "moved.ini");
  fs::create_directory(settings);
  ::kill(pid, SIGTERM);
  // A message box at the end would wait for a user who is not there.
  int status = 0;
  bool ended = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the wizard did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<fs::path> logs = NoticeLogs("dozari-unsaved.log");
  ASSERT_TRUE(fs::exists(logs.front()));

  fs::remove(settings);
  Start();
  ASSERT_EQ(prompter.messages().size(), 1u) << Keys();
  EXPECT_EQ(prompter.messages()[0].key, "IDS_LAST_RUN_NOT_SAVED");
  EXPECT_NE(Told().find(Shown(settings)), std::wstring::npos) << WideToUtf8(Told());
  EXPECT_NE(Told().find(Utf8ToWide(std::strerror(EISDIR))), std::wstring::npos) << WideToUtf8(Told());
  for (const fs::path& log : logs) EXPECT_FALSE(fs::exists(log)) << log;
}

}  // namespace

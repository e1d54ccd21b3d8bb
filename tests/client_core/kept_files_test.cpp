// Every file the client keeps, through the program's own writer and reader,
// meets the four faults a PC brings: a full disk (a small tmpfs in a mount
// namespace of the test's own), a folder in the file's place, damaged
// content, and a kill in the middle of a save. In each the user is told with
// the cause, nothing the user made is lost, and no file is left short or
// empty. One row per file kind; the inventory in docs/ARCHITECTURE.md
// names the same rows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/channel_table.h"
#include "core/config.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/leftovers.h"
#include "core/log.h"
#include "core/one_client.h"
#include "core/remoter_mapping.h"
#include "core/schedule_table.h"
#include "core/testing.h"
#include "core/user_data.h"
#include "core/user_record.h"
#include "controls/skin_loader.h"
#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/prompter.h"
#include "no_rights.h"
#include "program_folder.h"
#include "skips.h"
#include "small_disk.h"
#include "two_users.h"

namespace fs = std::filesystem;

namespace {

const std::wstring kBox = L"qxVabc";

void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_core_kept_files";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

fs::path BoxFile(const ProgramFolderFixture& f, const std::wstring& name) {
  return f.dir() / "UserData" / WideToUtf8(kBox) / WideToUtf8(name);
}

// One kind of kept file: where it is, how the program writes it (a
// `variant` makes each save differ) and how it reads it.
struct Kind {
  const char* name;
  std::function<fs::path(const ProgramFolderFixture&)> file;
  std::function<void(const ProgramFolderFixture&, int variant)> write;  // null: never written
  std::function<void(const ProgramFolderFixture&)> read;
  const char* damagedKey;
};

std::vector<SCHEDULE_ENTRY> Entries(int n) {
  std::vector<SCHEDULE_ENTRY> out;
  for (int i = 0; i < n; ++i) {
    SCHEDULE_ENTRY e;
    e.id = i + 1;
    e.startTime = 1325376000 + i * 3600;
    e.lengthMinutes = 30;
    out.push_back(e);
  }
  return out;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"settings (Setup/property.ini)", [](const auto& f) { return f.setup("property.ini"); },
       [](const auto&, int v) {
         TZ_UI_Config c;
         c.Load();
         c.m_Volume = 100 + v;
         c.m_strBoxAddress = std::wstring(static_cast<std::size_t>(200 + v % 7), L'a');
         c.Save();
       },
       [](const auto&) { TZ_UI_Config().Load(); }, "TZ_S_SETTINGS_DAMAGED"},
      {"a box's history (UserData/<ID>/history.ini)", [](const auto& f) { return BoxFile(f, L"history.ini"); },
       [](const auto&, int v) {
         TZ_UI_Config c;
         c.WriteString(L"Last Channel", L"name", std::wstring(static_cast<std::size_t>(100 + v % 9), L'x'),
                       GetHistoryIniPath(kBox));
       },
       [](const auto&) { KeepDamagedHistory(GetHistoryIniPath(kBox)); }, "TZ_S_HISTORY_DAMAGED"},
      {"remembered logins (Setup/userec.urc)", [](const auto& f) { return f.setup("userec.urc"); },
       [](const auto&, int v) {
         TZ_UI_UserRecord r;
         for (int i = 0; i < 3 + v % 5; ++i) {
           TZ_UI_UserInfo u;
           u.m_strID = L"qxV" + std::to_wstring(100 + i);
           u.m_strAlias = L"下载 é " + std::to_wstring(v);
           r.AddUser(u);
         }
         r.Save();
       },
       [](const auto&) { TZ_UI_UserRecord().Load(); }, "TZ_S_LOGINS_DAMAGED"},
      {"PC schedule (Setup/schedule)", [](const auto& f) { return f.setup("schedule"); },
       [](const auto&, int v) {
         TZ_ScheduleTable t;
         for (const SCHEDULE_ENTRY& e : Entries(1 + v % 6)) t.AddEntry(e);
         t.Save();
       },
       [](const auto&) { TZ_ScheduleTable().Load(); }, "TZ_S_SCHEDULE_DAMAGED"},
      {"channel table (UserData/<ID>/default.tlb)", [](const auto& f) { return BoxFile(f, L"default.tlb"); },
       [](const auto& f, int v) {
         TZ_UI_Config c;
         for (int i = 0; i < 2 + v % 8; ++i) c.m_arrChannels.push_back({i % 2, L"频道 " + std::to_wstring(i), i + 1, 55250 + i});
         c.SaveChannelTable(WideFromPath(BoxFile(f, L"default.tlb")));
       },
       [](const auto& f) {
         TZ_UI_Config c;
         LoadBoxTableFile(c, WideFromPath(BoxFile(f, L"default.tlb")));
       },
       "TZ_S_TABLE_DAMAGED"},
      {"IR profiles (UserData/<ID>/<ID>.rpl)", [](const auto& f) { return BoxFile(f, kBox + L".rpl"); },
       [](const auto& f, int v) {
         // As the receivers of a learned table save it.
         IRProfileSet s;
         for (int i = 0; i < 1 + v % 4; ++i) s.NewProfile(L"TV" + std::to_wstring(i), 2);
         const fs::path file = BoxFile(f, kBox + L".rpl");
         const bool saved = s.Save(WideFromPath(file)) == 1;
         TellIfNotSaved(nullptr, file, saved, errno);
       },
       [](const auto& f) {
         IRProfileSet s;
         s.Open(kBox, WideFromPath(f.dir() / "UserData" / WideToUtf8(kBox)) + L"/", 2);
       },
       "TZ_S_PROFILES_DAMAGED"},
      {"texts (Setup/Language.ini)", [](const auto& f) { return f.setup("Language.ini"); }, nullptr,
       [](const auto&) { CheckTextsFile(); }, "TZ_S_TEXTS_DAMAGED"},
  };
  return kinds;
}

class KeptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    ResetFileProblems();
    SetPrompter(&prompter);
    ASSERT_EQ(CreateUserDataFolder(kBox), 1);
    fs::copy_file(fs::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini", folder.setup("Language.ini"));
  }
  void TearDown() override { SetPrompter(nullptr); }

  // Every message told so far, one text.
  std::wstring Told() {
    TellFileProblems(nullptr);
    std::wstring all;
    for (const auto& m : prompter.messages()) all += m.text + L"\n";
    return all;
  }

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
};

std::vector<std::string> TempFilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (IsOwnTempName(e.path())) out.push_back(e.path().string());
  return out;
}

TEST_F(KeptFiles, DamagedContentIsKeptAsideAndTold) {
  std::mt19937 random(62);
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    prompter.records.clear();
    ResetFileProblems();
    const fs::path file = k.file(folder);
    std::string junk(4096, '\0');
    for (char& c : junk) c = static_cast<char>(random());
    junk[7] = '\0';
    folder.write(file, junk);
    k.read(folder);
    const std::wstring told = Told();
    fs::path bad = file;
    bad += ".bad";
    EXPECT_EQ(ProgramFolderFixture::read(bad), junk) << "the damaged file was not kept";
    EXPECT_NE(told.find(WideFromPath(bad)), std::wstring::npos) << WideToUtf8(told);
    ASSERT_EQ(prompter.messages().size(), 1u) << "one notice";
    EXPECT_EQ(prompter.messages()[0].key, k.damagedKey);
    // The next save (where the program writes it) is whole again.
    if (k.write) {
      k.write(folder, 1);
      prompter.records.clear();
      k.read(folder);
      EXPECT_TRUE(Told().empty());
    }
  }
  // With the texts kept aside the labels are the built-in English ones.
  EXPECT_EQ(LangText("TZ_S_REASON_DISK_FULL"), L"the disk is full");
}

TEST_F(KeptFiles, AFolderInTheFilesPlaceIsKeptAsideAndTold) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    prompter.records.clear();
    ResetFileProblems();
    const fs::path file = k.file(folder);
    fs::remove(file);
    fs::create_directories(file / "inside");
    folder.write(file / "inside" / "a user's", "kept");
    k.read(folder);
    const std::wstring told = Told();
    fs::path bad = file;
    bad += ".bad";
    EXPECT_EQ(ProgramFolderFixture::read(bad / "inside" / "a user's"), "kept");
    EXPECT_NE(told.find(WideFromPath(bad)), std::wstring::npos) << WideToUtf8(told);
    if (k.write) {
      k.write(folder, 2);
      EXPECT_TRUE(fs::is_regular_file(file));
    }
    fs::remove_all(bad);
  }
}

// A save on a full disk: told with "the disk is full", the old file whole,
// no temporary or empty file.
TEST_F(KeptFiles, AFullDiskKeepsTheOldFileAndSaysSo) {
  for (const Kind& k : Kinds()) {
    if (!k.write) continue;
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder);
    const small_disk::Outcome o = small_disk::Run(file.parent_path(), 1u << 20, [&]() -> std::string {
      // The mount hides what was in the folder: the box's folder anew.
      if (file.parent_path().filename() != "Setup") fs::create_directories(file.parent_path());
      ResetFileProblems();
      TellFileProblems(nullptr);  // as the window does when it comes up
      k.write(folder, 3);
      const std::string old = ProgramFolderFixture::read(file);
      if (old.empty()) return "the first save wrote nothing";
      small_disk::Fill(file.parent_path());  // the disk fills during the run
      prompter.records.clear();
      k.write(folder, 4);
      const std::wstring told = Told();
      if (ProgramFolderFixture::read(file) != old) return "the old file changed";
      if (told.find(L"the disk is full") == std::wstring::npos || told.find(WideFromPath(file)) == std::wstring::npos)
        return "not told with its cause: " + WideToUtf8(told);
      if (prompter.messages().size() != 1) return "more than one notice";
      if (!TempFilesIn(file.parent_path()).empty()) return "a temporary file stayed";
      return {};
    });
    if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
    EXPECT_EQ(o.failure, "");
  }
}

// Killed while it saves, again and again: the file reads back whole through
// the program's reader, and the next start clears the temporary file.
TEST_F(KeptFiles, AKillDuringASaveLeavesOneWholeVersion) {
  for (const Kind& k : Kinds()) {
    if (!k.write) continue;
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder);
    k.write(folder, 0);
    const std::string first = ProgramFolderFixture::read(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int v = 1;; ++v) k.write(folder, v);
    }
    // The variants come round again, so the file may hold the first
    // version once more when the kill lands: a save is seen while it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool saved = false;
    while (!(saved = ProgramFolderFixture::read(file) != first) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(saved) << "the child never saved";
    EXPECT_FALSE(ProgramFolderFixture::read(file).empty());
    RemoveLeftovers({});
    EXPECT_TRUE(TempFilesIn(folder.dir()).empty());
    prompter.records.clear();
    ResetFileProblems();
    k.read(folder);
    EXPECT_TRUE(Told().empty()) << "read as damaged after the kill";
    fs::path bad = file;
    bad += ".bad";
    EXPECT_FALSE(fs::exists(bad));
  }
}

// A file that is damaged again after one was kept aside: the older .bad
// stays, the new one takes the next number, and the notice names it.
TEST_F(KeptFiles, OlderBadFilesAreKeptWithANumber) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder);
    const fs::path bad = file.string() + ".bad", next = file.string() + ".bad.2";
    const std::string first("\x01 first\0", 9), second("\x02 second\0", 10);
    for (const std::string& junk : {first, second}) {
      ResetFileProblems();
      prompter.records.clear();
      folder.write(file, junk);
      k.read(folder);
      const std::wstring told = Told();
      EXPECT_NE(told.find(WideFromPath(junk == first ? bad : next)), std::wstring::npos) << WideToUtf8(told);
    }
    EXPECT_EQ(ProgramFolderFixture::read(bad), first) << "the older one was replaced";
    EXPECT_EQ(ProgramFolderFixture::read(next), second);
  }
}

// A file the program finds there and may not read (another user's, 0600):
// told at once with its cause and left as it is, once: no save of the run
// writes over it, and none tells it again (the first notice said so).
// Nothing is kept aside, no temporary file stays. Once it reads again, it
// is saved again.
TEST_F(KeptFiles, AFileThatCannotBeReadIsLeftAsItIsAndTold) {
  const std::wstring denied = Utf8ToWide(std::strerror(EACCES));
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder);
    if (k.write) k.write(folder, 1);
    const std::string old = ProgramFolderFixture::read(file);
    ASSERT_FALSE(old.empty());
    {
      NoRights shut(file);
      if (!shut.why().empty()) GTEST_SKIP() << shut.why();
      ResetFileProblems();
      prompter.records.clear();
      k.read(folder);
      const std::wstring told = Told();
      EXPECT_NE(told.find(WideFromPath(file) + L" could not be read: " + denied), std::wstring::npos)
          << WideToUtf8(told);
      prompter.records.clear();
      k.read(folder);
      EXPECT_TRUE(Told().empty()) << "told again";
      if (k.write) {
        prompter.records.clear();
        k.write(folder, 2);
        EXPECT_TRUE(Told().empty()) << "told again at the save: " << WideToUtf8(Told());
      }
    }
    EXPECT_EQ(ProgramFolderFixture::read(file), old) << "written over";
    EXPECT_FALSE(fs::exists(file.string() + ".bad"));
    EXPECT_TRUE(TempFilesIn(file.parent_path()).empty());
    if (k.write) {
      k.read(folder);
      k.write(folder, 3);
      EXPECT_NE(ProgramFolderFixture::read(file), old) << "not saved once it read again";
    }
  }
}

// A symbolic link in the file's place, as a user or a tool leaves one. A
// link to nothing is no file yet: nothing is told, the defaults are used,
// and the first save makes the file it names (the link stays). Links in a
// ring cannot be followed: told once, with the cause; no save writes over
// them or tells it again.
TEST_F(KeptFiles, ALinkInTheFilesPlaceIsFollowed) {
  const fs::path elsewhere = folder.dir() / "elsewhere";
  fs::create_directories(elsewhere);
  const std::wstring loop = Utf8ToWide(std::strerror(ELOOP));
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder), target = elsewhere / file.filename();
    fs::remove(file);
    fs::remove(target);
    fs::create_symlink(target, file);
    ResetFileProblems();
    prompter.records.clear();
    k.read(folder);
    std::wstring told = Told();
    if (!k.write) {
      // The shipped texts: missing, as without the link.
      ASSERT_EQ(prompter.messages().size(), 1u) << WideToUtf8(told);
      EXPECT_EQ(prompter.messages()[0].key, "TZ_S_TEXTS_MISSING");
    } else {
      EXPECT_TRUE(told.empty()) << WideToUtf8(told);
      k.write(folder, 1);
      EXPECT_TRUE(Told().empty()) << WideToUtf8(Told());
      EXPECT_TRUE(fs::is_symlink(file)) << "the link was replaced";
      EXPECT_FALSE(ProgramFolderFixture::read(target).empty()) << "the save did not make the file";
      k.read(folder);
      EXPECT_TRUE(Told().empty()) << WideToUtf8(Told());
    }

    fs::remove(file);
    fs::path other = file;
    other += ".ring";
    fs::create_symlink(other.filename(), file);
    fs::create_symlink(file.filename(), other);
    ResetFileProblems();
    prompter.records.clear();
    k.read(folder);
    told = Told();
    EXPECT_EQ(prompter.messages().size(), 1u) << WideToUtf8(told);
    EXPECT_NE(told.find(WideFromPath(file) + L" could not be read: " + loop), std::wstring::npos)
        << WideToUtf8(told);
    if (k.write) {
      prompter.records.clear();
      k.write(folder, 2);
      EXPECT_TRUE(Told().empty()) << "told again at the save: " << WideToUtf8(Told());
    }
    EXPECT_TRUE(fs::is_symlink(file) && fs::is_symlink(other));
  }
}

// A link user B planted in a kept file's place, in a program folder open to
// the group, leading to a private file of user A's (or to one A has not
// made): as A, no read and no save goes through it. The read tells once
// whose link it is and where it leads; the save tells nothing more and
// writes nothing; A's file stays byte for byte, the missing one is not
// made, and the link stays. The lock file likewise: no start, told so; and
// a hand-over behind such a link is none. As two users on an ext4 drive.
TEST_F(KeptFiles, AnotherUsersLinkInTheFilesPlaceIsToldAndNotFollowed) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  const small_disk::Outcome o = two_users::Run({}, [&](const two_users::Setting& u) -> std::string {
    fs::current_path(u.tmp);  // where user A may come back to
    ProgramFolderFixture f;
    if (CreateUserDataFolder(kBox) != 1) return "no box folder";
    fs::copy_file(fs::path(CORVANE_BIN_DIR) / "Setup" / "Language.ini", f.setup("Language.ini"));
    const fs::path root = f.dir().parent_path();
    two_users::GiveToA(root);
    ::chmod(root.c_str(), 0755);
    for (const fs::path& d : {f.dir(), f.dir() / "Setup", f.dir() / "UserData", f.dir() / "UserData" / WideToUtf8(kBox)})
      ::chmod(d.c_str(), 02775);
    std::vector<std::pair<fs::path, fs::path>> planted;  // the link, A's file
    for (const Kind& k : Kinds()) {
      const fs::path file = k.file(f), victim = u.home / ("private-" + file.filename().string());
      fs::remove(file);
      std::ofstream(victim) << "A's own " << k.name;
      ::chmod(victim.c_str(), 0600);
      two_users::GiveToA(victim);
      if (const std::string why = u.b->Link(victim, file); !why.empty()) return why;
      planted.push_back({file, victim});
    }
    const fs::path lock = f.setup("client.lock"), hushlogin = u.home / ".hushlogin", secret = u.home / "secret";
    std::ofstream(secret) << "HAmy2F1000\n";
    ::chmod(secret.c_str(), 0600);
    two_users::GiveToA(secret);
    if (const std::string why = u.b->Link(hushlogin, lock) + u.b->Link(secret, f.setup("client.handover"));
        !why.empty())
      return why;
    if (!u.Become()) return "could not become user A";
    const std::wstring b = Utf8ToWide(UserName(two_users::kUserB));
    // One run: every read (a read may read other kinds too), then every save.
    ResetFileProblems();
    prompter.records.clear();
    for (const Kind& k : Kinds()) k.read(f);
    const std::wstring told = Told();
    prompter.records.clear();
    for (const Kind& k : Kinds())
      if (k.write) k.write(f, 1);
    if (!Told().empty()) return "told again at the saves: " + WideToUtf8(Told());
    for (std::size_t i = 0; i < Kinds().size(); ++i) {
      const Kind& k = Kinds()[i];
      const auto& [file, victim] = planted[i];
      const std::wstring said = LangTextWith("TZ_S_FOREIGN_LINK", {WideFromPath(file), b, WideFromPath(victim)});
      const std::size_t at = told.find(said);
      if (at == std::wstring::npos || told.find(said, at + 1) != std::wstring::npos)
        return std::string(k.name) + ": not told once: " + WideToUtf8(told);
      if (two_users::ReadAll(victim) != std::string("A's own ") + k.name)
        return std::string(k.name) + ": A's file was written through";
      if (!fs::is_symlink(file)) return std::string(k.name) + ": the link was replaced";
    }
    TZ_UI_ClientLock l;
    if (l.Take()) return "the lock was taken through B's link";
    if (!l.foreignLink() || l.foreignLink()->owner != two_users::kUserB || l.foreignLink()->target != hushlogin)
      return "the lock's link not named as B's";
    if (fs::exists(fs::symlink_status(hushlogin))) return "a file was made through B's lock link";
    // A hand-over behind B's link is none: A's file is not read as a box ID.
    std::vector<std::wstring> handed;
    {
      QObject owner;
      WatchHandOvers(&owner, [&](const std::wstring& id) { handed.push_back(id); });
    }
    if (!handed.empty()) return "a hand-over was read through B's link: " + WideToUtf8(handed[0]);
    if (fs::exists(fs::symlink_status(f.setup("client.handover")))) return "B's hand-over link stayed";
    if (two_users::ReadAll(secret) != "HAmy2F1000\n") return "A's file behind the hand-over changed";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(two_users::kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

// A folder on the file's way that may not be entered: told as such, naming
// it, not taken for a file that is not there; what it holds stays.
TEST_F(KeptFiles, AFolderThatCannotBeEnteredIsToldAsSuch) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    const fs::path file = k.file(folder);
    if (k.write) k.write(folder, 1);
    const std::string old = ProgramFolderFixture::read(file);
    {
      NoRights shut(file.parent_path());
      if (!shut.why().empty()) GTEST_SKIP() << shut.why();
      ResetFileProblems();
      prompter.records.clear();
      k.read(folder);
      const std::wstring told = Told();
      const std::wstring expected = LangTextWith(
          "TZ_S_FOLDER_NOT_READ",
          {WideFromPath(file), WideFromPath(file.parent_path()), Utf8ToWide(std::strerror(EACCES))});
      EXPECT_NE(told.find(expected), std::wstring::npos) << WideToUtf8(told);
      if (k.write) k.write(folder, 2);
    }
    EXPECT_EQ(ProgramFolderFixture::read(file), old);
    k.read(folder);
  }
}

// A full disk under the program folder: the run's log takes nothing and
// leaves no empty Message.log behind.
TEST_F(KeptFiles, TheLogLeavesNoEmptyFileOnAFullDisk) {
  const small_disk::Outcome o = small_disk::Run(folder.dir(), 1u << 20, [&]() -> std::string {
    small_disk::Fill(folder.dir());
    ResetLogForTests();
    WriteLogLine("Start detecting system language:......\n");
    if (fs::exists(folder.dir() / "Message.log")) return "an empty Message.log was left";
    fs::remove(folder.dir() / "filler");
    WriteLogLine("a line\n");
    if (ProgramFolderFixture::read(folder.dir() / "Message.log") != "a line\n") return "the log was not written";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

// The program folder's lock, as a start meets it. A folder in its place, or
// another user's file this one may not open: no start, as it cannot tell
// whether another client runs, and the user told why. Another user's file
// it may read, or one on a drive now read-only, locks as its own. A Setup
// folder that cannot be entered: no start, the folder named as the cause.
// No file, where none can be made: a lock of the program folder's own in
// the user's run-time folder, which a second client of the folder finds
// taken; without a run-time folder, none (what a start then does:
// StartupTold.ASetupFolderThatTakesNoLockFile...).
TEST_F(KeptFiles, ALockFileThatCannotBeOpenedRefusesTheStart) {
  const fs::path lock = TZ_UI_ClientLock::File();
  ASSERT_EQ(lock, folder.setup("client.lock"));
  {
    fs::create_directories(lock / "a user's");
    TZ_UI_ClientLock l;
    EXPECT_FALSE(l.Take());
    EXPECT_EQ(l.error(), EISDIR);
    EXPECT_TRUE(l.closedFolder().empty());
    fs::remove_all(lock);
  }
  folder.write(lock, "");
  {
    NoRights shut(lock);
    if (!shut.why().empty()) GTEST_SKIP() << shut.why();
    TZ_UI_ClientLock l;
    EXPECT_FALSE(l.Take());
    EXPECT_EQ(l.error(), EACCES);
    EXPECT_TRUE(l.closedFolder().empty());
    fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    TZ_UI_ClientLock readable, second;
    EXPECT_TRUE(readable.Take()) << std::strerror(readable.error());
    EXPECT_EQ(readable.place(), TZ_UI_ClientLock::Place::Folder);
    EXPECT_FALSE(second.Take());
    EXPECT_EQ(second.error(), 0) << "held by the first";
  }
  {
    NoRights shut(lock.parent_path());
    if (!shut.why().empty()) GTEST_SKIP() << shut.why();
    TZ_UI_ClientLock l;
    EXPECT_FALSE(l.Take());
    EXPECT_EQ(l.error(), EACCES);
    EXPECT_EQ(l.closedFolder(), lock.parent_path());
  }
  // A lock file on a drive now read-only locks as it did.
  const small_disk::Outcome o = small_disk::Run(lock.parent_path(), 1u << 20, [&]() -> std::string {
    folder.write(lock, "");
    if (!small_disk::SetReadOnly(lock.parent_path(), true)) return "the drive could not be made read-only";
    TZ_UI_ClientLock l;
    if (!l.Take()) return std::string("not taken: ") + std::strerror(l.error());
    return l.place() == TZ_UI_ClientLock::Place::Folder ? "" : "taken elsewhere";
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
  fs::remove(lock);
  const fs::path runtime = folder.dir().parent_path() / "run";
  fs::create_directories(runtime);
  const char* had = std::getenv("XDG_RUNTIME_DIR");
  const std::string before = had ? had : "";
  struct PutBack {
    bool had;
    std::string value;
    ~PutBack() {
      if (had) ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
      else ::unsetenv("XDG_RUNTIME_DIR");
    }
  } putBack{had != nullptr, before};
  {
    NoRights shut(lock.parent_path());
    if (!shut.why().empty()) GTEST_SKIP() << shut.why();
    fs::permissions(lock.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    for (const bool run : {true, false}) {
      SCOPED_TRACE(run ? "with a run-time folder" : "without one");
      if (run) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      else ::unsetenv("XDG_RUNTIME_DIR");
      TZ_UI_ClientLock first, second;
      EXPECT_TRUE(first.Take()) << std::strerror(first.error());
      EXPECT_EQ(first.place(), run ? TZ_UI_ClientLock::Place::Runtime : TZ_UI_ClientLock::Place::None);
      EXPECT_NE(first.folderError(), 0);
      EXPECT_FALSE(fs::exists(lock));
      if (run) {
        EXPECT_EQ(first.where().parent_path(), runtime);
        EXPECT_FALSE(second.Take()) << "a second client of the folder";
        EXPECT_EQ(second.error(), 0);
      }
    }
  }
}

// A start that cannot take the lock ends at once, says why, and touches no
// file of the client that may hold it: a lock file it cannot open is named
// with its cause, a Setup folder it cannot enter is named as the folder.
TEST_F(KeptFiles, AStartThatCannotTakeTheLockEndsAndClearsNothing) {
  const fs::path lock = folder.setup("client.lock");
  folder.write(folder.setup(".property.ini.duvuriz-save-Ab3x9Z"), "another client's");
  folder.write(folder.dir() / "TimeShift.dat", "another client's");
  folder.write(folder.dir() / "Message.log", "another client's");
  fs::create_directories(folder.dir() / "record");
  folder.write(WorkingName(folder.dir() / "record" / "AV-261225-1930_00.tzd"), "another client's");
  const struct {
    const char* name;
    const char* key;
    fs::path named;
    int cause;
  } rows[] = {
      {"a folder in the lock file's place", "TZ_S_CLIENT_LOCK_FAILED", lock, EISDIR},
      {"a Setup folder that cannot be entered", "TZ_S_CLIENT_FOLDER_CLOSED", lock.parent_path(), EACCES},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    prompter.records.clear();
    std::optional<NoRights> shut;
    if (r.cause == EISDIR) {
      fs::create_directories(lock);
    } else {
      fs::remove_all(lock);
      shut.emplace(lock.parent_path());
      if (!shut->why().empty()) GTEST_SKIP() << shut->why();
    }
    TZ_UI_RavavPlayApp app;
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].key, r.key);
    const std::wstring told = prompter.messages()[0].text;
    EXPECT_NE(told.find(WideFromPath(r.named)), std::wstring::npos) << WideToUtf8(told);
    EXPECT_NE(told.find(Utf8ToWide(std::strerror(r.cause))), std::wstring::npos) << WideToUtf8(told);
    shut.reset();
    EXPECT_EQ(ProgramFolderFixture::read(folder.setup(".property.ini.duvuriz-save-Ab3x9Z")), "another client's");
    EXPECT_EQ(ProgramFolderFixture::read(folder.dir() / "TimeShift.dat"), "another client's");
    EXPECT_EQ(ProgramFolderFixture::read(folder.dir() / "Message.log"), "another client's");
    EXPECT_EQ(ProgramFolderFixture::read(WorkingName(folder.dir() / "record" / "AV-261225-1930_00.tzd")),
              "another client's");
  }
}

// A damaged history loses the table's name with it: the box's table then
// goes to default.tlb, and a damaged default.tlb there is kept aside and
// told, not written over. Both files are named.
TEST_F(KeptFiles, ADamagedTableBesideADamagedHistoryIsKeptToo) {
  const fs::path history = BoxFile(folder, L"history.ini"), table = BoxFile(folder, L"default.tlb");
  const std::string junk("\x01\x02\0garbage", 10);
  folder.write(history, junk);
  folder.write(table, junk + "2");
  KeepDamagedHistory(GetHistoryIniPath(kBox));
  TZ_UI_Config c;
  c.m_arrChannels.push_back({0, L"One", 1, 55250});
  ASSERT_EQ(c.SaveChannelTable(WideFromPath(table)), 0);
  const std::wstring told = Told();
  EXPECT_EQ(ProgramFolderFixture::read(fs::path(history.string() + ".bad")), junk);
  EXPECT_EQ(ProgramFolderFixture::read(fs::path(table.string() + ".bad")), junk + "2");
  for (const char* bad : {"history.ini.bad", "default.tlb.bad"})
    EXPECT_NE(told.find(Utf8ToWide(bad)), std::wstring::npos) << WideToUtf8(told);
  EXPECT_EQ(prompter.messages().size(), 1u);
}

// One user action (the settings sheet's OK) that fails to save several
// files: one message, each file on a line of its own with its cause, and
// what that means said once, for all of them.
TEST_F(KeptFiles, OneActionFailingSeveralFilesIsOneMessage) {
  const fs::path settings = folder.setup("property.ini"), history = BoxFile(folder, L"history.ini");
  TZ_UI_Config c;
  c.Load();
  for (const fs::path& f : {settings, history}) {
    fs::remove(f);
    fs::create_directories(f);
  }
  {
    FileNoticeScope ok;
    c.Save();
    c.WriteString(L"Last Channel", L"name", L"下载 é", GetHistoryIniPath(kBox));
  }
  ASSERT_EQ(prompter.messages().size(), 1u);
  const std::wstring told = prompter.messages()[0].text;
  const std::wstring cause = Utf8ToWide(std::strerror(EISDIR));
  for (const fs::path& f : {settings, history})
    EXPECT_NE(told.find(WideFromPath(f) + L" could not be saved: " + cause), std::wstring::npos) << WideToUtf8(told);
  const std::wstring advice = LangText("TZ_S_NOT_SAVED_KEPT_ALL");
  const std::size_t at = told.find(advice);
  ASSERT_NE(at, std::wstring::npos) << WideToUtf8(told);
  EXPECT_EQ(told.find(advice, at + 1), std::wstring::npos) << "said twice: " << WideToUtf8(told);
  EXPECT_EQ(told.find(LangText("TZ_S_NOT_SAVED_KEPT")), std::wstring::npos) << WideToUtf8(told);
}

// A write the table refuses (a name that would break the file's lines)
// writes none of the table: the file keeps the whole table it had.
TEST_F(KeptFiles, ARefusedWriteLeavesNoHalfTable) {
  const fs::path table = BoxFile(folder, L"default.tlb");
  TZ_UI_Config c;
  for (int i = 0; i < 4; ++i) c.m_arrChannels.push_back({0, L"Ch " + std::to_wstring(i), i + 1, 55250 + i});
  ASSERT_EQ(c.SaveChannelTable(WideFromPath(table)), 0);
  const std::string whole = ProgramFolderFixture::read(table);
  for (auto& ch : c.m_arrChannels) ch.name += L"!";
  c.m_arrChannels[2].name = L"two\nlines";
  EXPECT_NE(c.SaveChannelTable(WideFromPath(table)), 0);
  EXPECT_EQ(ProgramFolderFixture::read(table), whole);
}

// A save that fails while the program quits by a signal, with no window to
// tell it over: kept in a log that the next start shows, then deletes.
TEST_F(KeptFiles, ASaveFailingAtASignalQuitIsToldAtTheNextStart) {
  const fs::path file = folder.setup("property.ini");
  TZ_UI_Config c;
  c.Load();
  fs::create_directories(file);  // no save can take its place
  theApp.m_bQuitRequested = true;
  c.Save();
  theApp.m_bQuitRequested = false;
  EXPECT_TRUE(prompter.messages().empty());
  ASSERT_TRUE(fs::exists(QuitNoticeLog()));

  ResetFileProblems();
  TellFileProblems(nullptr);
  ASSERT_EQ(prompter.messages().size(), 1u);
  EXPECT_EQ(prompter.messages()[0].key, "TZ_S_LAST_RUN_NOT_SAVED");
  EXPECT_NE(prompter.messages()[0].text.find(WideFromPath(file)), std::wstring::npos);
  EXPECT_FALSE(fs::exists(QuitNoticeLog()));
}

// What a killed run left of the program's own goes at the next start; a
// user's files of like names stay (another program's temporary file
// ".notes.txt.tmp-abc123" too), and a recording cut short is kept under its
// own name, or, when a file took that since, under the next free one, told.
// A downloaded piece still under its working name (cut short, or whole with
// its name lost to a power cut) is never deleted: it is kept beside the
// pieces as "<piece>.part" (a number added where a file of that name is
// there), and the user is told where, in one message. A working file a
// running client holds (its lock) is left to it.
TEST_F(KeptFiles, TheStartClearsOnlyTheProgramsOwnLeftovers) {
  const fs::path media = folder.dir() / "record";
  fs::create_directories(media);
  folder.write(folder.setup(".property.ini.duvuriz-save-Ab3x9Z"), "half");
  folder.write(BoxFile(folder, L".history.ini.duvuriz-save-000000"), "half");
  folder.write(folder.dir() / "TimeShift.dat", "stale");
  folder.write(WorkingName(media / "AV-261225-1930_00.tzd"), "a piece cut short");
  folder.write(WorkingName(media / "AV-261225-1930_01.tzd"), "a whole piece whose name was lost");
  folder.write(WorkingName(media / "REC0001.mp4", kRecordingMark), "a recording cut short");
  folder.write(WorkingName(media / "REC0002_000.mp4", kRecordingMark), "another recording cut short");
  const int held = CreateWorkingFile(WorkingName(media / "AV-261225-1930_02.tzd"), O_WRONLY, 0644);
  ASSERT_GE(held, 0);
  const std::vector<const char*> users = {"notes.tmp-Ab3x9Z", ".notes.tmp-short", ".notes.txt.tmp-abc123",
                                          "AV-261225-1930_01.tzd.part", "film.mp4", "REC0002_000.mp4"};
  for (const char* name : users) folder.write(media / name, "the user's");
  RemoveLeftovers({media});
  EXPECT_TRUE(TempFilesIn(folder.dir()).empty());
  EXPECT_FALSE(fs::exists(folder.dir() / "TimeShift.dat"));
  EXPECT_EQ(ProgramFolderFixture::read(media / "REC0001.mp4"), "a recording cut short");
  EXPECT_EQ(ProgramFolderFixture::read(media / "REC0002-1_000.mp4"), "another recording cut short");
  for (const char* name : users) EXPECT_EQ(ProgramFolderFixture::read(media / name), "the user's") << name;
  EXPECT_TRUE(fs::exists(WorkingName(media / "AV-261225-1930_02.tzd"))) << "a running download's piece was taken";
  ::close(held);
  const struct {
    const char* piece;
    const char* keptAs;
    const char* holds;
  } pieces[] = {{"AV-261225-1930_00.tzd", "AV-261225-1930_00.tzd.part", "a piece cut short"},
                {"AV-261225-1930_01.tzd", "AV-261225-1930_01.tzd.part.2", "a whole piece whose name was lost"}};
  const std::wstring told = Told();
  ASSERT_EQ(prompter.messages().size(), 1u) << WideToUtf8(told);
  EXPECT_NE(told.find(LangTextWith("TZ_S_RECORDING_LEFT_RENAMED",
                                   {WideFromPath(media / "REC0002_000.mp4"), WideFromPath(media / "REC0002-1_000.mp4")})),
            std::wstring::npos)
      << WideToUtf8(told);
  for (const auto& p : pieces) {
    EXPECT_FALSE(fs::exists(WorkingName(media / p.piece))) << p.piece;
    EXPECT_EQ(ProgramFolderFixture::read(media / p.keptAs), p.holds) << p.piece;
    EXPECT_NE(told.find(LangTextWith("TZ_S_PIECE_CUT_SHORT", {Utf8ToWide(p.piece), WideFromPath(media / p.keptAs)})),
              std::wstring::npos)
        << WideToUtf8(told);
  }
}

// What the program draws and saves names its own folder, every byte of it,
// whatever the folder is called: the skin's pictures, the snapshot and
// record folders in property.ini, a box's table path in history.ini, and
// the table itself.
TEST_F(KeptFiles, EveryPathKeepsTheProgramFoldersName) {
  for (const char* built : {"skins", "res"})
    fs::create_directory_symlink(fs::path(CORVANE_BIN_DIR) / built, folder.dir() / built);
  EXPECT_FALSE(LoadSkinImageFile(".\\skins\\playlistbkg.png").isNull());
  TZ_UI_Config c;
  c.Load();
  EXPECT_FALSE(c.m_skin.m_extImages[SKIN_EXT_KEYPAD].isNull()) << "no keypad picture";
  EXPECT_EQ(ResolvePath(c.m_SnapPath), folder.dir() / "snap");
  EXPECT_EQ(ResolvePath(c.m_RecordPath), folder.dir() / "record");
  c.Save();
  EXPECT_NE(ProgramFolderFixture::read(folder.setup("property.ini")).find(folder.dir().native() + "/snap"),
            std::string::npos);
  TZ_UI_Config again;
  again.Load();
  EXPECT_EQ(again.m_SnapPath, c.m_SnapPath);
  EXPECT_EQ(again.m_RecordPath, c.m_RecordPath);

  const std::wstring table = g_strUserDataDir + kBox + L"/default.tlb";
  c.m_arrChannels = {{0, L"频道 1", 1, 884}, {1, L"News", 2, 2000}};
  ASSERT_EQ(c.SaveChannelTable(table), 0);
  EXPECT_TRUE(fs::is_regular_file(BoxFile(folder, L"default.tlb")));
  ASSERT_EQ(c.WriteString(L"Channel Table", L"Table", table, GetHistoryIniPath(kBox)), S_OK);
  std::wstring recorded;
  ASSERT_EQ(again.GetString(L"Channel Table", L"Table", &recorded, L"", GetHistoryIniPath(kBox)), S_OK);
  EXPECT_EQ(recorded, table);
  EXPECT_EQ(LoadBoxTableFile(again, recorded), 0);
  EXPECT_EQ(again.m_arrChannels.size(), 2u);
  EXPECT_TRUE(Told().empty()) << WideToUtf8(Told());
}

}  // namespace

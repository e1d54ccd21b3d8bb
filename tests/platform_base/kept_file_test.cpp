// The one writer and the one reader of kept files, under the faults a PC
// meets: a full disk (a small tmpfs of the test's own), a write cut short, a
// folder in the file's place, damaged bytes, and a kill in the middle of a
// write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using KeptFiles = TempProgramFolder;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(KeptFiles, WritesWholeAndKeepsRights) {
  const fs::path f = P("Setup/property.ini");
  fs::create_directories(f.parent_path());
  ASSERT_EQ(WriteWholeFile(f, "[Save]\nLanguage=1\n", 0600), 0);
  EXPECT_EQ(Get("Setup/property.ini"), "[Save]\nLanguage=1\n");
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(WriteWholeFile(f, "x"), 0);
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(f.parent_path()), std::vector<std::string>{"property.ini"});
}

TEST_F(KeptFiles, FailuresLeaveTheOldFileAndSayWhy) {
  Put("Setup/history.ini", "old");
  // A folder where the file should be, and a folder that is not there.
  fs::create_directories(P("Setup/default.tlb"));
  EXPECT_EQ(WriteWholeFile(P("Setup/default.tlb"), "new"), EISDIR);
  EXPECT_EQ(WriteWholeFile(P("gone/history.ini"), "new"), ENOENT);
  EXPECT_TRUE(fs::is_directory(P("Setup/default.tlb")));
  EXPECT_EQ(Get("Setup/history.ini"), "old");
  EXPECT_EQ(Names(P("Setup")), (std::vector<std::string>{"default.tlb", "history.ini"}));
}

// A full disk refuses the file before a byte is written: nothing is made in
// the folder, not even for a moment (the folder is watched), no empty file
// and no temporary file stay, the old content stays.
TEST_F(KeptFiles, FullDiskIsRefusedBeforeWriting) {
  const fs::path drive = P("drive");
  fs::create_directories(drive);
  const small_disk::Outcome o = small_disk::Run(drive, 256 << 10, [&]() -> std::string {
    if (WriteWholeFile(drive / "keep.ini", "old") != 0) return "first write failed";
    small_disk::Fill(drive);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, drive.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO) < 0)
      return "the folder cannot be watched";
    const std::string big(64 << 10, 'x');
    const int why = WriteWholeFile(drive / "keep.ini", big);
    if (why != ENOSPC) return "rewrite: " + std::string(std::strerror(why));
    if (WriteWholeFile(drive / "SNAP1.jpg", big) != ENOSPC) return "new file not refused";
    alignas(inotify_event) char events[4096];
    const ssize_t seen = ::read(watch, events, sizeof events);
    ::close(watch);
    if (seen > 0) {
      const auto* e = reinterpret_cast<const inotify_event*>(events);
      return std::string("written in the folder before the refusal: ") + (e->len ? e->name : "?");
    }
    std::ifstream in(drive / "keep.ini");
    std::string held((std::istreambuf_iterator<char>(in)), {});
    if (held != "old") return "old content lost: " + held;
    if (fs::exists(drive / "SNAP1.jpg")) return "an empty file was left";
    for (const auto& e : fs::directory_iterator(drive))
      if (IsOwnTempName(e.path())) return "temporary file left: " + e.path().filename().string();
    if (FolderRefusal(drive) != ENOSPC) return "the folder probe took the full disk";
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  EXPECT_EQ(o.failure, "");
}

// A write cut short after the room check (here by the process's file size
// limit, which root is held to as well) leaves the old content whole and no
// temporary file: the new content is renamed over the old only when whole.
TEST_F(KeptFiles, AWriteCutShortLeavesTheOldContentWhole) {
  const fs::path f = P("property.ini");
  ASSERT_EQ(WriteWholeFile(f, "old"), 0);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int why = WriteWholeFile(f, std::string(64 << 10, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, handler);
  EXPECT_EQ(why, EFBIG) << std::strerror(why);
  const std::string held = Get("property.ini");
  EXPECT_TRUE(held == "old") << "the old content lost: " << held.size() << " bytes now";
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"property.ini"});
}

// Killed in the middle of writes: the name holds one whole version, and
// the start-up's sweep takes the temporary file away and nothing else.
TEST_F(KeptFiles, KillDuringWriteLeavesOneWholeVersion) {
  const fs::path f = P("userec.urc");
  const std::string a(3 << 20, 'a'), b(2 << 20, 'b');
  ASSERT_EQ(WriteWholeFile(f, a), 0);
  Put(".user.tmp-notmine", "a user's");
  Put("user.tmp-abcdef", "a user's");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0;; ++i) WriteWholeFile(f, i % 2 ? a : b);
  }
  // Killed once the child has replaced the file at least once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::file_size(f) == a.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string held = Get("userec.urc");
  EXPECT_TRUE(held == a || held == b) << held.size() << " bytes";
  RemoveOwnTempFiles(dir_);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{".user.tmp-notmine", "user.tmp-abcdef", "userec.urc"}));
}

TEST_F(KeptFiles, WorkingFileGetsItsNameOnlyWhenWhole) {
  const fs::path final = P("REC0001.mp4");
  const fs::path working = WorkingName(final);
  EXPECT_TRUE(IsWorkingName(working));
  EXPECT_FALSE(IsWorkingName(final));
  EXPECT_EQ(FinalNameOf(working), final);
  Put(working.filename().string(), "piece");
  Put("REC0001.mp4", "the user's");
  EXPECT_EQ(FinishWorkingFile(working, final, false), EEXIST);
  EXPECT_EQ(Get("REC0001.mp4"), "the user's");
  EXPECT_EQ(FinishWorkingFile(working, final, true), 0);
  EXPECT_EQ(Get("REC0001.mp4"), "piece");
  EXPECT_FALSE(fs::exists(working));
}

TEST_F(KeptFiles, ReaderKeepsDamagedFilesAside) {
  const KeptFileCheck text = [](std::string_view b) { return b.find('\0') == std::string_view::npos; };
  EXPECT_EQ(ReadKeptFile(P("none"), text).state, KeptFileState::Missing);

  Put("good", "[a]\n");
  KeptFile r = ReadKeptFile(P("good"), text);
  EXPECT_EQ(r.state, KeptFileState::Read);
  EXPECT_EQ(r.bytes, "[a]\n");

  // Older ones are kept: the new one takes the next number.
  Put("schedule", std::string("\x01\0\xff", 3));
  Put("schedule.bad", "an older one");
  r = ReadKeptFile(P("schedule"), text);
  EXPECT_EQ(r.state, KeptFileState::KeptAside);
  EXPECT_EQ(r.keptAs, P("schedule.bad.2"));
  EXPECT_EQ(Get("schedule.bad"), "an older one");
  EXPECT_EQ(Get("schedule.bad.2"), std::string("\x01\0\xff", 3));
  EXPECT_FALSE(fs::exists(P("schedule")));

  // A folder in the file's place goes aside with what it holds, and an
  // empty folder left aside before stays too.
  Put("history.ini/inside", "kept");
  fs::create_directories(P("history.ini.bad"));
  r = ReadKeptFile(P("history.ini"), text);
  EXPECT_EQ(r.state, KeptFileState::KeptAside);
  EXPECT_EQ(Get("history.ini.bad.2/inside"), "kept");
  EXPECT_TRUE(fs::is_directory(P("history.ini.bad")));
}

// What a child process does to files, as the system calls it makes: a
// rename, or a sync of what a descriptor names.
std::vector<std::string> FileCalls(const std::function<void()>& body, std::string* why) {
  std::vector<std::string> calls;
  const pid_t child = ::fork();
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    body();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    *why = std::string("the system calls of a child cannot be followed here: ") + std::strerror(errno);
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    return calls;
  }
  int pass = 0;  // a signal for the child
  while (::ptrace(PTRACE_SYSCALL, child, nullptr, pass) == 0 && ::waitpid(child, &status, 0) == child &&
         WIFSTOPPED(status)) {
    pass = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGSTOP) pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    const long nr = static_cast<long>(info.entry.nr);
    if (nr == SYS_renameat || nr == SYS_renameat2
#ifdef SYS_rename
        || nr == SYS_rename
#endif
    ) {
      calls.push_back("rename");
    } else if (nr == SYS_fsync || nr == SYS_fdatasync) {
      std::error_code ec;
      const fs::path what = fs::read_symlink(
          "/proc/" + std::to_string(child) + "/fd/" + std::to_string(info.entry.args[0]), ec);
      calls.push_back("sync " + what.string());
    }
  }
  ::waitpid(child, &status, WNOHANG);
  return calls;
}

// A save told done stays done after a power cut: the folder, which holds the
// new name, reaches the disk after the rename, before the call returns. So
// does a working file's own name (a downloaded piece's, which the box is
// then told to delete).
TEST_F(KeptFiles, TheFolderIsSyncedAfterTheRename) {
  const fs::path f = P("Setup/property.ini"), piece = P("download/AV-261225-1930_01.tzd");
  fs::create_directories(f.parent_path());
  fs::create_directories(piece.parent_path());
  const struct {
    const char* name;
    fs::path file;
    std::function<int()> write;
  } rows[] = {
      {"a save", f, [&] { return WriteWholeFile(f, "[Save]\n"); }},
      {"a working file given its name", piece,
       [&] {
         std::ofstream(WorkingName(piece)) << "piece";
         return FinishWorkingFile(WorkingName(piece), piece, false);
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::string why;
    const std::vector<std::string> calls = FileCalls([&] { ::_exit(r.write()); }, &why);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(fs::is_regular_file(r.file));
    const auto rename = std::find(calls.rbegin(), calls.rend(), "rename");
    ASSERT_NE(rename, calls.rend()) << "no rename seen";
    const std::string folder = "sync " + fs::canonical(r.file.parent_path()).string();
    EXPECT_NE(std::find(calls.rbegin(), rename, folder), rename) << "the folder was not synced after the rename";
  }
}

// A symbolic link in a kept file's place is read and written through, as
// the writer promises: a link to nothing is no file yet, and the first save
// makes the file it names; a link that cannot be followed (links in a ring)
// is a file that cannot be read, and no save goes over it; a link whose
// file's folder is missing is refused with that cause. The link stays.
TEST_F(KeptFiles, ALinkIsReadAndWrittenThrough) {
  const KeptFileCheck any = [](std::string_view) { return true; };
  fs::create_directories(P("Setup"));
  fs::create_directories(P("elsewhere"));
  const struct {
    const char* name;
    const char* link;     // what the link names
    KeptFileState read;   // what the reader finds
    int write;            // the writer's answer
    const char* written;  // where the content then is (empty: nowhere)
  } rows[] = {
      {"a link to nothing", "../elsewhere/property.ini", KeptFileState::Missing, 0, "elsewhere/property.ini"},
      {"a link to a link to nothing", "chain", KeptFileState::Missing, 0, "elsewhere/chained.ini"},
      {"a link to a file", "../elsewhere/there.ini", KeptFileState::Read, 0, "elsewhere/there.ini"},
      {"links in a ring", "ring", KeptFileState::Unreadable, ELOOP, ""},
      {"a link into a missing folder", "../gone/property.ini", KeptFileState::Missing, ENOENT, ""},
  };
  fs::create_symlink("../elsewhere/chained.ini", P("Setup/chain"));
  fs::create_symlink("ring2", P("Setup/ring"));
  fs::create_symlink("ring", P("Setup/ring2"));
  Put("elsewhere/there.ini", "[Save]\nold=1\n");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const fs::path file = P("Setup/property.ini");
    fs::remove(file);
    fs::create_symlink(r.link, file);
    const KeptFile read = ReadKeptFile(file, any);
    EXPECT_EQ(read.state, r.read);
    if (r.read == KeptFileState::Unreadable) {
      EXPECT_EQ(read.error, r.write);
    }
    EXPECT_EQ(WriteWholeFile(file, "[Save]\nnew=1\n"), r.write) << std::strerror(r.write);
    EXPECT_TRUE(fs::is_symlink(file)) << "the link was replaced";
    if (*r.written) {
      EXPECT_EQ(Get(r.written), "[Save]\nnew=1\n");
      EXPECT_EQ(ReadKeptFile(file, any).bytes, "[Save]\nnew=1\n");
    }
  }
  EXPECT_EQ(Names(P("Setup")), (std::vector<std::string>{"chain", "property.ini", "ring", "ring2"}));
}

}  // namespace

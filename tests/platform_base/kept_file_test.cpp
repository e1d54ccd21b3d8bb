// The one writer and the one reader of kept files, under the faults a PC
// meets: a full disk (a small tmpfs of the test's own), a write cut short, a
// folder in the file's place, damaged bytes, and a kill in the middle of a
// write.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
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
#include "skips.h"
#include "small_disk.h"
#include "temp_folder.h"
#include "two_users.h"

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
  Put(".userec.urc.tmp-abc123", "another program's");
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
  EXPECT_EQ(Names(dir_),
            (std::vector<std::string>{".user.tmp-notmine", ".userec.urc.tmp-abc123", "user.tmp-abcdef", "userec.urc"}));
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

// Every file the program makes is made new: a link under the name (to a
// file, or to nothing) makes the name taken, and nothing is written, made
// or truncated through it. A working file is held (locked) for as long as
// its writer has it open: what clears leftovers passes over it, and takes
// only a link, or this user's file no writer holds.
TEST_F(KeptFiles, AFileIsMadeNewNeverThroughALinkAndHeldWhileWritten) {
  Put("precious.txt", "the user's own");
  fs::create_symlink(P("precious.txt"), P("to-a-file"));
  fs::create_symlink(P("not-yet.txt"), P("to-nothing"));
  for (const char* name : {"to-a-file", "to-nothing"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(CreateWorkingFile(P(name), O_WRONLY, 0644), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(WriteNewFile(P(name), "new"), EEXIST);
    EXPECT_TRUE(fs::is_symlink(P(name)));
  }
  EXPECT_EQ(Get("precious.txt"), "the user's own");
  EXPECT_FALSE(fs::exists(P("not-yet.txt")));

  const fs::path working = P(".REC0001.mp4.recording");
  const int fd = CreateWorkingFile(working, O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_TRUE(HeldByWriter(working));
  EXPECT_EQ(ClearLeftover(working), EBUSY);
  EXPECT_EQ(TakeLeftover(working), -1);
  EXPECT_TRUE(fs::exists(working));
  ::close(fd);
  EXPECT_FALSE(HeldByWriter(working));
  EXPECT_EQ(ClearLeftover(working), 0);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(ClearLeftover(P("to-a-file")), 0) << "a link is no data";
  EXPECT_EQ(Get("precious.txt"), "the user's own");
}

// A second file of a name takes the next free number, "-1", "-2", before a
// recording piece's number or else the extension; a link to nothing, or a
// recording being written under the name, takes it as a file does.
TEST_F(KeptFiles, ATakenNameGivesTheNextFreeNumber) {
  EXPECT_EQ(NumberedName(P("C05-120131-203005_000.mp4"), 1), P("C05-120131-203005-1_000.mp4"));
  EXPECT_EQ(NumberedName(P("C05-1_002.mp4"), 2), P("C05-1-2_002.mp4"));
  EXPECT_EQ(NumberedName(P("SNAP20120131203005.jpg"), 3), P("SNAP20120131203005-3.jpg"));
  EXPECT_EQ(NumberedName(P("notes"), 1), P("notes-1"));
  const fs::path final = P("AV-120131-203005_000.mp4");
  EXPECT_FALSE(NameTaken(final));
  Put("AV-120131-203005_000.mp4", "another file");
  EXPECT_TRUE(NameTaken(final));
  fs::create_symlink(P("nothing"), NumberedName(final, 1));
  Put(WorkingName(NumberedName(final, 2), kRecordingMark).filename().string(), "a recording being written");
  EXPECT_TRUE(NameTaken(NumberedName(final, 1)));
  EXPECT_TRUE(NameTaken(NumberedName(final, 2)));
  const fs::path working = WorkingName(final, kRecordingMark);
  const int fd = CreateWorkingFile(working, O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "recorded", 8), 8);
  fs::path given;
  EXPECT_EQ(FinishUnderFreeName(fd, working, final, &given), 0);
  ::close(fd);
  EXPECT_EQ(given, NumberedName(final, 3));
  EXPECT_EQ(Get(given.filename().string()), "recorded");
  EXPECT_EQ(Get("AV-120131-203005_000.mp4"), "another file");
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("nothing"))));
}

// The start's sweep removes only the temporary files of this program's own
// saves (".<name>.duvuriz-save-XXXXXX") that no save holds now: another
// program's of a like name (".x.tmp-abc123") stays, and so does one a save
// of another client is writing.
TEST_F(KeptFiles, TheSweepTakesOnlyItsOwnTempFilesNoSaveHolds) {
  Put(".x.tmp-abc123", "another program's");
  Put(".x.duvuriz-save-abc123", "a save cut short");
  const fs::path held = P(".y.duvuriz-save-xyz789");
  const int fd = CreateWorkingFile(held, O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsOwnTempName(held));
  EXPECT_FALSE(IsOwnTempName(P(".x.tmp-abc123")));
  EXPECT_EQ(RemoveOwnTempFiles(dir_), 1);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{".x.tmp-abc123", ".y.duvuriz-save-xyz789"}));
  ::close(fd);
  EXPECT_EQ(RemoveOwnTempFiles(dir_), 1);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{".x.tmp-abc123"});
}

// Another user's link (user B's, in a folder both may write) is neither
// read nor written through by user A: the reader finds the file unreadable
// (EPERM) and the writer refuses (EPERM), A's file it leads to stays byte
// for byte and one it names is not made; ForeignLinkOn names the link, its
// owner and where it leads, also behind a link of A's own. A's own link
// and root's are followed, as before. As two users on an ext4 drive.
TEST(KeptFileUsers, AnotherUsersLinkIsNeitherReadNorWrittenThrough) {
  if (!skips::RealRoot()) GTEST_SKIP() << skips::kNeedsRoot << "a loop device, and two other users";
  const small_disk::Outcome o = two_users::Run({}, [](const two_users::Setting& s) -> std::string {
    const fs::path diary = s.home / "diary.txt", absent = s.home / ".hushlogin", dir = s.shared;
    fs::create_directories(dir / "elsewhere");
    std::ofstream(diary) << "dear diary\n";
    ::chmod(diary.c_str(), 0600);
    two_users::GiveToA(s.home);
    two_users::GiveToA(dir / "elsewhere");
    // Root's link, made before the users' turn.
    fs::create_symlink(dir / "elsewhere" / "root.ini", dir / "root.ini");
    if (const std::string why = s.b->Link(diary, dir / "to-diary.ini") + s.b->Link(absent, dir / "to-nothing.ini") +
                                s.b->Link(dir / "to-diary.ini", dir / "b-link.ini");
        !why.empty())
      return why;
    if (!s.Become()) return "could not become user A";
    fs::create_symlink(dir / "elsewhere" / "own.ini", dir / "own.ini");
    fs::create_symlink(dir / "b-link.ini", dir / "own-to-b.ini");
    const KeptFileCheck any = [](std::string_view) { return true; };
    for (const char* name : {"to-diary.ini", "to-nothing.ini", "own-to-b.ini"}) {
      const fs::path file = dir / name;
      fs::path target;
      if (FollowLinks(file, &target) != EPERM) return std::string(name) + ": followed";
      const auto link = ForeignLinkOn(file);
      if (!link || link->owner != two_users::kUserB) return std::string(name) + ": not named as user B's";
      const fs::path expected = std::string(name) == "to-nothing.ini" ? absent : name == std::string("own-to-b.ini") ? dir / "to-diary.ini" : diary;
      if (link->target != expected) return std::string(name) + ": leads to " + link->target.string();
      const KeptFile read = ReadKeptFile(file, any);
      if (read.state != KeptFileState::Unreadable || read.error != EPERM) return std::string(name) + ": read through";
      if (WriteWholeFile(file, "[Save]\n") != EPERM) return std::string(name) + ": written through";
      if (!fs::is_symlink(file)) return std::string(name) + ": the link was replaced";
    }
    if (two_users::ReadAll(diary) != "dear diary\n") return "the diary changed";
    if (fs::exists(fs::symlink_status(absent))) return "a file was made through the link";
    for (const char* name : {"own.ini", "root.ini"}) {
      if (ForeignLinkOn(dir / name)) return std::string(name) + " named as another user's";
      if (WriteWholeFile(dir / name, "[Save]\n") != 0) return std::string(name) + ": not written through";
      if (two_users::ReadAll(dir / "elsewhere" / name) != "[Save]\n") return std::string(name) + ": its file not made";
    }
    return {};
  });
  if (!o.ran) GTEST_SKIP() << "no mount namespace here (" << o.note << ")";
  if (o.failure.rfind(two_users::kNoDrive, 0) == 0) GTEST_SKIP() << "no loop device here (" << o.failure << ")";
  EXPECT_EQ(o.failure, "");
}

}  // namespace

#include "platform/base/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/file_read.h"

namespace fs = std::filesystem;

namespace {

// The temporary files of a save: a mark no other program uses, so a start
// removes only what this program's own killed runs left.
constexpr std::string_view kTempMark = ".duvuriz-save-";
constexpr std::size_t kTempRandom = 6;

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// The process's umask, read once when the library loads, before the
// program starts any thread. Setting it to read it would open a moment in
// which a file another thread creates gets the wrong rights, so it is read
// from /proc; only without /proc is it set and put back, still before any
// thread runs.
mode_t ReadUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    try {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    } catch (const std::exception&) {
      break;
    }
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

const mode_t g_umask = ReadUmask();

mode_t DefaultMode() { return 0666 & ~g_umask; }

// ENOSPC when the file system holding `folder` has less room than `bytes`
// take (whole blocks), EROFS when it is read-only; 0 when it has room, or
// does not say.
int RoomFor(const fs::path& folder, std::uintmax_t bytes) {
  struct statvfs vs {};
  if (::statvfs(folder.c_str(), &vs) != 0) return 0;
  // A read-only drive may count no free room: its true cause comes first.
  if (vs.f_flag & ST_RDONLY) return EROFS;
  if (vs.f_blocks == 0) return 0;
  const std::uintmax_t block = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
  if (block == 0) return 0;
  const std::uintmax_t need = (bytes + block - 1) / block;
  return static_cast<std::uintmax_t>(vs.f_bavail) < need ? ENOSPC : 0;
}

fs::path FolderOf(const fs::path& file) {
  const fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Flushes a folder's entries (a rename in it) to the disk: 0, or the
// system's reason. A folder that cannot be opened to read, or a file system
// that syncs no folder, has nothing more to flush.
int SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int why = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  ::close(fd);
  return why;
}

bool IsTempLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string RandomLetters(std::size_t n) {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned char bytes[32] = {};
  if (::getrandom(bytes, n, 0) != static_cast<ssize_t>(n)) {
    static std::atomic<unsigned> counter{0};
    const unsigned c = counter.fetch_add(1) ^ static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(c >> (i * 5));
  }
  std::string out(n, '0');
  for (std::size_t i = 0; i < n; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
  return out;
}

// Whether a file made without a name can be given one here (/proc/self/fd
// names it to linkat).
bool CanNameUnnamedFiles() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Renames without replacing: EEXIST when anything has the name.
int RenameNew(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without the flag: a second name, which link() never
  // gives over anything there, then the first one goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Nor hard links: the same check, one step apart.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes `bytes` to a new temporary file beside `target`, flushed, and
// renames it to `target`: over what is there when `replace`, else only
// when nothing has the name (EEXIST).
int WriteThrough(const fs::path& target, std::string_view bytes, std::optional<mode_t> mode, bool replace) {
  // Refused before anything is written: a full disk gets no empty file.
  if (const int full = RoomFor(FolderOf(target), bytes.size())) return full;
  fs::path tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    tmp = FolderOf(target) / ("." + target.filename().string() + std::string(kTempMark) + RandomLetters(kTempRandom));
    fd = CreateWorkingFile(tmp, O_WRONLY, 0600);
    if (fd < 0 && errno != EEXIST) return errno != 0 ? errno : EIO;
  }
  if (fd < 0) return EEXIST;
  if (!mode) {
    struct stat st {};
    mode = replace && ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultMode();
  }
  // The data reaches the disk before the name does: after a crash the
  // name holds the old content or the new, whole. The first failure's
  // reason is the one the caller hears. The file is renamed while it is
  // still held, so no start takes it for a leftover.
  int why = 0;
  auto step = [&why](bool done) {
    if (!done && why == 0) why = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  bool ok = step(::fchmod(fd, *mode) == 0) && step(WriteAll(fd, bytes)) && step(::fdatasync(fd) == 0);
  if (ok) {
    if (replace) {
      ok = step(std::rename(tmp.c_str(), target.c_str()) == 0);
    } else if (const int refused = RenameNew(tmp, target)) {
      why = refused;
      ok = false;
    }
  }
  if (!ok) ::unlink(tmp.c_str());
  ::close(fd);
  if (!ok) return why;
  // The new name reaches the disk too: after a power cut it stays saved.
  return SyncFolder(FolderOf(target));
}

// The tail NumberedName keeps: "_000.mp4" of a recording's piece, else the
// extension.
std::size_t TailLength(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return 0;
  if (dot >= 4 && name[dot - 4] == '_' && std::isdigit(static_cast<unsigned char>(name[dot - 3])) &&
      std::isdigit(static_cast<unsigned char>(name[dot - 2])) && std::isdigit(static_cast<unsigned char>(name[dot - 1])))
    return name.size() - (dot - 4);
  return name.size() - dot;
}

}  // namespace

int CreateWorkingFile(const fs::path& path, int access, mode_t mode) {
  // Made without a name, locked, then named: there is no moment in which
  // the file has its name and no lock, when a start could take it for a
  // leftover. linkat() gives no name that is there (nor follows a link).
  if (CanNameUnnamedFiles()) {
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
    if (fd >= 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::flock(fd, LOCK_EX) == 0 &&
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return fd;
      const int why = errno;
      ::close(fd);
      errno = why;
      return -1;
    }
    // A file system without unnamed files makes it the usual way.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | access | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  ::flock(fd, LOCK_EX);
  return fd;
}

bool HeldByWriter(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

namespace {

// The file at `path`, opened and locked, when no writer holds it; -1 with
// errno (EBUSY: a writer holds it; EPERM: another user's, unless anyOwner;
// ELOOP: a link; EISDIR: no regular file).
int HoldUnheld(const fs::path& path, bool anyOwner) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  auto fail = [fd](int why) {
    ::close(fd);
    errno = why;
    return -1;
  };
  struct stat st {}, now {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EISDIR);
  if (!anyOwner && st.st_uid != ::geteuid()) return fail(EPERM);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  // Still the file under that name.
  if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return fail(EBUSY);
  return fd;
}

}  // namespace

int TakeLeftover(const fs::path& path) { return HoldUnheld(path, false); }

int ClearLeftover(const fs::path& path, bool anyOwner) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  const int fd = HoldUnheld(path, anyOwner);
  if (fd < 0) return errno;
  const int why = ::unlink(path.c_str()) == 0 ? 0 : errno;
  ::close(fd);
  return why;
}

int WriteWholeFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  std::error_code ec;
  // A link is followed to the file it names, there or not: a link to
  // nothing gets its file made. Another user's is not (EPERM).
  fs::path target;
  if (const int why = FollowLinks(path, &target)) return why;
  if (fs::is_directory(target, ec)) return EISDIR;
  // A kept file this run found and could not read holds what it went on without.
  if (const int unread = std::max(UnreadKeptFile(path), UnreadKeptFile(target))) return unread;
  return WriteThrough(target, bytes, mode, true);
}

int WriteNewFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return EISDIR;
  if (NameTaken(path)) return EEXIST;
  return WriteThrough(path, bytes, mode, false);
}

bool ReplaceFileContents(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  const int why = WriteWholeFile(path, bytes, mode);
  errno = why;
  return why == 0;
}

int FolderRefusal(const fs::path& folder, std::uintmax_t bytes) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.value();
  if (!fs::is_directory(folder, ec)) return ENOTDIR;
  // At least one block: an empty probe file fits on a full disk, a file
  // with anything in it does not.
  if (const int full = RoomFor(folder, bytes > 0 ? bytes : 1)) return full;
  // A file without a name, gone when closed even if the program is killed.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string probe = (folder / ("." + std::string("write-test") + std::string(kTempMark) + "XXXXXX")).string();
  fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

fs::path WorkingName(const fs::path& final, std::string_view mark) {
  return FolderOf(final) / ("." + final.filename().string() + std::string(mark));
}

bool IsWorkingName(const fs::path& name, std::string_view mark) {
  const std::string n = name.filename().string();
  return n.size() > 1 + mark.size() && n[0] == '.' && n.compare(n.size() - mark.size(), mark.size(), mark) == 0;
}

fs::path FinalNameOf(const fs::path& working, std::string_view mark) {
  if (!IsWorkingName(working, mark)) return {};
  const std::string n = working.filename().string();
  return working.parent_path() / n.substr(1, n.size() - 1 - mark.size());
}

namespace {

// Gives the flushed working file its name (*named then true) and flushes
// the folder.
int NameWorkingFile(const fs::path& working, const fs::path& final, bool replace, bool* named = nullptr) {
  if (replace) {
    if (::rename(working.c_str(), final.c_str()) != 0) return errno;
  } else if (const int why = RenameNew(working, final)) {
    return why;
  }
  if (named) *named = true;
  // The name reaches the disk before the file is told done: what a caller
  // does next (a box told to delete its copy) must not outlive a power cut
  // that takes the name back.
  return SyncFolder(FolderOf(final));
}

}  // namespace

int FinishWorkingFile(const fs::path& working, const fs::path& final, bool replace) {
  const int fd = ::open(working.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const int why = FinishWorkingFile(fd, working, final, replace);
  ::close(fd);
  return why;
}

int FinishWorkingFile(int fd, const fs::path& working, const fs::path& final, bool replace) {
  if (::fsync(fd) != 0) return errno != 0 ? errno : EIO;
  return NameWorkingFile(working, final, replace);
}

fs::path NumberedName(const fs::path& file, int k) {
  const std::string name = file.filename().string();
  const std::size_t tail = TailLength(name);
  return file.parent_path() / (name.substr(0, name.size() - tail) + "-" + std::to_string(k) + name.substr(name.size() - tail));
}

bool NameTaken(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) return true;
  return ::lstat(WorkingName(file, kRecordingMark).c_str(), &st) == 0 || errno != ENOENT;
}

int FinishUnderFreeName(int fd, const fs::path& working, const fs::path& final, fs::path* given) {
  *given = working;
  if (::fsync(fd) != 0) return errno != 0 ? errno : EIO;
  for (int k = 0; k < 1000; ++k) {
    const fs::path name = k == 0 ? final : NumberedName(final, k);
    if (k > 0 && NameTaken(name)) continue;
    bool named = false;
    const int why = NameWorkingFile(working, name, false, &named);
    if (why == EEXIST && !named) continue;
    // Named, also when only the folder's flush failed.
    if (named) *given = name;
    return why;
  }
  return EEXIST;
}

bool IsOwnTempName(const fs::path& name) {
  const std::string n = name.filename().string();
  if (n.size() < 2 + kTempMark.size() + kTempRandom || n[0] != '.') return false;
  const std::size_t mark = n.size() - kTempRandom - kTempMark.size();
  if (n.compare(mark, kTempMark.size(), kTempMark) != 0) return false;
  for (std::size_t i = n.size() - kTempRandom; i < n.size(); ++i)
    if (!IsTempLetter(n[i])) return false;
  return true;
}

int RemoveOwnTempFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsOwnTempName(it->path())) continue;
    // Only one no writer holds: another client's save may be under way.
    const int fd = TakeLeftover(it->path());
    if (fd < 0) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

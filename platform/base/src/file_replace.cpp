#include "platform/base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/file_read.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".tmp-";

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

}  // namespace

int WriteWholeFile(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  std::error_code ec;
  // A link is followed to the file it names, there or not: a link to
  // nothing gets its file made.
  fs::path target;
  if (const int why = FollowLinks(path, &target)) return why;
  if (fs::is_directory(target, ec)) return EISDIR;
  // A kept file this run found and could not read holds what it went on without.
  if (const int unread = std::max(UnreadKeptFile(path), UnreadKeptFile(target))) return unread;
  // Refused before anything is written: a full disk gets no empty file.
  if (const int full = RoomFor(FolderOf(target), bytes.size())) return full;
  std::string tmpl = (FolderOf(target) / ("." + target.filename().string())).string();
  tmpl += kTempMark;
  tmpl += "XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  if (!mode) {
    struct stat st {};
    mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultMode();
  }
  // The data reaches the disk before the name does: after a crash the
  // name holds the old content or the new, whole. The first failure's
  // reason is the one the caller hears.
  int why = 0;
  auto step = [&why](bool done) {
    if (!done && why == 0) why = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  bool ok = step(::fchmod(fd, *mode) == 0) && step(WriteAll(fd, bytes)) && step(::fdatasync(fd) == 0);
  if (!step(::close(fd) == 0)) ok = false;
  if (ok && !step(std::rename(tmpl.c_str(), target.c_str()) == 0)) ok = false;
  if (!ok) {
    ::unlink(tmpl.c_str());
    return why;
  }
  // The new name reaches the disk too: after a power cut it stays saved.
  return SyncFolder(FolderOf(target));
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

int FinishWorkingFile(const fs::path& working, const fs::path& final, bool replace) {
  const int fd = ::open(working.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  const bool synced = ::fsync(fd) == 0;
  const int why = errno;
  ::close(fd);
  if (!synced) return why != 0 ? why : EIO;
  const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, working.c_str(), AT_FDCWD, final.c_str(), flags) != 0) {
    // A file system without the flag: the same check, one step apart.
    if (errno != EINVAL || replace) return errno;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(final, ec))) return EEXIST;
    if (::rename(working.c_str(), final.c_str()) != 0) return errno;
  }
  // The name reaches the disk before the file is told done: what a caller
  // does next (a box told to delete its copy) must not outlive a power cut
  // that takes the name back.
  return SyncFolder(FolderOf(final));
}

bool IsOwnTempName(const fs::path& name) {
  const std::string n = name.filename().string();
  constexpr std::size_t kRandom = 6;
  if (n.size() < 2 + kTempMark.size() + kRandom || n[0] != '.') return false;
  const std::size_t mark = n.size() - kRandom - kTempMark.size();
  if (n.compare(mark, kTempMark.size(), kTempMark) != 0) return false;
  for (std::size_t i = n.size() - kRandom; i < n.size(); ++i)
    if (!IsTempLetter(n[i])) return false;
  return true;
}

int RemoveOwnTempFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsOwnTempName(it->path()) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (fs::remove(it->path(), ec)) ++removed;
  }
  return removed;
}

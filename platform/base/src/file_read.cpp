/*
 * Reads files kept between runs, telling a missing file from one that is there but cannot be read.
 * ReadKeptFile looks at the place itself, follows links, then checks type, size and content; what
 * fails those last checks is renamed by KeepAside. Files left unread go with their errno into one
 * map under a lock, where UnreadKeptFile finds them until a later read succeeds, finds nothing
 * there or moves the file aside.
 */
#include "platform/base/file_read.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files found there and not read in this run, with why.
std::mutex g_unreadLock;
std::map<std::string, int> g_unread;

std::string Key(const fs::path& file) {
  std::error_code ec;
  const fs::path whole = fs::absolute(file, ec);
  // Different spellings share one entry: "x/../a.ini" and "a.ini" match while the current folder
  // stays the same. Links are not resolved.
  return (ec ? file : whole).lexically_normal().string();
}

void NoteUnread(const fs::path& file, int error) {
  std::lock_guard lk(g_unreadLock);
  // UnreadKeptFile returns 0 for a file without a note, so a stored error must not be 0.
  g_unread[Key(file)] = error != 0 ? error : EIO;
}

void ForgetUnread(const fs::path& file) {
  std::lock_guard lk(g_unreadLock);
  g_unread.erase(Key(file));
}

}  // namespace

fs::path ClosedFolderOnTheWay(const fs::path& file) {
  fs::path at;
  for (const fs::path& part : file.lexically_normal()) {
    const fs::path next = at / part;
    std::error_code ec;
    (void)fs::symlink_status(next, ec);
    // Looking up a name needs search permission on its folder, so the folder before the refused
    // part is the closed one: if /a/b/c is refused, /a/b is returned.
    if (ec.value() == EACCES) return at;
    at = next;
  }
  return {};
}

fs::path KeepAside(const fs::path& file) {
  fs::path as = file;
  as += ".bad";
  return KeepAside(file, as);
}

fs::path KeepAside(const fs::path& file, const fs::path& as) {
  // The names tried are the given one, then the same with .2 up to .999.
  for (int n = 1; n < 1000; ++n) {
    fs::path kept = as;
    if (n > 1) kept += "." + std::to_string(n);
    // The flag makes check and rename one step, so a file kept earlier is not replaced.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return {};
    // A file system without the flag: the same check, one step apart.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    return std::rename(file.c_str(), kept.c_str()) == 0 ? kept : fs::path();
  }
  // ReadKeptFile takes the reason from errno when the returned path is empty.
  errno = EEXIST;
  return {};
}

namespace {

// A link this process may follow: its own user's, or root's.
bool TrustedLink(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// Follows the links in `file`'s place; stops at the first one of another
// user's (*foreign, and EPERM).
int Follow(const fs::path& file, fs::path* target, ForeignLink* foreign) {
  fs::path at = file;
  // As many as the system itself follows on one path.
  for (int hops = 0; hops <= 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    // The type is tested before ec, since a lookup may report a missing file as an error too. A
    // missing end of the chain is a valid target.
    if (st.type() == fs::file_type::not_found || (!ec && st.type() != fs::file_type::symlink)) {
      *target = at;
      return 0;
    }
    if (ec) return ec.value();
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) return ec.value();
    // A relative link counts from the folder that holds it. The path is followed unnormalized,
    // because dropping ".." by text could go wrong where a folder is itself a link.
    const fs::path next = to.is_absolute() ? to : at.parent_path() / to;
    struct stat ls {};
    if (::lstat(at.c_str(), &ls) != 0) return errno;
    if (!TrustedLink(ls)) {
      if (foreign) *foreign = ForeignLink{at, ls.st_uid, next.lexically_normal()};
      return EPERM;
    }
    at = next;
  }
  return ELOOP;
}

}  // namespace

int FollowLinks(const fs::path& file, fs::path* target) { return Follow(file, target, nullptr); }

std::optional<ForeignLink> ForeignLinkOn(const fs::path& file) {
  fs::path target;
  ForeignLink foreign;
  // A system call may also fail with EPERM; only a filled link shows that the owner was the cause.
  if (Follow(file, &target, &foreign) != EPERM || foreign.link.empty()) return std::nullopt;
  return foreign;
}

std::string UserName(uid_t user) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size. The name found lies in this
  // buffer and is copied out on return.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(user);
}

int UnreadKeptFile(const fs::path& file) {
  std::lock_guard lk(g_unreadLock);
  const auto it = g_unread.find(Key(file));
  return it == g_unread.end() ? 0 : it->second;
}

KeptFile ReadKeptFile(const fs::path& file, const KeptFileCheck& whole) {
  KeptFile out;
  // Clears partial content and notes the file, so the result and UnreadKeptFile agree on the
  // error.
  auto unreadable = [&](int error) {
    out.bytes.clear();
    out.state = KeptFileState::Unreadable;
    out.error = error;
    NoteUnread(file, error);
    return out;
  };
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  if (st.type() == fs::file_type::not_found) {
    ForgetUnread(file);
    return out;
  }
  // A folder on the way that cannot be entered hides the file: it may be
  // there, and is not taken for missing.
  if (ec) {
    out.closedFolder = ClosedFolderOnTheWay(file);
    return unreadable(ec.value());
  }
  if (st.type() == fs::file_type::symlink) {
    fs::path target;
    if (const int why = FollowLinks(file, &target)) {
      if (why == EACCES) out.closedFolder = ClosedFolderOnTheWay(target);
      return unreadable(why);
    }
    // A link to nothing: no file yet, and the first save makes it.
    if (fs::symlink_status(target, ec).type() == fs::file_type::not_found) {
      ForgetUnread(file);
      return out;
    }
    if (ec) {
      out.closedFolder = ClosedFolderOnTheWay(target);
      return unreadable(ec.value());
    }
  }
  auto aside = [&] {
    out.state = KeptFileState::KeptAside;
    // For a link this renames the link itself and leaves its target alone. If it fails, the state
    // is still KeptAside, but keptAs is empty and error says why.
    out.keptAs = KeepAside(file);
    if (!out.keptAs.empty()) {
      ForgetUnread(file);
      return out;
    }
    // Still in its place: not written over either.
    out.error = errno;
    NoteUnread(file, out.error);
    return out;
  };
  if (fs::is_directory(fs::status(file, ec))) return aside();
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return unreadable(ec.value());
  // Checked before the buffer is made, so an oversized file never gets loaded.
  if (size > kMaxKeptFileBytes) return aside();
  // Streams give no reason of their own; clearing errno first keeps an older error from being
  // reported as this one.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable(errno != 0 ? errno : EIO);
  out.bytes.assign(static_cast<std::size_t>(size), '\0');
  in.read(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
  if (in.bad()) return unreadable(EIO);
  // Trimmed before the check, so that it sees only bytes really read if the file shrank meanwhile.
  out.bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (whole && !whole(out.bytes)) {
    out.bytes.clear();
    return aside();
  }
  ForgetUnread(file);
  out.state = KeptFileState::Read;
  return out;
}

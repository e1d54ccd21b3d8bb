#include "core/one_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <QFileSystemWatcher>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace fs = std::filesystem;

namespace {

fs::path SetupFolder() { return ResolvePath(std::wstring_view(L".\\Setup")); }
fs::path LockFile() { return SetupFolder() / "client.lock"; }
fs::path HandOverFile() { return SetupFolder() / "client.handover"; }

// Reads and removes a waiting hand-over; false when none waits. A
// hand-over is a file of its own, never what a link leads to (one planted
// in a Setup folder others may write would have a file of this user's read
// as a box ID): a link there is removed, and is no hand-over.
bool TakeHandOver(std::wstring* id) {
  const fs::path file = HandOverFile();
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(file, ec).type();
  if (type == fs::file_type::not_found) return false;
  if (type == fs::file_type::symlink) {
    fs::remove(file, ec);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  in.close();
  fs::remove(file, ec);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Only an ID's letters and digits are taken from the file.
  std::wstring w = Utf8ToWide(text);
  if (w.size() > 32) w.clear();
  for (wchar_t c : w)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'))) {
      w.clear();
      break;
    }
  *id = w;
  return true;
}

}  // namespace

TZ_UI_ClientLock::~TZ_UI_ClientLock() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path TZ_UI_ClientLock::File() { return LockFile(); }

bool TZ_UI_ClientLock::Lock(int fd, const fs::path& file, Place place) {
  where_ = file;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;  // held until the process ends; the kernel lets go even after a crash
  place_ = place;
  return taken_ = true;
}

bool TZ_UI_ClientLock::TakeElsewhere() {
  // Keyed by the program folder, in a folder only this user writes: the
  // user's other clients of this folder find it.
  const fs::path file = RuntimeFileOfProgramFolder("client.lock");
  const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    place_ = Place::None;
    return taken_ = true;
  }
  return Lock(fd, file, Place::Runtime);
}

bool TZ_UI_ClientLock::Take() {
  if (taken_) return true;
  error_ = 0;
  const fs::path file = LockFile();
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  int why = errno;
  if (fd < 0 && why == ELOOP) {
    // A link: followed when it is this user's or root's; another user's
    // could lead the lock to make or open any file of this user's.
    if (const auto foreign = ForeignLinkOn(file)) {
      foreign_ = *foreign;
      where_ = file;
      error_ = EPERM;
      return false;
    }
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    why = errno;
  }
  // Another user's lock file, or one on a drive now read-only: a lock needs
  // it open, not writable.
  if (fd < 0 && (why == EACCES || why == EROFS)) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return Lock(fd, file, Place::Folder);
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(file, ec).type();
  if (type == fs::file_type::not_found) {
    // None there, and none can be made.
    folderError_ = why;
    return TakeElsewhere();
  }
  where_ = file;
  error_ = ec ? ec.value() : why;
  if (error_ == EACCES) closed_ = ClosedFolderOnTheWay(file);
  return false;
}

bool HandOverToRunningClient(const std::wstring& boxId, int waitMs) {
  const fs::path file = HandOverFile();
  // Whole or not at all: the running client never reads half an ID.
  if (WriteWholeFile(file, WideToUtf8(boxId) + "\n") != 0) return false;
  std::error_code ec;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < until) {
    if (!fs::exists(file, ec)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fs::remove(file, ec);
  return false;
}

void WatchHandOvers(QObject* owner, std::function<void(const std::wstring&)> take) {
  auto* watcher = new QFileSystemWatcher(owner);
  // Qt names a folder by UTF-8 text: a Setup folder whose path holds other
  // bytes is watched through a descriptor of it.
  const fs::path setup = SetupFolder();
  QString name = QFile::decodeName(QByteArray::fromStdString(setup.native()));
  if (QFile::encodeName(name).toStdString() != setup.native()) {
    if (const int fd = ::open(setup.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
      name = QStringLiteral("/proc/self/fd/%1").arg(fd);
      QObject::connect(watcher, &QObject::destroyed, [fd] { ::close(fd); });
    }
  }
  watcher->addPath(name);
  auto check = [take = std::move(take)] {
    std::wstring id;
    if (TakeHandOver(&id)) take(id);
  };
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, owner, [check] { check(); });
  check();
}

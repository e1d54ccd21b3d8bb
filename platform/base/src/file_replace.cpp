#include "platform/base/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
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

}  // namespace

bool ReplaceFileContents(const fs::path& path, std::string_view bytes, std::optional<mode_t> mode) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) {
      errno = ec.value();
      return false;
    }
  }
  std::string tmpl = target.string() + ".XXXXXX";
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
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
    errno = why;
  }
  return ok;
}

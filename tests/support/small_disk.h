// A full disk without touching the machine's: the body runs in a child
// process that mounts a small tmpfs of its own over a folder, in a mount
// namespace of its own. Mounting needs root, or root over a user namespace
// the program was started in: ctest starts every program that uses this in
// one (corvane_test's NAMESPACES mount, scripts/lib/namespaces). A user
// namespace is never made here: the kernel refuses one to a process that
// runs threads, and a sanitizer's runtime runs one in every process. Where
// the mount namespace is refused the body does not run and the caller skips.
// The body reports by returning a failure text ("" when all held); it runs
// after a fork, so it uses no test assertions.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace small_disk {

struct Outcome {
  bool ran = false;
  std::string note;     // why it did not run
  std::string failure;  // what the body found wrong
};

namespace detail {

inline std::string EnterNamespace(const std::filesystem::path& where, std::size_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0)
    return std::string("unshare(mount): ") + std::strerror(errno) +
           (::geteuid() != 0 ? " (not root: start it through scripts/lib/namespaces mount, as ctest does)" : "");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("private mounts: ") + std::strerror(errno);
  const std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("corvane-small-disk", where.c_str(), "tmpfs", 0, opts.c_str()) != 0)
    return std::string("mount tmpfs: ") + std::strerror(errno);
  return {};
}

}  // namespace detail

// Makes the small disk at `where` read-only, or writable again (inside the
// body only). False when the system refuses.
inline bool SetReadOnly(const std::filesystem::path& where, bool readOnly) {
  return ::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), nullptr) == 0;
}

// Fills the file system holding `folder` to the last byte.
inline void Fill(const std::filesystem::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static char block[65536];
  for (std::size_t n = sizeof block; n > 0; n /= 2)
    while (::write(fd, block, n) == static_cast<ssize_t>(n)) {
    }
  ::close(fd);
}

// Runs `body` with a tmpfs of `bytes` mounted over the (existing) folder
// `where`; only the child sees the mount.
inline Outcome Run(const std::filesystem::path& where, std::size_t bytes, const std::function<std::string()>& body) {
  Outcome out;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    out.note = "no pipe";
    return out;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    out.note = "no fork";
    return out;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string report;
    const std::string refused = detail::EnterNamespace(where, bytes);
    if (!refused.empty()) {
      report = "S" + refused;
    } else {
      std::string failure;
      try {
        failure = body();
      } catch (const std::exception& e) {
        failure = std::string("exception: ") + e.what();
      }
      report = "R" + failure;
    }
    const ssize_t w = ::write(pipeFds[1], report.data(), report.size());
    (void)w;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (report.empty()) {
    out.ran = true;
    out.failure = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                      : "the child ended without a report";
    return out;
  }
  if (report[0] == 'S') {
    out.note = report.substr(1);
    return out;
  }
  out.ran = true;
  out.failure = report.substr(1);
  return out;
}

}  // namespace small_disk

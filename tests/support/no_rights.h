// A file or folder the program may not read, as a user who is not root
// meets one: the system's own EACCES, also where the test runs as root (the
// machine's, or a user namespace's). While a NoRights lives, the calling
// thread has no right that passes over a file's mode, and the path it names
// belongs to another user with its owner's rights alone (where this process
// may give a file away, as root may), else to this user with no rights at
// all. Both are put back when it ends.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

class NoRights {
 public:
  explicit NoRights(std::filesystem::path path) : path_(std::move(path)) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};  // this thread
    if (::syscall(SYS_capget, &head, had_) == 0) {
      __user_cap_data_struct now[2] = {had_[0], had_[1]};
      now[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      dropped_ = ::syscall(SYS_capset, &head, now) == 0;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
      why_ = path_.string() + " is not there: " + std::strerror(errno);
      return;
    }
    had_st_ = st;
    shut_ = true;
    const bool folder = S_ISDIR(st.st_mode);
    if (::chown(path_.c_str(), kOtherUser, kOtherUser) == 0) {
      ::chmod(path_.c_str(), folder ? 0700 : 0600);
    } else {
      ::chmod(path_.c_str(), 0);
    }
    // Real only when the system says so.
    const std::filesystem::path probe = folder ? path_ / "x" : path_;
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (fd >= 0 || err != EACCES)
      why_ = "no way to keep " + path_.string() + " from this process here (" +
             (fd >= 0 ? std::string("it could read it") : std::strerror(err)) + ")";
  }
  ~NoRights() {
    if (shut_) {
      if (::chown(path_.c_str(), had_st_.st_uid, had_st_.st_gid) != 0) {
        // Never given away: this user's still.
      }
      ::chmod(path_.c_str(), had_st_.st_mode & 07777);
    }
    if (dropped_) {
      __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
      ::syscall(SYS_capset, &head, had_);
    }
  }
  NoRights(const NoRights&) = delete;
  NoRights& operator=(const NoRights&) = delete;

  // Empty when reading the path now fails with EACCES; else why it does not.
  const std::string& why() const { return why_; }

 private:
  static constexpr uid_t kOtherUser = 64010;
  std::filesystem::path path_;
  __user_cap_data_struct had_[2] = {};
  bool dropped_ = false;
  struct stat had_st_ {};
  bool shut_ = false;
  std::string why_;
};

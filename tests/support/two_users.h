// Two ordinary users of one group, A and B, on an ext4 drive of the test's
// own, as a household or an office shares a folder. The body runs in a
// child process (small_disk.h: a mount namespace of its own, so it makes no
// thread and no Qt object before Run), first as root, to prepare what the
// user's own session would hold, and then, from `Become()` on, as user A for
// good. What user B does happens in a process of B's own (`Hand`), made
// before anything else, which does what the body asks when it asks; so does
// a second process of A's own (another client's start, say).
//
// The drive holds: `home` (A's, 0700, with A's private files), `shared`
// (the group's, 2775: both may make and remove files there) and `tmp`
// (1777, the TMPDIR of the body, where program folders are made). Needs the
// machine's root: a loop device, and users' IDs a user namespace does not
// map.
#pragma once

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "shell.h"
#include "skips.h"
#include "small_disk.h"

namespace two_users {

inline constexpr uid_t kUserA = 64021;
inline constexpr uid_t kUserB = 64022;
inline constexpr gid_t kGroup = 64020;
// The start of a failure that means the drive could not be made here: the
// caller skips.
inline const std::string kNoDrive = "no drive: ";

// What a hand does: a named task with text arguments, returning "" when it
// was done, else why not. The tasks exist in the hand's process from its
// start (it is a copy of the test's).
using Args = std::vector<std::string>;
using Tasks = std::map<std::string, std::function<std::string(const Args&)>>;

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

namespace detail {

inline bool SendText(int fd, const std::string& text) {
  const std::uint32_t n = static_cast<std::uint32_t>(text.size());
  std::string all(reinterpret_cast<const char*>(&n), sizeof n);
  all += text;
  for (std::size_t done = 0; done < all.size();) {
    const ssize_t w = ::write(fd, all.data() + done, all.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

inline bool ReadExact(int fd, char* to, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, to, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    to += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

inline bool ReceiveText(int fd, std::string* text) {
  std::uint32_t n = 0;
  if (!ReadExact(fd, reinterpret_cast<char*>(&n), sizeof n)) return false;
  text->assign(n, '\0');
  return ReadExact(fd, text->data(), n);
}

// Arguments apart by 0 bytes.
inline std::string Join(const Args& args) {
  std::string out;
  for (const std::string& a : args) out += a + '\0';
  return out;
}
inline Args Split(const std::string& text) {
  Args out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\0', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

inline bool BecomeUser(uid_t user) {
  const gid_t groups[] = {kGroup};
  return ::setgroups(1, groups) == 0 && ::setresgid(kGroup, kGroup, kGroup) == 0 &&
         ::setresuid(user, user, user) == 0;
}

}  // namespace detail

// A process of one user's that does the tasks it is asked, one at a time.
class Hand {
 public:
  Hand() = default;
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;
  ~Hand() { Stop(); }

  // Forks the process (call before any thread runs); false when it could
  // not be made.
  bool Start(uid_t user, const Tasks& tasks) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // Nothing else of the test's stays open here (another hand's socket
      // would never see its end).
      if (::dup2(fds[1], 3) != 3 || ::close_range(4, ~0U, 0) != 0) ::_exit(3);
      if (!detail::BecomeUser(user)) ::_exit(3);
      Serve(3, tasks);
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    return true;
  }
  // Does a task: "" when done, else why not.
  std::string Do(const Args& args) {
    std::string answer;
    if (fd_ < 0 || !detail::SendText(fd_, detail::Join(args)) || !detail::ReceiveText(fd_, &answer))
      return "the other process is gone";
    return answer;
  }
  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  // The tasks every hand knows.
  std::string Link(const std::filesystem::path& target, const std::filesystem::path& at) {
    return Do({"link", target.string(), at.string()});
  }
  std::string Write(const std::filesystem::path& at, const std::string& bytes) {
    return Do({"write", at.string(), bytes});
  }

 private:
  static void Serve(int fd, const Tasks& tasks) {
    for (std::string request; detail::ReceiveText(fd, &request);) {
      const Args args = detail::Split(request);
      std::string answer;
      if (args.empty()) {
        answer = "no task";
      } else if (args[0] == "link" && args.size() == 3) {
        if (::symlink(args[1].c_str(), args[2].c_str()) != 0) answer = "symlink: " + std::string(std::strerror(errno));
      } else if (args[0] == "write" && args.size() == 3) {
        std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
        out << args[2];
        if (!out.flush()) answer = "write " + args[1] + " failed";
      } else if (const auto it = tasks.find(args[0]); it != tasks.end()) {
        try {
          answer = it->second(args);
        } catch (const std::exception& e) {
          answer = std::string("exception: ") + e.what();
        }
      } else {
        answer = "no task " + args[0];
      }
      if (!detail::SendText(fd, answer)) break;
    }
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

// The drive and the two users' hands, as the body gets them.
struct Setting {
  std::filesystem::path drive;   // the ext4 drive's root
  std::filesystem::path home;    // A's home: 0700, A's
  std::filesystem::path shared;  // the group's: 2775
  std::filesystem::path tmp;     // 1777, the body's TMPDIR
  Hand* b = nullptr;             // user B
  Hand* a = nullptr;             // another process of user A's
  // From here on the body is user A, for good (also its threads). False
  // when the system refused.
  bool Become() const {
    if (!detail::BecomeUser(kUserA)) return false;
    ::setenv("HOME", home.c_str(), 1);
    return true;
  }
};

// Gives `path` (and what it holds) to user A.
inline void GiveToA(const std::filesystem::path& path) {
  std::error_code ec;
  if (::lchown(path.c_str(), kUserA, kGroup) != 0) return;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
    for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      if (::lchown(e.path().c_str(), kUserA, kGroup) != 0) return;
}

// Runs `body` as described above; `tasks` are what the hands may be asked
// besides "link" and "write". The outcome as small_disk::Run gives it; a
// failure that starts with kNoDrive says the drive could not be made.
inline small_disk::Outcome Run(const Tasks& tasks, const std::function<std::string(const Setting&)>& body) {
  char tmpl[] = "/tmp/corvane_users_XXXXXX";
  const std::filesystem::path where = ::mkdtemp(tmpl);
  const small_disk::Outcome o = small_disk::Run(where, 96u << 20, [&]() -> std::string {
    namespace fs = std::filesystem;
    const fs::path image = where / "drive.img", drive = where / "drive";
    fs::create_directories(drive);
    const shell::Ran made = shell::Sh("truncate -s 80M '" + image.string() + "' && /usr/sbin/mkfs.ext4 -q -F '" +
                                      image.string() + "' && mount -o loop '" + image.string() + "' '" +
                                      drive.string() + "'");
    if (!made) return kNoDrive + made.Why();
    Setting s{drive, drive / "home" / "a", drive / "shared", drive / "tmp"};
    fs::create_directories(s.home);
    fs::create_directories(s.shared);
    fs::create_directories(s.tmp);
    GiveToA(drive / "home");
    ::chmod((drive / "home").c_str(), 0755);
    ::chmod(s.home.c_str(), 0700);
    if (::chown(s.shared.c_str(), kUserA, kGroup) != 0 || ::chmod(s.shared.c_str(), 02775) != 0 ||
        ::chmod(s.tmp.c_str(), 01777) != 0)
      return "the folders could not be given their owners";
    ::setenv("TMPDIR", s.tmp.c_str(), 1);
    Hand b, a;
    if (!b.Start(kUserB, tasks) || !a.Start(kUserA, tasks)) return "the users' processes could not be made";
    s.b = &b;
    s.a = &a;
    std::string failure = body(s);
    b.Stop();
    a.Stop();
    return failure;
  });
  std::error_code ec;
  std::filesystem::remove_all(where, ec);
  return o;
}

}  // namespace two_users

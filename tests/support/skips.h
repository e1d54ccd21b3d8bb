// How a test says why it did not run. scripts/check lists every skip with
// its reason and fails on a skip wherever the machine could have run the
// test, except for these two kinds:
//   kForPictures   a road that only feeds scripts/shots and the look check;
//                  it does not count (tests/test_main.cpp).
//   kNeedsRoot...  only real root can run it (a loop device, a set-user-ID
//                  program): passed over when the check runs as a user who
//                  is not root; `scripts/check --needs-root` then runs it,
//                  as root, by the test's name. So skip with it in the test
//                  (or its fixture's SetUp), never for a whole program.
// A test that needs only a network or mount namespace gets one from ctest
// (corvane_test's NAMESPACES) and never skips for the want of it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace skips {

inline constexpr char kForPictures[] = "for scripts/shots and the look check";
// The start of a reason; what the test needs root for follows.
inline constexpr char kNeedsRoot[] = "needs root: ";

// Root of the machine, not of a user namespace (where uid 0 is a user's ID
// and loop devices and other users' IDs are out of reach).
inline bool RealRoot() {
  if (::geteuid() != 0) return false;
  std::ifstream map("/proc/self/uid_map");
  std::string line;
  if (!std::getline(map, line)) return true;  // no user namespaces at all
  std::istringstream in(line);
  unsigned long inside = 1, outside = 1, count = 0;
  in >> inside >> outside >> count;
  return inside == 0 && outside == 0 && count == 4294967295ul;
}

// Appends one skip to the file CORVANE_SKIPS names (scripts/check sets it):
// the ctest name (CORVANE_TEST, else the program's), the test and the
// reason apart by tabs on one line, written at once so programs running
// side by side do not mix their lines. Nothing without it.
inline void Record(const std::string& test, std::string reason) {
  const char* file = std::getenv("CORVANE_SKIPS");
  if (!file || !*file) return;
  const char* name = std::getenv("CORVANE_TEST");
  for (char& c : reason)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  const std::string line =
      std::string(name && *name ? name : program_invocation_short_name) + "\t" + test + "\t" + reason + "\n";
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace skips

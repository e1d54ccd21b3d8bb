// Commands a test runs through the shell (ip, /usr/sbin/sysctl, ...). A
// command that fails keeps what it printed, so the failure message says why
// and not only that it failed: ASSERT_TRUE(shell::Sh(...)) shows it, and a
// step made of several commands returns the Ran of the one that failed.
// Commands that live in /usr/sbin are named by their full path: an ordinary
// user's PATH does not hold that folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

namespace shell {

// How a command (or a step) ended: true when it did what it should; else why,
// with what the command printed. Converts to bool where only that counts,
// and to the assertion result ASSERT_TRUE prints.
class Ran {
 public:
  Ran(bool ok = true) : ok_(ok), why_(ok ? "" : "it failed") {}  // NOLINT: a step that says only yes or no
  static Ran Failed(std::string why) {
    Ran r(false);
    r.why_ = std::move(why);
    return r;
  }
  operator bool() const { return ok_; }  // NOLINT: `bool made = Sh(...)`, `Sh(a) && Sh(b)`
  operator testing::AssertionResult() const {  // NOLINT: ASSERT_TRUE(Sh(...)) says why
    return ok_ ? testing::AssertionSuccess() : testing::AssertionFailure() << why_;
  }
  const std::string& Why() const { return why_; }

 private:
  bool ok_;
  std::string why_;
};

inline std::ostream& operator<<(std::ostream& out, const Ran& r) { return out << (r ? "done" : r.Why()); }

// Runs `command` with sh; its standard output and error are kept (cut to
// their last 2,000 characters) for the failure. What the command leaves
// running in the background keeps no hold on them.
inline Ran Sh(const std::string& command) {
  char file[] = "/tmp/corvane-sh-XXXXXX";
  const int fd = ::mkstemp(file);
  if (fd < 0) return Ran::Failed("`" + command + "`: no file for its output");
  ::close(fd);
  const int status = std::system(("{ " + command + "\n} >'" + file + "' 2>&1").c_str());
  std::ifstream in(file, std::ios::binary);
  std::string printed((std::istreambuf_iterator<char>(in)), {});
  ::unlink(file);
  if (status == 0) return {};
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) printed.pop_back();
  if (printed.size() > 2000) printed = "..." + printed.substr(printed.size() - 2000);
  std::string how = status == -1                 ? "could not be run"
                    : WIFEXITED(status)          ? "exited " + std::to_string(WEXITSTATUS(status))
                    : WIFSIGNALED(status)        ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                                 : "failed";
  return Ran::Failed("`" + command + "` " + how + (printed.empty() ? ", printing nothing" : ": " + printed));
}

}  // namespace shell

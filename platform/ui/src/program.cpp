#include "platform/ui/program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/base/paths.h"

// Started by its bytes, not through Qt: Qt names a program by text, which
// misses a program folder whose name is not UTF-8.
bool StartProgram(const std::string& path, const std::vector<std::string>& args) {
  const std::filesystem::path host = ResolvePath(path);
  const std::string folder = host.parent_path().string();
  std::vector<std::string> words{host.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The grandchild tells the exec's failure through the pipe; a pipe closed
  // by the exec without a word is a start.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only calls a forked child of a threaded process may make.
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
      int error = ::chdir(folder.c_str()) == 0 ? 0 : errno;
      if (error == 0) {
        ::execv(argv[0], argv.data());
        error = errno;
      }
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    if (program < 0) {
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
    }
    ::_exit(0);  // the program is nobody's child: init reaps it
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  return n == 0;
}

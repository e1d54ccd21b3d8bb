#include "platform/base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

bool TraceEnabled() {
  // A debugger's channel: nobody reads it unless they ask for it.
  static const bool enabled = [] {
    const char* on = std::getenv("CORVANE_TRACE");
    return on && std::strcmp(on, "1") == 0;
  }();
  return enabled;
}

void TraceLine(const char* fmt, ...) {
  if (!fmt || !TraceEnabled()) return;
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  std::string line(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), fmt, ap2);
  va_end(ap2);
  line.resize(static_cast<std::size_t>(n));
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // One write per line so lines from several threads do not interleave.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void RunLog::Write(const char* text) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::current_path(ec) / fileName_;
  std::lock_guard<std::mutex> hold(lock_);
  if (first_) {
    std::filesystem::remove(path, ec);
    first_ = false;
  }
  if (!text) return;
  // Never through a link: one planted in a folder others may write would
  // lead the lines into any file of this user's.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const std::size_t size = std::strlen(text);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // A disk that took nothing (a full one) keeps no empty log.
  struct stat st {};
  if (done < size && ::fstat(fd, &st) == 0 && st.st_size == 0) ::unlink(path.c_str());
  ::close(fd);
}

void RunLog::Restart() {
  std::lock_guard<std::mutex> hold(lock_);
  first_ = true;
}

void RunLog::Continue() {
  std::lock_guard<std::mutex> hold(lock_);
  first_ = false;
}

RunLog& MessageLog() {
  static RunLog log("Message.log");
  return log;
}

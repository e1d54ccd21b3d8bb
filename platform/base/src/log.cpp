#include "platform/base/log.h"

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
  if (first_) {
    std::filesystem::remove(path, ec);
    first_ = false;
  }
  if (!text) return;
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) return;
  std::fputs(text, f);
  std::fflush(f);
  std::fclose(f);
}

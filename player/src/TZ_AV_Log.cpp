#include "TZ_AV_Log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace {
std::mutex g_logLock;
bool g_logStarted = false;
}  // namespace

void TZ_AV_Log(const char* fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  std::size_t len = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1;

  std::error_code ec;
  const std::filesystem::path path = std::filesystem::current_path(ec) / "Message.log";
  if (ec) return;
  // Threads of the library log concurrently; keep their lines whole.
  std::lock_guard<std::mutex> lock(g_logLock);
  if (!g_logStarted) {
    g_logStarted = true;
    std::filesystem::remove(path, ec);
  }
  if (FILE* f = std::fopen(path.c_str(), "a+")) {
    std::fwrite(text, 1, len, f);
    std::fflush(f);
    std::fclose(f);
  }
}

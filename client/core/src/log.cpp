#include "core/log.h"

#include <cstdio>
#include <filesystem>

namespace {
bool g_firstLogLine = true;
}

void WriteLogLine(const char* text) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::current_path(ec) / "Message.log";
  if (g_firstLogLine) {
    std::filesystem::remove(path, ec);
    g_firstLogLine = false;
  }
  if (!text) return;
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) return;
  std::fputs(text, f);
  std::fflush(f);
  std::fclose(f);
}

void ResetLogForTests() { g_firstLogLine = true; }

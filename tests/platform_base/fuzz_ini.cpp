// Feeds arbitrary bytes as an INI file to the profile reader and writer.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace {

const std::filesystem::path& Folder() {
  // Never destroyed, so the exit handler below can still use it.
  static const std::filesystem::path* dir = [] {
    auto* d = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("corvane-fuzz-ini-" + std::to_string(getpid())));
    std::filesystem::create_directories(*d);
    SetProgramFolder(*d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return d;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = Folder() / "f.ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  char buf[64];
  wchar_t wbuf[64];
  GetPrivateProfileString(nullptr, nullptr, nullptr, buf, sizeof buf, "f.ini");
  GetPrivateProfileString("Save", nullptr, nullptr, buf, sizeof buf, "f.ini");
  GetPrivateProfileString("Save", "Language", "d", buf, sizeof buf, "f.ini");
  GetPrivateProfileString(L"Save", L"Language", L"d", wbuf, 64, L"f.ini");
  GetPrivateProfileString(L"Save", nullptr, nullptr, wbuf, 3, L"f.ini");
  GetPrivateProfileInt("Save", "Volume", 5, "f.ini");

  // Whatever the file held, a write must then read back.
  if (WritePrivateProfileString("Save", "Language", "English", "f.ini")) {
    if (IniReadString("save", "language", "", "f.ini") != "English") std::abort();
    if (!WritePrivateProfileString("Save", "Language", nullptr, "f.ini")) std::abort();
    if (IniReadString("Save", "Language", "gone", "f.ini") != "gone") std::abort();
  }
  return 0;
}

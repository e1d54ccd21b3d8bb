// Feeds arbitrary bytes as an INI file to the profile reader and writer:
// whatever the file held, a write reads back and changes no other value.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace {

const std::filesystem::path& Folder() {
  // Never destroyed, so the exit handler below can still use it. A memory
  // file system when there is one: every write is flushed to the disk.
  static const std::filesystem::path* dir = [] {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    auto* d = new std::filesystem::path(base / ("corvane-fuzz-ini-" + std::to_string(getpid())));
    std::filesystem::create_directories(*d);
    SetProgramFolder(*d);
    std::atexit([] {
      std::error_code ec2;
      std::filesystem::remove_all(Folder(), ec2);
    });
    return d;
  }();
  return *dir;
}

// Values read before and after each write.
constexpr std::array<std::array<const char*, 2>, 6> kProbes = {{{"Save", "Language"},
                                                                {"Save", "ID"},
                                                                {"save ", "Volume"},
                                                                {"Channel", "Language"},
                                                                {"A", "k"},
                                                                {"", "x"}}};

std::array<std::string, kProbes.size()> Snapshot() {
  std::array<std::string, kProbes.size()> v;
  for (std::size_t i = 0; i < kProbes.size(); ++i) v[i] = IniReadString(kProbes[i][0], kProbes[i][1], "\x01", "f.ini");
  return v;
}

void CheckOthers(const std::array<std::string, kProbes.size()>& before) {
  const auto after = Snapshot();
  for (std::size_t i = 0; i < kProbes.size(); ++i)
    if (i != 0 && after[i] != before[i]) std::abort();  // 0 is the value written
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

  // Whatever the file held, a write must then read back and leave every
  // other value as it was.
  auto before = Snapshot();
  if (WritePrivateProfileString("Save", "Language", "English", "f.ini")) {
    if (IniReadString("save", "language", "", "f.ini") != "English") std::abort();
    CheckOthers(before);
    before = Snapshot();
    if (!WritePrivateProfileString("Save", "Language", nullptr, "f.ini")) std::abort();
    if (IniReadString("Save", "Language", "gone", "f.ini") != "gone") std::abort();
    CheckOthers(before);
  }
  return 0;
}

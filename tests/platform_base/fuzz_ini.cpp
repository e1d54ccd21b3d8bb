// Feeds arbitrary bytes as an INI file to the profile reader and writer:
// whatever the file held, a write reads back and changes no other value.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "platform/base/ini.h"

namespace {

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
  fuzz_folder::Put("f.ini", data, size);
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
  // Each written file is aged: the first read after the write parses it
  // from the disk, the others find that parse (a fresh file would be parsed
  // again at each of the dozen reads, most of a run's time).
  auto before = Snapshot();
  if (WritePrivateProfileString("Save", "Language", "English", "f.ini")) {
    fuzz_folder::Age("f.ini");
    if (IniReadString("save", "language", "", "f.ini") != "English") std::abort();
    CheckOthers(before);
    before = Snapshot();
    if (!WritePrivateProfileString("Save", "Language", nullptr, "f.ini")) std::abort();
    fuzz_folder::Age("f.ini");
    if (IniReadString("Save", "Language", "gone", "f.ini") != "gone") std::abort();
    CheckOthers(before);
  }
  return 0;
}

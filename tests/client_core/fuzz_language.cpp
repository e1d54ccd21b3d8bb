// Arbitrary bytes as Language.ini: every text comes back whole in the
// program-wide buffer, ends within it, and holds no "||" (the file's line
// break mark).
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "core/app.h"
#include "core/lang_text.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_folder::Put("Setup/Language.ini", data, size);
  static const char* const kKeys[] = {"TZ_S_LINK_SHUTDOWN", "IDS_LOGIN", "a", "", "TZ_S_FORCE_LOGOUT_MSG"};
  for (const wchar_t* language : {L"English", L"Deutsch", L""}) {
    theApp.m_config.m_strlanguage = language;
    for (const char* key : kKeys) {
      const wchar_t* text = GetLangText(key);
      const std::size_t n = wcsnlen(text, 1024);
      if (n >= 1024) std::abort();
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (text[i] == L'|' && text[i + 1] == L'|') std::abort();
    }
  }
  return 0;
}

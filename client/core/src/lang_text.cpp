#include "core/lang_text.h"

#include <array>

#include "core/app.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"

namespace {

constexpr const wchar_t* kLanguageIni = L".\\Setup\\Language.ini";
std::array<wchar_t, 1024> g_langBuffer{};

std::wstring ReadEntry(const std::wstring& key, const std::wstring& language) {
  wchar_t local[255] = {};
  GetPrivateProfileString(key.c_str(), language.c_str(), L"", local, 255, kLanguageIni);
  return local;
}

}  // namespace

const wchar_t* GetLangText(const std::wstring& key) {
  std::wstring language = theApp.m_config.m_strlanguage;
  if (language.empty()) language = L"English";
  std::wstring text = ReadEntry(key, language);
  if (text.empty() && language != L"English") text = ReadEntry(key, L"English");
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'|' && text[i + 1] == L'|') {
      text[i] = L'\r';
      text[i + 1] = L'\n';
      ++i;
    }
  }
  size_t n = std::min(text.size(), g_langBuffer.size() - 1);
  std::copy_n(text.begin(), n, g_langBuffer.begin());
  g_langBuffer[n] = L'\0';
  return g_langBuffer.data();
}

const wchar_t* GetLangText(const char* key) { return GetLangText(Utf8ToWide(key ? key : "")); }

std::wstring LangText(const char* key) { return GetLangText(key); }

std::wstring LangTextWith(const char* key, std::initializer_list<std::wstring> values) {
  std::wstring text = LangText(key);
  std::size_t from = 0;
  for (const std::wstring& v : values) {
    const std::size_t at = text.find(L"%s", from);
    if (at == std::wstring::npos) break;
    text.replace(at, 2, v);
    from = at + v.size();  // a value that holds "%s" itself stays as it is
  }
  return text;
}

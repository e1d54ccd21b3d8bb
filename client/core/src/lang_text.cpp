/*
 * Finds the texts shown to the user by key. A lookup tries the configured language in the texts
 * file, then English there, then the built-in English, turns the line-break marks into real ones
 * and leaves the result in one shared buffer. The returned pointer shows that text only until the
 * next lookup, so a caller that keeps a text or needs two at once takes LangText's copy.
 */
#include "core/lang_text.h"

#include <array>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/app.h"
#include "core/file_problems.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

// The shipped Language.ini (made by the build).
std::string_view BuiltInTexts();

namespace {

constexpr const wchar_t* kLanguageIni = L".\\Setup\\Language.ini";
std::array<wchar_t, 1024> g_langBuffer{};

std::wstring ReadEntry(const std::wstring& key, const std::wstring& language) {
  wchar_t local[255] = {};
  // The text's key is the section and the language is the entry inside it. A text of more than 254
  // characters is cut to fit.
  GetPrivateProfileString(key.c_str(), language.c_str(), L"", local, 255, kLanguageIni);
  return local;
}

// The English texts of the shipped file, by key.
const std::unordered_map<std::string, std::string>& BuiltInEnglish() {
  static const auto texts = IniValuesOfKey(BuiltInTexts(), "English");
  return texts;
}

std::wstring BuiltInEntry(const std::wstring& key) {
  const auto& texts = BuiltInEnglish();
  const auto it = texts.find(WideToUtf8(key));
  return it == texts.end() ? std::wstring() : Utf8ToWide(it->second);
}

}  // namespace

bool CheckTextsFile() {
  const std::filesystem::path file = ResolvePath(kLanguageIni);
  const KeptFile f = ReadKeptIni(file, "TZ_S_TEXTS_DAMAGED");
  if (f.state == KeptFileState::Missing) NoteFileProblem("TZ_S_TEXTS_MISSING", {Utf8ToWide(file.string())});
  return f.state == KeptFileState::Read;
}

const wchar_t* GetLangText(const std::wstring& key) {
  std::wstring language = theApp.m_config.m_strlanguage;
  if (language.empty()) language = L"English";
  std::wstring text = ReadEntry(key, language);
  if (text.empty() && language != L"English") text = ReadEntry(key, L"English");
  // A texts file that is gone or lacks the key: the built-in English.
  if (text.empty()) text = BuiltInEntry(key);
  // Each "||" becomes CR LF in place, so the length stays: "a||b" gives a, CR, LF, b. Testing i +
  // 1 keeps an empty text from wrapping size() - 1 round.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'|' && text[i + 1] == L'|') {
      text[i] = L'\r';
      text[i + 1] = L'\n';
      ++i;
    }
  }
  // At most 1023 characters, which leaves room for the ending zero.
  size_t n = std::min(text.size(), g_langBuffer.size() - 1);
  std::copy_n(text.begin(), n, g_langBuffer.begin());
  g_langBuffer[n] = L'\0';
  return g_langBuffer.data();
}

const wchar_t* GetLangText(const char* key) { return GetLangText(Utf8ToWide(key ? key : "")); }

std::wstring LangText(const char* key) { return GetLangText(key); }

std::wstring LangTextWith(const char* key, std::initializer_list<std::wstring> values) {
  return WithValues(LangText(key), values);
}

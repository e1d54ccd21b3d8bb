/*
 * Fills numbers into texts looked up by key, or into a fixed format, after checking that the
 * conversions in the text agree with the arguments passed. A class string describes the arguments,
 * d for int, u for unsigned and f for double, and a text that disagrees comes back unformatted.
 * The class string and the argument list of a wrapper must change together.
 */
#include "dialogs/lang_format.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "core/lang_text.h"

namespace {

// The class letter of each conversion in order; false for a malformed or
// unknown one ("%%" is none).
bool Conversions(const std::wstring& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    if (++i >= text.size()) return false;
    if (text[i] == L'%') continue;
    while (i < text.size() && std::wcschr(L"-+ #0", text[i])) ++i;
    while (i < text.size() && std::iswdigit(text[i])) ++i;
    if (i < text.size() && text[i] == L'.') {
      ++i;
      while (i < text.size() && std::iswdigit(text[i])) ++i;
    }
    // No length modifiers: the arguments are int, unsigned and double.
    if (i < text.size() && (text[i] == L'l' || text[i] == L'h' || text[i] == L'*')) return false;
    if (i >= text.size()) return false;
    switch (text[i]) {
      case L'd': case L'i': out += 'd'; break;
      case L'u': case L'x': case L'X': out += 'u'; break;
      case L'f': case L'e': case L'g': case L'E': case L'G': out += 'f'; break;
      default: return false;
    }
  }
  return true;
}

template <class... A>
std::wstring Format(const std::wstring& text, const char* classes, A... args) {
  if (!LangFormatFits(text, classes)) return text;
  wchar_t buf[1024];
  const int n = std::swprintf(buf, sizeof buf / sizeof buf[0], text.c_str(), args...);
  // swprintf gives a negative count when the result and its terminator do not fit in 1024 wide
  // characters; the unfilled text is returned then.
  return n < 0 ? text : std::wstring(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool LangFormatFits(const std::wstring& text, const char* classes) {
  std::string used;
  if (!Conversions(text, used)) return false;
  // A prefix is enough, since printf ignores surplus arguments. Against "ddd", "%d of %d" yields
  // "dd" and fits, while "%d %u" yields "du" and does not.
  return std::string(classes).rfind(used, 0) == 0;
}

std::wstring FormatLangInts(const char* key, int a) { return Format(LangText(key), "d", a); }

std::wstring FormatLangInts(const char* key, int a, int b, int c) {
  return Format(LangText(key), "ddd", a, b, c);
}

std::wstring FormatLangProgress(const char* key, double percent, unsigned done, unsigned total) {
  return Format(LangText(key), "fuu", percent, done, total);
}

std::wstring FormatFixed(const wchar_t* format, int a, int b, int c) {
  return Format(std::wstring(format), "ddd", a, b, c);
}

// Keyed texts that carry printf conversions. The language file is outside
// input: a text is formatted only when its conversions fit the arguments the
// caller passes, otherwise it is shown as it stands.
#pragma once

#include <string>

// `classes` names the arguments in order, one letter each: d int, u
// unsigned, f double. The text may use fewer of them, in the same order.
bool LangFormatFits(const std::wstring& text, const char* classes);

// The text of `key` formatted with int arguments.
std::wstring FormatLangInts(const char* key, int a);
std::wstring FormatLangInts(const char* key, int a, int b, int c);
// The text of `key` formatted with (double, unsigned, unsigned).
std::wstring FormatLangProgress(const char* key, double percent, unsigned done, unsigned total);
// A fixed format (not from the language file) with int arguments.
std::wstring FormatFixed(const wchar_t* format, int a, int b, int c);

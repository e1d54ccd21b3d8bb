// Texts by key from .\Setup\Language.ini: the key is the section, the
// current language name (the store's m_strlanguage) the entry, "||" a line
// break. When the current language has no text for a key, the English text
// is used, so no window is ever blank.
#pragma once

#include <string>

// The result lives in one program-wide buffer of 1024 characters that the
// next call overwrites.
const wchar_t* GetLangText(const char* key);
const wchar_t* GetLangText(const std::wstring& key);
// Copying form.
std::wstring LangText(const char* key);

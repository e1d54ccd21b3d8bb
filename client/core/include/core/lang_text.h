// Texts by key from .\Setup\Language.ini: the key is the section, the
// current language name (the store's m_strlanguage) the entry, "||" a line
// break. When the current language has no text for a key, the English text
// is used, and without that the shipped English text built into the
// program, so no window is ever blank.
#pragma once

#include <initializer_list>
#include <string>

// The result lives in one program-wide buffer of 1024 characters that the
// next call overwrites.
const wchar_t* GetLangText(const char* key);
const wchar_t* GetLangText(const std::wstring& key);
// Looks at .\Setup\Language.ini once at start-up: a damaged file is kept
// aside (so it is not read half) and the user told, as for a missing one;
// the texts then come from the built-in English ones.
// True when the file is there to read.
bool CheckTextsFile();
// Copying form.
std::wstring LangText(const char* key);
// The text of `key` with its "%s" placeholders filled in order; a text with
// fewer placeholders than values shows what it has room for.
std::wstring LangTextWith(const char* key, std::initializer_list<std::wstring> values);

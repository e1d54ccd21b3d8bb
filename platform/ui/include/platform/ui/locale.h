// The system's user-interface language, as a Windows language identifier
// (LANGID) from the locale, and the first-run choice both programs make from
// it: the [Save] Language index, its name and the line they log; and the
// language of Qt's own texts.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

WORD SystemUiLanguageId();

struct UiLanguageChoice {
  const wchar_t* language;  // "0" English, "1" Chinese Simplified, "2" Chinese Traditional
  const wchar_t* name;      // [Save] strlanguage
  const char* logLine;      // ends with "\n"
};
// Chinese Traditional for 0x0404 and 0x0C04, Chinese Simplified for 0x0804,
// 0x1004 and 0x1404, English for the English identifiers and, with the
// "Default" line, for every other one.
UiLanguageChoice ClassifyUiLanguage(WORD langId);

// Qt's own texts (the buttons of message boxes, the file dialogs' labels
// and buttons) and Qt's default locale (calendars, dates, month and day
// names) in a language of the programs' texts: "English", "Chinese
// Simplified", "Chinese Traditional", "Japanese" or "Korean". Replaces the
// language an earlier call set. False when Qt has no texts for it here
// (its English ones then show).
bool UseQtTexts(const std::wstring& languageName);

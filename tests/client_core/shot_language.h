// The client in the language the look check asks for (tests/look): its texts
// by the language's name, the country and time-zone names by its number.
#pragma once

#include <string>

#include "core/app.h"
#include "look_shot.h"

inline void UseShotLanguage() {
  static const wchar_t* const kNames[] = {L"English", L"Chinese Simplified", L"Chinese Traditional", L"Japanese",
                                          L"Korean"};
  TZ_UI_Config& c = theApp.m_config;
  c.m_strlanguage = look::Language(QStringLiteral("English")).toStdWString();
  c.m_Language = 0;
  for (int i = 0; i < 5; ++i)
    if (c.m_strlanguage == kNames[i]) c.m_Language = i;
}

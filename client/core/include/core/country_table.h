// The countries the box tunes for: each one's name in the program's
// languages and the band of tuning values (1/16 MHz) a scan covers. One
// table serves the Channel page's country list and LookupCountry.
#pragma once

constexpr int kCountryCount = 45;
// Language columns; Korean has no names of its own and shows the English.
constexpr int kCountryLanguages = 5;

struct TZ_UI_Country {
  const wchar_t* names[kCountryLanguages];  // English, zh-Hans, zh-Hant, Japanese, Korean (null)
  int code;                                 // equal to the entry's index
  int low, high;
};

extern const TZ_UI_Country g_CountryTable[kCountryCount];

// The entry of a code, null for a code outside 0..44.
const TZ_UI_Country* FindCountry(int code);
// The name in language column `language`; English for a column without one.
const wchar_t* CountryName(const TZ_UI_Country& c, int language);

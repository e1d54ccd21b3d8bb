// The wizard's texts: every caption, label and message is looked up by key
// in the current language. .\Dozari.ini holds one section per key with the
// entries "eng", "chs", "cht" and "jpn"; the map is filled once per run.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

constexpr int TEXT_LANGUAGES = 4;  // 0 English, 1 Chinese Simplified, 2 Chinese Traditional, 3 Japanese
constexpr int TEXT_MAX_CHARS = 511;

struct CTextMap {
  // Ordered by key, compared case-sensitively.
  std::map<std::wstring, std::array<std::wstring, TEXT_LANGUAGES>> m_texts;
  int m_nLanguage = 0;  // the column in use; [Save] Language at start
  bool m_bLoaded = false;
  bool m_bBuiltIn = false;  // the file could not be read: the built-in English texts
};

extern CTextMap g_TextMap;

// Every key a page of the wizard looks up, in the order they are read.
extern const std::array<const wchar_t*, 174> TEXT_KEY_TABLE;

// The text of the current language. A key the map lacks is added with four
// empty texts. An empty entry gives the English one; a language index
// outside 0 to 3 reads English. The reference lives as long as the map.
const std::wstring& GetText(std::wstring_view key);

// Fills the map from .\Dozari.ini (every key of the table); nothing when
// it was loaded already. A damaged file is kept aside and a missing one
// noted (setup/file_notices.h); the texts then are the English ones built
// into the wizard from the shipped file, as is any English text the file
// lacks.
void LoadLanguageTexts(CTextMap& map);

// The UPnP client's schema prefix.
inline constexpr wchar_t g_strUpnpSchemaPrefix[] = L"urn:schemas-upnp-org:";

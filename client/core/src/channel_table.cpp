#include <string>

#include "core/channel_items.h"
#include "core/config.h"
#include "platform/base/ini.h"

int TZ_UI_Config::SaveChannelTable(const std::wstring& path) {
  int failed = 0;
  auto put = [&](const std::wstring& section, const wchar_t* key, const std::wstring& value) {
    if (!WritePrivateProfileString(section.c_str(), key, value.c_str(), path.c_str())) failed = 1;
  };
  put(L"Table Info", L"Count", std::to_wstring(m_arrChannels.size()));
  put(L"Table Info", L"Table Name", m_strTableName);
  for (size_t i = 0; i < m_arrChannels.size(); ++i) {
    const TZ_UI_FRQ_TABLE_ITEM& c = m_arrChannels[i];
    const std::wstring section = L"C" + std::to_wstring(i);
    put(section, L"Name", c.name);
    put(section, L"Id", std::to_wstring(c.id));
    put(section, L"Freq", std::to_wstring(c.freq));
    put(section, L"Is_fav", std::to_wstring(c.isFav));
  }
  return failed;
}

// The country tables arrive with the TV keypad; until then no id is known.
bool LookupCountry(int, int*, int*) { return false; }

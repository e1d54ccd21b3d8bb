// The countries the box tunes for, in the box's code order.
#include "core/country_table.h"

#include "core/channel_items.h"

namespace {
// Each pair is the lowest and highest frequency of a range that several rows share, so changing a
// constant moves the limits of every country that uses it. France, HongKong, Ireland, South Africa
// and England carry their own numbers instead.
constexpr int kA1 = 1600, kA2 = 13552;  // the Americas, Japan, Korea, Taiwan
constexpr int kE1 = 1394, kE2 = 14098;  // most of Europe, Asia and Oceania
// The row decides the range, not the region named here: Poland and Roumania use the kE pair.
constexpr int kR1 = 1418, kR2 = 14434;  // eastern Europe and China
}  // namespace

// A row's position must equal its code, because FindCountry indexes by code without comparing the
// stored one; a row inserted in the middle would shift every country after it. Names run English,
// simplified Chinese, traditional Chinese, Japanese, then an empty slot for which CountryName
// falls back to English.
const TZ_UI_Country g_CountryTable[kCountryCount] = {
    {{L"Argentina", L"阿根廷", L"阿根廷", L"アルゼンチン", nullptr}, 0, kA1, kA2},
    {{L"Australia", L"澳大利亚", L"澳大利亞", L"オーストラリア", nullptr}, 1, kE1, kE2},
    {{L"Austria", L"奥地利", L"奧地利", L"オーストリア", nullptr}, 2, kE1, kE2},
    {{L"Azores", L"亚速尔群岛", L"亞速爾群島", L"アゾレス諸島", nullptr}, 3, kA1, kA2},
    {{L"Belgium", L"比利时", L"比利時", L"ベルギー", nullptr}, 4, kE1, kE2},
    {{L"Bolivia", L"玻利维亚", L"玻利維亞", L"ボリビア", nullptr}, 5, kA1, kA2},
    {{L"Brazil", L"巴西", L"巴西", L"ブラジル", nullptr}, 6, kA1, kA2},
    {{L"Bulgaria", L"保加利亚", L"保加利亞", L"ブルガリア", nullptr}, 7, kR1, kR2},
    {{L"Canada", L"加拿大", L"加拿大", L"カナダ", nullptr}, 8, kA1, kA2},
    {{L"China", L"中国", L"中國", L"中国", nullptr}, 9, kR1, kR2},
    {{L"Czech", L"捷克", L"捷克", L"チェコ", nullptr}, 10, kR1, kR2},
    {{L"Denmark", L"丹麦", L"丹麥", L"デンマーク", nullptr}, 11, kE1, kE2},
    {{L"Egypt", L"埃及", L"埃及", L"エジプト", nullptr}, 12, kE1, kE2},
    {{L"Finland", L"芬兰", L"芬蘭", L"フィンランド", nullptr}, 13, kE1, kE2},
    {{L"France", L"法国", L"法國", L"フランス", nullptr}, 14, 1307, 14306},
    {{L"Germany", L"德国", L"德國", L"ドイツ", nullptr}, 15, kE1, kE2},
    {{L"HongKong", L"香港", L"香港", L"香港", nullptr}, 16, 1354, 10338},
    {{L"Hungary", L"匈牙利", L"匈牙利", L"ハンガリー", nullptr}, 17, kR1, kR2},
    {{L"India", L"印度", L"印度", L"インド", nullptr}, 18, kE1, kE2},
    {{L"Indonesia", L"印度尼西亚", L"印度尼西亞", L"インドネシア", nullptr}, 19, kE1, kE2},
    {{L"Ireland", L"爱尔兰", L"愛爾蘭", L"アイルランド", nullptr}, 20, 1354, 14304},
    {{L"Isreal", L"以色列", L"以色列", L"イスラエル", nullptr}, 21, kE1, kE2},
    {{L"Italy", L"意大利", L"義大利", L"イタリア", nullptr}, 22, kE1, kE2},
    {{L"Japan", L"日本", L"日本", L"日本", nullptr}, 23, kA1, kA2},
    {{L"Korea", L"韩国", L"韓國", L"韓国", nullptr}, 24, kA1, kA2},
    {{L"Netherlands", L"荷兰", L"荷蘭", L"オランダ", nullptr}, 25, kE1, kE2},
    {{L"Norway", L"挪威", L"挪威", L"ノルウェー", nullptr}, 26, kE1, kE2},
    {{L"New Zealand", L"新西兰", L"紐西蘭", L"ニュージーランド", nullptr}, 27, kE1, kE2},
    {{L"Pakistan", L"巴基斯坦", L"巴基斯坦", L"パキスタン", nullptr}, 28, kE1, kE2},
    {{L"Philippines", L"菲律宾", L"菲律賓", L"フィリピン", nullptr}, 29, kA1, kA2},
    {{L"Poland", L"波兰", L"波蘭", L"ポーランド", nullptr}, 30, kE1, kE2},
    {{L"Portugal", L"葡萄牙", L"葡萄牙", L"ポルトガル", nullptr}, 31, kE1, kE2},
    {{L"Roumania", L"罗马尼亚", L"羅馬尼亞", L"ルーマニア", nullptr}, 32, kE1, kE2},
    {{L"Russia", L"俄罗斯", L"俄羅斯", L"ロシア", nullptr}, 33, kR1, kR2},
    {{L"South Africa", L"南非", L"南非", L"南アフリカ", nullptr}, 34, 1354, 14304},
    {{L"Singapore", L"新加坡", L"新加坡", L"シンガポール", nullptr}, 35, kE1, kE2},
    {{L"Spain", L"西班牙", L"西班牙", L"スペイン", nullptr}, 36, kE1, kE2},
    {{L"Sweden", L"瑞典", L"瑞典", L"スウェーデン", nullptr}, 37, kE1, kE2},
    {{L"Switzerland", L"瑞士", L"瑞士", L"スイス", nullptr}, 38, kE1, kE2},
    {{L"Taiwan", L"台湾", L"台灣", L"台湾", nullptr}, 39, kA1, kA2},
    {{L"Thailand", L"泰国", L"泰國", L"タイ", nullptr}, 40, kE1, kE2},
    {{L"Turkey", L"土耳其", L"土耳其", L"トルコ", nullptr}, 41, kE1, kE2},
    {{L"England", L"英国", L"英國", L"イギリス", nullptr}, 42, 1354, 14304},
    {{L"Uruguay", L"乌拉圭", L"烏拉圭", L"ウルグアイ", nullptr}, 43, kA1, kA2},
    {{L"USA", L"美国", L"美國", L"アメリカ", nullptr}, 44, kA1, kA2},
};

// Null for a code outside the table; otherwise a pointer into the constant table, which the caller
// must not free.
const TZ_UI_Country* FindCountry(int code) {
  if (code < 0 || code >= kCountryCount) return nullptr;
  return &g_CountryTable[code];
}

// The range is tested before the index is used. Language 3 gives the Japanese name, while 4, -1 or
// a number past the end gives the English one.
const wchar_t* CountryName(const TZ_UI_Country& c, int language) {
  if (language < 0 || language >= kCountryLanguages || !c.names[language]) return c.names[0];
  return c.names[language];
}

// Code 14 gives 1307 and 14306. An unknown code returns false and leaves both outputs untouched,
// so a caller that ignores the result, as TZ_UI_Config::Load does, keeps its earlier limits.
// Either pointer may be null when that limit is not wanted.
bool LookupCountry(int countryCode, int* lower, int* upper) {
  const TZ_UI_Country* c = FindCountry(countryCode);
  if (!c) return false;
  if (lower) *lower = c->low;
  if (upper) *upper = c->high;
  return true;
}

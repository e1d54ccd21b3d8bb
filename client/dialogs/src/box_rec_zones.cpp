// The box time-zone texts, index = the zone index the box keeps.
#include "dialogs/box_rec_records.h"

namespace {
// A row's position is its meaning: index 14 is plain GMT and index 27 is GMT+08:00. Inserting or
// reordering rows would relabel zones already kept by a box, and the three tables must change
// together. The array length is fixed by kTimeZoneCount, so a forgotten row would compile as a
// null pointer, from which TimeZoneTexts cannot build a string.
const wchar_t* const kZonesEnglish[kTimeZoneCount] = {
    L"GMT-12:00 International Date Line West",
    L"GMT-11:00 Midway Island,Samoa",
    L"GMT-10:00 Hawaii",
    L"GMT-09:00 Alaska",
    L"GMT-08:00 Pacific Time(US&Canada);Tijuana",
    L"GMT-07:00 Mountain Time(US&Canada)",
    L"GMT-06:00 Central America",
    L"GMT-05:00 Eastern Time(US&Canada)",
    L"GMT-04:30 Caracas",
    L"GMT-04:00 Atlantic Time(Canada)",
    L"GMT-03:30 Newfoundland",
    L"GMT-03:00 Brasilia",
    L"GMT-02:00 Mid-Atlantic",
    L"GMT-01:00 Azores",
    L"GMT Greenwich Mean Time:Dublin,Edinburgh,Lisbon,London",
    L"GMT+01:00 Amsterdam,Berlin,Bern,Rome,Stockholm,Vienna",
    L"GMT+02:00 Cairo,Athens",
    L"GMT+03:00 Baghdad",
    L"GMT+03:30 Tehran",
    L"GMT+04:00 Abu Dhabi,Muscat",
    L"GMT+04:30 Kabul",
    L"GMT+05:00 Ekaterinburg",
    L"GMT+05:30 Chennai,Kolkata,Mumbai,New Delhi",
    L"GMT+05:45 Kathmandu",
    L"GMT+06:00 Almaty,Novosibirsk",
    L"GMT+06:30 Rangoon",
    L"GMT+07:00 Bangkok,Hanoi,Jakarta",
    L"GMT+08:00 Taipei,Beijing,Chongqing,Hong Kong,Urumqi",
    L"GMT+09:00 Osaka,Sapporo,Tokyo",
    L"GMT+09:30 Adelaide",
    L"GMT+10:00 Guam,Port Moresby",
    L"GMT+11:00 Magadan,Solomon Is.,New Caledonia",
    L"GMT+12:00 Fiji,Kamchatka,Marshall Is.",
    L"GMT+13:00 Nuku'alofa",
};

// Rows agree with the English table by offset, not by place. Index 21 is GMT+05:00 in both, but
// names Ekaterinburg there and Islamabad, Karachi and Tashkent here.
const wchar_t* const kZonesSimplified[kTimeZoneCount] = {
    L"GMT-12:00 日界线西",
    L"GMT-11:00 中途岛，萨摩亚群岛",
    L"GMT-10:00 夏威夷",
    L"GMT-09:00 阿拉斯加",
    L"GMT-08:00 太平洋时间（美国和加拿大）：蒂华纳",
    L"GMT-07:00 山地时间（美国和加拿大）",
    L"GMT-06:00 中部时间（美国和加拿大）",
    L"GMT-05:00 东部时间（美国和加拿大）",
    L"GMT-04:30 加拉加斯",
    L"GMT-04:00 大西洋时间（加拿大）",
    L"GMT-03:30 纽芬兰",
    L"GMT-03:00 巴西利亚",
    L"GMT-02:00 中大西洋",
    L"GMT-01:00 亚速尔群岛",
    L"GMT 格林威治标准时间：都柏林，爱丁堡，伦敦，里斯本",
    L"GMT+01:00 阿姆斯特丹，柏林，伯尔尼，罗马，斯德哥尔摩",
    L"GMT+02:00 开罗,雅典",
    L"GMT+03:00 巴格达",
    L"GMT+03:30 德黑兰",
    L"GMT+04:00 阿布扎尔，马斯喀特",
    L"GMT+04:30 喀布尔",
    L"GMT+05:00 伊斯兰堡，卡拉奇，塔什干",
    L"GMT+05:30 马德拉斯，加尔各答，孟买，新德里",
    L"GMT+05:45 加德满都",
    L"GMT+06:00 阿拉木图，新西伯利亚",
    L"GMT+06:30 仰光",
    L"GMT+07:00 曼谷，河内，雅加达",
    L"GMT+08:00 台北，北京，重庆，香港，乌鲁木齐",
    L"GMT+09:00 大坂，札幌，东京",
    L"GMT+09:30 阿德莱德",
    L"GMT+10:00 关岛，莫尔兹比港",
    L"GMT+11:00 马加丹，索罗门群岛，新喀里多尼亚",
    L"GMT+12:00 斐济，堪察加半岛，马绍尔群岛",
    L"GMT+13:00 努库阿洛法",
};

// Holds the same offsets in the same order as the other two tables, so an index chosen in one
// language keeps its offset when the language changes.
const wchar_t* const kZonesTraditional[kTimeZoneCount] = {
    L"GMT-12:00 日界線西",
    L"GMT-11:00 中途島，薩摩亞群島",
    L"GMT-10:00 夏威夷",
    L"GMT-09:00 阿拉斯加",
    L"GMT-08:00 太平洋時間（美國和加拿大）：蒂華納",
    L"GMT-07:00 山地時間（美國和加拿大）",
    L"GMT-06:00 中部時間（美國和加拿大）",
    L"GMT-05:00 東部時間（美國和加拿大）",
    L"GMT-04:30 加拉加斯",
    L"GMT-04:00 大西洋時間（加拿大）",
    L"GMT-03:30 紐芬蘭",
    L"GMT-03:00 巴西利亞",
    L"GMT-02:00 中大西洋",
    L"GMT-01:00 亞速爾群島",
    L"GMT 格林威治標準時間：都柏林，愛丁堡，倫敦，里斯本",
    L"GMT+01:00 阿姆斯特丹，柏林，伯爾尼，羅馬，斯德哥爾摩",
    L"GMT+02:00 開羅,雅典",
    L"GMT+03:00 巴格達",
    L"GMT+03:30 德黑蘭",
    L"GMT+04:00 阿布紮爾，馬斯喀特",
    L"GMT+04:30 喀布爾",
    L"GMT+05:00 伊斯蘭堡，卡拉奇，塔什干",
    L"GMT+05:30 馬德拉斯，加爾各答，孟買，新德里",
    L"GMT+05:45 加德滿都",
    L"GMT+06:00 阿拉木圖，新西伯利亞",
    L"GMT+06:30 仰光",
    L"GMT+07:00 曼谷，河內，雅加達",
    L"GMT+08:00 臺北，北京，重慶，香港，烏魯木齊",
    L"GMT+09:00 大阪，札幌，東京",
    L"GMT+09:30 阿德萊德",
    L"GMT+10:00 關島，莫爾茲比港",
    L"GMT+11:00 馬加丹，索羅門群島，新赫里多尼亞",
    L"GMT+12:00 斐濟，堪察加半島，馬紹爾群島",
    L"GMT+13:00 努庫阿洛化",
};

}  // namespace

// The position in the returned list is the zone index. Languages 0, 3 and 4 share the English
// texts, and an unknown language returns an empty list, so callers should check the size before
// they select a row.
std::vector<std::wstring> TimeZoneTexts(int language) {
  const wchar_t* const* column = nullptr;
  switch (language) {
    case 0: case 3: case 4: column = kZonesEnglish; break;
    case 1: column = kZonesSimplified; break;
    case 2: column = kZonesTraditional; break;
    default: return {};
  }
  // Builds a new wstring from each pointer, so the caller owns the texts and may change them
  // without touching the tables.
  return std::vector<std::wstring>(column, column + kTimeZoneCount);
}

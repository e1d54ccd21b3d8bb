// The countries the box tunes for, with the range of tuning values each
// allows. Two arrays as the box's tables list them: the first is searched
// before the second.
#include "core/channel_items.h"

namespace {

struct CountryRange {
  int code, lower, upper;
};

constexpr CountryRange kCountries[] = {
    {1, 1394, 14098},  {2, 1394, 14098},  {4, 1394, 14098},  {7, 1418, 14434},  {9, 1418, 14434},
    {10, 1418, 14434}, {11, 1394, 14098}, {12, 1394, 14098}, {13, 1394, 14098}, {14, 1307, 14306},
    {15, 1394, 14098}, {16, 1354, 10338}, {17, 1418, 14434}, {18, 1394, 14098}, {19, 1394, 14098},
    {20, 1354, 14304}, {21, 1394, 14098}, {22, 1394, 14098}, {25, 1394, 14098}, {26, 1394, 14098},
    {27, 1394, 14098}, {28, 1394, 14098}, {30, 1394, 14098}, {31, 1394, 14098}, {32, 1394, 14098},
    {33, 1418, 14434}, {34, 1354, 14304}, {35, 1394, 14098}, {36, 1394, 14098}, {37, 1394, 14098},
    {38, 1394, 14098}, {40, 1394, 14098}, {41, 1394, 14098}, {42, 1354, 14304},
};
static_assert(sizeof kCountries / sizeof kCountries[0] == 34);

// The countries of the second band plan.
constexpr CountryRange kCountries2[] = {
    {0, 1600, 13552},  {3, 1600, 13552},  {5, 1600, 13552},  {6, 1600, 13552},
    {8, 1600, 13552},  {23, 1600, 13552}, {24, 1600, 13552}, {29, 1600, 13552},
    {39, 1600, 13552}, {43, 1600, 13552}, {44, 1600, 13552},
};
static_assert(sizeof kCountries2 / sizeof kCountries2[0] == 11);

}  // namespace

bool LookupCountry(int countryCode, int* lower, int* upper) {
  auto find = [&](const auto& table) {
    for (const CountryRange& row : table) {
      if (row.code != countryCode) continue;
      if (lower) *lower = row.lower;
      if (upper) *upper = row.upper;
      return true;
    }
    return false;
  };
  return find(kCountries) || find(kCountries2);
}

// Elements of the channel table and of the scan table.
#pragma once

#include <cstdint>
#include <string>

#include "net/wire.h"
#include "platform/base/text.h"

struct TZ_UI_FRQ_TABLE_ITEM {
  int isFav = 0;
  std::wstring name;  // as the lists show it
  int id = 0;
  int freq = 0;
  // The bytes the box named the channel with, kept beside the name it shows
  // so that an unchanged name goes back exactly as it came (PeerTextBytes).
  // Empty for a name of the program's or the user's.
  std::string boxName = {};
};

// Copied byte for byte into the box's channel upload.
struct TZ_UI_FRQ_TABLE_ITEM2 {
  std::int32_t id = 0;
  std::int32_t freq = 0;
  char name[32] = {};
};
static_assert(sizeof(TZ_UI_FRQ_TABLE_ITEM2) == 40);

// The element as the box's channel upload holds it, 40 bytes: id and
// frequency (int32, little-endian), then the name's 32 bytes.
inline void WriteChannelRecord(WireWriter& w, const TZ_UI_FRQ_TABLE_ITEM2& c) {
  w.U32(static_cast<std::uint32_t>(c.id));
  w.U32(static_cast<std::uint32_t>(c.freq));
  w.Bytes(c.name, sizeof c.name);
}

// A name of a table file that cannot go to the box (FitChannelName), and
// why: an upload of the file is refused before anything is sent.
struct ChannelNameRefusal {
  std::wstring name;
  BoxTextFit fit;
};

// Fills the tuning range of a country; false (both left as they were) for a
// code the country tables lack.
bool LookupCountry(int countryCode, int* lower, int* upper);

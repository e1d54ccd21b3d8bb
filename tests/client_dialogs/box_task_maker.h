// A task record as the tests write them: texts, quality, storage, weekdays
// (the repeat mode follows the weekdays), source TV.
#pragma once

#include <cstring>

#include "dialogs/box_rec_records.h"

inline BoxRecTask MakeTask(int id, const char* start, const char* end, std::uint8_t quality = 1,
                           std::uint8_t storage = 1, std::uint8_t mask = 0) {
  BoxRecTask t{};
  t.taskId = static_cast<std::uint8_t>(id);
  std::strncpy(t.startText, start, sizeof t.startText);
  std::strncpy(t.endText, end, sizeof t.endText);
  t.quality = quality;
  t.storageId = storage;
  t.weekdayMask = mask;
  t.repeatMode = mask == 0 ? 1 : mask == 0x7F ? 2 : 3;
  t.sourceType = 2;
  return t;
}

// The PC schedule store as the entry dialog uses it: reserve an entry's
// week ranges, append it, save the file. The one place that knows the
// store's face.
#pragma once

#include <cstdint>

class QWidget;

// An entry as the dialog fills it.
struct PcScheduleEntry {
  std::int32_t id = 0;
  std::uint16_t mode = 0;        // 0 once, 1 weekly
  std::uint32_t weekDays = 0;    // Sunday 0x1, Monday 0x10, ... Saturday 0x1000000
  std::int64_t startTime = 0;    // seconds since 1970 UTC
  std::int32_t lengthMinutes = 0;
  std::int32_t source = 0;       // 0 TV, 1 AV, 2 S-video
  std::int32_t channel = 0;
  std::int32_t afterRecording = 0;
};

// 1 when the entry's ranges were free and are now held, else 0.
int PcScheduleReserve(const PcScheduleEntry& entry);
// The new entry's index, -1 when it could not be appended.
int PcScheduleAdd(const PcScheduleEntry& entry);
// 1 when the file was written; when it was not, the user is told why, over
// `parent`, and the old file stays.
int PcScheduleSave(QWidget* parent);
// How many entries the store holds.
int PcScheduleCount();

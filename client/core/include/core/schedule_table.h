// The PC-side recording schedule (.\Setup\schedule).
#pragma once

#include <cstdint>
#include <vector>

struct SCHEDULE_ENTRY {
  int id = 0;
  int mode = 0;           // 1 repeats weekly
  int lengthMinutes = 0;
  int source = 0;         // 0 TV, 1 AV, other CAM
  int channelId = 0;
  int afterRecording = 0; // 0 none, 1 leave, 2 leave and shut down
};

class TZ_ScheduleTable {
 public:
  // 1 on success, 0 on failure.
  int Load();
  int Save();
  // 1 when an entry is due (copied into m_current), else 0.
  int FindDueEntry(std::int64_t now);
  void RemoveEntry(int id);

  std::vector<SCHEDULE_ENTRY> m_entries;
  SCHEDULE_ENTRY m_current;
};

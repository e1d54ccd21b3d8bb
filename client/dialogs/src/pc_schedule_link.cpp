#include "dialogs/pc_schedule_link.h"

#include "core/app.h"
#include "core/schedule_table.h"

// The store the program has now keeps entries without their times or week
// ranges; the full store takes its place here.
bool PcScheduleReserves() { return false; }

int PcScheduleReserve(const PcScheduleEntry&) { return 1; }

int PcScheduleAdd(const PcScheduleEntry& entry) {
  SCHEDULE_ENTRY e;
  e.id = entry.id;
  e.mode = entry.mode;
  e.lengthMinutes = entry.lengthMinutes;
  e.source = entry.source;
  e.channelId = entry.channel;
  e.afterRecording = entry.afterRecording;
  auto& entries = theApp.m_config.m_schedule.m_entries;
  entries.push_back(e);
  return static_cast<int>(entries.size()) - 1;
}

int PcScheduleSave() { return theApp.m_config.m_schedule.Save(); }

int PcScheduleCount() { return static_cast<int>(theApp.m_config.m_schedule.m_entries.size()); }

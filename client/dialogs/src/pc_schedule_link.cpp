/*
 * Passes schedule requests from the dialogs to the table kept in the application's configuration.
 * Entries are converted to the table's own type on the way in, and the table's integer results go
 * back unchanged.
 */
#include "dialogs/pc_schedule_link.h"

#include <cerrno>

#include "core/app.h"
#include "core/file_problems.h"
#include "core/schedule_table.h"

namespace {

// Copies field by field, so a field added to both types must be added here as well or its value
// will not reach the table.
SCHEDULE_ENTRY ToStore(const PcScheduleEntry& entry) {
  SCHEDULE_ENTRY e;
  e.id = entry.id;
  e.mode = entry.mode;
  e.weekDays = entry.weekDays;
  e.startTime = entry.startTime;
  e.lengthMinutes = entry.lengthMinutes;
  e.source = entry.source;
  e.channel = entry.channel;
  e.afterRecording = entry.afterRecording;
  return e;
}

TZ_ScheduleTable& Store() { return theApp.m_config.m_schedule; }

}  // namespace

int PcScheduleReserve(const PcScheduleEntry& entry) {
  return Store().ReserveSlots(ToStore(entry));
}

int PcScheduleAdd(const PcScheduleEntry& entry) { return Store().AddEntry(ToStore(entry)); }

int PcScheduleSave(QWidget* parent) {
  // A file that would not take it is told by the save, over the active window.
  (void)parent;
  return Store().Save();
}

int PcScheduleCount() { return static_cast<int>(Store().m_entries.size()); }

#include "core/schedule_table.h"

#include <algorithm>

// The schedule file and its week slots arrive with the schedule pages; until
// then the table stays empty and nothing is ever due.
int TZ_ScheduleTable::Load() { return 0; }
int TZ_ScheduleTable::Save() { return 0; }
int TZ_ScheduleTable::FindDueEntry(std::int64_t) { return 0; }

void TZ_ScheduleTable::RemoveEntry(int id) {
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [id](const SCHEDULE_ENTRY& e) { return e.id == id; }),
                  m_entries.end());
}

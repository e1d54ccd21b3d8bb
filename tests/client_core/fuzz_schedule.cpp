// Arbitrary bytes as .\Setup\schedule: no input crashes the reader, and a
// file that loads saves and loads back to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "core/schedule_table.h"
#include "fuzz_folder.h"
#include "platform/base/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_folder::Put("Setup/schedule", data, size);
  TZ_ScheduleTable t;
  if (t.Load() != 1) return 0;
  t.FindDueEntry(static_cast<std::int64_t>(size) * 977);
  if (t.Save() != 1) std::abort();
  const auto first = ArchiveReader::LoadFile(fuzz_folder::Folder() / "Setup" / "schedule");
  TZ_ScheduleTable again;
  if (again.Load() != 1 || again.Save() != 1) std::abort();
  const auto second = ArchiveReader::LoadFile(fuzz_folder::Folder() / "Setup" / "schedule");
  if (!first || !second || *first != *second) std::abort();
  if (again.m_entries.size() != t.m_entries.size() || again.m_weekSlots.size() != t.m_weekSlots.size()) std::abort();
  return 0;
}

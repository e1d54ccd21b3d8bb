// The PC-side recording schedule, kept in .\Setup\schedule: recordings the
// program itself starts on this PC, once or weekly, and the week minutes
// they occupy so that overlapping entries can be refused.
//
// File layout (little-endian, no header, no class tags):
//
//   bytes     content
//   1260      m_reserved, verbatim
//   4         entry count N
//   N x 34    mode (u16), id (u32), weekDays (u32), startTime (i64),
//             lengthMinutes, source, channel, afterRecording (u32 each)
//   4         week slot count M
//   M x 16    key (i64), firstMinute (i32), lastMinute (i32)
//
// Loading reads the counted records and ignores whatever follows them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

class ArchiveReader;
class ArchiveWriter;

// Weekday bits of SCHEDULE_ENTRY::weekDays: one hexadecimal digit apart.
constexpr std::uint32_t kScheduleSunday = 0x1;
// The bit of weekday d (0 Sunday .. 6 Saturday).
constexpr std::uint32_t ScheduleDayBit(int d) { return 1u << (4 * d); }

struct SCHEDULE_ENTRY {
  std::int32_t id = 0;            // the low 32 bits of startTime when made
  std::uint16_t mode = 0;         // 0 once, 1 weekly
  std::uint32_t weekDays = 0;     // weekly: ScheduleDayBit of each day
  std::int64_t startTime = 0;     // seconds since 1970 UTC; weekly: only its local time of day
  std::int32_t lengthMinutes = 0;
  std::int32_t source = 0;        // 0 TV, 1 AV, 2 S-Video
  std::int32_t channel = 0;       // channel id; 0 none
  std::int32_t afterRecording = 0;  // 0 nothing, 1 close the program, 2 close and shut down

  static constexpr std::size_t kFileBytes = 34;
  void Serialize(ArchiveWriter& ar) const;
  void Serialize(ArchiveReader& ar);
};

struct ScheduleWeekSlot {
  std::int64_t key = 0;  // the owning entry's id, sign-extended
  std::int32_t firstMinute = 0;  // minutes from Sunday 00:00 local time
  std::int32_t lastMinute = 0;   // may exceed a week's 10080
};

class TZ_ScheduleTable {
 public:
  static constexpr std::size_t kReservedBytes = 1260;
  static constexpr int kWeekMinutes = 10080;

  // The layout above. Loading appends to both arrays (Load empties them
  // first) and throws ArchiveError on a short file.
  void Serialize(ArchiveWriter& ar) const;
  void Serialize(ArchiveReader& ar);

  // .\Setup\schedule. 1 on success, 0 when the file cannot be read or
  // written or is cut short (a short file keeps what was read of it). A
  // failed save keeps the old file and leaves the reason in errno.
  int Save() const;
  // Where .\Setup\schedule is on the host.
  static std::filesystem::path FilePath();
  int Load();
  int SaveTo(const std::filesystem::path& path) const;
  int LoadFrom(const std::filesystem::path& path);

  // Appends a copy; its index, or -1.
  int AddEntry(const SCHEDULE_ENTRY& e);
  SCHEDULE_ENTRY& GetEntry(int index) { return m_entries.at(static_cast<std::size_t>(index)); }
  // The first entry with that id, then every week slot it owned.
  void RemoveEntry(std::int32_t id);
  void RemoveWeekSlots(std::int64_t key);

  // 1 and g_dueScheduleEntry filled when an entry is due at now (seconds
  // since 1970 UTC), else 0.
  int FindDueEntry(std::int64_t now) const;
  // 1 when the new entry's week ranges were free and are now stored, 0 on
  // a conflict.
  int ReserveSlots(const SCHEDULE_ENTRY& e);
  // 1 when the entry's time range meets that of a stored once entry.
  int OverlapsOnceEntry(const SCHEDULE_ENTRY& e) const;
  // 1 when the minute range meets a stored week slot.
  int IsRangeReserved(int firstMinute, int lastMinute) const;

  std::array<std::uint8_t, kReservedBytes> m_reserved{};
  std::vector<SCHEDULE_ENTRY> m_entries;
  std::vector<ScheduleWeekSlot> m_weekSlots;
};

// The entry FindDueEntry found last; the recording it starts reads only this copy.
extern SCHEDULE_ENTRY g_dueScheduleEntry;

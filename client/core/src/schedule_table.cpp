#include "core/schedule_table.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>

#include "core/file_problems.h"
#include "platform/base/archive.h"
#include "platform/base/paths.h"

SCHEDULE_ENTRY g_dueScheduleEntry;

namespace {

constexpr const wchar_t* kScheduleFile = L".\\Setup\\schedule";

std::optional<std::tm> Local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  return tm;
}

int MinuteOfWeek(const std::tm& tm) { return tm.tm_wday * 1440 + tm.tm_hour * 60 + tm.tm_min; }

bool Meets(int first, int last, const ScheduleWeekSlot& s) {
  // Only the two end points are tested, as the ranges were always reserved.
  return (first >= s.firstMinute && first <= s.lastMinute) || (last >= s.firstMinute && last <= s.lastMinute);
}

// An entry's end. Its times come from a file, so the sum saturates rather
// than overflow.
std::int64_t EndOf(std::int64_t start, std::int32_t minutes) {
  const std::int64_t length = std::int64_t{minutes} * 60;
  std::int64_t end = 0;
  if (__builtin_add_overflow(start, length, &end))
    return length > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return end;
}

}  // namespace

void SCHEDULE_ENTRY::Serialize(ArchiveWriter& ar) const {
  ar.WriteWord(mode);
  ar.WriteDword(static_cast<DWORD>(id));
  ar.WriteDword(weekDays);
  ar.WriteTime(startTime);
  ar.WriteInt32(lengthMinutes);
  ar.WriteInt32(source);
  ar.WriteInt32(channel);
  ar.WriteInt32(afterRecording);
}

void SCHEDULE_ENTRY::Serialize(ArchiveReader& ar) {
  mode = ar.ReadWord();
  id = static_cast<std::int32_t>(ar.ReadDword());
  weekDays = ar.ReadDword();
  startTime = ar.ReadTime();
  lengthMinutes = ar.ReadInt32();
  source = ar.ReadInt32();
  channel = ar.ReadInt32();
  afterRecording = ar.ReadInt32();
}

void TZ_ScheduleTable::Serialize(ArchiveWriter& ar) const {
  ar.WriteBytes(m_reserved.data(), m_reserved.size());
  ar.WriteDword(static_cast<DWORD>(m_entries.size()));
  for (const SCHEDULE_ENTRY& e : m_entries) e.Serialize(ar);
  ar.WriteDword(static_cast<DWORD>(m_weekSlots.size()));
  for (const ScheduleWeekSlot& s : m_weekSlots) {
    ar.WriteInt64(s.key);
    ar.WriteInt32(s.firstMinute);
    ar.WriteInt32(s.lastMinute);
  }
}

void TZ_ScheduleTable::Serialize(ArchiveReader& ar) {
  ar.ReadBytes(m_reserved.data(), m_reserved.size());
  // Records one at a time: a count larger than the file ends at its end
  // without reserving anything for the claim.
  const DWORD n = ar.ReadDword();
  for (DWORD i = 0; i < n; ++i) {
    SCHEDULE_ENTRY e;
    e.Serialize(ar);
    m_entries.push_back(e);
  }
  const DWORD m = ar.ReadDword();
  for (DWORD i = 0; i < m; ++i) {
    ScheduleWeekSlot s;
    s.key = ar.ReadInt64();
    s.firstMinute = ar.ReadInt32();
    s.lastMinute = ar.ReadInt32();
    m_weekSlots.push_back(s);
  }
}

int TZ_ScheduleTable::SaveTo(const std::filesystem::path& path) const {
  ArchiveWriter ar;
  Serialize(ar);
  // The whole file is replaced, so a failed write keeps the old schedule.
  return ar.SaveToFile(path) ? 1 : 0;
}

int TZ_ScheduleTable::LoadFrom(const std::filesystem::path& path) {
  const auto bytes = ArchiveReader::LoadFile(path);
  if (!bytes) return 0;
  m_entries.clear();
  m_weekSlots.clear();
  ArchiveReader ar(*bytes);
  try {
    Serialize(ar);
  } catch (const ArchiveError&) {
    return 0;
  }
  return 1;
}

int TZ_ScheduleTable::Save() const {
  const int saved = SaveTo(FilePath());
  TellIfNotSaved(nullptr, FilePath(), saved == 1, errno);
  return saved;
}
std::filesystem::path TZ_ScheduleTable::FilePath() { return ResolvePath(kScheduleFile); }
int TZ_ScheduleTable::Load() {
  // A damaged schedule is kept aside, not replaced by the next save (what
  // was read before the damage stays); without a file the table keeps what
  // it has.
  const KeptFile f = ReadKept(
      ResolvePath(kScheduleFile),
      [this](std::string_view bytes) {
        m_entries.clear();
        m_weekSlots.clear();
        return ReadArchiveBytes(bytes, [this](ArchiveReader& ar) {
          Serialize(ar);
          return true;
        });
      },
      "TZ_S_SCHEDULE_DAMAGED");
  return f.state == KeptFileState::Read ? 1 : 0;
}

int TZ_ScheduleTable::AddEntry(const SCHEDULE_ENTRY& e) {
  const std::size_t before = m_entries.size();
  m_entries.push_back(e);
  return m_entries.size() > before ? static_cast<int>(before) : -1;
}

void TZ_ScheduleTable::RemoveEntry(std::int32_t id) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const SCHEDULE_ENTRY& e) { return e.id == id; });
  if (it != m_entries.end()) m_entries.erase(it);
  RemoveWeekSlots(static_cast<std::int64_t>(id));
}

void TZ_ScheduleTable::RemoveWeekSlots(std::int64_t key) {
  std::erase_if(m_weekSlots, [key](const ScheduleWeekSlot& s) { return s.key == key; });
}

int TZ_ScheduleTable::FindDueEntry(std::int64_t now) const {
  if (m_entries.empty()) return 0;
  const std::optional<std::tm> n = Local(now);
  for (const SCHEDULE_ENTRY& e : m_entries) {
    bool due = false;
    if (e.mode == 1) {
      const std::optional<std::tm> s = Local(e.startTime);
      if (n && s) {
        const int diff = s->tm_sec - n->tm_sec;
        due = (e.weekDays & ScheduleDayBit(n->tm_wday)) && s->tm_hour == n->tm_hour && s->tm_min == n->tm_min &&
              diff >= -19 && diff <= 19;
      }
    } else {
      // Compared against now, never subtracted from it: a start read from
      // the file can lie anywhere in the 64-bit range.
      due = e.startTime >= now - 15 && e.startTime <= now + 15;
    }
    if (due) {
      g_dueScheduleEntry = e;
      return 1;
    }
  }
  return 0;
}

int TZ_ScheduleTable::IsRangeReserved(int first, int last) const {
  if (last > kWeekMinutes) return IsRangeReserved(first, kWeekMinutes) || IsRangeReserved(0, last - kWeekMinutes);
  for (const ScheduleWeekSlot& s : m_weekSlots)
    if (Meets(first, last, s)) return 1;
  return 0;
}

int TZ_ScheduleTable::OverlapsOnceEntry(const SCHEDULE_ENTRY& e) const {
  const std::int64_t start = e.startTime, end = EndOf(e.startTime, e.lengthMinutes);
  for (const SCHEDULE_ENTRY& o : m_entries) {
    if (o.mode != 0) continue;
    const std::int64_t a = o.startTime, b = EndOf(o.startTime, o.lengthMinutes);
    if ((start >= a && start <= b) || (end >= a && end <= b)) return 1;
  }
  return 0;
}

int TZ_ScheduleTable::ReserveSlots(const SCHEDULE_ENTRY& e) {
  const std::int64_t key = static_cast<std::int64_t>(e.id);
  if (e.mode == 0) {
    if (OverlapsOnceEntry(e)) return 0;
    const std::optional<std::tm> s = Local(e.startTime);
    if (!s) return 0;
    const int first = MinuteOfWeek(*s), last = first + e.lengthMinutes;
    if (IsRangeReserved(first, last)) return 0;
    m_weekSlots.push_back({key, first, last});
    return 1;
  }
  if (e.mode != 1) return 1;
  const std::optional<std::tm> s = Local(e.startTime);
  if (!s) return 0;
  const std::size_t before = m_weekSlots.size();
  for (int day = 0; day < 7; ++day) {
    if (!(e.weekDays & ScheduleDayBit(day))) continue;
    const int first = day * 1440 + s->tm_hour * 60 + s->tm_min, last = first + e.lengthMinutes;
    if (IsRangeReserved(first, last)) {
      // The entry is refused: the days reserved for it so far go too, or
      // they would block the week with no entry to remove them.
      m_weekSlots.resize(before);
      return 0;
    }
    m_weekSlots.push_back({key, first, last});
  }
  return 1;
}

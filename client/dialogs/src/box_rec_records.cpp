/*
 * Decodes the box's recording block and task records from packed bytes and works out what the
 * dialogs need from them: texts, run lengths, sizes, free space, order and overlaps.
 * StoreBoxRecInfo fills a BoxRecInfo, which the other functions then take as an argument, while
 * GetStorageName and the one-argument RemoveBoxTask go to the shared g_boxRecInfo. Task times stay
 * as colon-separated text in 20-byte fields. Durations normalise that text first, but the overlap
 * test uses the numbers as read, so the two can see an odd time differently.
 */
#include "dialogs/box_rec_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <climits>
#include <ctime>

#include "net/wire.h"
#include "platform/base/text.h"

BoxRecInfo g_boxRecInfo{};

namespace {

// A field's text up to its terminator, never past the field.
std::string FieldText(const char* field, std::size_t size) {
  return std::string(field, ::strnlen(field, size));
}

std::wstring FieldWide(const char* field, std::size_t size) { return AnsiToWide(FieldText(field, size)); }

std::wstring Widen(const char* s) { return Utf8ToWide(s); }

// One "%d": blanks, a sign, digits (saturated so that no text overflows).
bool ReadInt(const char*& p, const char* end, int& out) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  // On failure out keeps its old value, though p may already be past blanks or a sign.
  // NormalizeBoxTimeText relies on this to tell an unread part from a read one.
  if (p >= end || *p < '0' || *p > '9') return false;
  long long v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // Capping after each digit keeps v * 10 inside long long and lets the result fit an int with
    // either sign.
    v = std::min<long long>(v * 10 + (*p - '0'), 1000000000LL);
    ++p;
  }
  out = static_cast<int>(neg ? -v : v);
  return true;
}

// Reads up to five "%d" parts joined by ':'; returns how many were read.
int ReadParts(const char field[20], int parts[5]) {
  // The field may fill all 20 bytes without a terminator, so a copy is ended here. Parts not
  // reached keep the caller's values: 2024:05 returns 2 and leaves parts[2] to parts[4] alone.
  // Text after the fifth number is ignored.
  char copy[21];
  std::memcpy(copy, field, 20);
  copy[20] = 0;
  const char* p = copy;
  const char* end = copy + std::strlen(copy);
  int n = 0;
  for (; n < 5; ++n) {
    if (n > 0) {
      if (p >= end || *p != ':') break;
      ++p;
    }
    if (!ReadInt(p, end, parts[n])) break;
  }
  return n;
}

long long DaysFromCivil(long long y, long long m, long long d) {
  // Months outside 1..12 carry into the year; days past the month's end roll on.
  y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
  m = ((m - 1) % 12 + 12) % 12 + 1;
  // Years are counted from March, which puts the leap day at the very end and lets one formula
  // give the month starts. January and February therefore belong to the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The day is added only after the first of the month is placed, so it may overflow: 2023-02-31
  // is 1 February plus 30 days, the same number as 2023-03-03.
  return era * 146097 + doe - 719468 + (d - 1);
}

// Turns a day number from DaysFromCivil back into a date. 719468 moves the origin to 1 March of
// year 0, and mp counts months from March, so mp 10 and 11 are January and February of the next
// civil year. Day 0 gives mp 10, hence day 1, month 1 and year 1969 + 1 = 1970.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Rounds down for negative a as well, with b positive. Minute -1 belongs to day -1, where plain
// division would put it in day 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Minute value of a task time as read, not normalised.
struct Occurrence {
  long long s = 0, e = 0;
};

// Reads a task time without normalising it: an hour or day past its range carries on, and a
// missing part counts as 0. The clamps keep the later products inside long long.
long long RawMinutes(const char field[20]) {
  int parts[5] = {0, 0, 0, 0, 0};
  const int n = ReadParts(field, parts);
  for (int i = n; i < 5; ++i) parts[i] = 0;
  BoxDateTime t;
  t.year = std::clamp(parts[0], 0, 100000);
  t.month = std::clamp(parts[1], -1000000, 1000000);
  t.day = std::clamp(parts[2], -1000000, 1000000);
  t.hour = std::clamp(parts[3], -1000000, 1000000);
  t.minute = std::clamp(parts[4], -1000000, 1000000);
  return MinutesSince1970(t);
}

enum class Repeat { Once, Daily, Weekly };
Repeat RepeatOf(std::uint8_t mask) {
  // The top bit is no weekday and is dropped, so 0x80 alone still means once and 0xFF means daily.
  const std::uint8_t days = mask & 0x7F;
  if (days == 0) return Repeat::Once;
  if (days == 0x7F) return Repeat::Daily;
  return Repeat::Weekly;
}

// The first occurrence on each set weekday (Sunday first).
std::vector<Occurrence> WeeklyOccurrences(const BoxRecTask& t, const Occurrence& base) {
  std::vector<Occurrence> out;
  const long long startDay = FloorDiv(base.s, 1440);
  // 1970-01-01 was a Thursday (5).
  const int startWeekday = static_cast<int>(((startDay + 4) % 7 + 7) % 7) + 1;
  for (int w = 1; w <= 7; ++w) {
    // Sunday is 0x40 and Saturday 0x01, the same order as in DecodeWeekdayMask.
    if (!(t.weekdayMask & (0x80 >> w))) continue;
    // Days forward from the start to weekday w, 0 to 6. A task starting on Thursday (5) with
    // Monday (2) set gives (-3 + 7) % 7 = 4, so its first Monday run is four days later. Start and
    // end move together, which keeps the length.
    const long long d = ((w - startWeekday) % 7 + 7) % 7;
    out.push_back({base.s + d * 1440, base.e + d * 1440});
  }
  return out;
}

// Tests p against two neighbouring repeats of q. With q at 600 to 660 daily and p starting at
// 3500, k is 2880, so q is tried at 3480 to 3540 and at 4920 to 4980. Both ends belong to a run,
// so runs that only touch are in conflict.
bool NearConflict(const Occurrence& p, const Occurrence& q, long long period) {
  const long long k = ((p.s - q.s) / period) * period;
  return (p.e >= q.s + k && q.e + k >= p.s) || (p.e >= q.s + k + period && q.e + k + period >= p.s);
}

bool Collide(const BoxRecTask& ta, const BoxRecTask& tb) {
  const Occurrence a{RawMinutes(ta.startText), RawMinutes(ta.endText)};
  const Occurrence b{RawMinutes(tb.startText), RawMinutes(tb.endText)};
  // The repeat kind comes from weekdayMask; repeatMode is not looked at here.
  const Repeat ra = RepeatOf(ta.weekdayMask), rb = RepeatOf(tb.weekdayMask);
  constexpr long long kDay = 1440, kWeek = 10080;
  if (ra == Repeat::Once) {
    if (rb == Repeat::Once) return a.e >= b.s && b.e >= a.s;
    // A repeating task has no run before its start, so a single run that ends earlier cannot meet
    // it. One that begins earlier and gets past this test reaches into the first run.
    if (a.e < b.s) return false;
    if (rb == Repeat::Daily) return a.s < b.s || NearConflict(a, b, kDay);
    for (const Occurrence& bw : WeeklyOccurrences(tb, b)) {
      if (a.e < bw.s) continue;
      if (a.s < bw.s || NearConflict(a, bw, kWeek)) return true;
    }
    return false;
  }
  if (ra == Repeat::Daily) {
    // b may begin before a's first run, and the test on b.e keeps out a b that is over by then.
    // With a at 600 to 660 and b at 500 to 620, k is 0 and the ranges meet.
    if (rb == Repeat::Once) return b.e >= a.s && NearConflict(b, a, kDay);
    if (rb == Repeat::Daily) return a.s >= b.s ? NearConflict(a, b, kDay) : NearConflict(b, a, kDay);
    for (const Occurrence& bw : WeeklyOccurrences(tb, b))
      if (a.s < bw.s ? NearConflict(bw, a, kDay) : NearConflict(a, bw, kWeek)) return true;
    return false;
  }
  const std::vector<Occurrence> aws = WeeklyOccurrences(ta, a);
  if (rb == Repeat::Once) {
    for (const Occurrence& aw : aws)
      if (b.e >= aw.s && NearConflict(b, aw, kWeek)) return true;
    return false;
  }
  if (rb == Repeat::Daily) {
    for (const Occurrence& aw : aws)
      if (aw.s < b.s ? NearConflict(b, aw, kWeek) : NearConflict(aw, b, kDay)) return true;
    return false;
  }
  const std::vector<Occurrence> bvs = WeeklyOccurrences(tb, b);
  for (const Occurrence& aw : aws)
    for (const Occurrence& bv : bvs)
      if (aw.s < bv.s ? NearConflict(bv, aw, kWeek) : NearConflict(aw, bv, kWeek)) return true;
  return false;
}

// Megabytes per minute by quality byte; the second table is what the editor
// shows as required.
constexpr double kTaskFactor[5] = {2.2, 3.4, 5.4, 14.9, 15.0};
constexpr double kRequiredFactor[5] = {2.2, 3.8, 7.3, 14.9, 11.0};

std::wstring FormatMB(double minutes, double factor) {
  const float mb = static_cast<float>(minutes * factor);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(mb));
  return Widen(buf);
}

// Seconds since the epoch of a local calendar time (days past a month's end
// roll on; daylight saving as the system decides).
std::time_t LocalSeconds(const BoxDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  // mktime gives -1 for a time it cannot represent; GetTaskDurationMinutes checks for that value.
  return std::mktime(&tm);
}

}  // namespace

namespace {

// The order and widths of these reads are the record format. They must match BoxRecTaskBytes field
// for field, and StoreBoxRecInfo depends on them for each task slot.
void ReadTask(WireReader& r, BoxRecTask& t) {
  t.taskId = r.U8();
  r.Bytes(t.startText, sizeof t.startText);
  r.Bytes(t.endText, sizeof t.endText);
  t.storageId = r.U8();
  r.Bytes(t.fileName, sizeof t.fileName);
  t.quality = r.U8();
  t.sourceType = r.U8();
  t.channelNumber = r.U16();
  t.frequency = r.U32();
  t.weekdayMask = r.U8();
  t.reserved = r.U8();
  t.repeatMode = r.U8();
}

}  // namespace

void StoreBoxRecInfo(BoxRecInfo& info, const void* bytes, std::size_t len) {
  // Going through a zeroed block of full size makes missing fields of a short body 0 and cuts a
  // long one. Null bytes give an all-zero block.
  std::array<std::uint8_t, BOX_REC_INFO_SIZE> block{};
  if (bytes) std::memcpy(block.data(), bytes, std::min(len, block.size()));
  WireReader r(block.data(), block.size());
  info.marker = r.U8();
  r.Bytes(info.clockText, sizeof info.clockText);
  r.Bytes(info.unread1, sizeof info.unread1);
  info.timeZoneIndex = r.U8();
  r.Bytes(info.unread2, sizeof info.unread2);
  info.storageCount = r.U8();
  // Every slot is read whatever the counts say, because slots have fixed places in the block. The
  // count bytes are stored raw and limited later.
  for (BoxRecStorage& s : info.storages) {
    s.storageId = r.U8();
    r.Bytes(s.storageName, sizeof s.storageName);
    s.freeMB = static_cast<std::int32_t>(r.U32());
  }
  info.taskCount = r.U8();
  for (BoxRecTask& t : info.tasks) ReadTask(r, t);
}

bool ReadBoxRecTask(const void* bytes, std::size_t len, BoxRecTask& out) {
  WireReader r(bytes, len);
  BoxRecTask t;
  ReadTask(r, t);
  // Checked once after the last field, on a local record, so a failed read leaves out unchanged.
  if (!r.Ok()) return false;
  out = t;
  return true;
}

std::array<std::uint8_t, BOX_TASK_RECORD_SIZE> BoxRecTaskBytes(const BoxRecTask& t) {
  std::array<std::uint8_t, BOX_TASK_RECORD_SIZE> out{};
  WireWriter w(out.data(), out.size());
  w.U8(t.taskId);
  w.Bytes(t.startText, sizeof t.startText);
  w.Bytes(t.endText, sizeof t.endText);
  w.U8(t.storageId);
  w.Bytes(t.fileName, sizeof t.fileName);
  w.U8(t.quality);
  w.U8(t.sourceType);
  w.U16(t.channelNumber);
  w.U32(t.frequency);
  w.U8(t.weekdayMask);
  w.U8(t.reserved);
  w.U8(t.repeatMode);
  return out;
}

// A count byte larger than the array is cut to its room, so loops should use these two functions
// and not the raw fields.
int BoxStorageCount(const BoxRecInfo& info) { return std::min<int>(info.storageCount, kBoxMaxStorages); }
int BoxTaskCount(const BoxRecInfo& info) { return std::min<int>(info.taskCount, kBoxMaxTasks); }

void NormalizeBoxTimeText(char text[20], bool isEnd) {
  // No text can yield this value, as ReadInt stops at 1000000000 either way, and it fails each
  // range test below.
  constexpr int kUnread = -2147483647;
  int parts[5] = {kUnread, kUnread, kUnread, kUnread, kUnread};
  ReadParts(text, parts);
  const int yearRead = parts[0], monthRead = parts[1], dayRead = parts[2];
  int year = yearRead, month = monthRead, day = dayRead, hour = parts[3], minute = parts[4];
  if (year < 1970 || year > 9999) year = 1970;
  if (month < 1 || month > 12) month = 1;
  // A clock that never was set (1 January 1970 or nothing) shows 3 January.
  if ((yearRead <= 1970 || yearRead > 9999) && (monthRead <= 1 || monthRead > 12) && (dayRead <= 1 || dayRead > 31))
    day = 3;
  // Each part falls back on its own, and the day is not checked against the month's length.
  // 2024:13:40:25:61 becomes 2024:01:01:00:00 as a start and 2024:01:01:01:00 as an end.
  if (day < 1 || day > 31) day = 1;
  if (hour < 0 || hour > 23) hour = isEnd ? 1 : 0;
  if (minute < 0 || minute > 59) minute = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d:%02d:%02d", year, month, day, hour, minute);
  // Sixteen characters and the terminator: the year has four digits by now, so the length is
  // fixed. The last three bytes of the field keep what they held.
  std::memcpy(text, buf, 17);
}

std::array<char, 20> NormalizeBoxClockText(BoxRecInfo& info) {
  NormalizeBoxTimeText(info.clockText, false);
  std::array<char, 20> out;
  std::memcpy(out.data(), info.clockText, 20);
  return out;
}

std::wstring GetBoxRecText16(const BoxRecStorage& storage) { return FieldWide(storage.storageName, 16); }
// The clock field has 20 bytes, but 16 is the full length of a normalised time such as
// 2024:05:01:20:30.
std::wstring GetBoxRecText16(const BoxRecInfo& info) { return FieldWide(info.clockText, 16); }
std::wstring GetTaskStartText(const BoxRecTask& task) { return FieldWide(task.startText, 20); }
std::wstring GetTaskName(const BoxRecTask& task) { return FieldWide(task.fileName, 33); }

std::wstring GetTaskSourceText(const BoxRecTask& task, int boxKind) {
  switch (task.sourceType) {
    case 0: return L"AV";
    case 1: return L"SV";
    case 2: return boxKind == 3 ? L"DVB-T" : L"TV";
    case 3: return L"CAM";
    default: return L"Error Source";
  }
}

std::wstring GetTaskQualityText(const BoxRecTask& task) {
  // Qualities 0 and 3 have no name here, although the size tables hold factors for 0 to 4.
  switch (task.quality) {
    case 1: return L"CIF";
    case 2: return L"Half D1";
    case 4: return L"D1";
    default: return L"Error";
  }
}

std::wstring GetTaskRepeatText(const BoxRecTask& task) {
  // The text follows repeatMode, while overlaps go by weekdayMask. A record in which the two
  // disagree shows one repeat and collides by another.
  switch (task.repeatMode) {
    case 1: return L"Once";
    case 2: return L"Daily";
    case 3: return L"Weekly";
    default: return L"Error";
  }
}

std::wstring GetTaskChannelText(const BoxRecTask& task) { return std::to_wstring(task.channelNumber); }

// Rewrites both time texts in place, so callers with a const task pass a copy. Two empty texts
// become 1970:01:03:00:00 and 1970:01:03:01:00, which makes 60 minutes. An end before the start
// gives a negative length.
int GetTaskDurationMinutes(BoxRecTask& task) {
  NormalizeBoxTimeText(task.startText, false);
  NormalizeBoxTimeText(task.endText, true);
  BoxDateTime s, e;
  ReadBoxTimeText(task.startText, s);
  ReadBoxTimeText(task.endText, e);
  const std::time_t ts = LocalSeconds(s), te = LocalSeconds(e);
  // Local seconds count the minutes really elapsed across a daylight saving change. If either end
  // has no such value, plain calendar arithmetic is used for both.
  const long long minutes = ts == static_cast<std::time_t>(-1) || te == static_cast<std::time_t>(-1)
                                ? MinutesSince1970(e) - MinutesSince1970(s)
                                : static_cast<long long>(te - ts) / 60;
  return static_cast<int>(std::clamp<long long>(minutes, INT32_MIN, INT32_MAX));
}

std::wstring GetTaskDurationText(BoxRecTask& task) { return std::to_wstring(GetTaskDurationMinutes(task)); }

int GetTaskSizeMB(const BoxRecTask& task) {
  if (task.quality > 4) return 0;
  BoxRecTask copy = task;
  const int minutes = GetTaskDurationMinutes(copy);
  // The fraction is dropped on return: 3 minutes at quality 1 are 10.2, so this gives 10 where
  // FormatTaskSize shows 10.2 MB.
  const double mb = static_cast<float>(minutes * kTaskFactor[task.quality]);
  return static_cast<int>(std::clamp(mb, -2147483648.0, 2147483647.0));
}

std::wstring FormatTaskSize(const BoxRecTask& task) {
  if (task.quality > 4) return L"Error Format";
  BoxRecTask copy = task;
  return FormatMB(GetTaskDurationMinutes(copy), kTaskFactor[task.quality]);
}

std::wstring FormatRequiredSpace(int quality, int minutes) {
  if (quality < 0 || quality > 4) return L"Error Format";
  return FormatMB(minutes, kRequiredFactor[quality]);
}

// The result points into info, so it must not outlive it. Null means that no used entry has this
// id.
const BoxRecStorage* FindBoxStorage(const BoxRecInfo& info, int storageId) {
  for (int i = 0; i < BoxStorageCount(info); ++i)
    if (info.storages[i].storageId == storageId) return &info.storages[i];
  return nullptr;
}

std::wstring GetStorageName(int storageId) {
  const BoxRecStorage* s = FindBoxStorage(g_boxRecInfo, storageId);
  return s ? GetBoxRecText16(*s) : std::wstring();
}

std::wstring FormatStorageSpace(int freeMB) { return std::to_wstring(freeMB) + L" MB"; }

std::wstring GetStorageSpaceText(int storageId, const BoxRecInfo& info) {
  const BoxRecStorage* s = FindBoxStorage(info, storageId);
  return s ? FormatStorageSpace(s->freeMB) : std::wstring();
}

int GetStorageFreeMB(const BoxRecInfo& info, const BoxRecStorage& storage) {
  // 0 to 10 MB counts as full. A negative value becomes huge when unsigned, so it passes this test
  // and goes on to the subtraction.
  if (static_cast<std::uint32_t>(storage.freeMB) <= 10) return 0;
  long long left = storage.freeMB;
  // A repeating task is charged for one run only. With 1000 MB free, a 60-minute task at quality 2
  // leaves 1000 - 324 = 676. The result drops below zero when the tasks need more than there is.
  for (int i = 0; i < BoxTaskCount(info); ++i)
    if (info.tasks[i].storageId == storage.storageId) left -= GetTaskSizeMB(info.tasks[i]);
  return static_cast<int>(std::clamp<long long>(left, INT32_MIN, INT32_MAX));
}

std::wstring FormatStorageFreeSpace(const BoxRecInfo& info, const BoxRecStorage& storage) {
  return FormatStorageSpace(GetStorageFreeMB(info, storage));
}

void RemoveBoxTask(int taskId) { RemoveBoxTask(g_boxRecInfo, taskId); }

void RemoveBoxTask(BoxRecInfo& info, int taskId) {
  const int n = BoxTaskCount(info);
  for (int i = 0; i < n; ++i) {
    if (info.tasks[i].taskId != taskId) continue;
    // Closes the gap so that used tasks stay contiguous, then clears the freed last slot. Removing
    // the first of three moves two records and clears slot 2. An unknown id changes nothing.
    std::memmove(&info.tasks[i], &info.tasks[i + 1], sizeof(BoxRecTask) * static_cast<std::size_t>(n - 1 - i));
    std::memset(&info.tasks[n - 1], 0, sizeof(BoxRecTask));
    info.taskCount = static_cast<std::uint8_t>(n - 1);
    return;
  }
}

// The pointer is to a slot, not to a task: after RemoveBoxTask or SortBoxTasks the same slot can
// hold another one.
BoxRecTask* FindBoxTask(BoxRecInfo& info, int taskId) {
  for (int i = 0; i < BoxTaskCount(info); ++i)
    if (info.tasks[i].taskId == taskId) return &info.tasks[i];
  return nullptr;
}

// Ids are not compared with those already present, and look-up and removal act on the first match.
// A full list is left unchanged.
bool AppendBoxTask(BoxRecInfo& info, const BoxRecTask& task) {
  const int n = BoxTaskCount(info);
  if (n >= kBoxMaxTasks) return false;
  info.tasks[n] = task;
  info.taskCount = static_cast<std::uint8_t>(n + 1);
  return true;
}

void SortBoxTasks(BoxRecInfo& info) {
  const int n = BoxTaskCount(info);
  info.taskCount = static_cast<std::uint8_t>(n);
  std::vector<long long> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    BoxDateTime t;
    char field[20];
    // Works on a copy, so sorting never alters a task's own text.
    std::memcpy(field, info.tasks[i].startText, 20);
    // A start that is not five numbers sorts by its normalised time.
    if (!ReadBoxTimeText(field, t)) {
      NormalizeBoxTimeText(field, false);
      ReadBoxTimeText(field, t);
    }
    keys[static_cast<std::size_t>(i)] = MinutesSince1970(t);
  }
  // Each pass carries the largest remaining key to the end, so the next can stop one earlier. Keys
  // and tasks are swapped together to stay paired, and equal keys are not swapped, which keeps
  // tasks with the same start in their old order.
  for (int pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < n - pass; ++i) {
      if (keys[static_cast<std::size_t>(i)] <= keys[static_cast<std::size_t>(i + 1)]) continue;
      std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(i + 1)]);
      std::swap(info.tasks[i], info.tasks[i + 1]);
      swapped = true;
    }
    if (!swapped) break;
  }
}

std::vector<std::string> SplitTaskStart(const BoxRecTask& task) {
  std::vector<std::string> parts;
  const std::string text = FieldText(task.startText, 20);
  std::size_t from = 0;
  // Empty pieces are kept and an empty text yields one empty string, so the result always has at
  // least one element but not always five.
  for (;;) {
    const std::size_t colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return parts;
}

// Seconds are left out, so two times within the same minute compare as equal.
int CompareMinuteTimes(const BoxDateTime& a, const BoxDateTime& b) {
  const int av[5] = {a.year, a.month, a.day, a.hour, a.minute};
  const int bv[5] = {b.year, b.month, b.day, b.hour, b.minute};
  for (int i = 0; i < 5; ++i)
    if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
  return 0;
}

// 1500 minutes give 1 day, 1 hour, 0 minutes. Division truncates toward zero, so -90 gives 0, -1
// and -30.
BoxTimeSpan MinutesToSpan(int minutes) { return {minutes / 1440, (minutes % 1440) / 60, minutes % 60}; }

long long MinutesSince1970(const BoxDateTime& t) {
  const long long days = DaysFromCivil(t.year, t.month, t.day);
  const long long seconds = days * 86400 + static_cast<long long>(t.hour) * 3600 + t.minute * 60LL + t.second;
  // Half a second away from zero, then whole minutes toward zero.
  const long long halves = seconds * 2 + (seconds >= 0 ? 1 : -1);
  // A minute is 120 half seconds: 90 seconds give 181 / 120 = 1, and -60 give -121 / 120 = -1.
  return halves / 120;
}

int DayOfWeek(int year, int month, int day) {
  const long long d = DaysFromCivil(year, month, day);
  // 1 is Sunday and 7 is Saturday; day 0, a Thursday, gives 5.
  return static_cast<int>(((d + 4) % 7 + 7) % 7) + 1;
}

BoxDateTime AddMinutes(const BoxDateTime& t, long long minutes) {
  const long long total = DaysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60LL + t.minute + minutes;
  // Rounding down keeps rest within 0 to 1439 even before 1970. 2024-02-28 23:30 plus 45 minutes
  // leaves 15 minutes on the next day, 2024-02-29 00:15.
  const long long days = FloorDiv(total, 1440);
  const long long rest = total - days * 1440;
  BoxDateTime out;
  CivilFromDays(days, out.year, out.month, out.day);
  out.hour = static_cast<int>(rest / 60);
  out.minute = static_cast<int>(rest % 60);
  out.second = t.second;
  out.dayOfWeek = DayOfWeek(out.year, out.month, out.day);
  return out;
}

void WriteBoxTimeText(char field[20], const BoxDateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  // Zero filling and the limit of 19 characters keep the field terminated even for oversized
  // numbers.
  std::memset(field, 0, 20);
  std::memcpy(field, buf, std::min<std::size_t>(std::strlen(buf), 19));
}

bool ReadBoxTimeText(const char field[20], BoxDateTime& out) {
  int parts[5] = {0, 0, 0, 0, 0};
  // All five numbers must be there, or out stays untouched. Their ranges are not checked, and
  // dayOfWeek is not set.
  if (ReadParts(field, parts) != 5) return false;
  out.year = parts[0];
  out.month = parts[1];
  out.day = parts[2];
  out.hour = parts[3];
  out.minute = parts[4];
  out.second = 0;
  return true;
}

int DecodeWeekdayMask(std::uint8_t mask, bool flags[7]) {
  int n = 0;
  for (int i = 0; i < 7; ++i) {
    // flags[0] is Sunday. Mask 0x41 sets flags[0] and flags[6] and returns 2.
    flags[i] = (mask & (0x40 >> i)) != 0;
    n += flags[i];
  }
  return n;
}

int TasksDoNotOverlap(const BoxRecTask& a, const BoxRecTask& b) { return Collide(a, b) ? 0 : 1; }

int IsTaskTimeFree(const BoxRecInfo& info, const BoxRecTask& task) {
  for (int i = 0; i < BoxTaskCount(info); ++i) {
    const BoxRecTask& a = info.tasks[i];
    // A task with the same id is skipped, so an edited task does not collide with its own stored
    // version.
    if (a.taskId == task.taskId) continue;
    if (TasksDoNotOverlap(a, task) != 1) return 0;
  }
  return 1;
}

std::string BoxRecordingName(int boxKind, int sourceType, int channel, const BoxDateTime& start) {
  const std::string year = std::to_string(start.year);
  const std::string yy = year.size() >= 2 ? year.substr(year.size() - 2) : year;
  char tail[64];
  std::snprintf(tail, sizeof tail, "%s%02d%02d-%02d%02d", yy.c_str(), start.month, start.day, start.hour,
                start.minute);
  char buf[96];
  // Kind 0 takes the channel form whatever the source, so this test has to come before the source
  // checks. Channel 7 on 2024-05-01 at 20:30 gives C07-240501-2030. Pairs that match no branch
  // return an empty name.
  const bool tv = boxKind == 0 || (boxKind == 1 && sourceType == 2);
  if (tv) {
    std::snprintf(buf, sizeof buf, channel < 10 ? "C%02d-%s" : "C%d-%s", channel, tail);
  } else if (sourceType == 0 && boxKind >= 1 && boxKind <= 3) {
    std::snprintf(buf, sizeof buf, "AV-%s", tail);
  } else if (boxKind == 2 && sourceType == 3) {
    std::snprintf(buf, sizeof buf, "CAM-%s", tail);
  } else if (boxKind == 3 && sourceType == 2) {
    std::snprintf(buf, sizeof buf, "C-%s", tail);
  } else {
    return {};
  }
  return buf;
}

// The PC-side schedule file and its rules: the byte layout of .\Setup\schedule,
// what is due when, and the week minutes that refuse overlapping entries.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

#include "core/schedule_table.h"
#include "platform/base/archive.h"
#include "program_folder.h"

namespace {

// Seconds since 1970 of a local date and time (Sunday 2012-01-01 is day 0 of
// that week).
std::int64_t LocalAt(int year, int month, int day, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

SCHEDULE_ENTRY Once(std::int64_t start, int minutes, int source = 0) {
  SCHEDULE_ENTRY e;
  e.id = static_cast<std::int32_t>(start);
  e.mode = 0;
  e.startTime = start;
  e.lengthMinutes = minutes;
  e.source = source;
  return e;
}

SCHEDULE_ENTRY Weekly(std::int64_t start, std::uint32_t days, int minutes) {
  SCHEDULE_ENTRY e = Once(start, minutes);
  e.mode = 1;
  e.weekDays = days;
  return e;
}

TEST(ScheduleStore, FileLayoutRoundTripAndShortFiles) {
  ProgramFolderFixture folder;
  TZ_ScheduleTable t;
  t.m_reserved[0] = 0xAB;
  t.m_reserved[1259] = 0xCD;
  SCHEDULE_ENTRY e = Weekly(0x0102030405060708LL, 0x1010, 90);
  e.id = -2;
  e.source = 2;
  e.channel = 17;
  e.afterRecording = 2;
  ASSERT_EQ(t.AddEntry(e), 0);
  t.m_weekSlots.push_back({-2, 10000, 10090});
  ASSERT_EQ(t.Save(), 1);

  const std::string bytes = ProgramFolderFixture::read(folder.setup("schedule"));
  ASSERT_EQ(bytes.size(), 1260u + 4 + 34 + 4 + 16);
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  EXPECT_EQ(at(0), 0xAB);
  EXPECT_EQ(at(1259), 0xCD);
  EXPECT_EQ(at(1260), 1);  // N, little-endian
  // mode comes before id in the file.
  EXPECT_EQ(at(1264), 1);
  EXPECT_EQ(at(1265), 0);
  EXPECT_EQ(at(1266), 0xFE);
  EXPECT_EQ(at(1269), 0xFF);
  EXPECT_EQ(at(1270), 0x10);  // weekDays 0x1010
  EXPECT_EQ(at(1271), 0x10);
  EXPECT_EQ(at(1274), 0x08);  // startTime, low byte first
  EXPECT_EQ(at(1281), 0x01);
  EXPECT_EQ(at(1298), 1);     // M
  EXPECT_EQ(at(1302), 0xFE);  // key -2 as int64
  EXPECT_EQ(at(1309), 0xFF);

  TZ_ScheduleTable back;
  back.m_entries.push_back(Once(1, 1));  // loading replaces, never appends to the old
  ASSERT_EQ(back.Load(), 1);
  ASSERT_EQ(back.m_entries.size(), 1u);
  const SCHEDULE_ENTRY& r = back.m_entries[0];
  EXPECT_EQ(r.id, -2);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.weekDays, 0x1010u);
  EXPECT_EQ(r.startTime, 0x0102030405060708LL);
  EXPECT_EQ(r.lengthMinutes, 90);
  EXPECT_EQ(r.source, 2);
  EXPECT_EQ(r.channel, 17);
  EXPECT_EQ(r.afterRecording, 2);
  ASSERT_EQ(back.m_weekSlots.size(), 1u);
  EXPECT_EQ(back.m_weekSlots[0].key, -2);
  EXPECT_EQ(back.m_weekSlots[0].lastMinute, 10090);
  EXPECT_EQ(back.m_reserved, t.m_reserved);

  // Whatever follows the counted records is ignored.
  folder.write(folder.setup("schedule"), bytes + "trailing junk");
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.m_entries.size(), 1u);

  // A file cut inside the slots keeps the entries read before the cut; a
  // count far beyond the file ends at its end.
  folder.write(folder.setup("schedule"), bytes.substr(0, bytes.size() - 3));
  EXPECT_EQ(back.Load(), 0);
  EXPECT_EQ(back.m_entries.size(), 1u);
  EXPECT_TRUE(back.m_weekSlots.empty());
  std::string huge = bytes.substr(0, 1264);
  huge[1263] = '\x7F';
  folder.write(folder.setup("schedule"), huge);
  EXPECT_EQ(back.Load(), 0);
  EXPECT_TRUE(back.m_entries.empty());

  // No file: the table keeps what it has.
  std::filesystem::remove(folder.setup("schedule"));
  back.m_entries.push_back(Once(5, 5));
  EXPECT_EQ(back.Load(), 0);
  EXPECT_EQ(back.m_entries.size(), 1u);
}

TEST(ScheduleStore, WhatIsDueWhen) {
  const std::int64_t start = LocalAt(2012, 1, 31, 20, 30, 5);  // a Tuesday
  struct Case {
    const char* what;
    SCHEDULE_ENTRY entry;
    std::int64_t now;
    int due;
  } cases[] = {
      {"once, 15 s early", Once(start, 5), start - 15, 1},
      {"once, 15 s late", Once(start, 5), start + 15, 1},
      {"once, 16 s early", Once(start, 5), start - 16, 0},
      {"once, 16 s late", Once(start, 5), start + 16, 0},
      {"weekly, a week on, 19 s late", Weekly(start, ScheduleDayBit(2), 5), start + 7 * 86400 + 19, 1},
      {"weekly, 5 s early", Weekly(start, ScheduleDayBit(2), 5), start - 5, 1},
      {"weekly, next minute", Weekly(start, ScheduleDayBit(2), 5), start + 60, 0},
      {"weekly, other day", Weekly(start, ScheduleDayBit(3), 5), start + 86400, 1},
      {"weekly, day not chosen", Weekly(start, ScheduleDayBit(1) | ScheduleDayBit(3), 5), start, 0},
      {"mode 7 counts as once", [&] { auto e = Once(start, 5); e.mode = 7; return e; }(), start + 3, 1},
      // A damaged file can hold any start.
      {"once, earliest start", Once(std::numeric_limits<std::int64_t>::min(), 5), start, 0},
      {"once, latest start", Once(std::numeric_limits<std::int64_t>::max(), 5), start, 0},
  };
  for (const Case& c : cases) {
    TZ_ScheduleTable t;
    t.AddEntry(c.entry);
    g_dueScheduleEntry = SCHEDULE_ENTRY{};
    EXPECT_EQ(t.FindDueEntry(c.now), c.due) << c.what;
    if (c.due) {
      EXPECT_EQ(g_dueScheduleEntry.startTime, c.entry.startTime) << c.what;
    }
  }
  TZ_ScheduleTable empty;
  EXPECT_EQ(empty.FindDueEntry(start), 0);

  // The first due entry in array order wins.
  TZ_ScheduleTable t;
  t.AddEntry(Once(start + 100, 5, 0));
  t.AddEntry(Once(start + 10, 5, 1));
  t.AddEntry(Once(start - 10, 5, 2));
  ASSERT_EQ(t.FindDueEntry(start), 1);
  EXPECT_EQ(g_dueScheduleEntry.source, 1);
}

TEST(ScheduleStore, ReservationsRefuseOverlapsAndGoWithTheirEntry) {
  const std::int64_t tue = LocalAt(2012, 1, 31, 20, 0, 0);
  TZ_ScheduleTable t;
  SCHEDULE_ENTRY a = Once(tue, 60);
  ASSERT_EQ(t.ReserveSlots(a), 1);
  t.AddEntry(a);
  ASSERT_EQ(t.m_weekSlots.size(), 1u);
  EXPECT_EQ(t.m_weekSlots[0].firstMinute, 2 * 1440 + 20 * 60);
  EXPECT_EQ(t.m_weekSlots[0].lastMinute, 2 * 1440 + 21 * 60);

  EXPECT_EQ(t.ReserveSlots(Once(tue + 3600, 10)), 0) << "starts where the first ends";
  EXPECT_EQ(t.ReserveSlots(Once(tue - 600, 10)), 0) << "ends where the first starts";
  EXPECT_EQ(t.ReserveSlots(Once(tue + 7 * 86400 + 1800, 10)), 0) << "same week minutes, next week";
  EXPECT_EQ(t.m_weekSlots.size(), 1u);

  // Weekly on Monday and Tuesday at 20:30 meets Tuesday's slot: refused,
  // and Monday's slot reserved on the way is not left behind.
  EXPECT_EQ(t.ReserveSlots(Weekly(tue + 1800, ScheduleDayBit(1) | ScheduleDayBit(2), 10)), 0);
  EXPECT_EQ(t.m_weekSlots.size(), 1u);
  SCHEDULE_ENTRY w = Weekly(tue + 2 * 3600, ScheduleDayBit(1) | ScheduleDayBit(6), 200);
  w.id = 77;
  ASSERT_EQ(t.ReserveSlots(w), 1);
  t.AddEntry(w);
  ASSERT_EQ(t.m_weekSlots.size(), 3u);
  // Saturday 22:00 + 200 min runs past the week's end and is stored so.
  EXPECT_EQ(t.m_weekSlots[2].firstMinute, 6 * 1440 + 22 * 60);
  EXPECT_EQ(t.m_weekSlots[2].lastMinute, 6 * 1440 + 22 * 60 + 200);
  // A range past the week's end wraps to Sunday morning.
  EXPECT_EQ(t.IsRangeReserved(6 * 1440 + 23 * 60 + 50, TZ_ScheduleTable::kWeekMinutes + 30), 1);
  EXPECT_EQ(t.IsRangeReserved(10, 20), 0);

  t.RemoveEntry(77);
  EXPECT_EQ(t.m_entries.size(), 1u);
  EXPECT_EQ(t.m_weekSlots.size(), 1u);
  SCHEDULE_ENTRY odd = Once(tue, 60);
  odd.mode = 3;
  EXPECT_EQ(t.ReserveSlots(odd), 1) << "other modes reserve nothing";
  EXPECT_EQ(t.m_weekSlots.size(), 1u);
}

}  // namespace

// The box's task records and helpers: byte layout, normalisation, sizes,
// free space, collisions, removal, zone texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "box_task_maker.h"
#include "dialogs/box_rec_records.h"

namespace {

// Pins the box's packed records and the rules worked out from them, with each expected value
// written as a literal. Blocks are built by byte offset or from MakeTask, passed through one
// helper, and the fields or texts are compared. Many rules depend on each other: sizes come from
// durations, durations from normalised times, and free space and ordering from both. Most tests
// use local records; the one that reads storage names through the global block resets it
// afterwards.
std::string Text20(const char* field) { return std::string(field, ::strnlen(field, 20)); }

class LocalZone : public ::testing::Test {
 protected:
  // Durations go through local time, so a fixed zone without daylight saving keeps the expected
  // minutes the same on every machine. The tzset call is needed for the new value to take effect.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

}  // namespace

// The records are laid over raw bytes, so one byte of padding would shift every later field. A
// storage entry is 1 + 16 + 4 = 21 bytes.
TEST(BoxRecRecords, SizesMatchTheLibrary) {
  EXPECT_EQ(sizeof(BoxRecTask), BOX_TASK_RECORD_SIZE);
  EXPECT_EQ(sizeof(BoxRecInfo), BOX_REC_INFO_SIZE);
  EXPECT_EQ(sizeof(BoxRecStorage), 21u);
}

// A block written byte by byte from the layout reads back field by field.
TEST(BoxRecRecords, GoldenBlockReadsByField) {
  // The layout adds up: eight storages of 21 bytes from offset 75 end at 243, the task count, and
  // eighteen tasks of 86 bytes from 244 end at 1792.
  std::uint8_t b[1792] = {};
  b[0] = 0x0D;
  std::memcpy(b + 1, "2012:01:31:20:30", 16);
  b[41] = 27;
  b[74] = 2;
  b[75] = 3;
  std::memcpy(b + 76, "USB-DISK-NUMBER1", 16);  // no terminator
  // Low byte first: 0x10 and 0x27 make 0x2710.
  b[92] = 0x10; b[93] = 0x27;                    // 10000
  b[96] = 5;
  std::memcpy(b + 97, "B", 1);
  b[113] = 0xFF; b[114] = 0xFF; b[115] = 0xFF; b[116] = 0xFF;  // -1
  b[243] = 1;
  std::uint8_t* t = b + 244;
  t[0] = 7;
  std::memcpy(t + 1, "2012:01:31:20:30", 16);
  std::memcpy(t + 21, "2012:01:31:21:30", 16);
  t[41] = 3;
  std::memcpy(t + 42, "C05-120131-2030", 15);
  t[75] = 4;
  t[76] = 2;
  t[77] = 0x34; t[78] = 0x12;
  t[79] = 0x78; t[80] = 0x56; t[81] = 0x34; t[82] = 0x12;
  t[83] = 0x22;
  t[85] = 3;

  BoxRecInfo info;
  StoreBoxRecInfo(info, b, sizeof b);
  EXPECT_EQ(info.marker, kBoxRecInfoMarker);
  EXPECT_EQ(GetBoxRecText16(info), L"2012:01:31:20:30");
  EXPECT_EQ(info.timeZoneIndex, 27);
  ASSERT_EQ(BoxStorageCount(info), 2);
  // The name fills all 16 bytes and the next byte belongs to the free space, so the reader has to
  // stop by length.
  EXPECT_EQ(GetBoxRecText16(info.storages[0]), L"USB-DISK-NUMBER1");
  // Packed fields are copied out first: gtest takes its values by reference.
  EXPECT_EQ(std::int32_t{info.storages[0].freeMB}, 10000);
  // The free space is signed: four FF bytes are -1, not a huge number.
  EXPECT_EQ(std::int32_t{info.storages[1].freeMB}, -1);
  ASSERT_EQ(BoxTaskCount(info), 1);
  const BoxRecTask& task = info.tasks[0];
  EXPECT_EQ(task.taskId, 7);
  EXPECT_EQ(GetTaskStartText(task), L"2012:01:31:20:30");
  EXPECT_EQ(task.storageId, 3);
  EXPECT_EQ(GetTaskName(task), L"C05-120131-2030");
  EXPECT_EQ(std::uint16_t{task.channelNumber}, 0x1234);
  EXPECT_EQ(std::uint32_t{task.frequency}, 0x12345678u);
  EXPECT_EQ(task.weekdayMask, 0x22);
  // Two day bits are set in 0x22, not all seven, so it repeats weekly and not daily.
  EXPECT_EQ(GetTaskRepeatText(task), L"Weekly");
  EXPECT_EQ(GetTaskQualityText(task), L"D1");
  EXPECT_EQ(GetTaskSourceText(task, 1), L"TV");
  EXPECT_EQ(GetTaskSourceText(task, 3), L"DVB-T");
  // and the struct writes the same bytes back
  EXPECT_EQ(std::memcmp(&info, b, sizeof b), 0);

  // A short block is zero past its end; a block claiming too much is clamped.
  b[74] = 200;
  b[243] = 250;
  // Only 100 bytes are stored, so the task count at 243 lies past the end and reads as 0, whatever
  // the block holds there.
  StoreBoxRecInfo(info, b, 100);
  EXPECT_EQ(BoxTaskCount(info), 0);
  StoreBoxRecInfo(info, b, sizeof b);
  // The claimed 200 and 250 are cut to the 8 and 18 entries the record has room for; a loop over
  // the counts would otherwise leave the arrays.
  EXPECT_EQ(BoxStorageCount(info), 8);
  EXPECT_EQ(BoxTaskCount(info), 18);
}

// A part out of range is replaced on its own: month 00 becomes 01, and hour 25 and minute 61
// become 00, while day 15 stays. An end time takes hour 01 where a start takes 00, so an
// unreadable pair still lasts an hour. The first of January 1970 moves to the third, which is also
// the date used for text that cannot be read.
TEST(BoxRecRecords, NormalisesTimeTexts) {
  struct Case {
    const char* in;
    bool isEnd;
    const char* out;
  } cases[] = {
      {"1970:01:01:05:00", false, "1970:01:03:05:00"},
      {"2012:00:15:25:61", false, "2012:01:15:00:00"},
      {"2012:03:04:24:00", true, "2012:03:04:01:00"},
      {"", false, "1970:01:03:00:00"},
      {"abc", true, "1970:01:03:01:00"},
      {"2012:02:31:23:59", false, "2012:02:31:23:59"},  // rolled later, not here
      {"99999999999999999999", false, "1970:01:03:00:00"},
  };
  for (const Case& c : cases) {
    char field[20];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, c.in, std::min<std::size_t>(std::strlen(c.in), 20));
    // Sentinels: the text takes 16 bytes and its terminator one, and the last three bytes of the
    // field must come through untouched.
    field[17] = 'x'; field[18] = 'y'; field[19] = 'z';
    NormalizeBoxTimeText(field, c.isEnd);
    EXPECT_EQ(std::string(field, 16), c.out) << c.in;
    EXPECT_EQ(field[16], 0);
    EXPECT_EQ(std::string(field + 17, 3), "xyz") << "bytes 17-19 kept";
  }
  BoxRecInfo info{};
  std::memcpy(info.clockText, "1970:01:01:05:00", 16);
  // The result is returned and also written back into the record, so both are checked.
  const auto clock = NormalizeBoxClockText(info);
  EXPECT_EQ(Text20(clock.data()), "1970:01:03:05:00");
  EXPECT_EQ(Text20(info.clockText), "1970:01:03:05:00");
}

TEST_F(LocalZone, DurationsAndSizes) {
  BoxRecTask t = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30");
  EXPECT_EQ(GetTaskDurationMinutes(t), 60);
  BoxRecTask back = MakeTask(1, "2012:01:31:21:30", "2012:01:31:20:30");
  // An end before the start gives a negative duration and is not corrected here.
  EXPECT_EQ(GetTaskDurationMinutes(back), -60);
  // 31 April rolls into May.
  BoxRecTask roll = MakeTask(1, "2012:04:30:23:00", "2012:04:31:01:00");
  // The end counts as 1 May 01:00, two hours after 30 April 23:00.
  EXPECT_EQ(GetTaskDurationMinutes(roll), 120);

  // All rows last 60 minutes, so the size is a rate per minute times 60: quality 1 gives 3.4 * 60
  // = 204 and quality 4 gives 15 * 60 = 900. An unknown quality has size 0 and an error text.
  struct Size {
    int quality;
    int mb;
    const wchar_t* text;
  } sizes[] = {{1, 204, L"204.0 MB"}, {4, 900, L"900.0 MB"}, {2, 324, L"324.0 MB"}, {5, 0, L"Error Format"}};
  for (const Size& s : sizes) {
    BoxRecTask q = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30", static_cast<std::uint8_t>(s.quality));
    EXPECT_EQ(GetTaskSizeMB(q), s.mb) << s.quality;
    EXPECT_EQ(FormatTaskSize(q), s.text) << s.quality;
    EXPECT_EQ(Text20(q.startText), "2012:01:31:20:30") << "the size leaves the task as it is";
  }
  // Required space uses rates of its own, 3.8 MB a minute for quality 1 and 11 for quality 4, so
  // it is not interchangeable with the task size above.
  EXPECT_EQ(FormatRequiredSpace(1, 60), L"228.0 MB");
  EXPECT_EQ(FormatRequiredSpace(4, 60), L"660.0 MB");
  EXPECT_EQ(FormatRequiredSpace(5, 60), L"Error Format");
  EXPECT_EQ(FormatRequiredSpace(-1, 60), L"Error Format");
}

TEST_F(LocalZone, StorageFreeSpace) {
  BoxRecInfo info{};
  info.storageCount = 2;
  info.storages[0] = BoxRecStorage{1, {'A'}, 1000};
  info.storages[1] = BoxRecStorage{2, {'B'}, 10};
  info.taskCount = 2;
  info.tasks[0] = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30", 4);
  info.tasks[1] = MakeTask(2, "2012:01:31:22:30", "2012:01:31:23:30", 4, 2);
  // Only the tasks on the same storage count: 1000 less one task of 900 leaves 100.
  EXPECT_EQ(GetStorageFreeMB(info, info.storages[0]), 100);
  EXPECT_EQ(FormatStorageFreeSpace(info, info.storages[0]), L"100 MB");
  // Here 10 less 900 would be negative, so the result stops at 0.
  EXPECT_EQ(GetStorageFreeMB(info, info.storages[1]), 0);
  BoxRecStorage negative{3, {}, -5};  // unsigned: far above 10
  EXPECT_EQ(GetStorageFreeMB(info, negative), -5);
  // This text shows the storage's own figure without subtracting its tasks, hence 10 and not 0. An
  // unknown id gives an empty text.
  EXPECT_EQ(GetStorageSpaceText(2, info), L"10 MB");
  EXPECT_EQ(GetStorageSpaceText(9, info), L"");
  // The name lookup takes no record and reads the global block, so the test fills it and empties
  // it again for the tests that follow.
  g_boxRecInfo = info;
  EXPECT_EQ(GetStorageName(1), L"A");
  EXPECT_EQ(GetStorageName(9), L"");
  g_boxRecInfo = BoxRecInfo{};
}

// A result of 1 means the two tasks can both stand. Touching counts as a collision, so a task may
// start a minute after another ends but not in the same minute. A repeating task only counts from
// its own start date: a single task on the 30th is free of a daily one that begins on the 31st.
// After that the weekday and the hours decide: 13 February is a Monday two weeks after 30 January,
// so 10:30 falls in the weekly hour.
TEST(BoxRecRecords, Collisions) {
  // 2012-01-30 is a Monday. Masks: 0x20 Monday, 0x10 Tuesday, 0x7F daily.
  struct Case {
    const char* name;
    BoxRecTask a, b;
    int free;
  } cases[] = {
      {"once/once touching", MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30"),
       MakeTask(2, "2012:01:31:21:30", "2012:01:31:22:30"), 0},
      {"once/once apart", MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30"),
       MakeTask(2, "2012:01:31:21:31", "2012:01:31:22:30"), 1},
      {"weekly Monday/once later Monday", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x20),
       MakeTask(2, "2012:02:13:10:30", "2012:02:13:11:30"), 0},
      {"weekly Monday/once later Tuesday", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x20),
       MakeTask(2, "2012:02:14:10:30", "2012:02:14:11:30"), 1},
      {"once/daily, once ends before", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00"),
       MakeTask(2, "2012:01:31:10:00", "2012:01:31:11:00", 1, 1, 0x7F), 1},
      {"once/daily, daily later each day", MakeTask(1, "2012:02:05:10:00", "2012:02:05:11:00"),
       MakeTask(2, "2012:01:31:12:00", "2012:01:31:13:00", 1, 1, 0x7F), 1},
      {"once/daily, same hour later day", MakeTask(1, "2012:02:05:10:30", "2012:02:05:11:30"),
       MakeTask(2, "2012:01:31:10:00", "2012:01:31:11:00", 1, 1, 0x7F), 0},
      {"daily/daily different hours", MakeTask(1, "2012:01:31:10:00", "2012:01:31:11:00", 1, 1, 0x7F),
       MakeTask(2, "2012:02:03:12:00", "2012:02:03:13:00", 1, 1, 0x7F), 1},
      {"daily/weekly same hour", MakeTask(1, "2012:01:31:10:00", "2012:01:31:11:00", 1, 1, 0x7F),
       MakeTask(2, "2012:02:06:10:30", "2012:02:06:10:45", 1, 1, 0x20), 0},
      {"once/weekly, later week same hours", MakeTask(1, "2012:02:06:10:30", "2012:02:06:11:30"),
       MakeTask(2, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x20), 0},
      {"daily/once, same hours", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x7F),
       MakeTask(2, "2012:02:02:10:30", "2012:02:02:11:30"), 0},
      {"daily/once, later hours", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x7F),
       MakeTask(2, "2012:02:02:12:00", "2012:02:02:13:00"), 1},
      {"weekly/daily, daily later hours", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x20),
       MakeTask(2, "2012:01:31:12:00", "2012:01:31:13:00", 1, 1, 0x7F), 1},
      {"weekly/daily, inside the weekly hour", MakeTask(1, "2012:02:06:10:00", "2012:02:06:11:00", 1, 1, 0x20),
       MakeTask(2, "2012:01:31:10:30", "2012:01:31:10:45", 1, 1, 0x7F), 0},
      {"weekly/weekly other days", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x20),
       MakeTask(2, "2012:01:31:10:00", "2012:01:31:11:00", 1, 1, 0x10), 1},
      {"weekly/weekly shared day", MakeTask(1, "2012:01:30:10:00", "2012:01:30:11:00", 1, 1, 0x30),
       MakeTask(2, "2012:02:07:10:59", "2012:02:07:11:30", 1, 1, 0x10), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TasksDoNotOverlap(c.a, c.b), c.free) << c.name;

  // The block's walk skips the task being edited (same id).
  BoxRecInfo info{};
  info.taskCount = 1;
  info.tasks[0] = MakeTask(4, "2012:01:31:20:30", "2012:01:31:21:30");
  BoxRecTask edit = MakeTask(4, "2012:01:31:21:00", "2012:01:31:22:00");
  // The edited task runs from 21:00 and would collide with its own stored copy, which ends at
  // 21:30. With the new-task id the same times are refused.
  EXPECT_EQ(IsTaskTimeFree(info, edit), 1);
  edit.taskId = kBoxNewTaskId;
  EXPECT_EQ(IsTaskTimeFree(info, edit), 0);
}

TEST(BoxRecRecords, RemovalKeepsOrder) {
  // Walks the list by its count, so the comparison catches a count that was not lowered as well as
  // a wrong order.
  auto ids = [](const BoxRecInfo& info) {
    std::string s;
    for (int i = 0; i < BoxTaskCount(info); ++i) s += std::to_string(info.tasks[i].taskId);
    return s;
  };
  // Covers the first, a middle and the last entry; an id that is not there leaves the list as it
  // was.
  struct Case {
    int remove;
    const char* left;
  } cases[] = {{1, "234"}, {3, "124"}, {4, "123"}, {9, "1234"}};
  for (const Case& c : cases) {
    BoxRecInfo info{};
    info.taskCount = 4;
    for (int i = 0; i < 4; ++i) info.tasks[i] = MakeTask(i + 1, "2012:01:31:20:30", "2012:01:31:21:30");
    RemoveBoxTask(info, c.remove);
    EXPECT_EQ(ids(info), c.left) << c.remove;
  }
}

// Tasks 1 and 3 start at the same minute and must keep their order, so the sort has to be stable.
// The unreadable start is normalised to 1970 and therefore comes first.
TEST(BoxRecRecords, SortKeepsEqualStartsInOrder) {
  BoxRecInfo info{};
  info.taskCount = 4;
  info.tasks[0] = MakeTask(1, "2012:01:31:20:30", "2012:01:31:21:30");
  info.tasks[1] = MakeTask(2, "2012:01:30:08:00", "2012:01:30:09:00");
  info.tasks[2] = MakeTask(3, "2012:01:31:20:30", "2012:01:31:21:30");
  info.tasks[3] = MakeTask(4, "garbage", "2012:01:31:21:30");  // normalised: 1970
  SortBoxTasks(info);
  EXPECT_EQ(info.tasks[0].taskId, 4);
  EXPECT_EQ(info.tasks[1].taskId, 2);
  EXPECT_EQ(info.tasks[2].taskId, 1);
  EXPECT_EQ(info.tasks[3].taskId, 3);
  // Splitting does not normalise: the single digit comes back as written, without a leading zero.
  const auto parts = SplitTaskStart(MakeTask(1, "2012:01:31:20:0", ""));
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[4], "0");
}

TEST(BoxRecRecords, TimeArithmetic) {
  EXPECT_EQ(MinutesSince1970({1970, 1, 1, 0, 1}), 1);
  EXPECT_EQ(MinutesSince1970({1970, 1, 2, 0, 0}), 1440);
  EXPECT_EQ(MinutesSince1970({1969, 12, 31, 23, 59}), -1);
  // 1501 minutes are 1440 + 60 + 1: one day, one hour and one minute.
  const BoxTimeSpan span = MinutesToSpan(1441 + 60);
  EXPECT_EQ(span.days, 1);
  EXPECT_EQ(span.hours, 1);
  EXPECT_EQ(span.minutes, 1);
  // Adding 45 minutes to 23:30 carries through the hour, day, month and year.
  const BoxDateTime t = AddMinutes({2012, 12, 31, 23, 30}, 45);
  EXPECT_EQ(t.year, 2013);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 15);
  // Days count from Sunday as 1, so Monday is 2.
  EXPECT_EQ(DayOfWeek(2012, 1, 30), 2);  // Monday
  // Seconds are ignored: 59 seconds against 0 in the same minute compares equal.
  EXPECT_EQ(CompareMinuteTimes({2012, 1, 30, 8, 0, 59}, {2012, 1, 30, 8, 0, 0}), 0);
  EXPECT_EQ(CompareMinuteTimes({2012, 1, 30, 8, 0}, {2012, 1, 30, 8, 1}), -1);
  bool flags[7];
  // Returns how many days are set and fills the flags; 0x41 has just the lowest and the highest of
  // the seven bits.
  EXPECT_EQ(DecodeWeekdayMask(0x41, flags), 2);
  EXPECT_TRUE(flags[0]);
  EXPECT_TRUE(flags[6]);
  EXPECT_FALSE(flags[1]);
}

// The prefix depends on kind and source, and the rest is the start as two-digit year, month and
// day, then hour and minute. Channels are padded to two digits, as in C09. Kind 3 drops the
// number, and a pair with no rule gives an empty name.
TEST(BoxRecRecords, RecordingNames) {
  const BoxDateTime start{2012, 1, 31, 20, 30};
  struct Case {
    int kind, source, channel;
    const char* name;
  } cases[] = {
      {0, 2, 9, "C09-120131-2030"}, {0, 2, 12, "C12-120131-2030"}, {1, 2, 5, "C05-120131-2030"},
      {1, 0, 3, "AV-120131-2030"},  {2, 3, 0, "CAM-120131-2030"},  {3, 2, 7, "C-120131-2030"},
      {2, 1, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BoxRecordingName(c.kind, c.source, c.channel, start), c.name);
}

// Each language must list the same 34 zones in the same order, since a zone is picked by its
// index. Languages 3 and 4 fall back to the English texts, and a value outside 0 to 4 gives an
// empty list.
TEST(BoxRecRecords, ZoneTextsInThreeLanguages) {
  const auto en = TimeZoneTexts(0);
  ASSERT_EQ(en.size(), 34u);
  EXPECT_EQ(en[14], L"GMT Greenwich Mean Time:Dublin,Edinburgh,Lisbon,London");
  EXPECT_EQ(en[33], L"GMT+13:00 Nuku'alofa");
  const auto cs = TimeZoneTexts(1);
  ASSERT_EQ(cs.size(), 34u);
  EXPECT_EQ(cs[27], L"GMT+08:00 台北，北京，重庆，香港，乌鲁木齐");
  const auto ct = TimeZoneTexts(2);
  ASSERT_EQ(ct.size(), 34u);
  EXPECT_EQ(ct[27], L"GMT+08:00 臺北，北京，重慶，香港，烏魯木齊");
  EXPECT_EQ(TimeZoneTexts(3), en);
  EXPECT_EQ(TimeZoneTexts(4), en);
  EXPECT_TRUE(TimeZoneTexts(5).empty());
  EXPECT_TRUE(TimeZoneTexts(-1).empty());
}

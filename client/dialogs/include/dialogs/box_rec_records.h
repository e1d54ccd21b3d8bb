// The box's recording tasks as the box sends and takes them, and the helpers
// that show, size, check and edit them. Plain code: no windows, nothing sent.
//
// BoxRecInfo (1,792 bytes; the reply to the task-table request):
//   off  len  field
//     0    1  marker, 0x0D in a valid block
//     1   20  clock "%04d:%02d:%02d:%02d:%02d", NUL, padding
//    21   20  (not read)
//    41    1  time-zone index (TimeZoneTexts)
//    42   32  (not read)
//    74    1  storage count (at most 8 are read)
//    75  21×8 BoxRecStorage records
//   243    1  task count (at most 18 are read)
//   244 86×18 BoxRecTask records
//
// BoxRecStorage (21 bytes):
//   off  len  field
//     0    1  storage id
//     1   16  name, ANSI, exactly 16 bytes (no terminator needed)
//    17    4  free megabytes, int32
//
// BoxRecTask (86 bytes):
//   off  len  field
//     0    1  task id (0xFF: not yet added)
//     1   20  start "%04d:%02d:%02d:%02d:%02d", NUL, padding
//    21   20  end, the same form
//    41    1  storage id
//    42   33  file name, ANSI, NUL-terminated
//    75    1  quality: 1 CIF, 2 Half D1, 4 D1
//    76    1  source: 0 AV, 1 SV, 2 TV (DVB-T on box kind 3), 3 CAM
//    77    2  channel number, uint16
//    79    4  frequency of that channel in the channel table, uint32
//    83    1  weekday mask: 0x40 Sunday ... 0x01 Saturday; 0 once
//    84    1  0
//    85    1  repeat: 1 once, 2 daily, 3 weekly
// Multi-byte numbers are little-endian and read and written field by field
// (net/wire.h); the packed structs below keep the same layout for reference.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/box_records.h"

#pragma pack(push, 1)
struct BoxRecStorage {
  std::uint8_t storageId;
  char storageName[16];
  std::int32_t freeMB;
};

struct BoxRecTask {
  std::uint8_t taskId;
  char startText[20];
  char endText[20];
  std::uint8_t storageId;
  char fileName[33];
  std::uint8_t quality;
  std::uint8_t sourceType;
  std::uint16_t channelNumber;
  std::uint32_t frequency;
  std::uint8_t weekdayMask;
  std::uint8_t reserved;
  std::uint8_t repeatMode;
};

struct BoxRecInfo {
  std::uint8_t marker;
  char clockText[20];
  std::uint8_t unread1[20];
  std::uint8_t timeZoneIndex;
  std::uint8_t unread2[32];
  std::uint8_t storageCount;
  BoxRecStorage storages[8];
  std::uint8_t taskCount;
  BoxRecTask tasks[18];
};
#pragma pack(pop)

static_assert(sizeof(BoxRecStorage) == 21);
static_assert(offsetof(BoxRecStorage, freeMB) == 17);
static_assert(sizeof(BoxRecTask) == BOX_TASK_RECORD_SIZE);
static_assert(offsetof(BoxRecTask, endText) == 21);
static_assert(offsetof(BoxRecTask, storageId) == 41);
static_assert(offsetof(BoxRecTask, fileName) == 42);
static_assert(offsetof(BoxRecTask, quality) == 75);
static_assert(offsetof(BoxRecTask, channelNumber) == 77);
static_assert(offsetof(BoxRecTask, frequency) == 79);
static_assert(offsetof(BoxRecTask, weekdayMask) == 83);
static_assert(offsetof(BoxRecTask, repeatMode) == 85);
static_assert(sizeof(BoxRecInfo) == BOX_REC_INFO_SIZE);
static_assert(offsetof(BoxRecInfo, timeZoneIndex) == 41);
static_assert(offsetof(BoxRecInfo, storageCount) == 74);
static_assert(offsetof(BoxRecInfo, storages) == 75);
static_assert(offsetof(BoxRecInfo, taskCount) == 243);
static_assert(offsetof(BoxRecInfo, tasks) == 244);

constexpr std::uint8_t kBoxRecInfoMarker = 0x0D;
constexpr std::uint8_t kBoxNewTaskId = 0xFF;
constexpr int kBoxMaxStorages = 8;
constexpr int kBoxMaxTasks = 18;

// The latest block received, valid or not; zero at start.
extern BoxRecInfo g_boxRecInfo;

// Reads a received block whole (a short one reads as zeros past its end).
void StoreBoxRecInfo(BoxRecInfo& info, const void* bytes, std::size_t len);
// One task record: read from at least BOX_TASK_RECORD_SIZE bytes (false when
// fewer are there), and written as the box takes it.
bool ReadBoxRecTask(const void* bytes, std::size_t len, BoxRecTask& out);
std::array<std::uint8_t, BOX_TASK_RECORD_SIZE> BoxRecTaskBytes(const BoxRecTask& task);
// The counts the block claims, clamped to the records it has room for.
int BoxStorageCount(const BoxRecInfo& info);
int BoxTaskCount(const BoxRecInfo& info);

// A calendar date and time as the pickers and the box texts hold it (local,
// no zone). dayOfWeek 1 Sunday .. 7 Saturday where it is filled.
struct BoxDateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int dayOfWeek = 0;
};

// ---- texts and clock ----------------------------------------------------------------
// Normalises a 20-byte time field in place (out-of-range parts replaced;
// isEnd: an hour out of range becomes 1) and writes the first 17 bytes.
void NormalizeBoxTimeText(char text[20], bool isEnd);
// Normalises the block's clock, writes it back and returns its 20 bytes.
std::array<char, 20> NormalizeBoxClockText(BoxRecInfo& info);
// The 16 bytes after the record's first byte (a storage name, the clock).
std::wstring GetBoxRecText16(const BoxRecStorage& storage);
std::wstring GetBoxRecText16(const BoxRecInfo& info);
std::wstring GetTaskStartText(const BoxRecTask& task);
std::wstring GetTaskName(const BoxRecTask& task);
// "AV", "SV", "TV" ("DVB-T" on box kind 3), "CAM"; "Error Source".
std::wstring GetTaskSourceText(const BoxRecTask& task, int boxKind);
std::wstring GetTaskQualityText(const BoxRecTask& task);
std::wstring GetTaskRepeatText(const BoxRecTask& task);
std::wstring GetTaskChannelText(const BoxRecTask& task);
// End minus start in minutes, through local time; normalises both texts.
int GetTaskDurationMinutes(BoxRecTask& task);
std::wstring GetTaskDurationText(BoxRecTask& task);
// Size estimates (the task itself is left as it is).
int GetTaskSizeMB(const BoxRecTask& task);
std::wstring FormatTaskSize(const BoxRecTask& task);
std::wstring FormatRequiredSpace(int quality, int minutes);

// ---- storages -----------------------------------------------------------------------
std::wstring GetStorageName(int storageId);  // of g_boxRecInfo
std::wstring FormatStorageSpace(int freeMB);
std::wstring GetStorageSpaceText(int storageId, const BoxRecInfo& info);
int GetStorageFreeMB(const BoxRecInfo& info, const BoxRecStorage& storage);
std::wstring FormatStorageFreeSpace(const BoxRecInfo& info, const BoxRecStorage& storage);
// The storage with that id, or null.
const BoxRecStorage* FindBoxStorage(const BoxRecInfo& info, int storageId);

// ---- tasks --------------------------------------------------------------------------
void RemoveBoxTask(int taskId);  // from g_boxRecInfo
void RemoveBoxTask(BoxRecInfo& info, int taskId);
// The held task with that id, or null.
BoxRecTask* FindBoxTask(BoxRecInfo& info, int taskId);
// Appends a task when there is room; false when 18 are held.
bool AppendBoxTask(BoxRecInfo& info, const BoxRecTask& task);
// Sorts the held tasks by start, earliest first; equal starts keep their order.
void SortBoxTasks(BoxRecInfo& info);
// The start text split at the colons (the parts as they stand).
std::vector<std::string> SplitTaskStart(const BoxRecTask& task);

// ---- time arithmetic ----------------------------------------------------------------
// -1, 0, 1 by year, month, day, hour, minute.
int CompareMinuteTimes(const BoxDateTime& a, const BoxDateTime& b);
struct BoxTimeSpan {
  int days = 0, hours = 0, minutes = 0;
  long long TotalMinutes() const { return (static_cast<long long>(days) * 24 + hours) * 60 + minutes; }
};
BoxTimeSpan MinutesToSpan(int minutes);
// Whole minutes from 1970-01-01 00:00, both local calendar times.
long long MinutesSince1970(const BoxDateTime& t);
// The calendar time that many minutes later (seconds kept), weekday filled.
BoxDateTime AddMinutes(const BoxDateTime& t, long long minutes);
// 1 Sunday .. 7 Saturday.
int DayOfWeek(int year, int month, int day);
// "%04d:%02d:%02d:%02d:%02d" into a 20-byte field, zero-padded.
void WriteBoxTimeText(char field[20], const BoxDateTime& t);
// Reads "%d:%d:%d:%d:%d"; false when a part cannot be read.
bool ReadBoxTimeText(const char field[20], BoxDateTime& out);
// Seven flags, Sunday first (bit 0x40), and how many are set.
int DecodeWeekdayMask(std::uint8_t mask, bool flags[7]);

// ---- collisions ---------------------------------------------------------------------
// 1 when no occurrence of the new task B meets one of the stored task A.
int TasksDoNotOverlap(const BoxRecTask& a, const BoxRecTask& b);
// 1 when the task meets none of the block's tasks (its own id skipped).
int IsTaskTimeFree(const BoxRecInfo& info, const BoxRecTask& task);

// ---- names and zones ----------------------------------------------------------------
// The recording's file name for a start; sourceType as stored in the task
// (boxKind decides the pattern); empty when the source has no pattern.
std::string BoxRecordingName(int boxKind, int sourceType, int channel, const BoxDateTime& start);
constexpr int kTimeZoneCount = 34;
// The 34 zone texts of a UI language (0 English, 1 Chinese Simplified,
// 2 Chinese Traditional; 3 and 4 English); empty for any other index.
std::vector<std::wstring> TimeZoneTexts(int language);

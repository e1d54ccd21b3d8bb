// The box's recording tasks, its recorded files and their playback: the
// request records a caller hands to the manager (rc_cmd, dl_cmd, pb_cmd),
// the box-file records built from the box's file list, and the wire bodies
// of the three command families.
//
// BOX_FILE_ENTRY: 38 bytes on the wire, one per recorded file piece in the
// list reply and at the start of the DL and PB request bodies.
//
//   off  len  field
//     0   32  file name, ANSI, NUL-padded (a 32-character name has no NUL)
//    32    1  0
//    33    2  file id
//    35    2  piece count (in the first entry of a recording: how many
//             entries belong to it)
//    37    1  flag
//
// DUD_DL_LIST reply payload: u8 0, u32 entry count at 1, entries from 5.
//
// DUD_RC_BODY: the 190-byte payload of every RC request but the warning
// answer.
//
//   off  len  field
//     0   32  clock text "%04d:%02d:%02d:%02d:%02d"        (set clock)
//    32    4  zone index                                   (time zone)
//    36   64  zone text, such as "GMT+00:00"               (time zone)
//   100    4  task id, 200 = all                           (delete)
//   104   86  BOX_TASK_RECORD                              (add, modify)
//   Replies with a payload carry a u32 result at 100.
//
// DUD_DL_BODY: the first 54 bytes of the DL inline body.
//
//   off  len  field
//     0   38  BOX_FILE_ENTRY           (request, start, delete)
//    38    4  reply: file size         (203 to a request)
//    42    4  ui_state                 (end)
//    46    4  channel_id               (end)
//    50    4  request_flag             (request); reply: refusal reason (204)
//
// DUD_PB_BODY: the first 78 bytes of the PB inline body.
//
//   off  len  field
//     0   38  BOX_FILE_ENTRY           (request file, begin)
//    42    4  ui_state                 (stop)
//    46    4  channel_id               (stop)
//    70    4  seek_ms                  (seek)
//    74    4  play_flag                (request file)
//
// BOX_PB_FILE_REPLY: what the box's answer to a playback request tells
// (the 128-byte copy of its inline body that NET_EVT_PB_FILE_OK and
// NET_EVT_PB_FILE_FAIL carry).
//
//   off  len  field
//     0   38  BOX_FILE_ENTRY of the piece
//    54    4  frame width
//    58    4  frame height
//    66    4  playing time, ms
//    74    4  refusal reason (1: the box is recording)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/dud.h"
#include "net/export.h"

// The task record the box executes and its task table (BoxRecInfo); the
// library carries both as bytes.
constexpr std::uint32_t BOX_TASK_RECORD_SIZE = 86;
constexpr std::uint32_t BOX_REC_INFO_SIZE = 1792;

#pragma pack(push, 1)
struct BOX_FILE_ENTRY {
  char name[32];
  std::uint8_t zero;
  std::uint16_t fileId;
  std::uint16_t pieceCount;
  std::uint8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(BOX_FILE_ENTRY) == 38);
static_assert(offsetof(BOX_FILE_ENTRY, fileId) == 33);
static_assert(offsetof(BOX_FILE_ENTRY, pieceCount) == 35);
static_assert(offsetof(BOX_FILE_ENTRY, flag) == 37);

// One recorded file piece as the library and the client keep it (natural
// alignment; the client copies it whole into dl_cmd and pb_cmd).
struct BOX_FILE_RECORD {
  std::uint16_t folder = 0;      // running number of its recording, from 0
  std::uint8_t flag = 0;
  char name[32] = {};
  std::uint16_t fileId = 0;
  std::uint32_t pieceCount = 0;  // this entry's own piece count
};
static_assert(sizeof(BOX_FILE_RECORD) == 44);

// One recording: its number, the flag and name derived from its last piece
// (the last piece's name without its last 7 characters, then ".mp4"), and
// its pieces in list order.
struct BOX_FOLDER_RECORD {
  std::uint16_t folder = 0;
  std::uint8_t flag = 0;
  char name[32] = {};
  std::vector<BOX_FILE_RECORD> pieces;
};

// The folder list that NET_EVT_DL_LIST points at (len 16). Valid during the
// event call only: copy what you keep.
using BOX_FOLDER_LIST = std::vector<BOX_FOLDER_RECORD>;

// Recording tasks and clock. type: 0 set the box clock, 1 read the task
// table, 2 delete a task, 3 modify a task, 4 add a task, 5 set the time
// zone, 6 answer a recording warning.
struct rc_cmd {
  std::uint32_t type = 0;
  const void* data = nullptr;  // 0: clock text; 5: zone text; 3, 4: BOX_TASK_RECORD
  std::uint32_t data_len = 0;  // 3, 4: must be 86
  std::uint32_t task_id = 0;   // 2: 200 = all tasks
  std::uint32_t zone = 0;      // 5: index of the zone
  std::uint32_t answer = 0;    // 6: 1 or 2
};

// Box files. type: 0 list, 1 request a file, 2 start sending it, 3 end the
// transfer, 4 delete a file.
struct dl_cmd {
  std::uint32_t type = 0;
  BOX_FILE_RECORD file;            // 1, 2, 4
  std::uint32_t ui_state = 0;      // 3
  std::uint32_t channel_id = 0;    // 3
  std::uint32_t request_flag = 0;  // 1: 0, or 2 to stop the box's own recording first
};

// Playback of a box file. type: 0 request the file, 1 begin its stream,
// 2 stop, 3 seek.
struct pb_cmd {
  std::uint32_t type = 0;
  BOX_FILE_RECORD file;           // 0, 1
  std::uint32_t play_flag = 0;    // 0
  std::uint32_t ui_state = 0;     // 2
  std::uint32_t channel_id = 0;   // 2
  std::uint8_t stop = 0;          // 2: not 0 stops, 0 moves to the next recording
  std::uint32_t seek_ms = 0;      // 3
};

struct BOX_PB_FILE_REPLY {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t durationMs = 0;
  std::uint32_t reason = 0;
};
constexpr std::size_t BOX_PB_FILE_REPLY_BYTES = 78;

constexpr std::size_t DUD_RC_BODY_SIZE = 190;
constexpr std::size_t DUD_DL_BODY_SIZE = 54;
constexpr std::size_t DUD_PB_BODY_SIZE = 78;
constexpr std::size_t BOX_CLOCK_TEXT_BYTES = 32;
constexpr std::size_t BOX_ZONE_TEXT_BYTES = 64;
constexpr std::uint32_t BOX_TASK_ID_ALL = 200;
constexpr std::uint32_t BOX_TASK_TABLE_MAX = 2048;
constexpr std::uint32_t BOX_FILE_LIST_MAX = 32768;
// Characters a piece's name carries after its recording's name.
constexpr std::size_t BOX_PIECE_SUFFIX_CHARS = 7;

// Reads the fields above from len bytes of a playback reply; false (and
// out left as it was) when the bytes are too few to hold them.
CORVANE_NET_API bool BoxReadPBFileReply(const void* body, std::size_t len, BOX_PB_FILE_REPLY& out);
// The same, under the name every event record's reader has.
inline bool NetRead(const void* body, std::size_t len, BOX_PB_FILE_REPLY& out) {
  return BoxReadPBFileReply(body, len, out);
}

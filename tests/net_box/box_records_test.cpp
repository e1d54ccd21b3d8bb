// The box-file list builder and the request bodies of the recording-task,
// box-file and playback commands, without a box.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "box_bodies.h"

namespace {

// One list entry as a test states it. ListPayload copies it into a BOX_FILE_ENTRY, so a case can
// carry values that Recordings never makes, such as a piece count of 0 or a name that leaves no
// room for a NUL.
struct Piece {
  std::string name;  // written into the 32-byte field as given (may fill it)
  std::uint16_t id;
  // In the first piece of a recording this is the number of pieces in the whole recording;
  // Recordings puts 1 in the later ones.
  std::uint16_t count;
  std::uint8_t flag;
};

// A list payload: u8 0, u32 count, entries; `count` may lie.
std::vector<std::uint8_t> ListPayload(const std::vector<Piece>& pieces, std::uint32_t count) {
  // The size follows the pieces given, not `count`: three pieces with a count of 40 make a header
  // that claims 40 entries and bytes for three.
  std::vector<std::uint8_t> out(5 + pieces.size() * sizeof(BOX_FILE_ENTRY), 0);
  std::memcpy(out.data() + 1, &count, 4);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    BOX_FILE_ENTRY e;
    // Zeroing first pads short names with NULs and gives the bytes that no field assignment below
    // touches a fixed value.
    std::memset(&e, 0, sizeof e);
    // The copy stops at the field size, so a name of exactly 32 characters is stored whole and
    // without a terminator.
    std::memcpy(e.name, pieces[i].name.data(), std::min(pieces[i].name.size(), sizeof e.name));
    e.fileId = pieces[i].id;
    e.pieceCount = pieces[i].count;
    e.flag = pieces[i].flag;
    std::memcpy(out.data() + 5 + i * sizeof e, &e, sizeof e);
  }
  return out;
}

// Makes well-formed pieces, one run per recording. Ids run on across recordings and the flag is
// the recording's index plus 1: {2, 1, 3} gives ids 1 to 6, counts 2, 1, 1, 3, 1, 1 and flags 1,
// 1, 2, 3, 3, 3.
std::vector<Piece> Recordings(const std::vector<int>& sizes) {
  std::vector<Piece> out;
  std::uint16_t id = 1;
  for (std::size_t r = 0; r < sizes.size(); ++r)
    for (int p = 0; p < sizes[r]; ++p)
      out.push_back({"REC" + std::to_string(r) + "_20261214_p" + std::to_string(p) + ".tzd", id++,
                     static_cast<std::uint16_t>(p == 0 ? sizes[r] : 1), static_cast<std::uint8_t>(r + 1)});
  return out;
}

// Runs the builder on an exact-size heap copy, so a read past the payload
// is caught by the sanitizer builds.
BOX_LIST_RESULT Build(const std::vector<std::uint8_t>& payload, BOX_FOLDER_LIST& out) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[payload.size()]);
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes. The
  // zero-length new[] still yields a non-null pointer, so the builder sees a real pointer with
  // length 0.
  if (!payload.empty()) std::memcpy(copy.get(), payload.data(), payload.size());
  return BoxBuildFolderList(copy.get(), payload.size(), out);
}

TEST(BoxFolderList, RecordingsOfTwoOneAndThreePieces) {
  BOX_FOLDER_LIST list;
  const auto res = Build(ListPayload(Recordings({2, 1, 3}), 6), list);
  ASSERT_TRUE(res.ok);
  EXPECT_FALSE(res.stoppedEarly);
  EXPECT_EQ(res.entries, 6u);
  ASSERT_EQ(list.size(), 3u);
  const std::size_t sizes[] = {2, 1, 3};
  // Declared outside both loops because ids must continue from one folder to the next in payload
  // order: folder 2 has to hold ids 4, 5 and 6.
  std::uint16_t id = 1;
  for (std::uint16_t f = 0; f < 3; ++f) {
    EXPECT_EQ(list[f].folder, f);
    EXPECT_EQ(list[f].flag, f + 1);
    ASSERT_EQ(list[f].pieces.size(), sizes[f]);
    for (std::size_t p = 0; p < sizes[f]; ++p) {
      const BOX_FILE_RECORD& rec = list[f].pieces[p];
      EXPECT_EQ(rec.folder, f);
      EXPECT_EQ(rec.fileId, id++);
      EXPECT_EQ(rec.pieceCount, p == 0 ? sizes[f] : 1u);
      EXPECT_EQ(std::string(rec.name), "REC" + std::to_string(f) + "_20261214_p" + std::to_string(p) + ".tzd");
    }
    // The last piece's name without its last 7 characters, then ".mp4".
    const std::string last = list[f].pieces.back().name;
    EXPECT_EQ(std::string(list[f].name), last.substr(0, last.size() - 7) + ".mp4");
  }
}

// The cut is a fixed seven characters, not a search for the suffix. "M_p1.ts" is seven long, so
// the one-digit name loses its M, while "_p01.ts" is exactly seven and the M stays.
TEST(BoxFolderList, TwentyCharacterNameKeepsThirteen) {
  BOX_FOLDER_LIST list;
  ASSERT_TRUE(Build(ListPayload({{"ABCDEFGHIJKLM_p1.ts", 9, 1, 0}}, 1), list).ok);
  // 19 characters: first 12 kept.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list[0].name, "ABCDEFGHIJKL.mp4");
  ASSERT_TRUE(Build(ListPayload({{"ABCDEFGHIJKLM_p01.ts", 9, 1, 0}}, 1), list).ok);
  EXPECT_STREQ(list[0].name, "ABCDEFGHIJKLM.mp4");
}

// Recordings are accepted whole or not at all: `entries` counts only pieces of listed folders, and
// folders completed before the bad entry are kept. `ok` turns false only when the payload cannot
// hold the five bytes before the entries.
TEST(BoxFolderList, HostileListsStopAtTheFirstBadEntry) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> payload;
    bool ok;
    std::size_t folders;
    std::uint32_t entries;
  };
  auto good = Recordings({2, 1});
  auto zeroCount = good;
  zeroCount[2].count = 0;
  auto beyond = good;
  // The last entry claims five pieces but is the only one left, so its recording is dropped and
  // the two-piece one before it stays.
  beyond[2].count = 5;
  auto shortName = good;
  // Five characters are fewer than the seven that are cut off to form the folder name.
  shortName[2].name = "p1.ts";
  auto emptyName = good;
  // This is the first of two pieces, not the one the folder is named after, yet its empty name
  // still rejects the whole recording.
  emptyName[0].name = "";
  // Columns after the payload are ok, folders and entries. With a count of 1 the first entry asks
  // for two pieces and only one may be read, hence no folder; with a count of 2 that recording is
  // complete and the third entry is ignored.
  const Case cases[] = {
      {"count 0", ListPayload({}, 0), true, 0, 0},
      {"count 0 with entries", ListPayload(good, 0), true, 0, 0},
      {"count beyond the entries", ListPayload(good, 40), true, 2, 3},
      {"huge count", ListPayload(good, 0xFFFFFFFFu), true, 2, 3},
      {"count below the entries", ListPayload(good, 2), true, 1, 2},
      {"count cuts a recording", ListPayload(good, 1), true, 0, 0},
      {"piece count 0", ListPayload(zeroCount, 3), true, 1, 2},
      {"piece count beyond", ListPayload(beyond, 3), true, 1, 2},
      {"short name", ListPayload(shortName, 3), true, 1, 2},
      {"empty name", ListPayload(emptyName, 3), true, 0, 0},
      {"no count", {0, 1, 0}, false, 0, 0},
      {"empty payload", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The four old elements must be gone after a failure too: the two payloads without a full
    // count also expect size 0.
    BOX_FOLDER_LIST list(4);  // a previous list is replaced
    const auto res = Build(c.payload, list);
    EXPECT_EQ(res.ok, c.ok);
    EXPECT_EQ(list.size(), c.folders);
    EXPECT_EQ(res.entries, c.entries);
    for (const auto& f : list) EXPECT_NE(std::memchr(f.name, 0, sizeof f.name), nullptr);
  }
}

// A name of 32 characters fills its field with no NUL: a name like any
// other, read no further than its field.
TEST(BoxFolderList, ThirtyTwoCharacterNamesAreListed) {
  const std::string name32 = "REC1_20261214_0800_long_name.tzd";
  ASSERT_EQ(name32.size(), 32u);
  auto pieces = Recordings({2, 1});
  // Folder names come from the last piece, so the full-width name has to sit there to reach the
  // code that cuts it.
  pieces[1].name = name32;  // the last piece of the first recording
  pieces[2].name = name32;  // the only piece of the second
  BOX_FOLDER_LIST list;
  const auto res = Build(ListPayload(pieces, 3), list);
  EXPECT_FALSE(res.stoppedEarly);
  EXPECT_EQ(res.entries, 3u);
  ASSERT_EQ(list.size(), 2u);
  for (const auto& f : list) {
    // The length is passed explicitly because this name has no terminator; building the string
    // from the pointer alone would run past the field.
    EXPECT_EQ(std::string(f.pieces.back().name, sizeof f.pieces.back().name), name32);
    // 32 characters less 7 leaves 25, and ".mp4" makes 29.
    EXPECT_STREQ(f.name, "REC1_20261214_0800_long_n.mp4");
  }
}

TEST(BoxFolderList, PartialTrailingEntryIsNotRead) {
  auto payload = ListPayload(Recordings({1, 1}), 2);
  // The count still says 2, so the payload length alone must stop the builder. The first recording
  // survives and the result is ok but stopped early.
  payload.resize(payload.size() - 10);  // the second entry is cut
  BOX_FOLDER_LIST list;
  const auto res = Build(payload, list);
  EXPECT_TRUE(res.ok);
  EXPECT_TRUE(res.stoppedEarly);
  EXPECT_EQ(list.size(), 1u);
}

// Sample record shared by the body tests. Its values are non-zero and differ from each other, so a
// swapped or misplaced field shows up in the byte comparison.
BOX_FILE_RECORD Record() {
  BOX_FILE_RECORD r;
  r.folder = 3;
  r.flag = 0x5A;
  std::strcpy(r.name, "REC1_20261214_p01.tzd");
  r.fileId = 0x1234;
  // The upper half, 7, must not appear anywhere in the entry; the expected bytes are 02 00.
  r.pieceCount = 0x00070002;  // only the low 16 bits go on the wire
  return r;
}

// Checks that `buf` is `expected` at each listed offset and zero elsewhere.
void ExpectBytes(const std::uint8_t* buf, std::size_t size,
                 const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>& expected) {
  std::vector<std::uint8_t> want(size, 0);
  // Each offset plus its byte count must fit in `size`, as nothing here checks it.
  for (const auto& [off, bytes] : expected) std::memcpy(want.data() + off, bytes.data(), bytes.size());
  // ASSERT_EQ leaves only this helper, at the first wrong byte; the calling test carries on with
  // its next case.
  for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buf[i], want[i]) << "byte " << i;
}

// Splits by shifts, so the expected bytes are little-endian whatever the host: 90000 is 0x00015F90
// and gives 90 5F 01 00.
std::vector<std::uint8_t> Le(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
std::vector<std::uint8_t> Bytes(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {b, b + n};
}

TEST(BoxReplies, PlaybackReplyFieldsAndShortReplies) {
  std::uint8_t body[DUD_BODY_SIZE] = {};
  const std::pair<std::size_t, std::uint32_t> fields[] = {{54, 352}, {58, 240}, {66, 95000}, {74, 1}};
  for (const auto& [off, v] : fields) std::memcpy(body + off, &v, 4);
  BOX_PB_FILE_REPLY r;
  ASSERT_TRUE(BoxReadPBFileReply(body, sizeof body, r));
  EXPECT_EQ(r.width, 352u);
  EXPECT_EQ(r.height, 240u);
  EXPECT_EQ(r.durationMs, 95000u);
  EXPECT_EQ(r.reason, 1u);
  // A reply too short for the last field is not read, and changes nothing.
  for (std::size_t len : {std::size_t{0}, std::size_t{58}, BOX_PB_FILE_REPLY_BYTES - 1}) {
    BOX_PB_FILE_REPLY keep;
    keep.width = 7;
    // Reading is all or nothing. A length of 58 covers the whole width at 54 to 57, yet the call
    // must fail and leave the 7 in place.
    EXPECT_FALSE(BoxReadPBFileReply(body, len, keep)) << len;
    EXPECT_EQ(keep.width, 7u);
  }
  EXPECT_FALSE(BoxReadPBFileReply(nullptr, 128, r));
  EXPECT_TRUE(BoxReadPBFileReply(body, BOX_PB_FILE_REPLY_BYTES, r));
}

TEST(BoxBodies, FileEntryFromRecord) {
  const BOX_FILE_ENTRY e = BoxMakeFileEntry(Record());
  std::uint8_t raw[38];
  std::memcpy(raw, &e, sizeof raw);
  const char name[] = "REC1_20261214_p01.tzd";
  // Bytes not listed must be zero, among them byte 32 between the name and the id. The record's
  // folder, 3, therefore has no place in the entry.
  ExpectBytes(raw, sizeof raw, {{0, Bytes(name, sizeof name - 1)}, {33, {0x34, 0x12}}, {35, {0x02, 0x00}}, {37, {0x5A}}});
}

TEST(BoxBodies, RequestBodiesAsOneTable) {
  const BOX_FILE_ENTRY e = BoxMakeFileEntry(Record());
  const auto entry = Bytes(&e, sizeof e);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; kRec is
    // static so that they can use it all the same.
    DUD_CMD (*build)(std::uint8_t (&)[DUD_BODY_SIZE]);
    DUD_CMD code;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> bytes;
  };
  static const BOX_FILE_RECORD kRec = Record();
  // Several cases set fields that their command must not send, and the zero check catches them:
  // the seek of 5 in "pb request", the file in "dl end" and "pb seek". For playback type 2 the
  // body is the same either way and `stop` only picks the code.
  const Case cases[] = {
      {"dl list", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 0; c.file = kRec; return BoxBuildDLBody(c, b); },
       DUD_DL_LIST, {}},
      {"dl request", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 1; c.file = kRec; c.request_flag = 2; c.ui_state = 9; return BoxBuildDLBody(c, b); },
       DUD_DL_REQUEST, {{0, entry}, {50, Le(2)}}},
      {"dl start", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 2; c.file = kRec; c.request_flag = 2; return BoxBuildDLBody(c, b); },
       DUD_DL_START, {{0, entry}}},
      {"dl end", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 3; c.file = kRec; c.ui_state = 2; c.channel_id = 1234; return BoxBuildDLBody(c, b); },
       DUD_DL_END, {{42, Le(2)}, {46, Le(1234)}}},
      {"dl delete", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 4; c.file = kRec; return BoxBuildDLBody(c, b); },
       DUD_DL_DELETE, {{0, entry}}},
      {"pb request", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 0; c.file = kRec; c.play_flag = 2; c.seek_ms = 5; return BoxBuildPBBody(c, b); },
       DUD_PB_REQUEST_FILE, {{0, entry}, {74, Le(2)}}},
      {"pb begin", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 1; c.file = kRec; c.play_flag = 2; return BoxBuildPBBody(c, b); },
       DUD_PB_LIVE_BEGIN, {{0, entry}}},
      {"pb stop", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 2; c.stop = 1; c.ui_state = 2; c.channel_id = 12; return BoxBuildPBBody(c, b); },
       DUD_PB_STOP, {{42, Le(2)}, {46, Le(12)}}},
      {"pb next", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 2; c.stop = 0; c.ui_state = 2; c.channel_id = 12; return BoxBuildPBBody(c, b); },
       DUD_PB_CMD05, {{42, Le(2)}, {46, Le(12)}}},
      {"pb seek", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 3; c.file = kRec; c.seek_ms = 90000; return BoxBuildPBBody(c, b); },
       DUD_PB_CMD04, {{70, Le(90000)}}},
      {"dl unknown", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { dl_cmd c; c.type = 5; c.file = kRec; return BoxBuildDLBody(c, b); },
       0, {}},
      {"pb unknown", [](std::uint8_t (&b)[DUD_BODY_SIZE]) { pb_cmd c; c.type = 4; c.file = kRec; return BoxBuildPBBody(c, b); },
       0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t body[DUD_BODY_SIZE];
    // The non-zero fill shows that the builder clears the whole body itself, even for an unknown
    // type, where it returns 0.
    std::memset(body, 0xEE, sizeof body);
    EXPECT_EQ(c.build(body), c.code);
    ExpectBytes(body, sizeof body, c.bytes);
  }
  // The table compares codes by constant name, so it would not notice a changed value; these two
  // lines pin the numbers.
  EXPECT_EQ(DUD_PB_STOP, 0x0703003Fu);
  EXPECT_EQ(DUD_PB_CMD05, 0x0705003Fu);
}

TEST(BoxBodies, RecordingTaskPayloads) {
  std::uint8_t task[BOX_TASK_RECORD_SIZE];
  // Bytes run upwards from 1, so a shifted or dropped byte in the copied task differs from what is
  // expected.
  for (std::size_t i = 0; i < sizeof task; ++i) task[i] = static_cast<std::uint8_t>(i + 1);
  const std::string longText(100, 'x');
  struct Case {
    const char* what;
    rc_cmd cmd;
    DUD_CMD code;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> bytes;
  };
  // A task is accepted only at exactly 86 bytes; 85 and 87 both return 0. Long texts keep 31 and
  // 63 characters, and the zero expected after them is the terminator: the zone text starts at 36,
  // so its NUL is at 99, just before the id at 100. Values a command does not use, such as the 7
  // and 3 in "clock", must not show up.
  const Case cases[] = {
      {"clock", {0, "2026:12:14:09:30", 0, 7, 3, 1}, DUD_RC_SET_CLOCK, {{0, Bytes("2026:12:14:09:30", 16)}}},
      {"clock cut to its field", {0, longText.c_str(), 0, 0, 0, 0}, DUD_RC_SET_CLOCK, {{0, std::vector<std::uint8_t>(31, 'x')}}},
      {"tasks", {1, nullptr, 0, 7, 3, 1}, DUD_RC_GET_TASKS, {}},
      {"delete", {2, nullptr, 0, 200, 3, 1}, DUD_RC_DEL_TASK, {{100, Le(200)}}},
      {"modify", {3, task, 86, 7, 3, 1}, DUD_RC_MOD_TASK, {{104, Bytes(task, 86)}}},
      {"add", {4, task, 86, 7, 3, 1}, DUD_RC_ADD_TASK, {{104, Bytes(task, 86)}}},
      {"zone", {5, "GMT+00:00", 0, 7, 14, 1}, DUD_RC_CMD02, {{32, Le(14)}, {36, Bytes("GMT+00:00", 9)}}},
      {"zone cut to its field", {5, longText.c_str(), 0, 0, 3, 0}, DUD_RC_CMD02, {{32, Le(3)}, {36, std::vector<std::uint8_t>(63, 'x')}}},
      {"warning answer", {6, nullptr, 0, 0, 0, 2}, DUD_RC_WARN_ANSWER, {}},
      {"add, short task", {4, task, 85, 0, 0, 0}, 0, {}},
      {"modify, long task", {3, task, 87, 0, 0, 0}, 0, {}},
      {"add, no task", {4, nullptr, 86, 0, 0, 0}, 0, {}},
      {"clock, no text", {0, nullptr, 0, 0, 0, 0}, 0, {}},
      {"zone, no text", {5, nullptr, 0, 0, 0, 0}, 0, {}},
      {"unknown type", {7, task, 86, 0, 0, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t payload[DUD_RC_BODY_SIZE];
    std::memset(payload, 0xEE, sizeof payload);
    EXPECT_EQ(BoxBuildRCBody(c.cmd, payload), c.code);
    // Refused commands are compared as well, so a return of 0 must still leave a fully zeroed
    // payload.
    ExpectBytes(payload, sizeof payload, c.bytes);
  }
}

}  // namespace

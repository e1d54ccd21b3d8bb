/*
 * Translates between the caller's structs and the fixed byte layouts the box uses. The three body
 * builders clear the output, place the fields the command type needs and return the command to
 * send, or 0 when the request must not go out. In the other direction, the playback reply is read
 * field by field, and the flat file list is cut into folders of pieces. Nothing is kept between
 * calls, so every result depends on the arguments alone.
 */
#include "box_bodies.h"

#include <algorithm>
#include <cstring>

#include "net/wire.h"

namespace {

// The list's four-byte count follows one leading byte, so entries begin at 1 + 4 = 5. Such offsets
// are not aligned for a 32-bit access, which is why values go through the wire helpers or memcpy
// and not through a cast pointer.
constexpr std::size_t kListCountOffset = 1;
constexpr std::size_t kListEntriesOffset = 5;
constexpr std::size_t kRCZoneOffset = 32;
constexpr std::size_t kRCZoneTextOffset = 36;
constexpr std::size_t kRCTaskIdOffset = 100;
constexpr std::size_t kRCTaskOffset = 104;
constexpr std::size_t kDLUiStateOffset = 42;
constexpr std::size_t kDLChannelOffset = 46;
constexpr std::size_t kDLFlagOffset = 50;
constexpr std::size_t kPBUiStateOffset = 42;
constexpr std::size_t kPBChannelOffset = 46;
constexpr std::size_t kPBSeekOffset = 70;
constexpr std::size_t kPBPlayFlagOffset = 74;
constexpr std::size_t kPBReplyWidthOffset = 54;
constexpr std::size_t kPBReplyHeightOffset = 58;
constexpr std::size_t kPBReplyDurationOffset = 66;
constexpr std::size_t kPBReplyReasonOffset = 74;
// The reason is the last field read: 74 + 4 = 78 bytes. Moving it without changing the reply size
// stops the build.
static_assert(kPBReplyReasonOffset + 4 == BOX_PB_FILE_REPLY_BYTES);

void PutU32(std::uint8_t* p, std::size_t off, std::uint32_t v) { WireStoreU32(p + off, v); }

// A caller's text, read up to its NUL but never beyond width - 1 bytes, so
// the field keeps a terminator.
void PutText(std::uint8_t* p, std::size_t off, const void* text, std::size_t width) {
  const auto* s = static_cast<const char*>(text);
  // No NUL is written here. The terminator is the zero left by the builder's memset, so the body
  // must be cleared before this call.
  const std::size_t n = strnlen(s, width - 1);
  std::memcpy(p + off, s, n);
}

// The entry goes at offset 0, so a builder that adds another field must place it behind the entry
// and write it to its own offset.
void PutEntry(std::uint8_t* body, const BOX_FILE_RECORD& file) {
  const BOX_FILE_ENTRY e = BoxMakeFileEntry(file);
  std::memcpy(body, &e, sizeof e);
}

}  // namespace

// The memset also clears padding, so no stack bytes reach the box. The name is copied at full
// width and may lack a NUL. The piece count keeps its low 16 bits: 65537 would go out as 1.
BOX_FILE_ENTRY BoxMakeFileEntry(const BOX_FILE_RECORD& file) {
  BOX_FILE_ENTRY e;
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.name, file.name, sizeof e.name);
  e.zero = 0;
  e.fileId = file.fileId;
  e.pieceCount = static_cast<std::uint16_t>(file.pieceCount & 0xFFFF);
  e.flag = file.flag;
  return e;
}

// The fields are gathered in a local and copied out only when the reader is still Ok after the
// last one, so a short body leaves the caller's struct untouched.
bool BoxReadPBFileReply(const void* body, std::size_t len, BOX_PB_FILE_REPLY& out) {
  WireReader r(body, len);
  BOX_PB_FILE_REPLY v;
  r.Seek(kPBReplyWidthOffset);
  v.width = r.U32();
  r.Seek(kPBReplyHeightOffset);
  v.height = r.U32();
  r.Seek(kPBReplyDurationOffset);
  v.durationMs = r.U32();
  r.Seek(kPBReplyReasonOffset);
  v.reason = r.U32();
  if (!r.Ok()) return false;
  out = v;
  return true;
}

// The return value selects the command and also reports refusal: 0 for an unknown type, missing
// data or a wrong record length. Case 1 returns with the payload all zeros.
DUD_CMD BoxBuildRCBody(const rc_cmd& cmd, std::uint8_t (&payload)[DUD_RC_BODY_SIZE]) {
  std::memset(payload, 0, sizeof payload);
  switch (cmd.type) {
    case 0:
      if (!cmd.data) return 0;
      PutText(payload, 0, cmd.data, BOX_CLOCK_TEXT_BYTES);
      return DUD_RC_SET_CLOCK;
    case 1:
      return DUD_RC_GET_TASKS;
    case 2:
      PutU32(payload, kRCTaskIdOffset, cmd.task_id);
      return DUD_RC_DEL_TASK;
    case 3:
    case 4:
      // Only a whole task record is sent: the box reads 86 bytes.
      if (!cmd.data || cmd.data_len != BOX_TASK_RECORD_SIZE) return 0;
      // Modify and add share one layout and differ only in the returned command. The task id field
      // at 100 stays zero here; only delete fills it.
      std::memcpy(payload + kRCTaskOffset, cmd.data, BOX_TASK_RECORD_SIZE);
      return cmd.type == 3 ? DUD_RC_MOD_TASK : DUD_RC_ADD_TASK;
    case 5:
      if (!cmd.data) return 0;
      PutU32(payload, kRCZoneOffset, cmd.zone);
      PutText(payload, kRCZoneTextOffset, cmd.data, BOX_ZONE_TEXT_BYTES);
      return DUD_RC_CMD02;
    case 6:
      // The answer goes in the inline body; the payload is not sent.
      return DUD_RC_WARN_ANSWER;
    default:
      return 0;
  }
}

// Types 1, 2 and 4 name a file through the entry at the front, while type 3 identifies the
// transfer by state and channel instead. Type 0 sends an all-zero body.
DUD_CMD BoxBuildDLBody(const dl_cmd& cmd, std::uint8_t (&body)[DUD_BODY_SIZE]) {
  std::memset(body, 0, sizeof body);
  switch (cmd.type) {
    case 0:
      return DUD_DL_LIST;
    case 1:
      PutEntry(body, cmd.file);
      PutU32(body, kDLFlagOffset, cmd.request_flag);
      return DUD_DL_REQUEST;
    case 2:
      PutEntry(body, cmd.file);
      return DUD_DL_START;
    case 3:
      PutU32(body, kDLUiStateOffset, cmd.ui_state);
      PutU32(body, kDLChannelOffset, cmd.channel_id);
      return DUD_DL_END;
    case 4:
      PutEntry(body, cmd.file);
      return DUD_DL_DELETE;
    default:
      return 0;
  }
}

DUD_CMD BoxBuildPBBody(const pb_cmd& cmd, std::uint8_t (&body)[DUD_BODY_SIZE]) {
  std::memset(body, 0, sizeof body);
  switch (cmd.type) {
    case 0:
      PutEntry(body, cmd.file);
      PutU32(body, kPBPlayFlagOffset, cmd.play_flag);
      return DUD_PB_REQUEST_FILE;
    case 1:
      PutEntry(body, cmd.file);
      return DUD_PB_LIVE_BEGIN;
    case 2:
      PutU32(body, kPBUiStateOffset, cmd.ui_state);
      PutU32(body, kPBChannelOffset, cmd.channel_id);
      // The same body serves two commands: any nonzero stop value gives DUD_PB_STOP, zero gives
      // DUD_PB_CMD05.
      return cmd.stop != 0 ? DUD_PB_STOP : DUD_PB_CMD05;
    case 3:
      PutU32(body, kPBSeekOffset, cmd.seek_ms);
      return DUD_PB_CMD04;
    default:
      return 0;
  }
}

namespace {

// One entry read from the list; false when its name is too short to carry
// a recording name. A name of 32 characters fills its field without a NUL.
bool ReadEntry(WireReader& r, BOX_FILE_ENTRY& e, std::size_t& nameLen) {
  if (!r.Bytes(&e, sizeof e)) return false;
  nameLen = strnlen(e.name, sizeof e.name);
  // This minimum length keeps the subtraction in BoxBuildFolderList, which cuts the suffix off,
  // from wrapping below zero.
  return nameLen >= BOX_PIECE_SUFFIX_CHARS;
}

}  // namespace

// The first entry of each run tells how many entries form one folder. With piece counts 3, 3, 3,
// 2, 2 the five entries become folder 0 with three pieces and folder 1 with two. Folders finished
// before a bad entry stay in the output, and stoppedEarly marks the list as incomplete.
BOX_LIST_RESULT BoxBuildFolderList(const std::uint8_t* payload, std::size_t len,
                                   BOX_FOLDER_LIST& out) {
  BOX_LIST_RESULT res;
  out.clear();
  WireReader r(payload, len);
  if (!r.Seek(kListCountOffset)) return res;
  const std::uint32_t count = r.U32();
  if (!r.Ok()) return res;
  // The count was read from bytes 1 to 4, so len is at least 5 and the subtraction below cannot
  // wrap.
  res.ok = true;
  // Never more entries than the payload holds, whatever the count says.
  const std::size_t present = (len - kListEntriesOffset) / sizeof(BOX_FILE_ENTRY);
  // A count of 10 with room for 7 entries gives a total of 7 and sets stoppedEarly, yet those 7
  // are still processed.
  const std::size_t total = std::min<std::size_t>(count, present);
  res.stoppedEarly = count > present;

  std::size_t i = 0;
  std::uint16_t folderNo = 0;
  while (i < total) {
    WireReader er(payload + kListEntriesOffset + i * sizeof(BOX_FILE_ENTRY),
                  (total - i) * sizeof(BOX_FILE_ENTRY));
    BOX_FILE_ENTRY first;
    // A peek that leaves the reader at the folder's first entry, which the piece loop then reads
    // again as piece 0.
    std::memcpy(&first, payload + kListEntriesOffset + i * sizeof(BOX_FILE_ENTRY), sizeof first);
    const std::size_t k = first.pieceCount;
    // A zero count would never advance i and would loop forever; a count above the remaining
    // entries would run past the list.
    if (k == 0 || k > total - i) {
      res.stoppedEarly = true;
      break;
    }
    BOX_FOLDER_RECORD folder;
    folder.folder = folderNo;
    folder.pieces.reserve(k);
    bool good = true;
    std::size_t lastNameLen = 0;
    for (std::size_t j = 0; j < k; ++j) {
      BOX_FILE_ENTRY e;
      if (!ReadEntry(er, e, lastNameLen)) {
        good = false;
        break;
      }
      BOX_FILE_RECORD piece;
      piece.folder = folderNo;
      piece.flag = e.flag;
      std::memcpy(piece.name, e.name, sizeof piece.name);
      piece.fileId = e.fileId;
      piece.pieceCount = e.pieceCount;
      folder.pieces.push_back(piece);
    }
    // One bad piece discards its whole folder, and i stays at that folder's start.
    if (!good) {
      res.stoppedEarly = true;
      break;
    }
    // k is at least 1 here, so back() is valid. The reference points into the folder and must not
    // be used after the move below.
    const BOX_FILE_RECORD& last = folder.pieces.back();
    folder.flag = last.flag;
    const std::size_t keep = lastNameLen - BOX_PIECE_SUFFIX_CHARS;
    std::memcpy(folder.name, last.name, keep);
    std::memcpy(folder.name + keep, ".mp4", 4);
    out.push_back(std::move(folder));
    ++folderNo;
    i += k;
  }
  // Counts only entries in finished folders: a folder of 3 followed by a zero piece count gives 3.
  res.entries = static_cast<std::uint32_t>(i);
  return res;
}

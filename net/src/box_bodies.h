// The library's builders of box-file request bodies and of the folder list
// from the box's reply, over the records in net/box_records.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/box_records.h"

// The entry a request carries for a record (piece count cut to 16 bits).
BOX_FILE_ENTRY BoxMakeFileEntry(const BOX_FILE_RECORD& file);

// The request bodies. Each returns the command to send, or 0 for a type
// outside its table or data the command cannot carry (rc: data missing for
// types 0, 3, 4, 5, or data_len other than 86 for types 3 and 4); the
// buffer is zeroed first. Clock and zone texts end at their first NUL and
// are cut to their fields, keeping a terminator.
DUD_CMD BoxBuildRCBody(const rc_cmd& cmd, std::uint8_t (&payload)[DUD_RC_BODY_SIZE]);
DUD_CMD BoxBuildDLBody(const dl_cmd& cmd, std::uint8_t (&body)[DUD_BODY_SIZE]);
DUD_CMD BoxBuildPBBody(const pb_cmd& cmd, std::uint8_t (&body)[DUD_BODY_SIZE]);

// Builds the folder list from a DUD_DL_LIST reply payload (the list is
// replaced). The builder stops at the first bad entry: a recording whose
// first piece counts 0 pieces or more pieces than the entries present, or a
// piece whose name is shorter than BOX_PIECE_SUFFIX_CHARS (a name may fill
// its 32 bytes without a NUL); recordings before it are kept. It reads only the
// len bytes given. Returns the number of entries taken into the list; a
// payload too short for the count gives an empty list and false.
struct BOX_LIST_RESULT {
  bool ok = false;            // the count could be read
  std::uint32_t entries = 0;  // entries taken
  bool stoppedEarly = false;  // a bad or missing entry ended the list
};
BOX_LIST_RESULT BoxBuildFolderList(const std::uint8_t* payload, std::size_t len,
                                   BOX_FOLDER_LIST& out);

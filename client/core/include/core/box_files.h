// The box's recordings as the main window shows them: their order in the
// play list, the texts of their pieces, and what the answer to a playback
// request says of a piece's picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/box_records.h"

// The time a recording's name gives, as a number that orders like the
// local calendar time (YYYYMMDDhhmm); -1 for a name that carries none. A
// dated name begins with "C" or "AV" and has six digits YYMMDD between its
// first two dashes, followed by four digits hhmm; a date or time outside the
// calendar (month 0, hour 25, ...) counts as none.
std::int64_t BoxFolderTime(const char (&name)[32]);

// The indexes of the folders in the order the play list shows them: dated
// ones newest first (equal times keep the list's order), then the undated
// ones in the list's order.
std::vector<std::size_t> BoxFolderOrder(const BOX_FOLDER_LIST& folders);

// A piece's text in the play list: "#" and its name for the first piece of
// a recording, two blanks and its name for the others.
std::wstring BoxPieceText(const BOX_FILE_RECORD& piece, bool first);
// A piece's name as a wide text (PeerTextShown: the ANSI code page, on one
// line, never past its field).
std::wstring BoxPieceName(const BOX_FILE_RECORD& piece);

// The resolution class of a frame size; ntsc is set for a 525-line size
// and left alone where the size does not tell. An unknown size is CIF (1).
int FrameSizeClass(int width, int height, int& ntsc);

// Appends a backslash to a folder path that does not end with one.
std::wstring AppendBackslash(const std::wstring& folder);

// The download folder (ends with a backslash) and the bytes of the current
// piece received so far, shared by the transfer dialogs and the event
// bridge. A transfer dialog hands the folder to StartBoxFileDownload and
// names each piece it requests with ExpectBoxFilePiece; the bridge writes
// nothing else.
extern std::wstring g_strTranPath;
extern std::atomic<std::uint32_t> g_nDownloadReceived;

// Lookups over the channel table. Channels are found by their id, never by a
// list position, since lists may be sorted or filtered differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/text.h"

class TZ_UI_Config;
struct NET_CHANNEL_TABLE;

// The most channels a table from the box holds (the library delivers no
// more).
constexpr int kMaxBoxChannels = 128;
// The most channels a table file gives: what a scan keeps and one upload
// (10,000 bytes) carries.
constexpr int kMaxTableChannels = 249;
// Result of an unreadable channel-table file.
constexpr int TZ_TABLE_READ_FAILED = 220;
// Result of a table file with a name that cannot go to the box.
constexpr int TZ_TABLE_NAME_REFUSED = 222;
// The longest channel or table name the box's 32-byte field takes from the
// program, in bytes: the field ends with a terminator.
constexpr std::size_t kChannelNameMaxBytes = 31;

// Index of the channel with this id in m_arrChannels, or -1.
int FindChannelIndexById(const TZ_UI_Config& config, int id);

// Renames the channel with this id in both tables; false when no channel has
// the id.
bool RenameChannelById(TZ_UI_Config& config, int id, const std::wstring& name);

// The one check of a channel's or the table's name for the box's 32-byte
// field (FitPeerText): the box's own bytes while the name still shows them
// (all 32 when the box filled the field); else the name in the ANSI code
// page, at most kChannelNameMaxBytes, never cut and never with a '?'.
BoxTextFit FitChannelName(const std::wstring& name, std::string_view boxBytes = {});
// Puts what FitChannelName gives into a scan element's (or the upload's)
// field; an empty field for a name that does not fit.
BoxTextFit CopyChannelName(char (&field)[32], const std::wstring& name, std::string_view boxBytes = {});

// Reads the box's own table file (the one its history names) into both
// tables, emptied when the file gives no channels. A file that is there but
// is no table (not INI text, no count, an entry unreadable) is kept aside
// as "<name>.bad" and the user is told, so the next store of the box's
// table does not write over what it held. Returns LoadChannelTable's
// result.
int LoadBoxTableFile(TZ_UI_Config& config, const std::wstring& path);

// Replaces both tables with the channel records of a table the box sent: a
// 32-byte header, then 40-byte records {id, freq, name[32]} (little-endian).
// At most `count` records and at most kMaxBoxChannels are read, and only
// whole records inside `len`. Returns the number of records taken.
int LoadBoxChannelRecords(TZ_UI_Config& config, const std::uint8_t* data, std::size_t len,
                          int count);
// The same from the decoded table the bridge delivers.
int LoadBoxChannelRecords(TZ_UI_Config& config, const NET_CHANNEL_TABLE& table);

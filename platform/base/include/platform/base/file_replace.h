// The one way the program writes a file it keeps (settings, histories,
// logins, schedules, channel tables, profiles, snapshots, the wizard's
// files): the new content goes to a temporary file in the same folder, is
// flushed to the disk and renamed over the old file, and the folder is
// flushed too, so that a save told done stays done after a power cut. A
// write that fails (a full disk, a missing folder, a folder in the file's
// place, no rights) leaves the old file exactly as it was and no temporary
// file behind; a crash leaves the old or the new content, never an empty or
// half-written file. A disk that cannot take the whole file is refused
// before a byte is written, and so is a file the one reader found there and
// could not read in this run (file_read.h), with that read's reason. A
// symbolic link is followed: its target is replaced, or made when the link
// names nothing yet, and the link stays.
//
// A file written over a long time (a recording, a downloaded piece) is
// written under a working name beside its final one and gets the final
// name only when it is whole (FinishWorkingFile).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

// 0 when the file now holds `bytes`, else the system's reason (an errno
// value: ENOSPC for a full disk, EISDIR for a folder in the file's place).
// `mode`: the rights the file gets; without it an existing file keeps its
// own and a new one gets 0666 less the umask.
int WriteWholeFile(const std::filesystem::path& path, std::string_view bytes,
                   std::optional<mode_t> mode = std::nullopt);

// The same, as true or false with the reason in errno.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

// 0 when a file of `bytes` can be made in `folder` now (made first when it
// does not exist), else the system's reason. Creates nothing that stays.
int FolderRefusal(const std::filesystem::path& folder, std::uintmax_t bytes = 0);

// The working name of a file written over time: hidden, beside the final
// name, so no list shows it before it is whole. The mark tells what kind
// of file a leftover is.
inline constexpr std::string_view kPieceMark = ".part";           // a piece being downloaded
inline constexpr std::string_view kRecordingMark = ".recording";  // a recording being written
std::filesystem::path WorkingName(const std::filesystem::path& final, std::string_view mark = kPieceMark);
// True for a name WorkingName gives with `mark`.
bool IsWorkingName(const std::filesystem::path& name, std::string_view mark = kPieceMark);
// The final name of a working name (empty for any other name).
std::filesystem::path FinalNameOf(const std::filesystem::path& working, std::string_view mark = kPieceMark);

// Flushes the working file to the disk and gives it its final name, and
// flushes the folder, so the name stays after a power cut; with `replace`
// false a file already there under that name is kept and the working file
// stays (EEXIST). 0, or the system's reason (the file may then have its name
// already, when only the folder's flush failed).
int FinishWorkingFile(const std::filesystem::path& working, const std::filesystem::path& final,
                      bool replace);

// True for the name of a temporary file WriteWholeFile makes.
bool IsOwnTempName(const std::filesystem::path& name);

// Removes the temporary files a write cut short by a crash left in
// `folder` (not in its subfolders); nothing else is touched. Returns how
// many went.
int RemoveOwnTempFiles(const std::filesystem::path& folder);

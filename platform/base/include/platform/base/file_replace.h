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
// symbolic link of this user's (or root's) is followed: its target is
// replaced, or made when the link names nothing yet, and the link stays.
// Another user's link is written through never (EPERM, file_read.h).
//
// Every file the program makes is made new, never through a link: a link or
// a file another user left under its name makes the name taken, and nothing
// there is opened, truncated or followed. A file written over a long time (a
// recording, a downloaded piece, the time-shift store) is written under a
// working name beside its final one, locked for as long as its writer has it
// open (so a start of another client passes over it), and gets the final
// name only when it is whole (FinishWorkingFile). The temporary files of a
// save are locked the same way, and named in a form of this program's own,
// so that a start removes only those its own killed runs left.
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

// Makes `path` a new file holding `bytes`, whole or not at all, as
// WriteWholeFile writes: EEXIST when anything has the name already (a file,
// a link, one to nothing too; EISDIR for a folder), which is then left as
// it is.
int WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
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

// Makes `path` a new file (never through a link: anything with the name
// gives EEXIST), opened with `access` (O_WRONLY or O_RDWR), and holds it
// locked from before it has its name until the descriptor is closed. The
// descriptor, or -1 with errno.
int CreateWorkingFile(const std::filesystem::path& path, int access, mode_t mode);

// True while a writer holds the file at `path` (its working file's lock).
bool HeldByWriter(const std::filesystem::path& path);

// Clears what a writer that is gone left at `path`, so a new file can take
// the name: a link (anyone's: a link holds no data) or a file no writer
// holds, this user's or, with `anyOwner`, anyone's. 0 when the name is
// free now; EBUSY while a writer holds the file; EPERM for another user's
// file; else why it could not be removed.
int ClearLeftover(const std::filesystem::path& path, bool anyOwner = false);

// Opens, for a start's sweep, a file a writer of this user's left at `path`:
// this user's own regular file that no writer holds (locked now, so none
// takes it meanwhile). The descriptor, or -1 when it is not one.
int TakeLeftover(const std::filesystem::path& path);

// Flushes the working file to the disk and gives it its final name, and
// flushes the folder, so the name stays after a power cut; with `replace`
// false a file already there under that name is kept and the working file
// stays (EEXIST). 0, or the system's reason (the file may then have its name
// already, when only the folder's flush failed). With `fd`, the working
// file's own descriptor (still open: its lock is held until the name is
// given).
int FinishWorkingFile(const std::filesystem::path& working, const std::filesystem::path& final,
                      bool replace);
int FinishWorkingFile(int fd, const std::filesystem::path& working, const std::filesystem::path& final,
                      bool replace);

// `file` numbered k, as a second file of one name is: "-k" before its tail,
// which is a recording piece's number and extension ("_000.mp4") or else
// its extension (SNAP1.jpg -> SNAP1-1.jpg, C05-1_000.mp4 -> C05-1-2_000.mp4).
std::filesystem::path NumberedName(const std::filesystem::path& file, int k);
// True when a new file may not take the name `file`: something is there
// (a link to nothing too), or a recording is being written under it.
bool NameTaken(const std::filesystem::path& file);

// FinishWorkingFile that never replaces: when `final` is taken (NameTaken)
// the file gets the first free NumberedName instead. `given`: the name the
// file has afterwards (the working name when none could be given). 0, or
// the system's reason.
int FinishUnderFreeName(int fd, const std::filesystem::path& working, const std::filesystem::path& final,
                        std::filesystem::path* given);

// True for the name of a temporary file WriteWholeFile makes
// (".<name>.duvuriz-save-XXXXXX"); no other program names its files so.
bool IsOwnTempName(const std::filesystem::path& name);

// Removes the temporary files a write cut short by a crash left in
// `folder` (not in its subfolders): this user's, of IsOwnTempName, that no
// writer holds; nothing else is touched. Returns how many went.
int RemoveOwnTempFiles(const std::filesystem::path& folder);

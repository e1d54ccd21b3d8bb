// The one way the program reads a file it keeps: it reads the file whole,
// or, when the bytes are not a whole file of their kind (or a folder stands
// in the file's place), moves it aside as "<name>.bad" so that the next
// save cannot write over what it holds. A symbolic link is read through; a
// link to nothing is no file (the writer makes the file it names). A file that is there but cannot be
// read (no rights to it or to its folder, a read error) is left as it is,
// and WriteWholeFile does not write over it for the rest of the run: what
// it holds is not lost because the program went on without it. The caller
// tells the user once.
//
// A link is followed only when it is this user's or root's, as the system
// itself does in a shared temporary folder: in a folder other users may
// write, another user's link could lead the program to read or write over
// any file of this user's. Another user's link is neither read nor written
// through (EPERM, and ForeignLinkOn says whose it is and where it leads).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class KeptFileState {
  Read,        // `bytes` holds the file
  Missing,     // no file (nothing to tell)
  KeptAside,   // damaged: moved to `keptAs` (empty when it could not be moved)
  Unreadable,  // there, but cannot be read now: `error` says why (ELOOP: a
               // link that cannot be followed)
};

struct KeptFile {
  KeptFileState state = KeptFileState::Missing;
  std::string bytes;
  std::filesystem::path keptAs;
  int error = 0;
  // Unreadable because this folder on its way cannot be entered; else empty.
  std::filesystem::path closedFolder;
};

// True when `bytes` are a whole file of the caller's kind.
using KeptFileCheck = std::function<bool(std::string_view bytes)>;

inline constexpr std::uintmax_t kMaxKeptFileBytes = 64u << 20;

// Reads `file`. A file larger than kMaxKeptFileBytes is damaged too.
KeptFile ReadKeptFile(const std::filesystem::path& file, const KeptFileCheck& whole);

// Moves `file` (a file or a folder) to "<name>.bad", or to "<name>.bad.2",
// ".bad.3", ... when older ones are there: none is replaced. Returns the
// new name, or an empty path (errno says why).
std::filesystem::path KeepAside(const std::filesystem::path& file);
// The same to `as`, or "<as>.2", "<as>.3", ...
std::filesystem::path KeepAside(const std::filesystem::path& file, const std::filesystem::path& as);

// The folder on the way to `file` that cannot be entered: the parent of the
// first part of the path whose status it keeps from this process. Empty
// when none.
std::filesystem::path ClosedFolderOnTheWay(const std::filesystem::path& file);

// Where `file` leads, through every symbolic link in its place (a link to a
// link included), as opening it would: the file itself when it is no link,
// else the file the last link names, whether that is there or not. 0, or
// why a link cannot be followed (ELOOP for links in a ring, EACCES for a
// folder on the way that cannot be entered, EPERM for a link of another
// user's on the way).
int FollowLinks(const std::filesystem::path& file, std::filesystem::path* target);

// A symbolic link that neither this user nor root made.
struct ForeignLink {
  std::filesystem::path link;    // the link
  uid_t owner = 0;               // the user who made it
  std::filesystem::path target;  // where it leads (what it names, from its folder)
};
// The first link of another user's on `file`'s way (the file itself, or a
// link a link of this user's leads to); none when there is none.
std::optional<ForeignLink> ForeignLinkOn(const std::filesystem::path& file);
// A user's login name, or the number when the system knows no name for it.
std::string UserName(uid_t user);

// Why `file` is not to be written over in this run (ReadKeptFile found it
// there and could not read it, or could not move it aside): an errno value,
// or 0 when it may be written.
int UnreadKeptFile(const std::filesystem::path& file);

// The one way the program reads a file it keeps: it reads the file whole,
// or, when the bytes are not a whole file of their kind (or a folder stands
// in the file's place), moves it aside as "<name>.bad" so that the next
// save cannot write over what it holds. A file that is there but cannot be
// read (no rights to it or to its folder, a read error) is left as it is,
// and WriteWholeFile does not write over it for the rest of the run: what
// it holds is not lost because the program went on without it. The caller
// tells the user once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

enum class KeptFileState {
  Read,        // `bytes` holds the file
  Missing,     // no file (nothing to tell)
  KeptAside,   // damaged: moved to `keptAs` (empty when it could not be moved)
  Unreadable,  // there, but cannot be read now: `error` says why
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

// Why `file` is not to be written over in this run (ReadKeptFile found it
// there and could not read it, or could not move it aside): an errno value,
// or 0 when it may be written.
int UnreadKeptFile(const std::filesystem::path& file);

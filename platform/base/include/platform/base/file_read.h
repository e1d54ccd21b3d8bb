// The one way the program reads a file it keeps: it reads the file whole,
// or, when the bytes are not a whole file of their kind (or a folder stands
// in the file's place), moves it aside as "<name>.bad" so that the next
// save cannot write over what it holds. The caller tells the user once.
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
};

// True when `bytes` are a whole file of the caller's kind.
using KeptFileCheck = std::function<bool(std::string_view bytes)>;

inline constexpr std::uintmax_t kMaxKeptFileBytes = 64u << 20;

// Reads `file`. A file larger than kMaxKeptFileBytes is damaged too.
KeptFile ReadKeptFile(const std::filesystem::path& file, const KeptFileCheck& whole);

// Moves `file` (a file or a folder) to "<name>.bad"; an older .bad gives
// way. Returns the new name, or an empty path (errno says why).
std::filesystem::path KeepAside(const std::filesystem::path& file);

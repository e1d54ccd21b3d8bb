// Rewriting a whole file safely: the new content goes to a temporary file in
// the same folder, is flushed to the disk and renamed over the old file. A
// write that fails (a full disk, a missing folder, no rights) leaves the old
// file exactly as it was; a crash leaves the old or the new content, never
// an empty or half-written file. A symbolic link is followed: its target is
// replaced and the link stays. On failure errno holds the system's reason
// (ENOSPC for a full disk).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

// `mode`: the rights the file gets; without it an existing file keeps its
// own and a new one gets 0666 less the umask.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

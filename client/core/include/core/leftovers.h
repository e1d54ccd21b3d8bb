// What a run that was killed left behind of this program's own, cleared at
// the next start (one client per program folder, so none is in use): the
// temporary files of writes cut short, a stale TimeShift.dat, downloaded
// pieces that never arrived whole. A recording cut short is the user's: it
// gets its own name, and opening it says it was cut short. Nothing else is
// touched.
#pragma once

#include <filesystem>
#include <vector>

// `mediaFolders`: the snapshot, record and download folders.
void RemoveLeftovers(const std::vector<std::filesystem::path>& mediaFolders);

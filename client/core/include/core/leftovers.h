// What a run that was killed left behind of this program's own, cleared at
// the next start that holds the program folder's lock (so no other client
// uses it): the temporary files of writes cut short and a stale
// TimeShift.dat. A recording cut short is the user's: it gets its own name
// (or, when another file took that, the next free one, told), and opening
// it says it was cut short. A downloaded piece still under its working name
// (cut short, or whole with its name lost to a power cut) is kept as
// "<piece>.part" and told: never deleted. The media folders may be shared
// with other clients (another program folder, another user): only this
// user's files are touched there, and none a running writer holds (its
// lock). Nothing else is touched.
#pragma once

#include <filesystem>
#include <vector>

// `mediaFolders`: the snapshot, record and download folders.
void RemoveLeftovers(const std::vector<std::filesystem::path>& mediaFolders);

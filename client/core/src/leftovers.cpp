#include "core/leftovers.h"

#include <system_error>

#include "platform/base/file_replace.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

void RemoveLeftovers(const std::vector<fs::path>& mediaFolders) {
  const fs::path root = ProgramFolder();
  std::error_code ec;
  std::vector<fs::path> folders{root, root / "Setup", root / "UserData"};
  for (fs::directory_iterator it(root / "UserData", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  folders.insert(folders.end(), mediaFolders.begin(), mediaFolders.end());
  for (const fs::path& folder : folders) RemoveOwnTempFiles(folder);
  // The time-shift store is only ever a buffer of the run that wrote it.
  fs::remove(root / "TimeShift.dat", ec);
  for (const fs::path& folder : mediaFolders) {
    ec.clear();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
      std::error_code gone;
      if (IsWorkingName(p, kPieceMark)) fs::remove(p, gone);  // the box still holds the piece
      else if (IsWorkingName(p, kRecordingMark)) FinishWorkingFile(p, FinalNameOf(p, kRecordingMark), false);
    }
  }
}

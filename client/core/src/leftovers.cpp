#include "core/leftovers.h"

#include <system_error>

#include "core/file_problems.h"
#include "platform/base/file_read.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"

namespace fs = std::filesystem;

namespace {

// A piece whose download a killed run (or a power cut) left under its
// working name: whole, when only its name was lost, or cut short; nothing
// here tells which. It is kept beside the pieces as "<piece>.part", which
// no later download takes, and the user is told. The box still holds it:
// a piece is deleted there only once its own name is on the disk.
void KeepPieceCutShort(const fs::path& working) {
  const fs::path piece = FinalNameOf(working, kPieceMark);
  fs::path shown = piece;
  shown += kPieceMark;
  const fs::path kept = KeepAside(working, shown);
  NoteFileProblem("TZ_S_PIECE_CUT_SHORT",
                  {WideFromPath(piece.filename()), WideFromPath(kept.empty() ? working : kept)});
}

}  // namespace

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
      if (IsWorkingName(p, kPieceMark)) KeepPieceCutShort(p);
      else if (IsWorkingName(p, kRecordingMark)) FinishWorkingFile(p, FinalNameOf(p, kRecordingMark), false);
    }
  }
}

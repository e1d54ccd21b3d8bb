#include "core/leftovers.h"

#include <unistd.h>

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

// A recording a killed run left under its working name gets its own name;
// one another file took meanwhile gets the next free name, told, and one
// that cannot be named is told with why.
void NameRecordingCutShort(int fd, const fs::path& working) {
  const fs::path final = FinalNameOf(working, kRecordingMark);
  fs::path given;
  const int why = FinishUnderFreeName(fd, working, final, &given);
  if (given == working)
    NoteFileProblem("TZ_S_RECORD_NOT_NAMED", {WideFromPath(final), WriteErrorText(why), WideFromPath(working)});
  else if (given != final)
    NoteFileProblem("TZ_S_RECORDING_LEFT_RENAMED", {WideFromPath(final), WideFromPath(given)});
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
  // The time-shift store is only ever a buffer of the run that wrote it;
  // one a running store holds stays.
  ClearLeftover(root / "TimeShift.dat", true);
  // The media folders may be another client's too (another program folder,
  // another user): only this user's working files that no writer holds.
  for (const fs::path& folder : mediaFolders) {
    ec.clear();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      const bool piece = IsWorkingName(p, kPieceMark), recording = IsWorkingName(p, kRecordingMark);
      if (!piece && !recording) continue;
      const int fd = TakeLeftover(p);
      if (fd < 0) continue;
      if (piece) KeepPieceCutShort(p);
      else NameRecordingCutShort(fd, p);
      ::close(fd);
    }
  }
}

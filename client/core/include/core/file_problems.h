// Faults of the program's own files that the user hears of once: a damaged
// settings or logins file (kept aside as "<name>.bad", so nothing in it is
// lost for good) and a program folder the program cannot write (settings,
// remembered logins, box histories and time-shift all live there). They are
// noted where they are found and told once the main window is up.
#pragma once

#include <filesystem>
#include <string>

class QWidget;

// Moves a damaged file aside to "<name>.bad" (an older .bad gives way) and
// notes it under `textKey`, whose text names the file and where it went.
// Returns the new name, or an empty path when it could not be moved (the
// note then names the file where it is).
std::filesystem::path KeepDamagedFile(const std::filesystem::path& file, const char* textKey);

// Why the program folder (or its Setup or UserData folder) cannot be
// written, as the system words it; empty when it can. Looked at anew on
// each call.
std::wstring ProgramFolderWriteProblem();

// A file the program writes (its settings, a box's history or channel
// table, the remembered logins, the schedule) that could not be written:
// the file stays as it was. The user hears of it once, with the system's
// reason (`error`, an errno value), over `parent` (the active window when
// null); after a write of the file succeeds, a later failure is told
// again. Nothing is told for a folder whose fault was told already. Returns
// `written`.
bool TellIfNotSaved(QWidget* parent, const std::filesystem::path& file, bool written, int error);

// Tells what was noted and not told yet, over `parent` (the active window
// when null); the first call of a run also looks at the program folder
// (TellFolderProblem).
void TellFileProblems(QWidget* parent);

// True when the program folder cannot be written now; the user is told so,
// with the system's reason, the first time in a run.
bool TellFolderProblem(QWidget* parent);

// Forgets what was told (a new run in tests).
void ResetFileProblems();

// Why a write failed, in words: "the disk is full" in the user's language
// for a full disk or quota, else the system's own wording of the error.
std::wstring WriteErrorText(int error);
// True for a file that was begun as an MP4 (an "ftyp" box first, or
// nothing at all) but has no index ("moov" box) before its end, or a box
// that runs past it: a recording that was cut short or is still being
// written.
bool IsCutShortMp4(const std::filesystem::path& file);
// Why no file can be made in `folder`, in those words; empty when one can.
// A folder that does not exist is made first, as a recording or a snapshot
// makes it.
std::wstring FolderWriteProblem(const std::filesystem::path& folder);

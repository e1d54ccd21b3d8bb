// What the user hears of the program's own files: a damaged file kept
// aside as "<name>.bad" (so nothing in it is lost for good), a file that
// could not be saved, a program folder that cannot be written. One user
// action gives one notice, naming each file and its cause; what is noted
// while no window can show it (the settings load, a quit by a signal) is
// told once the main window is up, at this start or the next.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/file_read.h"

class QWidget;

// Reads a kept file with the one reader (platform/base/file_read.h); a
// damaged one is kept aside and noted under `textKey`, whose text names the
// file and where it went, and one that cannot be read is noted with why.
KeptFile ReadKept(const std::filesystem::path& file, const KeptFileCheck& whole, const char* textKey);
// The same for an INI file: damaged when it is not INI text at all.
KeptFile ReadKeptIni(const std::filesystem::path& file, const char* textKey);

// Moves a damaged file aside to "<name>.bad" and notes it under `textKey`.
// Returns the new name, or an empty path when it could not be moved.
std::filesystem::path KeepDamagedFile(const std::filesystem::path& file, const char* textKey);

// Notes a text of `textKey` with its values, told with the others.
void NoteFileProblem(const char* textKey, std::initializer_list<std::wstring> values);

// Why the program folder (or its Setup or UserData folder) cannot be
// written, as the system words it; empty when it can. Looked at anew on
// each call.
std::wstring ProgramFolderWriteProblem();

// A file the program writes that could not be written (`written` false):
// the file stays as it was. Noted with the system's reason (`error`, an
// errno value) and told over `parent` (the active window when null), at
// once or at the end of the user action under way (FileNoticeScope). A
// file already told and not written since is not told again; nothing is
// told for a file in a program folder whose fault was told already, nor for
// one refused because it could not be read (its read told that).
// Returns `written`.
bool TellIfNotSaved(QWidget* parent, const std::filesystem::path& file, bool written, int error);

// Tells what was noted and not told yet, in one message over `parent` (the
// active window when null). The first call of a run also tells what the
// last run could not save as it was ended by a signal, and looks at the
// program folder. While the program quits without a window, what is noted
// goes to a log that the next start shows and then deletes.
void TellFileProblems(QWidget* parent);

// Tells what was noted and not told yet, unless a user action is under way
// (its end tells); nothing when nothing was noted.
void TellNotedFileProblems(QWidget* parent);

// True when the program folder cannot be written now for another reason
// than a full disk; the user is told so, with the system's reason, the
// first time in a run.
bool TellFolderProblem(QWidget* parent);

// One user action (an OK, a quit): what its saves note is told once, in one
// message, when the outermost scope ends.
class FileNoticeScope {
 public:
  explicit FileNoticeScope(QWidget* parent = nullptr);
  ~FileNoticeScope();
  FileNoticeScope(const FileNoticeScope&) = delete;
  FileNoticeScope& operator=(const FileNoticeScope&) = delete;

 private:
  QWidget* parent_;
};

// Forgets what was told (a new run in tests).
void ResetFileProblems();

// Where the notices of a run ended by a signal are kept for the next start.
std::filesystem::path QuitNoticeLog();

// Why a write failed, in words: "the disk is full" in the user's language
// for a full disk or quota, else the system's own wording of the error.
std::wstring WriteErrorText(int error);

// Why no file can be made in `folder`, in those words; empty when one can.
// A folder that does not exist is made first, as a recording or a snapshot
// makes it.
std::wstring FolderWriteProblem(const std::filesystem::path& folder);

// What the wizard tells of the files it keeps beside the client: its texts
// (.\Dozari.ini), .\Setup\Property.ini and .\configure.ini. They are read
// and written the client's way (platform/base/file_read.h, file_replace.h):
// a damaged file, or a folder in its place, is kept aside as "<name>.bad",
// so nothing in it is lost and no write goes into it; a file that could not
// be saved is named with its cause. What one user action (the start, a
// language choice, a hand-over, the end) notes is told in one message.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file_read.h"

class QWidget;

// A file of the wizard, with the text that tells it was damaged (its %s:
// the file and the name it was kept as).
struct WizardFile {
  const wchar_t* name;  // Windows-style, program-relative
  const wchar_t* damagedKey;
};
inline constexpr WizardFile kWizardTexts{L".\\Dozari.ini", L"IDS_TEXTS_DAMAGED"};
// The client's settings, by the name the client gives the file.
inline constexpr WizardFile kPropertyIni{L".\\Setup\\property.ini", L"IDS_SETTINGS_DAMAGED"};
inline constexpr WizardFile kConfigureIni{L".\\configure.ini", L"IDS_CONFIGURE_DAMAGED"};

// Reads an INI file with the one reader: a damaged one is kept aside and
// noted; one that cannot be read is noted with why.
KeptFile ReadWizardIni(const WizardFile& file);

// Writes keys of one section of an INI file, all or none; a damaged file
// there is kept aside (and noted) first. 0, or why not (an errno value).
int WriteWizardIni(const WizardFile& file, const wchar_t* section,
                   std::initializer_list<std::pair<const wchar_t*, std::wstring>> values);

// Notes that `file` could not be saved (`error`, an errno value; 0 when it
// was) under `textKey`, whose %s take the file and the cause. A file told
// already and not saved since is noted again only when `always` (the
// action the user asked for did not happen because of it).
void NoteIfNotSaved(const WizardFile& file, int error, const wchar_t* textKey = L"IDS_FILE_NOT_SAVED",
                    bool always = false);

// Notes a text of `textKey` with its values.
void NoteFileProblem(const wchar_t* textKey, std::vector<std::wstring> values);

// Tells what was noted, in one message over `parent`. The first call of a
// run first tells what the last run could not save as a signal ended it.
// After QuitBySignal nothing is shown: it is kept for the next start.
void TellFileProblems(QWidget* parent);
void QuitBySignal();

// Why a write failed: "the disk is full" in the wizard's language for a
// full disk or quota, else the system's own wording.
std::wstring WriteErrorText(int error);

// Tests: a new run.
void ResetFileProblems();

// Program-relative paths: Windows-style names such as ".\Setup\x.ini" mapped
// onto the host file system, relative to the program folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The one conversion between the program's wide texts and host paths. A host
// path is bytes, read as UTF-8 whatever the locale: the standard library's
// own wide conversion (path(wstring), path::wstring()) follows the "C" locale
// and throws on every name that is not ASCII. Bytes that are not UTF-8 (a
// name from an older system) travel as U+DC80..U+DCFF and come back as the
// same bytes, so such a file can still be played, renamed or deleted.
std::filesystem::path PathFromWide(std::wstring_view text);
std::wstring WideFromPath(const std::filesystem::path& path);

// The folder of the running executable; the environment variable
// CORVANE_PROGRAM_DIR overrides it, SetProgramFolder overrides both.
std::filesystem::path ProgramFolder();
// Tests and tools: use this folder from now on (an empty path restores the
// default lookup).
void SetProgramFolder(const std::filesystem::path& folder);
// A file of the program folder's own in the user's run-time folder
// ($XDG_RUNTIME_DIR), for what the folder itself cannot take:
// "corvane-<stem>-<the folder's number><extension>" of `name`. Empty when
// the user has no run-time folder.
std::filesystem::path RuntimeFileOfProgramFolder(std::string_view name);

// Maps a Windows-style path to a host path. Backslashes and slashes both
// separate; a path beginning with a separator is absolute, anything else is
// relative to the program folder. Each component that exists on disk is
// matched case-insensitively (exact spelling preferred); components that do
// not exist keep the given case. "." is dropped and ".." goes up one level.
std::filesystem::path ResolvePath(std::string_view windowsStylePath);
std::filesystem::path ResolvePath(std::wstring_view windowsStylePath);

// A folder the program keeps the Windows way (".\record\") as the host names
// it, ending with the host separator: what a file picker starts in. An empty
// name stays empty.
std::wstring HostFolder(std::wstring_view programFolder);

// Makes the program folder the current directory; false when it cannot.
bool SetCurrentDirectoryToProgramFolder();

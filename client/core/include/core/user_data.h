// Per-box folders under <program folder>/UserData/: history.ini and the
// channel-table files. Box IDs become folder names only in the box-ID form
// (letters and digits); anything else gives no folder.
#pragma once

#include <string>

// The UserData folder with a trailing slash (absolute, in the host's form;
// a path read back in the Windows form still resolves, see ResolvePath).
extern std::wstring g_strUserDataDir;
// Rebuilds g_strUserDataDir from the program folder (start-up, tests).
void InitUserDataDir();
// Start-up: creates the Setup, UserData, snap and record folders a program
// folder lacks and sets g_strUserDataDir.
void PrepareProgramFolder();

// True for a text that may name a per-box folder.
bool IsBoxIdForm(const std::wstring& id);

std::wstring GetUserDataFolder(const std::wstring& id, const std::wstring& userDataDir);
std::wstring GetUserDataFolder(const std::wstring& id);
std::wstring GetHistoryIniPath(const std::wstring& id, const std::wstring& userDataDir);
std::wstring GetHistoryIniPath(const std::wstring& id);
int CreateUserDataFolder(const std::wstring& id);

// A box's history.ini that is no INI text any more, or a folder in its
// place, is moved aside to history.ini.bad and noted for the user
// (TellFileProblems); one that is there and cannot be read (no rights to it
// or to a folder on its way) is left as it is and noted with the cause.
// True when either was noted. The box is then reached as at a login
// without a history.
bool KeepDamagedHistory(const std::wstring& historyIni);

// Windows private-profile (INI) functions.
//
// Rules: section and key names compare case-insensitively (ASCII) after
// trimming blanks; values are trimmed and one pair of surrounding quotes
// (" or ') is stripped; an absent key gives the default; a read is cut to
// size - 1 characters; the first of duplicate sections/keys wins. Files are
// read as UTF-8 (with or without BOM) or UTF-16LE with BOM, and written as
// UTF-8 (a UTF-8 BOM and the line-end style of the file are kept; a UTF-16
// file is rewritten as UTF-8 with a BOM). Lines
// starting with ';' or '#' are comments. Writing creates the file but never
// its folder, appends a missing section or key, replaces a value in place and
// keeps every other line. A null key deletes a section, a null value deletes
// a key (every copy, so no later duplicate shows through). A line ends at
// CRLF, LF or a lone CR; lines are written with the file's first line end
// (CRLF when that is a lone CR), and a value with blanks at either end or
// quotes round it is written in quotes, so whatever is written reads back. Each
// write replaces the file whole (file_replace.h): a failed write keeps the
// old file. One process-wide lock serialises all access. Parsed files are
// kept between reads while the file is unchanged on disk.
//
// File names are Windows-style and pass through ResolvePath (paths.h). The
// char overloads take and give UTF-8; the wide ones write a byte that is not
// UTF-8 (U+DC80..U+DCFF, as paths.h holds it) as that byte and read it back
// the same, so a saved path keeps every byte of its folder's name.
//
// Hardening: a write whose section, key or value would break the line
// structure (a line break anywhere, ']' in a section name, '=' in a key, a
// key starting with '[' or a comment mark) is refused and returns FALSE.
// Files larger than 64 MiB are treated as unreadable.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/wintypes.h"

// Copies the value into out (at most size - 1 characters plus a NUL) and
// returns the number of characters copied. A null key lists the section's
// key names, a null section lists the section names: each NUL-terminated,
// the list ending with an extra NUL (a cut list returns size - 2).
DWORD GetPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* def,
                              wchar_t* out, DWORD size, const wchar_t* file);
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file);

// Leading blanks, an optional sign, then decimal or 0x hex digits up to the
// first other character ("55zz" -> 55, "abc" -> 0). Negative values stay
// negative; an absent key or an empty value gives the default.
int GetPrivateProfileInt(const wchar_t* section, const wchar_t* key, int def,
                         const wchar_t* file);
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

BOOL WritePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const wchar_t* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// Convenient forms without size limits.
std::wstring IniReadString(std::wstring_view section, std::wstring_view key,
                           std::wstring_view def, std::wstring_view file);
std::string IniReadString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file);
int IniReadInt(std::wstring_view section, std::wstring_view key, int def, std::wstring_view file);
int IniReadInt(std::string_view section, std::string_view key, int def, std::string_view file);
bool IniWriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value,
                    std::wstring_view file);
bool IniWriteString(std::string_view section, std::string_view key, std::string_view value,
                    std::string_view file);
bool IniWriteInt(std::string_view section, std::string_view key, int value,
                 std::string_view file);
bool IniWriteInt(std::wstring_view section, std::wstring_view key, int value,
                 std::wstring_view file);
bool IniDeleteKey(std::string_view section, std::string_view key, std::string_view file);
bool IniDeleteSection(std::string_view section, std::string_view file);

// Holds the writes to one file in memory while it lives and writes the file
// once, at Commit or at its end: saving many keys costs one rewrite, not one
// per key, and the file gets all of them or none. Reads of the file see the
// held writes. Batches of one file nest; the outermost one writes.
class IniBatch {
 public:
  explicit IniBatch(std::string_view file);
  explicit IniBatch(std::wstring_view file);
  ~IniBatch();
  IniBatch(const IniBatch&) = delete;
  IniBatch& operator=(const IniBatch&) = delete;
  // Writes what is held; false when the file could not be written or a
  // write of the batch was refused. The batch goes on holding later writes.
  bool Commit();

 private:
  std::string key_;
};

// Why the calling thread's last write that failed (a write, or a batch's
// Commit) failed, as an errno value: ENOSPC for a full disk, EISDIR for a
// folder where the file should be, EINVAL for a write the rules refuse.
int IniWriteError();

// True when the file is there but is not INI text at all: it holds a NUL
// (or, read as UTF-16, a NUL character), or it has content and not one
// section header. Such a file was damaged, not edited: its settings cannot
// be read. A missing, empty or unreadable file is not damaged.
bool IniFileDamaged(std::wstring_view file);
// The same test over a file's bytes.
bool IniTextDamaged(std::string_view bytes);

// The value of `key` in each section of INI text (a file's bytes), by the
// section's name as written, read by the rules above (the first copy of a
// section counts): texts built into a program from its shipped file.
std::unordered_map<std::string, std::string> IniValuesOfKey(std::string_view bytes, std::string_view key);

// Parses an integer by the rules above (exposed for callers that read a
// value as text first).
int IniParseInt(std::string_view text);

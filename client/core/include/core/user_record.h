// The remembered logins, kept in .\Setup\userec.urc in the archive format:
//
//   current login            element (below)
//   alias flag               u32
//   count                    u32
//   remembered logins        count elements, oldest first
//
// element: five strings (ID, alias, user, password, host name), u32 IP
// (first field in the most significant byte), u32 remember flag. Strings are
// archive strings: 0xFF, u16 0xFFFE, the length prefix in UTF-16 units and
// UTF-16LE characters without terminator. All little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <string_view>

class ArchiveReader;
class ArchiveWriter;

struct TZ_UI_UserInfo {
  std::wstring m_strID;
  std::wstring m_strAlias;
  std::wstring m_strUser;
  std::wstring m_strPassword;
  std::wstring m_strDDNS;
  std::uint32_t m_dwIP = 0;
  int m_bRemember = 0;
};

class TZ_UI_UserRecord {
 public:
  virtual ~TZ_UI_UserRecord() = default;

  // Moves a remembered ID to the end with the new values, or appends a new
  // one (a new ID first makes the current ID the current alias).
  void AddUser(TZ_UI_UserInfo info);

  // 1 on success, 0 when the file cannot be opened or is damaged (elements
  // read before the damage stay in the list). Load keeps a damaged
  // userec.urc aside as userec.urc.bad and has the user told
  // (core/file_problems.h).
  int Save();
  int Load();
  // The same, on a given host path (tests, tools); `damaged` tells a file
  // that was there but could not be read whole.
  int SaveTo(const std::filesystem::path& path);
  int LoadFrom(const std::filesystem::path& path, bool* damaged = nullptr);
  // Reads the record from a file's bytes; false when they are not a whole one.
  bool ReadFromBytes(std::string_view bytes);

  // Writing fills an empty alias with the ID (in memory too). A password is
  // written only for a login whose remember flag is set.
  virtual void Serialize(ArchiveWriter& ar);
  // Throws ArchiveError on damage.
  virtual void Serialize(ArchiveReader& ar);

  TZ_UI_UserInfo m_current;
  int m_bShowAlias = 0;
  std::list<TZ_UI_UserInfo> m_users;
};

// The ID of the first remembered login whose alias is exactly `alias`.
std::wstring LookupIdByAlias(const std::wstring& alias, std::list<TZ_UI_UserInfo> users);

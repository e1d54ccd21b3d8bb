#include "core/user_record.h"

#include <cerrno>

#include <algorithm>
#include <string_view>

#include "core/file_problems.h"
#include "platform/base/archive.h"
#include "platform/base/file_replace.h"
#include "platform/base/paths.h"

namespace {

constexpr const wchar_t* kUserRecordFile = L".\\Setup\\userec.urc";

void WriteElement(ArchiveWriter& ar, TZ_UI_UserInfo& u) {
  if (u.m_strAlias.empty()) u.m_strAlias = u.m_strID;
  ar.WriteString(u.m_strID);
  ar.WriteString(u.m_strAlias);
  ar.WriteString(u.m_strUser);
  // A password is kept on disk only for a login the user asked to remember.
  ar.WriteString(u.m_bRemember ? std::wstring_view(u.m_strPassword) : std::wstring_view());
  ar.WriteString(u.m_strDDNS);
  ar.WriteDword(u.m_dwIP);
  ar.WriteDword(static_cast<DWORD>(u.m_bRemember));
}

TZ_UI_UserInfo ReadElement(ArchiveReader& ar) {
  TZ_UI_UserInfo u;
  u.m_strID = ar.ReadString();
  u.m_strAlias = ar.ReadString();
  u.m_strUser = ar.ReadString();
  u.m_strPassword = ar.ReadString();
  u.m_strDDNS = ar.ReadString();
  u.m_dwIP = ar.ReadDword();
  u.m_bRemember = static_cast<int>(ar.ReadDword());
  return u;
}

}  // namespace

void TZ_UI_UserRecord::AddUser(TZ_UI_UserInfo info) {
  auto it = std::find_if(m_users.begin(), m_users.end(),
                         [&](const TZ_UI_UserInfo& u) { return u.m_strID == info.m_strID; });
  if (it != m_users.end()) {
    m_users.erase(it);
  } else {
    m_current.m_strAlias = m_current.m_strID;
  }
  m_users.push_back(std::move(info));
}

void TZ_UI_UserRecord::Serialize(ArchiveWriter& ar) {
  WriteElement(ar, m_current);
  ar.WriteDword(static_cast<DWORD>(m_bShowAlias));
  ar.WriteDword(static_cast<DWORD>(m_users.size()));
  for (TZ_UI_UserInfo& u : m_users) WriteElement(ar, u);
}

void TZ_UI_UserRecord::Serialize(ArchiveReader& ar) {
  m_current = ReadElement(ar);
  m_bShowAlias = static_cast<int>(ar.ReadDword());
  DWORD count = ar.ReadDword();
  m_users.clear();
  // One element at a time: an absurd count ends at the file's end (an
  // ArchiveError) without reserving anything for it.
  for (DWORD i = 0; i < count; ++i) m_users.push_back(ReadElement(ar));
}

int TZ_UI_UserRecord::SaveTo(const std::filesystem::path& path) {
  ArchiveWriter ar;
  Serialize(ar);
  // Readable by its owner only; a failed write keeps the old file whole.
  const auto& bytes = ar.Bytes();
  return ReplaceFileContents(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             0600)
             ? 1
             : 0;
}

int TZ_UI_UserRecord::LoadFrom(const std::filesystem::path& path, bool* damaged) {
  if (damaged) *damaged = false;
  auto bytes = ArchiveReader::LoadFile(path);
  if (!bytes) return 0;
  if (!ReadFromBytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
    if (damaged) *damaged = true;
    return 0;
  }
  return 1;
}

bool TZ_UI_UserRecord::ReadFromBytes(std::string_view bytes) {
  return ReadArchiveBytes(bytes, [this](ArchiveReader& ar) {
    Serialize(ar);
    return true;
  });
}

int TZ_UI_UserRecord::Save() {
  const std::filesystem::path path = ResolvePath(kUserRecordFile);
  const int saved = SaveTo(path);
  TellIfNotSaved(nullptr, path, saved == 1, errno);
  return saved;
}

int TZ_UI_UserRecord::Load() {
  // A damaged file is kept aside, so the next save does not write over the
  // logins it holds.
  bool read = false;
  ReadKept(ResolvePath(kUserRecordFile), [&](std::string_view bytes) { return read = ReadFromBytes(bytes); },
           "TZ_S_LOGINS_DAMAGED");
  return read ? 1 : 0;
}

std::wstring LookupIdByAlias(const std::wstring& alias, std::list<TZ_UI_UserInfo> users) {
  for (const TZ_UI_UserInfo& u : users) {
    if (u.m_strAlias == alias) return u.m_strID;
  }
  return {};
}

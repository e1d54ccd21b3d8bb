// The box's profile file: opened at login, and kept aside when it can no
// longer be read. Apart from the readers in remoter_mapping.cpp, which the
// fuzz targets build as plain code.
#include <cerrno>
#include <filesystem>

#include "core/file_problems.h"
#include "core/remoter_mapping.h"
#include "platform/base/archive.h"
#include "platform/base/paths.h"

int IRProfileSet::Open(const std::wstring& boxId, const std::wstring& folder, int boxKind) {
  m_strName = boxId;
  const std::wstring path = folder.empty() ? std::wstring() : folder + boxId + L".rpl";
  // Another box's profiles never go into this box's file, and a box without
  // a folder keeps no file of another box.
  if (path != g_strIRProfilePath) m_profiles.clear();
  g_strIRProfilePath = path;
  if (path.empty()) return 0;
  const std::filesystem::path file = ResolvePath(path);
  // A file that is there but is not a whole profile file would be written
  // over by the next save, and the keys learned in it lost: it is kept
  // aside and the set starts empty.
  const KeptFile f = ReadKept(
      file,
      [](std::string_view bytes) {
        IRProfileSet read;
        return ReadArchiveBytes(bytes, [&read](ArchiveReader& ar) { return read.ReadFrom(ar) != 0 && ar.AtEnd(); });
      },
      "TZ_S_PROFILES_DAMAGED");
  if (f.state == KeptFileState::KeptAside) m_profiles.clear();
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  if (boxKind != 2 && exists) return Load(path);
  if (exists) return 1;  // the receivers save the set over it once it is filled
  m_bEmpty = 1;
  const int saved = Save(path);
  TellIfNotSaved(nullptr, file, saved == 1, errno);
  return saved;
}

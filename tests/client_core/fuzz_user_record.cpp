// Arbitrary bytes as userec.urc: a file that loads saves and loads back to
// the same bytes, and no input crashes the reader.
#include <cstdint>
#include <cstdlib>

#include "core/user_record.h"
#include "fuzz_folder.h"
#include "platform/base/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_folder::Put("Setup/userec.urc", data, size);
  TZ_UI_UserRecord r;
  if (r.Load() != 1) return 0;
  // Saving fills in what a load may leave empty (aliases, forgotten
  // passwords); from then on a save and a load change nothing.
  if (r.Save() != 1) std::abort();
  TZ_UI_UserRecord again;
  if (again.Load() != 1 || again.Save() != 1) std::abort();
  const auto first = ArchiveReader::LoadFile(fuzz_folder::Folder() / "Setup" / "userec.urc");
  TZ_UI_UserRecord third;
  if (third.Load() != 1 || third.Save() != 1) std::abort();
  const auto second = ArchiveReader::LoadFile(fuzz_folder::Folder() / "Setup" / "userec.urc");
  if (!first || !second || *first != *second) std::abort();
  return 0;
}

// Arbitrary bytes as a box-file list reply payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "box_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BOX_FOLDER_LIST list;
  const BOX_LIST_RESULT res = BoxBuildFolderList(data, size, list);
  std::size_t pieces = 0;
  for (const BOX_FOLDER_RECORD& f : list) {
    if (f.pieces.empty() || !std::memchr(f.name, 0, sizeof f.name)) std::abort();
    for (const BOX_FILE_RECORD& p : f.pieces) {
      // A piece's name may fill its field; the folder's always ends in it.
      if (p.folder != f.folder) std::abort();
      ++pieces;
    }
  }
  if (pieces != res.entries) std::abort();
  return 0;
}

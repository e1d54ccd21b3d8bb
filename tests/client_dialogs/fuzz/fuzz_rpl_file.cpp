// Arbitrary bytes as a .rpl file: no input crashes the reader, and a file
// that loads writes bytes that load back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/remoter_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IRProfileSet set;
  if (set.LoadBytes(std::vector<std::uint8_t>(data, data + size)) != 1) return 0;
  const std::vector<std::uint8_t> first = set.SaveBytes();
  IRProfileSet again;
  if (again.LoadBytes(first) != 1 || again.SaveBytes() != first) std::abort();
  // Whatever was loaded either builds table bytes that parse, or is refused.
  IRUploadBuffer buf;
  if (set.BuildUploadBuffer(buf) == IRUploadRefusal::None) {
    if (buf.Size() > kIRUploadMaxBytes) std::abort();
    if (!ParseIRTable(buf.m_bytes.data(), buf.Size())) std::abort();
  }
  return 0;
}

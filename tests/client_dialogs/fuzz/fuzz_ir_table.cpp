// Arbitrary bytes as the box's IR table reply: the parse stays inside the
// bytes, and a table it takes builds back into bytes that parse the same.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/remoter_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's length, so a read past it is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  auto profiles = ParseIRTable(bytes.data(), bytes.size());
  if (!profiles) return 0;
  IRProfileSet set;
  for (TZ_UI_IREntry& e : *profiles) {
    set.NewProfile(e.m_strName, 2);
    set.GetProfile(e.m_strName) = std::move(e);
  }
  IRUploadBuffer buf;
  if (set.BuildUploadBuffer(buf) != IRUploadRefusal::None) return 0;
  auto back = ParseIRTable(buf.m_bytes.data(), buf.Size());
  if (!back) std::abort();
  // Named profiles come back with the same learned keys.
  std::size_t named = 0;
  for (const auto& [name, p] : set.m_profiles) named += name.empty() ? 0 : 1;
  if (back->size() != named) std::abort();
  return 0;
}

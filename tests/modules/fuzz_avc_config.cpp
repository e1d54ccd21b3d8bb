// Fuzz target: the avcC reader and the access-unit rewrite on any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avc_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AvcConfig c;
  ParseAvcConfig(data, size, &c);
  if (size == 0) return 0;
  std::vector<uint8_t> out(size * 2 + 64);
  std::size_t n = 0;
  int lengthSize = (data[0] % 4) + 1;
  RewriteAccessUnit(data + 1, size - 1, lengthSize, &c.parameterSets, out.data(), out.size(), &n);
  return 0;
}

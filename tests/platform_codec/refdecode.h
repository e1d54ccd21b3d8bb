// Decodes access units with libavcodec alone, for comparison with the kit.
#pragma once

#include <cstdint>
#include <vector>

namespace refdecode {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> y, u, v;  // tightly packed planes
};

std::vector<Picture> DecodeAll(const std::vector<std::vector<std::uint8_t>>& accessUnits);

}  // namespace refdecode

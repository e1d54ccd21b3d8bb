// Writes a planar 4:2:0 picture into a caller's buffer in one of the
// renderer layouts, line by line with the caller's line pitch.
//
//   UYVY  per pixel pair U, Y0, V, Y1; H lines, pitch apart
//   YUY2  per pixel pair Y0, U, Y1, V; H lines, pitch apart
//   YV12  H lines of Y, pitch apart; then H/2 lines of V, then H/2 lines
//         of U, each W/2 bytes, pitch/2 apart
// For UYVY and YUY2 each chroma line serves two output lines.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PACK_UYVY = 0;
constexpr int PACK_YUY2 = 1;
constexpr int PACK_YV12 = 4;

constexpr int PACK_IMPL_AUTO = -1;
constexpr int PACK_IMPL_SCALAR = 0;
constexpr int PACK_IMPL_SSE2 = 1;

struct PlanarPicture {
  const std::uint8_t* y;
  const std::uint8_t* u;
  const std::uint8_t* v;
  int width, height;  // even
  int y_stride, uv_stride;
};

// Bytes from the start of the output to the end of its last written byte,
// or 0 when the mode is unknown or the pitch is too small for the width.
std::size_t pack_extent(int mode, int width, int height, int pitch);

// False (nothing written) when pack_extent gives 0 or exceeds capacity.
bool pack_picture(int mode, const PlanarPicture& src, std::uint8_t* out, std::size_t capacity,
                  int pitch, int impl = PACK_IMPL_AUTO);

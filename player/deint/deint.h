// Motion-adaptive deinterlacer: assembles the two field pictures of an
// interlaced frame into one progressive frame.
//
// Per field, the luma goes into a history of four fields (P0 newest). On the
// second field the frame is written: even lines are the first field's lines;
// each odd line is woven from the second field (averaged with the previous
// frame's second field) where that block of 2x2 pixels has been still for
// three frames, and otherwise interpolated from the first field along the
// direction of the smallest difference. Chroma is the first field's, each
// line doubled.
//
// Results: 0; -1 out of memory; -2 bad geometry; -3 null pointer;
// -4 unknown picture structure.
#pragma once

#include <cstdint>

using deint_handle = struct deint_ctx*;

constexpr int DEINT_FIRST_FIELD = 1;
constexpr int DEINT_SECOND_FIELD = 2;

// width >= 128, field height >= 4, y_stride >= width, uv_stride >= width/2,
// out_y_pitch >= width, out_uv_pitch >= width/2.
int deint_create(deint_handle* out, int width, int field_height, int y_stride, int uv_stride,
                 int out_y_pitch, int out_uv_pitch);

// Takes one field (Y of field height lines at y_stride, U and V of
// field height / 2 lines at uv_stride). For the second field it writes the
// frame: 2 x field height lines of Y at out_y_pitch, field height lines of
// U and of V at out_uv_pitch.
int deint_process(deint_handle h, std::uint8_t* frame_y, std::uint8_t* frame_u,
                  std::uint8_t* frame_v, const std::uint8_t* field_y, const std::uint8_t* field_u,
                  const std::uint8_t* field_v, int structure);

int deint_release(deint_handle h);

// Which inner loop runs: the SSE2 one where the processor has it, or the
// plain one. Both give the same bytes.
constexpr int DEINT_IMPL_SCALAR = 0;
constexpr int DEINT_IMPL_SSE2 = 1;
// 0, or -1 when the processor lacks that implementation.
int deint_set_impl(deint_handle h, int impl);
bool deint_have_sse2();

// Writes field-coded H.264 (Main profile, CAVLC): every field one I slice of
// I_PCM macroblocks, so the decoded fields equal the given pixels exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace fieldgen {

// A progressive 4:2:0 source frame; width a multiple of 16, height of 32.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> y, u, v;  // width x height, then (width/2) x (height/2) each
};

// A still textured background with a bright vertical bar that moves 16
// pixels right per frame, from x = 32.
Frame MakeTestFrame(int width, int height, int index);

// One access unit per field, Annex B with 4-byte start codes. The first
// also carries SPS and PPS. Each frame's first field is its top field
// (its even lines) unless bottomFirst.
std::vector<std::vector<std::uint8_t>> EncodeFields(const std::vector<Frame>& frames,
                                                    bool bottomFirst = false);

// The first access unit of a stream of width x height frames, its slice
// cut off after the header: enough for a decoder to set up the picture,
// nothing to decode. No size limit beyond the stream format's.
std::vector<std::uint8_t> EncodeHeadersOnly(int width, int height);

// What a sequence parameter set of SpsNal says.
struct SpsFields {
  int profile = 66;  // High profiles (100 and up) carry chroma format and bit depths
  int chroma = 1;    // chroma_format_idc
  int lumaBits = 8, chromaBits = 8;
  int widthMbs = 45, heightMapUnits = 36;
  bool frameMbsOnly = true;
  int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;  // in crop units
};
// One SPS NAL unit (header byte first, emulation prevention in, no start code).
std::vector<std::uint8_t> SpsNal(const SpsFields& f);

}  // namespace fieldgen

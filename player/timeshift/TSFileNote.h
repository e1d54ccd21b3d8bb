// TimeShift.dat: no file header, a sequence of nodes. All integers are
// 32-bit little-endian.
//
//   node   = TSFileNote (20 bytes) + nVideoFrames video entries + nAudioFrames audio entries
//   entry  = u32 n + n bytes: one frame record as it came from the input ring
//            (u32 time stamp in ms, then the frame; video frames begin with a
//            four-byte start code, so the first NAL header is record byte 8)
//
//   TSFileNote  offset 0  noteid        node number, from 1, counting on across laps
//               offset 4  fileOffSet    file offset of this header
//               offset 8  nVideoFrames
//               offset 12 nAudioFrames
//               offset 16 nKeyFrame     1 when a video entry is an IDR slice or an SPS
//
// A node holds one second of video (25 or 30 entries) and the audio up to and
// including the first entry not older than its last video entry. After node
// number lap x (nodes per lap) the writer starts again at offset 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/av_record.h"

struct TSFileNote {
  std::uint32_t noteid = 0;
  std::uint32_t fileOffSet = 0;
  std::uint32_t nVideoFrames = 0;
  std::uint32_t nAudioFrames = 0;
  std::uint32_t nKeyFrame = 0;
};

constexpr std::size_t kTSFileNoteSize = 20;

inline void PackTSFileNote(const TSFileNote& n, std::uint8_t out[kTSFileNoteSize]) {
  const std::uint32_t v[5] = {n.noteid, n.fileOffSet, n.nVideoFrames, n.nAudioFrames, n.nKeyFrame};
  for (int i = 0; i < 5; ++i) AvStoreLe32(out + i * 4, v[i]);
}

inline TSFileNote UnpackTSFileNote(const std::uint8_t in[kTSFileNoteSize]) {
  std::uint32_t v[5];
  for (int i = 0; i < 5; ++i) v[i] = AvLoadLe32(in + i * 4);
  return TSFileNote{v[0], v[1], v[2], v[3], v[4]};
}

// A video record is a key frame when its first NAL unit is an IDR slice (5)
// or a sequence parameter set (7).
inline bool IsKeyRecord(const std::uint8_t* rec, std::size_t len) {
  if (len < 9) return false;
  const int t = rec[8] & 0x1F;
  return t == 5 || t == 7;
}

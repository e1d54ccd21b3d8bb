// Turns one H.264 access unit into one picture in the layout the video
// renderer accepted (UYVY, YUY2 or YV12), written line by line with the
// caller's line pitch. Field pairs go through the deinterlacer and come out
// as one progressive frame of twice the field height.
//
// One thread at a time; no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/wintypes.h"
#include "platform/codec/h264_headers.h"
#include "platform/codec/h264dec.h"
#include "player/AV_MediaSubtype.h"

struct deint_ctx;

// What keeps a stream's pictures from coming out of a decode context.
enum class TZ_AV_DecodeStop {
  None,
  Size,           // larger than the decoder's limits (kMaxWidthMbs x kMaxHeightMbs)
  PictureFormat,  // not 8-bit 4:2:0, the only pictures the decoder hands out
};

class TZ_AV_VideoDecode {
 public:
  // The decoder's limits, in macroblocks: every context is made with them
  // (720 x 576, the box's largest picture).
  static constexpr std::uint32_t kMaxWidthMbs = 45, kMaxHeightMbs = 36;
  // Whether the pictures of a stream with this sequence parameter set
  // would come out, before any is decoded: a file that cannot show its
  // pictures is refused whole rather than played black.
  static TZ_AV_DecodeStop Judge(const h264hdr::SpsInfo& sps);

  TZ_AV_VideoDecode();
  virtual ~TZ_AV_VideoDecode();
  TZ_AV_VideoDecode(const TZ_AV_VideoDecode&) = delete;
  TZ_AV_VideoDecode& operator=(const TZ_AV_VideoDecode&) = delete;

  // Decodes one access unit (Annex B) and writes at most one picture into
  // out, which holds capacity bytes. 0 when a picture was written (outSize
  // := line pitch x height), E_FAIL otherwise: no picture yet (a first
  // field, a held-back unit), undecodable data, or a picture that does not
  // fit out at the line pitch. Decoded width and height follow every
  // picture, so the caller compares them after each call, whatever the
  // result, and rebuilds its buffers when they changed.
  //
  // With B-frames the picture written is not always the unit's own: pictures
  // come in display order, one or two units later. `tag` goes with the unit,
  // and m_nPictureTag is the tag of the unit whose picture was written.
  HRESULT DecodeFrame(const char* data, int len, char* out, int* outSize, int capacity, std::int64_t tag = 0);
  // At the end of the stream: writes the next picture the decoder still
  // holds back (S_OK, with m_nPictureTag), E_FAIL when none is left. The
  // next DecodeFrame starts a new stream, from a key frame.
  HRESULT DrainFrame(char* out, int* outSize, int capacity);
  // Drops the pictures held back (a seek): what comes next is a new stream.
  void Reset();
  std::int64_t m_nPictureTag = 0;

  bool HasDecoder() const { return m_hDecoder != nullptr; }

  // Set by the caller before decoding.
  int OutputMode = AV_MEDIASUBTYPE_UYVY;
  int m_nLinePitch = 1536;
  // Luma enhancement coefficient; 0 turns it off.
  int m_nEnhance = 40;
  // When set, the line pitch is worked out from the output capacity and the
  // frame height whenever the picture size is set up (capacity / height;
  // two thirds of that for YV12), for callers whose buffers are sized by
  // their allocator rather than by a renderer's pitch.
  bool m_bPitchFromCapacity = false;

  // Size of the last picture produced; a field pair counts as one frame.
  // True once a picture of the stream set the context up.
  bool HasPicture() const { return m_bSetUp; }
  int m_nDecodedWidth = 720;
  int m_nDecodedHeight = 576;

  // Planar 4:2:0 frame assembled from field pairs (Y, then U, then V).
  std::unique_ptr<std::uint8_t[]> m_pYUV;

 private:
  bool SetUp(const h264dec_picture& pic);
  // Writes one decoded picture (a frame, or the second field of a pair).
  bool Put(h264dec_picture& pic, char* out, int capacity, int* outSize);
  bool WriteOut(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int w, int h,
                int yStride, int uvStride, char* out, int capacity, int* outSize);

  h264dec_attr m_attr{0, 0, kMaxWidthMbs, kMaxHeightMbs, 16, 0};
  h264dec_handle m_hDecoder = nullptr;
  deint_ctx* m_hDeint = nullptr;
  bool m_bSetUp = false;
  bool m_bNewSetUp = false;  // SetUp re-made the buffers in this call

  // What the buffers were made for.
  bool m_bField = false;
  int m_nWidth = 0, m_nHeight = 0, m_nYStride = 0, m_nUVStride = 0;
  std::uint8_t *m_pFrameY = nullptr, *m_pFrameU = nullptr, *m_pFrameV = nullptr;
  bool m_bHaveFirstField = false;
  std::int64_t m_nFirstFieldTag = 0;
};

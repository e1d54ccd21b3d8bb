/*
 * Feeds H.264 units to the decoder and writes the pictures it returns into the caller's buffer.
 * DecodeFrame and DrainFrame pull pictures and hand them to Put, which lets SetUp match the
 * buffers to the picture's size and coding, then either packs a frame straight from the decoder's
 * planes or passes a field to the deinterlacer. A pair gives output at its second field, so the
 * first field's flag and tag are kept between calls. OutputMode and the line pitch are read again
 * at each write.
 */
#include "TZ_AV_VideoDecode.h"

#include <new>

#include "deint.h"
#include "pack.h"
#include "platform/base/log.h"

namespace {

// Modes other than YUY2 and YV12 fall back to UYVY.
int PackMode(int outputMode) {
  switch (outputMode) {
    case AV_MEDIASUBTYPE_YUY2: return PACK_YUY2;
    case AV_MEDIASUBTYPE_YV12: return PACK_YV12;
    default: return PACK_UYVY;
  }
}

}  // namespace

// If no handle comes back, DecodeFrame and DrainFrame return E_FAIL and Reset does nothing.
TZ_AV_VideoDecode::TZ_AV_VideoDecode() { m_hDecoder = h264dec_create(&m_attr); }

TZ_AV_DecodeStop TZ_AV_VideoDecode::Judge(const h264hdr::SpsInfo& sps) {
  // The kit hands out planar 4:2:0 pictures of 8-bit samples only.
  if (sps.chroma_format_idc != 1 || sps.separate_colour_plane || sps.bit_depth_luma != 8 ||
      sps.bit_depth_chroma != 8)
    return TZ_AV_DecodeStop::PictureFormat;
  if (sps.width_mbs > kMaxWidthMbs || sps.FrameHeightMbs() > kMaxHeightMbs) return TZ_AV_DecodeStop::Size;
  return TZ_AV_DecodeStop::None;
}

TZ_AV_VideoDecode::~TZ_AV_VideoDecode() {
  if (m_hDecoder) h264dec_release(m_hDecoder);
  if (m_hDeint) deint_release(m_hDeint);
}

// Makes the frame buffer (and the deinterlacer for fields) for the picture's
// size and coding; called at the first picture and whenever either changes.
bool TZ_AV_VideoDecode::SetUp(const h264dec_picture& pic) {
  const bool field = pic.structure != H264DEC_FRAME;
  // Strides count as well as size, because the deinterlacer is created for fixed strides. A field
  // setup that failed leaves m_hDeint null, so later fields of the same geometry are turned down
  // here without a new allocation.
  if (m_bSetUp && field == m_bField && pic.width == m_nWidth && pic.height == m_nHeight &&
      pic.y_stride == m_nYStride && pic.uv_stride == m_nUVStride)
    return field ? m_hDeint != nullptr : true;

  if (m_hDeint) deint_release(m_hDeint);
  m_hDeint = nullptr;
  m_pYUV.reset();
  m_bSetUp = true;
  m_bNewSetUp = true;
  m_bField = field;
  // A first field taken before the change sits in the released deinterlacer and cannot be paired
  // any more.
  m_bHaveFirstField = false;
  m_nWidth = pic.width;
  m_nHeight = pic.height;
  m_nYStride = pic.y_stride;
  m_nUVStride = pic.uv_stride;

  // A field picture carries half the lines: 288 decoded lines give a frame of 576.
  const int W = pic.width, H = field ? 2 * pic.height : pic.height;
  m_nDecodedWidth = W;
  m_nDecodedHeight = H;
  if (!field) {
    TraceLine("decoder height = %d width = %d nDisptch = %d", H, W, m_nLinePitch);
    return pic.u && pic.v;
  }
  const std::size_t size = static_cast<std::size_t>(W) * H * 3 / 2;
  m_pYUV.reset(new (std::nothrow) std::uint8_t[size]);
  if (!m_pYUV) return false;
  TraceLine("********************************m_pYUV size =%zu", size);
  TraceLine("decoder height = %d width = %d nDisptch = %d", H, W, m_nLinePitch);
  m_pFrameY = m_pYUV.get();
  // For 720 x 576, Y takes 414720 bytes, U starts there and V starts at 518400, out of 622080.
  m_pFrameU = m_pFrameY + static_cast<std::size_t>(W) * H;
  m_pFrameV = m_pFrameU + static_cast<std::size_t>(W / 2) * (H / 2);
  // The output pitches W and W / 2 leave no gaps between lines; Put must pass the same two as
  // strides when it packs this frame.
  if (deint_create(&m_hDeint, W, pic.height, pic.y_stride, pic.uv_stride, W, W / 2) != 0) {
    m_hDeint = nullptr;
    return false;
  }
  return true;
}

bool TZ_AV_VideoDecode::WriteOut(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                                 int w, int h, int yStride, int uvStride, char* out, int capacity,
                                 int* outSize) {
  if (!out || capacity <= 0 || m_nLinePitch <= 0) return false;
  PlanarPicture src{y, u, v, w, h, yStride, uvStride};
  if (!pack_picture(PackMode(OutputMode), src, reinterpret_cast<std::uint8_t*>(out),
                    static_cast<std::size_t>(capacity), m_nLinePitch))
    return false;
  if (outSize) *outSize = m_nLinePitch * h;
  return true;
}

HRESULT TZ_AV_VideoDecode::DecodeFrame(const char* data, int len, char* out, int* outSize,
                                       int capacity, std::int64_t tag) {
  if (!m_hDecoder || !data || len <= 0) return E_FAIL;
  h264dec_picture pic{};
  const auto t = static_cast<std::uint64_t>(tag);
  int r = h264dec_decode(m_hDecoder, reinterpret_cast<const std::uint8_t*>(data),
                         static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(t),
                         static_cast<std::uint32_t>(t >> 32), &pic, 1);
  HRESULT result = E_FAIL;
  // One unit may release several pictures. They go to the same buffer, so the last one written
  // stays, and m_nPictureTag belongs to it.
  while (r == H264DEC_OK) {
    if (Put(pic, out, capacity, outSize)) result = S_OK;
    r = h264dec_decode(m_hDecoder, nullptr, 0, 0, 0, &pic, 0);
  }
  return result;
}

HRESULT TZ_AV_VideoDecode::DrainFrame(char* out, int* outSize, int capacity) {
  if (!m_hDecoder) return E_FAIL;
  h264dec_picture pic{};
  // A first field makes Put return false, so the loop goes on to its partner.
  while (h264dec_decode(m_hDecoder, nullptr, 0, 0, 0, &pic, 1) == H264DEC_OK)
    if (Put(pic, out, capacity, outSize)) return S_OK;
  return E_FAIL;
}

void TZ_AV_VideoDecode::Reset() {
  if (!m_hDecoder) return;
  h264dec_picture pic{};
  while (h264dec_decode(m_hDecoder, nullptr, 0, 0, 0, &pic, 1) == H264DEC_OK) {
  }
  // Otherwise the next stream's second field would be joined to a first field from before the
  // seek.
  m_bHaveFirstField = false;
}

bool TZ_AV_VideoDecode::Put(h264dec_picture& pic, char* out, int capacity, int* outSize) {
  if (m_nEnhance > 0) h264dec_enhance(m_hDecoder, &pic, m_nEnhance);
  // Cleared first, so that after the call it tells whether SetUp rebuilt for this very picture.
  m_bNewSetUp = false;
  const bool ready = SetUp(pic);
  if (m_bNewSetUp && m_bPitchFromCapacity && m_nDecodedHeight > 0) {
    // A capacity of 829440 over 576 lines gives a pitch of 1440. YV12 spends half as much again on
    // chroma, so 622080 over 576 gives 1080, and two thirds of that is the luma pitch of 720.
    const int perLine = capacity / m_nDecodedHeight;
    m_nLinePitch = OutputMode == AV_MEDIASUBTYPE_YV12 ? perLine * 2 / 3 : perLine;
  }
  if (!ready) return false;
  const std::int64_t tag = static_cast<std::int64_t>((std::uint64_t{pic.tag_hi} << 32) | pic.tag_lo);
  if (pic.structure == H264DEC_FRAME) {
    if (!WriteOut(pic.y, pic.u, pic.v, pic.width, pic.height, pic.y_stride, pic.uv_stride, out, capacity, outSize))
      return false;
    m_nPictureTag = tag;
    return true;
  }
  // A second field without its first (a stream joined mid-pair) is skipped.
  if (pic.structure != H264DEC_FIRST_FIELD && !m_bHaveFirstField) return false;
  deint_process(m_hDeint, m_pFrameY, m_pFrameU, m_pFrameV, pic.y, pic.u, pic.v, static_cast<int>(pic.structure));
  // A second field clears the flag even if the write below fails, so a repeated second field is
  // skipped.
  m_bHaveFirstField = pic.structure == H264DEC_FIRST_FIELD;
  if (m_bHaveFirstField) {
    m_nFirstFieldTag = tag;
    return false;
  }
  if (!WriteOut(m_pFrameY, m_pFrameU, m_pFrameV, m_nDecodedWidth, m_nDecodedHeight, m_nDecodedWidth,
                m_nDecodedWidth / 2, out, capacity, outSize))
    return false;
  // A frame of two fields is due when its first field is.
  m_nPictureTag = m_nFirstFieldTag;
  return true;
}

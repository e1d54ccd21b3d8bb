// The decoder kit over libavcodec's H.264 decoder.
#include "platform/codec/h264dec.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define KIT_X86 1
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "platform/base/log.h"
#include "platform/codec/h264_headers.h"

namespace {

// What the slice headers of one fed access unit said about its picture.
struct AuInfo {
  std::int64_t pts;
  bool field;
  bool bottom_first;
  std::uint32_t tag_lo, tag_hi;
};

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A picture handed out: a frame picture is the decoder's own frame, held by
// reference (its planes are never written); a field picture is copied out
// of its frame into kit-owned memory.
struct OwnedPicture {
  std::unique_ptr<AVFrame, FrameFree> frame;
  std::vector<std::uint8_t> mem;
  h264dec_picture rec{};
};

constexpr std::size_t kMaxAuInfo = 64;
// Pictures not taken by the caller are dropped, oldest first, beyond this.
constexpr std::size_t kMaxPending = 16;

int AlignUp(int v, int a) { return (v + a - 1) / a * a; }

void CopyPlane(std::uint8_t* dst, int dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
               int width, int rows) {
  for (int r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<std::ptrdiff_t>(r) * dstStride, src + r * srcStride,
                static_cast<std::size_t>(width));
}

}  // namespace

struct h264dec_ctx {
  h264dec_attr attr{};
  AVCodecContext* cc = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  h264hdr::HeaderParser headers;
  std::int64_t nextPts = 0;
  std::deque<AuInfo> infos;
  std::deque<OwnedPicture> pending;
  OwnedPicture current;
  std::vector<OwnedPicture> spare;
  bool draining = false;  // a flush was sent
  bool drained = false;   // the decoder gave its last picture
  bool error = false;     // a frame was refused since the last feed
  int lutCoeff = 0;
  std::uint8_t lut[256];

  ~h264dec_ctx() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&cc);
  }

  // Luma written by h264dec_enhance for a frame picture: the decoder's
  // planes are references the next pictures predict from.
  std::unique_ptr<std::uint8_t[]> enhanced;
  std::size_t enhancedSize = 0;

  // A pending slot, recycled where possible (no fresh, zero-filled memory
  // per picture).
  OwnedPicture& NewSlot() {
    if (pending.size() >= kMaxPending) {
      Recycle(std::move(pending.front()));
      pending.pop_front();
    }
    OwnedPicture p;
    if (!spare.empty()) {
      p = std::move(spare.back());
      spare.pop_back();
    }
    p.rec = {};
    pending.push_back(std::move(p));
    return pending.back();
  }

  void Recycle(OwnedPicture&& p) {
    if (p.frame) av_frame_unref(p.frame.get());
    spare.push_back(std::move(p));
  }

  // A field picture of w x h in kit-owned memory.
  OwnedPicture& NewFieldPicture(int w, int h) {
    OwnedPicture& p = NewSlot();
    const int ys = AlignUp(w, 32), cs = ys / 2;
    const int ch = (h + 1) / 2;
    const std::size_t ysize = static_cast<std::size_t>(ys) * h;
    const std::size_t csize = static_cast<std::size_t>(cs) * ch;
    p.mem.resize(ysize + 2 * csize);
    p.rec.y = p.mem.data();
    p.rec.u = p.rec.y + ysize;
    p.rec.v = p.rec.u + csize;
    p.rec.width = w;
    p.rec.height = h;
    p.rec.y_stride = ys;
    p.rec.uv_stride = cs;
    return p;
  }

  // The decoded frame as a frame picture, by reference.
  bool HoldFrame(AVFrame* f) {
    OwnedPicture& p = NewSlot();
    if (!p.frame) p.frame.reset(av_frame_alloc());
    if (!p.frame) {
      pending.pop_back();
      return false;
    }
    av_frame_move_ref(p.frame.get(), f);
    const AVFrame* g = p.frame.get();
    p.rec.y = g->data[0];
    p.rec.u = g->data[1];
    p.rec.v = g->data[2];
    p.rec.width = g->width;
    p.rec.height = g->height;
    p.rec.y_stride = g->linesize[0];
    p.rec.uv_stride = g->linesize[1];
    p.rec.structure = H264DEC_FRAME;
    return true;
  }

  // The luma plane of the picture last handed out, when it is the decoder's.
  bool IsDecoderLuma(const h264dec_picture* pic) const {
    return current.frame && current.frame->data[0] && pic->y == current.frame->data[0];
  }

  std::uint8_t* EnhancedPlane(std::size_t size) {
    if (size > enhancedSize) {
      enhanced.reset(new (std::nothrow) std::uint8_t[size]);
      enhancedSize = enhanced ? size : 0;
    }
    return enhanced.get();
  }

  bool FitsLimits(int w, int h) const {
    if (attr.max_width_mbs && w > static_cast<int>(attr.max_width_mbs) * 16) return false;
    if (attr.max_height_mbs && h > static_cast<int>(attr.max_height_mbs) * 16) return false;
    return true;
  }

  // Turns the decoded frame into one frame picture or two field pictures.
  void TakeFrame() {
    const AVFrame* f = frame;
    const int w = f->width, h = f->height;
    if ((f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) || w < 2 || h < 2 ||
        !FitsLimits(w, h)) {
      error = true;
      return;
    }
    // The decoder carries each unit's number to its picture, in display
    // order: with B-frames a picture may come from any unit still kept.
    AuInfo info{f->pts, false, false, 0, 0};
    for (auto it = infos.begin(); it != infos.end(); ++it)
      if (it->pts == f->pts) {
        info = *it;
        infos.erase(it);
        break;
      }

    const int cw = (w + 1) / 2;
    if (!info.field || h < 4) {
      // One plane layout the caller can read through y_stride and uv_stride.
      if (f->linesize[0] < w || f->linesize[1] < cw || f->linesize[1] != f->linesize[2] ||
          !HoldFrame(frame))
        error = true;
      else
        Tag(pending.back(), info);
      return;
    }
    // A field pair: even lines are the top field, odd lines the bottom one.
    const int fh = h / 2, fch = fh / 2;
    for (int k = 0; k < 2; ++k) {
      const int parity = (k == 0) == info.bottom_first ? 1 : 0;
      OwnedPicture& p = NewFieldPicture(w, fh);
      CopyPlane(p.rec.y, p.rec.y_stride, f->data[0] + parity * f->linesize[0],
                2 * static_cast<std::ptrdiff_t>(f->linesize[0]), w, fh);
      CopyPlane(p.rec.u, p.rec.uv_stride, f->data[1] + parity * f->linesize[1],
                2 * static_cast<std::ptrdiff_t>(f->linesize[1]), cw, fch);
      CopyPlane(p.rec.v, p.rec.uv_stride, f->data[2] + parity * f->linesize[2],
                2 * static_cast<std::ptrdiff_t>(f->linesize[2]), cw, fch);
      p.rec.bottom_field = parity;
      p.rec.structure = k == 0 ? H264DEC_FIRST_FIELD : H264DEC_SECOND_FIELD;
      Tag(p, info);
    }
  }

  static void Tag(OwnedPicture& p, const AuInfo& info) {
    p.rec.tag_lo = info.tag_lo;
    p.rec.tag_hi = info.tag_hi;
  }

  void Receive() {
    for (;;) {
      int r = avcodec_receive_frame(cc, frame);
      if (r == AVERROR_EOF) {
        drained = true;
        return;
      }
      if (r < 0) return;
      TakeFrame();
      av_frame_unref(frame);
    }
  }

  int Hand(h264dec_picture* pic) {
    if (pending.empty()) return drained ? H264DEC_NO_MORE : H264DEC_NEED_INPUT;
    if (current.frame || !current.mem.empty()) Recycle(std::move(current));
    current = std::move(pending.front());
    pending.pop_front();
    *pic = current.rec;
    return H264DEC_OK;
  }

  int Feed(const std::uint8_t* data, std::uint32_t len, std::uint32_t tagLo, std::uint32_t tagHi,
           h264dec_picture* pic) {
    error = false;
    if (draining) {
      avcodec_flush_buffers(cc);
      draining = drained = false;
      infos.clear();
    }
    AuInfo info{nextPts++, false, false, tagLo, tagHi};
    bool seen = false, tooBig = false;
    h264hdr::ForEachNal(data, len, [&](const std::uint8_t* nal, std::size_t n) {
      h264hdr::SliceInfo si;
      if (!headers.Feed(nal, n, &si) || seen) return;
      seen = true;
      info.field = si.field;
      info.bottom_first = si.bottom;
      tooBig = !FitsLimits(static_cast<int>(si.width_mbs) * 16, static_cast<int>(si.height_mbs) * 16);
    });
    if (tooBig) return Hand(pic) == H264DEC_OK ? H264DEC_OK : H264DEC_STREAM_ERROR;
    if (infos.size() >= kMaxAuInfo) infos.pop_front();
    infos.push_back(info);

    av_packet_unref(pkt);
    if (av_new_packet(pkt, static_cast<int>(len)) < 0) return H264DEC_STREAM_ERROR;
    std::memcpy(pkt->data, data, len);
    pkt->pts = info.pts;
    int r = avcodec_send_packet(cc, pkt);
    if (r == AVERROR(EAGAIN)) {
      Receive();
      r = avcodec_send_packet(cc, pkt);
    }
    Receive();
    if (r < 0 && pending.empty()) return H264DEC_STREAM_ERROR;
    if (pending.empty() && error) return H264DEC_STREAM_ERROR;
    return Hand(pic);
  }

  int Flush(h264dec_picture* pic) {
    if (!draining) {
      draining = true;
      avcodec_send_packet(cc, nullptr);
    }
    Receive();
    return Hand(pic);
  }

  void BuildLut(int coeff) {
    // Stretch luma away from mid-grey by (256 + coeff) / 256.
    for (int y = 0; y < 256; ++y) {
      int v = 128 * 256 + (y - 128) * (256 + coeff) + 128;
      v = v < 0 ? 0 : v >> 8;
      lut[y] = static_cast<std::uint8_t>(std::min(v, 255));
    }
    lutCoeff = coeff;
  }
};

h264dec_handle h264dec_create(const h264dec_attr* attr) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return nullptr;
  auto* h = new (std::nothrow) h264dec_ctx;
  if (!h) return nullptr;
  if (attr) h->attr = *attr;
  h->cc = avcodec_alloc_context3(codec);
  h->pkt = av_packet_alloc();
  h->frame = av_frame_alloc();
  if (!h->cc || !h->pkt || !h->frame) {
    delete h;
    return nullptr;
  }
  // One thread: pictures come out in the call that completes them.
  h->cc->thread_count = 1;
  // The decoder itself refuses pictures beyond the limits before it
  // allocates them: a parameter set the header reader does not take (it
  // stops at 1023 macroblocks a side) would otherwise have libavcodec
  // allocate a reference list of pictures of any size it accepts, hundreds
  // of megabytes from a few bytes of stream. libavcodec checks the width
  // rounded up to its stride alignment (at most 64).
  if (h->attr.max_width_mbs && h->attr.max_height_mbs)
    h->cc->max_pixels = (static_cast<std::int64_t>(h->attr.max_width_mbs) * 16 + 64) * h->attr.max_height_mbs * 16;
  // A stream joined between key frames makes the decoder complain until the
  // next one; that is expected, and only the debug channel shows it.
  av_log_set_level(TraceEnabled() ? AV_LOG_WARNING : AV_LOG_FATAL);
  if (avcodec_open2(h->cc, codec, nullptr) < 0) {
    delete h;
    return nullptr;
  }
  return h;
}

int h264dec_decode(h264dec_handle h, const std::uint8_t* data, std::uint32_t len,
                   std::uint32_t tag_lo, std::uint32_t tag_hi, h264dec_picture* pic, int feed) {
  if (!h || !pic || (!data && len) || len > 0x7FFFFFF0u) return H264DEC_BAD_ARGS;
  if (!feed) {
    h->Receive();
    return h->Hand(pic);
  }
  if (!data || !len) return h->Flush(pic);
  return h->Feed(data, len, tag_lo, tag_hi, pic);
}

int h264dec_enhance(h264dec_handle h, h264dec_picture* pic, int coeff) {
  if (!h || !pic || !pic->y || coeff < 1 || coeff > 128 || pic->width <= 0 || pic->height <= 0 ||
      pic->y_stride < pic->width)
    return H264DEC_BAD_ARGS;
  if (h->lutCoeff != coeff) h->BuildLut(coeff);
  // The decoder's own plane is read and the stretched copy goes to a
  // kit-owned plane (one pass); any other plane is stretched in place.
  const std::uint8_t* src = pic->y;
  std::uint8_t* dst = pic->y;
  std::ptrdiff_t dstStride = pic->y_stride;
  if (h->IsDecoderLuma(pic)) {
    dstStride = AlignUp(pic->width, 32);
    dst = h->EnhancedPlane(static_cast<std::size_t>(dstStride) * pic->height);
    if (!dst) return H264DEC_STREAM_ERROR;
  }
  for (int r = 0; r < pic->height; ++r) {
    const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(r) * pic->y_stride;
    std::uint8_t* row = dst + r * dstStride;
    int x = 0;
#ifdef KIT_X86
    // The same stretch as the table: y + ((y - 128) * coeff + 128) / 256
    // (rounded down), saturated to 0..255.
    const __m128i zero = _mm_setzero_si128(), mid = _mm_set1_epi16(128);
    const __m128i k = _mm_set1_epi16(static_cast<short>(coeff));
    auto stretch = [&](__m128i y16) {
      __m128i d = _mm_mullo_epi16(_mm_sub_epi16(y16, mid), k);
      return _mm_add_epi16(y16, _mm_srai_epi16(_mm_add_epi16(d, mid), 8));
    };
    for (; x + 16 <= pic->width; x += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      __m128i lo = stretch(_mm_unpacklo_epi8(v, zero)), hi = stretch(_mm_unpackhi_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < pic->width; ++x) row[x] = h->lut[in[x]];
  }
  if (dst != src) {
    pic->y = dst;
    pic->y_stride = static_cast<std::int32_t>(dstStride);
  }
  return H264DEC_OK;
}

int h264dec_release(h264dec_handle h) {
  if (!h) return H264DEC_BAD_ARGS;
  delete h;
  return H264DEC_OK;
}

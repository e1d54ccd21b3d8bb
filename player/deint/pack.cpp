/*
 * Writes a planar 4:2:0 picture into the caller's buffer as UYVY, YUY2 or YV12 at a given line
 * pitch. pack_picture first has pack_extent work out the bytes the layout reaches and refuses
 * before touching the output if they do not fit. YV12 is then copied plane by plane, while the
 * packed modes interleave two luma lines at a time with their shared chroma line, through SSE2 or
 * the scalar loop.
 */
#include "pack.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define PACK_X86 1
#endif

namespace {

// One packed line (UYVY or YUY2) from one luma and one chroma line, pixels
// [from, w).
void PackLineScalar(bool uyvy, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint8_t* out, int from, int w) {
  // Chroma is indexed by x / 2, so from must be even. A pair of pixels becomes four bytes, and a
  // lone last pixel is left out.
  for (int x = from; x + 1 < w; x += 2) {
    std::uint8_t* o = out + 2 * x;
    const std::uint8_t cu = u[x / 2], cv = v[x / 2];
    if (uyvy) {
      o[0] = cu, o[1] = y[x], o[2] = cv, o[3] = y[x + 1];
    } else {
      o[0] = y[x], o[1] = cu, o[2] = y[x + 1], o[3] = cv;
    }
  }
}

// Two output lines per chroma line, 16 pixels per step.
void PackPairSse2(bool uyvy, const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                  const std::uint8_t* v, std::uint8_t* o0, std::uint8_t* o1, int w) {
  int x = 0;
#ifdef PACK_X86
  for (; x + 16 <= w; x += 16) {
    // Eight chroma samples of each kind serve 16 pixels.
    __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
    __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
    __m128i uv = _mm_unpacklo_epi8(cu, cv);  // U0 V0 U1 V1 ...
    __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + x));
    __m128i a, b;
    if (uyvy) {
      // Interleaving chroma first gives U0 Y0 V0 Y1, which is UYVY; luma first gives Y0 U0 Y1 V0,
      // which is YUY2.
      a = _mm_unpacklo_epi8(uv, l0), b = _mm_unpackhi_epi8(uv, l0);
    } else {
      a = _mm_unpacklo_epi8(l0, uv), b = _mm_unpackhi_epi8(l0, uv);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o0 + 2 * x), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o0 + 2 * x + 16), b);
    // o1 is null for the last line of a picture with odd height, and y1 must not be read then.
    if (o1) {
      __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + x));
      if (uyvy) {
        a = _mm_unpacklo_epi8(uv, l1), b = _mm_unpackhi_epi8(uv, l1);
      } else {
        a = _mm_unpacklo_epi8(l1, uv), b = _mm_unpackhi_epi8(l1, uv);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o1 + 2 * x), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o1 + 2 * x + 16), b);
    }
  }
#endif
  // Finishes what the 16-pixel steps left: at w = 724 they stop at 720 and four pixels remain.
  // Without PACK_X86, x is still 0 and the whole line is done here.
  PackLineScalar(uyvy, y0, u, v, o0, x, w);
  if (o1) PackLineScalar(uyvy, y1, u, v, o1, x, w);
}

bool UseSse2(int impl) {
#ifdef PACK_X86
  if (impl == PACK_IMPL_SCALAR) return false;
  return __builtin_cpu_supports("sse2");
#else
  (void)impl;
  return false;
#endif
}

}  // namespace

// Returns the offset just past the last byte of the layout, or 0 when the size, pitch or mode
// cannot be packed.
std::size_t pack_extent(int mode, int width, int height, int pitch) {
  if (width < 2 || height < 2 || pitch <= 0) return 0;
  const std::size_t p = static_cast<std::size_t>(pitch), h = static_cast<std::size_t>(height);
  const std::size_t w = static_cast<std::size_t>(width);
  switch (mode) {
    case PACK_UYVY:
    case PACK_YUY2:
      if (p < 2 * w) return 0;
      // The last line counts without its padding: 720 x 576 at pitch 1536 needs 1536 * 575 + 1440
      // = 884640 bytes.
      return p * (h - 1) + 2 * w;
    case PACK_YV12: {
      if (p < w) return 0;
      // Odd heights round up to one more chroma line. For 720 x 576 at pitch 720, luma takes
      // 414720 bytes and each chroma plane 103680, together 622080.
      const std::size_t ch = (h + 1) / 2, cp = p / 2;
      // V plane, then U plane, each ch lines of w/2 bytes, pitch/2 apart.
      return p * h + cp * ch + cp * (ch - 1) + w / 2;
    }
    default:
      return 0;
  }
}

bool pack_picture(int mode, const PlanarPicture& s, std::uint8_t* out, std::size_t capacity,
                  int pitch, int impl) {
  const std::size_t need = pack_extent(mode, s.width, s.height, pitch);
  if (need == 0 || need > capacity || !out || !s.y || !s.u || !s.v) return false;
  const std::ptrdiff_t P = pitch;
  // An odd width loses its last column, since chroma covers pixels in pairs.
  const int W = s.width & ~1, H = s.height;
  if (mode == PACK_YV12) {
    const int cw = W / 2, ch = (H + 1) / 2;
    for (int r = 0; r < H; ++r)
      std::memcpy(out + r * P, s.y + static_cast<std::ptrdiff_t>(r) * s.y_stride, static_cast<std::size_t>(W));
    // V comes before U in YV12, and both use half the luma pitch.
    std::uint8_t* vOut = out + P * H;
    std::uint8_t* uOut = vOut + (P / 2) * ch;
    for (int r = 0; r < ch; ++r) {
      const std::ptrdiff_t so = static_cast<std::ptrdiff_t>(r) * s.uv_stride;
      std::memcpy(vOut + r * (P / 2), s.v + so, static_cast<std::size_t>(cw));
      std::memcpy(uOut + r * (P / 2), s.u + so, static_cast<std::size_t>(cw));
    }
    return true;
  }
  const bool uyvy = mode == PACK_UYVY;
  const bool simd = UseSse2(impl);
  for (int r = 0; r < H; r += 2) {
    const std::uint8_t* y0 = s.y + static_cast<std::ptrdiff_t>(r) * s.y_stride;
    const std::uint8_t* y1 = r + 1 < H ? y0 + s.y_stride : nullptr;
    const std::uint8_t* u = s.u + static_cast<std::ptrdiff_t>(r / 2) * s.uv_stride;
    const std::uint8_t* v = s.v + static_cast<std::ptrdiff_t>(r / 2) * s.uv_stride;
    std::uint8_t* o0 = out + r * P;
    std::uint8_t* o1 = y1 ? o0 + P : nullptr;
    if (simd) {
      PackPairSse2(uyvy, y0, y1, u, v, o0, o1, W);
    } else {
      PackLineScalar(uyvy, y0, u, v, o0, 0, W);
      if (o1) PackLineScalar(uyvy, y1, u, v, o1, 0, W);
    }
  }
  return true;
}

/*
 * Rebuilds a progressive frame from two fields, deciding per 2x2 block whether to weave in the
 * second fields or to interpolate within the first. deint_process copies the incoming field into
 * the history slot at order[0], writes the frame on a second field through the selected inner
 * loop, then rotates the order. Fields must alternate, because roles follow position: while a
 * frame is written, P0 is its second field, P1 its first, and P2 and P3 are the same two of the
 * frame before. The stillness counters live in the context and carry over from frame to frame.
 */
#include "deint.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define DEINT_X86 1
#endif

namespace {

// Aligned block with slack on both sides: the inner loops read one pixel
// left and right of each line and up to 16 bytes at a time.
constexpr std::size_t kSlack = 32;

// Owns one block: base is what gets freed, p is where the data starts. Copying is deleted because
// two copies would free the same base.
struct Plane {
  Plane() = default;
  Plane(const Plane&) = delete;
  Plane& operator=(const Plane&) = delete;
  std::uint8_t* base = nullptr;
  std::uint8_t* p = nullptr;
  bool Alloc(std::size_t n, std::uint8_t fill) {
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: n = 100
    // needs 164 bytes with slack and gets 176. The slack is filled too, so reads just outside the
    // lines find defined bytes.
    base = static_cast<std::uint8_t*>(std::aligned_alloc(16, (n + 2 * kSlack + 15) / 16 * 16));
    if (!base) return false;
    std::memset(base, fill, n + 2 * kSlack);
    p = base + kSlack;
    return true;
  }
  ~Plane() { std::free(base); }
};

// Rounds halves up, as _mm_avg_epu8 does, which keeps both loops byte for byte equal: 10 and 11
// give 11.
inline std::uint8_t Avg(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a + b + 1) >> 1); }
inline unsigned AbsDiff(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// The digit is the field's age in the history, 0 being the newest; a is line i and b the line
// below it.
struct LineArgs {
  const std::uint8_t *p0a, *p0b, *p1a, *p1b, *p2a, *p2b, *p3a, *p3b;  // lines i and i+1
  std::uint8_t* counter;  // counter line i
  std::uint8_t* out;
};

// Pixels [from, to) of one interpolated line; from and to are even.
void InterpScalar(const LineArgs& L, int from, int to) {
  // Both pixels of a pair share one stillness decision, which is why the range has to be even.
  for (int x = from; x < to; x += 2) {
    const std::uint8_t* a[4] = {L.p0a, L.p1a, L.p2a, L.p3a};
    const std::uint8_t* b[4] = {L.p0b, L.p1b, L.p2b, L.p3b};
    unsigned s[4], t = 0;
    for (int k = 0; k < 4; ++k) {
      s[k] = a[k][x] + a[k][x + 1] + b[k][x] + b[k][x + 1];
      // Texture is the vertical plus the horizontal step at the block's top left pixel; the
      // largest of the four fields counts.
      unsigned tk = AbsDiff(a[k][x], b[k][x]) + AbsDiff(a[k][x], a[k][x + 1]);
      if (tk > t) t = tk;
    }
    // Compares fields of the same parity, P0 with P2 and P1 with P3, since they cover the same
    // picture lines. Opposite parities would differ even in a still picture.
    unsigned m0 = AbsDiff(s[0], s[2]), m1 = AbsDiff(s[1], s[3]);
    unsigned m = m0 > m1 ? m0 : m1;
    // Detailed blocks tolerate a larger change than flat ones. With t = 44 a change of 40 already
    // counts as motion; with t = 45 a change of 129 is still.
    bool still = m < (t < 45 ? 40u : 130u);
    for (int px = x; px < x + 2; ++px) {
      // c is the count before this frame. A block that stays still from a count of 0 sees 0, 1, 2,
      // then 3, so weaving starts at the fourth still frame in a row, and one moving frame sends
      // it back to 0.
      unsigned c = still ? L.counter[px] : 0;
      L.counter[px] = static_cast<std::uint8_t>(still && c < 3 ? c + 1 : c);
      if (c == 3) {
        L.out[px] = Avg(L.p0a[px], L.p2a[px]);
        continue;
      }
      const std::uint8_t *pa = L.p1a, *pb = L.p1b;
      unsigned dv = AbsDiff(pb[px], pa[px]);
      // d1 runs from lower left to upper right, d2 from lower right to upper left; ties go to the
      // vertical. With 10, 10, 200 above and 200, 200, 200 below, dv is 190 and d1 is 0, so the
      // pixel becomes 200.
      unsigned d1 = AbsDiff(pb[px - 1], pa[px + 1]);
      unsigned d2 = AbsDiff(pb[px + 1], pa[px - 1]);
      if (dv <= d1 && dv <= d2)
        L.out[px] = Avg(pa[px], pb[px]);
      else if (d1 <= d2)
        L.out[px] = Avg(pa[px + 1], pb[px - 1]);
      else
        L.out[px] = Avg(pa[px - 1], pb[px + 1]);
    }
  }
}

#ifdef DEINT_X86
inline __m128i AbsDiff8(__m128i a, __m128i b) {
  // Saturating subtraction gives 0 in one of the two directions, so the OR keeps the true
  // distance: 7 and 10 give 0 and 3, hence 3.
  return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}
inline __m128i AbsDiff16(__m128i a, __m128i b) {
  return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}
// SSE2 compares bytes as signed, so unsigned a <= b is tested as min(a, b) == a.
inline __m128i Le8(__m128i a, __m128i b) { return _mm_cmpeq_epi8(_mm_min_epu8(a, b), a); }
// Takes x where the mask is set and y elsewhere; mask lanes must be all ones or all zeros.
inline __m128i Blend(__m128i m, __m128i x, __m128i y) {
  return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y));
}

// Block sum and texture of one plane for 8 blocks of 2x2 pixels.
inline void BlockStats(const std::uint8_t* a, const std::uint8_t* b, __m128i* s, __m128i* t) {
  // Splits even and odd pixels into 16-bit lanes, one lane per 2x2 block. A block sum is at most 4
  // * 255 = 1020, so the signed 16-bit compares and maxima in InterpSse2 are exact.
  const __m128i lowMask = _mm_set1_epi16(0x00FF);
  __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  __m128i aEven = _mm_and_si128(ra, lowMask), aOdd = _mm_srli_epi16(ra, 8);
  __m128i bEven = _mm_and_si128(rb, lowMask), bOdd = _mm_srli_epi16(rb, 8);
  *s = _mm_add_epi16(_mm_add_epi16(aEven, aOdd), _mm_add_epi16(bEven, bOdd));
  *t = _mm_add_epi16(AbsDiff16(aEven, bEven), AbsDiff16(aEven, aOdd));
}

// 16 pixels at a time; the remainder goes to the scalar loop.
void InterpSse2(const LineArgs& L, int from, int to) {
  int x = from;
  for (; x + 16 <= to; x += 16) {
    __m128i s0, s1, s2, s3, t0, t1, t2, t3;
    BlockStats(L.p0a + x, L.p0b + x, &s0, &t0);
    BlockStats(L.p1a + x, L.p1b + x, &s1, &t1);
    BlockStats(L.p2a + x, L.p2b + x, &s2, &t2);
    BlockStats(L.p3a + x, L.p3b + x, &s3, &t3);
    __m128i m = _mm_max_epi16(AbsDiff16(s0, s2), AbsDiff16(s1, s3));
    __m128i t = _mm_max_epi16(_mm_max_epi16(t0, t1), _mm_max_epi16(t2, t3));
    __m128i smooth = _mm_cmplt_epi16(t, _mm_set1_epi16(45));
    __m128i thr = Blend(smooth, _mm_set1_epi16(40), _mm_set1_epi16(130));
    __m128i still = _mm_cmplt_epi16(m, thr);  // whole 16-bit lane: both pixels of a block

    auto* cp = reinterpret_cast<__m128i*>(L.counter + x);
    // The mask zeroes the counters of moving blocks in the same step that loads them.
    __m128i c = _mm_and_si128(still, _mm_loadu_si128(cp));
    // Counters stop at 3, so the signed byte compare is valid here.
    __m128i inc = _mm_and_si128(_mm_and_si128(still, _mm_cmplt_epi8(c, _mm_set1_epi8(3))),
                                _mm_set1_epi8(1));
    _mm_storeu_si128(cp, _mm_add_epi8(c, inc));
    // Tests the count from before the increment, as the scalar loop does.
    __m128i weave = _mm_cmpeq_epi8(c, _mm_set1_epi8(3));

    auto ld = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i woven = _mm_avg_epu8(ld(L.p0a + x), ld(L.p2a + x));
    // The loads shifted by one pixel reach outside the line at its ends; on the first and last
    // lines they depend on the slack in Plane.
    __m128i a = ld(L.p1a + x), am = ld(L.p1a + x - 1), ap = ld(L.p1a + x + 1);
    __m128i b = ld(L.p1b + x), bm = ld(L.p1b + x - 1), bp = ld(L.p1b + x + 1);
    __m128i dv = AbsDiff8(b, a), d1 = AbsDiff8(bm, ap), d2 = AbsDiff8(bp, am);
    __m128i useV = _mm_and_si128(Le8(dv, d1), Le8(dv, d2));
    __m128i diag = Blend(Le8(d1, d2), _mm_avg_epu8(ap, bm), _mm_avg_epu8(am, bp));
    __m128i interp = Blend(useV, _mm_avg_epu8(a, b), diag);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(L.out + x), Blend(weave, woven, interp));
  }
  if (x < to) InterpScalar(L, x, to);
}
#endif

}  // namespace

struct deint_ctx {
  int width = 0, fieldHeight = 0, yStride = 0, uvStride = 0, outYPitch = 0, outUvPitch = 0;
  Plane hist[4];  // hist[order[0]] is P0
  int order[4] = {0, 1, 2, 3};
  Plane counter, storeU, storeV;
  void (*interp)(const LineArgs&, int, int) = InterpScalar;

  // Line of the field that is k steps old. Going through order lets the history advance without
  // moving pixels.
  const std::uint8_t* P(int k, int line) const {
    return hist[order[k]].p + static_cast<std::ptrdiff_t>(line) * yStride;
  }
};

bool deint_have_sse2() {
#ifdef DEINT_X86
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

int deint_set_impl(deint_handle h, int impl) {
  if (!h) return -3;
  if (impl == DEINT_IMPL_SCALAR) {
    h->interp = InterpScalar;
    return 0;
  }
#ifdef DEINT_X86
  if (impl == DEINT_IMPL_SSE2 && deint_have_sse2()) {
    h->interp = InterpSse2;
    return 0;
  }
#endif
  // The loop selected before stays in use.
  return -1;
}

int deint_create(deint_handle* out, int width, int fieldHeight, int yStride, int uvStride,
                 int outYPitch, int outUvPitch) {
  if (!out) return -3;
  *out = nullptr;
  if (width < 128 || fieldHeight < 4 || yStride < width || uvStride < width / 2 ||
      outYPitch < width || outUvPitch < width / 2)
    return -2;
  auto* h = new (std::nothrow) deint_ctx;
  if (!h) return -1;
  h->width = width;
  h->fieldHeight = fieldHeight;
  h->yStride = yStride;
  h->uvStride = uvStride;
  h->outYPitch = outYPitch;
  h->outUvPitch = outUvPitch;
  // Planes keep the field's own strides, so one offset serves both source and copy.
  const std::size_t lumaBytes = static_cast<std::size_t>(fieldHeight) * yStride;
  const std::size_t chromaBytes = static_cast<std::size_t>(fieldHeight / 2) * uvStride;
  bool ok = h->counter.Alloc(lumaBytes, 0) && h->storeU.Alloc(chromaBytes, 128) &&
            h->storeV.Alloc(chromaBytes, 128);
  // After a failure the remaining planes are not allocated. Deleting the context then frees the
  // ones that were, as free accepts a null base.
  for (Plane& p : h->hist) ok = ok && p.Alloc(lumaBytes, 128);
  if (!ok) {
    delete h;
    return -1;
  }
  // The result may be ignored: where SSE2 is missing, interp keeps its scalar default.
  deint_set_impl(h, DEINT_IMPL_SSE2);
  *out = h;
  return 0;
}

int deint_process(deint_handle h, std::uint8_t* frameY, std::uint8_t* frameU, std::uint8_t* frameV,
                  const std::uint8_t* fieldY, const std::uint8_t* fieldU, const std::uint8_t* fieldV,
                  int structure) {
  if (!h || !fieldY || !frameY || !frameU || !frameV) return -3;
  if (structure != DEINT_FIRST_FIELD && structure != DEINT_SECOND_FIELD) return -4;
  // Chroma is needed with the first field alone; the second field's frame takes it from storeU and
  // storeV.
  if (structure == DEINT_FIRST_FIELD && (!fieldU || !fieldV)) return -3;
  const int W = h->width, F = h->fieldHeight;

  std::uint8_t* p0 = h->hist[h->order[0]].p;
  for (int i = 0; i < F; ++i)
    std::memcpy(p0 + static_cast<std::ptrdiff_t>(i) * h->yStride, fieldY + static_cast<std::ptrdiff_t>(i) * h->yStride,
                static_cast<std::size_t>(W));

  if (structure == DEINT_FIRST_FIELD) {
    for (int j = 0; j < F / 2; ++j) {
      std::ptrdiff_t o = static_cast<std::ptrdiff_t>(j) * h->uvStride;
      std::memcpy(h->storeU.p + o, fieldU + o, static_cast<std::size_t>(W / 2));
      std::memcpy(h->storeV.p + o, fieldV + o, static_cast<std::size_t>(W / 2));
    }
  } else {
    auto outY = [&](int line) { return frameY + static_cast<std::ptrdiff_t>(line) * h->outYPitch; };
    for (int j = 0; j < F / 2; ++j) {
      std::ptrdiff_t src = static_cast<std::ptrdiff_t>(j) * h->uvStride;
      for (int k = 0; k < 2; ++k) {
        std::ptrdiff_t dst = static_cast<std::ptrdiff_t>(2 * j + k) * h->outUvPitch;
        std::memcpy(frameU + dst, h->storeU.p + src, static_cast<std::size_t>(W / 2));
        std::memcpy(frameV + dst, h->storeV.p + src, static_cast<std::size_t>(W / 2));
      }
    }
    std::memcpy(outY(0), h->P(1, 0), static_cast<std::size_t>(W));
    std::memcpy(outY(1), h->P(1, 0), static_cast<std::size_t>(W));
    std::memcpy(outY(2 * F - 2), h->P(1, F - 1), static_cast<std::size_t>(W));
    std::memcpy(outY(2 * F - 1), h->P(1, F - 1), static_cast<std::size_t>(W));
    const int span = W / 8 * 8;
    for (int i = 1; i <= F - 2; ++i) {
      std::memcpy(outY(2 * i), h->P(1, i), static_cast<std::size_t>(W));
      LineArgs L{h->P(0, i), h->P(0, i + 1), h->P(1, i), h->P(1, i + 1),
                 h->P(2, i), h->P(2, i + 1), h->P(3, i), h->P(3, i + 1),
                 h->counter.p + static_cast<std::ptrdiff_t>(i) * h->yStride, outY(2 * i + 1)};
      h->interp(L, 0, span);
      // The outermost pixels have no neighbour on one side: keep the field's.
      std::uint8_t* o = outY(2 * i + 1);
      const std::uint8_t* a = h->P(1, i);
      o[0] = a[0];
      o[1] = a[1];
      o[W - 2] = a[W - 2];
      o[W - 1] = a[W - 1];
    }
  }
  // The newest field becomes P1; the oldest plane takes the next field.
  int oldest = h->order[3];
  // The order 0, 1, 2, 3 becomes 3, 0, 1, 2. This has to come after the frame is written, because
  // P() looks fields up through order.
  h->order[3] = h->order[2];
  h->order[2] = h->order[1];
  h->order[1] = h->order[0];
  h->order[0] = oldest;
  return 0;
}

int deint_release(deint_handle h) {
  if (!h) return -3;
  delete h;
  return 0;
}

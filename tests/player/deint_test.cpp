#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deint.h"

namespace {

using Plane = std::vector<std::uint8_t>;

// A deinterlacer with its input fields and output frame, strides = width.
struct Rig {
  Rig(int w, int f, int impl = -1) : W(w), F(f), y(static_cast<std::size_t>(w) * 2 * f), u(static_cast<std::size_t>(w / 2) * f), v(u.size()) {
    EXPECT_EQ(deint_create(&h, w, f, w, w / 2, w, w / 2), 0);
    if (impl >= 0) {
      EXPECT_EQ(deint_set_impl(h, impl), 0);
    }
  }
  ~Rig() { deint_release(h); }
  // Feeds a field pair; returns the result of the second call.
  int Pair(const Plane& y1, const Plane& c1, const Plane& y2, const Plane& c2) {
    EXPECT_EQ(deint_process(h, y.data(), u.data(), v.data(), y1.data(), c1.data(), c1.data(), 1), 0);
    return deint_process(h, y.data(), u.data(), v.data(), y2.data(), c2.data(), c2.data(), 2);
  }
  const std::uint8_t* Line(int n) const { return &y[static_cast<std::size_t>(n) * W]; }
  int W, F;
  deint_handle h = nullptr;
  Plane y, u, v;
};

Plane Flat(int w, int h, std::uint8_t value) { return Plane(static_cast<std::size_t>(w) * h, value); }

TEST(Deinterlacer, CreateChecksGeometry) {
  struct Case {
    const char* what;
    int w, f, ys, uvs, oy, ouv, rc;
  } cases[] = {
      {"good", 720, 288, 736, 368, 720, 360, 0},
      {"smallest", 128, 4, 128, 64, 128, 64, 0},
      {"width 120", 120, 288, 120, 60, 120, 60, -2},
      {"field height 3", 720, 3, 720, 360, 720, 360, -2},
      {"Y stride below width", 720, 288, 704, 360, 720, 360, -2},
      {"U/V stride below half width", 720, 288, 720, 359, 720, 360, -2},
      {"output Y pitch below width", 720, 288, 720, 360, 719, 360, -2},
      {"output U/V pitch below half width", 720, 288, 720, 360, 720, 359, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deint_handle h = reinterpret_cast<deint_handle>(1);
    EXPECT_EQ(deint_create(&h, c.w, c.f, c.ys, c.uvs, c.oy, c.ouv), c.rc);
    EXPECT_EQ(h == nullptr, c.rc != 0);
    if (h) {
      EXPECT_EQ(deint_release(h), 0);
    }
  }
  EXPECT_EQ(deint_create(nullptr, 720, 288, 720, 360, 720, 360), -3);
  EXPECT_EQ(deint_release(nullptr), -3);
}

TEST(Deinterlacer, ProcessChecksArguments) {
  Rig r(128, 8);
  Plane f = Flat(128, 8, 50), c = Flat(64, 4, 90);
  std::uint8_t *Y = r.y.data(), *U = r.u.data(), *V = r.v.data();
  EXPECT_EQ(deint_process(r.h, Y, U, V, f.data(), c.data(), c.data(), 3), -4);
  EXPECT_EQ(deint_process(r.h, Y, U, V, f.data(), c.data(), c.data(), 0), -4);
  EXPECT_EQ(deint_process(r.h, Y, U, V, nullptr, c.data(), c.data(), 1), -3);
  EXPECT_EQ(deint_process(r.h, nullptr, U, V, f.data(), c.data(), c.data(), 2), -3);
  EXPECT_EQ(deint_process(r.h, Y, U, nullptr, f.data(), c.data(), c.data(), 2), -3);
  EXPECT_EQ(deint_process(r.h, Y, U, V, f.data(), nullptr, c.data(), 1), -3);
  EXPECT_EQ(deint_process(nullptr, Y, U, V, f.data(), c.data(), c.data(), 1), -3);
}

// Even lines are the first field; the outer line pairs repeat its first
// and last line; chroma is the first field's, each line twice.
TEST(Deinterlacer, FrameLayoutAndChroma) {
  const int W = 128, F = 8;
  Rig r(W, F);
  Plane top(static_cast<std::size_t>(W) * F), bottom = Flat(W, F, 7), ct(static_cast<std::size_t>(W / 2) * (F / 2));
  for (int i = 0; i < F; ++i) std::memset(&top[static_cast<std::size_t>(i) * W], 10 + 20 * i, W);
  for (int j = 0; j < F / 2; ++j) std::memset(&ct[static_cast<std::size_t>(j) * W / 2], 100 + j, W / 2);
  ASSERT_EQ(r.Pair(top, ct, bottom, Flat(W / 2, F / 2, 1)), 0);
  for (int x = 0; x < W; ++x) {
    ASSERT_EQ(r.Line(0)[x], 10);
    ASSERT_EQ(r.Line(1)[x], 10);
    for (int i = 1; i < F - 1; ++i) ASSERT_EQ(r.Line(2 * i)[x], 10 + 20 * i);
    ASSERT_EQ(r.Line(2 * F - 2)[x], 10 + 20 * (F - 1));
    ASSERT_EQ(r.Line(2 * F - 1)[x], 10 + 20 * (F - 1));
  }
  for (int line = 0; line < F; ++line)
    for (int x = 0; x < W / 2; ++x) {
      ASSERT_EQ(r.u[static_cast<std::size_t>(line) * W / 2 + x], 100 + line / 2);
      ASSERT_EQ(r.v[static_cast<std::size_t>(line) * W / 2 + x], 100 + line / 2);
    }
}

// A still picture: the second field's own lines are woven in once every
// block has been still for three frames. A picture close to the grey start
// counts as still from its first frame (woven from the fourth), a picture
// far from it from its second frame (woven from the fifth).
TEST(Deinterlacer, StillPictureIsWovenAfterThreeStillFrames) {
  struct Case {
    std::uint8_t first, second;
    int firstWovenFrame;
  } cases[] = {{128, 130, 4}, {60, 70, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fields " << int{c.first} << "/" << int{c.second});
    Rig r(160, 16);
    Plane f1 = Flat(160, 16, c.first), f2 = Flat(160, 16, c.second), ch = Flat(80, 8, 128);
    for (int frame = 1; frame <= 6; ++frame) {
      ASSERT_EQ(r.Pair(f1, ch, f2, ch), 0);
      const std::uint8_t want = frame >= c.firstWovenFrame ? c.second : c.first;
      for (int i = 1; i < 15; ++i)
        for (int x = 0; x < 160; ++x)
          ASSERT_EQ(r.Line(2 * i + 1)[x], x < 2 || x >= 158 ? c.first : want)
              << "frame " << frame << " line " << 2 * i + 1 << " x " << x;
    }
  }
}

// Where the picture moves, odd lines follow the first field's edges along
// the direction of the smallest difference, not straight down.
TEST(Deinterlacer, MovingEdgeIsInterpolatedAlongItsDirection) {
  const int W = 128, F = 8;
  for (int slope : {-2, 2}) {
    SCOPED_TRACE(slope);
    Rig r(W, F);
    // Each field line i is dark left of 60 + slope * i and bright from there.
    Plane top(static_cast<std::size_t>(W) * F);
    for (int i = 0; i < F; ++i)
      for (int x = 0; x < W; ++x) top[static_cast<std::size_t>(i) * W + x] = x < 60 + slope * i ? 20 : 220;
    Plane ch = Flat(W / 2, F / 2, 128);
    ASSERT_EQ(r.Pair(top, ch, Flat(W, F, 20), ch), 0);  // against grey history: motion
    for (int i = 2; i < F - 2; ++i) {
      const int a = 60 + slope * i, b = 60 + slope * (i + 1);
      const std::uint8_t* line = r.Line(2 * i + 1);
      // Midway between the edge in line i and in line i + 1.
      const int mid = (a + b) / 2;
      EXPECT_EQ(line[mid - 3], 20);
      EXPECT_EQ(line[mid + 2], 220);
      // Straight down, between the two edges, the lines disagree: a purely
      // vertical average would give 120 there.
      EXPECT_NE(line[std::min(a, b)], 120);
      EXPECT_NE(line[std::max(a, b) - 1], 120);
    }
  }
}

// The SSE2 loop gives the same frames as the plain one, for a moving
// picture over still texture, at widths with and without a partial group.
TEST(Deinterlacer, Sse2EqualsScalar) {
  if (!deint_have_sse2()) GTEST_SKIP() << "no SSE2";
  for (int W : {720, 136, 200}) {
    SCOPED_TRACE(W);
    const int F = 24;
    Rig scalar(W, F, DEINT_IMPL_SCALAR), simd(W, F, DEINT_IMPL_SSE2);
    std::uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, static_cast<std::uint8_t>(seed >> 16); };
    Plane still(static_cast<std::size_t>(W) * F);
    for (auto& b : still) b = rnd();
    for (int frame = 0; frame < 9; ++frame) {
      Plane fields[2] = {still, still}, chroma = Flat(W / 2, F / 2, 0);
      for (auto& b : chroma) b = rnd();
      for (auto& fl : fields) {
        // Noise in a moving band, small wobble on a smooth strip, rest still.
        for (int i = 0; i < F; ++i)
          for (int x = 0; x < W; ++x) {
            std::uint8_t& p = fl[static_cast<std::size_t>(i) * W + x];
            if (x >= frame * 13 % W && x < frame * 13 % W + 40) p = rnd();
            if (i > F / 2) p = static_cast<std::uint8_t>(100 + (x % 8) + (rnd() & 7));
          }
      }
      ASSERT_EQ(scalar.Pair(fields[0], chroma, fields[1], chroma), 0);
      ASSERT_EQ(simd.Pair(fields[0], chroma, fields[1], chroma), 0);
      ASSERT_EQ(scalar.y, simd.y) << "frame " << frame;
      ASSERT_EQ(scalar.u, simd.u);
    }
  }
}

}  // namespace

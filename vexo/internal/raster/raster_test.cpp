#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

#include "vexo/base/scope.h"
#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/pixels.h"
#include "vexo/internal/raster/scenes_test.h"

namespace vexo::raster {
namespace {

using scene::Color;
using testing::At;
using scene::Kind;
using scene::Op;
using scene::Paint;

Op fillOp(Rect r, Color c, float radius = 0) {
  Op o;
  o.Rect = r;
  o.Color = c;
  o.Radii = {radius, radius, radius, radius};
  return o;
}

// A picture's texels in src drawn over r.
Op imageOp(std::shared_ptr<scene::Image> pic, Rect r, Rect src) {
  Op o;
  o.Kind = Kind::Image;
  o.Image = std::move(pic);
  o.Rect = r;
  o.Src = src;
  return o;
}

// A rounded rectangle clip around the ops pushed until popClip.
void pushClip(scene::Scene& s, Rect r, float radius) {
  Op o = fillOp(r, {}, radius);
  o.Kind = Kind::PushClip;
  s.Ops.push_back(o);
}

void popClip(scene::Scene& s) {
  Op o;
  o.Kind = Kind::PopClip;
  s.Ops.push_back(o);
}

std::shared_ptr<scene::Scene> newScene(int64_t w, int64_t h, Color clear = {0, 0, 0, 0}) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(w, h, clear);
  return s;
}

std::shared_ptr<Image> once(const scene::Scene& s) {
  auto img = NewImage(s.Width, s.Height);
  Render(*img, s);
  return img;
}

// n rounded fills of random places, sizes and colours over a w x h scene, some translucent.
std::shared_ptr<scene::Scene> scatteredFills(uint32_t seed, int64_t w, int64_t h, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> X(-20, float(w)), Y(-20, float(h)), S(2, 300);
  auto s = newScene(w, h, {240, 240, 240, 255});
  for (int i = 0; i < n; ++i) {
    s->Ops.push_back(fillOp({X(rng), Y(rng), S(rng), S(rng)},
                            {uint8_t(rng()), uint8_t(rng()), 90, uint8_t(128 + rng() % 128)},
                            float(rng() % 20)));
  }
  return s;
}

// Primitives ------------------------------------------------------------------------------

// Frame memory in huge pages where the system has them: a frame's worth, and sizes about the
// page's, are zeroed, writable to their last byte and given back once.
TEST(Pixels, FrameSizedMemoryIsZeroedAndWholeEitherWay) {
  for (size_t n : {size_t(1), hugePageBytes - 1, hugePageBytes, hugePageBytes + 4096,
                   size_t(4) * 3840 * 2160}) {
    SCOPED_TRACE(n);
    pixels p(n);
    ASSERT_NE(p.data(), nullptr);
    ASSERT_GE(p.size(), n);
    EXPECT_TRUE(std::all_of(p.data(), p.data() + n, [](uint8_t b) { return b == 0; }));
    std::fill(p.data(), p.data() + n, uint8_t(0xA5));
    EXPECT_EQ(p.data()[n - 1], 0xA5);
    p.free();
    EXPECT_EQ(p.data(), nullptr);
    EXPECT_EQ(p.size(), 0u);
  }
}

TEST(Blend, SpanAndPixel) {
  uint8_t row[16] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40};
  blendSpan(row, 0, 3, 1, 1, 0.5f, 0.25f, 1);
  EXPECT_EQ(row[0], to8(0.25f));
  EXPECT_EQ(row[1], to8(0.5f));
  EXPECT_EQ(row[2], 255);
  EXPECT_EQ(row[11], 255);
  EXPECT_EQ(row[12], 10);  // past the span
  uint8_t p[4] = {1, 2, 3, 4};
  blend(p, 0, 1, 1, 1, 1);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[3], 4);
  // Translucent spans blend in integers: 50% white over black.
  uint8_t q[4] = {0, 0, 0, 255};
  blendSpan(q, 0, 1, 0.5f, 1, 1, 1, 1);
  EXPECT_EQ(q[0], 128);
  EXPECT_EQ(q[3], 255);
}

TEST(Blend, WideEqualsPerChannel) {
  // Every coverage step of a corner's edge, over pixels and colours that reach the rounding
  // of each channel, the opaque shortcut and nothing at all.
  const float colours[][4] = {{1, 1, 0.98f, 1},     {0.78f, 0.8f, 0.82f, 1},
                              {0.2f, 0.5f, 0.7f, 0.6f}, {0, 0, 0, 0},
                              {0.5f, 0.25f, 1, 1},    {0.003f, 0.9f, 0.4f, 0.99f}};
  const uint8_t below[][4] = {{242, 238, 236, 255}, {0, 0, 0, 0}, {255, 255, 255, 255},
                              {13, 200, 77, 128},   {1, 254, 127, 3}};
  for (const auto& c : colours) {
    const RGBAf col{c[0], c[1], c[2], c[3]};
    for (const auto& q : below) {
      for (int i = -2; i <= 1026; ++i) {
        const float cov = i / 1024.0f;
        uint8_t want[4], got[4];
        std::memcpy(want, q, 4);
        std::memcpy(got, q, 4);
        blend(want, cov, col);
        blendWide(got, cov, col);
        ASSERT_EQ(std::memcmp(want, got, 4), 0) << "coverage " << cov << " colour " << c[0];
      }
    }
  }
}

TEST(Blend, SpansEqualTheScalarFormInEveryByte) {
  // Every length to 40 from odd and even columns, at the alphas where the rounding and the
  // opaque shortcut turn, with the wide kernels and without; bytes outside the span stay.
  std::mt19937 rng{5};
  for (bool wide : {true, false}) {
    useWideKernels(wide);
    base::ScopeExit restore([] { useWideKernels(true); });
    for (int alpha : {0, 1, 254, 255}) {
      for (float c : {1.0f, 0.5f}) {
        for (int64_t x0 : {0, 1, 3, 6}) {
          for (int64_t n = 0; n <= 40; ++n) {
            const float r = float(rng() % 256) / 255, g = float(rng() % 256) / 255,
                        b = float(rng() % 256) / 255, a = float(alpha) / 255;
            std::vector<uint8_t> row(4 * 48);
            for (uint8_t& v : row) v = rng() % 4 == 0 ? 255 : uint8_t(rng());
            std::vector<uint8_t> want = row;
            const uint8_t src[4] = {to8(b * c), to8(g * c), to8(r * c),
                                    a * c >= 1 ? uint8_t(255) : to8(a * c)};
            for (int64_t x = x0; a * c > 0 && x < x0 + n; ++x) {
              for (size_t k = 0; k < 4; ++k) {
                uint8_t& v = want[size_t(4 * x) + k];
                v = src[3] == 255 ? src[k]
                                  : uint8_t(std::min<uint32_t>(
                                        255, div255(v * (255u - src[3])) + src[k]));
              }
            }
            blendSpan(row.data(), x0, x0 + n, c, r, g, b, a);
            ASSERT_EQ(row, want) << wide << " alpha " << alpha << " c " << c << " from " << x0
                                 << " n " << n;
          }
        }
      }
    }
  }
}

TEST(Blend, FillPixelsWritesTheSpanAndNothingElse) {
  // Long spans take the aligned wide stores: every length around their steps, from every
  // byte offset, pixel-aligned or not.
  const uint8_t px[4] = {1, 2, 3, 4};
  std::vector<int64_t> lengths;
  for (int64_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (int64_t n : {63, 64, 65, 301}) lengths.push_back(n);
  for (bool wide : {true, false}) {
    useWideKernels(wide);
    base::ScopeExit restore([] { useWideKernels(true); });
    for (int64_t off = 0; off < 36; ++off) {
      for (int64_t n : lengths) {
        std::vector<uint8_t> buf(size_t(4 * n + 80), 0xEE);
        fillPixels(buf.data() + off, n, px);
        for (int64_t i = 0; i < int64_t(buf.size()); ++i) {
          const bool in = i >= off && i < off + 4 * n;
          ASSERT_EQ(buf[size_t(i)], in ? px[(i - off) % 4] : 0xEE)
              << wide << " offset " << off << " n " << n << " byte " << i;
        }
      }
    }
  }
}

TEST(Blend, MaskMixPerChannelIsExact) {
  // Every source byte, mask byte and pixel byte: B and R from one lane, G and alpha from the
  // other, against the byte-by-byte formula.
  for (uint32_t src = 0; src < 256; ++src) {
    uint32_t sbr = src | src << 16, sga = src | 255u << 16;
    for (uint32_t m = 1; m < 255; ++m) {
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t alpha = 255 - b;
        uint32_t q = b | b << 8 | b << 16 | alpha << 24;
        uint32_t got = mixMask(q, sbr, sga, m);
        uint32_t f = 255 - m;
        uint32_t want = div255(src * m + b * f);
        uint32_t wantA = std::min<uint32_t>(255, m + div255(f * alpha));
        if ((got & 0xFF) != want || (got >> 8 & 0xFF) != want || (got >> 16 & 0xFF) != want ||
            got >> 24 != wantA) {
          FAIL() << src << " " << m << " " << b;
        }
      }
    }
  }
}

TEST(Blend, MaskRowsMixEveryByteAsMaskMix) {
  // Every colour byte, mask byte and pixel byte through the row kernels, with the wide ones
  // and without: row m has mask bytes m, column b pixel bytes b (alpha 255 − b), so that the
  // ends of every range meet in every lane.
  std::vector<uint8_t> mask(256 * 256), pix(256 * 256 * 4), want(pix.size());
  for (size_t m = 0; m < 256; ++m) std::fill_n(mask.begin() + long(m * 256), 256, uint8_t(m));
  for (uint32_t src = 0; src < 256; ++src) {
    const scene::Color c{uint8_t(src), uint8_t(255 - src), uint8_t(src * 7), 255};
    const uint32_t sbr = c.B | uint32_t(c.R) << 16, sga = c.G | 255u << 16;
    for (uint32_t m = 0; m < 256; ++m) {
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t q = mixMask(b | b << 8 | b << 16 | (255 - b) << 24, sbr, sga, m);
        std::memcpy(&want[size_t(m * 256 + b) * 4], &q, 4);
      }
    }
    for (bool wide : {true, false}) {
      useWideKernels(wide);
      base::ScopeExit restore([] { useWideKernels(true); });
      for (size_t i = 0; i < 256 * 256; ++i) {
        const uint8_t b = uint8_t(i % 256), px[4] = {b, b, b, uint8_t(255 - b)};
        std::memcpy(&pix[i * 4], px, 4);
      }
      maskRows(pix.data(), 256 * 4, mask.data(), 256, 256, 256, 256, c);
      ASSERT_EQ(pix, want) << "colour " << src << ", wide " << wide;
    }
  }
}

TEST(Blend, MaskSpanEqualsMaskMixPerPixel) {
  // Spans of every length up to four groups of four, starting at every offset, with runs of
  // 0 and of 255 in the mask between arbitrary bytes.
  // With the wide kernels and without, where the processor has them.
  std::mt19937 rng{11};
  for (int round = 0; round < 800; ++round) {
    useWideKernels(round % 2 == 0);
    base::ScopeExit wide([] { useWideKernels(true); });
    scene::Color c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
    std::vector<uint8_t> mask(20), pix(80);
    for (size_t i = 0; i < mask.size(); ++i) {
      int pick = int(rng() % 3);
      mask[i] = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(rng());
      if (rng() % 5 == 0) std::fill(mask.begin() + long(i & ~size_t(3)), mask.begin() + long(i), mask[i]);
    }
    for (uint8_t& b : pix) b = uint8_t(rng());
    int64_t from = int64_t(rng() % 4), n = int64_t(rng() % 17);
    std::vector<uint8_t> want = pix;
    uint32_t sbr = c.B | uint32_t(c.R) << 16, sga = c.G | 255u << 16;
    for (int64_t x = from; x < from + n; ++x) {
      uint32_t q;
      std::memcpy(&q, &want[size_t(4 * x)], 4);
      q = mixMask(q, sbr, sga, mask[size_t(x)]);
      std::memcpy(&want[size_t(4 * x)], &q, 4);
    }
    // The pixels after the span, which it may rewrite, and the mask bytes after it must
    // change nothing.
    int64_t room = rng() % 2 ? n : 20 - from;
    maskSpan(pix.data() + 4 * from, mask.data() + from, n, room, c);
    ASSERT_EQ(pix, want) << round;
  }
}

TEST(Shape, CoverageAndSpans) {
  shape s = newShape({10, 10, 20, 10}, {4, 4, 4, 4});
  EXPECT_EQ(coverage(s, 20.5f, 15.5f), 1);
  EXPECT_EQ(coverage(s, 5.5f, 15.5f), 0);
  EXPECT_LT(coverage(s, 10.5f, 10.5f), 0.5f);
  // Centre line takes the right-hand corner's radius.
  shape t = newShape({0, 0, 10, 10}, {0, 5, 5, 0});
  EXPECT_LT(coverage(t, 9.9f, 0.1f), 0.5f);
  EXPECT_EQ(solidSpan(s, 9.5f, 10.5f), (std::pair<int64_t, int64_t>{0, 0}));
  shape plain = newShape({2.5f, 0, 10, 10}, {0, 0, 0, 0});
  EXPECT_EQ(solidSpan(plain, 3, 4), (std::pair<int64_t, int64_t>{3, 12}));
  // All radii zero and continuous: plain corners.
  shape c = newShape({0, 0, 10, 10}, scene::Corners({0, 0, 10, 10}, {0, 0, 0, 0}, true));
  EXPECT_FALSE(c.continuous);
  EXPECT_EQ(coverage(c, 0.5f, 0.5f), 1);
  shape cc = newShape({0, 0, 40, 40}, scene::Corners({0, 0, 40, 40}, {10, 10, 10, 10}, true));
  EXPECT_TRUE(cc.continuous);
  EXPECT_EQ(coverage(cc, 20.5f, 20.5f), 1);
  EXPECT_EQ(coverage(cc, 0.5f, 0.5f), 0);
  auto [l, r] = solidSpan(cc, 0, 1);
  EXPECT_GT(l, 10);
  EXPECT_LT(r, 30);
}

// Rounded rectangles whose rows the fill's shortcuts must get exactly right.
const std::array<float, 4> rowRadii[] = {{0, 0, 0, 0}, {6, 6, 6, 6}, {0, 11.5f, 3, 0},
                                         {40, 40, 40, 40}, {0.25f, 0.5f, 0.75f, 1}};
const Rect rowRects[] = {{3, 2, 50, 30}, {3.3f, 2.5f, 50.4f, 30.2f}, {1000.7f, -300.1f, 8, 90}};

TEST(Shape, StraightRowsHaveTheirSolidSpan) {
  for (const auto& rad : rowRadii) {
    for (const Rect& r : rowRects) {
      shape s = newShape(r, scene::Corners(r, rad, false));
      straightRows st = straightOf(s);
      for (int64_t y = st.first; y < st.end; ++y) {
        ASSERT_EQ(solidSpan(s, float(y), float(y + 1)), st.span) << r.X << " radius " << rad[0] << " row " << y;
      }
      // Rows only a corner's radius and two more short of the height.
      float corners = std::max(rad[0], rad[1]) + std::max(rad[2], rad[3]);
      EXPECT_GE(st.end - st.first, int64_t(std::min(r.H, 1e6f) - corners) - 4) << r.X;
    }
  }
  shape cont = newShape({0, 0, 40, 40}, scene::Corners({0, 0, 40, 40}, {10, 10, 10, 10}, true));
  EXPECT_EQ(straightOf(cont).end, 0);
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(straightOf(newShape({0, nan, 40, 40}, {1, 1, 1, 1})).end, 0);
  EXPECT_EQ(straightOf(newShape({0, 0, 40, 40}, {1, nan, 1, 1})).end, 0);
}

TEST(Shape, CoverageRunsEqualCoverageToTheBit) {
  // Rows of random shapes on the grid and off it, corners with and without radii, rows through
  // the corners, the middle and outside: eight at a time as one by one.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-50, 50), size(0.5f, 80), radius(0, 30);
  for (int k = 0; k < 400; ++k) {
    Rect r{pos(rng), pos(rng), size(rng), size(rng)};
    if (k % 2) r = onGrid(r);
    scene::Radii radii{radius(rng), radius(rng), radius(rng), radius(rng)};
    for (int c = 0; c < 4; ++c) {
      if ((k >> c) % 3 == 0) radii[size_t(c)] = 0;
    }
    const shape s = newShape(r, scene::Corners(r, radii, false));
    for (float cy : {r.Y - 0.5f, r.Y + 0.5f, r.Y + 2.5f, r.Y + r.H / 2, r.Y + r.H - 1.5f,
                     std::floor(r.Y) + 0.5f, std::floor(r.Y + r.H) + 0.5f}) {
      const int64_t from = ifloor(r.X) - 3, to = iceil(r.X + r.W) + 3;
      for (bool spare : {false, true}) {
        std::vector<float> got(size_t(to - from) + 7, -1);
        coverageRun(s, from, to, cy, got.data(), spare);
        for (int64_t x = from; x < to; ++x) {
          const float want = coverage(s, float(x) + 0.5f, cy);
          ASSERT_EQ(std::bit_cast<uint32_t>(got[size_t(x - from)]),
                    std::bit_cast<uint32_t>(want))
              << "shape " << k << " x " << x << " cy " << cy;
        }
        if (!spare) {
          EXPECT_EQ(got.back(), -1);
        }
      }
    }
  }
}

TEST(Shape, LineOutsideMeansNoCoverage) {
  // A row or column found outside has coverage 0 all along, and lines more than half a pixel
  // beyond a plain edge are found outside.
  for (const auto& rad : rowRadii) {
    for (const Rect& r : rowRects) {
      shape s = newShape(r, scene::Corners(r, rad, false));
      for (bool column : {false, true}) {
        float lo = column ? r.X : r.Y, len = column ? r.W : r.H;
        float across = column ? r.Y : r.X, width = column ? r.H : r.W;
        int found = 0;
        for (float p = lo - 3; p < lo + len + 3; p += 0.125f) {
          if (!(column ? columnOutside(s, p) : rowOutside(s, p))) continue;
          ++found;
          for (float q = across - 2; q < across + width + 2; q += 0.25f) {
            float c = column ? coverage(s, p, q) : coverage(s, q, p);
            ASSERT_EQ(c, 0) << r.X << " radius " << rad[0] << " at " << p << "," << q << " column "
                            << column;
          }
        }
        auto outside = [&](float p) { return column ? columnOutside(s, p) : rowOutside(s, p); };
        EXPECT_TRUE(outside(lo - 0.6f)) << r.X << " radius " << rad[0];
        EXPECT_TRUE(outside(lo + len + 0.6f)) << r.X << " radius " << rad[0];
        EXPECT_GT(found, 30);
      }
    }
  }
  EXPECT_FALSE(rowOutside(newShape({0, 0, 10, 10}, {1, 1, 1, 1}), 0.5f));
  shape cont = newShape({0, 0, 40, 40}, scene::Corners({0, 0, 40, 40}, {10, 10, 10, 10}, true));
  EXPECT_FALSE(rowOutside(cont, -5));
  EXPECT_FALSE(columnOutside(cont, -5));
}

TEST(Shape, Contains) {
  scene::Rect r{0, 0, 10, 10};
  EXPECT_TRUE(Contains(r, {0, 0, 0, 0}, false, 0, 0));
  EXPECT_FALSE(Contains(r, {0, 0, 0, 0}, false, 10, 5));
  EXPECT_FALSE(Contains(r, {0, 0, 0, 0}, false, 5, 10));
  EXPECT_FALSE(Contains(r, {4, 4, 4, 4}, false, 0.3f, 0.3f));
  EXPECT_TRUE(Contains(r, {4, 4, 4, 4}, false, 1.5f, 1.5f));
}

TEST(Clip, PlainClipUsesDistanceRuleFillUsesBox) {
  auto s = newScene(10, 6);
  Op push;
  push.Kind = Kind::PushClip;
  push.Rect = {4.3f, 0, 0.4f, 3};
  s->Ops.push_back(push);
  s->Ops.push_back(fillOp({0, 0, 10, 3}, {255, 255, 255, 255}));
  Op pop;
  pop.Kind = Kind::PopClip;
  s->Ops.push_back(pop);
  s->Ops.push_back(fillOp({4.3f, 4, 0.4f, 1}, {255, 255, 255, 255}));
  auto img = once(*s);
  EXPECT_NEAR(At(*img, 4, 0)[3], 0.7 * 255, 1);
  EXPECT_NEAR(At(*img, 4, 4)[3], 0.4 * 255, 1);
}

// What lets the painter leave out a square clip on whole pixels around the fills it holds:
// it changes no pixel of theirs, whatever their edges, corners, borders and paint.
TEST(Clip, SquareClipOnWholePixelsTakesNothingFromFillsInside) {
  std::mt19937 rng(7);
  auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto byte = [&] { return uint8_t(std::uniform_int_distribution<int>(0, 255)(rng)); };
  const Rect clip{7, 5, 81, 57};
  for (int round = 0; round < 40; ++round) {
    std::vector<Op> fills;
    for (int k = 0; k < 12; ++k) {
      float x = u(clip.X, clip.X + clip.W - 1), y = u(clip.Y, clip.Y + clip.H - 1);
      float w = u(0, clip.X + clip.W - x), h = u(0, clip.Y + clip.H - y);
      // Some on the clip's edges, as snapped boxes are.
      if (k % 4 == 0) x = clip.X, w = clip.W;
      if (k % 4 == 1) y = clip.Y, h = clip.H;
      Op o = fillOp({x, y, w, h}, {byte(), byte(), byte(), byte()}, u(0, 9));
      if (k % 3 == 0) o.Radii[2] = 0;
      if (k % 5 == 1) {
        o.Border = {u(0, 3), u(0, 3), u(0, 3), u(0, 3)};
        o.BorderColor = {byte(), byte(), byte(), byte()};
        o.Dashed = k % 2 == 0;
      }
      if (k % 5 == 2) {
        o.Paint = Paint::Linear;
        o.Color2 = {byte(), byte(), byte(), byte()};
        o.Gradient = {x, y, x + w, y + h};
      }
      if (k % 7 == 3) o.Opacity = u(0.1f, 1);
      o.Continuous = k % 6 == 5;
      fills.push_back(o);
    }
    auto drawn = [&](bool clipped) {
      auto s = newScene(96, 72, {200, 210, 220, 255});
      s->Ops.push_back(fillOp({0, 0, 96, 72}, {40, 40, 40, 90}));
      if (clipped) pushClip(*s, clip, 0);
      s->Ops.insert(s->Ops.end(), fills.begin(), fills.end());
      if (clipped) popClip(*s);
      return once(*s);
    };
    ASSERT_TRUE(std::ranges::equal(drawn(true)->Pix, drawn(false)->Pix)) << "round " << round;
  }
}

// A grid of cells over the scene's words: columns and rows as edge pairs.
Op cellsOp(scene::Scene& s, Op cell, const std::vector<float>& cols,
           const std::vector<float>& rows) {
  auto& w = s.Words.Edit();
  cell.Kind = Kind::Cells;
  cell.Start = int32_t(w.size());
  w.push_back(uint32_t(cols.size() / 2));
  w.push_back(uint32_t(rows.size() / 2));
  for (float v : cols) w.push_back(std::bit_cast<uint32_t>(v));
  for (float v : rows) w.push_back(std::bit_cast<uint32_t>(v));
  cell.End = int32_t(w.size());
  cell.Rect = {cols.front(), rows.front(), cols.back() - cols.front(), rows.back() - rows.front()};
  return cell;
}

// Cells draw what their fills would, one member or many, with covers over some of them and
// cells cut by the bands' edges; a grid whose words do not add up draws nothing.
TEST(Cells, DrawWhatTheirFillsDraw) {
  std::vector<float> cols, rows;
  for (int k = 0; k < 24; ++k) cols.insert(cols.end(), {3.0f + 13 * k, 5.0f + 13 * k});
  for (int k = 0; k < 70; ++k) rows.insert(rows.end(), {1.0f + 9 * k, 4.0f + 9 * k});
  struct Case {
    const char* name;
    Op cell;
  };
  Op dot = fillOp({}, {90, 100, 110, 200}, 1);
  Op ringed = fillOp({}, {250, 240, 10, 255}, 0.5f);
  ringed.Border = {1, 1, 1, 1};
  ringed.BorderColor = {0, 0, 90, 160};
  Op turned = dot;
  turned.Transform = scene::Rotation(7);
  Op faded = dot;
  faded.Opacity = 0.4f;
  for (const Case& c : {Case{"dots", dot}, Case{"bordered", ringed}, Case{"turned", turned},
                        Case{"faded", faded}}) {
    SCOPED_TRACE(c.name);
    const Color paper{230, 230, 230, 255};
    auto grid = newScene(320, 640, paper), fills = newScene(320, 640, paper);
    grid->Ops.push_back(cellsOp(*grid, c.cell, cols, rows));
    scene::CellGrid::Of(*grid, grid->Ops[0])
        .Each(grid->Ops[0], scene::CellGrid::Everywhere,
              [&](const Op& cell) { fills->Ops.push_back(cell); });
    ASSERT_EQ(fills->Ops.size(), 24u * 70);
    for (auto* s : {grid.get(), fills.get()}) {
      s->Ops.push_back(fillOp({40, 37, 90, 200}, {10, 20, 30, 255}, 6));
      s->Ops.push_back(fillOp({150, 300, 100, 120}, {200, 20, 30, 120}, 4));
    }
    for (int members : {1, 3, 8}) {
      Renderer a, b;
      setMaxWorkers(a, members);
      setMaxWorkers(b, members);
      a.Render(*grid);
      b.Render(*fills);
      ASSERT_EQ(a.Image.RGBA(), b.Image.RGBA()) << members << " members";
    }
  }
  auto bare = newScene(40, 40, {230, 230, 230, 255});
  const auto want = once(*bare);
  for (int32_t cut : {0, 1, 3}) {
    SCOPED_TRACE(cut);
    auto s = newScene(40, 40, {230, 230, 230, 255});
    Op g = cellsOp(*s, dot, {3, 5, 9, 11}, {3, 5});
    g.End -= cut;  // the words end early, or hold a count of more than they have
    if (cut == 0) s->Words.Edit()[size_t(g.Start)] = 7;
    s->Ops.push_back(g);
    EXPECT_TRUE(std::ranges::equal(once(*s)->Pix, want->Pix));
  }
}

TEST(Clip, NonInvertibleClipHidesEverything) {
  auto s = newScene(8, 8);
  Op push;
  push.Kind = Kind::PushClip;
  push.Rect = {0, 0, 8, 8};
  push.Transform = scene::Scaling(0, 1);
  s->Ops.push_back(push);
  s->Ops.push_back(fillOp({0, 0, 8, 8}, {255, 0, 0, 255}));
  Op pop;
  pop.Kind = Kind::PopClip;
  s->Ops.push_back(pop);
  s->Ops.push_back(pop);  // an extra pop is ignored
  s->Ops.push_back(fillOp({0, 0, 2, 2}, {0, 0, 255, 255}));
  auto img = once(*s);
  EXPECT_EQ(At(*img, 5, 5), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(At(*img, 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(Clip, ContinuousClipSpansAreCachedAndReused) {
  renderer r;
  Image img;
  img.Resize(40, 40);
  scene::Scene s;
  s.Reset(40, 40, {});
  r.render(img, s, {0, 0, 40, 40}, 0, 0, {}, nullptr, nullptr);
  Op push;
  push.Kind = Kind::PushClip;
  push.Rect = {0, 0, 40, 40};
  push.Radii = {10, 10, 10, 10};
  push.Continuous = true;
  r.pushClip(push);
  EXPECT_EQ(r.spanBuf.size(), 80u);
  auto a = r.clipSolid(0);
  auto again = r.clipSolid(0);
  EXPECT_EQ(a, again);
  EXPECT_EQ(a, solidSpan(r.clips[0], 0, 1));
  r.popClip();
  EXPECT_TRUE(r.spanBuf.empty());
  r.pushClip(push);
  EXPECT_EQ(r.clips[0].spans, 0);
}

// Paints ----------------------------------------------------------------------------------

TEST(Paint, Helpers) {
  EXPECT_NEAR(conicT(0, -1, 0), 0, 1e-6);
  EXPECT_NEAR(conicT(1, 0, 0), 0.25f, 1e-6);
  Rect side{0, 0, 10, 100};
  // Length 10, width 2: one dash over the whole side.
  EXPECT_EQ(dash(side, 5, 0.5f, {2, 0, 0, 0}), 1);
  // Length 30, width 2: five segments of 6 pixels; the second is a gap.
  Rect wide{0, 0, 30, 100};
  EXPECT_EQ(dash(wide, 3, 0.5f, {2, 0, 0, 0}), 1);
  EXPECT_EQ(dash(wide, 9, 0.5f, {2, 0, 0, 0}), 0);
  Op st;
  st.Paint = Paint::Stripes;
  st.Color = {255, 0, 0, 255};
  st.Color2 = {0, 0, 255, 255};
  st.Gradient = {1, 0, 4, 8};
  painter p = newPainter(st, {}, 1);
  EXPECT_NEAR(p.at(0, 0)[0], 0.5f, 1e-6);
  EXPECT_NEAR(p.at(4, 0)[0], 0.5f, 1e-6);
  EXPECT_EQ(p.at(2, 0)[0], 1);
  // Stops: no extrapolation; an OKLab stop mix keeps the opaque stop's hue.
  std::vector<scene::Stop> stops = {{{255, 0, 0, 0}, 0.2f}, {{0, 0, 255, 255}, 0.8f}};
  Op g;
  g.Paint = Paint::LinearStopsOklab;
  g.Stops = {0, 2};
  painter q = newPainter(g, stops, 1);
  EXPECT_EQ(q.stopsAt(0)[3], 0);
  EXPECT_EQ(q.stopsAt(1)[2], 1);
  RGBAf mid = q.stopsAt(0.5f);
  EXPECT_NEAR(mid[2] / mid[3], 1, 0.01);
  EXPECT_NEAR(mid[0], 0, 0.01);
  // An invalid range gives no stops and an invisible paint.
  g.Stops = {1, 5};
  EXPECT_FALSE(newPainter(g, stops, 1).visible());
}

TEST(Paint, LinearRunEqualsPixelByPixel) {
  struct Case {
    scene::Color c1, c2;
    std::array<float, 4> g;
    float opacity;
  };
  const Case cases[] = {
      {{255, 0, 0, 255}, {0, 0, 255, 255}, {10, 0, 290, 0}, 1},      // opaque, across
      {{12, 200, 40, 255}, {250, 3, 99, 255}, {300, 5, -20, 80}, 1},  // reversed and slanted
      {{255, 0, 0, 128}, {0, 255, 0, 255}, {0, 0, 100, 30}, 1},       // translucent start
      {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 200, 0}, 0.5f},   // opacity
      {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 50, 0}, 1},             // invisible
      {{9, 8, 7, 255}, {200, 100, 50, 255}, {40, 40, 40, 40}, 1},     // zero length
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    Op o;
    o.Paint = Paint::Linear;
    o.Color = c.c1;
    o.Color2 = c.c2;
    o.Gradient = c.g;
    painter p = newPainter(o, {}, c.opacity);
    for (float py : {0.5f, 17.5f, 333.5f}) {
      std::vector<uint8_t> run(4 * 300);
      for (auto& b : run) b = uint8_t(rng());
      std::vector<uint8_t> each = run;
      p.linearRun(run.data(), 3, 290, py);
      for (int64_t x = 3; x < 290; ++x) blend(each.data() + x * 4, 1, p.at(x + 0.5f, py));
      ASSERT_EQ(run, each) << int(c.c1.R) << " " << py;
    }
  }
}

TEST(Fill, OpacityBordersAndBorderPaint) {
  auto s = newScene(40, 20);
  Op o = fillOp({0, 0, 10, 10}, {255, 0, 0, 255});
  o.Opacity = 0;  // reads as 1
  s->Ops.push_back(o);
  Op b = fillOp({10, 0, 10, 10}, {0, 255, 0, 255});
  b.Border = {2, 2, 2, 2};
  b.BorderColor = {0, 0, 255, 0};  // alpha 0: no border
  b.BorderPaint = true;
  s->Ops.push_back(b);
  Op v = fillOp({20, 0, 6, 6}, {0, 255, 0, 255});
  v.Border = {4, 4, 4, 4};  // wider than the box: all border
  v.BorderColor = {0, 0, 255, 255};
  s->Ops.push_back(v);
  Op gp = fillOp({0, 10, 40, 10}, {255, 255, 255, 255});
  gp.Paint = Paint::Linear;
  gp.Color2 = {0, 0, 0, 255};
  gp.Gradient = {0, 0, 40, 0};
  gp.Border = {3, 3, 3, 3};
  gp.BorderColor = {255, 255, 255, 255};
  gp.BorderPaint = true;
  s->Ops.push_back(gp);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(*img, 10, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(At(*img, 23, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  // The fill is solid Color, the border shows the gradient unchanged.
  EXPECT_EQ(At(*img, 20, 15), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  auto edge = At(*img, 20, 11);
  painter p = newPainter(gp, {}, 1);
  EXPECT_EQ(edge[0], to8(p.at(20.5f, 11.5f)[0]));
}

TEST(Fill, GradientRowsEqualPixelByPixel) {
  // Horizontal and vertical linear gradients reuse what one row or one pixel computed; every
  // row of a rounded, clipped fill over a striped ground must still be what At() and blend()
  // give, for two colours and for stops, mixed in sRGB or OKLab.
  struct Case {
    std::array<float, 4> g;
    uint8_t alpha;
  };
  const Case cases[] = {
      {{5, 0, 50, 0}, 255}, {{5, 7, 50, 7}, 140},  // across
      {{0, 3, 0, 35}, 255}, {{9, 35, 9, 3}, 90},    // down
      {{5, 3, 50, 35}, 255},                        // slanted
  };
  const Paint paints[] = {Paint::Linear, Paint::LinearOklab, Paint::LinearStops,
                          Paint::LinearStopsOklab};
  const Rect R{4, 2, 50, 33};
  for (Paint paint : paints) {
    for (const Case& c : cases) {
      auto s = newScene(60, 40, {10, 20, 30, 200});
      s->Stops = {{{250, 120, 3, c.alpha}, 0.1f},
                  {{90, 90, 250, 255}, 0.4f},
                  {{20, 200, 180, 255}, 1}};
      Op ground = fillOp({0, 0, 60, 40}, {200, 0, 0, 255});
      ground.Paint = Paint::Stripes;
      ground.Color2 = {0, 0, 200, 120};
      ground.Gradient = {1, 0.3f, 3, 5};
      s->Ops.push_back(ground);
      auto before = once(*s);
      Op push = fillOp({7, 0, 40, 40}, {});
      push.Kind = Kind::PushClip;
      s->Ops.push_back(push);
      Op o = fillOp(R, {250, 120, 3, c.alpha}, 9);
      o.Paint = paint;
      o.Color2 = {20, 200, 180, 255};
      o.Gradient = c.g;
      o.Stops = {0, 3};
      s->Ops.push_back(o);
      Op pop;
      pop.Kind = Kind::PopClip;
      s->Ops.push_back(pop);
      auto img = once(*s);
      painter p = newPainter(o, s->Stops, 1);
      shape sh = newShape(R, scene::Corners(R, o.Radii, false));
      int64_t checked = 0;
      for (int64_t y = 2; y < 35; ++y) {
        auto [a, b] = solidSpan(sh, float(y), float(y + 1));
        for (int64_t x = std::max<int64_t>(a, 7); x < std::min<int64_t>(b, 47); ++x, ++checked) {
          auto want = At(*before, x, y);
          blend(want.data(), 1, p.at(x + 0.5f, y + 0.5f));
          ASSERT_EQ(At(*img, x, y), want) << "paint " << int(paint) << " gradient " << c.g[0]
                                          << "," << c.g[1] << " alpha " << int(c.alpha) << " at "
                                          << x << "," << y;
        }
      }
      EXPECT_GT(checked, 1000);
    }
  }
}

TEST(Fill, PlainBorderRowsEqualPaintedBorder) {
  // Rows where an opaque plain border hides the fill are drawn as one span; a border given
  // as a paint of the same colour still goes pixel by pixel, and must look the same.
  struct Case {
    Rect r;
    float radius;
    std::array<float, 4> widths;
    std::array<float, 4> clip;  // x, y, w, h; zero width for none
    uint8_t alpha = 255;
  };
  const Case cases[] = {
      {{3, 2, 50, 30}, 6, {1, 1, 1, 1}, {}},
      {{3.3f, 2.5f, 50.4f, 30.2f}, 6, {1, 1, 1, 1}, {}},        // half and odd pixels
      {{3.7f, 1.8f, 50, 30}, 9.5f, {3, 1, 0.4f, 2}, {}},        // uneven sides
      {{3, 2, 50, 30}, 0, {2.5f, 2.5f, 2.5f, 2.5f}, {}},         // square corners
      {{3, 2, 20, 6}, 3, {4, 4, 4, 4}, {}},                       // all border
      {{3, 2.2f, 50, 30}, 6, {1.5f, 1, 1, 1}, {10.3f, 0, 30, 40}},  // clipped sides
      {{3, 2, 50, 30}, 6, {1, 2, 1, 1}, {}, 120},                   // translucent
      {{3, 2, 50, 30}, 6, {1, -3, 2, -3}, {}},                      // negative sides
  };
  for (const Case& c : cases) {
    auto plain = newScene(60, 40, {30, 60, 90, 255});
    auto painted = newScene(60, 40, {30, 60, 90, 255});
    for (auto* s : {&plain, &painted}) {
      if (c.clip[2] > 0) {
        Op push = fillOp({c.clip[0], c.clip[1], c.clip[2], c.clip[3]}, {});
        push.Kind = Kind::PushClip;
        (*s)->Ops.push_back(push);
      }
      Op o = fillOp(c.r, {255, 255, 255, 255}, c.radius);
      // Corners without a radius take the area rule.
      o.Radii[2] = c.radius / 2;
      o.Border = c.widths;
      o.BorderColor = {200, 40, 10, c.alpha};
      o.BorderPaint = s == &painted;
      (*s)->Ops.push_back(o);
    }
    auto a = once(*plain), b = once(*painted);
    for (int64_t y = 0; y < 40; ++y) {
      for (int64_t x = 0; x < 60; ++x) {
        ASSERT_EQ(At(*a, x, y), At(*b, x, y)) << "case " << (&c - cases) << " at " << x << "," << y;
      }
    }
  }
}

TEST(Fill, EveryPixelIsWrittenWhateverWasThere) {
  // The clear leaves the pixels that an opaque fill overwrites: the fills around their edges,
  // translucent ones, clipped, turned or continuous ones, and borders of negative width must
  // not leave any pixel unwritten.
  auto op = [](int kind) {
    Op o = fillOp({5.4f, 3.6f, 40.3f, 27.7f}, {20, 200, 90, 255}, 7);
    o.Border = {1.5f, 1, 2, 1};
    o.BorderColor = {0, 0, 0, 255};
    switch (kind) {
      case 1: o.BorderColor.A = 120; break;
      case 2: o.Opacity = 0.6f; break;
      case 3: o.Color.A = 254; break;
      case 4:
        o.Paint = Paint::Linear;
        o.Color2 = {0, 0, 255, 200};
        o.Gradient = {5, 0, 45, 0};
        break;
      case 5:
        o.Paint = Paint::Linear;
        o.Color2 = {0, 0, 255, 255};
        o.Gradient = {5, 3, 45, 30};
        break;
      case 6: o.Continuous = true; break;
      case 7: o.Transform = scene::Rotation(20); break;
      case 8: o.Radii = {0, 30, 0, 2}; break;
      case 9: o.Rect = {-1e30f, 3, 2e30f, 20}; break;
      case 10: o.Rect.H = std::numeric_limits<float>::quiet_NaN(); break;
      case 11: o.Border = {1, -6, 1, -6}; break;  // an inner shape wider than the fill
      case 12:
        // Wide corners whose rows the clear leaves but for their edges.
        o.Border = {};
        o.Radii = {13, 4, 0, 11};
        break;
      default: break;
    }
    return o;
  };
  auto push = [](Rect r, float radius) {
    Op o = fillOp(r, {}, radius);
    o.Kind = Kind::PushClip;
    return o;
  };
  for (int kind = 0; kind <= 12; ++kind) {
    // No clip, a rounded one, a square one in a rounded one, and a turned one.
    for (int clipped = 0; clipped < 4; ++clipped) {
      auto s = newScene(52, 36, {250, 240, 230, 255});
      if (clipped == 1 || clipped == 2) s->Ops.push_back(push({8.5f, 0, 30, 30}, 4));
      if (clipped == 2) s->Ops.push_back(push({3, 9.5f, 40, 12.2f}, 0));
      if (clipped == 3) {
        Op turned = push({8.5f, 0, 30, 30}, 0);
        turned.Transform = scene::Rotation(8);
        s->Ops.push_back(turned);
      }
      s->Ops.push_back(op(kind));
      s->Ops.push_back(fillOp({30, 20, 10, 10}, {9, 9, 9, 255}));
      std::shared_ptr<Image> img[2];
      for (int k = 0; k < 2; ++k) {
        img[k] = NewImage(52, 36);
        std::fill(img[k]->Pix.begin(), img[k]->Pix.end(), uint8_t(k ? 0x5A : 0xA5));
        Render(*img[k], *s);
      }
      ASSERT_TRUE(std::ranges::equal(img[0]->Pix, img[1]->Pix))
          << "kind " << kind << " clipped " << clipped;
    }
  }
}

TEST(Fill, LaterCoversHideOnlyWhatTheyOverwrite) {
  // An opaque card over an opaque ground, a translucent wash, then later ops over part of the
  // card: what those overwrite whole the card need not draw, and no other pixel may it leave.
  // Drawn in bands over pixels set two ways, and against the ops up to the later ones drawn
  // first and the rest onto them (a run that starts later has no covers).
  auto later = [](int kind) {
    Op o = fillOp({20.5f, 8.4f, 30.2f, 20.3f}, {10, 60, 220, 255}, 5);
    o.Border = {1, 2, 1, 2};
    o.BorderColor = {0, 0, 0, 255};
    std::vector<Op> ops;
    switch (kind) {
      case 1: o.Color.A = 200; break;
      case 2: o.Opacity = 0.6f; break;
      case 3:
        o.Paint = Paint::Linear;
        o.Color2 = {200, 0, 90, 255};
        o.Gradient = {20, 0, 50, 0};
        break;
      case 4: o.Transform = scene::Rotation(10); break;
      case 5: o.Continuous = true; break;
      case 6: {
        Op more = fillOp({12, 14, 20, 12}, {250, 250, 0, 255});
        ops.push_back(more);
        break;
      }
      case 7:
        // Edge pixels of the corners' rows, beside their solid spans, show what is below.
        o.Border = {};
        o.Radii = {9, 3, 0, 7};
        break;
      case 8:
        // Its first rows' solid spans start right of the card's: the card's span stops there.
        o.Border = {};
        o.Rect = {48, 20, 30, 18};
        o.Radii = {7, 7, 7, 7};
        break;
      default: break;
    }
    ops.insert(ops.begin(), o);
    return ops;
  };
  for (int kind = 0; kind <= 8; ++kind) {
    for (int clipped = 0; clipped < 2; ++clipped) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " clipped " << clipped);
      auto s = newScene(60, 40, {250, 240, 230, 255});
      s->Ops.push_back(fillOp({0, 0, 60, 40}, {90, 90, 90, 255}));
      Op card = fillOp({4.3f, 3.7f, 50, 31}, {240, 240, 200, 255}, 6);
      card.Border = {1, 1, 1, 1};
      card.BorderColor = {120, 120, 120, 255};
      s->Ops.push_back(card);
      s->Ops.push_back(fillOp({10, 6, 30, 20}, {0, 0, 0, 90}));
      int64_t split = int64_t(s->Ops.size());
      Op push = fillOp({15.5f, 0, 30, 40}, {}, 9);
      push.Kind = Kind::PushClip;
      if (clipped) s->Ops.push_back(push);
      for (const Op& o : later(kind)) s->Ops.push_back(o);
      Op pop;
      pop.Kind = Kind::PopClip;
      if (clipped) s->Ops.push_back(pop);
      scene::Differ d;
      d.Diff(*s);
      int64_t n = int64_t(s->Ops.size());
      auto draw = [&](uint8_t below, std::initializer_list<std::pair<int64_t, int64_t>> runs) {
        Image img;
        img.Resize(60, 40);
        std::fill(img.Pix.begin(), img.Pix.end(), below);
        renderer r;
        for (auto [from, to] : runs) {
          for (int64_t y = 0; y < 40; y += 7) {
            r.render(img, *s, {0, y, 60, std::min<int64_t>(40, y + 7)}, from, to, d.Bounds(),
                     nullptr, nullptr);
          }
        }
        return std::vector<uint8_t>(img.Pix.begin(), img.Pix.end());
      };
      auto want = draw(0xA5, {{0, split}, {split, n}});
      ASSERT_EQ(draw(0xA5, {{0, n}}), want);
      ASSERT_EQ(draw(0x5A, {{0, n}}), want);
    }
  }
}

TEST(Fill, ManyOverlappingCoversHideOnlyWhatTheyOverwrite) {
  // Hundreds of rounded rectangles piled up, opaque and translucent, plain, bordered and with
  // gradients across and down, on whole and fractional pixels: drawn in one run with their
  // covers, in bands of several heights and columns, they must give the bytes of every op
  // drawn in a run of its own, which no later op hides anything of.
  std::mt19937 rng(67);
  auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto s = newScene(160, 120, {250, 240, 230, 255});
  for (int k = 0; k < 400; ++k) {
    const float w = u(3, 60), h = u(3, 50);
    Rect r{u(-20, 160), u(-20, 120), w, h};
    if (k % 3 == 0) r = {std::round(r.X), std::round(r.Y), std::round(w), std::round(h)};
    const auto c = [&] { return uint8_t(u(0, 255)); };
    Op o = fillOp(r, {c(), c(), c(), k % 7 == 6 ? uint8_t(150) : uint8_t(255)}, u(0, 14));
    o.Radii[k % 4] = u(0, 20);
    if (k % 5 == 1) {
      o.Border = {1, 1, 1, 1};
      if (k % 10 == 1) o.Border = {u(0, 4), u(0, 4), u(0, 4), u(0, 4)};
      o.BorderColor = {c(), c(), c(), 255};
    }
    if (k % 4 == 2) {
      o.Paint = Paint::Linear;
      o.Color2 = {c(), c(), c(), 255};
      o.Gradient = k % 8 == 2 ? std::array<float, 4>{r.X, 0, r.X + r.W, 0}
                              : std::array<float, 4>{0, r.Y, 0, r.Y + r.H};
    }
    s->Ops.push_back(o);
  }
  scene::Differ d;
  d.Diff(*s);
  const int64_t n = int64_t(s->Ops.size());
  auto draw = [&](bool alone, int64_t left, int64_t right, int64_t rows) {
    Image img;
    img.Resize(160, 120);
    renderer r;
    for (int64_t y = 0; y < 120; y += rows) {
      const IRect band{left, y, right, std::min<int64_t>(120, y + rows)};
      if (!alone) {
        r.render(img, *s, band, 0, n, d.Bounds(), nullptr, nullptr);
        continue;
      }
      for (int64_t i = 0; i < n; ++i) {
        r.render(img, *s, band, i, i + 1, d.Bounds(), nullptr, nullptr);
      }
    }
    return std::vector<uint8_t>(img.Pix.begin(), img.Pix.end());
  };
  for (auto [left, right, rows] : {std::array<int64_t, 3>{0, 160, 120}, {0, 160, 9},
                                   {17, 130, 64}, {0, 160, 1}}) {
    SCOPED_TRACE(::testing::Message() << "columns " << left << ".." << right << " rows " << rows);
    ASSERT_EQ(draw(false, left, right, rows), draw(true, left, right, rows));
  }
}

TEST(Fill, BandSetupsDrawLikeTheFramesShared) {
  // A band that finds a fill's shared setup still being made makes one of its own, for its
  // own columns only: a gradient row that starts elsewhere, border columns counted from
  // elsewhere. Bands cut through both must draw the bytes the shared setups give.
  auto s = newScene(70, 40, {250, 240, 230, 255});
  Op card = fillOp({-6.5f, 3.3f, 60, 31}, {240, 240, 200, 255}, 7);
  card.Border = {1, 2, 1, 3};
  card.BorderColor = {120, 120, 120, 255};
  s->Ops.push_back(card);
  Op head = fillOp({3.5f, 6, 64, 12}, {200, 40, 90, 255}, 4);
  head.Paint = Paint::Linear;
  head.Color2 = {20, 90, 200, 255};
  head.Gradient = {3.5f, 0, 67.5f, 0};
  s->Ops.push_back(head);
  pushClip(*s, {10, 0, 50, 40}, 9);
  Op wash = fillOp({30.2f, 2, 35, 30}, {10, 60, 220, 255}, 5);
  wash.Paint = Paint::LinearStops;
  wash.Stops = {0, 2};
  wash.Gradient = {30, 0, 65, 0};
  s->Stops = {{{250, 120, 3, 255}, 0}, {{90, 90, 250, 255}, 1}};
  s->Ops.push_back(wash);
  popClip(*s);
  scene::Differ d;
  d.Diff(*s);
  const int64_t n = int64_t(s->Ops.size());
  auto draw = [&](fillSetups* fills, int64_t left, int64_t right) {
    Image img;
    img.Resize(70, 40);
    renderer r;
    r.fills = fills;
    if (fills) fills->start(*s, 0, 70);
    for (int64_t y = 0; y < 40; y += 7) {
      r.render(img, *s, {left, y, right, std::min<int64_t>(40, y + 7)}, 0, n, d.Bounds(),
               nullptr, nullptr);
    }
    return std::vector<uint8_t>(img.Pix.begin(), img.Pix.end());
  };
  const std::pair<int64_t, int64_t> columns[] = {{0, 70}, {0, 5}, {4, 9}, {11, 40}, {33, 70},
                                                 {52, 58}, {60, 70}};
  fillSetups shared;
  for (auto [left, right] : columns) {
    SCOPED_TRACE(::testing::Message() << "columns " << left << ".." << right);
    ASSERT_EQ(draw(nullptr, left, right), draw(&shared, left, right));
  }
}

// The shapes setupFill() makes for a fill of rectangle r with radii and border widths.
std::pair<shape, std::optional<shape>> fillShapes(Rect r, scene::Radii radii,
                                                  std::array<float, 4> widths,
                                                  bool continuous = false) {
  scene::Radii signedRadii = scene::Corners(r, radii, continuous);
  shape outer = newShape(r, signedRadii);
  if (!scene::HasBorder(widths)) return {outer, std::nullopt};
  auto [in, irad] = scene::InnerRadii(r, signedRadii, widths);
  if (in.W <= 0 || in.H <= 0) return {outer, std::nullopt};
  return {outer, newShape(in, irad)};
}

TEST(Corner, TableMatchesMovedShapes) {
  // A table made for one fill serves every fill of its geometry moved by whole pixels: its
  // spans and coverages must be what the moved shapes give, to the bit.
  struct geometry {
    Rect r;
    scene::Radii radii;
    std::array<float, 4> widths;
    bool continuous = false;
  };
  const geometry cases[] = {
      {{16, 16, 300, 180}, {12, 12, 12, 12}, {1, 1, 1, 1}},
      {{26, 26, 280, 40}, {8, 8, 8, 8}, {}},
      {{4.25f, 3.75f, 50, 31}, {7, 7, 7, 7}, {}},
      {{0.5f, 0.5f, 41.5f, 20}, {7.5f, 3, 0, 9}, {1, 2, 1, 3}},
      {{10.375f, 2.125f, 33.25f, 17.5f}, {6.3f, 6.3f, 2.7f, 11.1f}, {1.5f, 0.5f, 2, 1}},
      {{3, 5, 9, 9}, {4.5f, 4.5f, 4.5f, 4.5f}, {5, 5, 5, 5}},  // the border fills it
      {{-2.5f, 1, 30, 12}, {6, 6, 6, 6}, {0, 0, 2, 0}},
      {{16, 16, 240, 128}, {10, 10, 10, 10}, {1, 1, 1, 1}, true},
      {{4.25f, 3.75f, 50, 31}, {7.5f, 3, 0, 9}, {1.5f, 0.5f, 2, 1}, true},
      {{3, 5, 32, 32}, {16, 16, 16, 16}, {}, true},
  };
  const std::pair<float, float> moves[] = {{0, 0}, {1, 0}, {0, 1}, {37, -23}, {-41, 5},
                                           {1500, 900}, {4000, 3000}, {-3000, -1200}};
  for (const geometry& g : cases) {
    cornerTables tables;
    auto [outer0, inner0] = fillShapes(g.r, g.radii, g.widths, g.continuous);
    auto t = tables.find(outer0, inner0 ? &*inner0 : nullptr);
    ASSERT_TRUE(t) << g.r.X << "," << g.r.Y;
    EXPECT_FALSE(t->rows.empty());
    for (auto [mx, my] : moves) {
      SCOPED_TRACE(::testing::Message() << "rect " << g.r.X << "," << g.r.Y << " moved " << mx
                                        << "," << my);
      Rect moved{g.r.X + mx, g.r.Y + my, g.r.W, g.r.H};
      auto [outer, inner] = fillShapes(moved, g.radii, g.widths, g.continuous);
      EXPECT_EQ(tables.find(outer, inner ? &*inner : nullptr), t);
      const int64_t ox = ifloor(moved.X), oy = ifloor(moved.Y);
      // An exact row's span moved with the shape, or empty where the moved one is.
      auto movedSpan = [&](std::pair<int64_t, int64_t> s, std::pair<int64_t, int64_t> want) {
        return want.first >= want.second ? s.first >= s.second
                                         : std::pair(ox + s.first, ox + s.second) == want;
      };
      for (int64_t ry = 0; ry < t->h; ++ry) {
        const cornerTable::row* row = t->at(ry);
        if (!row) continue;
        const int64_t y = oy + ry;
        const float cy = float(y) + 0.5f;
        ASSERT_EQ(row->outer.span(outer), solidSpan(outer, float(y), float(y + 1))) << y;
        if (row->exact) {
          ASSERT_TRUE(movedSpan(row->outerSpan, solidSpan(outer, float(y), float(y + 1)))) << y;
        }
        if (inner) {
          ASSERT_EQ(row->inner.span(*inner), solidSpan(*inner, float(y), float(y + 1))) << y;
          if (row->exact) {
            ASSERT_TRUE(movedSpan(row->innerSpan, solidSpan(*inner, float(y), float(y + 1))))
                << y;
          }
          ASSERT_EQ(row->innerOutside, rowOutside(*inner, cy)) << y;
        }
        for (int64_t rx = 0; rx < t->w; ++rx) {
          const int64_t k = t->index(*row, rx);
          if (k < 0) continue;
          const float cx = float(ox + rx) + 0.5f;
          ASSERT_EQ(t->outer[size_t(k)], coverage(outer, cx, cy)) << rx << "," << ry;
          if (inner) {
            ASSERT_EQ(t->inner[size_t(k)], coverage(*inner, cx, cy)) << rx << "," << ry;
          }
        }
      }
    }
  }
  // Off the grid or far out: no table, fill() works every corner out itself.
  cornerTables tables;
  for (Rect r : {Rect{4.1f, 3, 50, 31}, Rect{9000, 3, 50, 31}, Rect{3, 4, 50.3f, 31}}) {
    EXPECT_FALSE(tables.find(fillShapes(r, {6, 6, 6, 6}, {}).first, nullptr)) << r.X;
  }
  // Continuous corners and round ones of the same geometry: a table each.
  const shape round = fillShapes({4, 3, 50, 31}, {6, 6, 6, 6}, {}).first;
  const shape continuous = fillShapes({4, 3, 50, 31}, {6, 6, 6, 6}, {}, true).first;
  EXPECT_NE(tables.find(round, nullptr), tables.find(continuous, nullptr));
}

TEST(Corner, TablesAreKeptBetweenFramesButNotWithoutBound) {
  // A scene of more geometries than are kept keeps the tables it found: none made again
  // frame after frame. A canvas zoomed step by step gives every frame new sizes: the kept
  // tables must not grow with them (past the bound new geometries go without until the
  // tables the last frame did not use make room), and one that is dropped is made again alike.
  // A zoom in progress leaves the room to the next frame.
  cornerTables tables;
  const shape first = fillShapes({3, 4, 40, 30}, {6, 6, 6, 6}, {}).first;
  const cornerTable* kept = tables.find(first, nullptr);
  ASSERT_TRUE(kept);
  const std::vector<float> coverages = kept->outer;
  tables.trim();
  EXPECT_EQ(tables.find(first, nullptr), kept);
  constexpr int geometries = int(cornerTables::mostTables) + 100;
  // A frame of cards 40 pixels wide and more, of the given height.
  auto frameAt = [&](float height) {
    size_t found = 0;
    for (int i = 0; i < geometries; ++i) {
      const shape s = fillShapes({3, 4, 40.0f + float(i), height}, {6, 6, 6, 6}, {}).first;
      found += tables.find(s, nullptr) != nullptr;
    }
    return found;
  };
  const size_t made = frameAt(30);
  EXPECT_GT(made, cornerTables::mostTables / 2);
  EXPECT_LT(made, size_t(geometries));
  EXPECT_EQ(tables.size(), made);
  // Geometry all new to a frame that ran out of room is a zoom's: its tables go, the one it
  // found kept stays. The same frame again is no zoom: its tables stay for the frames after.
  tables.trim();
  EXPECT_EQ(tables.size(), 1u);
  EXPECT_EQ(frameAt(30), made);
  tables.trim();
  EXPECT_EQ(tables.size(), made);
  EXPECT_EQ(frameAt(30), made);
  EXPECT_EQ(tables.size(), made);
  tables.trim();
  EXPECT_EQ(tables.find(first, nullptr), kept);
  // The next zoom step finds the tables full, and they give way for the step after it.
  tables.trim();
  EXPECT_EQ(frameAt(31), 0u);
  tables.trim();
  EXPECT_EQ(tables.size(), 0u);
  auto again = tables.find(first, nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->outer, coverages);
  EXPECT_EQ(frameAt(32), made - 1);
  // A fill's memo finds its table again, and not once the table has been dropped.
  cornerTables memoed;
  cornerTables::memo memo;
  const cornerTable* was = memoed.find(first, nullptr, true, &memo);
  memoed.trim();
  EXPECT_EQ(memoed.find(first, nullptr, true, &memo), was);
  memoed.trim();
  for (int i = 0; i < geometries; ++i) {
    memoed.find(fillShapes({3, 4, 40.0f + float(i), 33}, {6, 6, 6, 6}, {}).first, nullptr);
  }
  memoed.trim();
  memoed.trim();
  const cornerTable* now = memoed.find(first, nullptr, true, &memo);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->outer, coverages);
  // A few big ones weigh as much as many small ones: past the bound none is made, and those
  // made stay while they are used; the next frame of other ones finds them full.
  cornerTables bigger;
  auto bigFrame = [&](float height) {
    size_t found = 0;
    for (int i = 0; i < 150; ++i) {
      scene::Radii big{110, 110, 110, 110};
      found += bigger.find(fillShapes({0, 0, 300.0f + float(i), height}, big, {}).first,
                           nullptr) != nullptr;
    }
    return found;
  };
  const size_t big = bigFrame(300);
  EXPECT_GT(big, 20u);
  EXPECT_LT(big, 150u);
  bigger.trim();
  EXPECT_EQ(bigger.size(), 0u);
  EXPECT_EQ(bigFrame(300), big);
  bigger.trim();
  EXPECT_EQ(bigger.size(), big);
  EXPECT_EQ(bigFrame(300), big);
  bigger.trim();
  EXPECT_EQ(bigger.size(), big);
  EXPECT_EQ(bigFrame(301), 0u);
  bigger.trim();
  EXPECT_EQ(bigger.size(), 0u);
}

TEST(Corner, AZoomsFramesEachFindRoomForAllTheirTables) {
  // Frames of a pinch, each of cards at sizes new to it, more than half the tables kept can
  // hold: kept, one frame's would leave the next too little room. When the zoom stops, the
  // tables of the frame it stops at stay.
  cornerTables tables;
  constexpr int geometries = int(cornerTables::mostTables) * 3 / 4;
  auto frameAt = [&](float height) {
    size_t found = 0;
    for (int i = 0; i < geometries; ++i) {
      const shape s = fillShapes({3, 4, 40.0f + float(i), height}, {6, 6, 6, 6}, {}).first;
      found += tables.find(s, nullptr) != nullptr;
    }
    tables.trim();
    return found;
  };
  for (float height : {30.0f, 31.0f, 32.0f, 33.0f}) {
    SCOPED_TRACE(height);
    EXPECT_EQ(frameAt(height), size_t(geometries));
    EXPECT_EQ(tables.size(), 0u);
  }
  EXPECT_EQ(frameAt(33), size_t(geometries));
  EXPECT_EQ(tables.size(), size_t(geometries));
  EXPECT_EQ(frameAt(33), size_t(geometries));
  EXPECT_EQ(tables.size(), size_t(geometries));
}

TEST(Corner, MembersFindingTablesAtOnceShareOneEach) {
  // Four members ask for the same 300 geometries at once, each in its own order, as the
  // members of a frame set up fills: each geometry has one table, which every member gets,
  // equal to the table made alone; the next frame keeps them all.
  cornerTables tables, alone;
  constexpr int n = 300, members = 4;
  auto geometry = [](int i) {
    return fillShapes({3, 4, 40.0f + float(i % 150), 30.0f + float(i / 150)}, {6, 6, 6, 6},
                      {1, 1, 1, 1});
  };
  std::vector<std::vector<const cornerTable*>> got(members, std::vector<const cornerTable*>(n));
  std::vector<std::thread> threads;
  for (int m = 0; m < members; ++m) {
    threads.emplace_back([&, m] {
      constexpr int steps[members] = {1, 7, 11, 13};  // prime to n: every geometry
      for (int j = 0; j < n; ++j) {
        const int i = (j * steps[m] + m * 37) % n;
        auto [outer, inner] = geometry(i);
        got[size_t(m)][size_t(i)] = tables.find(outer, &*inner);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < n; ++i) {
    auto [outer, inner] = geometry(i);
    const cornerTable* one = alone.find(outer, &*inner);
    ASSERT_TRUE(one && got[0][size_t(i)]) << i;
    for (int m = 1; m < members; ++m) ASSERT_EQ(got[size_t(m)][size_t(i)], got[0][size_t(i)]);
    EXPECT_EQ(got[0][size_t(i)]->outer, one->outer) << i;
    EXPECT_EQ(got[0][size_t(i)]->inner, one->inner) << i;
  }
  EXPECT_EQ(tables.size(), size_t(n));
  tables.trim();
  EXPECT_EQ(tables.size(), size_t(n));
  auto [outer, inner] = geometry(7);
  EXPECT_EQ(tables.find(outer, &*inner), got[0][7]);
}

// Draws the scene with the frame's corner tables and without any, with the wide kernels and
// without, in bands of {left, right, rows}: the bytes must be the same.
void drawsLikeCornersWorkedOut(const scene::Scene& s, fillSetups& shared,
                               std::initializer_list<std::array<int64_t, 3>> bands) {
  scene::Differ d;
  d.Diff(s);
  const int64_t n = int64_t(s.Ops.size()), w = s.Width, h = s.Height;
  auto draw = [&](fillSetups* fills, int64_t left, int64_t right, int64_t rows) {
    Image img;
    img.Resize(w, h);
    renderer r;
    r.fills = fills;
    if (fills) fills->start(s, 0, w);
    for (int64_t y = 0; y < h; y += rows) {
      r.render(img, s, {left, y, right, std::min<int64_t>(h, y + rows)}, 0, n, d.Bounds(),
               nullptr, nullptr);
    }
    return std::vector<uint8_t>(img.Pix.begin(), img.Pix.end());
  };
  for (bool wide : {true, false}) {
    useWideKernels(wide);
    base::ScopeExit restore([] { useWideKernels(true); });
    for (auto [left, right, rows] : bands) {
      SCOPED_TRACE(::testing::Message() << "wide " << wide << " columns " << left << ".."
                                        << right << " rows " << rows);
      ASSERT_EQ(draw(nullptr, left, right, rows), draw(&shared, left, right, rows));
    }
  }
}

TEST(Fill, CornerTablesDrawLikeCornersWorkedOut) {
  // Cards of the same geometry at many places, some off the grid, some continuous, clipped,
  // cut by the image's edges and by the bands: drawn with the frame's corner tables and
  // without any, the bytes must be the same.
  auto s = newScene(160, 120, {236, 238, 242, 255});
  auto card = [&](Rect r, scene::Radii radii, std::array<float, 4> widths, uint8_t hue,
                  bool continuous = false) {
    Op o = fillOp(r, {255, 250, uint8_t(200 + hue), 255});
    o.Radii = radii;
    o.Continuous = continuous;
    o.Border = widths;
    o.BorderColor = {120, 124, 130, uint8_t(hue % 2 ? 255 : 160)};
    s->Ops.push_back(o);
    Op head = fillOp({r.X + 3, r.Y + 3, r.W - 6, 10}, {hue, 120, 220, 255}, 4);
    head.Paint = Paint::Linear;
    head.Color2 = {40, uint8_t(hue / 2), 160, uint8_t(hue % 3 ? 255 : 120)};
    // Across the head, or down it (a colour a row).
    head.Gradient = hue % 2 ? std::array<float, 4>{head.Rect.X, 0, head.Rect.X + head.Rect.W, 0}
                            : std::array<float, 4>{0, head.Rect.Y, 0, head.Rect.Y + 10};
    s->Ops.push_back(head);
    // A translucent badge over the card's corner.
    s->Ops.push_back(fillOp({r.X - 4, r.Y - 3, 14, 12}, {20, 200, 90, uint8_t(90 + hue * 9)}, 6));
  };
  const scene::Radii twelve{12, 12, 12, 12}, mixed{7.5f, 3, 0, 9}, odd{5, 5, 5, 5};
  const std::array<float, 4> one{1, 1, 1, 1}, uneven{1.5f, 0.5f, 2, 1};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float x = -14 + col * 44, y = -9 + row * 33;
      card({x, y, 40, 30}, twelve, one, uint8_t(row * 4 + col));
    }
  }
  card({20.5f, 40.25f, 37, 21.5f}, mixed, uneven, 3);
  card({80.5f, 70.25f, 37, 21.5f}, mixed, uneven, 4);
  card({60.3f, 12.7f, 37, 21}, odd, one, 5);  // off the grid
  card({100, 30, 40, 30}, twelve, one, 6, true);
  card({130, 95, 40, 30}, odd, {}, 7);
  // Opacities past 1 and below 0 give colours the wide kernel leaves to the per-pixel path.
  for (auto [x, o] : {std::pair{4.0f, 1.7f}, {50.0f, -0.4f}}) {
    card({x, 88, 40, 30}, twelve, one, 10);
    s->Ops[s->Ops.size() - 3].Opacity = o;
    s->Ops[s->Ops.size() - 2].Opacity = o;
  }
  pushClip(*s, {30, 20, 70, 60}, 9);
  card({40, 50, 40, 30}, twelve, one, 8);
  card({70.5f, 25.5f, 40, 30}, twelve, one, 9);
  popClip(*s);
  fillSetups shared;
  drawsLikeCornersWorkedOut(*s, shared, {{0, 160, 120}, {0, 160, 7}, {5, 71, 13}, {93, 160, 5}});
  EXPECT_GE(shared.corners().size(), 4u);
}

TEST(Fill, LongCornersDrawLikeCornersWorkedOut) {
  // Corners of more rows than fill() gathers the runs of at once: drawn in batches.
  auto s = newScene(620, 620, {236, 238, 242, 255});
  Op card = fillOp({10, 10, 600, 600}, {255, 250, 240, 255}, 300);
  card.Border = {1, 1, 1, 1};
  card.BorderColor = {120, 124, 130, 255};
  s->Ops.push_back(card);
  s->Ops.push_back(fillOp({30, 20, 560, 580}, {20, 200, 90, 120}, 270));
  fillSetups shared;
  drawsLikeCornersWorkedOut(*s, shared, {{0, 620, 620}, {7, 600, 150}});
}

TEST(Fill, StraightRowsDrawAsUnderAClipThatLetsAllThrough) {
  // Unclipped straight rows of opaque cards go a shorter way than clipped ones; a clip far
  // larger than the image changes no pixel, so each scene must draw the same bytes inside
  // one. Cards on whole and half pixels and off the grid, with borders of every kind, radii
  // that differ by corner, later covers over part of them, heads of gradients every way,
  // translucent ones, cut by bands.
  struct Case {
    Rect r;
    float radius;
    std::array<float, 4> widths;
    uint8_t alpha = 255;
    bool painted = false;  // a border paint: no plain border runs
    bool dashed = false;
    scene::Radii radii{};  // where not all 0, in place of radius
    uint8_t borderAlpha = 255;
  };
  const Case cases[] = {
      {{4, 3, 60, 40}, 8, {1, 1, 1, 1}},
      {{4.5f, 3.5f, 60, 40}, 8, {1, 1, 1, 1}},    // half pixels: edges beside the spans
      {{4, 3, 60.25f, 40}, 8, {1, 1, 1, 1}},      // a fractional right edge
      {{4, 3, 60, 40}, 8, {2.5f, 1, 0.5f, 3}},    // uneven and fractional sides
      {{4.5f, 3, 60, 40}, 8, {1.5f, 1, 1.5f, 1}},  // whole border columns, half edge ones
      {{4, 3, 60, 40}, 8, {2.5f, 1, 2.5f, 1}},    // whole border columns, half inner ones
      {{4, 3, 60, 40}, 0, {3, 3, 3, 3}},          // square corners
      {{4, 3, 60, 40}, 8, {}},                    // no border
      {{4.5f, 3, 60, 40}, 8, {}},                 // no border, half pixels
      {{4, 3, 60, 40}, 8, {1, -4, 1, -4}},        // an inner shape wider than the card
      {{4, 3, 60, 40}, 8, {1, 1, 1, 1}, 200},     // a translucent card
      {{4, 3, 60, 40}, 8, {1, 1, 1, 1}, 255, true},
      {{-10, 3, 90, 40}, 8, {1, 1, 1, 1}},        // cut by the image's edges
      {{4.33f, 3.67f, 60.2f, 40.1f}, 8, {1.3f, 1, 0.7f, 1}},  // off the grid
      // Other radii below the middle row than above it, on either side.
      {{4.5f, 3.25f, 60, 40}, 0, {1.5f, 1, 1, 1}, 255, false, false, {8.3f, 2.1f, 0, 12.7f}},
      {{4.25f, 3, 60.5f, 39.5f}, 0, {}, 200, false, false, {0, 6.35f, 11.1f, 3}},
      {{4.5f, 3, 60, 40}, 8, {1, 1, 1, 1}, 255, false, true},        // dashed
      {{4.5f, 3, 60.5f, 40}, 8, {1.5f, 1, 1.5f, 1}, 255, false, false, {}, 160},
  };
  auto draw = [](const Case& c, bool clipped, int64_t left, int64_t right, int64_t rows) {
    auto s = newScene(72, 50, {236, 238, 242, 255});
    if (clipped) pushClip(*s, {-1000, -1000, 5000, 5000}, 0);
    Op card = fillOp(c.r, {255, 250, 245, c.alpha}, c.radius);
    if (c.radii != scene::Radii{}) card.Radii = c.radii;
    card.Border = c.widths;
    card.BorderColor = {120, 124, 130, c.borderAlpha};
    card.BorderPaint = c.painted;
    card.Dashed = c.dashed;
    s->Ops.push_back(card);
    for (int k = 0; k < 3; ++k) {
      Op head = fillOp({c.r.X + 5, c.r.Y + 4 + k * 14, c.r.W - 10, 10}, {200, 120, 20, 255}, 4);
      head.Paint = Paint::Linear;
      head.Color2 = {40, 90, 160, 255};
      // Across, down, and askew.
      const Rect& h = head.Rect;
      head.Gradient = k == 0   ? std::array<float, 4>{h.X, 0, h.X + h.W, 0}
                      : k == 1 ? std::array<float, 4>{0, h.Y, 0, h.Y + 10}
                               : std::array<float, 4>{h.X, h.Y, h.X + h.W, h.Y + 10};
      s->Ops.push_back(head);
    }
    // A later cover over part of the card's straight rows, and one over its edge.
    s->Ops.push_back(fillOp({20, 34, 15, 6}, {9, 9, 9, 255}));
    s->Ops.push_back(fillOp({c.r.X - 2, 36, 8, 3}, {9, 90, 9, 255}));
    if (clipped) popClip(*s);
    scene::Differ d;
    d.Diff(*s);
    Image img;
    img.Resize(72, 50);
    renderer r;
    for (int64_t y = 0; y < 50; y += rows) {
      r.render(img, *s, {left, y, right, std::min<int64_t>(50, y + rows)}, 0,
               int64_t(s->Ops.size()), d.Bounds(), nullptr, nullptr);
    }
    return std::vector<uint8_t>(img.Pix.begin(), img.Pix.end());
  };
  for (const Case& c : cases) {
    for (auto [left, right, rows] :
         {std::array<int64_t, 3>{0, 72, 50}, {0, 72, 7}, {9, 40, 11}, {33, 72, 4}}) {
      ASSERT_EQ(draw(c, false, left, right, rows), draw(c, true, left, right, rows))
          << "case " << (&c - cases) << " columns " << left << ".." << right << " rows " << rows;
    }
  }
}

TEST(Fill, TransparentStopsDrawNothing) {
  auto s = newScene(4, 4, {10, 20, 30, 255});
  s->Stops = {{{255, 0, 0, 0}, 0}, {{0, 255, 0, 0}, 1}};
  Op o = fillOp({0, 0, 4, 4}, {});
  o.Paint = Paint::RadialStops;
  o.Stops = {0, 2};
  o.Gradient = {2, 2, 2};
  s->Ops.push_back(o);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 1, 1), (std::array<uint8_t, 4>{30, 20, 10, 255}));
}

// Shadows and holes -------------------------------------------------------------------------

TEST(Shadow, SmallBlurIsAFill) {
  auto a = newScene(30, 30), b = newScene(30, 30);
  Op sh;
  sh.Kind = Kind::Shadow;
  sh.Rect = {3.3f, 4.7f, 20, 15};
  sh.Radii = {5, 5, 5, 5};
  sh.Color = {10, 20, 200, 180};
  sh.Blur = 0.9f;
  a->Ops.push_back(sh);
  Op f = fillOp(sh.Rect, sh.Color, 5);
  b->Ops.push_back(f);
  EXPECT_EQ(once(*a)->RGBA(), once(*b)->RGBA());
}

// The exact blur of a rounded box: for every thin box row the horizontal Gaussian integral
// is exact and the rows are summed finely.
double bruteShadow(const scene::Rect& r, float radius, float sigma, double x, double y) {
  double total = 0;
  const int sub = 32;
  double s2 = std::sqrt(2.0) * sigma;
  for (int i = 0; i < int(r.H) * sub; ++i) {
    double v = r.Y + (i + 0.5) / sub;
    double dy = v - (r.Y + r.H / 2.0);
    double z = std::fabs(dy) - (r.H / 2.0 - radius);
    double half = r.W / 2.0;
    if (z > 0) half = r.W / 2.0 - radius + std::sqrt(std::max(0.0, double(radius) * radius - z * z));
    double cx = r.X + r.W / 2.0;
    double h = 0.5 * (std::erf((x - cx + half) / s2) - std::erf((x - cx - half) / s2));
    double g = std::exp(-(y - v) * (y - v) / (2.0 * sigma * sigma)) / (std::sqrt(2 * 3.14159265358979) * sigma);
    total += g * h / sub;
  }
  return total;
}

TEST(Shadow, MatchesGaussianConvolution) {
  for (float radius : {0.0f, 10.0f}) {
    for (float blur : {4.0f, 12.0f, 30.0f}) {
      SCOPED_TRACE(::testing::Message() << "radius " << radius << " blur " << blur);
      auto s = newScene(140, 120);
      Op sh;
      sh.Kind = Kind::Shadow;
      sh.Rect = {40, 35, 60, 50};
      sh.Radii = {radius, radius, radius, radius};
      sh.Color = {0, 0, 0, 255};
      sh.Blur = blur;
      s->Ops.push_back(sh);
      auto img = once(*s);
      double worst = 0;
      int64_t wx = 0, wy = 0;
      for (int64_t y = 0; y < 120; y += 2) {
        for (int64_t x = 0; x < 140; x += 2) {
          double want = bruteShadow(sh.Rect, radius, blur / 2, x + 0.5, y + 0.5);
          double d = std::fabs(At(*img, x, y)[3] / 255.0 - want);
          if (d > worst) { worst = d; wx = x; wy = y; }
        }
      }
      // The four-sample vertical integration (with one radius for all corners) errs by about
      // 3/255 along straight edges and up to 7/255 in tight corners under a small blur; away
      // from the box's edges it is exact to the byte.
      double bound = (radius == 0 ? 3.5 : 7.5) / 255;
      EXPECT_LE(worst, bound) << "max difference " << worst * 255 << "/255 at " << wx << "," << wy << " got " << int(At(*img, wx, wy)[3]) << " want " << bruteShadow(sh.Rect, radius, blur / 2, wx + 0.5, wy + 0.5) * 255;
    }
  }
}

TEST(Shadow, CasterHidesItsSolidSpan) {
  auto s = newScene(60, 60, {0, 0, 255, 255});
  Op sh;
  sh.Kind = Kind::Shadow;
  sh.Rect = {10, 10, 40, 40};
  sh.Color = {0, 0, 0, 255};
  sh.Blur = 6;
  sh.Cast = {15.5f, 15, 30, 30};
  s->Ops.push_back(sh);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 30, 30), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  // The caster's anti-aliased edge gets half the shadow.
  auto edge = At(*img, 15, 30);
  EXPECT_GT(edge[0], 60);
  EXPECT_LT(edge[0], 200);
}

TEST(Shadow, InsetWithEmptyBoxPaintsTheCast) {
  auto s = newScene(20, 20);
  Op in;
  in.Kind = Kind::Shadow;
  in.Inset = true;
  in.Cast = {2, 2, 10, 10};
  in.Color = {255, 0, 0, 255};
  in.Blur = 6;
  s->Ops.push_back(in);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 6, 6), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(*img, 15, 15)[3], 0);
}

TEST(Hole, ClearsAndHalves) {
  auto s = newScene(20, 10, {200, 100, 50, 255});
  Op h;
  h.Kind = Kind::Hole;
  h.Rect = {0, 0, 10, 10};
  s->Ops.push_back(h);
  h.Rect = {10, 0, 10, 10};
  h.Opacity = 0.5f;
  s->Ops.push_back(h);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 5, 5), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(At(*img, 15, 5), (std::array<uint8_t, 4>{25, 50, 100, 128}));
}

// Glyphs and images -----------------------------------------------------------------------

TEST(Glyphs, PlacementAndFastPathAgree) {
  auto s = newScene(40, 20, {255, 255, 255, 255});
  auto atlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 16));
  std::vector<uint8_t> cell = {255, 128, 0, 60};
  atlas->Put(0, 0, 2, 2, cell, 2);
  s->MaskAtlas = atlas;
  scene::Glyph g;
  g.X = 10.5f;
  g.Y = 2;
  g.UW = 2;
  g.VH = 2;
  g.Color = {200, 50, 10, 255};
  s->Glyphs.push_back(g);
  g.X = 20;
  g.Color.A = 254;
  s->Glyphs.push_back(g);
  g.X = -0.5f;
  g.Color.A = 255;
  s->Glyphs.push_back(g);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.Start = 0;
  run.End = 3;
  s->Ops.push_back(run);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 11, 2), (std::array<uint8_t, 4>{10, 50, 200, 255}));
  EXPECT_EQ(At(*img, 10, 2), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  // Column -1 is clipped; texel 1 lands on column 0.
  EXPECT_EQ(At(*img, 0, 2)[0], At(*img, 12, 2)[0]);
  // The general path gives what blend gives.
  uint8_t want[4] = {255, 255, 255, 255};
  blend(want, 128 / 255.0f, Color{200, 50, 10, 254}.Premul(1));
  auto got = At(*img, 21, 2);
  EXPECT_EQ(got, (std::array<uint8_t, 4>{want[0], want[1], want[2], want[3]}));
}

// Glyphs of text take the scene's contrast and gamma; shapes (Linear) blend their coverage as
// it is, from the mask atlas or from a page of the frame, drawn plainly or under a transform.
TEST(Glyphs, ShapesBlendTheirCoverageFromTheirPage) {
  auto s = newScene(40, 8, {255, 255, 255, 255});
  s->Text = {scene::GammaRatios(1.8f), 1, 0.5f};
  const std::vector<uint8_t> quarter = {64};
  s->MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 16));
  s->MaskAtlas->Put(0, 0, 1, 1, quarter, 1);
  s->MaskPages = {std::make_shared<scene::Atlas>(scene::NewAtlas(1, 16))};
  s->MaskPages[0]->Put(5, 5, 1, 1, quarter, 1);
  scene::Glyph text;
  text.Y = 2;
  text.UW = text.VH = 1;
  text.Color = {128, 128, 128, 255};
  scene::Glyph shape = text;
  shape.Linear = true;
  shape.Page = 1;
  shape.U = shape.V = 5;
  for (float x : {2.0f, 12.0f}) {
    text.X = x;
    shape.X = x + 4;
    s->Glyphs.push_back(text);
    s->Glyphs.push_back(shape);
  }
  scene::Glyph lost = shape;
  lost.X = 30;
  lost.Page = 2;  // the scene has no second page
  s->Glyphs.push_back(lost);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 2;
  s->Ops.push_back(run);
  run.Start = 2;
  run.End = 5;
  run.Transform = scene::Matrix(1, 0.0005f, -0.0005f, 1, 0, 0);  // drawn as transformed
  s->Ops.push_back(run);
  auto img = once(*s);
  // The coverage each pixel shows in mid-grey over white.
  auto shown = [&](int64_t x) { return (255.0 - At(*img, x, 2)[1]) / 127.0; };
  for (int64_t x : {2, 12}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(shown(x), 0.42, 0.01);
    EXPECT_NEAR(shown(x + 4), 0.25, 0.01);
  }
  EXPECT_EQ(At(*img, 30, 2), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(Glyphs, CellOutsideTheAtlasIsSkipped) {
  auto s = newScene(20, 20);
  s->MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 16));
  scene::Glyph g;
  g.U = 10;
  g.UW = 40;
  g.VH = 40;
  g.Color = {0, 0, 0, 255};
  s->Glyphs.push_back(g);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 5;  // past the glyph array too
  s->Ops.push_back(run);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 5, 5)[3], 0);
}

std::shared_ptr<scene::Image> twoByTwo() {
  auto img = scene::NewImageRGBA(2, 2);
  *img->Pix = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return img;
}

TEST(Images, BlurredInWholeAndDamagedFrames) {
  // A translucent fill over the edge of a blurred picture changes colour: the damaged frame
  // shows the picture blurred under it, as a whole frame does.
  auto pic = twoByTwo();
  auto scene = [&](uint8_t green, float blur) {
    auto s = newScene(200, 120, {255, 255, 255, 255});
    Op im = imageOp(pic, {0, 0, 200, 120}, {0, 0, 2, 2});
    im.Pixelated = true;
    im.Blur = blur;
    s->Ops.push_back(im);
    s->Ops.push_back(fillOp({90, 40, 20, 20}, {0, green, 0, 128}));
    return s;
  };
  Renderer r;
  r.Render(*scene(10, 8));
  auto damaged = r.Render(*scene(200, 8));
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_LT(damaged[0].Dx() * damaged[0].Dy(), 200 * 120 / 2);
  EXPECT_EQ(r.Image.RGBA(), once(*scene(200, 8))->RGBA());
  EXPECT_NE(At(r.Image, 98, 50), At(*once(*scene(200, 0)), 98, 50));
}

TEST(Images, MirrorTintAndPixelated) {
  auto s = newScene(200, 200);
  Op im = imageOp(twoByTwo(), {0, 0, 200, 200}, {0, 0, 2, 2});
  im.Pixelated = true;
  s->Ops.push_back(im);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 50, 50), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(*img, 98, 50), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(*img, 101, 50), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(At(*img, 0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // Mirrored: Src width negative.
  s->Ops[0].Src = {2, 0, -2, 2};
  img = once(*s);
  EXPECT_EQ(At(*img, 50, 50), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  // Tint (255, 255, 255, 128) scales every channel by 128/255.
  s->Ops[0].Src = {0, 0, 2, 2};
  s->Ops[0].Color = {255, 255, 255, 128};
  img = once(*s);
  EXPECT_EQ(At(*img, 50, 50), (std::array<uint8_t, 4>{0, 0, 128, 128}));
}

TEST(Images, PixelForPixelShowsTheSourceTexels) {
  // A 4 x 3 picture, every texel its own colour; its middle two columns drawn at their size at
  // a whole offset, as a kept layer is.
  auto pic = scene::NewImageRGBA(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* t = pic->Pix->data() + (y * 4 + x) * 4;
      t[0] = uint8_t(40 * x + 10), t[1] = uint8_t(60 * y + 20), t[2] = uint8_t(7 * x * y), t[3] = 255;
    }
  auto s = newScene(16, 16);
  Op im = imageOp(pic, {5, 7, 2, 3}, {1, 0, 2, 3});
  s->Ops.push_back(im);
  auto img = once(*s);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint8_t* t = pic->Pix->data() + (y * 4 + x + 1) * 4;
      // The frame is B, G, R, A.
      EXPECT_EQ(At(*img, 5 + x, 7 + y), (std::array<uint8_t, 4>{t[2], t[1], t[0], 255})) << x << "," << y;
    }
  // Nothing beyond its rectangle, and a tint scales as it does when scaled.
  EXPECT_EQ(At(*img, 4, 7)[3], 0);
  EXPECT_EQ(At(*img, 7, 9)[3], 0);
  s->Ops[0].Color = {255, 255, 255, 128};
  img = once(*s);
  const uint8_t* t = pic->Pix->data() + 4;
  EXPECT_EQ(At(*img, 5, 7), (std::array<uint8_t, 4>{uint8_t(std::lround(t[2] * 128 / 255.0)),
                                                    uint8_t(std::lround(t[1] * 128 / 255.0)),
                                                    uint8_t(std::lround(t[0] * 128 / 255.0)), 128}));
}

TEST(Images, SampleStaysInsideItsRectangle) {
  auto img = twoByTwo();
  // Source rectangle is the left column only: the right texels never bleed in.
  RGBAf c = sample(img->View(), 1.0f, 0.5f, 0, 0, 1, 2);
  EXPECT_EQ(c, (RGBAf{1, 0, 0, 1}));
  // A rectangle outside the image reads no memory beyond it.
  RGBAf d = sample(img->View(), 50, 50, 40, 40, 5, 5);
  EXPECT_EQ(d[3], 1);
  img->Pix->resize(3);
  EXPECT_EQ(sample(img->View(), 1, 1, 0, 0, 2, 2), (RGBAf{0, 0, 0, 0}));
}

// Transformed drawing -----------------------------------------------------------------------

TEST(Transformed, CoverageAndPerspective) {
  shape s = newShape({0, 0, 10, 10}, {});
  Affine t = scene::Rotation(30);
  Affine inv = *t.Inverse();
  auto [cx, cy] = t.Point(5, 5);
  EXPECT_EQ(transformedCoverage(s, t, inv, cx, cy), 1);
  auto [fx, fy] = t.Point(30, 30);
  EXPECT_EQ(transformedCoverage(s, t, inv, fx, fy), 0);
  auto [ex, ey] = t.Point(10, 5);
  float e = transformedCoverage(s, t, inv, ex, ey);
  EXPECT_GT(e, 0);
  EXPECT_LT(e, 1);
  EXPECT_EQ(std::fmod(e * 16, 1.0f), 0);

  auto sc = newScene(20, 20);
  Op o = fillOp({0, 0, 10, 10}, {255, 0, 0, 255});
  o.Transform = scene::Scaling(0, 2);
  sc->Ops.push_back(o);
  EXPECT_EQ(At(*once(*sc), 1, 1)[3], 0);
}

TEST(Transformed, MatchesPlainDrawingUnderIdentityLikeScale) {
  // A scale by 1 in x and 1.0000001 in y is drawn by the transformed path; interior pixels
  // match the plain fill exactly.
  auto a = newScene(30, 30), b = newScene(30, 30);
  Op f = fillOp({5, 5, 20, 20}, {0, 128, 255, 255}, 4);
  b->Ops.push_back(f);
  f.Transform = scene::Matrix(1, 0, 0, 1.0000001f, 0, 0);
  ASSERT_TRUE(f.Transform.Set);
  a->Ops.push_back(f);
  auto ia = once(*a), ib = once(*b);
  EXPECT_EQ(At(*ia, 15, 15), At(*ib, 15, 15));
  EXPECT_EQ(At(*ia, 2, 2), At(*ib, 2, 2));
  EXPECT_NEAR(At(*ia, 5, 15)[3], At(*ib, 5, 15)[3], 20);
}

TEST(Transformed, AtlasSampleClampsToCell) {
  scene::Atlas a = scene::NewAtlas(1, 16);
  std::vector<uint8_t> cell = {100, 100, 100, 100};
  a.Put(0, 0, 2, 2, cell, 2);
  std::vector<uint8_t> other = {255};
  a.Put(2, 0, 1, 1, other, 1);  // sits right of the gutter... next to the cell
  auto v = atlasSample(a, 0, 0, 2, 2, 2.0f, 1.0f);
  EXPECT_NEAR(v[0], 100 / 255.0f, 1e-6);
}

// Frames ------------------------------------------------------------------------------------

TEST(Frame, ClearUnchangedSizeAndEmpty) {
  Renderer r;
  auto s = newScene(30, 20, {255, 0, 0, 255});
  auto d = r.Render(*s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IRect{0, 0, 30, 20}));
  EXPECT_EQ(At(r.Image, 29, 19), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_TRUE(r.Render(*s).empty());
  auto big = newScene(40, 20, {255, 0, 0, 255});
  d = r.Render(*big);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IRect{0, 0, 40, 20}));
  auto zero = newScene(0, 0);
  d = r.Render(*zero);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].Empty());
  r.Release();
  d = r.Render(*s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(r.Image.W, 30);
}

TEST(Frame, HalfTheAreaRedrawsWhole) {
  Renderer r;
  auto s = newScene(100, 100);
  s->Ops.push_back(fillOp({0, 0, 10, 10}, {255, 0, 0, 255}));
  r.Render(*s);
  // Damage reaches one pixel around each op: old and new bounds together.
  s->Ops[0].Rect = {0, 0, 100, 49};
  auto d = r.Render(*s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IRect{0, 0, 100, 100}));
  s->Ops[0].Rect = {0, 0, 10, 10};
  r.Render(*s);
  s->Ops[0].Color = {0, 255, 0, 255};
  d = r.Render(*s);
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d[0], (IRect{0, 0, 100, 100}));
}

TEST(Frame, RGBAPacksRows) {
  Image img;
  img.Resize(3, 2);
  img.Pix[0] = 1;
  img.Pix[2] = 3;
  img.Stride = 8;  // a view with a padded stride: two pixels per row
  img.W = 2;
  auto out = img.RGBA();
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 1);
}

TEST(Frame, CanvasesDrawOnceAndLeaveTheirImage) {
  auto canvas = scene::NewCanvas(4, 4);
  canvas->Scene->Clear = {0, 0, 255, 255};
  auto inner = scene::NewCanvas(2, 2);
  inner->Scene->Clear = {0, 255, 0, 255};
  canvas->Scene->Ops.push_back([&] {
    Op im = imageOp(inner, {0, 0, 2, 2}, {0, 0, 2, 2});
    return im;
  }());
  auto s = newScene(8, 8);
  Op im = imageOp(canvas, {0, 0, 4, 4}, {0, 0, 4, 4});
  s->Ops.push_back(im);
  s->Canvases.push_back(canvas);
  Renderer r;
  r.Render(*s);
  EXPECT_EQ(At(r.Image, 1, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));  // the inner canvas
  EXPECT_EQ(At(r.Image, 3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_FALSE(canvas->Pix);  // the rendering belongs to the renderer

  // An unchanged version is not drawn again; a new one is.
  canvas->Scene->Clear = {255, 0, 0, 255};
  r.Invalidate();
  r.Render(*s);
  EXPECT_EQ(At(r.Image, 3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  canvas->Changed();
  r.Invalidate();
  r.Render(*s);
  EXPECT_EQ(At(r.Image, 3, 3), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // A one-shot render draws its canvases itself.
  EXPECT_EQ(At(*once(*s), 3, 3), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(Frame, CanvasCacheKeepsOnlyWhatTheFrameShows) {
  canvasCache cache;
  auto s = newScene(8, 8);
  for (int i = 0; i < 3; ++i) s->Canvases.push_back(scene::NewCanvas(2, 2));
  cache.update(*s);
  EXPECT_EQ(cache.size(), 3u);
  auto kept = s->Canvases[1];
  s->Canvases = {kept};
  cache.update(*s);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.pixels(*kept).W, 2);
  EXPECT_TRUE(cache.pixels(*scene::NewCanvas(2, 2)).Pix.empty());
}

TEST(Frame, CanvasCacheKeepsAKeptLayerWhileItLives) {
  canvasCache cache;
  auto s = newScene(8, 8);
  auto kept = scene::NewCanvas(2, 2), brief = scene::NewCanvas(2, 2);
  brief->Transient = true;
  s->Canvases = {kept, brief};
  cache.update(*s);
  // Neither shown: the kept layer's rendering stays for when it is shown again, unredrawn.
  s->Canvases.clear();
  cache.update(*s);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.pixels(*kept).W, 2);
  EXPECT_TRUE(cache.pixels(*brief).Pix.empty());
  kept.reset();
  cache.update(*s);
  EXPECT_EQ(cache.size(), 0u);
}

// A scene of many kinds of ops, big enough for several bands and members.
std::shared_ptr<scene::Scene> busy(std::mt19937& rng, int64_t w, int64_t h, int n) {
  auto s = newScene(w, h, {240, 240, 240, 255});
  s->MaskAtlas = testing::GlyphAtlas();
  s->Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 128}, 1}};
  std::uniform_real_distribution<float> X(-20, float(w)), Y(-20, float(h)), S(2, 200), U(0, 1);
  int depth = 0;
  for (int i = 0; i < n; ++i) {
    Op o;
    o.Rect = {X(rng), Y(rng), S(rng), S(rng)};
    o.Color = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(128 + rng() % 128)};
    float rad = U(rng) * 20;
    o.Radii = {rad, rad, rad, rad};
    o.Continuous = U(rng) < 0.3f;
    switch (rng() % 7) {
      case 0:
        o.Kind = Kind::Shadow;
        o.Blur = U(rng) * 20;
        break;
      case 1:
        o.Paint = Paint::LinearStops;
        o.Stops = {0, 2};
        o.Gradient = {o.Rect.X, o.Rect.Y, o.Rect.X + o.Rect.W, o.Rect.Y};
        o.Border = {2, 3, 2, 3};
        o.BorderColor = {0, 0, 0, 200};
        break;
      case 2: {
        o.Kind = Kind::GlyphRun;
        o.Start = int32_t(s->Glyphs.size());
        for (int g = 0; g < 10; ++g) {
          scene::Glyph gl;
          gl.X = o.Rect.X + g * 7;
          gl.Y = o.Rect.Y;
          gl.U = uint16_t((g % 8) * 16);
          gl.UW = 12;
          gl.VH = 14;
          gl.Color = {uint8_t(rng()), 20, 20, 255};
          s->Glyphs.push_back(gl);
        }
        o.End = int32_t(s->Glyphs.size());
        break;
      }
      case 3:
        o.Transform = scene::Translation(o.Rect.X + o.Rect.W / 2, o.Rect.Y + o.Rect.H / 2)
                          .Mul(scene::Rotation(U(rng) * 90))
                          .Mul(scene::Translation(-o.Rect.X - o.Rect.W / 2, -o.Rect.Y - o.Rect.H / 2));
        break;
      case 4:
        o.Kind = Kind::PushClip;
        ++depth;
        break;
      case 5:
        if (depth == 0) continue;
        o.Kind = Kind::PopClip;
        --depth;
        break;
      default:
        o.Kind = Kind::Image;
        o.Image = twoByTwo();
        o.Src = {0, 0, 2, 2};
        break;
    }
    s->Ops.push_back(o);
  }
  return s;
}

TEST(Frame, DamageRedrawEqualsFullRedraw) {
  std::mt19937 rng(7);
  auto s = busy(rng, 700, 500, 60);
  Renderer r;
  r.Render(*s);
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(frame);
    // A few random edits: move, recolour, add or delete any op, clips included, so that
    // clips are pushed and never popped or popped without a push.
    int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      size_t i = rng() % s->Ops.size();
      Op& o = s->Ops[i];
      switch (rng() % 6) {
        case 0: o.Rect.X += float(int(rng() % 21) - 10) * 0.75f; break;
        case 1: o.Color.R = uint8_t(rng()); break;
        case 2: s->Ops.insert(s->Ops.begin() + long(i), fillOp({float(rng() % 600), float(rng() % 400), 30, 20}, {0, 90, 0, 255}, 5)); break;
        case 3: {
          Op c = fillOp({float(rng() % 500), float(rng() % 300), 200, 150}, {}, 12);
          c.Kind = rng() % 2 ? Kind::PushClip : Kind::PopClip;
          s->Ops.insert(s->Ops.begin() + long(i), c);
          break;
        }
        default:
          if (s->Ops.size() > 1) s->Ops.erase(s->Ops.begin() + long(i));
          break;
      }
    }
    r.Render(*s);
    auto full = once(*s);
    ASSERT_EQ(r.Image.RGBA(), full->RGBA());
  }
}

TEST(Frame, BandsDrawnApartEqualBandsDrawnInPlace) {
  // A band drawn in the member's own rows, then copied, leaves the image as a band drawn in
  // place does, pixels outside it untouched: whole rows and parts of them, one row, the
  // image's last rows, with the member's rows reused from band to band, wide and narrow.
  std::mt19937 rng(11);
  auto s = busy(rng, 301, 203, 150);
  scene::Differ d;
  d.Diff(*s);
  const int64_t n = int64_t(s->Ops.size());
  Image inPlace, apart;
  for (Image* img : {&inPlace, &apart}) img->Resize(301, 203);
  for (size_t i = 0; i < inPlace.Pix.size(); ++i) inPlace.Pix[i] = apart.Pix[i] = uint8_t(rng());
  renderer here, own;
  for (bool wide : {true, false}) {
    useWideKernels(wide);
    base::ScopeExit restore([] { useWideKernels(true); });
    for (IRect band : {IRect{0, 0, 301, 64}, IRect{0, 64, 301, 65}, IRect{3, 70, 190, 131},
                       IRect{0, 131, 301, 140}, IRect{250, 140, 301, 203}}) {
      SCOPED_TRACE(::testing::Message() << "wide " << wide << " band " << band.MinX << ","
                                        << band.MinY << " " << band.MaxX << "," << band.MaxY);
      here.render(inPlace, *s, band, 0, n, d.Bounds(), nullptr, nullptr, false);
      own.render(apart, *s, band, 0, n, d.Bounds(), nullptr, nullptr, true);
      ASSERT_TRUE(std::ranges::equal(inPlace.Pix, apart.Pix));
    }
  }
}

// A canvas's cards, each a fill with a clip around its bars (some a rounded clip within it),
// with clips that hold nothing drawn, a clip around many cards, a pop without its push and a
// clip left open over the last cards: bands that step over the clips and ops missing their rows draw what bands
// walking every op draw, in a whole frame, a damaged one, on one member and on many.
TEST(Frame, BandsSteppingOverOpsDrawAsWalkingEveryOp) {
  auto s = newScene(900, 700, {240, 240, 242, 255});
  auto card = [&](int i) {
    const float x = float(6 + (i % 20) * 44) + (i % 7) * 0.25f, y = float(4 + (i / 20) * 30);
    s->Ops.push_back(fillOp({x, y, 40, 26}, {255, uint8_t(200 + i % 50), 160, 255}, 3));
    pushClip(*s, {x + 3, y + 3, 34, 20}, 0);
    s->Ops.push_back(fillOp({x + 2, y + 5, 30, 2}, {30, 30, 40, 90}, 1));
    if (i % 3 == 0) {
      pushClip(*s, {x + 4, y + 9, 30, 12}, 5);
      s->Ops.push_back(fillOp({x, y + 8, 44, 14}, {40, 90, 230, 200}));
      popClip(*s);
    }
    if (i % 5 == 0) {
      pushClip(*s, {x, y, 10, 10}, 0);
      s->Ops.push_back(fillOp({x, y, 0, 0}, {0, 0, 0, 255}));
      popClip(*s);
    }
    popClip(*s);
  };
  for (int i = 0; i < 100; ++i) {
    card(i);
    if (i == 50) popClip(*s);
  }
  pushClip(*s, {2, 150, 600, 330}, 0);
  for (int i = 100; i < 300; ++i) card(i);
  popClip(*s);
  pushClip(*s, {100, 420, 700, 260}, 40);
  for (int i = 300; i < 460; ++i) card(i);
  auto walked = [](const scene::Scene& sc) {
    scene::Differ d;
    d.Diff(sc);
    Image img;
    img.Resize(sc.Width, sc.Height);
    renderer every;
    for (int64_t y = 0; y < sc.Height; y += 64) {
      every.render(img, sc, {0, y, sc.Width, std::min(y + 64, sc.Height)}, 0,
                   int64_t(sc.Ops.size()), d.Bounds(), nullptr, nullptr, false);
    }
    return img.RGBA();
  };
  Renderer one, many;
  setMaxWorkers(one, 1);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    // The second frame moves an op: only its old and new place are drawn.
    if (frame == 1) s->Ops[5 * 4].Rect.X += 7;
    one.Render(*s);
    many.Render(*s);
    const auto want = walked(*s);
    ASSERT_EQ(one.Image.RGBA(), want);
    ASSERT_EQ(many.Image.RGBA(), want);
  }
}

TEST(Frame, BandsInParallelEqualOneMember) {
  std::mt19937 rng(3);
  Renderer many, one;
  setMaxWorkers(one, 1);
  // Enough ops for the members to share the pass that finds what reaches the frame.
  for (int n : {120, 1400}) {
    auto s = busy(rng, 900, 700, n);
    many.Render(*s);
    one.Render(*s);
    EXPECT_EQ(many.Image.RGBA(), one.Image.RGBA()) << n;
  }
  // Cards of two geometries on whole pixels: the members find and make the corner tables at
  // once, and the next frame finds them kept.
  auto cards = newScene(900, 700, {236, 238, 242, 255});
  for (int i = 0; i < 60; ++i) {
    Op card = fillOp({float(10 + (i % 8) * 110), float(5 + (i / 8) * 90), 100, 80},
                     {255, 255, uint8_t(240 + i % 16), 255}, i % 3 ? 12 : 7.5f);
    card.Border = {1, 1, 1, 1};
    card.BorderColor = {200, 204, 210, 255};
    cards->Ops.push_back(card);
  }
  for (int frame = 0; frame < 2; ++frame) {
    many.Invalidate();
    one.Invalidate();
    many.Render(*cards);
    one.Render(*cards);
    ASSERT_EQ(many.Image.RGBA(), one.Image.RGBA()) << frame;
  }
}

TEST(Frame, BandsAreClaimedDearestFirst) {
  struct row {
    std::vector<int64_t> cost, want;
  };
  const row cases[] = {
      {{}, {}},
      {{5, 5, 5}, {0, 1, 2}},
      {{1, 3, 2}, {1, 2, 0}},
      {{0, 7, 7, 1}, {1, 2, 3, 0}},
  };
  for (const row& c : cases) {
    std::vector<int64_t> order = {9, 9, 9, 9, 9, 9};
    dearestFirst(c.cost, order);
    EXPECT_EQ(order, c.want) << ::testing::PrintToString(c.cost);
  }
  // Runs cut as the last one claim in the order of its costs, whatever those were: each
  // band is still drawn once.
  std::mt19937 rng(5);
  auto s = busy(rng, 900, 700, 120);
  auto want = once(*s);
  Renderer r;
  for (int frame = 0; frame < 4; ++frame) {
    r.Invalidate();
    r.Render(*s);
    ASSERT_EQ(r.Image.RGBA(), want->RGBA()) << frame;
  }
}

TEST(Frame, BandsSplitEvenlyAndCoverEveryRowOnce) {
  struct row {
    std::vector<int64_t> heights;
    int64_t rows, workers, parts;
  };
  const row cases[] = {
      {{182, 182, 182, 182}, 41, 6, 24},  // 20 natural bands: four members would take a fourth
      {{386}, 17, 8, 24},
      {{1080}, 23, 8, 48},
      {{2160}, 45, 8, 48},  // already even
      {{182, 182, 182, 182}, 41, 1, 20},
      {{9, 300, 3, 40}, 16, 5, 25},  // the extra bands go to the tall area
      {{20}, 8, 8, 3},  // too short for 8 bands of 8 rows: left as it splits
      {{7, 7}, 8, 3, 2},
      {{64}, 64, 8, 8},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.heights) + " rows " + std::to_string(c.rows) +
                 " workers " + std::to_string(c.workers));
    std::vector<IRect> areas;
    int64_t y = 5;
    for (int64_t h : c.heights) {
      areas.push_back({10, y, 50, y + h});
      y += h + 3;
    }
    std::vector<int64_t> first;
    ASSERT_EQ(splitBands(areas, c.rows, c.workers, first), c.parts);
    ASSERT_EQ(first.size(), areas.size() + 1);
    ASSERT_EQ(first.front(), 0);
    ASSERT_EQ(first.back(), c.parts);
    for (size_t k = 0; k < areas.size(); ++k) {
      const int64_t n = first[k + 1] - first[k];
      ASSERT_GE(n, 1);
      int64_t lo = INT64_MAX, hi = 0;
      for (int64_t j = 0; j < n; ++j) {
        const int64_t h = bandTop(areas[k], n, j + 1) - bandTop(areas[k], n, j);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
      }
      EXPECT_EQ(bandTop(areas[k], n, 0), areas[k].MinY);
      EXPECT_EQ(bandTop(areas[k], n, n), areas[k].MaxY);
      EXPECT_LE(hi - lo, 1) << k;
      EXPECT_LE(hi, c.rows) << k;
      EXPECT_GE(lo, 1) << k;
    }
  }
}

TEST(Frame, BandCutsLeaveGlyphLinesWhole) {
  using rows = std::vector<std::pair<int64_t, int64_t>>;
  struct row {
    std::vector<int64_t> tops;
    rows lines;
    std::vector<int64_t> want;
  };
  const row cases[] = {
      // Cuts inside a line go to its nearer edge.
      {{0, 30, 60, 90, 120}, {{26, 36}, {55, 62}, {80, 94}}, {0, 26, 62, 94, 120}},
      // To the other where the nearer would pass a neighbour.
      {{0, 2, 60}, {{-1, 9}}, {0, 9, 60}},
      // A cut on an edge or between lines stays.
      {{0, 30, 60, 90}, {{20, 30}, {60, 70}, {75, 85}}, {0, 30, 60, 90}},
      // Both edges too far (a quarter of the mean band is 7 rows): the line is cut.
      {{0, 30, 60, 90}, {{20, 45}}, {0, 30, 60, 90}},
      {{0, 2, 40}, {{-1, 9}}, {0, 2, 40}},
      {{100, 130, 160}, {}, {100, 130, 160}},
      {{0, 40}, {{10, 30}}, {0, 40}},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tops));
    std::vector<int64_t> tops = c.tops;
    avoidRows(tops, c.lines);
    EXPECT_EQ(tops, c.want);
  }
  rows lines = {{30, 40}, {0, 10}, {35, 50}, {10, 20}, {60, 61}, {5, 8}};
  mergeRows(lines);
  EXPECT_EQ(lines, (rows{{0, 10}, {10, 20}, {30, 50}, {60, 61}}));
}

TEST(Frame, BandCutsEvenTheLastRunsCosts) {
  struct row {
    std::vector<int64_t> was, cost, want;
    std::vector<double> shares = {};
    int64_t most = 64;
  };
  const row cases[] = {
      // Bands that cost alike stay.
      {{0, 30, 60, 90}, {5, 5, 5}, {0, 30, 60, 90}},
      // A dear first band is cut in two.
      {{0, 30, 60, 90}, {30, 10, 20}, {0, 20, 60, 90}},
      // Rows that cost nothing go to the band above them.
      {{0, 30, 60, 90}, {10, 0, 20}, {0, 60, 75, 90}},
      // A band that took far longer counts as four times the median, and the bands keep
      // eight rows.
      {{0, 10, 20, 30, 40}, {1000, 10, 10, 10}, {0, 8, 16, 24, 40}},
      // On an area too short for eight rows a band, each keeps a share.
      {{0, 3, 6, 10}, {100, 1, 1}, {0, 3, 6, 10}},
      // Nothing to go by: no costs, or a cut of other ends.
      {{0, 30, 60, 90}, {0, 0, 0}, {0, 30, 60, 90}},
      {{0, 30, 60, 91}, {60, 10, 10}, {0, 30, 60, 90}},
      {{0, 90}, {60}, {0, 90}},
      // Bands cut to shares of the cost: even rows falling by half and by half again.
      {{0, 30, 60, 90}, {5, 5, 5}, {0, 45, 75, 90}, {1.5, 1, 0.5}},
      {{0, 30, 60, 90}, {5, 5, 5}, {0, 30, 60, 90}, {1.5, 1}},
      // Rows that cost nothing still make bands of at most the given rows, which bound the
      // members' own rows; an area those cannot cover keeps its cuts.
      {{0, 10, 20, 90}, {100, 100, 0}, {0, 10, 50, 90}, {}, 40},
      {{0, 10, 20, 90}, {100, 100, 0}, {0, 30, 60, 90}, {}, 29},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.was) + " cost " + ::testing::PrintToString(c.cost));
    std::vector<int64_t> tops;
    const int64_t n = int64_t(c.cost.size()), end = c.want.back();
    for (int64_t j = 0; j <= n; ++j) tops.push_back(bandTop(IRect{0, 0, 1, end}, n, j));
    evenCosts(tops, c.was, c.cost, c.shares, c.most);
    EXPECT_EQ(tops, c.want);
  }
  // The shares fall along each block, the same in every block.
  std::vector<double> shares;
  blockShares(std::vector<int8_t>{0, 0, 0, 1, 1, 1, 2}, shares);
  EXPECT_EQ(shares, (std::vector<double>{1.5, 1, 0.5, 1.5, 1, 0.5, 1}));
  blockShares(std::vector<int8_t>{0, 0, 1, 1}, shares);
  EXPECT_EQ(shares, (std::vector<double>{1.5, 0.5, 1.5, 0.5}));
  // A run cut as the last takes its cuts from the last run's costs, whatever they are, and
  // draws the same pixels. The frame has more pixels than the members' caches keep: the
  // members take blocks, whose bands' shares fall.
  auto s = scatteredFills(23, 1200, 900, 400);
  scene::Differ d;
  d.Diff(*s);
  const IRect whole{0, 0, s->Width, s->Height};
  const auto want = once(*s);
  drawer dr;
  dr.maxWorkers = 4;
  Image img;
  img.Resize(s->Width, s->Height);
  for (int frame = 0; frame < 4; ++frame) {
    const std::vector<int64_t> was = dr.lastBands.tops;
    std::vector<int64_t> cost;
    for (size_t b = 0; b < dr.lastBands.took.size(); ++b) {
      dr.lastBands.took[b].cost = int64_t(frame == 1 ? 1 + 50 * (b % 3) : 1000 - 10 * b);
      cost.push_back(dr.lastBands.took[b].cost);
    }
    dr.draw(img, *s, std::span<const IRect>(&whole, 1), d.Bounds());
    ASSERT_EQ(img.RGBA(), want->RGBA()) << frame;
    if (frame == 0 || dr.lastMembers < 2) continue;
    const int64_t parts = int64_t(dr.tops.size()) - 1;
    std::vector<int64_t> even;
    std::vector<int8_t> blocks;
    for (int64_t j = 0; j <= parts; ++j) even.push_back(bandTop(whole, parts, j));
    for (int64_t b = 0; b < parts; ++b) blocks.push_back(int8_t(b * dr.lastMembers / parts));
    blockShares(blocks, shares);
    evenCosts(even, was, cost, shares, 64);
    EXPECT_EQ(dr.tops, even) << frame;
    for (int64_t j = 0; j < parts; ++j) EXPECT_LE(dr.tops[size_t(j) + 1] - dr.tops[size_t(j)], 64);
  }
}

TEST(Frame, UnevenPiecesInBandsEqualOneMember) {
  // Pieces of unlike heights, some of a few rows, and overlapping rectangles, drawn by every
  // count of members against one over a pattern that shows any row left undrawn.
  std::mt19937 rng(11);
  auto s = busy(rng, 900, 700, 150);
  scene::Differ d;
  d.Diff(*s);
  const std::vector<std::vector<IRect>> sets = {
      {{10, 20, 312, 202}, {330, 20, 632, 202}, {10, 230, 312, 412}, {330, 230, 632, 412}},
      {{0, 0, 900, 9}, {100, 40, 700, 420}, {650, 300, 890, 303}, {20, 500, 880, 700}},
      {{0, 100, 500, 400}, {300, 250, 900, 650}, {5, 680, 895, 690}},
  };
  for (size_t k = 0; k < sets.size(); ++k) {
    auto drawn = [&](int members) {
      drawer dr;
      dr.maxWorkers = members;
      Image img;
      img.Resize(s->Width, s->Height);
      for (size_t i = 0; i < img.Pix.size(); ++i) img.Pix[i] = uint8_t(i * 7 + i / 4096);
      dr.draw(img, *s, sets[k], d.Bounds());
      return img.RGBA();
    };
    const auto want = drawn(1);
    for (int members = 2; members <= 8; ++members) {
      EXPECT_EQ(drawn(members), want) << "set " << k << ", " << members << " members";
    }
  }
}

TEST(Frame, BandsGoFirstToTheMemberThatDrewThem) {
  struct row {
    std::vector<int64_t> order;
    std::vector<int8_t> drewBy;
    int members;
    std::vector<int64_t> want, starts;
  };
  const row cases[] = {
      {{}, {}, 3, {}, {0, 0, 0, 0, 0}},
      // Nobody drew them: all in the last home, in claim order.
      {{2, 0, 1}, {-1, -1, -1}, 2, {2, 0, 1}, {0, 0, 0, 3}},
      {{3, 1, 0, 2}, {1, 0, 1, 0}, 2, {3, 1, 0, 2}, {0, 2, 4, 4}},
      // Bands of members the run does not have, and a missing entry, go to no home.
      {{0, 1, 2, 3, 4}, {5, 0, -1, 2}, 3, {1, 3, 0, 2, 4}, {0, 1, 1, 2, 5}},
      {{1, 0}, {7, 7}, 8, {1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2}},
  };
  for (const row& c : cases) {
    std::vector<int64_t> out = {9, 9};
    std::array<int64_t, maxMembers + 2> starts;
    starts.fill(-1);
    groupByHome(c.order, c.drewBy, c.members, out, starts);
    EXPECT_EQ(out, c.want) << ::testing::PrintToString(c.order);
    for (size_t h = 0; h < c.starts.size(); ++h) EXPECT_EQ(starts[h], c.starts[h]) << h;
  }
  // One member alone takes every band: its own first, then those of no home, then the other
  // members' from the next member's on.
  {
    homeParts homes;
    const std::vector<int64_t> byCost = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<int8_t> drewBy = {2, 0, -1, 1, 2, 5, 0};
    homes.plan(byCost, drewBy, 3);
    std::vector<int64_t> took;
    for (int64_t b; (b = homes.take(1)) >= 0;) took.push_back(b);
    EXPECT_EQ(took, (std::vector<int64_t>{3, 2, 5, 0, 4, 1, 6}));
  }
  // Many narrow pieces, cut the same way for any count of members and few enough pixels for
  // three members to keep, drawn again and again by one drawer with unlike counts, so that
  // bands find the member that drew them absent: every band is drawn once each frame.
  std::mt19937 rng(17);
  auto s = busy(rng, 1800, 1400, 300);
  scene::Differ d;
  d.Diff(*s);
  std::vector<IRect> pieces;
  for (int k = 0; k < 24; ++k) {
    const int64_t x = 10 + (k % 6) * 290, y = 10 + (k / 6) * 340;
    pieces.push_back({x, y, x + 37 + k % 5, y + 300});
  }
  auto drawn = [&](drawer& dr, int members) {
    dr.maxWorkers = members;
    Image img;
    img.Resize(s->Width, s->Height);
    for (size_t i = 0; i < img.Pix.size(); ++i) img.Pix[i] = uint8_t(i * 7 + i / 4096);
    dr.draw(img, *s, pieces, d.Bounds());
    return img.RGBA();
  };
  drawer one;
  const auto want = drawn(one, 1);
  drawer many;
  for (int members : {8, 8, 3, 3, 2, 8, 8, 1, 3, 8}) {
    ASSERT_EQ(drawn(many, members), want) << members << " members";
  }
  // A frame of more pixels than the members' caches keep: each member's home is a block of
  // neighbouring bands.
  const IRect whole{0, 0, s->Width, s->Height};
  many.maxWorkers = 4;
  Image img;
  img.Resize(s->Width, s->Height);
  many.draw(img, *s, std::span<const IRect>(&whole, 1), d.Bounds());
  const homeParts& h = many.bandHomes;
  const int64_t parts = int64_t(h.order.size());
  if (h.members > 1) {
    int64_t at = 0;
    for (int m = 0; m < h.members; ++m) {
      for (; at < h.homes[size_t(m)].end; ++at) EXPECT_EQ(h.order[size_t(at)] * h.members / parts, m);
    }
    EXPECT_EQ(at, parts);
  }
}

TEST(Frame, ClaimOrderWorkedOutDuringTheDiffIsTheLastRunsDearestFirst) {
  // The differ's run works out the next run of bands' claim order from the last run's
  // costs; a draw takes it once, cut as the last or not, and draws the same pixels.
  std::mt19937 rng(5);
  auto s = busy(rng, 1800, 1400, 300);
  scene::Differ d;
  d.Diff(*s);
  std::vector<IRect> pieces, other;
  for (int k = 0; k < 12; ++k) {
    const int64_t x = 10 + (k % 4) * 400, y = 10 + (k / 4) * 450;
    pieces.push_back({x, y, x + 61, y + 400});
    other.push_back({x, y, x + 61, y + 300});
  }
  auto drawn = [&](drawer& dr, int members, const std::vector<IRect>& where) {
    dr.maxWorkers = members;
    Image img;
    img.Resize(s->Width, s->Height);
    dr.draw(img, *s, where, d.Bounds());
    EXPECT_FALSE(dr.orderedAhead);
    return img.RGBA();
  };
  drawer one;
  const auto want = drawn(one, 1, pieces), wantOther = drawn(one, 1, other);
  drawer many;
  for (int members : {8, 8, 3, 8, 8, 2, 8}) {
    SCOPED_TRACE(members);
    many.maxWorkers = members;
    many.shareParts(31, [](int64_t) {}, true);
    if (processors() > 1 && !many.lastBands.took.empty()) {
      ASSERT_TRUE(many.orderedAhead);
      std::vector<int64_t> cost, order;
      std::vector<int8_t> by;
      for (const auto& t : many.lastBands.took) {
        cost.push_back(t.cost);
        by.push_back(t.by);
      }
      dearestFirst(cost, order);
      EXPECT_EQ(many.byCost, order);
      EXPECT_EQ(many.lastDrew, by);
    }
    ASSERT_EQ(drawn(many, members, members == 2 ? other : pieces),
              members == 2 ? wantOther : want);
  }
}

// A frame drawn aside leaves a processor to the window's thread, which builds the next frame
// meanwhile, and draws the same pixels.
TEST(Frame, AFrameDrawnAsideLeavesAProcessorToTheWindowsThread) {
  auto s = scatteredFills(5, 1600, 1200, 300);
  scene::Differ d;
  d.Diff(*s);
  const IRect whole{0, 0, s->Width, s->Height};
  const auto want = once(*s);
  for (bool aside : {false, true}) {
    SCOPED_TRACE(aside);
    drawer dr;
    dr.aside = aside;
    Image img;
    img.Resize(s->Width, s->Height);
    for (int frame = 0; frame < 3; ++frame) {
      dr.draw(img, *s, std::span<const IRect>(&whole, 1), d.Bounds());
      ASSERT_EQ(img.RGBA(), want->RGBA()) << frame;
      EXPECT_LE(dr.lastMembers, std::max(1, processors() - (aside ? 1 : 0))) << frame;
    }
  }
}

TEST(Frame, SharedPartsRunOnceOnTheMemberTheyRecord) {
  // Runs of unlike member and part counts: each part runs once, and the member recorded as
  // having taken it is the one that ran it, so that the next run's homes are right.
  drawer dr;
  const std::pair<int, int64_t> runs[] = {{8, 31}, {8, 31}, {3, 31}, {2, 40}, {8, 12},
                                          {5, 31}, {1, 31}, {8, 2},  {8, 31}};
  for (auto [members, parts] : runs) {
    SCOPED_TRACE(::testing::PrintToString(std::pair{members, parts}));
    dr.maxWorkers = members;
    std::vector<std::atomic<int>> hits(static_cast<size_t>(parts));
    std::vector<std::thread::id> ran(static_cast<size_t>(parts));
    dr.shareParts(parts, [&](int64_t p) {
      hits[size_t(p)].fetch_add(1);
      ran[size_t(p)] = std::this_thread::get_id();
    }, true);
    std::map<int, std::thread::id> threadOf;
    // A process allowed one processor runs every part on the caller and records no members.
    const bool alone = std::min(members, processors()) == 1;
    for (int64_t p = 0; p < parts; ++p) {
      ASSERT_EQ(hits[size_t(p)].load(), 1) << p;
      if (alone) continue;
      const int m = dr.diffTookBy[size_t(p)];
      ASSERT_GE(m, 0);
      ASSERT_LT(m, members);
      auto [it, added] = threadOf.emplace(m, ran[size_t(p)]);
      EXPECT_EQ(it->second, ran[size_t(p)]) << p;
      // The caller is member 0.
      EXPECT_EQ(m == 0, ran[size_t(p)] == std::this_thread::get_id()) << p;
    }
  }
}

TEST(Frame, DisjointPiecesCoverTheRectanglesOnce) {
  std::mt19937 rng(5);
  const IRect bounds{0, 0, 40, 30};
  for (int round = 0; round < 200; ++round) {
    std::vector<IRect> rects;
    for (int k = 1 + int(rng() % 6); k > 0; --k) {
      int64_t x = int64_t(rng() % 50) - 5, y = int64_t(rng() % 40) - 5;
      rects.push_back({x, y, x + int64_t(rng() % 25), y + int64_t(rng() % 20)});
    }
    std::vector<IRect> pieces;
    disjoint(rects, bounds, pieces);
    for (int64_t y = 0; y < bounds.MaxY; ++y) {
      for (int64_t x = 0; x < bounds.MaxX; ++x) {
        auto in = [&](const IRect& r) { return r.MinX <= x && x < r.MaxX && r.MinY <= y && y < r.MaxY; };
        int want = std::any_of(rects.begin(), rects.end(), in) ? 1 : 0;
        ASSERT_EQ(std::count_if(pieces.begin(), pieces.end(), in), want) << round << " " << x << "," << y;
      }
    }
  }
}

#if defined(__linux__)
TEST(Team, ProcessorsAreThoseTheThreadMayRunOn) {
  // Pinned to one core, a renderer that counted every core of the machine would run members
  // that wait for that core in turn.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int n = allowedProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(n, 1);
}
#endif

TEST(Team, EveryPartRunsOnce) {
  team t;
  std::vector<std::atomic<int>> hits(1000);
  t.fn = [&](int, int64_t part) { hits[size_t(part)].fetch_add(1); };
  for (int round = 0; round < 20; ++round) t.run(8, 1000);
  for (auto& h : hits) EXPECT_EQ(h.load(), 20);
}

TEST(Team, RunsKeepToTheirMembers) {
  // Members that stayed from a run of eight must leave the parts of a smaller run alone (a
  // member's index picks its state). The first parts of each run are held until as many
  // members as the run has hold one: all eight are with the team when the small run starts.
  // A run of more parts than one claim can number still runs each part once.
  team t;
  std::mutex mu;
  std::condition_variable full;
  int entered = 0;
  std::atomic<int> highest{0};
  std::vector<std::atomic<int>> hits(600000);
  auto hit = [&](int member, int64_t part) {
    int h = highest.load();
    while (member > h && !highest.compare_exchange_weak(h, member)) {
    }
    hits[size_t(part)].fetch_add(1, std::memory_order_relaxed);
  };
  auto held = [&](int members) {
    entered = 0;
    t.fn = [&, members](int member, int64_t part) {
      if (part < members) {
        std::unique_lock lock(mu);
        ++entered;
        full.notify_all();
        full.wait(lock, [&] { return entered >= members; });
      }
      hit(member, part);
    };
  };
  for (int round = 0; round < 20; ++round) {
    held(8);
    t.run(8, 64);
    highest = 0;
    held(3);
    t.run(3, 64);
    EXPECT_LT(highest.load(), 3);
  }
  for (size_t p = 0; p < 64; ++p) EXPECT_EQ(hits[p].load(), 40) << p;
  for (auto& h : hits) h = 0;
  t.fn = hit;
  t.run(8, int64_t(hits.size()));
  EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](auto& h) { return h.load() != 1; }), 0);
}

TEST(Team, EveryMemberIsWoken) {
  // Each part waits until eight members hold one, so the run ends only once the caller's
  // wakes and those of the members it woke have reached all seven workers.
  team t;
  std::mutex mu;
  std::condition_variable all;
  std::set<int> members;
  t.fn = [&](int member, int64_t) {
    std::unique_lock lock(mu);
    members.insert(member);
    all.notify_all();
    all.wait(lock, [&] { return members.size() == 8; });
  };
  t.run(8, 8);
  EXPECT_EQ(members, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Team, TeamsOnTwoThreadsShareTheWorkers) {
  // Each worker serves one team at a time: tickets of one team left in a worker's seat are
  // taken over by the other, and teams end while their tickets still wait. Every part must
  // still run once and no run may wait for a member that never comes.
  struct side {
    std::vector<std::pair<int, int64_t>> runs;  // members, parts
    std::vector<std::atomic<int>> hits = std::vector<std::atomic<int>>(64);
    std::vector<int> want = std::vector<int>(64);
  };
  std::mt19937 rng{7};
  side sides[2];
  for (side& d : sides) {
    for (int round = 0; round < 300; ++round) {
      d.runs.push_back({2 + int(rng() % 7), 1 + int64_t(rng() % 64)});
      for (int64_t p = 0; p < d.runs.back().second; ++p) ++d.want[size_t(p)];
    }
  }
  auto hammer = [](side& d) {
    for (auto [members, parts] : d.runs) {
      team t;
      t.fn = [&](int, int64_t part) { d.hits[size_t(part)].fetch_add(1); };
      t.run(members, parts);
    }
  };
  std::thread other([&] { hammer(sides[1]); });
  hammer(sides[0]);
  other.join();
  for (const side& d : sides) {
    for (size_t p = 0; p < 64; ++p) EXPECT_EQ(d.hits[p].load(), d.want[p]) << p;
  }
}

TEST(Team, IdleWorkersPark) {
  // After a run, and after a warm-up with no run, the workers spin only briefly.
  team t;
  t.fn = [](int, int64_t) {};
  // A liveness bound, not a speed target: parking takes a tenth of a millisecond, and a
  // worker that spins for good fails after ten seconds instead of hanging the suite.
  // One reading decides: a worker woken by the warm-up may clear its mark after a reading of
  // seven, and a second reading would see it awake.
  auto parkAll = [] {
    auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int n = 0;
    while ((n = parkedWorkers()) < 7 && std::chrono::steady_clock::now() < give) {
      std::this_thread::yield();
    }
    return n;
  };
  t.run(8, 64);
  EXPECT_EQ(parkAll(), 7);
  t.warm(8);
  EXPECT_EQ(parkAll(), 7);
}

// Clip masks --------------------------------------------------------------------------------

TEST(ClipMask, Cases) {
  auto m = ClipMask(nullptr, {}, IRect{5, 5, 9, 8});
  ASSERT_EQ(m->W, 4);
  ASSERT_EQ(m->H, 3);
  for (size_t i = 0; i < m->Pix->size(); i += 4) EXPECT_EQ((*m->Pix)[i + 3], 255);
  uint64_t v = m->Version();
  scene::ClipShape bad;
  bad.Rect = {0, 0, 10, 10};
  bad.Transform = scene::Scaling(0, 0);
  std::vector<scene::ClipShape> clips = {bad};
  auto same = ClipMask(m, clips, IRect{5, 5, 9, 8});
  EXPECT_EQ(same, m);
  EXPECT_GT(m->Version(), v);
  for (size_t i = 0; i < m->Pix->size(); ++i) EXPECT_EQ((*m->Pix)[i], 0);
  scene::ClipShape round;
  round.Rect = {0, 0, 100, 100};
  round.Radii = {20, 20, 20, 20};
  clips = {round};
  m = ClipMask(m, clips, IRect{0, 0, 200, 50});
  EXPECT_EQ(m->W, 200);
  auto alpha = [&](int64_t x, int64_t y) { return (*m->Pix)[size_t((y * 200 + x) * 4 + 3)]; };
  EXPECT_EQ(alpha(50, 10), 255);
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(150, 10), 0);
  EXPECT_EQ(alpha(99, 30), 255);
  // Big enough to run in parallel: the same result as the coverage itself.
  clips[0].Transform = scene::Rotation(10);
  m = ClipMask(nullptr, clips, IRect{0, 0, 700, 600});
  shape sh = newShape(round.Rect, round.Radii);
  Affine inv = *clips[0].Transform.Inverse();
  for (int64_t y = 0; y < 600; y += 37) {
    for (int64_t x = 0; x < 700; x += 41) {
      EXPECT_EQ((*m->Pix)[size_t((y * 700 + x) * 4 + 3)],
                to8(transformedCoverage(sh, clips[0].Transform, inv, x + 0.5f, y + 0.5f)));
    }
  }
}

// Image blur ----------------------------------------------------------------------------------

TEST(ImageBlur, CopiesAndFades) {
  auto img = scene::NewImageRGBA(16, 16);
  std::fill(img->Pix->begin(), img->Pix->end(), uint8_t(200));
  // A tiny blur leaves a quantised copy.
  auto small = blurImage(img->View(), {0, 0, 16, 16}, 0.1f);
  ASSERT_GT(small->img->W, 0);
  EXPECT_EQ((*small->img->Pix)[0], 200);
  auto big = blurImage(img->View(), {0, 0, 16, 16}, 3);
  ASSERT_GT(big->img->W, 0);
  size_t mid = size_t((big->img->H / 2 * big->img->W + big->img->W / 2) * 4);
  EXPECT_GT((*big->img->Pix)[mid], (*big->img->Pix)[0]);
  // Pixels that cannot be restored give an empty copy.
  auto gone = scene::NewImageRGBA(4, 4);
  gone->Pix.reset();
  EXPECT_EQ(blurImage(gone->View(), {0, 0, 4, 4}, 3)->img->W, 0);
  // A source rectangle reaching outside the image is clipped.
  auto part = blurImage(img->View(), {-8, -8, 16, 16}, 0.1f);
  EXPECT_EQ(part->img->W, 8);
  EXPECT_EQ(part->src.X, -8);
}

}  // namespace
}  // namespace vexo::raster

namespace vexo::raster {
namespace {

TEST(BadInput, AbsurdGeometryIsSkipped) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  auto s = newScene(50, 50, {1, 2, 3, 255});
  s->MaskAtlas = testing::GlyphAtlas();
  for (float v : {inf, -inf, nan, 1e30f, -1e30f}) {
    Op f = fillOp({v, 0, 10, v}, {255, 0, 0, 255}, v);
    f.Border = {v, 1, 1, 1};
    f.BorderColor = {0, 0, 0, 255};
    s->Ops.push_back(f);
    Op sh = f;
    sh.Kind = Kind::Shadow;
    sh.Blur = v;
    sh.Cast = {0, v, 5, 5};
    s->Ops.push_back(sh);
    sh.Inset = true;
    s->Ops.push_back(sh);
    Op im = imageOp(twoByTwo(), {0, 0, 20, 20}, {v, 0, 2, v});
    im.Blur = v;
    s->Ops.push_back(im);
    im.Transform = scene::Matrix(1, v, 0, 1, 0, 0);
    s->Ops.push_back(im);
    scene::Glyph g;
    g.X = v;
    g.Y = v;
    g.UW = 12;
    g.VH = 14;
    g.Color = {0, 0, 0, 255};
    s->Glyphs.push_back(g);
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = int32_t(s->Glyphs.size()) - 1;
    run.End = run.Start + 1;
    s->Ops.push_back(run);
    Op push;
    push.Kind = Kind::PushClip;
    push.Rect = {v, v, 10, 10};
    push.Radii = {v, 1, 1, 1};
    push.Continuous = true;
    s->Ops.push_back(push);
    s->Ops.push_back(fillOp({0, 0, 50, 50}, {0, 0, 255, 255}));
    Op pop;
    pop.Kind = Kind::PopClip;
    s->Ops.push_back(pop);
  }
  Renderer r;
  r.Render(*s);
  // Finite, sane ops around them still draw.
  s->Ops.push_back(fillOp({40, 40, 5, 5}, {0, 255, 0, 255}));
  r.Render(*s);
  EXPECT_EQ(At(r.Image, 42, 42), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

}  // namespace
}  // namespace vexo::raster

namespace vexo::raster {
namespace {

TEST(Transformed, ShadowsGlyphsAndPerspective) {
  Affine shear = scene::Matrix(1, 0, 0.0001f, 1, 0, 0);
  ASSERT_TRUE(shear.Set);
  // A crisp shadow under a transform still has its cast box cut out.
  auto s = newScene(40, 40);
  Op sh;
  sh.Kind = Kind::Shadow;
  sh.Rect = {5, 5, 30, 30};
  sh.Cast = {10, 10, 10, 10};
  sh.Color = {0, 0, 0, 255};
  sh.Blur = 0.5f;
  sh.Transform = shear;
  s->Ops.push_back(sh);
  auto img = once(*s);
  EXPECT_EQ(At(*img, 7, 7)[3], 255);
  EXPECT_EQ(At(*img, 15, 15)[3], 0);

  // A subpixel glyph under a transform is drawn with greyscale coverage.
  auto g = newScene(20, 20);
  auto atlas = std::make_shared<scene::Atlas>(scene::NewAtlas(4, 16));
  std::vector<uint8_t> cell(4 * 4 * 4, 0);
  for (size_t i = 0; i < cell.size(); i += 4) cell[i] = 255;  // red coverage only
  atlas->Put(0, 0, 4, 4, cell, 16);
  g->ColorAtlas = atlas;
  scene::Glyph gl;
  gl.X = 5;
  gl.Y = 5;
  gl.UW = 4;
  gl.VH = 4;
  gl.Subpixel = true;
  gl.Color = {0, 0, 0, 255};
  gl.Transform = shear;
  g->Glyphs.push_back(gl);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 1;
  g->Ops.push_back(run);
  img = once(*g);
  EXPECT_NEAR(At(*img, 6, 6)[3], 85, 1);  // a third of the three channels

  // Under perspective, points behind the eye are left alone.
  auto p = newScene(40, 40, {9, 9, 9, 255});
  Op f = fillOp({-1000, -1000, 2000, 2000}, {255, 255, 255, 255});
  f.Transform = scene::Projective(1, 0, 0, 1, 0, 0, 0.05f, 0);
  p->Ops.push_back(f);
  img = once(*p);
  // Device x = lx / (0.05 lx + 1): columns right of 20 come from behind the eye.
  EXPECT_EQ(At(*img, 2, 20), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(At(*img, 30, 20), (std::array<uint8_t, 4>{9, 9, 9, 255}));
}

}  // namespace
}  // namespace vexo::raster

namespace vexo::raster {
namespace {

// The transformed path's affine spans skip pixels and coverage; they must not change what
// shows. Each op turned draws what the same turn with a vanishing perspective term draws
// (which measures every pixel), but for the edge of a shadow's cast, which its card hides and
// which ramps instead of being sampled; and a blurred shadow turned too little to move a pixel
// draws what it draws unturned, so its tables match the untransformed sums.
TEST(Transformed, AffineSpansDrawWhatEveryPixelDraws) {
  Op shadow;
  shadow.Kind = Kind::Shadow;
  shadow.Rect = {14, 16, 36, 36};
  shadow.Radii = {6, 6, 6, 6};
  shadow.Color = {0, 0, 0, 200};
  shadow.Blur = 8;
  Op cast = shadow;
  cast.Cast = {14, 14, 36, 36};
  cast.CastRadii = shadow.Radii;
  cast.Blur = 24;
  Op bordered = fillOp({12, 12, 40, 40}, {40, 120, 220, 255}, 9);
  bordered.Border = {3, 3, 3, 3};
  bordered.BorderColor = {250, 200, 0, 255};
  Op plainFill = fillOp({10, 20, 44, 24}, {200, 30, 30, 255}, 4);
  struct row {
    const char* name;
    Op op;
    int near;
  } rows[] = {{"shadow", shadow, 2}, {"shadow with its cast", cast, 16}, {"bordered fill", bordered, 2}, {"fill", plainFill, 2}};
  auto about = [](float degrees) {
    return scene::Translation(32, 32).Mul(scene::Rotation(degrees)).Mul(scene::Translation(-32, -32));
  };
  // Optionally under a rounded clip, whose edge cuts the solid runs of opaque fills.
  auto draw = [](Op o, const Affine& t, bool clipped = false) {
    auto s = newScene(64, 64, {255, 255, 255, 255});
    if (clipped) {
      Op clip = fillOp({6.5f, 9, 40, 44}, {}, 10);
      clip.Kind = Kind::PushClip;
      s->Ops.push_back(clip);
    }
    o.Transform = t;
    s->Ops.push_back(o);
    return once(*s);
  };
  auto worst = [](const Image& a, const Image& b) {
    int most = 0;
    for (int64_t y = 0; y < 64; ++y) {
      for (int64_t x = 0; x < 64; ++x) {
        for (size_t c = 0; c < 4; ++c) most = std::max(most, std::abs(int(At(a, x, y)[c]) - int(At(b, x, y)[c])));
      }
    }
    return most;
  };
  const Affine vanishing = scene::Projective(1, 0, 0, 1, 0, 0, 1e-9f, 0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    for (float degrees : {90.0f, 30.0f, 4.0f}) {
      SCOPED_TRACE(degrees);
      ASSERT_TRUE(vanishing.Mul(about(degrees)).Perspective());
      for (bool clipped : {false, true}) {
        EXPECT_LE(worst(*draw(r.op, about(degrees), clipped),
                        *draw(r.op, vanishing.Mul(about(degrees)), clipped)),
                  r.near)
            << (clipped ? "clipped" : "unclipped");
      }
    }
    if (r.op.Kind == Kind::Shadow) EXPECT_LE(worst(*draw(r.op, about(0.001f)), *draw(r.op, {})), 3);
  }
}

}  // namespace
}  // namespace vexo::raster

namespace vexo::raster {
namespace {

// A turned blurred shadow reads its sums from tables made once per op: each pixel shows the
// four-sample sum at its own local point to within a level, at any turn and scale,
// from the smallest blur that spreads to one wider than the box; under its cast nothing shows.
TEST(Transformed, BlurredShadowMatchesItsExactSums) {
  struct row {
    float degrees, scale, blur, radius;
    bool continuous, cast;
  } rows[] = {
      {0, 2, 4, 5, false, false},    {90, 1, 4, 5, false, true},   {4, 1, 4, 5, false, true},
      {4, 1, 24, 5, false, true},    {30, 1, 12, 0, false, false}, {17, 3, 1, 8, false, true},
      {63, 0.5f, 2, 12, false, false}, {45, 1, 1.2f, 20, true, false}, {8, 1, 80, 6, false, true},
      {-120, 1.5f, 16, 24, true, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(::testing::Message() << c.degrees << " degrees, scale " << c.scale << ", blur "
                                      << c.blur << ", radius " << c.radius);
    const int64_t W = 200, H = 170;
    auto s = newScene(W, H);
    Op sh;
    sh.Kind = Kind::Shadow;
    sh.Rect = {-30, -22, 60, 44};
    sh.Radii = {c.radius, c.radius, c.radius, c.radius};
    sh.Continuous = c.continuous;
    sh.Color = {0, 0, 0, 255};
    sh.Blur = c.blur;
    const Rect cast = {-30, -24, 60, 44};
    if (c.cast) sh.Cast = cast;
    sh.Transform = scene::Translation(W / 2.0f, H / 2.0f)
                       .Mul(scene::Rotation(c.degrees))
                       .Mul(scene::Scaling(c.scale, c.scale));
    ASSERT_TRUE(sh.Transform.Set);
    s->Ops.push_back(sh);
    auto img = once(*s);
    const shadowField field(sh, newShape(sh.Rect, scene::Corners(sh.Rect, sh.Radii, sh.Continuous)));
    const Affine inv = *sh.Transform.Inverse();
    // A device pixel reaches about this far in local units.
    const float reach = 1.5f / c.scale;
    double worst = 0;
    int64_t wx = 0, wy = 0, shown = 0;
    for (int64_t y = 0; y < H; ++y) {
      for (int64_t x = 0; x < W; ++x) {
        auto [lx, ly] = inv.Point(x + 0.5f, y + 0.5f);
        double want = field.exact(lx, ly);
        if (c.cast) {
          float out = std::max({cast.X - lx, lx - cast.X - cast.W, cast.Y - ly, ly - cast.Y - cast.H});
          if (std::fabs(out) < reach) continue;
          if (out < 0) want = 0;
        }
        double d = std::fabs(At(*img, x, y)[3] - 255 * want);
        if (want > 0.01) ++shown;
        if (d > worst) {
          worst = d;
          wx = x;
          wy = y;
        }
      }
    }
    EXPECT_GT(shown, 100);
    EXPECT_LE(worst, 1.0) << "at " << wx << "," << wy;
  }
}


// The bands of a frame share a turned shadow's tables, and a renderer keeps them to the next
// frame: a changed blur or box, or another shadow at the op's place, draws as a new renderer
// draws it.
TEST(Transformed, KeptShadowTablesFollowTheirOp) {
  auto s = newScene(300, 240, {255, 255, 255, 255});
  Op sh;
  sh.Kind = Kind::Shadow;
  sh.Rect = {60, 50, 180, 140};
  sh.Radii = {6, 6, 6, 6};
  sh.Color = {0, 0, 0, 120};
  sh.Blur = 4;
  sh.Cast = {60, 48, 180, 140};
  sh.Transform = scene::Translation(150, 120).Mul(scene::Rotation(5)).Mul(scene::Translation(-150, -120));
  s->Ops.push_back(sh);
  Renderer r;
  r.Render(*s);
  ASSERT_EQ(r.Image.RGBA(), once(*s)->RGBA());
  Op& o = s->Ops[0];
  for (auto change : std::initializer_list<void (*)(Op&)>{
           [](Op& x) { x.Blur = 12; }, [](Op& x) { x.Rect.H = 100; },
           [](Op& x) { x.Radii = {30, 30, 30, 30}; x.Continuous = true; }}) {
    change(o);
    r.Render(*s);
    EXPECT_EQ(r.Image.RGBA(), once(*s)->RGBA());
  }
}

}  // namespace
}  // namespace vexo::raster

#include "vexo/ui/stroke.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vexo::ui::detail {
namespace {

std::vector<uint8_t> sweep(vec::Sweep& sw, int64_t w, int64_t h) {
  std::vector<uint8_t> m(size_t(w * h));
  sw.Mask(m, w, false);
  return m;
}

// Thin strokes draw their round caps and joins with fewer points; their coverage stays within
// a few levels of the same stroke outlined closely (every join its own piece, circles within
// a thousandth of a pixel).
TEST(Stroke, ThinRoundStrokesStayCloseToTheCircle) {
  const int64_t W = 64, H = 48;
  flatPath f;
  // A tight loop, a zigzag of sharp turns, a full reversal and gentle sampled turns.
  for (int i = 0; i < 120; i++) {
    double t = i / 120.0 * 6.2831853;
    f.pts.push_back({float(20 + 9 * std::sin(3 * t) + 0.1 * i), float(22 + 12 * std::cos(1.3 * t))});
  }
  f.end(0, false);
  size_t z = f.pts.size();
  for (int i = 0; i < 8; i++) f.pts.push_back({float(40 + 2.5 * i), float(i % 2 ? 8 : 14)});
  f.pts.push_back({40, 10});
  f.end(z, false);
  for (float width : {0.5f, 1.0f, 1.5f}) {
    SCOPED_TRACE(width);
    float hw = width / 2;
    vec::Sweep a;
    a.Reset(W, H);
    strokeBufs bufs;
    strokeInto(a, bufs, f, hw, 0, 0);
    std::vector<uint8_t> got = sweep(a, W, H);

    svg::detail::polys line, out;
    svg::detail::stroker st;
    st.hw = hw, st.cap = 1, st.join = 1, st.tol = 0.001, st.out = &out;
    for (size_t i = 0; i < f.len(); i++) {
      auto [s, e] = f.poly(i);
      line.reset();
      line.start();
      for (size_t j = s; j < e; j++) line.add({f.pts[j].X, f.pts[j].Y});
      line.end(false);
      st.stroke(line);
    }
    vec::Sweep b;
    b.Reset(W, H);
    for (size_t i = 0; i < out.len(); i++) {
      auto [p, e] = out.poly(i);
      b.MoveTo(p->x, p->y);
      for (++p; p != e; ++p) b.LineTo(p->x, p->y);
      b.ClosePath();
    }
    std::vector<uint8_t> want = sweep(b, W, H);

    int worst = 0;
    double sum = 0, ink = 0;
    for (size_t i = 0; i < got.size(); i++) {
      int d = std::abs(int(got[i]) - int(want[i]));
      worst = std::max(worst, d);
      sum += d;
      ink += want[i];
    }
    ASSERT_GT(ink, 255 * 50);
    EXPECT_LE(worst, 24);
    EXPECT_LE(sum / ink, 0.01);
  }
}

}  // namespace
}  // namespace vexo::ui::detail

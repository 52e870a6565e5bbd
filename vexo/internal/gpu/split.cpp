// Band and corner splitting: one instance drawn several times under different scissors, so
// that the pixels it need not touch, or that a copy without corner radii can draw, are left
// out.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {

using detail::band;
using detail::rounded;
using scene::Affine;

namespace detail {

// The left and right ends of row v in the rectangle grown by g, or shrunk when g is negative; ok
// stays false when the row misses it. For x 50, y 50, width 300, radii 40, g = -2 and v = 52, d is
// 0 and the radius 38, so both insets are 38 and the row runs from 90 to 310.
rounded::extent rounded::span(float v, float g) const {
  extent e;
  if (v < y - g || v > y + h + g || x - g >= x + w + g) return e;
  float rl, rr, d;
  // Radii run clockwise from the top left, so the lower half takes 3 for the left and 2 for the
  // right. d is the distance from the nearer horizontal edge.
  if (v < y + h / 2) {
    rl = r[0];
    rr = r[1];
    d = v - (y - g);
  } else {
    rl = r[3];
    rr = r[2];
    d = (y + h + g) - v;
  }
  auto inset = [&](float radius) {
    float rad = std::max(radius + g, 0.0f);
    if (d >= rad) return 0.0f;
    // Rounding can push the difference just below zero, where the square root would give NaN.
    return rad - std::sqrt(std::max(rad * rad - (rad - d) * (rad - d), 0.0f));
  };
  e.left = x - g + inset(rl);
  e.right = x + w + g - inset(rr);
  e.ok = e.right > e.left;
  return e;
}

// The shape is widest at its middle row, so the row of the band nearest to that one bounds the
// whole band.
rounded::extent rounded::widest(float y0, float y1, float g) const {
  float c = y + h / 2;
  return span(std::min(std::max(c, y0), y1), g);
}

// The sides curve inward away from the middle row, so the tightest place is at one of the band's
// two end rows. Left and right are taken apart, since the corners may differ.
rounded::extent rounded::narrowest(float y0, float y1, float s) const {
  extent a = span(y0, -s), b = span(y1, -s);
  extent e;
  e.left = std::max(a.left, b.left);
  e.right = std::min(a.right, b.right);
  e.ok = a.ok && b.ok && e.left < e.right;
  return e;
}

int64_t bandsCost(const std::vector<band>& plan) {
  int64_t cost = 0;
  for (const band& b : plan) {
    for (const Scissor& s : b.strips()) {
      if (!s.Empty()) cost += s.area() + StripPrice;
    }
  }
  return cost;
}

// The lines past which no corner reaches, with margins mx and my, rounded toward the inside. In a
// small box they can cross, so x0 may exceed x1 and callers must cope with that.
lines cornerLines(float x, float y, float w, float h, float mx, float my,
                  const std::array<float, 4>& radii) {
  const float k = 1.528665f;
  float tl = std::fabs(radii[0]), tr = std::fabs(radii[1]), br = std::fabs(radii[2]),
        bl = std::fabs(radii[3]);
  return {ceilEdge(x + k * std::max(tl, bl) + 1 + mx), ceilEdge(y + k * std::max(tl, tr) + 1 + my),
          floorEdge(x + w - (k * std::max(tr, br) + 1) - mx),
          floorEdge(y + h - (k * std::max(br, bl) + 1) - my)};
}

// Only an untransformed instance with a negative radius qualifies; for a shadow the radii in Inner
// count too. Otherwise ok stays false and the caller draws the instance once.
corners cornersOf(const Instance& in, bool transformed) {
  corners c;
  if (transformed) return c;
  auto negative = [](const Vec4& v) {
    return std::any_of(v.begin(), v.end(), [](float f) { return f < 0; });
  };
  bool shadow = in.Params[0] == KindShadow;
  if (!negative(in.Radii) && !(shadow && negative(in.Inner))) return c;
  const Vec4& R = in.Rect;
  if (shadow) {
    float sigma = in.Params[2];
    float e = 0;
    // A shadow takes its largest radius for all four corners.
    for (float v : in.Radii) e = std::max(e, std::fabs(v));
    c.l = cornerLines(R[0], R[1], R[2], R[3], 9 * sigma, 3 * sigma, {e, e, e, e});
    const Vec4& U = in.UV;
    // When UV holds a box with a size, the lines must clear its corners as well, so the inner one
    // of each pair wins.
    if (U[2] > 0 && U[3] > 0) {
      lines u = cornerLines(U[0], U[1], U[2], U[3], 0, 0, in.Inner);
      c.l = {std::max(c.l.x0, u.x0), std::max(c.l.y0, u.y0), std::min(c.l.x1, u.x1),
             std::min(c.l.y1, u.y1)};
    }
    c.outer = grownBounds({R[0], R[1], R[2], R[3]}, 1 + 3 * sigma);
    c.weight = 6;
  } else {
    c.l = cornerLines(R[0], R[1], R[2], R[3], 0, 0, in.Radii);
    c.outer = grownBounds({R[0], R[1], R[2], R[3]}, 1);
    c.weight = 1;
  }
  c.ok = true;
  return c;
}

}  // namespace detail

// Leaves the bands to draw in bands_. False means draw the instance once. True with no bands means
// the extent misses the area and nothing is to be drawn.
bool Builder::planBands(const Scissor& S, const rounded* E, const std::vector<rounded>& H) {
  bands_.clear();
  if (S.area() <= detail::StripPrice || H.empty()) return false;
  int32_t top = S.Top, bottom = S.Bottom;
  if (E) {
    top = std::max(S.Top, floorEdge(double(E->y) - 2));
    bottom = std::min(ceilEdge(double(E->y) + E->h + 2), S.Bottom);
  }
  // The rows shared by all the holes, kept 2 pixels inside each.
  int32_t holeTop = std::numeric_limits<int32_t>::min();
  int32_t holeBottom = std::numeric_limits<int32_t>::max();
  float topR = 0, bottomR = 0;
  for (const rounded& h : H) {
    holeTop = std::max(holeTop, ceilEdge(double(h.y) + 2));
    holeBottom = std::min(holeBottom, floorEdge(double(h.y) + h.h - 2));
    topR = std::max({topR, h.r[0], h.r[1]});
    bottomR = std::max({bottomR, h.r[2], h.r[3]});
  }
  if (top >= bottom) return true;

  // Estimates the pixels a plan could leave out: the common hole, what lies outside the extent,
  // and the extent's corners. It errs high, as the holes' rounding is ignored, so a small f rules
  // out splitting before any plan is built.
  int64_t f = 0;
  {
    Scissor in = S;
    for (const rounded& h : H) {
      in = in.Intersect({ceilEdge(double(h.x) + 2), ceilEdge(double(h.y) + 2),
                         floorEdge(double(h.x) + h.w - 2), floorEdge(double(h.y) + h.h - 2)});
    }
    f = in.area();
    if (E) {
      Scissor ext{floorEdge(double(E->x) - 2), floorEdge(double(E->y) - 2),
                  ceilEdge(double(E->x) + E->w + 2), ceilEdge(double(E->y) + E->h + 2)};
      f += S.area() - S.Intersect(ext).area();
      for (float r : E->r) {
        double q = (double(r) + 2) * (double(r) + 2);
        // The test is false for NaN, and the cap keeps the conversion within 64 bits.
        if (q > 0) f += int64_t(std::min(q, 1e15));
      }
    }
  }
  if (f <= 8192) return false;

  int64_t g = int64_t(holeTop) + ceilEdge(topR);
  int64_t l = int64_t(holeBottom) - ceilEdge(bottomR);
  // Corner zones that overlap meet halfway: a hole from y 50 to 110 with radii 40 gives g = 92 and
  // l = 68, so both become 80.
  if (l < g) g = l = (g + l) / 2;
  auto clampRow = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, top, bottom)); };
  int32_t hT = clampRow(holeTop), hB = clampRow(holeBottom);
  int32_t G = clampRow(g), L = clampRow(l);
  int64_t m = std::max(int64_t(G) - hT, int64_t(hB) - L);

  auto makeBand = [&](std::vector<band>& plan, int32_t y0, int32_t y1) {
    if (y0 >= y1) return;
    int32_t left = S.Left, right = S.Right;
    if (E) {
      // The extent is grown by 2, measured at its widest and rounded outward, while holes are
      // shrunk by 2, measured at their narrowest and rounded inward. Swapping either would drop
      // pixels that need drawing.
      auto e = E->widest(float(y0), float(y1), 2);
      if (!e.ok) return;
      left = std::max(S.Left, floorEdge(e.left));
      right = std::min(ceilEdge(e.right), S.Right);
    }
    band b{y0, y1, left, right, 0, 0};
    // A band that reaches beyond the holes' shared rows keeps 0, 0, which stands for no hole.
    if (y0 >= hT && hB >= y1) {
      bool ok = true;
      float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
      for (const rounded& h : H) {
        auto e = h.narrowest(float(y0), float(y1), 2);
        if (!e.ok) {
          ok = false;
          break;
        }
        lo = std::max(lo, e.left);
        hi = std::min(hi, e.right);
      }
      if (ok) {
        b.holeL = std::max(ceilEdge(lo), left);
        b.holeR = std::min(floorEdge(hi), right);
      }
    }
    if (left < right) plan.push_back(b);
  };

  // A plan has to beat the price of a single draw.
  int64_t best = S.area() + detail::StripPrice;
  int64_t previous = std::numeric_limits<int64_t>::max();
  bool accepted = false;
  // Doubles the number of bands per corner zone while the cost keeps falling and the bands of the
  // taller zone stay at least 8 rows high.
  for (int64_t t = 1; t <= 32; t *= 2) {
    if (t > 1 && m / t < 8) break;
    bandsTry_.clear();
    if (hT < hB) {
      makeBand(bandsTry_, top, hT);
      for (int64_t i = 0; i < t; ++i) {
        // Neighbouring bands compute their shared row by the same formula, so rounding leaves
        // neither a gap nor an overlap.
        makeBand(bandsTry_, int32_t(hT + i * (G - hT) / t), int32_t(hT + (i + 1) * (G - hT) / t));
      }
      makeBand(bandsTry_, G, L);
      for (int64_t i = 0; i < t; ++i) {
        makeBand(bandsTry_, int32_t(L + (hB - L) * i / t), int32_t(L + (hB - L) * (i + 1) / t));
      }
      makeBand(bandsTry_, hB, bottom);
    } else {
      makeBand(bandsTry_, top, bottom);
    }
    int64_t cost = detail::bandsCost(bandsTry_);
    if (cost < best) {
      std::swap(bands_, bandsTry_);
      best = cost;
      accepted = true;
    }
    if (cost >= previous) break;
    previous = cost;
  }
  if (!accepted) bands_.clear();
  return accepted;
}

// Draws the instance once per non-empty strip of the plan that planBands left, then turns the
// split scissor off again.
void Builder::addBands(const Affine& t, const Instance& in) {
  for (const band& b : bands_) {
    for (const Scissor& s : b.strips()) {
      if (s.Empty()) continue;
      scissorBatches(true, s);
      addCut(0, t, in);
    }
  }
  scissorBatches(false, {});
}

void Builder::addCut(Texture tex, const Affine& t, const Instance& in) {
  if (cutCorners && !NoCornerSplit) {
    cutCorners(*this, in, tex, t);
  } else {
    add(tex, t, in);
  }
}

// Cuts the visible area into a top band, a middle and a bottom band. Parts clear of the corners
// are drawn from a copy without radii. The pieces do not overlap, so no pixel is blended twice.
void Builder::addCorners(Texture tex, const Affine& t, const Instance& in) {
  auto c = detail::cornersOf(in, t.Set);
  if (!c.ok) {
    add(tex, t, in);
    return;
  }
  bool wasSplit = split_;
  Scissor wasScissor = splitScissor_;
  Scissor C = split_ ? splitScissor_ : topScissor();
  Scissor O = c.outer.Intersect(C);
  const int32_t L = O.Left, T = O.Top, R = O.Right, B = O.Bottom;
  const auto& l = c.l;
  // If the lines cross, the top band ends at y1, the middle is empty and the bottom band starts at
  // y1.
  Scissor topBand{L, T, R, std::min({B, l.y0, l.y1})};
  Scissor middle{L, std::max(T, std::min(l.y0, l.y1)), R, std::min(B, l.y1)};
  Scissor bottomBand{L, std::max(T, l.y1), R, B};
  int64_t saving = middle.area();
  struct piece {
    Scissor s;
    bool cheap = false;
  };
  std::vector<piece> pieces;
  pieces.reserve(7);
  Scissor kept[2];
  const Scissor* bandsOf[2] = {&topBand, &bottomBand};
  for (int k = 0; k < 2; ++k) {
    const Scissor& bd = *bandsOf[k];
    int32_t a = std::max(l.x0, L), b = std::min(R, l.x1);
    bool cut = false;
    if (a < b && bd.Top < bd.Bottom) {
      Scissor mid{a, bd.Top, b, bd.Bottom};
      Scissor left{L, bd.Top, a, bd.Bottom}, right{b, bd.Top, R, bd.Bottom};
      int64_t n = (left.Empty() ? 0 : 1) + (right.Empty() ? 0 : 1);
      int64_t gain = c.weight * mid.area();
      // The sides are cut off a band only if the gain in its middle exceeds the price of the side
      // pieces.
      if (n * detail::PiecePrice < gain) {
        if (!left.Empty()) pieces.push_back({left, false});
        if (!right.Empty()) pieces.push_back({right, false});
        kept[k] = mid;
        saving += gain;
        cut = true;
      }
    }
    if (!cut && !bd.Empty()) pieces.push_back({bd, false});
  }
  if (!middle.Empty()) pieces.push_back({middle, true});
  for (const Scissor& k : kept) {
    if (!k.Empty()) pieces.push_back({k, true});
  }
  // The first piece replaces the single draw, so only the others have to be paid for.
  if (pieces.empty() || saving <= (int64_t(pieces.size()) - 1) * detail::PiecePrice) {
    add(tex, t, in);
    return;
  }
  Instance cheap = in;
  cheap.Radii = {};
  cheap.Inner = {};
  for (const piece& p : pieces) {
    split_ = true;
    splitScissor_ = p.s;
    add(tex, t, p.cheap ? cheap : in);
  }
  // addBands may have set a strip's scissor before calling here, so the earlier state is put back.
  split_ = wasSplit;
  splitScissor_ = wasScissor;
}

}  // namespace vexo::gpu

// Sections: shapes (circular and continuous corners); colour spaces and paints; shadows and
// dashes; the pixel program by kind; drawing batches.
#include "vexo/internal/gpu/testing/reference.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "vexo/internal/scene/color.h"
#include "vexo/internal/scene/corner.h"
#include "vexo/internal/scene/effect.h"

namespace vexo::gpu::testing {

// The returned function captures this table, so the table must outlive it. A null image maps to
// texture 0; another is recorded under its ID, which is the handle Find looks up later.
Builder::ImageTexture TextureTable::Callback() {
  return [this](const std::shared_ptr<scene::Image>& img) -> Texture {
    if (!img) return 0;
    Texture t = Texture(img->ID());
    images_[t] = img;
    return t;
  };
}

// Returns a borrowed pointer, or null for a handle that was not recorded.
const scene::Image* TextureTable::Find(Texture t) const {
  auto it = images_.find(t);
  return it == images_.end() ? nullptr : it->second.get();
}

namespace {

using V2 = std::array<float, 2>;
using C4 = std::array<float, 4>;

float sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

// ---------------------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------------------

struct shape {
  scene::Rect r;
  // Top left, top right, bottom right, bottom left.
  std::array<float, 4> radii{};
  bool continuous = false;
  // Filled only for continuous shapes.
  std::array<scene::contCorner, 4> corners{};
};

// One negative radius marks the whole shape as continuous; the sizes are the absolute values.
// Radii {-12, 12, 12, 12} thus give four continuous corners of 12.
shape shapeOf(const Vec4& rect, const Vec4& radii) {
  shape s;
  s.r = {rect[0], rect[1], rect[2], rect[3]};
  s.continuous = std::any_of(radii.begin(), radii.end(), [](float v) { return v < 0; });
  for (int i = 0; i < 4; ++i) s.radii[size_t(i)] = std::fabs(radii[size_t(i)]);
  if (s.continuous) {
    // For each corner, the one at the other end of its horizontal side and of its vertical side:
    // top left (0) pairs with top right (1) and bottom left (3). A corner's curve is built with
    // both neighbours' radii and the rectangle's size.
    static constexpr int horiz[4] = {1, 0, 3, 2};
    static constexpr int vert[4] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
      s.corners[size_t(i)] = scene::newContCorner(s.radii[size_t(i)], s.radii[size_t(horiz[i])],
                                                  s.radii[size_t(vert[i])], s.r.W, s.r.H);
    }
  }
  return s;
}

// The exact area that the unit pixel centred at the point shares with the rectangle, as the
// product of two overlaps. With a left edge at 10.25, the pixel centred at 10.5 gets 0.75 along x.
float areaCoverage(const scene::Rect& r, float px, float py) {
  return sat(std::min(r.X + r.W, px + 0.5f) - std::max(r.X, px - 0.5f)) *
         sat(std::min(r.Y + r.H, py + 0.5f) - std::max(r.Y, py - 0.5f));
}

// The continuous corner curve's distance, as the software renderer's shapes take it.
std::pair<bool, float> contDist(const shape& s, float px, float py) {
  const scene::Rect& r = s.r;
  // Negative inside: starts as the distance to the nearest straight side, and a corner curve can
  // only raise it.
  float d = -std::min(std::min(px - r.X, r.X + r.W - px), std::min(py - r.Y, r.Y + r.H - py));
  bool in = false;
  // Distances inward from the two sides that meet at each corner, so one curve formula serves all
  // four corners.
  float ox[4] = {px - r.X, r.X + r.W - px, r.X + r.W - px, px - r.X};
  float oy[4] = {py - r.Y, py - r.Y, r.Y + r.H - py, r.Y + r.H - py};
  for (int i = 0; i < 4; ++i) {
    if (!(s.radii[size_t(i)] > 0)) continue;
    const auto& c = s.corners[size_t(i)];
    // A corner has a say only within its extent along both sides; the flag tells rectCoverage that
    // the point lies in such a region.
    if (ox[i] < c.e && oy[i] < c.e) {
      in = true;
      d = std::max(d, c.dist(ox[i], oy[i]));
    }
  }
  return {in, d};
}

float sdRoundRect(const shape& s, float px, float py) {
  if (s.continuous) return contDist(s, px, py).second;
  return scene::SDRoundRect(s.r, px, py, s.radii);
}

float rectCoverage(const shape& s, float px, float py) {
  if (s.continuous) {
    auto [in, d] = contDist(s, px, py);
    if (!in) return areaCoverage(s.r, px, py);
    // More than 2 from the curve the answer is settled, so the two extra distance samples are
    // spared.
    if (std::fabs(d) > 2) return d < 0 ? 1 : 0;
    float dx = contDist(s, px + 0.0625f, py).second - d;
    float dy = contDist(s, px, py + 0.0625f).second - d;
    // The curve's distance need not grow by one per pixel, so it is divided by its slope, measured
    // over steps of 1/16 pixel. At d = 0.25 with a slope of one along x, dx is 0.0625 and the
    // coverage is 0.5 - 0.25 = 0.25. The lower bound avoids dividing by zero where the slope
    // vanishes.
    return sat(0.5f - 0.0625f * d / std::max(std::fabs(dx) + std::fabs(dy), 1e-6f));
  }
  const scene::Rect& r = s.r;
  float dx = px - (r.X + r.W / 2), dy = py - (r.Y + r.H / 2);
  // The quadrant around the centre picks the radius, in the order of the radii array.
  float rad = dy < 0 ? (dx < 0 ? s.radii[0] : s.radii[1]) : (dx < 0 ? s.radii[3] : s.radii[2]);
  if (!(rad > 0)) return areaCoverage(r, px, py);
  return sat(0.5f - scene::SDRoundRect(r, px, py, s.radii));
}

// An instance's transform, from its local coordinates to the frame's, with what is needed to go
// back. The third row ends in an implied 1, so a point's divisor is G * x + H * y + 1.
struct frame {
  bool transformed = false;
  bool projective = false;
  double A = 1, C = 0, X = 0, B = 0, D = 1, Y = 0, G = 0, H = 0;
  std::array<double, 3> c0{}, c1{}, c2{};

  explicit frame(const Instance& in) {
    transformed = in.Transform0[3] > 0.5f;
    A = in.Transform0[0], C = in.Transform0[1], X = in.Transform0[2];
    B = in.Transform1[0], D = in.Transform1[1], Y = in.Transform1[2];
    G = in.Transform2[0], H = in.Transform2[1];
    projective = G != 0 || H != 0;
    std::array<double, 3> r0{A, C, X}, r1{B, D, Y}, r2{G, H, 1};
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                   a[0] * b[1] - a[1] * b[0]};
    };
    // The cross products of the rows are the columns of the inverse times the determinant. That
    // factor cancels in localOf's division by q[2], so it is never divided out. For a move by X =
    // 10, c2 is {-10, 0, 1} and the frame point (15, 5) maps back to (5, 5).
    c0 = cross(r1, r2);
    c1 = cross(r2, r0);
    c2 = cross(r0, r1);
  }
  V2 localOf(float sx, float sy) const {
    if (!transformed) return {sx, sy};
    double q[3];
    for (int i = 0; i < 3; ++i) q[i] = c0[size_t(i)] * sx + c1[size_t(i)] * sy + c2[size_t(i)];
    // Such a point has no finite local position; it is put far off, outside shapes of ordinary
    // size.
    if (q[2] == 0) return {1e9f, 1e9f};
    return {float(q[0] / q[2]), float(q[1] / q[2])};
  }
  V2 frameOf(float lx, float ly) const {
    if (!transformed) return {lx, ly};
    double w = G * lx + H * ly + 1;
    return {float((A * lx + C * ly + X) / w), float((B * lx + D * ly + Y) / w)};
  }
};

// Coverage of the shape at the screen pixel centre s.
float localCoverage(const shape& sh, const frame& f, float sx, float sy) {
  if (!f.transformed) return rectCoverage(sh, sx, sy);
  V2 p = f.localOf(sx, sy);
  // The steps to two of the pixel's corners show how far a pixel reaches in local units. Twice the
  // larger is the margin beyond which the shape's edge is taken not to cross the pixel.
  V2 a = f.localOf(sx + 0.5f, sy + 0.5f), b = f.localOf(sx + 0.5f, sy - 0.5f);
  float ax = a[0] - p[0], ay = a[1] - p[1], bx = b[0] - p[0], by = b[1] - p[1];
  float reach = 2 * std::max(std::fabs(ax) + std::fabs(ay), std::fabs(bx) + std::fabs(by));
  float d = sdRoundRect(sh, p[0], p[1]);
  if (d < -reach) return 1;
  if (d > reach) return 0;
  int inside = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Sixteen samples at offsets of -0.375, -0.125, 0.125 and 0.375 in the frame, each mapped
      // back on its own so that perspective holds within the pixel. Ten samples inside give 0.625.
      V2 q = f.localOf(sx + (i + 0.5f) / 4 - 0.5f, sy + (j + 0.5f) / 4 - 0.5f);
      if (sdRoundRect(sh, q[0], q[1]) <= 0) ++inside;
    }
  }
  return float(inside) / 16;
}

// ---------------------------------------------------------------------------------------
// Colour spaces and paints
// ---------------------------------------------------------------------------------------

float toLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
// Negative input, which fromOklab can produce for colours outside the sRGB range, comes out as 0.
// Values above 1 are left for mixOklab to clamp.
float toSRGB(float c) {
  c = std::max(c, 0.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

// Takes straight sRGB, not premultiplied. The cube roots here are undone by the cubes in
// fromOklab.
std::array<float, 3> oklab(float r, float g, float b) {
  float lr = toLinear(r), lg = toLinear(g), lb = toLinear(b);
  float l = 0.4122214708f * lr + 0.5363325363f * lg + 0.0514459929f * lb;
  float m = 0.2119034982f * lr + 0.6806995451f * lg + 0.1073969566f * lb;
  float s = 0.0883024619f * lr + 0.2817188376f * lg + 0.6299787005f * lb;
  l = std::cbrt(l), m = std::cbrt(m), s = std::cbrt(s);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

std::array<float, 3> fromOklab(float L, float a, float b) {
  float l = L + 0.3963377774f * a + 0.2158037573f * b;
  float m = L - 0.1055613458f * a - 0.0638541728f * b;
  float s = L - 0.0894841775f * a - 1.2914855480f * b;
  l = l * l * l, m = m * m * m, s = s * s * s;
  return {toSRGB(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          toSRGB(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          toSRGB(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s)};
}

C4 premul(const C4& c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }
// A fully transparent colour has no straight form, so it reads as black instead of dividing by
// zero.
std::array<float, 3> unpremul(const C4& c) {
  if (c[3] == 0) return {0, 0, 0};
  return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

// Mixes with each end weighted by its alpha and returns a premultiplied colour. Halfway from an
// opaque colour to a transparent one, alpha is 0.5 and m is la * 0.5 / 0.5 = la, so the
// transparent end's hidden colour does not tint the result.
C4 mixOklab(const std::array<float, 3>& la, float aa, const std::array<float, 3>& lb, float ab,
            float f) {
  float alpha = aa + (ab - aa) * f;
  // Nothing is visible here, and the division by alpha below needs it positive.
  if (alpha <= 0) return {0, 0, 0, 0};
  std::array<float, 3> m;
  for (int i = 0; i < 3; ++i) m[size_t(i)] = (la[size_t(i)] * aa * (1 - f) + lb[size_t(i)] * ab * f) / alpha;
  auto rgb = fromOklab(m[0], m[1], m[2]);
  return {sat(rgb[0]) * alpha, sat(rgb[1]) * alpha, sat(rgb[2]) * alpha, alpha};
}

// A stop is 8 floats: straight RGBA, its position, then its Oklab colour. c2 holds the index of
// the first stop and their count; an empty range or one past the end of the table paints nothing.
C4 stopsAt(const std::vector<float>& stops, const Vec4& c2, float t, bool ok) {
  int64_t first = int64_t(c2[0]), n = int64_t(c2[1]);
  if (n <= 0 || (first + n) * 8 > int64_t(stops.size())) return {0, 0, 0, 0};
  auto at = [&](int64_t k) { return &stops[size_t((first + k) * 8)]; };
  auto color = [&](int64_t k) { return C4{at(k)[0], at(k)[1], at(k)[2], at(k)[3]}; };
  // The end colours extend beyond the first and last positions. A single stop returns in one of
  // these two tests for any t that is a number, so the search below has at least two stops.
  if (t <= at(0)[4]) return premul(color(0));
  if (t >= at(n - 1)[4]) return premul(color(n - 1));
  // Finds the first inner stop past t, or else the last stop. With positions 0, 0.3, 0.7, 1 and t
  // = 0.5, bi is 2 and f is 0.2 / 0.4 = 0.5. The strict test steps over stops that share the
  // position t, so the later one's colour starts there.
  int64_t bi = n - 1;
  for (int64_t k = 1; k < n - 1; ++k) {
    if (at(k)[4] > t) {
      bi = k;
      break;
    }
  }
  const float* a = at(bi - 1);
  const float* b = at(bi);
  // The lower bound keeps two stops at one position from dividing by zero.
  float f = sat((t - a[4]) / std::max(b[4] - a[4], 0.000001f));
  if (!ok) {
    C4 pa = premul(color(bi - 1)), pb = premul(color(bi));
    C4 out;
    for (int i = 0; i < 4; ++i) out[size_t(i)] = pa[size_t(i)] + (pb[size_t(i)] - pa[size_t(i)]) * f;
    return out;
  }
  return mixOklab({a[5], a[6], a[7]}, a[3], {b[5], b[6], b[7]}, b[3], f);
}

// Turns a signed distance in pixels into a ramp one pixel wide: 1 at -0.5, 0.5 on the edge, 0 at
// 0.5.
float coverage(float d) { return sat(0.5f - d); }

// Returns a premultiplied colour. The gradient modes come in pairs of one geometry: 1 and 2, 4 and
// 5, 6 and 7, 8 and 9, where the second of each pair mixes in Oklab and the first in premultiplied
// sRGB. A mode without a case paints plain c1.
C4 paint(const std::vector<float>& stops, float px, float py, int mode, const Vec4& rect,
         const C4& c1, const Vec4& c2, const Vec4& g) {
  // Position along the line from (g[0], g[1]) to (g[2], g[3]), not clamped: from x = 10 to 110, a
  // point at 60 gives 0.5. The bound on the divisor covers a line of no length.
  auto project = [&]() {
    float dx = g[2] - g[0], dy = g[3] - g[1];
    return ((px - g[0]) * dx + (py - g[1]) * dy) / std::max(dx * dx + dy * dy, 0.0001f);
  };
  switch (mode) {
    case 1:
    case 2: {
      float t = sat(project());
      C4 b{c2[0], c2[1], c2[2], c2[3]};
      if (mode == 1) {
        C4 pa = premul(c1), pb = premul(b), out;
        for (int i = 0; i < 4; ++i) out[size_t(i)] = pa[size_t(i)] + (pb[size_t(i)] - pa[size_t(i)]) * t;
        return out;
      }
      return mixOklab(oklab(c1[0], c1[1], c1[2]), c1[3], oklab(b[0], b[1], b[2]), b[3], t);
    }
    case 3: {
      // Stripes along the direction (g[0], g[1]): c1 for the first g[2] of each period g[3], c2
      // for the rest.
      float s = (px - rect[0]) * g[0] + (py - rect[1]) * g[1];
      float phase = s - g[3] * std::floor(s / g[3]);
      // Signed distance to the stripe, with the next period's stripe counted as well so that both
      // its edges are smooth. For a width of 4 and a period of 10, phase 2 gives -2 (full c1),
      // phase 4 gives 0 (half) and phase 9.75 gives 0.25 (a quarter).
      float cov = coverage(std::min(std::max(-phase, phase - g[2]), g[3] - phase));
      C4 pa = premul(c1), pb = premul({c2[0], c2[1], c2[2], c2[3]}), out;
      for (int i = 0; i < 4; ++i) out[size_t(i)] = pa[size_t(i)] * cov + pb[size_t(i)] * (1 - cov);
      return out;
    }
    case 4:
    case 5:
      return stopsAt(stops, c2, project(), mode == 5);
    case 6:
    case 7: {
      // The angle runs clockwise from straight up, as y points down, and is scaled to turns. With
      // g[2] = 0, a point right of the centre gives 0.25; the floor below wraps a negative result
      // into the turn.
      float t = (std::atan2(px - g[0], -(py - g[1])) - g[2]) * 0.15915494309189535f;
      t -= std::floor(t);
      return stopsAt(stops, c2, t, mode == 7);
    }
    case 8:
    case 9: {
      float t = std::hypot(px - g[0], py - g[1]) / std::max(g[2], 0.0001f);
      return stopsAt(stops, c2, t, mode == 9);
    }
    default:
      return premul(c1);
  }
}

// ---------------------------------------------------------------------------------------
// Shadows and dashes
// ---------------------------------------------------------------------------------------

std::array<float, 2> erf2(float a, float b) {
  // A closed approximation on the absolute value, made odd by the sign; s is 0 at x = 0, so the
  // result is exactly 0 there.
  auto one = [](float x) {
    float s = x < 0 ? -1.0f : x > 0 ? 1.0f : 0.0f;
    float ax = std::fabs(x);
    float t = 1 + 0.278393f * ax + 0.230389f * ax * ax + 0.078108f * ax * ax * ax * ax;
    return s - s / (t * t * t * t);
  };
  return {one(a), one(b)};
}

// Sigma must be above zero; pixel calls boxShadow only then.
float gaussian(float x, float sigma) {
  return std::exp(-x * x / (2 * sigma * sigma)) / (2.50662827463f * sigma);
}

float shadowX(float x, float y, float sigma, float corner, float hx, float hy) {
  // Rows within the corner band are narrower. With hy = 20, corner = 8 and y = 18, d is -6 and the
  // half width is hx - 8 + sqrt(64 - 36), about hx - 2.7. Rows between the corners have d = 0 and
  // the full hx.
  float d = std::min(hy - corner - std::fabs(y), 0.0f);
  float curved = hx - corner + std::sqrt(std::max(0.0f, corner * corner - d * d));
  auto e = erf2((x + curved) * std::sqrt(0.5f) / sigma, (x - curved) * std::sqrt(0.5f) / sigma);
  return (0.5f + 0.5f * e[0]) - (0.5f + 0.5f * e[1]);
}

// The blur along x has a closed form in shadowX; along y it is summed over four midpoints weighted
// by the Gaussian.
float boxShadow(float px, float py, const Vec4& rect, float sigma, float corner) {
  float hx = rect[2] / 2, hy = rect[3] / 2;
  float x = px - (rect[0] + hx), y = py - (rect[1] + hy);
  float low = y - hy, high = y + hy;
  // Samples stay within 3 sigma of the pixel and within the box. For hy = 10, y = 0 and sigma = 2
  // the range is -6 to 6, the step 3 and the samples -4.5, -1.5, 1.5 and 4.5. Far above or below
  // the box both ends clamp to one value, so the step and the sum are 0.
  float start = std::clamp(-3 * sigma, low, high), end = std::clamp(3 * sigma, low, high);
  float step = (end - start) / 4;
  float sum = 0;
  for (int k = 0; k < 4; ++k) {
    float yk = start + (k + 0.5f) * step;
    sum += shadowX(x, y - yk, sigma, corner, hx, hy) * gaussian(yk, sigma) * step;
  }
  return sum;
}

float dash(float px, float py, const Vec4& rect, const Vec4& widths) {
  float qx = px - rect[0], qy = py - rect[1];
  float w = rect[2], h = rect[3];
  // Distance is measured in border widths, so corners are split between sides in proportion to
  // their widths. A side of no width is put far off so that a side with a border wins.
  auto dist = [](float v, float bw) { return bw == 0 ? 1e9f : v / bw; };
  float d[4] = {dist(qy, widths[0]), dist(w - qx, widths[1]), dist(h - qy, widths[2]),
                dist(qx, widths[3])};
  int side = 0;
  for (int i = 1; i < 4; ++i) {
    if (d[i] < d[side]) side = i;
  }
  float s, len, bw = widths[size_t(side)];
  // The position s runs clockwise around the box: rightwards along the top, down the right,
  // leftwards along the bottom, up the left.
  switch (side) {
    case 0: s = qx, len = w; break;
    case 1: s = qy, len = h; break;
    case 2: s = w - qx, len = w; break;
    default: s = h - qy, len = h; break;
  }
  float period = 6 * bw;
  // Fits n dashes and n - 1 gaps of one length, near three border widths, so that a side begins
  // and ends with a dash. For len = 100 and bw = 2, n is floor(9.33) = 9 and a segment is 100 /
  // 17, about 5.9.
  float n = std::max(1.0f, std::floor((len / (3 * bw) + 1) * 0.5f + 0.5f));
  if (n * period <= len) n += 1;
  if ((n - 1) * period > len) n -= 1;
  float seg = len / (2 * n - 1);
  float k = std::floor(s / seg);
  float in = s - k * seg;
  float edge = std::min(in, seg - in);
  // Even segments are dashes and odd ones gaps; both reach 0.5 where they meet, which smooths the
  // ends.
  return int64_t(k) % 2 == 0 ? coverage(-edge) : coverage(edge);
}

// ---------------------------------------------------------------------------------------
// The pixel program by kind
// ---------------------------------------------------------------------------------------

struct output {
  // Premultiplied, so Evaluate adds it without multiplying by alpha again.
  C4 color{};
  C4 alpha{};  // per-channel source alpha
};

// Bilinear sample of the fourth byte alone. Texel centres lie at half positions, hence the -0.5,
// and positions past the border repeat the outermost texels. An image without pixels reads as 0.
float sampleAlpha(const scene::Image& img, float u, float v) {
  if (!img.Pix || img.W <= 0 || img.H <= 0) return 0;
  float x = u * float(img.W) - 0.5f, y = v * float(img.H) - 0.5f;
  auto texel = [&](int64_t i, int64_t j) {
    i = std::clamp<int64_t>(i, 0, img.W - 1);
    j = std::clamp<int64_t>(j, 0, img.H - 1);
    return float((*img.Pix)[size_t((j * img.W + i) * 4 + 3)]) / 255;
  };
  float fx = std::floor(x), fy = std::floor(y);
  float tx = x - fx, ty = y - fy;
  int64_t i = int64_t(fx), j = int64_t(fy);
  return (texel(i, j) * (1 - tx) + texel(i + 1, j) * tx) * (1 - ty) +
         (texel(i, j + 1) * (1 - tx) + texel(i + 1, j + 1) * tx) * ty;
}

C4 sampleRGBA(const uint8_t* pix, int64_t W, int64_t H, int64_t bpp, float u, float v,
              float lo0, float lo1, float hi0, float hi1) {
  float x = u * float(W) - 0.5f, y = v * float(H) - 0.5f;
  // Keeps the filter within the given UV range, so that neighbours in an atlas do not bleed in.
  // For a width of 100 and a range of 0.1 to 0.2, x stays in 10 to 19; at 19 texel 20 has weight
  // 0. The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  x = std::clamp(x, lo0 * float(W), std::max(lo0 * float(W), hi0 * float(W) - 1));
  y = std::clamp(y, lo1 * float(H), std::max(lo1 * float(H), hi1 * float(H) - 1));
  auto texel = [&](int64_t i, int64_t j) {
    i = std::clamp<int64_t>(i, 0, W - 1);
    j = std::clamp<int64_t>(j, 0, H - 1);
    const uint8_t* p = pix + (j * W + i) * bpp;
    // A one-byte atlas holds only coverage, handed on in the first channel.
    if (bpp == 1) return C4{float(p[0]) / 255, 0, 0, 0};
    return C4{float(p[0]) / 255, float(p[1]) / 255, float(p[2]) / 255, float(p[3]) / 255};
  };
  float fx = std::floor(x), fy = std::floor(y);
  float tx = x - fx, ty = y - fy;
  int64_t i = int64_t(fx), j = int64_t(fy);
  C4 a = texel(i, j), b = texel(i + 1, j), c = texel(i, j + 1), d = texel(i + 1, j + 1), out;
  for (int k = 0; k < 4; ++k) {
    out[size_t(k)] = (a[size_t(k)] * (1 - tx) + b[size_t(k)] * tx) * (1 - ty) +
                     (c[size_t(k)] * (1 - tx) + d[size_t(k)] * tx) * ty;
  }
  return out;
}

// Holds references only, so it must not outlive the arguments of Evaluate.
struct context {
  const Builder& b;
  const scene::Scene& s;
  const TextureTable& tex;
};

float clipCoverage(const context& cx, const Batch& bt, const Instance& in, const frame& f,
                   float sx, float sy) {
  float mode = in.Transform1[3];
  if (mode > 2.5f) return 1;  // the ClipSkip switch found the clip not to cut the instance
  // This clip is tested at the frame position, not the local one, so the instance's transform does
  // not move it.
  if (mode < 0.5f) return rectCoverage(shapeOf(in.Clip, in.ClipRadii), sx, sy);
  const scene::Image* mask = cx.tex.Find(bt.ClipMask);
  // A mask clip whose image is not in the table hides the instance.
  if (!mask) return 0;
  // Here Clip is a rectangle in the instance's local space, so it follows the transform, and
  // ClipRadii holds the mask's place in the frame. In the remaining mode Clip itself holds the
  // mask's place.
  if (mode > 1.5f) {
    float local = localCoverage(shapeOf(in.Clip, {}), f, sx, sy);
    const Vec4& a = in.ClipRadii;
    return local * sampleAlpha(*mask, (sx - a[0]) / a[2], (sy - a[1]) / a[3]);
  }
  const Vec4& a = in.Clip;
  return sampleAlpha(*mask, (sx - a[0]) / a[2], (sy - a[1]) / a[3]);
}

C4 scaled(const C4& c, float k) { return {c[0] * k, c[1] * k, c[2] * k, c[3] * k}; }

// The source colour of one instance at one pixel centre. Shapes and paints are evaluated at the
// local position, clips at the frame position. An early return of the zeroed output leaves the
// pixel as it was, since Evaluate then adds nothing and keeps all of the destination.
output pixel(const context& cx, const Batch& bt, const Instance& in, float sx, float sy) {
  frame f(in);
  V2 p = f.localOf(sx, sy);
  int kind = int(in.Params[0] + 0.5f);
  C4 c1{in.Color[0], in.Color[1], in.Color[2], in.Color[3]};
  output o;
  C4 result{};
  auto paintAt = [&]() {
    return paint(cx.b.Stops, p[0], p[1], int(in.Params[2] + 0.5f), in.Rect, c1, in.Color2, in.Grad);
  };
  // Glyph quads have no shape coverage of their own; under a transform this smooths the quad's
  // edges.
  float gc = f.transformed ? localCoverage(shapeOf(in.Rect, {}), f, sx, sy) : 1;
  switch (kind) {
    case 0: {
      float outer = localCoverage(shapeOf(in.Rect, in.Radii), f, sx, sy);
      // Params[1] packs two switches: 2 sends the paint to the border and leaves the inside plain
      // c1, and 1 dashes the border. A value of 3 does both, which is why 2 is taken off before
      // the dash test below.
      bool painted = in.Params[1] > 1.5f;
      C4 pc = paintAt();
      C4 inside = scaled(painted ? premul(c1) : pc, outer);
      const Vec4& w = in.UV;
      if (w[0] > 0 || w[1] > 0 || w[2] > 0 || w[3] > 0) {
        // Border widths are ordered top, right, bottom, left. When they use up the box, the inner
        // shape has no coverage and the border fills the whole outer shape.
        Vec4 ir{in.Rect[0] + w[3], in.Rect[1] + w[0], in.Rect[2] - w[1] - w[3],
                in.Rect[3] - w[2] - w[0]};
        float inner = ir[2] > 0 && ir[3] > 0 ? localCoverage(shapeOf(ir, in.Inner), f, sx, sy) : 0;
        float bc = sat(outer - inner);
        if (in.Params[1] - (painted ? 2 : 0) > 0.5f) bc *= dash(p[0], p[1], in.Rect, w);
        C4 bcol = painted ? C4{pc[0] * in.Border[0] * in.Border[3], pc[1] * in.Border[1] * in.Border[3],
                               pc[2] * in.Border[2] * in.Border[3], pc[3] * in.Border[3]}
                          : premul({in.Border[0], in.Border[1], in.Border[2], in.Border[3]});
        C4 border = scaled(bcol, bc);
        // The border is laid over an inside that extends to the outer edge, so no gap shows along
        // the inner edge where both are partly covered.
        for (int i = 0; i < 4; ++i) result[size_t(i)] = border[size_t(i)] + inside[size_t(i)] * (1 - border[3]);
      } else {
        result = inside;
      }
      break;
    }
    case 1: {
      float sigma = in.Params[2];
      // boxShadow takes one radius for all corners, so the largest is used. The absolute value is
      // needed because a negative radius only marks a continuous corner.
      auto maxAbs = [](const Vec4& v) {
        float m = 0;
        for (float x : v) m = std::max(m, std::fabs(x));
        return m;
      };
      bool uvArea = in.UV[2] > 0 && in.UV[3] > 0;
      // With the switch on, colour fills Rect outside the UV shape, whose edge is blurred when
      // sigma is above zero. Otherwise Rect itself is blurred and the UV shape, if it has an area,
      // is cut out with a sharp edge.
      if (in.Params[1] > 0.5f) {
        float hole = 0;
        if (uvArea) {
          hole = sigma > 0 ? boxShadow(p[0], p[1], in.UV, sigma, maxAbs(in.Inner))
                           : localCoverage(shapeOf(in.UV, in.Inner), f, sx, sy);
        }
        result = scaled(premul(c1), localCoverage(shapeOf(in.Rect, in.Radii), f, sx, sy) * (1 - hole));
      } else {
        float v = sigma > 0 ? boxShadow(p[0], p[1], in.Rect, sigma, maxAbs(in.Radii))
                            : localCoverage(shapeOf(in.Rect, in.Radii), f, sx, sy);
        if (uvArea) v *= 1 - localCoverage(shapeOf(in.UV, in.Inner), f, sx, sy);
        result = scaled(premul(c1), v);
      }
      break;
    }
    case 2:
    case 3:
    case 5: {
      const scene::Atlas* atlas = kind == 2 ? cx.s.MaskAtlas.get() : cx.s.ColorAtlas.get();
      if (!atlas || atlas->W <= 0) return o;
      float u = in.UV[0] + (p[0] - in.Rect[0]) / in.Rect[2] * (in.UV[2] - in.UV[0]);
      float v = in.UV[1] + (p[1] - in.Rect[1]) / in.Rect[3] * (in.UV[3] - in.UV[1]);
      C4 t = sampleRGBA(atlas->Pix.data(), atlas->W, atlas->H, atlas->BPP, u, v, in.UV[0], in.UV[1],
                        in.UV[2], in.UV[3]);
      float clip = clipCoverage(cx, bt, in, f, sx, sy);
      // Colour glyphs keep their own colours; only the alpha of the instance's colour applies.
      if (kind == 3) {
        result = scaled(t, in.Color[3] * gc);
        break;
      }
      C4 c = paintAt();
      // The coverage functions take the text's straight colour, while paint returns it
      // premultiplied.
      auto st = unpremul(c);
      if (kind == 2) {
        float a = scene::TextCoverage(t[0], in.Inner[0], in.Inner[1], st[0], st[1], st[2], in.Radii);
        result = scaled(c, a * gc);
        break;
      }
      float opacity = in.Params[3];
      // Under a transform the three subpixel coverages are averaged into one, used alike for all
      // channels. Clip and opacity are applied here because this branch returns before the shared
      // step at the end.
      if (f.transformed) {
        float a = scene::TextCoverage((t[0] + t[1] + t[2]) / 3, in.Inner[0], in.Inner[1], st[0],
                                      st[1], st[2], in.Radii);
        o.color = scaled(c, a * gc * clip * opacity);
        o.alpha = {o.color[3], o.color[3], o.color[3], o.color[3]};
        return o;
      }
      auto w = scene::SubpixelCoverage(in.Inner[0], in.Inner[1], {t[0], t[1], t[2]}, st[0], st[1],
                                       st[2], in.Radii);
      for (float& x : w) x *= c[3] * clip * opacity;
      float wa = (w[0] + w[1] + w[2]) / 3;
      // Each channel blends by its own weight and the alpha channel by their mean: weights of 0.9,
      // 0.6 and 0.3 give 0.6.
      o.color = {st[0] * w[0], st[1] * w[1], st[2] * w[2], wa};
      o.alpha = {w[0], w[1], w[2], wa};
      return o;
    }
    case 4: {
      const scene::Image* img = cx.tex.Find(bt.Image);
      if (!img || !img->Pix) return o;
      float u = in.UV[0] + (p[0] - in.Rect[0]) / in.Rect[2] * (in.UV[2] - in.UV[0]);
      float v = in.UV[1] + (p[1] - in.Rect[1]) / in.Rect[3] * (in.UV[3] - in.UV[1]);
      // A mirrored image has UV[2] below UV[0], so the sampling range is sorted first.
      float lo0 = std::min(in.UV[0], in.UV[2]), hi0 = std::max(in.UV[0], in.UV[2]);
      float lo1 = std::min(in.UV[1], in.UV[3]), hi1 = std::max(in.UV[1], in.UV[3]);
      C4 t = sampleRGBA(img->Pix->data(), img->W, img->H, 4, u, v, lo0, lo1, hi0, hi1);
      if (in.Params[1] > 0.5f) {
        float l = 0.2126f * t[0] + 0.7152f * t[1] + 0.0722f * t[2];
        t = {l, l, l, t[3]};
      }
      // The tint is premultiplied so that its alpha scales the colour channels along with the
      // texel's alpha.
      C4 tint{in.Color[0] * in.Color[3], in.Color[1] * in.Color[3], in.Color[2] * in.Color[3],
              in.Color[3]};
      for (int i = 0; i < 4; ++i) t[size_t(i)] *= tint[size_t(i)];
      result = scaled(t, localCoverage(shapeOf(in.Rect, in.Radii), f, sx, sy));
      break;
    }
    default:
      return o;
  }
  // Clip and opacity are applied once here for every kind that has not returned already.
  o.color = scaled(result, clipCoverage(cx, bt, in, f, sx, sy) * in.Params[3]);
  o.alpha = {o.color[3], o.color[3], o.color[3], o.color[3]};
  return o;
}

// ---------------------------------------------------------------------------------------
// Drawing batches
// ---------------------------------------------------------------------------------------

// The pixels the quad of an instance may reach, as the vertex program grows it.
Scissor quadPixels(const Instance& in) {
  float kind = in.Params[0];
  float g = 0;
  if (kind < 0.5f || kind > 5.5f) g = 1;
  // A shadow reaches 3 sigma past its box, the distance at which boxShadow stops sampling, plus a
  // pixel for the edge. For sigma = 4 that is 13.
  if (kind > 0.5f && kind < 1.5f) g = 3 * in.Params[2] + 1;
  scene::Rect r{in.Rect[0] - g, in.Rect[1] - g, in.Rect[2] + 2 * g, in.Rect[3] + 2 * g};
  if (in.Transform0[3] > 0.5f) {
    // The arguments go column by column, while the instance stores the matrix by rows.
    scene::Affine t = scene::Projective(in.Transform0[0], in.Transform1[0], in.Transform0[1],
                                        in.Transform1[1], in.Transform0[2], in.Transform1[2],
                                        in.Transform2[0], in.Transform2[1]);
    // One frame pixel of growth at the corners, generously.
    r = t.Bounds(r);
    r = {r.X - 2, r.Y - 2, r.W + 4, r.H + 4};
  }
  // Rounds outwards so that partly covered pixels are included. The far edges are summed in
  // double, as a float sum could round a large coordinate first.
  return {floorEdge(r.X), floorEdge(r.Y), ceilEdge(double(r.X) + r.W), ceilEdge(double(r.Y) + r.H)};
}

// The op that made instance i: the last whose first instance is at or before it.
const scene::Op* opOf(const context& cx, int64_t i) {
  const auto& starts = cx.b.OpStart;
  // Starts and ops are matched by index, so the search stays within the shorter list.
  size_t n = std::min(starts.size(), cx.s.Ops.size());
  auto it = std::upper_bound(starts.begin(), starts.begin() + std::ptrdiff_t(n), int32_t(i));
  // An op that makes no instances shares its start with the next one, so the search steps back to
  // the nearest effect op. For starts {0, 1, 1, 2} and i = 1 it tries op 2, then op 1, then op 0.
  // Null means no effect op was found.
  while (it != starts.begin()) {
    size_t k = size_t(it - starts.begin()) - 1;
    if (cx.s.Ops[k].Kind == scene::Kind::Effect) return &cx.s.Ops[k];
    --it;
  }
  return nullptr;
}

// The blurred backdrop of a batch as the renderer's passes make it from what is drawn so far:
// the area down-sampled by averaging Down x Down pixels (past the area's far edges its last
// pixels repeat), then blurred along x and along y with every tap clamped into the image.
// Each pass writes an 8-bit texture, so every stage is rounded to 8 bits.
scene::BackdropImage backdropOf(const scene::Backdrop& bd, const scene::Affine& t,
                                const std::vector<C4>& acc, int64_t W, int64_t H) {
  scene::BackdropImage img;
  static_cast<scene::Backdrop&>(img) = bd;
  img.Transform = t;
  auto [w, h] = bd.Size();
  const scene::IRect& a = bd.Area;
  // A backdrop with no size, or with an area that is empty or leaves the frame, is returned before
  // its size and pixels are set.
  if (w <= 0 || h <= 0 || a.MinX < 0 || a.MinY < 0 || a.MaxX > W || a.MaxY > H ||
      a.MinX >= a.MaxX || a.MinY >= a.MaxY) {
    return img;
  }
  img.W = w;
  img.H = h;
  img.Pix.assign(size_t(4 * w * h), 0);
  auto q8 = [](float v) { return float(std::lround(sat(v) * 255)) / 255; };
  int64_t D = bd.Down;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      C4 sum{};
      for (int64_t k = 0; k < D; ++k) {
        // For an area ending at column 10 with a Down of 4, the third output pixel reads columns
        // 8, 9, 9 and 9, and rows work the same way.
        int64_t row = std::min(a.MinY + D * y + k, a.MaxY - 1);
        for (int64_t l = 0; l < D; ++l) {
          int64_t col = std::min(a.MinX + D * x + l, a.MaxX - 1);
          const C4& p = acc[size_t(row * W + col)];
          for (size_t c = 0; c < 4; ++c) sum[c] += q8(p[c]);
        }
      }
      for (size_t c = 0; c < 4; ++c) {
        img.Pix[size_t((y * w + x) * 4) + c] = q8(sum[c] / float(D * D));
      }
    }
  }
  if (bd.Radius <= 0) return img;
  std::vector<float> tmp(img.Pix.size());
  auto pass = [&](const std::vector<float>& src, std::vector<float>& dst, bool alongX) {
    int64_t n = alongX ? w : h;
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        C4 sum{};
        float total = 0;
        for (int64_t o = -bd.Radius; o <= bd.Radius; ++o) {
          float wt = scene::BlurWeight(o, bd.Sigma);
          total += wt;
          int64_t at = std::clamp((alongX ? x : y) + o, int64_t{0}, n - 1);
          int64_t px = alongX ? at : x, py = alongX ? y : at;
          for (size_t c = 0; c < 4; ++c) sum[c] += wt * src[size_t((py * w + px) * 4) + c];
        }
        // Dividing by the summed weights keeps a flat area at its own level although the kernel is
        // cut off at the radius.
        for (size_t c = 0; c < 4; ++c) dst[size_t((y * w + x) * 4) + c] = q8(sum[c] / total);
      }
    }
  };
  // A pass reads neighbours it would already have overwritten, so it needs a second buffer; the
  // second pass brings the result back into the image.
  pass(img.Pix, tmp, true);
  pass(tmp, img.Pix, false);
  return img;
}

// An effect over its op's rounded rectangle, coloured by the effect's CPU implementation: the
// pixel program the shader stands for, or over the coverage of the glyphs that mask it; one
// that reads the backdrop is handed the batch's backdrop as the renderer blurs it.
void effect(const context& cx, const Batch& bt, const Scissor& sc, int64_t W, int64_t H,
            const std::vector<uint8_t>& redraw, std::vector<C4>& acc) {
  if (!bt.Effect->Pixels) return;
  bool reads = bt.Effect->Backdrop;
  // Backdrop indices count from 1; an effect that needs one is not drawn without a valid index.
  if (reads && (bt.Backdrop < 1 || size_t(bt.Backdrop) > cx.b.Backdrops.size())) return;
  for (int64_t i = bt.Start; i < bt.Start + bt.Count; ++i) {
    const Instance& in = cx.b.Instances[size_t(i)];
    bool masked = in.Params[1] > 0.5f;
    const scene::Atlas* atlas = cx.s.MaskAtlas.get();
    if (masked && (!atlas || atlas->W <= 0)) continue;
    const scene::Op* op = opOf(cx, i);
    if (!op || op->Start < 0 || size_t(op->Start) >= cx.s.Effects.size()) continue;
    const scene::EffectOp& eo = cx.s.Effects[size_t(op->Start)];
    auto fx = bt.Effect->Pixels();
    if (!fx) continue;
    scene::BackdropImage under;
    // Built from the accumulator as it stands, so it also shows instances drawn earlier in this
    // batch.
    if (reads) under = backdropOf(cx.b.Backdrops[size_t(bt.Backdrop - 1)], op->Transform, acc, W, H);
    scene::Rect box = op->Rect;
    // Each masked instance covers only part of the text, so the effect's box starts at the
    // effect's own origin, the same for every instance of the op.
    if (masked) box.X = eo.Origin[0], box.Y = eo.Origin[1];
    fx->Begin(eo, scene::EffectOp::WordsOf(cx.s.Words, eo.Uniforms), box,
              scene::FitRadii(op->Rect, op->Radii));
    frame f(in);
    // For masked instances Radii carries parameters for TextCoverage, used below, and must not
    // round the quad.
    shape sh = shapeOf(in.Rect, masked ? Vec4{} : in.Radii);
    Scissor q = quadPixels(in).Intersect(sc);
    for (int32_t y = q.Top; y < q.Bottom; ++y) {
      for (int32_t x = q.Left; x < q.Right; ++x) {
        size_t at = size_t(int64_t(y) * W + x);
        if (!redraw[at]) continue;
        float sx = float(x) + 0.5f, sy = float(y) + 0.5f;
        float a = localCoverage(sh, f, sx, sy) * clipCoverage(cx, bt, in, f, sx, sy) * in.Params[3];
        // Written this way to skip a NaN coverage as well.
        if (!(a > 0)) continue;
        V2 p = f.localOf(sx, sy);
        auto c = fx->Color(p[0], p[1], reads ? &under : nullptr);
        if (masked) {
          // Glyph coverage from the mask atlas, with the text gamma of the effect's colour.
          float u = in.UV[0] + (p[0] - in.Rect[0]) / in.Rect[2] * (in.UV[2] - in.UV[0]);
          float v = in.UV[1] + (p[1] - in.Rect[1]) / in.Rect[3] * (in.UV[3] - in.UV[1]);
          C4 t = sampleRGBA(atlas->Pix.data(), atlas->W, atlas->H, atlas->BPP, u, v, in.UV[0],
                            in.UV[1], in.UV[2], in.UV[3]);
          auto st = unpremul({c[0], c[1], c[2], c[3]});
          a *= scene::TextCoverage(t[0], in.Inner[0], in.Inner[1], st[0], st[1], st[2], in.Radii);
        }
        C4& d = acc[at];
        for (int k = 0; k < 4; ++k) d[size_t(k)] = c[size_t(k)] * a + d[size_t(k)] * (1 - c[3] * a);
      }
    }
  }
}

}  // namespace

// Draws the batches in order into a float accumulator of premultiplied RGBA and converts it to
// bytes once at the end. With limits, only pixels inside one of them are cleared and redrawn; the
// others start from their bytes in dst and round back to the same values. Without limits the whole
// image is redrawn.
void Evaluate(raster::Image& dst, const Builder& b, const scene::Scene& s,
              const TextureTable& textures, std::span<const Scissor> limits) {
  int64_t W = dst.W, H = dst.H;
  std::vector<C4> acc(size_t(W * H));
  std::vector<uint8_t> redraw(size_t(W * H), limits.empty() ? 1 : 0);
  for (const Scissor& l : limits) {
    // Limits may reach past the image, so they are cut to it before the mask is written.
    for (int64_t y = std::max<int64_t>(l.Top, 0); y < std::min<int64_t>(l.Bottom, H); ++y) {
      for (int64_t x = std::max<int64_t>(l.Left, 0); x < std::min<int64_t>(l.Right, W); ++x) {
        redraw[size_t(y * W + x)] = 1;
      }
    }
  }
  float ca = float(s.Clear.A) / 255;
  C4 clear{float(s.Clear.R) / 255 * ca, float(s.Clear.G) / 255 * ca, float(s.Clear.B) / 255 * ca, ca};
  for (int64_t y = 0; y < H; ++y) {
    for (int64_t x = 0; x < W; ++x) {
      const uint8_t* px = dst.Pix.data() + y * dst.Stride + x * 4;
      acc[size_t(y * W + x)] = redraw[size_t(y * W + x)]
                                   ? clear
                                   : C4{float(px[2]) / 255, float(px[1]) / 255, float(px[0]) / 255,
                                        float(px[3]) / 255};
    }
  }
  context cx{b, s, textures};
  // The size is capped before it is narrowed to 32 bits.
  Scissor target{0, 0, int32_t(std::min<int64_t>(W, PixelLimit)), int32_t(std::min<int64_t>(H, PixelLimit))};
  for (const Batch& bt : b.Batches) {
    Scissor sc = bt.Scissor.Intersect(target);
    if (sc.Empty()) continue;
    if (bt.Effect) {
      // Effect batches run whole, as each of their instances may need a backdrop made from
      // everything drawn before it.
      effect(cx, bt, sc, W, H, redraw, acc);
      continue;
    }
    for (int64_t i = bt.Start; i < bt.Start + bt.Count; ++i) {
      const Instance& in = b.Instances[size_t(i)];
      Scissor q = quadPixels(in).Intersect(sc);
      for (int32_t y = q.Top; y < q.Bottom; ++y) {
        for (int32_t x = q.Left; x < q.Right; ++x) {
          size_t at = size_t(int64_t(y) * W + x);
          if (!redraw[at]) continue;
          output o = pixel(cx, bt, in, float(x) + 0.5f, float(y) + 0.5f);
          C4& d = acc[at];
          // A hole fades all four channels by the shape's alpha and ignores its colour; at an
          // alpha of 1 it leaves the pixel fully transparent.
          if (bt.Hole) {
            for (int k = 0; k < 4; ++k) d[size_t(k)] *= 1 - o.color[3];
            continue;
          }
          for (int k = 0; k < 4; ++k) d[size_t(k)] = o.color[size_t(k)] + d[size_t(k)] * (1 - o.alpha[size_t(k)]);
        }
      }
    }
  }
  auto to8 = [](float v) { return uint8_t(std::lround(sat(v) * 255)); };
  for (int64_t y = 0; y < H; ++y) {
    for (int64_t x = 0; x < W; ++x) {
      const C4& c = acc[size_t(y * W + x)];
      uint8_t* px = dst.Pix.data() + y * dst.Stride + x * 4;
      // The image stores blue first, the accumulator red first. The colours stay premultiplied.
      px[0] = to8(c[2]);
      px[1] = to8(c[1]);
      px[2] = to8(c[0]);
      px[3] = to8(c[3]);
    }
  }
}

// Renders into a new image of the scene's own size, so there are no earlier pixels to keep.
std::shared_ptr<raster::Image> EvaluateWhole(const Builder& b, const scene::Scene& s,
                                             const TextureTable& textures) {
  auto img = raster::NewImage(s.Width, s.Height);
  Evaluate(*img, b, s, textures);
  return img;
}

}  // namespace vexo::gpu::testing

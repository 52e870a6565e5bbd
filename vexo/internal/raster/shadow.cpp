/*
 * Paints blurred box shadows, inner shadows and holes into rows of 8-bit premultiplied pixels. The
 * blur is a Gaussian integral split by axis: four weighted sample rows stand for the vertical
 * part, and a difference of error functions gives the horizontal part of each. shadow() and
 * insetShadow() set up one vertical, call its row() once per pixel row, and only then read S, hmin
 * or horizontal(). shadowField does the same arithmetic, but tabulates it in its constructor for
 * later lookups. With a sigma under 0.5 the blur is dropped and plain shape coverage is used.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

namespace {

// The four-sample vertical integration of a blurred box at one pixel row.
struct vertical {
  float cx = 0, cy = 0, hw = 0, hh = 0, J = 0, sigma = 0, O = 0;
  bool cont = false;
  scene::contCorner corner;

  float S = 0;
  float hmin = 0;
  std::array<float, 4> w{}, h{};

  vertical(const Rect& r, const scene::Radii& signedRadii, bool continuous, float sg)
      : cx(r.X + r.W / 2), cy(r.Y + r.H / 2), hw(r.W / 2), hh(r.H / 2), sigma(sg),
        O(0.70710677f / sg) {
    // One half width per sample row can describe only a symmetric box, so every corner takes the
    // largest radius: radii of 4, 8, 8 and 4 blur as 8.
    for (float v : signedRadii) J = std::max(J, std::fabs(v));
    cont = continuous && J > 0;
    if (cont) corner = scene::newContCorner(J, J, J, r.W, r.H);
  }

  // Must run before horizontal(), which reads the w and h left here for this pixel row.
  void row(float py) {
    float dy = py - cy;
    // Offsets are cut to 3 sigma and to where the box has rows. With sigma 4, hh 20 and dy 0 they
    // run from -12 to 12, sampled at -9, -3, 3 and 9. A row beyond reach gets lo == hi, so its
    // weights and S are 0.
    float lo = std::min(std::max(-3 * sigma, dy - hh), dy + hh);
    float hi = std::min(std::max(3 * sigma, dy - hh), dy + hh);
    float q = (hi - lo) / 4;
    S = 0;
    hmin = hw;
    for (int m = 0; m < 4; ++m) {
      float t = lo + q / 2 + m * q;
      w[m] = gaussian(t, sigma) * q;
      S += w[m];
      float u = std::fabs(dy - t);
      float hm = hw;
      if (cont) {
        if (hh - u < corner.e) hm = hw - corner.inset(hh - u).first;
      } else {
        // z is negative once the sample row is within the corner's height. With hh 20, J 8 and u
        // 18, z is -6 and the half width shrinks by 8 - sqrt(64 - 36), about 2.71.
        float z = (hh - J) - u;
        if (z < 0) hm = (hw - J) + std::sqrt(std::max(J * J - z * z, 0.0f));
      }
      h[m] = hm;
      hmin = std::min(hmin, hm);
    }
  }

  float horizontal(float px) const {
    float v = 0;
    float d = px - cx;
    for (int m = 0; m < 4; ++m) v += w[m] * (erf((d + h[m]) * O) - erf((d - h[m]) * O)) / 2;
    return v;
  }
};

}  // namespace

void renderer::shadow(const scene::Op& op) {
  bool hasCast = !(op.Cast.W <= 0 || op.Cast.H <= 0);
  if (op.Blur < 1 && !hasCast) {
    scene::Op f = op;
    f.Kind = scene::Kind::Fill;
    f.Border = {};
    f.Paint = scene::Paint::Solid;
    setupFill(*s, f, 0, dst->W, ownSetup);
    // Not known by its index to the covers, so hidden by none of them.
    fill(f, INT64_MAX, ownSetup);
    return;
  }
  RGBAf col = op.Color.Premul(opacityOf(op.Opacity));
  const Rect& R = op.Rect;
  scene::Radii br = scene::Corners(R, op.Radii, op.Continuous);
  shape box = newShape(R, br);
  shape cast = newShape(op.Cast, scene::Corners(op.Cast, op.CastRadii, op.Continuous));
  float sigma = 0.5f * op.Blur;
  if (sigma < 0.5f) {
    IRect pb = pixelBounds(R);
    for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
      for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
        // The cast shape is cut out by its coverage: a pixel wholly in the box and a quarter in
        // the cast gets 0.75.
        float c = coverage(box, x + 0.5f, y + 0.5f) * (1 - coverage(cast, x + 0.5f, y + 0.5f));
        if (c > 0) blend(px(x, y), clipCoverage(x, y) * c, col);
      }
    }
    return;
  }
  int64_t c0 = std::max(x0, ifloor(R.X - 3 * sigma));
  int64_t c1 = std::min(x1, iceil(R.X + R.W + 3 * sigma));
  int64_t r0 = std::max(y0, ifloor(R.Y - 3 * sigma));
  int64_t r1 = std::min(y1, iceil(R.Y + R.H + 3 * sigma));
  if (c0 >= c1 || r0 >= r1) return;
  vertical v(R, br, op.Continuous, sigma);
  // The buffer is only ever grown, so entries past c1 - c0 may be left from an earlier shadow; the
  // loop below fills the ones this call reads.
  if (profile.size() < size_t(c1 - c0)) profile.resize(size_t(c1 - c0));
  for (int64_t k = c0; k < c1; ++k) {
    float Q = k + 0.5f - v.cx;
    profile[size_t(k - c0)] = (erf((v.hw + Q) * v.O) - erf((Q - v.hw) * v.O)) / 2;
  }
  int64_t kx0 = 0, kx1 = 0, ky0 = 0, ky1 = 0;
  if (hasCast) {
    kx0 = ifloor(op.Cast.X);
    kx1 = iceil(op.Cast.X + op.Cast.W);
    ky0 = ifloor(op.Cast.Y);
    ky1 = iceil(op.Cast.Y + op.Cast.H);
  }
  // About 3.68 sigma. This far inside an edge the error function is within 3e-4 of 1, so the
  // horizontal integral can be taken as whole.
  float full = 2.6f / v.O;
  for (int64_t y = r0; y < r1; ++y) {
    float cy = y + 0.5f;
    v.row(cy);
    // 0.002 is about half a step of an 8-bit channel.
    if (v.S <= 0.002f) continue;
    auto [cl, cr] = clipSolid(y);
    // From a to b even the narrowest sample row is whole, so the shadow is the constant S and goes
    // out as a span. The span takes no clip coverage, hence the limits cl and cr.
    int64_t a = std::max({c0, cl, iceil(v.cx - v.hmin + full - 0.5f)});
    int64_t b = std::min({c1, cr, ifloor(v.cx + v.hmin - full - 0.5f) + 1});
    bool castRow = hasCast && y >= ky0 && y < ky1;
    int64_t sl = 0, sr = 0;
    uint8_t* row = px(0, y);
    if (a < b) {
      if (castRow) {
        // Columns the cast wholly covers get no shadow, so the loop below can jump them.
        std::tie(sl, sr) = solidSpan(cast, float(y), float(y + 1));
        blendSpan(row, a, std::min(b, kx0), v.S, col[0], col[1], col[2], col[3]);
        blendSpan(row, std::max(a, kx1), b, v.S, col[0], col[1], col[2], col[3]);
      } else {
        blendSpan(row, a, b, v.S, col[0], col[1], col[2], col[3]);
      }
    }
    // With all four sample rows at full width the integral factors into the row's S and a column
    // profile shared by such rows.
    bool separable = v.hmin == v.hw;
    // Whether a pixel is skipped changes only at these columns: a skipped one jumps to the
    // next, so a card's covered inside costs nothing per pixel.
    const std::array<int64_t, 6> edges{a, b, kx0, kx1, sl, sr};
    for (int64_t x = c0; x < c1; ++x) {
      bool inCastCols = castRow && x >= kx0 && x < kx1;
      if ((x >= a && x < b && !inCastCols) || (inCastCols && x >= sl && x < sr)) {
        int64_t next = c1;
        for (int64_t q : edges) {
          if (q > x && q < next) next = q;
        }
        // One short of the target, as the loop's own increment follows.
        x = next - 1;
        continue;
      }
      float cx = x + 0.5f;
      float val = separable ? profile[size_t(x - c0)] * v.S : v.horizontal(cx);
      if (inCastCols) val *= 1 - coverage(cast, cx, cy);
      if (val <= 0.002f) continue;
      if (x < cl || x >= cr) val *= clipCoverage(x, y);
      blend(row + x * 4, val, col);
    }
  }
}

// The shadow falls inside op.Cast and outside op.Rect, the reverse of shadow(): the colour is
// weighted by one minus the blurred inner box.
void renderer::insetShadow(const scene::Op& op) {
  IRect pb = pixelBounds(op.Cast);
  if (pb.Empty()) return;
  RGBAf col = op.Color.Premul(opacityOf(op.Opacity));
  shape outer = newShape(op.Cast, scene::Corners(op.Cast, op.CastRadii, op.Continuous));
  const Rect& R = op.Rect;
  scene::Radii ir = scene::Corners(R, op.Radii, op.Continuous);
  shape inner = newShape(R, ir);
  float sigma = 0.5f * op.Blur;
  bool emptyRect = R.W <= 0 || R.H <= 0;
  if (sigma < 0.5f || emptyRect) {
    for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
      int64_t sl = 0, sr = 0;
      if (!emptyRect) std::tie(sl, sr) = solidSpan(inner, float(y), float(y + 1));
      for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
        // Wholly inside the inner shape nothing is drawn. An empty op.Rect leaves sl and sr at 0,
        // so the whole outer shape is coloured.
        if (x >= sl && x < sr) continue;
        float c = coverage(outer, x + 0.5f, y + 0.5f);
        if (!emptyRect) c *= 1 - coverage(inner, x + 0.5f, y + 0.5f);
        if (c > 0) blend(px(x, y), clipCoverage(x, y) * c, col);
      }
    }
    return;
  }
  vertical v(R, ir, op.Continuous, sigma);
  float full = 2.6f / v.O;
  for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
    float cy = y + 0.5f;
    // A row with an S of 0 can't be skipped here: the inner box doesn't reach it, so it takes the
    // full colour.
    v.row(cy);
    int64_t a = 0, b = 0;
    // Four samples over 3 sigma each way sum to about 0.9986, not 1, so a limit below 0.0014 would
    // never let the middle be skipped.
    if (1 - v.S <= 0.002f) {
      a = std::max(pb.MinX, iceil(v.cx - v.hmin + full - 0.5f));
      b = std::min(pb.MaxX, ifloor(v.cx + v.hmin - full - 0.5f) + 1);
    }
    auto [cl, cr] = clipSolid(y);
    uint8_t* row = px(0, y);
    for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
      if (x >= a && x < b) {
        x = b - 1;
        continue;
      }
      float cx = x + 0.5f;
      float val = coverage(outer, cx, cy) * (1 - v.horizontal(cx));
      if (val <= 0.002f) continue;
      if (x < cl || x >= cr) val *= clipCoverage(x, y);
      blend(row + x * 4, val, col);
    }
  }
}

// Fades what is already drawn by scaling all four channels alike, which keeps the pixels
// premultiplied. Coverage 0.5 at opacity 0.5 leaves 0.75 of each.
void renderer::hole(const scene::Op& op) {
  const Rect& R = op.Rect;
  if (R.W <= 0 || R.H <= 0) return;
  float o = opacityOf(op.Opacity);
  shape sh = newShape(R, scene::Corners(R, op.Radii, op.Continuous));
  IRect pb = pixelBounds(R);
  auto scale = [](uint8_t* p, float k) {
    for (int i = 0; i < 4; ++i) p[i] = to8(p[i] / 255.0f * k);
  };
  for (int64_t y = pb.MinY; y < pb.MaxY; ++y) {
    auto [cl, cr] = clipSolid(y);
    auto [sl, sr] = solidSpan(sh, float(y), float(y + 1));
    int64_t a = std::max({sl, cl, pb.MinX}), b = std::min({sr, cr, pb.MaxX});
    for (int64_t x = pb.MinX; x < pb.MaxX; ++x) {
      uint8_t* p = px(x, y);
      if (x >= a && x < b) {
        if (o >= 1) {
          p[0] = p[1] = p[2] = p[3] = 0;
        } else {
          scale(p, 1 - o);
        }
        continue;
      }
      float c = clipCoverage(x, y);
      if (c != 0 && (x < sl || x >= sr)) c *= coverage(sh, x + 0.5f, y + 0.5f);
      if (c > 0) scale(p, 1 - c * o);
    }
  }
}

shadowField::shadowField(const scene::Op& op, const shape& s)
    : rect(op.Rect), radii(op.Radii), cont(op.Continuous), blur(op.Blur), box(s) {
  sigma = 0.5f * op.Blur;
  plain = sigma < 0.5f;
  // A plain field has no tables: exact() tests for this, but rowsAt() and corner() must not be
  // called on one.
  if (plain) return;
  const Rect& R = op.Rect;
  hw = R.W / 2;
  hh = R.H / 2;
  cx = R.X + hw;
  cy = R.Y + hh;
  r = std::max({s.radii[0], s.radii[1], s.radii[2], s.radii[3]});
  continuous = s.continuous;
  if (continuous) cc = scene::newContCorner(r, r, r, R.W, R.H);
  k = 0.70710677f / sigma;
  bend = continuous ? std::max(cc.e, r) : r;
  full = 2.6f / k;
  // Nearer the middle than u0 every sample row is whole and their weights are those at u0.
  u0 = std::max(0.0f, hh - bend - 3 * sigma);
  step = std::min(0.5f, sigma / 8);
  perStep = 1 / step;
  // The two spare entries keep table[i + 1] valid at the far end. With hh 50, bend 10 and sigma 4,
  // u0 is 28, step 0.5 and n 70; a distance of 62 reads entries 68 and 69.
  size_t n = size_t(std::ceil((hh + 3 * sigma - u0) / step)) + 2;
  table.resize(n);
  sums.resize(n);
  straight.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const rows& w = table[i] = rowsOf(u0 + float(i) * step);
    sums[i] = w.w[0] + w.w[1] + w.w[2] + w.w[3];
    straight[i] = w.B[0] == hw && w.B[1] == hw && w.B[2] == hw && w.B[3] == hw;
  }
  // Nearer the middle than `full` from a side its error functions differ from whole by under
  // 3e-4.
  p0 = std::max(0.0f, hw - full);
  // Horizontal integral of a full-width row by distance from the middle, covering the stretch of
  // `full` on both sides of the edge.
  sides.resize(size_t(std::ceil((hw + full - p0) / step)) + 2);
  for (size_t i = 0; i < sides.size(); ++i) {
    float d = p0 + float(i) * step;
    sides[i] = 0.5f * (erf((d + hw) * k) - erf((d - hw) * k));
  }
}

// The four-sample vertical integral: at dy, sample rows at offsets a with Gaussian weights, each
// as wide as the box is at its distance q from the middle.
shadowField::rows shadowField::rowsOf(float dy) const {
  rows out;
  float lo = std::min(std::max(-3 * sigma, dy - hh), dy + hh);
  float hi = std::min(std::max(3 * sigma, dy - hh), dy + hh);
  float q = (hi - lo) / 4;
  for (int n = 0; n < 4; ++n) {
    float a = lo + (n + 0.5f) * q;
    float u = std::fabs(dy - a);
    out.w[size_t(n)] = gaussian(a, sigma) * q;
    if (continuous) {
      out.B[size_t(n)] = hw - cc.inset(hh - u).first;
    } else {
      float t = (hh - r) - u;
      out.B[size_t(n)] = t < 0 ? (hw - r) + std::sqrt(std::max(r * r - t * t, 0.0f)) : hw;
    }
  }
  return out;
}

// The rows mirror about the middle, so |dy| tells them.
shadowField::rows shadowField::rowsAt(float ay) const {
  if (ay <= u0) return table[0];
  float f = (ay - u0) / step;
  size_t i = std::min(size_t(f), table.size() - 2);
  float t = f - float(i);
  const rows &a = table[i], &b = table[i + 1];
  rows out;
  for (size_t n = 0; n < 4; ++n) {
    out.w[n] = a.w[n] + (b.w[n] - a.w[n]) * t;
    out.B[n] = a.B[n] + (b.B[n] - a.B[n]) * t;
  }
  return out;
}

float shadowField::sum(const rows& w, float dx) const {
  float v = 0;
  for (size_t n = 0; n < 4; ++n) v += w.w[n] * 0.5f * (erf((dx + w.B[n]) * k) - erf((dx - w.B[n]) * k));
  return v;
}

// Reads the interpolated table, where exact() works its sample rows out afresh.
float shadowField::corner(float dx, float ay) const { return sum(rowsAt(ay), dx); }

float shadowField::exact(float x, float y) const {
  if (plain) return coverage(box, x, y);
  float dx = x - cx, dy = y - cy;
  // Written as negated tests so that a NaN coordinate also gives 0.
  if (!(std::fabs(dy) < hh + 3 * sigma) || !(std::fabs(dx) < hw + full)) return 0;
  return sum(rowsOf(std::fabs(dy)), dx);
}

}  // namespace vexo::raster

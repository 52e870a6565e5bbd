/*
 * Builds, combines, inverts and applies plane transforms. The identity is stored as the zero value
 * with Set false, so methods test Set before using the coefficients, which would otherwise
 * collapse everything to a point. The factories end in canonical, which keeps that form unique and
 * lets plain equality work. Mul and Inverse take short paths for transforms without perspective
 * and otherwise go through 3 x 3 matrices in double, which fromMatrix scales back.
 */
#include "vexo/internal/scene/affine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace vexo::scene {
namespace {

using M3 = std::array<std::array<double, 3>, 3>;

bool isIdentity(const Affine& t) {
  return t.A == 1 && t.B == 0 && t.C == 0 && t.D == 1 && t.X == 0 && t.Y == 0 && t.G == 0 &&
         t.H == 0;
}

Affine canonical(Affine t) {
  if (isIdentity(t)) return Affine{};
  t.Set = true;
  return t;
}

M3 toMatrix(const Affine& t) {
  if (!t.Set) return M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  return M3{{{t.A, t.C, t.X}, {t.B, t.D, t.Y}, {t.G, t.H, 1}}};
}

// A homography is unchanged when all its entries are scaled alike, and Affine has no field for the
// lower right one, so everything is divided until that entry is 1: a corner of 2 turns an A entry
// of 4 into 2. A corner near zero, or a quotient that float cannot hold, gives nothing.
std::optional<Affine> fromMatrix(const M3& m) {
  double w = m[2][2];
  if (!std::isfinite(w) || std::fabs(w) < 1e-12) return std::nullopt;
  std::array<double, 8> q{m[0][0] / w, m[1][0] / w, m[0][1] / w, m[1][1] / w,
                          m[0][2] / w, m[1][2] / w, m[2][0] / w, m[2][1] / w};
  for (double v : q) {
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
      return std::nullopt;
    }
  }
  return Projective(float(q[0]), float(q[1]), float(q[2]), float(q[3]), float(q[4]),
                    float(q[5]), float(q[6]), float(q[7]));
}

}  // namespace

Affine Projective(float a, float b, float c, float d, float x, float y, float g, float h) {
  return canonical(Affine{a, b, c, d, x, y, g, h, true});
}

Affine Matrix(float a, float b, float c, float d, float x, float y) {
  return Projective(a, b, c, d, x, y, 0, 0);
}

Affine Translation(float x, float y) { return Matrix(1, 0, 0, 1, x, y); }

Affine Scaling(float sx, float sy) { return Matrix(sx, 0, 0, sy, 0, 0); }

Affine Rotation(float degrees) {
  // The remainder lies in [-180, 180], so 270 becomes -90, and 540 becomes -180, which is why both
  // signs are tested. Quarter turns are written out because sine and cosine of a rounded pi leave
  // tiny values instead of zeros, and Bounds tests for exact zeros.
  double r = std::remainder(double(degrees), 360.0);
  if (r == 0) return Affine{};
  if (r == 90) return Matrix(0, 1, -1, 0, 0, 0);
  if (r == 180 || r == -180) return Matrix(-1, 0, 0, -1, 0, 0);
  if (r == -90) return Matrix(0, -1, 1, 0, 0, 0);
  float s = float(std::sin(r * std::numbers::pi / 180));
  float c = float(std::cos(r * std::numbers::pi / 180));
  return Matrix(c, s, -s, c, 0, 0);
}

std::pair<float, float> Affine::Point(float x, float y) const {
  if (!Set) return {x, y};
  float px = A * x + C * y + X;
  float py = B * x + D * y + Y;
  if (G == 0 && H == 0) return {px, py};
  // At or behind the horizon: very far but finite, never flipped.
  float w = std::max(G * x + H * y + 1, 1e-6f);
  return {px / w, py / w};
}

// Not clamped, unlike the divisor in Point, so a result of zero or less tells that the point is at
// or behind the horizon.
float Affine::W(float x, float y) const { return Set ? G * x + H * y + 1 : 1; }

// Without perspective the translation cancels out and the place does not matter. With it, the same
// vector maps differently from point to point, so the mapped ends are subtracted.
std::pair<float, float> Affine::VectorAt(float px, float py, float vx, float vy) const {
  if (!Set) return {vx, vy};
  if (G == 0 && H == 0) return {A * vx + C * vy, B * vx + D * vy};
  auto [x1, y1] = Point(px + vx, py + vy);
  auto [x0, y0] = Point(px, py);
  return {x1 - x0, y1 - y0};
}

std::optional<std::pair<float, float>> Affine::Translation() const {
  if (!PureTranslation()) return std::nullopt;
  return std::pair{X, Y};
}

Affine Affine::Mul(const Affine& b) const {
  const Affine& a = *this;
  if (!a.Set) return b;
  if (!b.Set) return a;
  if (a.PureTranslation() && b.PureTranslation()) {
    // Qualified because the member Translation hides the free function. Opposite shifts, such as 5
    // and -5, come back as the identity.
    return scene::Translation(a.X + b.X, a.Y + b.Y);
  }
  if (a.G == 0 && a.H == 0 && b.G == 0 && b.H == 0) {
    // The shift of b passes through this transform's linear part: scaling by 2 after a shift of 3
    // gives X = 2 * 3 + 0 = 6.
    return Matrix(a.A * b.A + a.C * b.B, a.B * b.A + a.D * b.B, a.A * b.C + a.C * b.D,
                  a.B * b.C + a.D * b.D, a.A * b.X + a.C * b.Y + a.X,
                  a.B * b.X + a.D * b.Y + a.Y);
  }
  M3 ma = toMatrix(a), mb = toMatrix(b), p{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) p[i][j] += ma[i][k] * mb[k][j];
    }
  }
  // The fallback needs Set true, since the same zeros with Set false would mean the identity.
  if (auto r = fromMatrix(p)) return *r;
  // Maps every point to the origin, so content under it draws nothing.
  return Affine{0, 0, 0, 0, 0, 0, 0, 0, true};
}

std::optional<Affine> Affine::Inverse() const {
  if (!Set) return *this;
  if (G == 0 && H == 0) {
    double det = double(D) * A - double(C) * B;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    Affine r{};
    r.A = float(D / det);
    r.B = float(-B / det);
    r.C = float(-C / det);
    r.D = float(A / det);
    // The shift is undone through the inverted linear part: a scale of 2 with X = 6 gives A = 0.5
    // and X = -3. Set stays false in r until canonical decides it.
    r.X = -r.A * X - r.C * Y;
    r.Y = -r.B * X - r.D * Y;
    for (float v : {r.A, r.B, r.C, r.D, r.X, r.Y}) {
      if (!std::isfinite(v)) return std::nullopt;
    }
    return canonical(r);
  }
  M3 m = toMatrix(*this);
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  M3 adj{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cofactor of m[j][i], which is the adjugate's entry (i, j).
      int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      // The cyclic indexes give each cofactor its sign without a separate factor. Dividing by det
      // is not needed, as fromMatrix divides out any common factor; it still gives nothing when
      // the adjugate's corner, A D - B C, is near zero.
      adj[i][j] = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    }
  }
  return fromMatrix(adj);
}

scene::Rect Affine::Bounds(const scene::Rect& r) const {
  if (!Set) return r;
  if (B == 0 && C == 0 && G == 0 && H == 0) {
    float x0 = r.X * A + X, x1 = (r.X + r.W) * A + X;
    float y0 = r.Y * D + Y, y1 = (r.Y + r.H) * D + Y;
    // A negative scale swaps the edges: X = 1, W = 2 and A = -1 give -1 and -3, so the box starts
    // at -3 with width 2.
    float minX = std::min(x0, x1), minY = std::min(y0, y1);
    return {minX, minY, std::max(x0, x1) - minX, std::max(y0, y1) - minY};
  }
  std::array<std::pair<float, float>, 4> corners{
      std::pair{r.X, r.Y}, {r.X + r.W, r.Y}, {r.X, r.Y + r.H}, {r.X + r.W, r.Y + r.H}};
  if (G != 0 || H != 0) {
    for (auto [x, y] : corners) {
      // The limit matches Point's clamp. Past it the mapped corners no longer enclose the visible
      // part, so the all-covering box is returned.
      if (G * x + H * y + 1 <= 1e-6f) return Everywhere;
    }
  }
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    auto [x, y] = Point(corners[i].first, corners[i].second);
    if (i == 0) {
      minX = maxX = x;
      minY = maxY = y;
      continue;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// Input and output both grow by scale, so A to D stay, the shift is multiplied and the projective
// terms are divided to keep w: at scale 2, G = 0.01 at x = 100 becomes 0.005 at x = 200, and both
// add 1. The scale must not be zero.
Affine Affine::Pixels(float scale) const {
  if (!Set) return *this;
  Affine r = *this;
  r.X *= scale;
  r.Y *= scale;
  r.G /= scale;
  r.H /= scale;
  return r;
}

}  // namespace vexo::scene

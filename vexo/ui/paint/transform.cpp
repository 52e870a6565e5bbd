// Transforms: the value type and its constructors, an element's local transform at its laid-out
// place, and the geometry queries and hit test that read the committed world transforms.
#include "vexo/ui/transform.h"

#include <cmath>
#include <numbers>

#include "vexo/base/error.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/scene/fold.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/paint/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

void checkFinite(std::initializer_list<double> vs) {
  for (double v : vs) {
    if (!std::isfinite(v)) base::fatal("ui: transform values must be finite");
  }
}

double radians(float degrees) { return double(degrees) * std::numbers::pi / 180; }

using mat = std::array<float, 16>;

mat identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

}  // namespace

Transform fromMat4(const mat& m) {
  Transform t;
  // The matrix is const, so transforms that share it cannot change it for one another.
  t.d3_ = std::make_shared<const mat>(m);
  return t;
}

std::array<float, 16> Transform::mat4() const {
  if (d3_) return *d3_;
  if (!m_.Set) return identity4();
  const scene::Affine& a = m_;
  // The result is row-major for column vectors, while the affine names its entries by column: x' =
  // A x + C y + X and y' = B x + D y + Y. G and H go to the bottom row, where they make the
  // perspective divisor.
  return {a.A, a.C, 0, a.X, a.B, a.D, 0, a.Y, 0, 0, 1, 0, a.G, a.H, 0, 1};
}

// Reduces the matrix to what it does to the plane z = 0: the z column and z row drop out, and the
// rest is divided by the corner entry so that it becomes 1.
scene::Affine Transform::flat() const {
  if (!d3_) return m_;
  const mat& m = *d3_;
  float w = m[15];
  // The corner cannot be scaled to 1 here, so the result is a set but singular matrix that sends
  // points to the origin and has no inverse.
  if (w == 0 || std::isnan(w)) return scene::Affine{0, 0, 0, 0, 0, 0, 0, 0, true};
  scene::Affine r{m[0] / w, m[4] / w,  m[1] / w,  m[5] / w, m[3] / w,
                  m[7] / w, m[12] / w, m[13] / w, true};
  // An identity is returned unset, so that transformAt can skip it. A RotationY of 360 degrees
  // ends up here.
  if (r.A == 1 && r.B == 0 && r.C == 0 && r.D == 1 && r.X == 0 && r.Y == 0 && r.G == 0 &&
      r.H == 0) {
    return {};
  }
  return r;
}

// The sign is that of the z entry of the inverse, which tells where the plane's normal points.
// RotationX(180) gives -1 / 1 and faces away; a mirroring in x gives -1 / -1 and does not, since
// the determinant cancels the flip.
bool Transform::facesAway() const {
  if (!d3_) return false;
  const mat& m = *d3_;
  double det = double(m[0]) * (double(m[5]) * m[10] - double(m[6]) * m[9]) -
               double(m[1]) * (double(m[4]) * m[10] - double(m[6]) * m[8]) +
               double(m[2]) * (double(m[4]) * m[9] - double(m[5]) * m[8]);
  if (det == 0) return false;
  return (double(m[0]) * m[5] - double(m[4]) * m[1]) / det < 0;
}

// This transform applies first and u second, so u stands on the left of the product. Scaling(2,
// 2).Then(Translation(10, 0)) sends x = 3 to 16; the other order gives 26.
Transform Transform::Then(const Transform& u) const {
  if (!u.set()) return *this;
  if (!set()) return u;
  if (d3_ || u.d3_) {
    mat a = u.mat4(), b = mat4(), p{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += double(a[size_t(i * 4 + k)]) * b[size_t(k * 4 + j)];
        p[size_t(i * 4 + j)] = float(s);
      }
    }
    // Finite factors can still overflow a float when multiplied.
    for (float v : p) checkFinite({v});
    return fromMat4(p);
  }
  scene::Affine r = u.m_.Mul(m_);
  checkFinite({r.A, r.B, r.C, r.D, r.X, r.Y, r.G, r.H});
  return Transform(r);
}

Transform Translation(float x, float y) {
  checkFinite({x, y});
  scene::FoldTranslations();
  if (x == 0 && y == 0) return {};
  return Transform(scene::Translation(x, y));
}

Transform Scaling(float sx, float sy) {
  checkFinite({sx, sy});
  return Transform(scene::Scaling(sx, sy));
}

Transform Rotation(float degrees) {
  checkFinite({degrees});
  return Transform(scene::Rotation(degrees));
}

Transform Skewing(float ax, float ay) {
  checkFinite({ax, ay});
  if (ax == 0 && ay == 0) return {};
  double tx = std::tan(radians(ax)), ty = std::tan(radians(ay));
  checkFinite({tx, ty, float(tx), float(ty)});
  // The tangent of ax shifts x by y: Skewing(45, 0) moves (0, 10) to about (10, 10).
  return Transform(scene::Matrix(1, float(ty), float(tx), 1, 0, 0));
}

Transform RotationX(float degrees) {
  checkFinite({degrees});
  float s = float(std::sin(radians(degrees))), c = float(std::cos(radians(degrees)));
  // Flattened on its own, this only squeezes y by the cosine, to half at 60 degrees. The sine goes
  // into z, which shows once a Perspective follows.
  return fromMat4({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
}

Transform RotationY(float degrees) {
  checkFinite({degrees});
  float s = float(std::sin(radians(degrees))), c = float(std::cos(radians(degrees)));
  return fromMat4({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
}

Transform Perspective(float d) {
  checkFinite({d});
  if (d <= 0) base::fatal("ui: Perspective's distance must be positive");
  mat m = identity4();
  // The divisor becomes 1 - z / d, so a point at z = d / 2 appears twice as large. Alone it
  // changes nothing, since flat content has z = 0; it has to follow a rotation through Then.
  m[14] = -1 / d;
  return fromMat4(m);
}

// Placement and queries.

scene::Affine detail::transformAt(const node* n, float x, float y) {
  if (!n->more && !n->mo) return {};
  scene::Affine m = n->more->transform.flat();
  if (n->mo->poseM.Set) m = n->mo->poseM.Mul(m);  // a pose applies after the own transform
  if (!m.Set) return {};
  const extraRec& own = *n->more;
  // The origin is a fraction of the box, its centre by default. A box of 40 x 20 at (100, 50)
  // turns about (120, 60), which the two translations below keep in place.
  float fx = own.originSet ? own.originX : 0.5f, fy = own.originSet ? own.originY : 0.5f;
  float ox = x + fx * n->w, oy = y + fy * n->h;
  return scene::Translation(ox, oy).Mul(m.Mul(scene::Translation(-ox, -oy)));
}

Rect detail::transformRect(const scene::Affine& a, Rect r) { return a.Bounds(r); }

namespace {

// Maps through an affine in double precision, so that a round trip loses as little as it can.
struct dmap {
  double a, b, c, d, x, y, g, h;
  bool set;
};

dmap widen(const scene::Affine& m) {
  if (!m.Set) return {1, 0, 0, 1, 0, 0, 0, 0, false};
  return {m.A, m.B, m.C, m.D, m.X, m.Y, m.G, m.H, true};
}

std::pair<double, double> apply(const dmap& m, double px, double py) {
  if (!m.set) return {px, py};
  double w = m.g * px + m.h * py + 1;
  // At or behind the eye the divisor is zero or negative. Holding it just above zero sends such
  // points far out instead of dividing by zero or mirroring them.
  if (m.g != 0 || m.h != 0) w = std::max(w, 1e-6);
  return {(m.a * px + m.c * py + m.x) / w, (m.b * px + m.d * py + m.y) / w};
}

// The inverse of the 3 x 3 homography; none when it is singular or not finite.
std::optional<dmap> invert(const dmap& m) {
  if (!m.set) return m;
  // Rows (a c x), (b d y), (g h 1).
  double r[3][3] = {{m.a, m.c, m.x}, {m.b, m.d, m.y}, {m.g, m.h, 1}};
  double c00 = r[1][1] * r[2][2] - r[1][2] * r[2][1];
  double c01 = r[1][2] * r[2][0] - r[1][0] * r[2][2];
  double c02 = r[1][0] * r[2][1] - r[1][1] * r[2][0];
  double det = r[0][0] * c00 + r[0][1] * c01 + r[0][2] * c02;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  // This is the adjugate, left undivided by the determinant: a homography's common factor cancels
  // when the corner w scales it to 1. A zero corner allows no such form, hence the second test.
  double inv[3][3] = {
      {c00, r[0][2] * r[2][1] - r[0][1] * r[2][2], r[0][1] * r[1][2] - r[0][2] * r[1][1]},
      {c01, r[0][0] * r[2][2] - r[0][2] * r[2][0], r[0][2] * r[1][0] - r[0][0] * r[1][2]},
      {c02, r[0][1] * r[2][0] - r[0][0] * r[2][1], r[0][0] * r[1][1] - r[0][1] * r[1][0]}};
  double w = inv[2][2];
  if (w == 0) return std::nullopt;
  dmap o{inv[0][0] / w, inv[1][0] / w, inv[0][1] / w, inv[1][1] / w, inv[0][2] / w,
         inv[1][2] / w, inv[2][0] / w, inv[2][1] / w, true};
  for (double v : {o.a, o.b, o.c, o.d, o.x, o.y, o.g, o.h}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return o;
}

}  // namespace

std::optional<Point> detail::toLocalPoint(const state& st, float px, float py) {
  auto inv = invert(widen(st.world));
  if (!inv) return std::nullopt;
  auto [x, y] = apply(*inv, px, py);
  // The world transform works on layout coordinates in the window, so the element's own position
  // comes off after the inverse. toWindowPoint adds it before mapping.
  return Point{float(x - st.x), float(y - st.y)};
}

Point detail::toWindowPoint(const state& st, float x, float y) {
  auto [wx, wy] = apply(widen(st.world), double(x) + st.x, double(y) + st.y);
  return {float(wx), float(wy)};
}

Point state::local(float px, float py) const {
  return toLocalPoint(*this, px, py).value_or(Point{});
}

Point state::vector(float px, float py, float dx, float dy) const {
  // The position goes along with the direction because under perspective the same movement maps
  // differently from place to place.
  auto inv = world.Inverse();
  if (!inv) return {};
  auto [vx, vy] = inv->VectorAt(px, py, dx, dy);
  return {vx, vy};
}

bool detail::roundedContains(Rect r, float px, float py, const std::array<float, 4>& radii) {
  return raster::Contains(r, radii, false, px, py);
}

bool engine::contains(const state& st, Rect r, float px, float py) {
  auto inv = invert(widen(st.world));
  if (!inv) return false;
  auto [lx, ly] = apply(*inv, px, py);
  // Right and bottom edges are excluded, so a point on the border of two adjoining rects hits one
  // of them. The negated form also rejects NaN.
  if (!(r.X <= lx && lx < double(r.X) + r.W && r.Y <= ly && ly < double(r.Y) + r.H)) return false;
  // Each clipping ancestor tests the point in its own space against its rounded clip, and one
  // without an inverse hides what it holds. The walk ends at parent 0 or at an id with no state.
  for (uint64_t p = st.parent; p != 0;) {
    const state* a = existing(p);
    if (a == nullptr) break;
    if (a->clips) {
      auto ai = invert(widen(a->world));
      if (!ai) return false;
      auto [ax, ay] = apply(*ai, px, py);
      if (!roundedContains(a->clipRect, float(ax), float(ay), a->clipRadii)) return false;
    }
    p = a->parent;
  }
  return 0 <= px && px < c.w && 0 <= py && py < c.h;
}

std::array<double, 4> detail::accessBounds(const node* n) {
  Rect b = transformRect(n->world, {n->x, n->y, n->w, n->h});
  return {b.X, b.Y, b.W, b.H};
}

// Element queries.

namespace {

// Gives null for an element that does not resolve, has no state or belongs to a closed runtime;
// the queries below then return zeros.
const state* committed(const Element& e) {
  node* n = e.resolve();
  if (n == nullptr || n->st == nullptr || n->c == nullptr || n->c->rt == nullptr ||
      n->c->rt->closed) {
    return nullptr;
  }
  return n->st;
}

}  // namespace

Rect Element::LayoutBounds() const {
  const state* st = committed(*this);
  if (st == nullptr) return {};
  return {st->x, st->y, st->w, st->h};
}

Rect Element::Bounds() const {
  const state* st = committed(*this);
  if (st == nullptr) return {};
  // This is the upright box around the transformed corners: a 100 x 100 element turned by 45
  // degrees reports about 141 x 141.
  return transformRect(st->world, {st->x, st->y, st->w, st->h});
}

Point Element::LocalToWindow(float x, float y) const {
  const state* st = committed(*this);
  if (st == nullptr) return {};
  return toWindowPoint(*st, x, y);
}

Point Element::WindowToLocal(float x, float y, bool& ok) const {
  // Cleared first, so both early returns report failure: no committed state, and a transform
  // without an inverse.
  ok = false;
  const state* st = committed(*this);
  if (st == nullptr) return {};
  auto p = toLocalPoint(*st, x, y);
  if (!p) return {};
  ok = true;
  return *p;
}

}  // namespace vexo::ui

// Box decoration as display-list ops: fills with their borders, gradients, stripes and
// shadows. Edges and border widths land on whole device pixels; a visible border is never
// thinner than one.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <numbers>

#include "vexo/ui/effect.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/paint/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

constexpr double degree = std::numbers::pi / 180;

bool anyAlpha(std::span<const GradientStop> st) {
  return std::any_of(st.begin(), st.end(), [](const GradientStop& g) { return g.Color.A != 0; });
}

// A centre of (0, 0) means the middle of the box.
Point centred(Point c) { return c.X == 0 && c.Y == 0 ? Point{0.5f, 0.5f} : c; }

}  // namespace

bool detail::hasBorder(const node* n) {
  if (!scene::HasBorder(n->ls().border)) return false;
  return n->borderC.A != 0 || (n->paint->grads && n->paint->grads->border != borderPlain);
}

Sides Painter::borders(const Sides& w) const {
  Sides out = w;
  for (float& v : out) {
    if (v > 0) v = std::max(1.0f, base::RoundHalfAway(v * scale));
  }
  return out;
}

void Painter::fill(const Rect& r, float bw, const Corners& rad, Color fillC, Color borderC) {
  auto at = fillArea(r);
  if (!at) return;
  scene::Op& op = pushOp(*this, scene::Kind::Fill);
  op.Rect = *at;
  op.Radii = radii(rad);
  op.Color = fillC.scene();
  if (bw > 0) {
    op.Border = borders({bw, bw, bw, bw});
    op.BorderColor = borderC.scene();
    op.Wide = wide(&fillC, nullptr, &borderC);
  } else {
    op.Wide = wide(&fillC, nullptr, nullptr);
  }
}

void Painter::FillGrid(std::span<const float> xs, std::span<const float> ys, float w, float h,
                       Color c, float radius) {
  if (xs.empty() || ys.empty()) return;
  // A transform moves each cell's snapped edges its own way.
  if (transform.Set || xs.size() > INT32_MAX / 8 || ys.size() > INT32_MAX / 8) {
    for (float y : ys) {
      for (float x : xs) Fill({x, y, w, h}, c, radius);
    }
    return;
  }
  std::vector<uint32_t>& words = s->Words.Edit();
  const size_t start = words.size();
  words.push_back(uint32_t(xs.size()));
  words.push_back(uint32_t(ys.size()));
  float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  // The edges Fill would snap each cell to: each depends on one coordinate alone.
  auto edges = [&](std::span<const float> at, float size, int axis) {
    for (float v : at) {
      const auto [a, b] = snapSpan(v, size);
      words.push_back(std::bit_cast<uint32_t>(a));
      words.push_back(std::bit_cast<uint32_t>(b));
      lo[axis] = std::min(lo[axis], a);
      hi[axis] = std::max(hi[axis], b);
    }
  };
  edges(xs, w, 0);
  edges(ys, h, 1);
  if (words.size() > size_t(INT32_MAX)) {
    words.resize(start);
    return;
  }
  scene::Op& op = pushOp(*this, scene::Kind::Cells);
  op.Rect = {lo[0], lo[1], std::max(hi[0] - lo[0], 0.0f), std::max(hi[1] - lo[1], 0.0f)};
  op.Radii = radii({radius, radius, radius, radius});
  op.Color = c.scene();
  op.Wide = wide(&c, nullptr, nullptr);
  op.Start = int32_t(start);
  op.End = int32_t(words.size());
}

void Painter::background(const node* n, bool borderHere, const Rect& box) {
  const paintRec& pr = *n->paint;
  bool withBorder = borderHere && hasBorder(n);
  bool gradBorder = withBorder && pr.grads && pr.grads->border != borderPlain;
  if (n->fill == fillMaterial) {
    if (pr.material) pr.material->PaintMaterial(*this, box, n->radii);
    if (withBorder) border(n, box);
    return;
  }
  if (gradBorder) {
    background(n, false, box);
    border(n, box);
    return;
  }
  bool shows = false;
  switch (n->fill) {
    case fillColor: shows = n->bg.A != 0; break;
    case fillLinear:
      shows = pr.grad.From.A != 0 || pr.grad.To.A != 0 || anyAlpha(pr.grad.Stops);
      break;
    case fillStripes: shows = n->bg.A != 0 || pr.stripes.c.A != 0; break;
    case fillConic: shows = pr.grads && anyAlpha(pr.grads->conic.Stops); break;
    case fillRadial: shows = pr.grads && anyAlpha(pr.grads->radial.Stops); break;
    default: break;
  }
  if (!shows && !withBorder) return;
  auto at = fillArea(box);
  if (!at) return;
  scene::Op& op = pushOp(*this, scene::Kind::Fill);
  op.Rect = *at;
  op.Radii = radii(n->radii);
  op.Color = shows ? n->bg.scene() : scene::Color{};
  if (withBorder) {
    op.Border = borders(n->ls().border);
    op.BorderColor = n->borderC.scene();
    op.Dashed = n->borderStyle == BorderDashed;
  }
  const Color* first = nullptr;
  const Color* second = nullptr;
  if (shows) {
    switch (n->fill) {
      case fillLinear:
        gradient(op, pr.grad);
        if (pr.grad.Stops.empty()) first = &pr.grad.From, second = &pr.grad.To;
        break;
      case fillStripes: {
        const stripeFill& st = pr.stripes;
        double a = double(st.angle) * degree;
        float w = std::max(0.5f, st.width * scale), g = std::max(0.0f, st.gap * scale);
        op.Paint = scene::Paint::Stripes;
        op.Color = st.c.scene();
        op.Color2 = n->bg.scene();
        op.Gradient = {float(std::cos(a)), float(std::sin(a)), w, w + g};
        first = &st.c, second = &n->bg;
        break;
      }
      case fillConic:
        conic(op, pr.grads->conic.Stops, pr.grads->conic.Oklab, pr.grads->conic.Center,
              pr.grads->conic.Angle);
        break;
      case fillRadial:
        radial(op, pr.grads->radial.Stops, pr.grads->radial.Oklab, pr.grads->radial.Center,
               pr.grads->radial.Radius);
        break;
      default: first = &n->bg; break;
    }
  }
  op.Wide = wide(first, second, withBorder ? &n->borderC : nullptr);
}

void Painter::border(const node* n, const Rect& box) {
  auto at = fillArea(box);
  if (!at) return;
  scene::Op& op = pushOp(*this, scene::Kind::Fill);
  op.Rect = *at;
  op.Radii = radii(n->radii);
  op.Border = borders(n->ls().border);
  op.Dashed = n->borderStyle == BorderDashed;
  uint8_t kind = n->paint->grads ? n->paint->grads->border : borderPlain;
  if (kind == borderPlain) {
    op.BorderColor = n->borderC.scene();
    op.Wide = wide(nullptr, nullptr, &n->borderC);
  } else {
    op.BorderPaint = true;
    op.BorderColor = {255, 255, 255, 255};
    if (kind == borderLinearPaint) {
      LinearGradient g = n->paint->grads->borderLinear;
      if (g.Stops.empty()) {
        float end = g.Start == 0 && g.End == 0 ? 1 : g.End;
        g.Stops = {{g.From, g.Start}, {g.To, end}};
      }
      gradient(op, g);
    } else {
      const ConicGradient& g = n->paint->grads->borderConic;
      conic(op, g.Stops, g.Oklab, g.Center, g.Angle);
    }
  }
}

void Painter::gradient(scene::Op& op, const LinearGradient& g) {
  const scene::Rect& r = op.Rect;
  double t = double(g.Angle) * degree;
  float sn = float(std::sin(t)), cs = float(std::cos(t));
  float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  float L = (std::abs(r.W * sn) + std::abs(r.H * cs)) / 2;
  float p0x = cx - L * sn, p0y = cy + L * cs, p1x = cx + L * sn, p1y = cy - L * cs;
  if (!g.Stops.empty()) {
    op.Paint = g.Oklab ? scene::Paint::LinearStopsOklab : scene::Paint::LinearStops;
    op.Stops = stops(g.Stops);
    if (L < 0.25f) p1x = p0x + 0.5f * sn, p1y = p0y - 0.5f * cs;
    op.Gradient = {p0x, p0y, p1x, p1y};
    return;
  }
  float start = g.Start, end = g.Start == 0 && g.End == 0 ? 1 : g.End;
  op.Paint = g.Oklab ? scene::Paint::LinearOklab : scene::Paint::Linear;
  op.Color = g.From.scene();
  op.Color2 = g.To.scene();
  float q0x = p0x + start * (p1x - p0x), q0y = p0y + start * (p1y - p0y);
  float q1x = p0x + end * (p1x - p0x), q1y = p0y + end * (p1y - p0y);
  if (end - start < 0.5f / std::max(2 * L, 1.0f)) q1x = q0x + 0.5f * sn, q1y = q0y - 0.5f * cs;
  op.Gradient = {q0x, q0y, q1x, q1y};
}

void Painter::conic(scene::Op& op, std::span<const GradientStop> st, bool oklab, Point c,
                    float angle) {
  c = centred(c);
  const scene::Rect& r = op.Rect;
  op.Paint = oklab ? scene::Paint::ConicStopsOklab : scene::Paint::ConicStops;
  op.Gradient = {r.X + c.X * r.W, r.Y + c.Y * r.H, float(double(angle) * degree), 0};
  op.Stops = stops(st);
}

void Painter::radial(scene::Op& op, std::span<const GradientStop> st, bool oklab, Point c,
                     float radius) {
  c = centred(c);
  const scene::Rect& r = op.Rect;
  float px = r.X + c.X * r.W, py = r.Y + c.Y * r.H;
  float rad = radius * scale;
  if (!(rad > 0)) {
    float dx = std::max(std::abs(px - r.X), std::abs(r.X + r.W - px));
    float dy = std::max(std::abs(py - r.Y), std::abs(r.Y + r.H - py));
    rad = std::sqrt(dx * dx + dy * dy);
  }
  op.Paint = oklab ? scene::Paint::RadialStopsOklab : scene::Paint::RadialStops;
  op.Gradient = {px, py, std::max(0.5f, rad), 0};
  op.Stops = stops(st);
}

std::array<int32_t, 2> Painter::stops(std::span<const GradientStop> st) {
  int32_t first = int32_t(s->Stops.size());
  size_t n = std::min(st.size(), maxStops);
  float at = 0;
  for (size_t i = 0; i < n; ++i) {
    // NaN positions fall back to the one before, so the list stays ordered.
    float v = st[i].At;
    at = i == 0 ? (std::isnan(v) ? 0 : v) : (v > at ? v : at);
    s->Stops.push_back({st[i].Color.scene(), at});
  }
  return {first, int32_t(s->Stops.size())};
}

void Painter::shadow(const Rect& box, const Corners& rad, float dx, float dy, float blur,
                     float spread, Color c) {
  Corners grown = rad;
  for (float& v : grown) {
    if (v > 0) v = std::max(0.0f, v + spread);
  }
  scene::Op op;
  op.Kind = scene::Kind::Shadow;
  op.Rect = snap(box.X + dx - spread, box.Y + dy - spread, box.W + 2 * spread, box.H + 2 * spread);
  op.Radii = radii(grown);
  op.Color = c.scene();
  op.Blur = blur * scale;
  op.Cast = snap(box);
  op.CastRadii = radii(rad);
  op.Wide = wide(&c, nullptr, nullptr);
  add(std::move(op));
}

void Painter::insetShadow(const Rect& box, const Corners& rad, const Sides& bw, float dx,
                          float dy, float blur, float spread, Color c) {
  scene::Rect b = snap(box);
  scene::Radii r = scene::FitRadii(b, radii(rad));
  if (scene::HasBorder(bw)) std::tie(b, r) = scene::InnerRadii(b, r, borders(bw));
  if (b.W <= 0 || b.H <= 0) return;
  float sp = spread * scale;
  float ox = base::RoundHalfAway(dx * scale), oy = base::RoundHalfAway(dy * scale);
  scene::Op op;
  op.Kind = scene::Kind::Shadow;
  op.Inset = true;
  op.Rect = {b.X + ox + sp, b.Y + oy + sp, std::max(0.0f, b.W - 2 * sp), std::max(0.0f, b.H - 2 * sp)};
  for (size_t i = 0; i < 4; ++i) op.Radii[i] = r[i] > 0 ? std::max(0.0f, r[i] - sp) : 0;
  op.Color = c.scene();
  op.Blur = blur * scale;
  op.Cast = b;
  op.CastRadii = r;
  op.Wide = wide(&c, nullptr, nullptr);
  add(std::move(op));
}

}  // namespace vexo::ui

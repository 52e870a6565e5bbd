// The painter's primitives, frame requests and public drawing methods; the box, tree and
// text builders they rest on are in paint_box.cpp, paint_tree.cpp and paint_text.cpp.
#include "vexo/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

// The sine and cosine are taken once here, in double, and narrowed at the end; the result can then
// turn many points about the same centre.
detail::rotated detail::rotate(float cx, float cy, float degrees) {
  double t = double(degrees) * std::numbers::pi / 180;
  return {cx, cy, float(std::cos(t)), float(std::sin(t))};
}

// Reads the text state from the engine for callers that have none at hand. Without an engine or a
// text system the default state is used.
void Painter::reset(engine* e, scene::Scene* sc, float k, float w, float h) {
  text::FrameState ts;
  if (e && e->text) {
    ts.Epoch = e->text->AtlasEpoch();
    ts.Joins = e->text->JoinsGlyphs();
  }
  reset(e, sc, k, w, h, ts);
}

// Puts the painter back to its starting state for a new scene, with the whole window as the clip.
// The spare glyph array is kept on purpose, since recycle carries it from one scene to another.
void Painter::reset(engine* e, scene::Scene* sc, float k, float w, float h,
                    const text::FrameState& ts) {
  rt = e;
  s = sc;
  // A scale of zero, a negative one or NaN fails the comparison and becomes 1, so coordinates
  // can't collapse to nothing.
  scale = k > 0 ? k : 1;
  opacity = 1;
  clip = {0, 0, w, h};
  transform = {};
  inlineNode = nullptr;
  theme = nullptr;
  opaque = false;
  under.clear();
  holes.clear();
  cull = false;
  drawing = asked = false;
  keepFor_ = nullptr;
  epoch_ = ts.Epoch;
  joins_ = ts.Joins;
}

// Gives a scene a glyph array that nobody else holds, where one is at hand. If the scene's own is
// shared, it trades places with the spare; if the spare is missing or shared too, the current one
// is kept for a later call.
void Painter::recycle(scene::Scene& sc) {
  if (sc.Glyphs.Unique()) return;
  if (spareGlyphs.capacity() > 0 && spareGlyphs.Unique()) {
    std::swap<scene::SharedArray<scene::Glyph>>(sc.Glyphs, spareGlyphs);
  } else {
    spareGlyphs = sc.Glyphs;
  }
}

// ---- primitives ----

std::pair<float, float> Painter::snapSpan(float v, float size) const {
  // Both edges are rounded, never the size, so neighbours that share an edge in units share it in
  // pixels as well.
  return {base::RoundHalfAway(v * scale), base::RoundHalfAway((v + size) * scale)};
}

Rect Painter::snap(float x, float y, float w, float h) const {
  // The edges go in as left, right, top, bottom, so each size is the difference of a pair. At a
  // scale of 1.5, x = 1 and w = 1 give 1.5 and 3, rounded to 2 and 3: one pixel wide.
  base::Floats4 e = base::RoundHalfAway(base::Floats4{x, x + w, y, y + h} * scale);
  return {e[0], e[2], e[1] - e[0], e[3] - e[2]};
}

std::optional<Rect> Painter::fillArea(const Rect& r) const {
  Rect at = snap(r);
  // Negative sizes end up here too, so callers need to test only for an empty result.
  if (at.W <= 0 || at.H <= 0) return std::nullopt;
  return at;
}

bool Painter::visible(float x, float y, float w, float h, float margin) const {
  Rect r{x, y, w, h};
  if (transform.Set) r = transform.Bounds(r);
  // Strict on all four sides: a shape that merely touches the clip once widened by the margin is
  // not visible.
  return clip.X + clip.W > r.X - margin && clip.Y + clip.H > r.Y - margin &&
         r.X + r.W + margin > clip.X && r.Y + r.H + margin > clip.Y;
}

Corners Painter::radii(const Corners& r) const {
  return {r[0] * scale, r[1] * scale, r[2] * scale, r[3] * scale};
}

// Inside a custom drawing the request is noted on the painter for that drawing; outside one, the
// engine is told that it has no drawing to tie it to.
void Painter::asks() {
  if (drawing) {
    asked = true;
  } else if (rt) {
    rt->untracked = true;
  }
}

void Painter::add(scene::Op op) {
  // The painter's current state is stamped on the op here, replacing whatever the op brought
  // along.
  op.Opacity = opacity;
  op.Transform = transform.Pixels(scale);
  s->Ops.push_back(std::move(op));
}

// ---- frame requests ----

Time Painter::Now() const { return rt ? rt->c.now : Time{}; }

bool Painter::Accelerated() const {
  auto* a = rt ? dynamic_cast<AcceleratedHost*>(rt->host) : nullptr;
  return a && a->accelerated();
}

std::string Painter::FramePath() const {
  auto* h = rt ? dynamic_cast<FramePathHost*>(rt->host) : nullptr;
  return h ? h->framePath() : std::string();
}

void Painter::AnimationFrame() {
  if (rt) rt->repainting = rt->repaintFull = true;
  asks();
}

void Painter::AnimationFrameRate(float fps) {
  if (rt) {
    rt->repainting = true;
    // The fastest request wins, so 30 after 60 leaves 60.
    rt->repaintRate = std::max(rt->repaintRate, fps);
  }
  asks();
}

void Painter::After(std::chrono::nanoseconds d) {
  if (rt) {
    Time t = rt->c.now + d;
    // Time{} stands for no deadline yet; otherwise the earliest one is kept.
    if (rt->repaintAt == Time{} || rt->repaintAt > t) rt->repaintAt = t;
  }
  asks();
}

// The nearest theme wins: the painter's override, then the window's, then the engine's. The static
// one serves a painter without an engine, so the reference stays valid after the call.
const ui::Theme& Painter::Theme() const {
  if (theme) return *theme;
  if (rt && rt->c.window) return *rt->c.window;
  if (rt) return rt->theme;
  static const ui::Theme light = LightTheme();
  return light;
}

// ---- drawing ----

void Painter::Fill(Rect r, Color c, float radius) {
  fill(r, 0, {radius, radius, radius, radius}, c, {});
}

void Painter::FillBordered(Rect r, Color c, float radius, float border, Color borderColor) {
  fill(r, border, {radius, radius, radius, radius}, c, borderColor);
}

namespace {
// at: the fill's snapped rectangle.
scene::Op gradientOp(const Painter& p, const Rect& at, float radius) {
  scene::Op op;
  op.Rect = at;
  float k = radius * p.scale;
  op.Radii = {k, k, k, k};
  return op;
}
}  // namespace

void Painter::FillGradient(Rect r, const LinearGradient& g, float radius) {
  auto at = fillArea(r);
  if (!at) return;
  scene::Op op = gradientOp(*this, *at, radius);
  gradient(op, g);
  op.Wide = wide(&g.From, &g.To, nullptr);
  add(std::move(op));
}

void Painter::FillConicGradient(Rect r, const ConicGradient& g, float radius) {
  auto at = fillArea(r);
  if (!at) return;
  scene::Op op = gradientOp(*this, *at, radius);
  conic(op, g.Stops, g.Oklab, g.Center, g.Angle);
  add(std::move(op));
}

void Painter::FillRadialGradient(Rect r, const RadialGradient& g, float radius) {
  auto at = fillArea(r);
  if (!at) return;
  scene::Op op = gradientOp(*this, *at, radius);
  radial(op, g.Stops, g.Oklab, g.Center, g.Radius);
  add(std::move(op));
}

void Painter::Stroke(Rect r, Color c, float radius, float width) {
  fill(r, width, {radius, radius, radius, radius}, {}, c);
}

void Painter::StrokeDashed(Rect r, Color c, float radius, float width) {
  size_t n = s->Ops.size();
  Stroke(r, c, radius, width);
  // A stroke that snaps to no pixel adds no op, and the last op would then be someone else's; the
  // count taken before guards it.
  if (s->Ops.size() > n) s->Ops.back().Dashed = true;
}

void Painter::Shadow(Rect r, float radius, float dx, float dy, float blur, float spread,
                     Color c) {
  shadow(r, {radius, radius, radius, radius}, dx, dy, blur, spread, c);
}

void Painter::Line(float x0, float y0, float x1, float y1, float width, Color c) {
  float dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  float mx = std::min(x0, x1), my = std::min(y0, y1);
  // Lines are drawn upright or flat, never slanted. From (0, 0) to (10, 3) the longer side is
  // horizontal, so with a width of 2 the result is {0, -1, 10, 2}.
  if (dx >= dy) {
    Fill({mx, my - width / 2, dx, width}, c);
  } else {
    Fill({mx - width / 2, my, width, dy}, c);
  }
}

void Painter::Text(float x, float y, std::string_view str, float size, Color c) {
  if (!rt || !rt->text) return;
  text::Params p;
  p.Text = std::string(str);
  p.Style.Size = size;
  std::shared_ptr<const text::Layout> l = rt->text->Layout(p);
  textLayout(l.get(), x, y, c, textStyle{});
}

void Painter::FocusRing(Rect r, Corners rad) {
  for (float& v : rad) v += 3;
  fill({r.X - 3, r.Y - 3, r.W + 6, r.H + 6}, 2, rad, {}, Theme().Focus);
}

namespace {

// Whether the ops after the square clip at ops[at] are plain fills inside it. Both are snapped
// to device pixels the same way, so such a clip is whole pixels around every pixel they touch
// and takes nothing from any of them.
bool clipsNothing(const std::vector<scene::Op>& ops, size_t at) {
  const scene::Op& c = ops[at];
  if (c.Transform.Set || c.Radii != scene::Radii{}) return false;
  for (float v : {c.Rect.X, c.Rect.Y, c.Rect.W, c.Rect.H}) {
    if (v != std::floor(v)) return false;
  }
  for (size_t i = at + 1; i < ops.size(); ++i) {
    const scene::Op& op = ops[i];
    // Borders and strokes are fills too and pass. A nested clip that was kept is not a fill, so it
    // keeps the outer one as well.
    if (op.Kind != scene::Kind::Fill || op.Transform.Set || op.Blur != 0 ||
        !c.Rect.Holds(op.Rect)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Painter::Clip(Rect r, float radius, FuncRef fn) {
  Rect saved = clip;
  // An index rather than a reference, because the drawing may grow the vector and move its ops.
  const size_t at = s->Ops.size();
  pushClip(r, {radius, radius, radius, radius});
  if (fn) fn();
  // A clip that takes no pixel is left out: the renderer's clip runs cost more than the few
  // ops moved here, and a far-out canvas clips every card's skeleton.
  if (clipsNothing(s->Ops, at)) {
    s->Ops.erase(s->Ops.begin() + ptrdiff_t(at));
  } else {
    popClip();
  }
  clip = saved;
}

void Painter::Transform(const scene::Affine& m, float ox, float oy, FuncRef fn) {
  scene::Affine saved = transform;
  if (m.Set) {
    // Moves the origin to (ox, oy), applies m and moves back, so that point stays put under a
    // rotation.
    scene::Affine about = scene::Translation(ox, oy).Mul(m).Mul(scene::Translation(-ox, -oy));
    transform = transform.Set ? transform.Mul(about) : about;
  }
  if (fn) fn();
  transform = saved;
}

}  // namespace vexo::ui

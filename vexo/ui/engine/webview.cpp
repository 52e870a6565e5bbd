// Native web views inside the element tree: where each one goes this frame, which parts UI
// elements cover, and focus passing in and out of a web view.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/engine/web_places.h"

namespace vexo::ui {

using namespace detail;

// Carries web views from their elements to the host. The commit notes each visible view's frame,
// its clipped part and the number of hits recorded so far; webViewPlacements then reduces the
// notes to one per view, and covers turns the hits recorded later into the rectangles lying above
// it. placeWebViews hands that list to the host, while Painter::hole cuts the matching opening
// into the scene. A stored hit index means "above this view" only while hits is appended to and
// not reordered.
Element Element::WebView(std::shared_ptr<surface::WebView> view) const {
  return withNode(*this, [&](node& n) { n.more.edit().webView = std::move(view); });
}

namespace detail {

namespace {

// The overlap of a and b; zero size at the larger corner when they do not overlap.
Rect overlap(Rect a, Rect b) {
  float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  float r = std::min(a.X + a.W, b.X + b.W), btm = std::min(a.Y + a.H, b.Y + b.H);
  if (l >= r || t >= btm) return {l, t, 0, 0};
  return {l, t, r - l, btm - t};
}

// v × s on the nearest whole device pixel (halves away from zero), back in units.
float snapped(float v, float s) { return std::round(s * v) / s; }

base::RectD wide(Rect r) { return {double(r.X), double(r.Y), double(r.W), double(r.H)}; }

}  // namespace

// The frame is the content box, so border and padding stay visible around the page. Padding and
// border are indexed top, right, bottom, left.
void engine::noteWebView(node* n, bool inert, Rect clip) {
  if ((n->flags & flagInvisible) || commitHidden) return;
  const auto &pd = n->ls().pad, &bd = n->ls().border;
  Rect content{n->x + bd[3] + pd[3], n->y + bd[0] + pd[0],
               std::max(0.0f, n->w - pd[1] - pd[3] - bd[1] - bd[3]),
               std::max(0.0f, n->h - pd[0] - pd[2] - bd[0] - bd[2])};
  Rect f = transformRect(n->world, content);
  float s = painted.Scale;
  // Both edges are snapped, not the size. At scale 1.5 an x of 10.1 is 15.15 pixels, rounds to 15
  // and comes back as 10; with width 50 the right edge 60.1 is 90.15, rounds to 90 and comes back
  // as 60, so the width stays 50.
  if (s > 0) {
    float x0 = snapped(f.X, s), y0 = snapped(f.Y, s);
    float x1 = snapped(f.X + f.W, s), y1 = snapped(f.Y + f.H, s);
    f = {x0, y0, x1 - x0, y1 - y0};
  }
  Rect v = overlap(f, clip);
  // Written as a negated test so that a NaN size is dropped along with zero ones.
  if (!(f.W > 0 && f.H > 0 && v.W > 0 && v.H > 0)) return;
  webPlaces.push_back({n->more->webView, f, v, hits.size(), inert});
}

std::vector<base::RectD> engine::covers(const webPlace& p) {
  if (p.inert) return {wide(p.clip)};
  size_t i = p.hit;
  // The view's own element may have added the first hit after the note; counted, it would cover
  // the page with its own holder.
  if (i < hits.size()) {
    const state* st = pool.get(hits[i].st);
    if (st && st->webView == p.v) ++i;
  }
  std::vector<Rect> got;
  for (; i < hits.size(); ++i) {
    const state* st = pool.get(hits[i].st);
    if (st == nullptr) continue;
    Rect o = overlap(transformRect(st->world, hits[i].r), p.clip);
    if (!(o.W > 0 && o.H > 0)) continue;
    // Equal edges count as inside, so a repeated rectangle is listed once.
    bool inside = std::any_of(got.begin(), got.end(), [&](const Rect& g) {
      return o.X >= g.X && o.Y >= g.Y && o.X + o.W <= g.X + g.W && o.Y + o.H <= g.Y + g.H;
    });
    if (!inside) got.push_back(o);
  }
  std::vector<base::RectD> out;
  out.reserve(got.size());
  for (Rect r : got) out.push_back(wide(r));
  return out;
}

WebViewPlacements engine::webViewPlacements() {
  webOut.clear();
  for (size_t i = 0; i < webPlaces.size(); ++i) {
    const webPlace& p = webPlaces[i];
    auto earlier = std::find_if(webPlaces.begin(), webPlaces.begin() + ptrdiff_t(i),
                                [&](const webPlace& e) { return e.v == p.v; });
    if (earlier != webPlaces.begin() + ptrdiff_t(i)) {
      // An active note wins over an inert one; otherwise the first note stands.
      if (p.inert || !earlier->inert) continue;
      std::erase_if(webOut, [&](const PlacedWebView& o) { return o.View == p.v; });
    }
    webOut.push_back({p.v, wide(p.frame), wide(p.clip), covers(p)});
  }
  return webOut;
}

// webShown remembers whether the previous call had notes, so losing the last view still sends one
// empty list and later frames without views send nothing.
void engine::placeWebViews() {
  if (webPlaces.empty() && !webShown) return;
  webShown = !webPlaces.empty();
  host->placeWebViews(windowWebViews(webViewPlacements()));
}

// Hover, the press count and focus are updated here from the hit chain at the point. The front of
// the chain is the press target, or 0 when nothing is hit.
void engine::webViewPress(int64_t button, float x, float y) {
  in.chain.clear();
  appendHitChain(in.chain, x, y);
  pointerX = x;
  pointerY = y;
  pointerIn = true;
  uint64_t target = in.chain.empty() ? 0 : in.chain.front();
  setHover(in.chain);
  in.presses.count(target, 1);
  if (button == 0 && focused != 0) {
    focused = 0;
    focusVisible = false;
  }
  if (!inFrame) requestFrame();
}

void engine::webViewTabOut(const std::shared_ptr<surface::WebView>& view, bool backwards) {
  // Focus is put on the view's holder first, so that moveFocus steps on from there.
  for (uint64_t id : focusOrder) {
    const state* st = existing(id);
    if (st && view && st->webView == view) {
      focused = id;
      break;
    }
  }
  moveFocus(backwards);
  if (!inFrame) requestFrame();
}

}  // namespace detail

void Painter::hole(const node* n) {
  Rect cb = contentBox(n);
  if (!(cb.W > 0 && cb.H > 0)) return;
  // The hole's corners follow the box's, inset by border and padding on each side.
  const auto &pd = n->ls().pad, &bd = n->ls().border;
  Rect outer = snap(Rect{n->x, n->y, n->w, n->h});
  Corners r = radii(n->radii);
  // One factor shrinks all corners until each pair fits its side. Radii of 30 and 30 on a side of
  // 40 give 40/60, so each becomes 20.
  float fit = 1;
  for (auto [a, b, side] : {std::tuple{0, 1, outer.W}, {3, 2, outer.W}, {0, 3, outer.H},
                            {1, 2, outer.H}}) {
    float sum = r[size_t(a)] + r[size_t(b)];
    if (sum > side && sum > 0) fit = std::min(fit, side / sum);
  }
  float top = (bd[0] + pd[0]) * scale, right = (bd[1] + pd[1]) * scale;
  float bottom = (bd[2] + pd[2]) * scale, left = (bd[3] + pd[3]) * scale;
  // An inner corner loses the larger of its two insets: radius 12 with insets 4 and 6 leaves 6,
  // and radius 3 leaves 0.
  auto in = [](float rad, float a, float b) { return std::max(0.0f, rad - std::max(a, b)); };
  scene::Op op;
  op.Kind = scene::Kind::Hole;
  op.Rect = snap(cb);
  op.Radii = {in(r[0] * fit, left, top), in(r[1] * fit, right, top),
              in(r[2] * fit, right, bottom), in(r[3] * fit, left, bottom)};
  add(std::move(op));
  // The op keeps the whole content box; holes gets just the part left after transform and clip.
  Rect w = transform.Set ? transform.Bounds(cb) : cb;
  Rect seen = overlap(w, clip);
  if (seen.W > 0 && seen.H > 0) holes.push_back(seen);
}

}  // namespace vexo::ui

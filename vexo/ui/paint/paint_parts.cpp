// Geometry that element painting applies to particular elements: the overlay scroll bars of
// scrolling elements, divider lines between a container's children, and pictures fitted
// into their content box.
#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;

// ---- scroll bars ----

barLayout detail::scrollBars(uint32_t flags, bool rtl, Rect b, float cw, float ch, float sx,
                             float sy, float bar, const Sides& in) {
  barLayout out;
  // Content must exceed the view by more than half a unit, so small rounding differences do not
  // bring up a bar.
  out.vertical = (flags & flagScrollY) && ch > b.H + 0.5f;
  out.horizontal = (flags & flagScrollX) && cw > b.W + 0.5f;
  // When both bars show, each track stops short by the other bar's width plus 3, so they do not
  // meet in the corner.
  float gap = out.vertical && out.horizontal ? 3 + bar : 0;
  float it = in[0], ir = in[1], ib = in[2], il = in[3];
  // The thumb's length and its offset along a track of length T.
  auto thumb = [](float T, float view, float content, float offset) {
    // Two units stay free at each end of the track. For T = 200, a view of 200 and content of 800,
    // usable is 196, the thumb is 49 long and can travel 147; an offset of 300 out of 600 places
    // it at 73.5.
    float usable = std::max(T, 0.0f) - 4;
    // The thumb is at least 24 long so that it can be grabbed, unless the track itself has less
    // room.
    float len = std::min(std::max(view * usable / content, 24.0f), usable);
    float travel = usable - len;
    // The clamp holds the thumb inside the track when the offset lies outside the scroll range,
    // and the comparison keeps the divisor above zero.
    float o = content > view ? std::clamp(offset * travel / (content - view), 0.0f, std::max(travel, 0.0f)) : 0;
    return std::pair{len, o};
  };
  if (out.vertical) {
    float T = b.H - it - ib - gap;
    float x = b.X + b.W - ir - bar;
    auto [len, o] = thumb(T, b.H, ch, sy);
    // The track is 6 wider than the thumb, which lies 3 in from either side. In right-to-left
    // layouts the vertical bar moves to the left edge.
    out.vTrack = {rtl ? b.X + il : x - 6, b.Y + it, bar + 6, std::max(T, 0.0f)};
    out.vThumb = {rtl ? b.X + il + 3 : x - 3, b.Y + it + 2 + o, bar, len};
  }
  if (out.horizontal) {
    float T = b.W - il - ir - gap;
    float y = b.Y + b.H - ib - bar;
    auto [len, o] = thumb(T, b.W, cw, sx);
    // In right-to-left layouts the vertical bar is on the left, so the gap goes to the start of
    // the track. The thumb is then measured from the right end, where offset 0 belongs.
    float start = rtl ? b.X + il + gap : b.X + il;
    out.hTrack = {start, y - 6, std::max(T, 0.0f), bar + 6};
    float tx = rtl ? start + std::max(T, 0.0f) - 2 - o - len : b.X + il + 2 + o;
    out.hThumb = {tx, y - 3, len, bar};
  }
  return out;
}

// Paints the thumbs alone, and only while the pointer is over the element. An element with its own
// world transform does not count as hovered, because the test uses its untransformed box.
void Painter::scrollbars(node* n) {
  state* st = n->st;
  bool hovered = rt && rt->pointerIn && !n->world.Set &&
                 Rect{n->x, n->y, n->w, n->h}.Contains(rt->pointerX, rt->pointerY);
  bool shown = hovered && !n->behave->hideScrollbars;
  // Stored before the early return, so that the flag is also cleared when the bars go away.
  if (st) st->barsShown = shown;
  if (!shown) return;
  const ui::Theme& th = Theme();
  float sx = st ? st->scrollX : 0, sy = st ? st->scrollY : 0;
  barLayout b = scrollBars(n->flags, n->dir & dirRTL, {n->x, n->y, n->w, n->h}, float(n->contentW),
                           float(n->contentH), sx, sy, th.scrollbarWidth(), n->behave->barInset);
  float r = th.scrollbarWidth() / 2;
  if (b.vertical) Fill(b.vThumb, th.Scrollbar, r);
  if (b.horizontal) Fill(b.hThumb, th.Scrollbar, r);
}

// ---- dividers ----

void Painter::divider(bool vertical, float pos, float start, float end, float width, Color c) {
  // Thickness and position are rounded to whole pixels and the line is never thinner than one.
  // Width 1 at position 10 and scale 1.5 gives t = 2 and p = 14, so the line fills pixels 14 and
  // 15.
  float t = std::max(1.0f, base::RoundHalfAway(width * scale));
  float p = base::RoundHalfAway(pos * scale - t / 2);
  float a = base::RoundHalfAway(start * scale), e = base::RoundHalfAway(end * scale);
  // The visibility test takes unscaled units, so the pixel values are divided by the scale again.
  bool seen = vertical ? visible(p / scale, start, t / scale, end - start, 0)
                       : visible(start, p / scale, end - start, t / scale, 0);
  if (!seen) return;
  scene::Op op;
  op.Rect = vertical ? scene::Rect{p, a, t, e - a} : scene::Rect{a, p, e - a, t};
  op.Color = c.scene();
  op.Wide = wide(&c, nullptr, nullptr);
  add(std::move(op));
}

void Painter::dividers(const node* n) {
  const dividerLine& d = n->paint->divide;
  if (!(d.width > 0) || d.color.A == 0) return;
  bool vertical = n->ls().row;
  const auto& bw = n->ls().border;
  // The cross-axis extent inside the borders, which are stored as top, right, bottom, left.
  float c0 = vertical ? n->y + bw[0] : n->x + bw[3];
  float c1 = vertical ? n->y + n->h - bw[2] : n->x + n->w - bw[1];
  // Main-axis start and end and cross-axis start and end of a child.
  auto span = [&](const node* ch) {
    return vertical ? std::array<float, 4>{ch->x, ch->x + ch->w, ch->y, ch->y + ch->h}
                    : std::array<float, 4>{ch->y, ch->y + ch->h, ch->x, ch->x + ch->w};
  };
  const node* prev = nullptr;
  for (const node* q = n->first; q; q = q->next) {
    // Skipped children do not become prev, so the line is drawn between the neighbours on either
    // side of them.
    if ((q->flags & flagAbsolute) || q->hidden) continue;
    if (prev) {
      auto p = span(prev), c = span(q);
      // The middle of the gap, in either order of layout. Children at 0 to 40 and 50 to 90 give
      // 45; the first form handles the reversed case, where the earlier child lies further along.
      float pos = p[0] > c[0] ? (p[0] + c[1]) / 2 : (p[1] + c[0]) / 2;
      // In a wrapping container, neighbours whose cross-axis extents do not overlap sit on
      // different lines and get no divider.
      bool sameLine = !n->ls().wrap || (p[2] < c[3] && p[3] > c[2]);
      if (sameLine) {
        // The line covers the container's inner cross size and reaches further where one of the
        // two children sticks out.
        divider(vertical, pos, std::min({c0, p[2], c[2]}), std::max({c1, p[3], c[3]}), d.width,
                d.color);
      }
    }
    prev = q;
  }
}

// ---- pictures ----

std::pair<Rect, std::array<float, 4>> detail::fitIn(Fit fit, Rect b, float pw, float ph) {
  // Returns the part of the box that is covered and the shown part of the picture as fractions. A
  // 200 by 100 picture covering a 100 by 100 box gets k = 1 and dx = -50 from the box's edge, so
  // the fractions are x 0.25 and width 0.5.
  if (fit == FitFill) return {b, {0, 0, 1, 1}};
  float kx = b.W / pw, ky = b.H / ph;
  // Any fit not named below keeps this factor: the picture is centred at its own size and cropped
  // to the box.
  float k = 1;
  switch (fit) {
    case FitContain: k = std::min(kx, ky); break;
    case FitCover: k = std::max(kx, ky); break;
    case FitScaleDown: k = std::min(1.0f, std::min(kx, ky)); break;
    default: break;
  }
  float dw = pw * k, dh = ph * k;
  float dx = b.X + (b.W - dw) / 2, dy = b.Y + (b.H - dh) / 2;
  float x0 = std::max(dx, b.X), x1 = std::min(dx + dw, b.X + b.W);
  float y0 = std::max(dy, b.Y), y1 = std::min(dy + dh, b.Y + b.H);
  if (!(x0 < x1) || !(y0 < y1)) return {{x0, y0, 0, 0}, {0, 0, 0, 0}};
  return {{x0, y0, x1 - x0, y1 - y0}, {(x0 - dx) / dw, (y0 - dy) / dh, (x1 - x0) / dw, (y1 - y0) / dh}};
}

void Painter::drawBitmap(const std::shared_ptr<scene::Image>& img, Fit fit, bool gray, Rect box,
                         const Corners& rad, bool pixelated) {
  if (!img || img->W <= 0 || img->H <= 0) return;
  float pw = float(img->W), ph = float(img->H);
  auto [r, f] = fitIn(fit, box, pw, ph);
  if (!(r.W > 0) || !(r.H > 0)) return;
  // Picture pixels per device pixel, on the axis where there are fewer. Hard pixels are used up to
  // a ratio of 1: 16 pixels drawn over 64 give 0.25 and stay pixelated, while 256 over 64 give 4
  // and do not.
  float ratio = std::min(pw * f[2] / (scale * r.W), ph * f[3] / (scale * r.H));
  scene::Op op;
  op.Kind = scene::Kind::Image;
  op.Rect = snap(r);
  op.Radii = radii(rad);
  op.Image = img;
  op.Src = {f[0] * pw, f[1] * ph, f[2] * pw, f[3] * ph};
  op.Grayscale = gray;
  op.Pixelated = pixelated && ratio <= 1;
  add(std::move(op));
}

void Painter::Image(const std::shared_ptr<scene::Image>& img, Rect r, Fit fit) {
  drawBitmap(img, fit, false, r, {});
}

void Painter::ImageRegion(const std::shared_ptr<scene::Image>& img, Rect src, Rect dst,
                          const ImageOptions& o) {
  if (!img || img->W <= 0 || img->H <= 0 || !(dst.W > 0) || !(dst.H > 0)) return;
  if (!visible(dst.X, dst.Y, dst.W, dst.H, 1)) return;
  // An empty source rectangle stands for the whole picture.
  if (!(src.W > 0) || !(src.H > 0)) src = {0, 0, float(img->W), float(img->H)};
  scene::Op op;
  op.Kind = scene::Kind::Image;
  op.Image = img;
  // A flip starts at the far edge and runs backwards: x = 10 and width 20 become 30 and -20.
  op.Src = {o.FlipX ? src.X + src.W : src.X, o.FlipY ? src.Y + src.H : src.Y,
            o.FlipX ? -src.W : src.W, o.FlipY ? -src.H : src.H};
  if (!o.Tint.IsZero()) op.Color = o.Tint.scene();
  // Under a transform the rectangle is scaled but not snapped, since whole pixels before the
  // transform need not be whole after it.
  op.Rect = transform.Set ? scene::Rect{dst.X * scale, dst.Y * scale, dst.W * scale, dst.H * scale}
                          : snap(dst);
  add(std::move(op));
}

}  // namespace vexo::ui

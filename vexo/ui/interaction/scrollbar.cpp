// Scrollbar geometry and thumbs, and the pointer on the bars containers draw for themselves: a
// press on the track pages by 90 % of the view, a press on the thumb holds it.
#include "vexo/ui/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/transform_seams.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

using namespace detail;

namespace {

// The track's origin and length.
std::pair<float, float> along(const Scrollbar& b) {
  return b.Horizontal ? std::pair{b.Box.X, std::max(0.0f, b.Box.W)}
                      : std::pair{b.Box.Y, std::max(0.0f, b.Box.H)};
}

}  // namespace

// Content must exceed the view by more than half a unit, so 100.4 in a view of 100 gets no bar.
bool Scrollbar::Scrolls() const { return Content > View + 0.5f; }

std::pair<float, float> Scrollbar::Thumb() const {
  auto [origin, L] = along(*this);
  float usable = L - 4, c = std::max(Content, View);
  // The length is proportional but at least 24, and the outer min lets a short track win over that
  // minimum. With a track of 104, a view of 100 and content of 1000, usable is 100 and the share
  // of 10 becomes 24; a track of 20 gives 16.
  float length = c > 0 ? std::min(std::max(usable * View / c, 24.0f), usable) : usable;
  float free = usable - length;
  // Maps the scroll range onto the free length: offset 900 of 900 moves the thumb by all 76 free
  // units, to 78. Content that fits skips the division, whose divisor would be zero.
  float part = c <= View ? 0 : std::clamp(Offset * free / (c - View), 0.0f, std::max(free, 0.0f));
  return {origin + 2 + part, length};
}

// The inverse of Thumb: p is where the thumb's leading edge would be, not its middle. Positions
// beyond either end clamp, and a thumb that fills its track gives 0.
float Scrollbar::OffsetAt(float p) const {
  auto [origin, L] = along(*this);
  float free = L - 4 - Thumb().second;
  if (free <= 0 || Content - View <= 0) return 0;
  return std::clamp((p - origin - 2) / free, 0.0f, 1.0f) * (Content - View);
}

Rect Scrollbar::thumbRect(float w) const {
  auto [start, length] = Thumb();
  if (Horizontal) return {start, Box.Y + Box.H - w - 3, length, w};
  return {Box.X + Box.W - w - 3, start, w, length};
}

void Painter::Scrollbar(const ui::Scrollbar& bar, const ScrollbarState& state) {
  if (!bar.Scrolls()) return;
  const ui::Theme& th = Theme();
  Color c = th.Scrollbar;
  if (state.Color.R || state.Color.G || state.Color.B || state.Color.A) {
    c = state.Color;
    // The caller's alpha is scaled by the theme's, so 128 under a theme alpha of 128 draws at 64.
    c.A = uint8_t(std::lround(state.Color.A * (th.Scrollbar.A / 255.0)));
  }
  float w = th.ScrollbarWidth > 0 ? th.ScrollbarWidth : 6;
  scrollThumbFill(bar.Horizontal, state.Dragging, bar.thumbRect(w), c);
}

void Painter::scrollThumbFill(bool horizontal, bool dragging, Rect r, Color c) {
  float radius = (horizontal ? r.H : r.W) / 2;
  // The held thumb grows by 2 on its inner side while its outer edge stays put. A width of 6
  // becomes 8, and the extra 1 keeps the radius at half of that.
  if (dragging) {
    radius += 1;
    if (horizontal) r.Y -= 2, r.H += 2;
    else r.X -= 2, r.W += 2;
  }
  Fill(r, c, radius);
}

namespace detail {

namespace {

barLayout barsOf(const state& st, double cw, double ch) {
  return scrollBars(st.flags, st.rtl, {0, 0, st.w, st.h}, float(cw), float(ch), st.scrollX,
                    st.scrollY, st.barWidth, st.barInset);
}

}  // namespace

// Returns true once a bar in the hit chain has taken the press; a container whose tracks miss the
// pointer passes it to the next one.
bool scrollbarPress(engine& e) {
  std::vector<uint64_t> chain;
  e.appendHitChain(chain, e.pointerX, e.pointerY);
  for (uint64_t id : chain) {
    state* st = e.existing(id);
    if (st == nullptr || !(st->flags & (flagScrollX | flagScrollY)) || !st->barsShown ||
        st->hideScrollbars) {
      continue;
    }
    auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
    if (!p) continue;
    barLayout b = barsOf(*st, st->contentW, st->contentH);
    bool vertical = b.vertical && b.vTrack.Contains(p->X, p->Y);
    bool horizontal = !vertical && b.horizontal && b.hTrack.Contains(p->X, p->Y);
    if (!vertical && !horizontal) continue;
    // A wheel glide still under way would keep moving the offset away from where this press puts
    // it.
    st->wheel.reset();
    beginMove(e, *st);
    Rect thumb = vertical ? b.vThumb : b.hThumb;
    float at = vertical ? p->Y : p->X, start = vertical ? thumb.Y : thumb.X,
          length = vertical ? thumb.H : thumb.W;
    if (at >= start && at < start + length) {
      e.scrollDrag = id;
      // Keeps the press position, the offset and the content size of this moment; thumbMove
      // measures the whole drag from them rather than adding up steps.
      e.scr.thumb = {at, vertical ? st->scrollY : st->scrollX, st->contentW, st->contentH,
                     horizontal};
      stopGlide(st->track);
    } else if (vertical) {
      float page = 0.9f * st->h;
      st->scrollY = at < start ? std::max(0.0f, st->scrollY - page)
                               : std::max(0.0f, std::min(st->scrollY + page, maxScrollY(*st)));
    } else {
      // Toward the physical end pressed: right to left the logical offset runs the other way.
      float page = 0.9f * st->w;
      bool toLeft = at < start;
      // Left to right, a press left of the thumb subtracts a page; right to left the same press
      // adds one.
      float d = toLeft != st->rtl ? -page : page;
      st->scrollX = std::clamp(st->scrollX + d, 0.0f, maxScrollX(*st));
    }
    copyToTrack(*st, true);
    e.requestFrame();
    return true;
  }
  return false;
}

void thumbMove(engine& e) {
  state* st = e.existing(e.scrollDrag);
  if (st == nullptr) {
    e.scrollDrag = 0;
    return;
  }
  const thumbDrag& d = e.scr.thumb;
  auto p = toLocalPoint(*st, e.pointerX, e.pointerY);
  if (!p) return;
  // Uses the content size from the press, so the thumb's length and free travel stay constant if
  // the content grows or shrinks during the drag.
  barLayout b = barsOf(*st, d.contentW, d.contentH);
  bool h = d.horizontal;
  float track = h ? b.hTrack.W : b.vTrack.H, length = h ? b.hThumb.W : b.vThumb.H;
  float free = track - 4 - length;
  if (free <= 0) return;
  double view = h ? st->w : st->h;
  double captured = (h ? d.contentW : d.contentH) - view;
  double current = (h ? st->contentW : st->contentH) - view;
  float offset = 0;
  if (captured > 0 && current > 0) {
    float delta = (h ? p->X : p->Y) - d.start;
    if (h && st->rtl) delta = -delta;
    // Works in fractions of the range. With a view of 500, content of 2000 and a start at 450, a
    // drag of 100 over 372 free units gives 0.3 + 0.269, or offset 853. Had the content grown to
    // 3500 meanwhile, the same fraction would give about 1706.
    double fraction = d.from / captured + delta / free;
    offset = float(std::clamp(fraction, 0.0, 1.0) * current);
  }
  beginMove(e, *st);
  (h ? st->scrollX : st->scrollY) = offset;
  copyToTrack(*st, true);
  e.requestFrame();
}

}  // namespace detail
}  // namespace vexo::ui

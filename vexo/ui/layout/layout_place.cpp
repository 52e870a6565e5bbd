// Out-of-flow placement: by insets inside the parent's padding box, at anchor points of the
// parent's box, or next to another element anywhere in the window, flipped or kept inside the
// window. Also the window position of a node while the tree is still being laid out.
#include <cmath>
#include <optional>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui::detail {

namespace {

// Distance kept from the window's edges by elements placed next to another.
constexpr float windowMargin = 4;

// The horizontal and vertical fractions of an anchor; logical anchors take the element's
// direction (start is the left side while left to right).
std::pair<float, float> anchorPoint(uint8_t a, bool rtl) {
  if (a < 9) return {float(a % 3) * 0.5f, float(a / 3) * 0.5f};
  bool start = a <= 11;
  return {start != rtl ? 0.0f : 1.0f, float((a - 9) % 3) * 0.5f};
}

bool beside(float ft, float fo) { return (ft == 1 && fo == 0) || (ft == 0 && fo == 1); }

bool hiddenUp(const node* n) {
  for (; n; n = n->parent) {
    if (n->hidden) return true;
  }
  return false;
}

}  // namespace

// One axis next to a target of position p and size s: the own anchor point on the target's,
// flipped to the other side when that overflows the window less, and (unless beside the
// target) kept inside the window, the near edge winning for an element larger than it.
float alongTarget(float p, float s, float ft, float fo, float size, float off, float W) {
  auto overflow = [&](float x) {
    return std::max(x + size - (W - windowMargin), 0.0f) + std::max(windowMargin - x, 0.0f);
  };
  float pos = p + ft * s - fo * size + off;
  if (overflow(pos) > 0) {
    float flipped = p + (1 - ft) * s - (1 - fo) * size - off;
    if (overflow(flipped) < overflow(pos)) pos = flipped;
  }
  if (beside(ft, fo)) return pos;
  if (overflow(pos) > 0) pos = std::max(std::min(pos, W - windowMargin - size), windowMargin);
  return pos;
}

std::pair<float, float> scrollShift(const node* n) {
  float dx = 0, dy = 0;
  if (const node* f = n->behave->followX; f && f->st) {
    dx += rtl(f) ? -f->st->scrollX : f->st->scrollX;
  }
  if (scrolls(n) && n->st) {
    auto [maxX, maxY] = scrollRange(n);
    float cx = std::clamp(n->st->scrollX, 0.0f, maxX), cy = std::clamp(n->st->scrollY, 0.0f, maxY);
    dx += rtl(n) && (n->flags & flagScrollX) ? maxX - cx : cx;
    dy += cy - n->scrollBase;
  }
  return {dx, dy};
}

Point laidOutOrigin(const node* n) {
  float x = n->x, y = n->y;
  for (const node* below = n; const node* a = below->parent; below = a) {
    if (!(below->flags & flagAbsolute)) {
      auto [dx, dy] = scrollShift(a);
      x -= dx;
      y -= dy;
    }
    x += a->x;
    y += a->y;
  }
  return {x, y};
}

Rect laidOutBox(const node* n) {
  const state* st = n->st;
  if (st == nullptr) return {};
  if (n->parent == nullptr || st->seen != st->rt->frame) return {st->x, st->y, st->w, st->h};
  Point o = laidOutOrigin(n);
  return {o.X, o.Y, n->w, n->h};
}

void layouter::layoutAbsolute(node* n) {
  const auto& bd = n->ls().border;
  const float A = std::max(n->w - bd[1] - bd[3], 0.0f), B = std::max(n->h - bd[0] - bd[2], 0.0f);
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!(ch->flags & flagAbsolute) || ch->hidden) continue;
    if (ch->attach != 0 && ch->behave->popover) {
      if (hiddenUp(ch->behave->popover)) ch->hidden = true;
      else attachTo(ch, n, A, B);
      continue;
    }
    if (ch->attach != 0) {
      attach(ch, n, A, B);
      continue;
    }
    const auto& in = ch->ls().inset;
    float t = 0, r = 0, b = 0, l = 0, v;
    bool ht = resolve(in[0], B, t), hr = resolve(in[1], A, r), hb = resolve(in[2], B, b),
         hl = resolve(in[3], A, l);
    float w;
    if (resolve(ch->ls().width, A, v)) w = clampW(ch, v, A);
    else if (hl && hr) w = clampW(ch, A - l - r - marginX(ch), A);
    // Fitted into the room its own insets leave, not the whole area.
    else w = fitWidth(ch, A - l - r - marginX(ch), A);
    float h;
    ch->defH = resolve(ch->ls().height, B, v) || (ht && hb);
    if (resolve(ch->ls().height, B, v)) h = clampH(ch, v, B);
    else if (ht && hb) h = clampH(ch, B - t - b - marginY(ch), B);
    else h = heightAt(ch, w, B);

    const auto& m = ch->ls().margin;
    float x, y;
    if (hl || (!hr && !rtl(ch))) {
      x = mg(ch, 3) + l;
      if (hl && hr) {
        float J = A - l - r - w - marginX(ch);
        if (isAuto(m[3])) x += isAuto(m[1]) ? std::max(J, 0.0f) / 2 : std::max(J, 0.0f);
        else if (!isAuto(m[1]) && rtl(ch)) x += J;  // over-constrained: the end inset wins
      }
    } else {
      x = A - r - w - mg(ch, 1);
    }
    if (!ht && hb) {
      y = B - b - h - mg(ch, 2);
    } else {
      y = mg(ch, 0) + t;
      if (ht && hb && isAuto(m[0])) {
        float N = std::max(B - t - b - h - marginY(ch), 0.0f);
        y += isAuto(m[2]) ? N / 2 : N;
      }
    }
    ch->x = x + bd[3];
    ch->y = y + bd[0];
    layoutBox(ch, w, h);
  }
}

std::pair<float, float> layouter::attachedSize(node* ch, float A, float B) {
  float w, h, v;
  if (resolve(ch->ls().width, A, v)) w = clampW(ch, v, A);
  else w = fitWidth(ch, A, A);
  ch->defH = resolve(ch->ls().height, B, v);
  if (ch->defH) h = clampH(ch, v, B);
  else h = heightAt(ch, w, B);
  return {w, h};
}

void layouter::attach(node* ch, node* parent, float A, float B) {
  auto [w, h] = attachedSize(ch, A, B);
  auto [tx, ty] = anchorPoint(uint8_t((ch->attach - 1) / 15), rtl(ch));
  auto [ox, oy] = anchorPoint(uint8_t((ch->attach - 1) % 15), rtl(ch));
  auto [dx, dy] = relative(ch, A, B);
  ch->x = tx * A + parent->ls().border[3] - ox * w + dx;
  ch->y = ty * B + parent->ls().border[0] - oy * h + dy;
  layoutBox(ch, w, h);
}

void layouter::attachTo(node* ch, node* parent, float A, float B) {
  auto [w, h] = attachedSize(ch, A, B);
  openPath(e, ch->behave->popover);
  Rect T = laidOutBox(ch->behave->popover);
  auto [tx, ty] = anchorPoint(uint8_t((ch->attach - 1) / 15), rtl(ch));
  auto [ox, oy] = anchorPoint(uint8_t((ch->attach - 1) % 15), rtl(ch));
  const float W = ch->c->w, H = ch->c->h;
  if (ch->flags & flagScrollY) {
    float m = mg(ch, 0) + mg(ch, 2);
    float room = beside(ty, oy) ? std::max(T.Y, H - (T.Y + T.H)) - windowMargin - m
                                : H - 2 * windowMargin - m;
    h = std::min(h, std::max(room, 0.0f));
  }
  float x = alongTarget(T.X, T.W, tx, ox, w, mg(ch, 3) - mg(ch, 1), W);
  float y = alongTarget(T.Y, T.H, ty, oy, h, mg(ch, 0) - mg(ch, 2), H);
  auto [dx, dy] = relative(ch, A, B);
  Point p = laidOutOrigin(parent);
  ch->x = x + dx - p.X;
  ch->y = y + dy - p.Y;
  layoutBox(ch, w, h);
}

namespace {

node* findShown(node* n, uint64_t id) {
  if (n->hidden) return nullptr;
  if (n->id == id) return n;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (node* f = findShown(ch, id)) return f;
  }
  return nullptr;
}

// The scroll offset that shows [p, p + size) in a view of length view with edges lo and hi
// (its borders): it lands flush with the edge it was hidden behind, and a target longer than
// the view keeps its start in view.
float showIn(float offset, float p, float size, float view, float lo, float hi, float most) {
  float top = p - offset;
  if (top < lo) {
    offset -= lo - top;
  } else if (float bottom = p + size - offset; bottom > view - hi) {
    offset += std::min(bottom - (view - hi), top - lo);
  }
  return std::clamp(offset, 0.0f, most);
}

// The caret of a custom text-input client, in the element's coordinates: the empty range at
// the selection's moving end; none when the client reports none or no height.
std::optional<Rect> clientCaret(const node* n) {
  if (!n->more->textClient || (n->flags & flagTextField)) return std::nullopt;
  platform::TextInputClient& c = *n->more->textClient;
  int64_t at = c.Selection().Caret();
  platform::TextInputClient::Bounds b = c.BoundsForRange({at, at});
  if (!b.Found || !(b.Rect.H > 0) || !std::isfinite(b.Rect.X) || !std::isfinite(b.Rect.Y)) {
    return std::nullopt;
  }
  return Rect{float(b.Rect.X), float(b.Rect.Y), std::max(1.0f, float(b.Rect.W)),
              float(b.Rect.H)};
}

// Scrolls every scrolling ancestor of n, innermost first, as little as needed to show it. Runs
// on parent-relative positions, before they become window positions.
void reveal(engine& e, node* n) {
  while (n->parent && n->parent->kind == kindText) n = n->parent;
  openPath(e, n);
  float x = n->x, y = n->y, tw = n->w, th = n->h;
  if (auto caret = clientCaret(n)) {
    x += caret->X;
    y += caret->Y;
    tw = caret->W;
    th = caret->H;
  }
  for (node* below = n; node* a = below->parent; below = a) {
    if (!(below->flags & flagAbsolute) && scrolls(a) && a->st) {
      state& st = *a->st;
      adoptScroll(e, a);
      auto [maxX, maxY] = scrollRange(a);
      const auto& b = a->ls().border;  // top, right, bottom, left
      float sx = st.scrollX, sy = st.scrollY;
      y += a->scrollBase;  // in the content's own terms
      if (a->flags & flagScrollY) sy = showIn(st.scrollY, y, th, a->h, b[0], b[2], maxY);
      if (a->flags & flagScrollX) {
        // Right to left the content shifts by the distance from the right end.
        float shift = rtl(a) ? maxX - st.scrollX : st.scrollX;
        shift = showIn(shift, x, tw, a->w, b[3], b[1], maxX);
        sx = rtl(a) ? maxX - shift : shift;
      }
      if (sx != st.scrollX || sy != st.scrollY) {
        beginMove(e, st);
        st.wheel.reset();
        st.scrollX = sx;
        st.scrollY = sy;
        copyToTrack(st, true);
        // A virtual list builds the rows of the new offset around the revealed element.
        if (st.list) y += st.list->relayout(e, n->id);
      }
      y -= a->scrollBase;
    }
    if (!(below->flags & flagAbsolute)) {
      auto [dx, dy] = scrollShift(a);
      x -= dx;
      y -= dy;
    }
    x += a->x;
    y += a->y;
  }
}

}  // namespace

void revealAsked(engine& e, node* root) {
  for (auto [id, pass] : e.reveal) {
    // Asked by a pass whose tree was built again; -1 is asked between frames.
    if (pass != e.pass && pass != -1) continue;
    if (node* n = findShown(root, id)) reveal(e, n);
  }
  e.reveal.clear();
}

}  // namespace vexo::ui::detail

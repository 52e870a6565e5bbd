// Box and flex layout of a pass's tree, with the width and height measurements it asks for.
// Sizes are float layout units; +infinity as an available size means "no limit".
#include <algorithm>
#include <cmath>
#include <limits>

#include "vexo/ui/internal.h"

namespace vexo::ui {

using namespace detail;

namespace {

constexpr float unbounded = std::numeric_limits<float>::infinity();

// False for +infinity and for NaN; a negative size still counts as a limit.
bool finite(float v) { return v < unbounded; }
// The percentage base of an available size: none (-1) when it is unbounded.
float pctBase(float avail) { return finite(avail) ? avail : -1; }

// Writes out only on success, so a caller's default survives a false return. A percentage needs a
// base of at least 0, which is how the -1 from pctBase makes it act as if unset: 50% of 200 gives
// 100, 50% of an unbounded size gives nothing.
bool resolve(length l, float base, float& out) {
  if (l.u == unitPx) {
    out = l.v;
    return true;
  }
  if (l.u == unitPercent && base >= 0) {
    out = l.v / 100 * base;
    return true;
  }
  return false;
}

// An auto margin is stored as +infinity, the only float that exceeds the largest double once
// widened.
bool isAuto(float m) { return double(m) > std::numeric_limits<double>::max(); }
// Auto counts as 0 here, so sums of margins stay finite; the free space for auto margins is handed
// out when flexLayout places the items. Sides are indexed top 0, right 1, bottom 2, left 3.
float mg(const node* n, int i) { return isAuto(n->ls.margin[i]) ? 0 : n->ls.margin[i]; }
float marginX(const node* n) { return mg(n, 1) + mg(n, 3); }
float marginY(const node* n) { return mg(n, 0) + mg(n, 2); }
float padX(const node* n) {
  const layoutStyle& s = n->ls;
  return s.pad[1] + s.pad[3] + s.border[1] + s.border[3];
}
float padY(const node* n) {
  const layoutStyle& s = n->ls;
  return s.pad[0] + s.pad[2] + s.border[0] + s.border[2];
}
float contentX(const node* n) { return n->ls.border[3] + n->ls.pad[3]; }
float contentY(const node* n) { return n->ls.border[0] + n->ls.pad[0]; }
bool scrolls(const node* n) { return n->flags & (flagScrollX | flagScrollY); }
bool inFlow(const node* n) { return !(n->flags & flagAbsolute) && !n->hidden; }
bool rtl(const node* n) { return n->dir & dirRTL; }

// Keeps a computed size finite and within the sizes the setters admit.
float sane(float v) {
  // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
  // negative values.
  if (!(v >= 0)) return 0;
  return std::min(v, maxLayoutSize);
}

Align selfAlign(const node* ch, Align a) { return ch->ls.self != AlignAuto ? ch->ls.self : a; }

// The margins tested are those on the cross axis, top and bottom for a row. An auto margin there
// takes the free space itself, so the child keeps its own size.
bool stretches(const node* ch, Align a, bool rowAxis) {
  if (selfAlign(ch, a) != AlignStretch || ch->kind == kindIcon) return false;
  const auto& m = ch->ls.margin;
  return rowAxis ? !isAuto(m[0]) && !isAuto(m[2]) : !isAuto(m[1]) && !isAuto(m[3]);
}

bool byBaseline(const node* ch, Align a, const node* box) {
  if (selfAlign(ch, a) != AlignBaseline || box->ls.wrapReverse) return false;
  const auto& m = ch->ls.margin;
  return box->ls.row ? !isAuto(m[0]) && !isAuto(m[2]) : !isAuto(m[1]) && !isAuto(m[3]);
}

// Works out sizes for one pass. Widths are measured from the content up, heights are measured at a
// given width, and layoutBox then hands final sizes down the tree. Measurements are cached on the
// nodes, and the working lists live in the engine, so a layouter itself holds no state.
struct layouter {
  engine& e;

  // Clamping.
  float clampW(const node* n, float w, float avail) {
    // The minimum is applied after the maximum and so wins a conflict: 120 with a maximum of 100
    // and a minimum of 150 gives 150. Padding and borders are the last floor. Percentage limits
    // are ignored when avail is unbounded.
    float b = pctBase(avail), v;
    if (resolve(n->ls.maxW, b, v)) w = std::min(w, v);
    if (resolve(n->ls.minW, b, v)) w = std::max(w, v);
    return std::max(w, padX(n));
  }
  float clampH(const node* n, float h, float avail) {
    float b = pctBase(avail), v;
    if (resolve(n->ls.maxH, b, v)) h = std::min(h, v);
    if (resolve(n->ls.minH, b, v)) h = std::max(h, v);
    return std::max(h, padY(n));
  }

  // Text.
  // The engine's one request record, refilled in place so that measuring allocates nothing.
  text::Params& textParams(const node* n) {
    // The record still holds the previous request, so the fields that callers change are reset
    // here. The returned reference is good only until the next call, which overwrites it.
    text::Params& p = e.textRequest;
    p.Text.assign(n->text);
    p.Style.Size = n->fontSize > 0 ? n->fontSize : 14;
    p.Style.Family.assign(n->useFamily ? *n->useFamily : std::string_view{});
    p.Width = 0;
    p.NoWrap = p.NoBreakWords = false;
    return p;
  }
  // The layout at a width, kept on the node: measuring and laying out ask for the same one.
  const std::shared_ptr<const text::Layout>& textLayout(node* n, float width) {
    // Clamping comes before the comparison, so that an inner width of 0 finds the layout kept for
    // 1. The width is the only key: text, size and family must be settled before the first
    // measurement.
    width = std::clamp(width, 1.0f, maxLayoutSize);
    if (n->tl && n->tl->Params.Width == width) return n->tl;
    text::Params& p = textParams(n);
    p.Width = width;
    n->tl = e.text->Layout(p);
    return n->tl;
  }

  // Widths.
  std::array<float, 2> leafWidths(node* n) {
    measured& m = n->ms;
    if (m.leafOK) return m.leaf;
    // Index 0 is the width without wrapping, index 1 the narrowest the leaf can take.
    m.leaf = {0, 0};
    if (n->kind == kindText && !n->text.empty()) {
      text::Params& p = textParams(n);
      p.NoWrap = true;
      float maxc = e.text->Layout(p)->Width;
      p.NoWrap = false;
      p.Width = 1;
      p.NoBreakWords = true;  // the longest word, not one character
      // Capped so that the narrowest width can't exceed the unwrapped one.
      m.leaf = {maxc, std::min(e.text->Layout(p)->Width, maxc)};
    } else if (n->kind == kindTextField) {
      m.leaf = {200, 0};
    }
    m.leafOK = true;
    return m.leaf;
  }

  // A bit per slot marks what was measured, because 0 is a valid width and can't stand for "not
  // yet". The cached value leaves out the node's own width, minimum and maximum; intrinsic applies
  // them.
  float contentWidth(node* n, bool max) {
    int i = max ? 0 : 1;
    uint8_t bit = max ? 0x1 : 0x2;
    if (!(n->ms.intrOK & bit)) {
      float v = measureIntrinsic(n, max);
      n->ms.intr[i] = v;
      n->ms.intrOK |= bit;
    }
    return n->ms.intr[i];
  }

  float measureIntrinsic(node* n, bool max) {
    if (n->kind != kindBox) return leafWidths(n)[max ? 0 : 1];
    const layoutStyle& s = n->ls;
    // A row adds its children up, except that a wrapping row at its narrowest may give each child
    // a line of its own. Children of 30 and 50 with a gap of 10 need 90, but a wrapping row can go
    // down to 50.
    bool sum = s.row && (max || !s.wrap);
    float total = 0;
    int count = 0;
    for (node* ch = n->first; ch; ch = ch->next) {
      if (!inFlow(ch)) continue;
      float c = intrinsic(ch, max);
      // A basis in pixels bounds what the child will contribute: without grow it can't exceed the
      // basis, without shrink it can't go below it. Content of 80 with a basis of 50 and no grow
      // counts as 50, unless its automatic minimum is larger. Percentage bases are skipped, as no
      // parent width is known here.
      if (s.row && ch->ls.basis.u == unitPx) {
        float b = clampW(ch, ch->ls.basis.v, unbounded);
        if (ch->ls.grow == 0) c = std::max(std::min(c, b), autoMinWidth(ch));
        if (ch->ls.shrink == 0) c = std::max(c, b);
      }
      c += marginX(ch);
      total = sum ? total + c : std::max(total, c);
      ++count;
    }
    if (sum && count > 1) total += float(count - 1) * s.gapX;
    // A scrolling box can show its content through any width, so only its padding and borders hold
    // it open.
    if (!max && scrolls(n)) total = 0;
    return total + padX(n);
  }

  float intrinsic(node* n, bool max) {
    // Gives the width including padding and borders but not margins. A percentage width falls
    // through to the content, since there is nothing to resolve it against.
    if (n->ls.width.u == unitPx) return clampW(n, n->ls.width.v, unbounded);
    return clampW(n, contentWidth(n, max), unbounded);
  }

  // How far a child may be narrowed. A minimum in pixels decides alone; a box that scrolls or
  // clips goes down to its padding; otherwise the narrowest content counts, but no more than a
  // width in pixels. A longest word of 80 in a child 50 wide gives 50.
  float autoMinWidth(node* n) {
    if (n->ls.minW.u == unitPx) return std::max(n->ls.minW.v, padX(n));
    if (scrolls(n) || (n->flags & flagClipX)) return padX(n);
    float m = intrinsic(n, false);
    if (n->ls.width.u == unitPx) m = std::min(m, n->ls.width.v);
    return std::max(padX(n), m);
  }

  // Shrink to fit. With content between 40 and 200 wide, 120 available gives 120, 20 gives 40 and
  // 500 gives 200. Here avail has the margins taken off, while pctAvail is the parent's size that
  // percentages refer to.
  float fitWidth(node* n, float avail, float pctAvail) {
    float v;
    if (resolve(n->ls.width, pctBase(pctAvail), v)) return clampW(n, v, pctAvail);
    if (n->ls.aspect > 0 && n->ls.height.u == unitPx) {
      return clampW(n, n->ls.height.v * n->ls.aspect, pctAvail);
    }
    float maxc = intrinsic(n, true);
    if (!finite(avail)) return clampW(n, maxc, pctAvail);
    return clampW(n, std::min(std::max(intrinsic(n, false), avail), maxc), pctAvail);
  }

  // Heights.
  float naturalHeight(node* n, float w, float availH) {
    float v;
    // An explicit height or an aspect ratio is returned before the cache is looked at, so the
    // cache holds content heights only. Those are measured with unbounded height, which is why the
    // width alone serves as key.
    if (resolve(n->ls.height, pctBase(availH), v)) return v;
    if (n->ls.aspect > 0) return sane(w / n->ls.aspect);
    measured& m = n->ms;
    for (int i = 0; i < m.nmeasure; ++i) {
      if (m.measures[size_t(i)].availW == w) return m.measures[size_t(i)].h;
    }
    float h = contentHeight(n, w - padX(n)) + padY(n);
    // Once the slots are full, further widths are measured again on each request; the result is
    // the same.
    if (m.nmeasure < int(m.measures.size())) m.measures[size_t(m.nmeasure++)] = {w, h};
    return h;
  }
  float heightAt(node* n, float w, float availH) {
    return clampH(n, naturalHeight(n, w, availH), availH);
  }
  float contentHeight(node* n, float innerW) {
    switch (n->kind) {
      case kindText: return n->text.empty() ? 0 : textLayout(n, innerW)->Height;
      // Only measures: with place false the children's positions are not assigned.
      case kindBox: return n->first ? boxLayout(n, false, innerW, unbounded).second : 0;
      default: return 0;  // natural sizes of pictures and fields come with their widgets
    }
  }

  // The width a column gives a child.
  float crossOf(node* ch, Align a, bool wrap, float availW) {
    // A wrapping column doesn't stretch here, because its line's width is known only after all
    // items are measured; flexLayout stretches them later.
    float v;
    if (resolve(ch->ls.width, pctBase(availW), v)) return clampW(ch, v, availW);
    if (stretches(ch, a, false) && !wrap && finite(availW)) {
      return clampW(ch, availW - marginX(ch), availW);
    }
    return fitWidth(ch, availW - marginX(ch), availW);
  }

  // Boxes.
  void layoutBox(node* n, float w, float h) {
    // The caller sets defH on the node first, since flexLayout reads it to decide whether
    // percentage heights inside resolve. The size given includes padding and borders.
    n->laySeq = ++e.laySeq;
    ++e.computed;
    computeBox(n, sane(w), sane(h));
  }

  void computeBox(node* n, float w, float h) {
    n->w = w;
    n->h = h;
    float innerW = std::max(w - padX(n), 0.0f), innerH = std::max(h - padY(n), 0.0f);
    if (n->kind == kindText) {
      // Dropping the layout makes boxBaseline report no baseline for an empty text.
      if (n->text.empty()) n->tl = nullptr;
      else textLayout(n, innerW);
      return;
    }
    if (n->kind != kindBox) return;
    bool sx = n->flags & flagScrollX, sy = n->flags & flagScrollY;
    // Along a scrolling axis the children get their natural size and may run past the box.
    float availW = sx ? unbounded : innerW, availH = sy ? unbounded : innerH;
    auto [cw, ch] = boxLayout(n, true, availW, availH);
    // Growing needs a finite width to share out, so content that turned out narrower is laid out a
    // second time: at 200 in a view of 300, the growing children get the other 100.
    if (sx && innerW > cw && growsIn(n)) std::tie(cw, ch) = boxLayout(n, true, innerW, availH);
    // Without a width limit, children are placed within the content's own width. A right-to-left
    // box must start at its right edge, so content 200 wide in 300 moves by 100.
    if (sx && innerW > cw && rtl(n)) {
      for (node* c = n->first; c; c = c->next) {
        if (inFlow(c)) c->x += innerW - cw;
      }
    }
    if (sx || sy) {
      // Never less than the view itself, so short content leaves nothing to scroll.
      n->contentW = double(padX(n)) + std::max(innerW, cw);
      n->contentH = double(padY(n)) + std::max(innerH, ch);
    }
    layoutAbsolute(n);
  }

  static bool growsIn(const node* n) {
    for (const node* c = n->first; c; c = c->next) {
      if (inFlow(c) && c->ls.grow > 0) return true;
    }
    return false;
  }

  std::pair<float, float> boxLayout(node* n, bool place, float availW, float availH) {
    return flexLayout(n, place, availW, availH);
  }

  // Stand-in for out-of-flow placement until it arrives whole: the child is sized by its
  // width and height or by the insets on both sides, else by its content, and put at the
  // parent's padding box by its start insets.
  void layoutAbsolute(node* n) {
    const auto& bd = n->ls.border;
    // Insets and percentages refer to the box inside the borders, padding included.
    float W = std::max(n->w - bd[1] - bd[3], 0.0f), H = std::max(n->h - bd[0] - bd[2], 0.0f);
    for (node* ch = n->first; ch; ch = ch->next) {
      if (!(ch->flags & flagAbsolute) || ch->hidden) continue;
      const auto& in = ch->ls.inset;
      float t = 0, r = 0, b = 0, l = 0;
      bool ht = resolve(in[0], H, t), hr = resolve(in[1], W, r), hb = resolve(in[2], H, b),
           hl = resolve(in[3], W, l);
      float cw, chh;
      if (!resolve(ch->ls.width, W, cw)) {
        // Insets on both sides set the width: 300 with 20 on the left and 30 on the right leaves
        // 250, less margins. Should that turn negative, clampW brings it back to at least the
        // padding.
        cw = hl && hr ? W - l - r - marginX(ch) : fitWidth(ch, W - marginX(ch), W);
      }
      cw = clampW(ch, cw, W);
      // Insets at both top and bottom fix the height as firmly as a height does, so percentage
      // heights inside the child may resolve.
      ch->defH = resolve(ch->ls.height, H, chh) || (ht && hb);
      if (!resolve(ch->ls.height, H, chh)) {
        chh = ht && hb ? H - t - b - marginY(ch) : naturalHeight(ch, cw, H);
      }
      chh = clampH(ch, chh, H);
      // The left inset wins when both sides are given. With neither, the child starts at the
      // parent's left padding.
      ch->x = bd[3] + (hl   ? l + mg(ch, 3)
                       : hr ? W - r - mg(ch, 1) - cw
                            : n->ls.pad[3] + mg(ch, 3));
      ch->y = bd[0] + (ht   ? t + mg(ch, 0)
                       : hb ? H - b - mg(ch, 2) - chh
                            : n->ls.pad[0] + mg(ch, 0));
      layoutBox(ch, cw, chh);
    }
  }

  // The distance from the node's top to its first baseline. The node must be laid out already,
  // because this reads line positions and the children's y.
  std::pair<bool, float> boxBaseline(const node* n) {
    if (n->kind == kindText) {
      if (n->tl && !n->tl->Lines.empty()) {
        const text::Line& l = n->tl->Lines.front();
        return {true, contentY(n) + l.Y + l.Baseline};
      }
      return {false, 0};
    }
    if (n->kind != kindBox) return {false, 0};
    const node* pick = nullptr;
    Align a = n->ls.align == AlignAuto ? AlignStretch : n->ls.align;
    for (const node* c = n->first; c; c = c->next) {
      if (!inFlow(c) || (c->flags & flagInvisible)) continue;
      if (!pick) pick = c;
      // A column answers with its first visible child. A row prefers its first baseline-aligned
      // child and falls back to the first visible one.
      if (!n->ls.row) break;
      if (byBaseline(c, a, n)) {
        pick = c;
        break;
      }
    }
    if (!pick) return {false, 0};
    auto [has, b] = boxBaseline(pick);
    // A child without a baseline lends its bottom edge: at y 10 with a height of 30 it gives 40.
    return {true, pick->y + (has ? b : pick->h)};
  }

  // The shift that insets give to an in-flow child. When left and right are both set, the left one
  // counts, or the right one in a right-to-left node: 10 and 4 give 10 or -4. Top wins over
  // bottom.
  std::pair<float, float> relative(const node* n, float availW, float availH) {
    const auto& in = n->ls.inset;
    float bw = pctBase(availW), bh = pctBase(availH);
    float t, r, b, l, dx = 0, dy = 0;
    bool hr = resolve(in[1], bw, r);
    if (resolve(in[3], bw, l)) dx = rtl(n) && hr ? -r : l;
    else if (hr) dx = -r;
    if (resolve(in[0], bh, t)) dy = t;
    else if (resolve(in[2], bh, b)) dy = -b;
    auto cut = [](float v) { return std::clamp(v, -maxLayoutSize, maxLayoutSize); };
    return {cut(dx), cut(dy)};
  }

  std::pair<float, float> flexLayout(node* n, bool place, float availW, float availH);
  void resolveFlexible(size_t from, size_t to, bool growing, float avail);
};

// Shares the free or missing space of one line among its items, within their limits. An item that
// hits a limit is frozen there and the rest is shared again. Here avail has the gaps already taken
// off.
void layouter::resolveFlexible(size_t from, size_t to, bool growing, float avail) {
  auto& items = e.flexItems;
  auto factor = [growing](const flexItem& it) {
    // Shrinking is weighted by size, so large items give up more: bases of 100 and 200 with equal
    // shrink lose a third and two thirds of what is missing.
    return growing ? it.e->ls.grow : it.e->ls.shrink * std::max(it.base - it.pad, 0.0f);
  };
  for (size_t i = from; i < to; ++i) {
    flexItem& it = items[i];
    // Items that can't flex, or that a limit already holds on the far side of their base, keep
    // their clamped size from the start.
    it.frozen = factor(it) == 0 || (growing && it.hyp < it.base) || (!growing && it.base < it.hyp);
    if (it.frozen) it.main = it.hyp;
  }
  // A round that doesn't return freezes at least one item, so there are never more rounds than
  // items.
  for (size_t round = from; round < to; ++round) {
    float a = avail, sum = 0;
    for (size_t i = from; i < to; ++i) {
      const flexItem& it = items[i];
      a -= (it.frozen ? it.main : it.base) + it.marginMain;
      if (!it.frozen) sum += factor(it);
    }
    if (!(sum > 0)) return;
    float v = 0;
    for (size_t i = from; i < to; ++i) {
      flexItem& it = items[i];
      if (it.frozen) continue;
      // Two growing items with base 50 in 200 aim for 100 each. If the first stops at 70, it is
      // frozen there and the next round has 200 - 70 - 50 = 80 left, which takes the second to
      // 130.
      float target = it.base + a * factor(it) / sum;
      it.main = std::max(std::min(target, it.maxMain), it.minMain);
      it.violation = it.main - target;
      v += it.violation;
    }
    if (v == 0) return;
    for (size_t i = from; i < to; ++i) {
      flexItem& it = items[i];
      // Only the side that prevails is frozen: too-small items when the minimums added more than
      // the maximums cut, else the capped ones. The others get a new target next round.
      if (!it.frozen && ((v > 0 && it.violation > 0) || (v < 0 && it.violation < 0))) {
        it.frozen = true;
      }
    }
  }
}

std::pair<float, float> layouter::flexLayout(node* n, bool place, float availW, float availH) {
  auto& items = e.flexItems;
  auto& lines = e.flexLines;
  // Nested calls push onto the same two stacks. This call owns the entries from i0 and l0 upward,
  // and cutBack removes them on return, so the caller finds its own entries as they were.
  const size_t i0 = items.size(), l0 = lines.size();
  struct cutBack {
    engine& e;
    size_t i0, l0;
    ~cutBack() {
      e.flexItems.resize(i0);
      e.flexLines.resize(l0);
    }
  } cut{e, i0, l0};

  const layoutStyle& s = n->ls;
  const bool row = s.row, wrap = s.wrap;
  // Heights in percent resolve only inside a height given from outside the content: an
  // auto-height box was measured without them, and must be laid out without them too.
  const float pctH = n->defH ? availH : unbounded;
  // S is the space along the main axis and R the space across it, so the code below serves rows
  // and columns alike.
  const float S = row ? availW : availH, R = row ? availH : availW;
  const float pctMain = row ? availW : pctH;
  const float gapMain = row ? s.gapX : s.gapY, gapCr = row ? s.gapY : s.gapX;
  const Align A = s.align == AlignAuto ? AlignStretch : s.align;
  bool baselines = A == AlignBaseline;

  // Items.
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    const layoutStyle& cs = ch->ls;
    flexItem it;
    it.e = ch;
    it.marginMain = row ? marginX(ch) : marginY(ch);
    it.marginCr = row ? marginY(ch) : marginX(ch);
    float b;
    // The starting size comes from the basis, else the width or height, else the content. A column
    // must know the child's width before it can ask for its height.
    if (!resolve(cs.basis, pctBase(pctMain), b)) {
      if (row) {
        if (!resolve(cs.width, pctBase(availW), b)) b = contentWidth(ch, true);
      } else if (!resolve(cs.height, pctBase(pctH), b)) {
        b = naturalHeight(ch, crossOf(ch, A, wrap, availW), pctH);
      }
    }
    float mx, mn, v;
    if (!resolve(row ? cs.maxW : cs.maxH, pctBase(pctMain), mx)) mx = unbounded;
    // Without a minimum of its own, a child isn't squeezed below its narrowest content or its set
    // size, whichever is less. Children that scroll or clip, and growing children of a column, may
    // go down to their padding.
    if (!resolve(row ? cs.minW : cs.minH, pctBase(pctMain), mn)) {
      mn = 0;
      if (row) {
        if (!scrolls(ch) && !(ch->flags & flagClipX)) {
          mn = std::min(intrinsic(ch, false), mx);
          if (resolve(cs.width, pctBase(availW), v)) mn = std::min(mn, v);
        }
      } else if (!scrolls(ch) && !(ch->flags & flagClipY) && cs.grow == 0) {
        mn = std::min(heightAt(ch, crossOf(ch, A, wrap, availW), unbounded), mx);
        if (resolve(cs.height, pctBase(pctH), v)) mn = std::min(mn, v);
      }
    }
    it.pad = row ? padX(ch) : padY(ch);
    it.base = std::max(b, it.pad);
    it.minMain = std::max(mn, it.pad);
    it.maxMain = std::max(mx, it.pad);
    it.hyp = std::max(std::min(it.base, it.maxMain), it.minMain);
    // One child asking for it is enough to run the baseline step for the whole box.
    if (cs.self == AlignBaseline) baselines = true;
    items.push_back(it);
  }
  const size_t i1 = items.size();

  // Lines.
  if (i1 > i0) {
    flexLine ln{int(i0), int(i0), 0, 0, 0};
    for (size_t i = i0; i < i1; ++i) {
      float o = items[i].marginMain + items[i].hyp;
      // The first item of a line is taken even if it is too wide, so no line is empty. With 100
      // available and a gap of 10, items of 40, 40 and 30 break before the third, as 90 + 10 + 30
      // exceeds 100.
      if (wrap && finite(S) && ln.end > ln.start && S < ln.main + gapMain + o) {
        lines.push_back(ln);
        ln = {int(i), int(i), 0, 0, 0};
      }
      if (ln.end > ln.start) ln.main += gapMain;
      ln.main += o;
      ln.end = int(i) + 1;
    }
    lines.push_back(ln);
  }
  const size_t l1 = lines.size(), L = l1 - l0;

  // Main sizes, then cross sizes.
  for (size_t li = l0; li < l1; ++li) {
    flexLine& ln = lines[li];
    for (int i = ln.start; i < ln.end; ++i) items[size_t(i)].main = items[size_t(i)].hyp;
    if (finite(S)) {
      // Gaps don't flex, so they are taken off before sharing and put back into the line's total.
      // With unbounded space the items simply keep their clamped sizes.
      float g = float(ln.end - ln.start - 1) * gapMain;
      resolveFlexible(size_t(ln.start), size_t(ln.end), S - g > ln.main - g, S - g);
      ln.main = g;
      for (int i = ln.start; i < ln.end; ++i) {
        ln.main += items[size_t(i)].main + items[size_t(i)].marginMain;
      }
    }
    // Measuring below may push nested items and move the stacks: index, never hold.
    const int start = ln.start, end = ln.end;
    float cross = 0;
    for (int i = start; i < end; ++i) {
      node* ch = items[size_t(i)].e;
      // Must follow the main sizes: in a row the final width decides how text wraps, and so its
      // height.
      float v = row ? heightAt(ch, items[size_t(i)].main, pctH) : crossOf(ch, A, wrap, availW);
      items[size_t(i)].cross = v;
      cross = std::max(cross, items[size_t(i)].marginCr + v);
    }
    lines[li].cross = cross;
  }

  // Baselines. The line's ascent and descent are the largest over its baseline items only.
  if (baselines) {
    for (size_t li = l0; li < l1; ++li) {
      float asc = -unbounded, desc = -unbounded;
      for (int i = lines[li].start; i < lines[li].end; ++i) {
        node* ch = items[size_t(i)].e;
        if (!byBaseline(ch, A, n)) continue;
        float b;
        if (row) {
          float v;
          ch->defH = resolve(ch->ls.height, pctBase(pctH), v);
          // The baseline can be read only from a finished layout, so the child is laid out here
          // and marked to skip that later. Its size is final already, because baseline items
          // aren't stretched.
          layoutBox(ch, items[size_t(i)].main, items[size_t(i)].cross);
          auto [has, bl] = boxBaseline(ch);
          b = (has ? bl : items[size_t(i)].cross) + mg(ch, 0);
          items[size_t(i)].laidOut = true;
        } else {
          // A column lines up left edges. From right to left, distances run from the right, so the
          // item's own width is added.
          b = rtl(n) ? mg(ch, 1) + items[size_t(i)].cross : mg(ch, 3);
        }
        flexItem& it = items[size_t(i)];
        it.baseline = b;
        it.byBase = true;
        asc = std::max(asc, b);
        desc = std::max(desc, it.marginCr + it.cross - b);
      }
      if (asc > -unbounded) {
        lines[li].baseline = asc;
        // The highest part above and the lowest below may come from different items: 20 over 5
        // beside 12 over 10 needs 30, more than either item alone.
        lines[li].cross = std::max(lines[li].cross, asc + desc);
      }
    }
  }

  // A single line fills the box, so that stretching and centring refer to the box and not to the
  // tallest or widest item.
  if (!wrap && L == 1 && finite(R)) lines[l0].cross = R;
  float Q = 0;
  for (size_t li = l0; li < l1; ++li) Q += lines[li].cross;
  if (L > 1) Q += float(L - 1) * gapCr;

  // Line distribution.
  float startOff = 0, between = 0;
  if (s.alignContent != AlignAuto && finite(R) && L > 0 && (wrap || L > 1)) {
    // F may be negative, and then centred or end-aligned lines overflow at the start; the spacing
    // cases use f, which stops at 0. Two lines with 60 to spare get 60 between them, or 15 before
    // and 30 between (around), or 20 and 20 (evenly).
    float F = R - Q, f = std::max(F, 0.0f), fl = float(L);
    switch (s.alignContent) {
      case AlignCenter: startOff = F / 2; break;
      case AlignEnd: startOff = F; break;
      case AlignStretch:
        if (F > 0) {
          for (size_t li = l0; li < l1; ++li) lines[li].cross += F / fl;
          Q = R;
        }
        break;
      case AlignSpaceBetween: between = L > 1 ? f / (fl - 1) : 0; break;
      case AlignSpaceAround: startOff = f / (2 * fl), between = f / fl; break;
      case AlignSpaceEvenly: startOff = between = f / (fl + 1); break;
      default: break;
    }
  }

  // Stretching.
  for (size_t li = l0; li < l1; ++li) {
    for (int i = lines[li].start; i < lines[li].end; ++i) {
      flexItem& it = items[size_t(i)];
      node* ch = it.e;
      float v;
      if (!stretches(ch, A, row)) continue;
      if (row) {
        if (!resolve(ch->ls.height, pctBase(pctH), v) && ch->ls.aspect == 0) {
          it.cross = clampH(ch, lines[li].cross - it.marginCr, pctH);
        }
      } else if (!resolve(ch->ls.width, pctBase(availW), v)) {
        it.cross = clampW(ch, lines[li].cross - it.marginCr, availW);
      }
    }
  }

  float M = 0;
  for (size_t li = l0; li < l1; ++li) M = std::max(M, lines[li].main);
  std::pair<float, float> result = row ? std::pair{M, Q} : std::pair{Q, M};
  // The steps above serve measuring and placing alike, so both report the same size.
  if (!place) return result;

  // Placing.
  const bool flipMain = (row && rtl(n)) != s.reverse;
  const bool flipCr = (!row && rtl(n)) != s.wrapReverse;
  // Picks the margin index at the side where items start; the opposite side is two further round.
  const int mStart = row ? (flipMain ? 1 : 3) : (flipMain ? 2 : 0);
  const int mEnd = (mStart + 2) % 4;
  const int cStart = row ? (flipCr ? 2 : 0) : (flipCr ? 1 : 3);
  const int cEnd = (cStart + 2) % 4;
  // Without a limit the content's own size stands in, leaving no free space and giving flipped
  // items an edge to count from.
  const float Sp = finite(S) ? S : M;
  const float crossSpan = finite(R) ? R : Q;
  float c = startOff;
  for (size_t li = l0; li < l1; ++li) {
    const flexLine ln = lines[li];
    float free = std::max(Sp - ln.main, 0.0f);
    int k = 0;
    for (int i = ln.start; i < ln.end; ++i) {
      const auto& m = items[size_t(i)].e->ls.margin;
      k += int(isAuto(m[size_t(mStart)])) + int(isAuto(m[size_t(mEnd)]));
    }
    float N = float(ln.end - ln.start), E = 0, C = 0;
    switch (s.justify) {
      case AlignCenter: E = free / 2; break;
      case AlignEnd: E = free; break;
      case AlignSpaceBetween: C = N > 1 ? free / (N - 1) : 0; break;
      case AlignSpaceAround: C = free / N, E = C / 2; break;
      case AlignSpaceEvenly: E = C = free / (N + 1); break;
      default: break;
    }
    // Auto margins take all the free space in equal parts, and justify then has no effect: E is
    // dropped here and C when p advances.
    float share = k > 0 ? free / float(k) : 0;
    float p = k > 0 ? 0 : E;
    for (int i = ln.start; i < ln.end; ++i) {
      // A copy, because layoutBox below may push nested items and move the stack.
      flexItem it = items[size_t(i)];
      node* ch = it.e;
      const auto& m = ch->ls.margin;
      float ms = isAuto(m[size_t(mStart)]) ? share : m[size_t(mStart)];
      float me = isAuto(m[size_t(mEnd)]) ? share : m[size_t(mEnd)];
      // A flipped item is counted back from the far end: 300 wide, a margin of 10 and a size of 50
      // put it at 240.
      float mainPos = flipMain ? Sp - (p + ms) - it.main : p + ms;
      float g = ln.cross - it.cross - it.marginCr, off;
      bool as = isAuto(m[size_t(cStart)]), ae = isAuto(m[size_t(cEnd)]);
      // Auto margins never go negative, so an item larger than its line starts at the line's start
      // edge, whereas centring by alignment may let it stick out on both sides.
      if (as) off = ae ? std::max(g, 0.0f) / 2 : std::max(g, 0.0f);
      else if (ae) off = 0;
      else if (it.byBase) off = ln.baseline - it.baseline;
      else {
        Align sa = selfAlign(ch, A);
        off = sa == AlignCenter ? g / 2 : sa == AlignEnd ? g : 0;
      }
      off += (as ? 0 : m[size_t(cStart)]) + c;
      if (flipCr) off = crossSpan - off - it.cross;
      float v;
      if (row) {
        ch->x = mainPos + contentX(n);
        ch->y = off + contentY(n);
        // Set before layoutBox, which depends on it. A child stretched in a single-line box of
        // known height has a known height too, so percentages inside it resolve.
        ch->defH = resolve(ch->ls.height, pctBase(pctH), v) ||
                   (n->defH && !wrap && stretches(ch, A, true));
        if (!it.laidOut) layoutBox(ch, it.main, it.cross);
      } else {
        ch->x = off + contentX(n);
        ch->y = mainPos + contentY(n);
        ch->defH = resolve(ch->ls.height, pctBase(pctH), v) ||
                   (n->defH && resolve(ch->ls.basis, pctBase(pctH), v));
        layoutBox(ch, it.cross, it.main);
      }
      // The shift comes after placing and isn't added to p, so siblings and the box's size are
      // unaffected.
      auto [dx, dy] = relative(ch, availW, availH);
      ch->x += dx;
      ch->y += dy;
      p += it.main + ms + me + gapMain + (k == 0 ? C : 0);
    }
    c += ln.cross + gapCr + between;
  }
  return result;
}

// Window positions, and the clamping of scroll offsets to the content.
void placeTree(engine& e, node* n, float x0, float y0) {
  // Positions were relative to the parent until now. Adding in place means this may run only once
  // after each layout.
  n->x += x0;
  n->y += y0;
  if (n->hidden) return;
  float ox = n->x, oy = n->y;
  if (const node* f = n->followX; f && f->st) ox += rtl(f) ? f->st->scrollX : -f->st->scrollX;
  if (scrolls(n) && n->st) {
    state& st = *n->st;
    bool sx = n->flags & flagScrollX, sy = n->flags & flagScrollY;
    // An axis that doesn't scroll has a maximum of 0, which also resets an offset left over from
    // when it did.
    float maxX = sx ? float(std::max(n->contentW - double(n->w), 0.0)) : 0;
    float maxY = sy ? float(std::max(n->contentH - double(n->h), 0.0)) : 0;
    float cx = std::clamp(st.scrollX, 0.0f, maxX), cy = std::clamp(st.scrollY, 0.0f, maxY);
    if (cx != st.scrollX || cy != st.scrollY) {
      // The first change in a frame records where the offset began, so the check below sees the
      // net movement of the whole frame.
      if (st.moveFrame != e.frame) {
        st.moveFrame = e.frame;
        st.startX = st.scrollX;
        st.startY = st.scrollY;
      }
      st.scrollX = cx;
      st.scrollY = cy;
    }
    if (st.moveFrame == e.frame && (st.scrollX != st.startX || st.scrollY != st.startY)) {
      e.animating = true;
    }
    // From right to left, offset 0 shows the right end: content of 500 in a view of 300 is then
    // moved left by 200, and less as the offset grows.
    ox -= rtl(n) && sx ? maxX - st.scrollX : st.scrollX;
    oy -= st.scrollY;
  }
  for (node* ch = n->first; ch; ch = ch->next) {
    // Absolute children are placed from the box itself and so stay put while the content scrolls.
    if (ch->flags & flagAbsolute) placeTree(e, ch, n->x, n->y);
    else placeTree(e, ch, ox, oy);
  }
}

// Font size, family and text colour pass down to the elements that set none.
struct inherited {
  float size = 14;
  const std::string* family = nullptr;
  Color color;
};

// The values are passed by value, so what a node sets reaches its own subtree but not its
// siblings.
void inheritText(node* n, inherited in) {
  if (n->hidden) return;
  if (n->fontSize > 0) in.size = n->fontSize;
  else n->fontSize = in.size;
  if (!n->family.empty()) in.family = &n->family;
  // Points into the family string of this node or an ancestor, so that string must stay unchanged
  // while text is measured. Null means that none was set.
  n->useFamily = in.family;
  if (n->textColorSet) in.color = n->textColor;
  else n->textColor = in.color;
  for (node* ch = n->first; ch; ch = ch->next) inheritText(ch, in);
}

}  // namespace

void engine::layout(node* root, float w, float h) {
  if (root == nullptr) return;
  // Must come first, since text widths are cached with the font they were measured in.
  inheritText(root, {});
  // The root's height is given from outside, so percentage heights can resolve from here down.
  root->defH = true;
  layouter{*this}.layoutBox(root, w, h);
  placeTree(*this, root, 0, 0);
}

}  // namespace vexo::ui

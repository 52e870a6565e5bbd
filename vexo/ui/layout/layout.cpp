// Box and flex layout of a pass's tree, with the width and height measurements it asks for.
// Sizes are float layout units; +infinity as an available size means "no limit".
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "vexo/ui/engine/layout_scratch.h"
#include "vexo/ui/layout/internal.h"

namespace vexo::ui::detail {

// Settles main for the items [from, to) of one line so that, as far as their limits allow, they
// and their margins fill avail, which is the main size less the gaps. Space is shared by factor;
// items that hit a limit are frozen there and the rest share again. With avail 300, two items of
// base 100 and grow 1, the first at most 120: both aim for 150, the first is frozen at 120, and
// the next round gives the second 100 + 80 = 180.
void layouter::resolveFlexible(size_t from, size_t to, bool growing, float avail) {
  auto& items = e.flexItems;
  auto factor = [growing](const flexItem& it) {
    // Shrinking is weighted by the size without padding, so at equal shrink a larger item gives up
    // more, and one that is all padding gives up nothing.
    return growing ? it.e->ls().grow : it.e->ls().shrink * std::max(it.base - it.pad, 0.0f);
  };
  for (size_t i = from; i < to; ++i) {
    flexItem& it = items[i];
    // An item with no factor, or one whose limit already pulls it against the direction of
    // flexing, takes no part and keeps its clamped size.
    it.frozen = factor(it) == 0 || (growing && it.hyp < it.base) || (!growing && it.base < it.hyp);
    if (it.frozen) it.main = it.hyp;
  }
  // Each round that goes on freezes at least one more item, so as many rounds as items are enough.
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
      float target = it.base + a * factor(it) / sum;
      it.main = std::max(std::min(target, it.maxMain), it.minMain);
      it.violation = it.main - target;
      v += it.violation;
    }
    if (v == 0) return;
    // Only the side that outweighs is frozen. A positive sum means that minimums took space the
    // others must give back, so items raised to a minimum are fixed first and those cut to a
    // maximum are tried again; a negative sum is the reverse.
    for (size_t i = from; i < to; ++i) {
      flexItem& it = items[i];
      if (!it.frozen && ((v > 0 && it.violation > 0) || (v < 0 && it.violation < 0))) {
        it.frozen = true;
      }
    }
  }
}

// Returns the content's width and height; with place it also positions the children and lays them
// out. Items and lines live on stacks shared with nested calls, so this call owns only the entries
// from i0 and l0 up, and cut drops them on return. Even a measuring call lays out the baseline
// items of a row, because their baseline is read from the finished box.
std::pair<float, float> layouter::flexLayout(node* n, bool place, float availW, float availH) {
  auto& items = e.flexItems;
  auto& lines = e.flexLines;
  const size_t i0 = items.size(), l0 = lines.size();
  struct cutBack {
    engine& e;
    size_t i0, l0;
    ~cutBack() {
      e.flexItems.resize(i0);
      e.flexLines.resize(l0);
    }
  } cut{e, i0, l0};

  const layoutStyle& s = n->ls();
  const bool row = s.row, wrap = s.wrap;
  // Heights in percent resolve only inside a height given from outside the content: an
  // auto-height box was measured without them, and must be laid out without them too.
  const float pctH = n->defH ? availH : unbounded;
  const float S = row ? availW : availH, R = row ? availH : availW;
  const float pctMain = row ? availW : pctH;
  const float gapMain = row ? s.gapX : s.gapY, gapCr = row ? s.gapY : s.gapX;
  const Align A = s.align == AlignAuto ? AlignStretch : s.align;
  bool baselines = A == AlignBaseline;

  // Items.
  for (node* ch = n->first; ch; ch = ch->next) {
    if (!inFlow(ch)) continue;
    const layoutStyle& cs = ch->ls();
    // Filled as a local and pushed last: the measurements below may run nested layouts on the same
    // stack, and this box's items must stay contiguous from i0 to i1.
    flexItem it;
    it.e = ch;
    it.marginMain = row ? marginX(ch) : marginY(ch);
    it.marginCr = row ? marginY(ch) : marginX(ch);
    float b;
    // The basis wins over the width or height, and the content is measured only when neither
    // resolves.
    if (!resolve(cs.basis, pctBase(pctMain), b)) {
      if (row) {
        if (!resolve(cs.width, pctBase(availW), b)) b = contentWidth(ch, true);
      } else if (!resolve(cs.height, pctBase(pctH), b)) {
        b = naturalHeight(ch, crossOf(ch, A, wrap, availW), pctH);
      }
    }
    float mx, mn, v;
    if (!resolve(row ? cs.maxW : cs.maxH, pctBase(pctMain), mx)) mx = unbounded;
    // Without a minimum of its own an item does not shrink below its content, unless it scrolls or
    // clips on this axis; in a column a growing item has no such floor either. The floor is capped
    // by the maximum and by a size that resolves: content 120, maximum 100 and width 80 give 80.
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
    // The minimum is applied last and so beats the maximum: base 50, maximum 40 and minimum 60
    // give 60.
    it.hyp = std::max(std::min(it.base, it.maxMain), it.minMain);
    if (cs.self == AlignBaseline) baselines = true;
    items.push_back(it);
  }
  const size_t i1 = items.size();

  // Lines.
  if (i1 > i0) {
    flexLine ln{int(i0), int(i0), 0, 0, 0};
    for (size_t i = i0; i < i1; ++i) {
      float o = items[i].marginMain + items[i].hyp;
      // A line takes its first item even when that is too wide, so no line is empty. With S 100,
      // gap 10 and items of 40, two make 90, and the third would make 140 and starts a new line.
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
    // Free space within rounding of nothing (a container measured by this very content)
    // flexes nothing: sizes would move by the rounding of each sum, and reuse would not hold.
    if (finite(S) && std::fabs(S - ln.main) > 1e-5f * std::max(1.0f, S)) {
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
      // In a row the height depends on the width just settled, so cross sizes can be measured only
      // after flexing.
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
          // Set before layoutBox, since a nested flexLayout reads defH to decide whether percent
          // heights resolve.
          ch->defH = resolve(ch->ls().height, pctBase(pctH), v);
          layoutBox(ch, items[size_t(i)].main, items[size_t(i)].cross);
          auto [has, bl] = boxBaseline(ch);
          b = (has ? bl : items[size_t(i)].cross) + mg(ch, 0);
          items[size_t(i)].laidOut = true;
        } else {
          // In a column the item's left edge serves as the baseline, measured from the side where
          // the direction starts.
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
        // Aligned baselines can need more room than the tallest item: heights 25 and 30 with
        // baselines at 20 and 12 give ascent 20 and descent 18, so 38.
        lines[li].cross = std::max(lines[li].cross, asc + desc);
      }
    }
  }

  // The only line of a box that does not wrap takes the whole given cross size, even a smaller
  // one, so stretching and alignment work against the box and not the content.
  if (!wrap && L == 1 && finite(R)) lines[l0].cross = R;
  float Q = 0;
  for (size_t li = l0; li < l1; ++li) Q += lines[li].cross;
  if (L > 1) Q += float(L - 1) * gapCr;

  // Line distribution.
  float startOff = 0, between = 0;
  if (s.alignContent != AlignAuto && finite(R) && L > 0 && (wrap || L > 1)) {
    // F may be negative, and then center and end let the lines overflow at the start, while the
    // spacing modes use f and add nothing. With 60 to spare and 3 lines, stretch adds 20 to each
    // line, between leaves 30 between them, around starts at 10 with 20 between, and evenly uses
    // 15 throughout.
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
      // Runs after the line distribution so that stretched items fill the grown lines. A size that
      // resolves, or in a row an aspect ratio, keeps the item as measured.
      if (!stretches(ch, A, row)) continue;
      if (row) {
        if (!resolve(ch->ls().height, pctBase(pctH), v) && ch->ls().aspect == 0) {
          it.cross = clampH(ch, lines[li].cross - it.marginCr, pctH);
        }
      } else if (!resolve(ch->ls().width, pctBase(availW), v)) {
        it.cross = clampW(ch, lines[li].cross - it.marginCr, availW);
      }
    }
  }

  float M = 0;
  for (size_t li = l0; li < l1; ++li) M = std::max(M, lines[li].main);
  std::pair<float, float> result = row ? std::pair{M, Q} : std::pair{Q, M};
  if (!place) return result;

  // Placing.
  const bool flipMain = (row && rtl(n)) != s.reverse;
  const bool flipCr = (!row && rtl(n)) != s.wrapReverse;
  const int mStart = row ? (flipMain ? 1 : 3) : (flipMain ? 2 : 0);
  const int mEnd = (mStart + 2) % 4;
  const int cStart = row ? (flipCr ? 2 : 0) : (flipCr ? 1 : 3);
  const int cEnd = (cStart + 2) % 4;
  const float Sp = finite(S) ? S : M;
  const float crossSpan = finite(R) ? R : Q;
  float c = startOff;
  for (size_t li = l0; li < l1; ++li) {
    const flexLine ln = lines[li];
    // Never negative, so an overflowing line begins at the main start whatever the justification.
    float free = std::max(Sp - ln.main, 0.0f);
    int k = 0;
    for (int i = ln.start; i < ln.end; ++i) {
      const auto& m = items[size_t(i)].e->ls().margin;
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
    // Auto margins on the main axis take all the free space and switch justification off: 60 free
    // over three auto margins gives 20 each.
    float share = k > 0 ? free / float(k) : 0;
    float p = k > 0 ? 0 : E;
    for (int i = ln.start; i < ln.end; ++i) {
      // A copy, because layoutBox may push nested items and move the stack.
      flexItem it = items[size_t(i)];
      node* ch = it.e;
      const auto& m = ch->ls().margin;
      float ms = isAuto(m[size_t(mStart)]) ? share : m[size_t(mStart)];
      float me = isAuto(m[size_t(mEnd)]) ? share : m[size_t(mEnd)];
      float mainPos = flipMain ? Sp - (p + ms) - it.main : p + ms;
      // Auto margins come before the baseline, and the baseline before alignment. g may be
      // negative: center and end then overflow at the cross start, but auto margins do not.
      float g = ln.cross - it.cross - it.marginCr, off;
      bool as = isAuto(m[size_t(cStart)]), ae = isAuto(m[size_t(cEnd)]);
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
        // Besides a height of its own, stretching in a row of definite height that does not wrap
        // makes the child's height definite, so percent heights inside it resolve.
        ch->defH = resolve(ch->ls().height, pctBase(pctH), v) ||
                   (n->defH && !wrap && stretches(ch, A, true));
        if (!it.laidOut) layoutBox(ch, it.main, it.cross);
      } else {
        ch->x = off + contentX(n);
        ch->y = mainPos + contentY(n);
        ch->defH = resolve(ch->ls().height, pctBase(pctH), v) ||
                   (n->defH && resolve(ch->ls().basis, pctBase(pctH), v));
        layoutBox(ch, it.cross, it.main);
      }
      // Applied after the flow position and left out of p, so a relative shift does not move the
      // siblings.
      auto [dx, dy] = relative(ch, availW, availH);
      ch->x += dx;
      ch->y += dy;
      p += it.main + ms + me + gapMain + (k == 0 ? C : 0);
    }
    c += ln.cross + gapCr + between;
  }
  return result;
}

namespace {

// placeChildren for a row laid out from a shared shape: its elements are boxes and plain texts
// in flow that shift nothing, so each goes to its parent's origin, parents first.
[[gnu::noinline]] void placeShaped(node* top) {
  top->lay &= ~0x20;
  // Walks without recursion: down to the first child, else up until there is a next sibling. Each
  // parent already holds its window position when its children add it.
  for (node* n = top->first; n != nullptr;) {
    n->x += n->parent->x;
    n->y += n->parent->y;
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    n = n == top ? nullptr : n->next;
  }
}

}  // namespace

// Window positions, and the clamping of scroll offsets to the content.
void placeTree(engine& e, node* n, float x0, float y0) {
  // Layout left x and y relative to the parent. They are turned into window positions in place, so
  // a second run over the same values would shift them twice.
  n->x += x0;
  n->y += y0;
  if (n->hidden) return;
  if (scrolls(n) && n->st) {
    auto [maxX, maxY] = scrollRange(n);
    placeScroll(e, n, maxX, maxY);
  }
  if (n->lay & 0x8) {
    n->lay |= 0x10;  // restored whole: its children are placed when they are opened
    return;
  }
  if (n->lay & 0x4) expandMarks(n, false);  // a restored subtree's parts are inherited into here
  if (n->lay & 0x20) {
    placeShaped(n);
    return;
  }
  if (n->first) placeChildren(e, n);
}

// Absolute children start from the box's own origin, the others from the origin less the scroll
// shift: in a box at x 100 shifted by 30, that is 100 and 70.
void placeChildren(engine& e, node* n) {
  // Most boxes neither scroll nor follow another's scrolling: they shift nothing.
  float dx = 0, dy = 0;
  if (n->behave->followX != nullptr || scrolls(n)) std::tie(dx, dy) = scrollShift(n);
  float ox = n->x - dx, oy = n->y - dy;
  for (node* ch = n->first; ch; ch = ch->next) {
    // An exit ghost of an in-flow element scrolls with the content.
    if ((ch->flags & flagAbsolute) && ch->mo->leaving != 1) placeTree(e, ch, n->x, n->y);
    else placeTree(e, ch, ox, oy);
  }
}

void engine::layout(node* root, float w, float h) {
  if (root == nullptr) return;
  // The window gives the height, so percent heights directly under the root resolve.
  root->defH = true;
  beginLayout(*this, root);
  layouter{*this}.layoutBox(root, w, h);
  endLayout(*this, root);
  if (!reveal.empty()) revealAsked(*this, root);
  // Elements moved by a layout transition are read where they were restored.
  if (trans.usesEpoch == epoch) {
    for (const transitionUse& u : trans.uses) openPath(*this, u.n);
  }
  animateLayout(*this, root, w, h);
  placeTree(*this, root, 0, 0);
  animateMatches(*this);
}

}  // namespace vexo::ui::detail

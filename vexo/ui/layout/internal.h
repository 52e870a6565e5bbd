// Private to the package: the working parts of one layout run, shared by box and flex layout,
// out-of-flow placement and layout reuse. Sizes are float layout units; +infinity as an
// available size means "no limit".
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/field_seams.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/paint_fields.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/engine/text_run_seams.h"

namespace vexo::ui::detail {

struct layouter;

inline constexpr float unbounded = std::numeric_limits<float>::infinity();

inline bool finite(float v) { return v < unbounded; }
// The percentage base of an available size: none (-1) when it is unbounded.
inline float pctBase(float avail) { return finite(avail) ? avail : -1; }

inline bool resolve(length l, float base, float& out) {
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

inline bool isAuto(float m) { return double(m) > std::numeric_limits<double>::max(); }
inline float mg(const node* n, int i) { return isAuto(n->ls().margin[i]) ? 0 : n->ls().margin[i]; }
inline float marginX(const node* n) { return mg(n, 1) + mg(n, 3); }
inline float marginY(const node* n) { return mg(n, 0) + mg(n, 2); }
inline float padX(const node* n) {
  const layoutStyle& s = n->ls();
  return s.pad[1] + s.pad[3] + s.border[1] + s.border[3];
}
inline float padY(const node* n) {
  const layoutStyle& s = n->ls();
  return s.pad[0] + s.pad[2] + s.border[0] + s.border[2];
}
inline float contentX(const node* n) { return n->ls().border[3] + n->ls().pad[3]; }
inline float contentY(const node* n) { return n->ls().border[0] + n->ls().pad[0]; }
inline bool scrolls(const node* n) { return n->flags & (flagScrollX | flagScrollY); }
inline bool inFlow(const node* n) { return !(n->flags & flagAbsolute) && !n->hidden; }
inline bool rtl(const node* n) { return n->dir & dirRTL; }

// Keeps a computed size finite and within the sizes the setters admit.
inline float sane(float v) {
  if (!(v >= 0)) return 0;
  return std::min(v, maxLayoutSize);
}

inline Align selfAlign(const node* ch, Align a) {
  return ch->ls().self != AlignAuto ? ch->ls().self : a;
}

inline bool stretches(const node* ch, Align a, bool rowAxis) {
  if (selfAlign(ch, a) != AlignStretch || ch->kind == kindIcon) return false;
  const auto& m = ch->ls().margin;
  return rowAxis ? !isAuto(m[0]) && !isAuto(m[2]) : !isAuto(m[1]) && !isAuto(m[3]);
}

inline bool byBaseline(const node* ch, Align a, const node* box) {
  if (selfAlign(ch, a) != AlignBaseline || box->ls().wrapReverse) return false;
  const auto& m = ch->ls().margin;
  return box->ls().row ? !isAuto(m[0]) && !isAuto(m[2]) : !isAuto(m[1]) && !isAuto(m[3]);
}

// Lists lay out their own rows (list_layout.cpp).
void layoutList(layouter& l, node* n, float w, float h);
// Runs the column fit the element carries (list_fit.cpp).
void fitColumn(layouter& l, node* n);
float listNaturalHeight(layouter& l, node* n, float innerW);
// Baseline rows (baseline.cpp): the anchor lines of a row's children put on the lowest of
// them, and a node's first baseline from its top, when it has one.
void alignBaselines(node* n);
std::pair<bool, float> firstBaseline(const node* n);
// Filled by the widgets: a form's labels given the width of the widest shown one, once per
// build (form.cpp); the items that do not fit taken out of a toolbar, after what the previous
// layout took out is restored (toolbar.cpp).
void alignLabels(layouter& l, node* form);
void layoutToolbar(layouter& l, node* n, float width);
// A toolbar's overflow button: its last child in flow or taken out, not hidden.
inline node* toolbarButton(node* n) {
  node* b = nullptr;
  for (node* ch = n->first; ch; ch = ch->next) {
    if (inFlow(ch) || (ch->more->collapsed && !ch->hidden)) b = ch;
  }
  return b;
}
// The natural size of a picture (its pixels, or its document's size) or of an icon (as high as
// its font size, in the document's proportions); (0, 0) for other elements (image.cpp).
std::pair<float, float> intrinsicSize(const node* n);

// Grid layout (grid.cpp), called by the box layout.
std::pair<float, float> gridLayout(layouter& l, node* n, bool place, float availW, float availH);
float gridIntrinsic(layouter& l, node* n, bool max);

// Marks the children of a subtree that was found unchanged as a whole (node mark 0x4), before
// the layout looks inside it.
void expandMarks(node* n, bool measures);
// Places a laid-out node's children at window positions, and theirs in turn.
void placeChildren(engine& e, node* n);
// Places a subtree laid out relative to its parent at window offset (x0, y0).
void placeTree(engine& e, node* n, float x0, float y0);
// Restores the children of every ancestor of n restored whole but not yet opened, so that
// n's position may be read during the layout.
void openPath(engine& e, node* n);

// A list row's laid-out subtree, kept by its content so that a new row showing the same
// content at the same width restores it instead of computing it: each element's box relative
// to its parent, content size, text layout and measurements, in tree order.
struct shapeNode {
  float x = 0, y = 0, w = 0, h = 0;
  double contentW = 0, contentH = 0;
  bool defH = false;
  std::shared_ptr<const text::Layout> tl;
  measured ms;
};
struct rowShape {
  uint64_t key = 0, gen = 0;
  uint64_t used = 0;  // when last asked for, for eviction
  bool ok = false;
  // The width, the natural height there, the height given, and the row's height there.
  float w = 0, natural = 0, h = 0, rowH = 0;
  std::vector<shapeNode> nodes;
};
// A bounded number of shapes in sets of a few by key, the least recently asked for evicted:
// shapes whose keys meet in one slot would otherwise take turns evicting each other, and a
// list that jumps would lay out rows of both again in every frame. Eight ways, so that a few
// hundred shapes spread by their keys' hash seldom fill a set before the whole is full.
struct rowShapes {
  static constexpr size_t ways = 8, sets = 64, slots = ways * sets, maxNodes = 16;
  std::array<rowShape, slots> at;
  uint64_t asked = 0;
  // The hash of the font family the last key took, in the layout run that took it: the rows of
  // a list mostly inherit one, and a run changes no family.
  struct familyHash {
    uint64_t run = 0;
    const std::string* family = nullptr;
    uint64_t hash = 0;
  } family;
  // The glyphs last painted for a layout, by its address: rows that take a shared layout
  // are new elements, whose own kept glyphs are blank. Four to a set, the least recently
  // asked for replaced, so that layouts whose addresses meet do not evict each other.
  static constexpr size_t glyphWays = 4, glyphSets = 16, glyphSlots = glyphWays * glyphSets;
  std::array<keptGlyphs, glyphSlots> glyphs;
  std::array<uint64_t, glyphSlots> glyphUsed{};
  uint64_t glyphAsks = 0;
  static size_t glyphSet(const text::Layout* l);
  // The slot of l: the one that holds it, else the least recently asked for of its set.
  keptGlyphs& glyphsOf(const text::Layout* l);
};

struct layouter {
  engine& e;

  // Clamping.
  float clampW(const node* n, float w, float avail) {
    float b = pctBase(avail), v;
    if (resolve(n->ls().maxW, b, v)) w = std::min(w, v);
    if (resolve(n->ls().minW, b, v)) w = std::max(w, v);
    return std::max(w, padX(n));
  }
  float clampH(const node* n, float h, float avail) {
    float b = pctBase(avail), v;
    if (resolve(n->ls().maxH, b, v)) h = std::min(h, v);
    if (resolve(n->ls().minH, b, v)) h = std::max(h, v);
    return std::max(h, padY(n));
  }

  // Text.
  // The engine's one request record, refilled in place so that measuring allocates nothing.
  text::Params& textParams(const node* n) {
    text::Params& p = e.textRequest;
    p.Text.assign(n->text);
    const textShape& s = n->shape;
    p.Style.Size = n->fontSize > 0 ? n->fontSize : 14;
    p.Style.Family.assign(n->useFamily ? *n->useFamily : std::string_view{});
    p.Style.Weight = s.weight;
    p.Style.Italic = s.italic;
    // A fixed line height is in layout units; the text system takes a multiple of the size.
    p.Style.LineHeight = s.fixedLine && s.lineHeight > 0 ? s.lineHeight / p.Style.Size : s.lineHeight;
    p.Style.LetterSpacing = s.spacing;
    p.Style.Features.assign(s.features);
    p.Style.Lang.assign(s.lang);
    p.Style.OpticalScale = s.opticalScale;
    bool rtl = n->dir & dirRTL;
    p.RTL = rtl;
    p.Align = s.align == AlignCenter ? text::AlignCenter
              : rtl ? (s.align == AlignEnd ? text::AlignLeft : text::AlignRight)
                    : (s.align == AlignEnd ? text::AlignEnd : text::AlignStart);
    p.Width = 0;
    // Line limits: a text that does not wrap but ends in a mark is one line cut at its width.
    const inlineRec& in = *n->inl;
    bool cut = in.noWrap && !in.ellipsis.empty();
    p.NoWrap = in.noWrap && !cut;
    p.MaxLines = cut ? 1 : in.maxLines;
    p.Ellipsis.assign(in.ellipsis);
    p.NoBreakWords = false;
    p.Spans.assign(textSpans(n));
    return p;
  }
  // The element's held text, emptied when the text system's generation moved on; none
  // when caching is off or the element has no state.
  heldText* held(node* n) {
    if (e.noLayoutCache || n->st == nullptr) return nullptr;
    auto& h = n->st->held;
    if (!h) h = std::make_unique<heldText>();
    if (h->gen != e.gen) *h = heldText{.gen = e.gen};
    return h.get();
  }
  std::shared_ptr<const text::Layout> ask(const text::Params& p) {
    ++e.textLayouts;
    return e.text->Layout(p);
  }
  // The layout at a width, kept on the node and in the element's two most recent layouts:
  // measuring and laying out ask for the same one, and an unchanged text asks for none.
  const std::shared_ptr<const text::Layout>& textLayout(node* n, float width) {
    width = std::clamp(width, 1.0f, maxLayoutSize);
    if (n->tl && n->tl->Params.Width == width) return n->tl;
    text::Params& p = textParams(n);
    p.Width = width;
    heldText* h = held(n);
    if (h) {
      for (const auto& l : h->at) {
        if (l && l->Params == p) return n->tl = l;
      }
    }
    n->tl = ask(p);
    if (h) {
      h->at[h->next] = n->tl;
      h->next ^= 1;
    }
    return n->tl;
  }

  // An icon is as high as its font size.

  // Widths.
  std::array<float, 2> leafWidths(node* n) {
    measured& m = n->ms;
    if (m.leafOK) return m.leaf;
    m.leaf = {0, 0};
    if (n->kind == kindText && !n->text.empty()) {
      text::Params& p = textParams(n);
      bool noWrap = p.NoWrap;
      p.NoWrap = true;
      heldText* h = held(n);
      if (h && h->leafOK && h->leafKey == p) {
        m.leaf = h->leaf;
      } else {
        if (h) h->leafKey = p;
        float maxc = ask(p)->Width;
        p.NoWrap = false;
        p.Width = 1;
        p.NoBreakWords = true;  // the longest word, not one character
        // A text that does not wrap is no narrower than its lines.
        m.leaf = {maxc, noWrap ? maxc : std::min(ask(p)->Width, maxc)};
        if (h) {
          h->leaf = m.leaf;
          h->leafOK = true;
        }
      }
    } else if (n->kind == kindTextField) {
      m.leaf = {200, 0};
    } else if (n->kind == kindIcon || n->kind == kindImage) {
      float w = intrinsicSize(n).first;
      m.leaf = {w, w};
    }
    m.leafOK = true;
    return m.leaf;
  }

  float contentWidth(node* n, bool max) {
    if (n->more->colFit) fitColumn(*this, n);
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
    // A text's or an icon's own padding and border are part of its box, as a box's are.
    if (n->kind != kindBox) return leafWidths(n)[max ? 0 : 1] + padX(n);
    if (n->lay & 0x4) expandMarks(n, true);
    if (n->more->form) alignLabels(*this, n);
    if (n->ls().grid) return gridIntrinsic(*this, n, max) + padX(n);
    const layoutStyle& s = n->ls();
    bool sum = s.row && (max || !s.wrap);
    float total = 0;
    int count = 0;
    // A toolbar asks for its items, taken out or not, without its overflow button.
    node* skip = n->more->toolbar ? toolbarButton(n) : nullptr;
    for (node* ch = n->first; ch; ch = ch->next) {
      if (!(inFlow(ch) || (ch->more->collapsed && !ch->hidden)) || ch == skip) continue;
      float c = intrinsic(ch, max);
      if (s.row && ch->ls().basis.u == unitPx) {
        float b = clampW(ch, ch->ls().basis.v, unbounded);
        if (ch->ls().grow == 0) c = std::max(std::min(c, b), autoMinWidth(ch));
        if (ch->ls().shrink == 0) c = std::max(c, b);
      }
      c += marginX(ch);
      total = sum ? total + c : std::max(total, c);
      ++count;
    }
    if (sum && count > 1) total += float(count - 1) * s.gapX;
    if (!max && scrolls(n)) total = 0;
    return total + padX(n);
  }

  float intrinsic(node* n, bool max) {
    if (n->more->colFit) fitColumn(*this, n);
    if (n->ls().width.u == unitPx) return clampW(n, n->ls().width.v, unbounded);
    return clampW(n, contentWidth(n, max), unbounded);
  }

  float autoMinWidth(node* n) {
    if (n->ls().minW.u == unitPx) return std::max(n->ls().minW.v, padX(n));
    if (scrolls(n) || (n->flags & flagClipX)) return padX(n);
    float m = intrinsic(n, false);
    if (n->ls().width.u == unitPx) m = std::min(m, n->ls().width.v);
    return std::max(padX(n), m);
  }

  float fitWidth(node* n, float avail, float pctAvail) {
    float v;
    if (resolve(n->ls().width, pctBase(pctAvail), v)) return clampW(n, v, pctAvail);
    if (n->ls().aspect > 0 && n->ls().height.u == unitPx) {
      return clampW(n, n->ls().height.v * n->ls().aspect, pctAvail);
    }
    float maxc = intrinsic(n, true);
    if (!finite(avail)) return clampW(n, maxc, pctAvail);
    return clampW(n, std::min(std::max(intrinsic(n, false), avail), maxc), pctAvail);
  }

  // Heights.
  float naturalHeight(node* n, float w, float availH) {
    float v;
    if (resolve(n->ls().height, pctBase(availH), v)) return v;
    if (n->ls().aspect > 0) return sane(w / n->ls().aspect);
    measured& m = n->ms;
    for (int i = 0; i < m.nmeasure; ++i) {
      if (m.measures[size_t(i)].availW == w) return m.measures[size_t(i)].h;
    }
    float h = contentHeight(n, w - padX(n)) + padY(n);
    if (m.nmeasure < int(m.measures.size())) m.measures[size_t(m.nmeasure++)] = {w, h};
    return h;
  }
  float heightAt(node* n, float w, float availH) {
    return clampH(n, naturalHeight(n, w, availH), availH);
  }
  float contentHeight(node* n, float innerW) {
    switch (n->kind) {
      case kindText: return n->text.empty() ? 0 : textLayout(n, innerW)->Height;
      case kindBox:
        if (n->list != nullptr) return listNaturalHeight(*this, n, innerW);
        if (n->more->form) alignLabels(*this, n);
        return n->first ? boxLayout(n, false, innerW, unbounded).second : 0;
      case kindTextField: return fieldHeight(e, n, innerW);
      case kindIcon:
      case kindImage: return intrinsicSize(n).second;
      default: return 0;
    }
  }

  // The width a column gives a child.
  float crossOf(node* ch, Align a, bool wrap, float availW) {
    float v;
    if (resolve(ch->ls().width, pctBase(availW), v)) return clampW(ch, v, availW);
    if (stretches(ch, a, false) && !wrap && finite(availW)) {
      return clampW(ch, availW - marginX(ch), availW);
    }
    return fitWidth(ch, availW - marginX(ch), availW);
  }

  // Boxes. A reusable element given the size it was computed at restores that layout.
  void layoutBox(node* n, float w, float h) {
    n->laySeq = ++e.laySeq;
    w = sane(w);
    h = sane(h);
    if (n->list != nullptr) {
      layoutList(*this, n, w, h);
      return;
    }
    if (n->more->colFit) fitColumn(*this, n);
    if (reuseBox(n, w, h)) return;
    ++e.computed;
    n->lay &= ~0x8;  // computed: nothing is left to restore inside it
    computeBox(n, w, h);
    if (n->lay & 0x1) keepBox(n);
  }
  bool reuseBox(node* n, float w, float h);
  // A list row: where a row of the same content is kept and its key (none when the row's own
  // record holds or more than its content shapes it); its height at width w, and its layout at
  // (w, h), from that row when it was laid out at the same width. newRowHeight finds the
  // shape and gives the height, for a row not kept whole.
  float newRowHeight(node* n, float w, rowShape*& s, uint64_t& key);
  void layoutRow(node* n, float w, float h, rowShape* s, uint64_t key) {
    w = sane(w);
    h = sane(h);
    // A row kept whole, as a scroll keeps most: what layoutBox does for it when its record
    // holds this size.
    if (s == nullptr && (n->lay & 0x2) && n->list == nullptr && !n->more->colFit) {
      const layoutRecord& r = *n->st->lay;
      if (r.sized && r.w == w && r.h == h && r.defH == n->defH) {
        n->laySeq = ++e.laySeq;
        restoreBox(n, r, w, h);
        return;
      }
    }
    layoutNewRow(n, w, h, s, key);
  }
  // layoutRow for any other row, at a sane size.
  void layoutNewRow(node* n, float w, float h, rowShape* s, uint64_t key);
  void restoreChildren(node* n);
  // Takes the layout the record holds at the size given, which the record was made at.
  void restoreBox(node* n, const layoutRecord& r, float w, float h);
  void keepBox(node* n);

  void computeBox(node* n, float w, float h) {
    n->w = w;
    n->h = h;
    float innerW = std::max(w - padX(n), 0.0f), innerH = std::max(h - padY(n), 0.0f);
    if (n->kind == kindText) {
      if (n->text.empty()) n->tl = nullptr;
      else textLayout(n, innerW);
      return;
    }
    if (n->kind == kindTextField) layoutField(e, n, innerW, innerH);
    if (n->kind != kindBox) return;
    bool sx = n->flags & flagScrollX, sy = n->flags & flagScrollY;
    float availW = sx ? unbounded : innerW, availH = sy ? unbounded : innerH;
    if (n->more->form) alignLabels(*this, n);
    if (n->more->toolbar) layoutToolbar(*this, n, innerW);
    auto [cw, ch] = boxLayout(n, true, availW, availH);
    if (n->more->baselines) alignBaselines(n);
    if (sx && innerW > cw && growsIn(n)) std::tie(cw, ch) = boxLayout(n, true, innerW, availH);
    if (sx && innerW > cw && rtl(n)) {
      for (node* c = n->first; c; c = c->next) {
        if (inFlow(c)) c->x += innerW - cw;
      }
    }
    if (sx || sy) {
      n->contentW = double(padX(n)) + std::max(innerW, cw);
      n->contentH = double(padY(n)) + std::max(innerH, ch);
    }
    layoutAbsolute(n);
  }

  static bool growsIn(const node* n) {
    for (const node* c = n->first; c; c = c->next) {
      if (inFlow(c) && c->ls().grow > 0) return true;
    }
    return false;
  }

  std::pair<float, float> boxLayout(node* n, bool place, float availW, float availH) {
    if (n->lay & 0x4) expandMarks(n, true);
    if (n->ls().grid) return gridLayout(*this, n, place, availW, availH);
    // What the flex layout gives a box without children, without setting it up.
    if (n->first == nullptr) return {0.0f, 0.0f};
    return flexLayout(n, place, availW, availH);
  }

  // Out-of-flow children: by their insets, at anchors of the parent, or next to another
  // element.
  void layoutAbsolute(node* n);
  void attach(node* ch, node* parent, float A, float B);
  void attachTo(node* ch, node* parent, float A, float B);
  std::pair<float, float> attachedSize(node* ch, float A, float B);

  std::pair<bool, float> boxBaseline(node* n) {
    if (n->kind == kindText) {
      if (n->tl && !n->tl->Lines.empty()) {
        const text::Line& l = n->tl->Lines.front();
        return {true, contentY(n) + l.Baseline};  // a line's baseline is from the layout's top
      }
      return {false, 0};
    }
    if (n->kind != kindBox) return {false, 0};
    openRestored(e, n);
    node* pick = nullptr;
    Align a = n->ls().align == AlignAuto ? AlignStretch : n->ls().align;
    for (node* c = n->first; c; c = c->next) {
      if (!inFlow(c) || (c->flags & flagInvisible)) continue;
      if (!pick) pick = c;
      if (!n->ls().row) break;
      if (byBaseline(c, a, n)) {
        pick = c;
        break;
      }
    }
    if (!pick) return {false, 0};
    auto [has, b] = boxBaseline(pick);
    return {true, pick->y + (has ? b : pick->h)};
  }

  std::pair<float, float> relative(const node* n, float availW, float availH) {
    const auto& in = n->ls().inset;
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

// How far a scroller's content can move on each axis (0 on an axis it does not scroll).
inline std::pair<float, float> scrollRange(const node* n) {
  float maxX = 0, maxY = 0;
  if (n->flags & flagScrollX) maxX = float(std::max(n->contentW - double(n->w), 0.0));
  if (n->flags & flagScrollY) maxY = float(std::max(n->contentH - double(n->h), 0.0));
  return {maxX, maxY};
}
// The shift of a node's in-flow children by the scroll it follows and its own scroll offsets.
std::pair<float, float> scrollShift(const node* n);
// The position on one axis of an element of the given size placed next to a target.
float alongTarget(float p, float s, float ft, float fo, float size, float off, float W);

// The window position of a node while the tree is being laid out, and its window box.
Point laidOutOrigin(const node* n);
Rect laidOutBox(const node* n);

// Scrolls the elements asked for by ScrollIntoView into view, before positions are placed.
void revealAsked(engine& e, node* root);

// The text style passes down: each field from the nearest element that sets it.
struct inherited {
  float size = 14;
  const std::string* family = nullptr;
  Color color;
  textShape shape;
  textStyle deco;
};
// The shape fields an element's text style sets, over what it was given.
inline void setShape(const textProps& t, textShape& s) {
  if (t.set & tsWeight) s.weight = t.weight;
  if (t.set & tsItalic) s.italic = t.italic;
  if (t.set & tsLineHeight) s.lineHeight = t.lineHeight, s.fixedLine = t.fixedLine;
  if (t.set & tsAlign) s.align = t.align;
  if (t.set & tsSpacing) s.spacing = t.spacing;
  if (t.set & tsFeatures) s.features = t.features;
  if (t.set & tsLang) s.lang = t.lang;
  if (t.set & tsOpticalScale) s.opticalScale = t.opticalScale;
}

inline void inheritInto(node* n, inherited& in) {
  const textProps& t = *n->ts;
  // A size of 0 or less set here stands for the default, not for the inherited one.
  if (t.set & tsSize) n->fontSize = t.size > 0 ? t.size : 14;
  if (n->fontSize > 0) in.size = n->fontSize;
  else n->fontSize = in.size;
  if ((t.set & tsFamily) && !t.family.empty()) in.family = &t.family;
  else if (!n->more->family.empty()) in.family = &n->more->family;
  n->useFamily = in.family;
  if (n->textColorSet) in.color = n->textColor;
  else n->textColor = in.color;
  textShape& s = in.shape;
  setShape(t, s);
  n->shape = s;
  // Decorations pass down the same way; they only paint.
  setDecorations(t, in.deco);
  n->textDeco = in.deco;
}

// inheritInto for an element whose own values pass no further: without a text style of its
// own it takes the given ones without copying them first.
inline void inheritNode(node* n, const inherited& in) {
  if (n->ts->set != 0) {
    inherited below = in;
    inheritInto(n, below);
    return;
  }
  if (!(n->fontSize > 0)) n->fontSize = in.size;
  n->useFamily = n->more->family.empty() ? in.family : &n->more->family;
  if (!n->textColorSet) n->textColor = in.color;
  n->shape = in.shape;
  n->textDeco = in.deco;
}

// Layout reuse: marks what can be restored before a run (passing the text settings down on
// the way), and keeps the measurements after it.
void beginLayout(engine& e, node* root);
void endLayout(engine& e, node* root);

}  // namespace vexo::ui::detail

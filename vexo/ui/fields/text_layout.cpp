/*
 * Shapes a string or a list of spans into a layout, then answers caret, selection, line and object
 * queries on it in UTF-16 units. The shaping functions end in shapeTextAligned, which also fills
 * two tables: units gives the UTF-16 offset of each rune, boundaries the rune offsets of the
 * grapheme clusters. The shaped result counts in runes, so an index goes in through runeAt, which
 * snaps it to a cluster, and comes out through unitOf. Neither helper locks: their callers hold
 * the layout's lock, and Painter::TextLayout holds it while drawing.
 */
#include "vexo/ui/text_layout.h"

#include <algorithm>

#include "vexo/internal/text/words.h"
#include "vexo/ui/paint/span_paint.h"

namespace vexo::ui {

using namespace detail;

namespace detail {

// Right-to-left text gets fixed sides: end is left, and anything but centre and end is right. In
// left-to-right text AlignStretch likewise falls through to the start.
text::Align textAlign(Align a, Direction d) {
  if (a == AlignCenter) return text::AlignCenter;
  if (d == RightToLeft) return a == AlignEnd ? text::AlignLeft : text::AlignRight;
  return a == AlignEnd ? text::AlignEnd : text::AlignStart;
}

std::shared_ptr<const TextLayout> shapeTextAligned(text::System& sys, std::string str,
                                                   const std::vector<Span>& spans,
                                                   const shapeOptions& o, const Font& font) {
  auto out = std::make_shared<TextLayout>();
  out->spans = spans;
  text::Params p;
  p.KeepSpaces = true;
  p.Text = std::move(str);
  p.Style = font.style();
  p.Width = o.width;
  p.Spans = encodeSpans(spans);
  p.RTL = o.dir == RightToLeft;
  p.Justify = o.justify;
  p.Indent = o.indent;
  p.NoBreakWords = o.noWordBreak;
  p.Align = textAlign(o.align, o.dir);
  if (o.justify) sys.UseJustify();
  out->l = sys.Shape(p);
  // The queries use the result without a null check, so a failed shaping becomes an empty layout.
  if (!out->l) out->l = std::make_shared<text::Layout>();
  const std::vector<char32_t>& runes = out->l->Runes;
  out->units.reserve(runes.size() + 1);
  out->units.push_back(0);
  // A running sum with one entry more than there are runes: "a\U0001F600b" has three runes and
  // gives 0, 1, 3, 4. The last entry is the length in UTF-16 units.
  for (char32_t r : runes) out->units.push_back(out->units.back() + (r >= 0x10000 ? 2 : 1));
  text::Boundaries b;
  b.Reset(runes);
  out->boundaries = b.GraphemeOffsets();
  // The segmenter lists cluster starts; the rune count closes the list.
  if (out->boundaries.empty() || out->boundaries.back() != int64_t(runes.size())) {
    // runeAt counts on this last entry: any rune offset up to the end then finds a boundary at or
    // after it, even in empty text, where the list is just 0.
    out->boundaries.push_back(int64_t(runes.size()));
  }
  return out;
}

}  // namespace detail

std::shared_ptr<const TextLayout> ShapeText(std::string_view str, const Font& font) {
  return shapeTextAligned(text::Shared(), std::string(str), {}, {}, font);
}

std::shared_ptr<const TextLayout> ShapeRichText(const std::vector<Span>& spans, float width,
                                                const Font& font) {
  return shapeTextAligned(text::Shared(), joinSpans(spans), spans, {.width = width}, font);
}

std::shared_ptr<const TextLayout> ShapeRichTextWith(const std::vector<Span>& spans, float width,
                                                    Align align, Direction dir, bool justify,
                                                    float indent, bool noWordBreak,
                                                    const Font& font) {
  shapeOptions o{width, align, dir, justify, indent, noWordBreak};
  return shapeTextAligned(text::Shared(), joinSpans(spans), spans, o, font);
}

// ---- positions ----

int64_t TextLayout::runeAt(int64_t index, bool up) const {
  // Two roundings follow, first to a whole rune, then to a whole cluster, both down or both up. In
  // "a\U0001F600b" index 2 lies inside the pair: the search stops at rune 2, which is kept when
  // rounding up and becomes rune 1 when rounding down.
  index = std::clamp<int64_t>(index, 0, units.back());
  auto u = std::lower_bound(units.begin(), units.end(), index);
  int64_t r = u - units.begin();
  if (*u != index && !up) --r;  // inside a surrogate pair
  auto b = std::lower_bound(boundaries.begin(), boundaries.end(), r);
  if (*b != r && !up) --b;
  return *b;
}

int64_t TextLayout::unitOf(int64_t rune) const {
  return units[size_t(std::clamp<int64_t>(rune, 0, int64_t(units.size()) - 1))];
}

int64_t TextLayout::PreviousBoundary(int64_t index) const {
  std::lock_guard g(mu);
  // An index inside a cluster is first taken back to that cluster's start, so the result is the
  // start of the cluster before it: index 2 in "a\U0001F600b" gives 0, not 1. At the start of the
  // text it stays 0.
  int64_t r = runeAt(index, false);
  size_t k = size_t(std::lower_bound(boundaries.begin(), boundaries.end(), r) - boundaries.begin());
  return unitOf(boundaries[k == 0 ? 0 : k - 1]);
}

int64_t TextLayout::NextBoundary(int64_t index) const {
  std::lock_guard g(mu);
  int64_t r = runeAt(index, false);
  size_t k = size_t(std::lower_bound(boundaries.begin(), boundaries.end(), r) - boundaries.begin());
  // At the end there is no next cluster, so the last entry, the text's length, is returned again.
  return unitOf(boundaries[std::min(k + 1, boundaries.size() - 1)]);
}

// ---- queries ----

std::pair<float, float> TextLayout::Size() const {
  std::lock_guard g(mu);
  return {l->Width, l->Height};
}

std::vector<TextLine> TextLayout::Lines() const {
  std::lock_guard g(mu);
  std::vector<TextLine> out;
  out.reserve(l->Lines.size());
  for (const text::Line& ln : l->Lines) {
    out.push_back({{ln.X, ln.Y, ln.Width, ln.Height}, ln.Baseline, ln.Ascent, ln.Descent,
                   unitOf(ln.Start), unitOf(ln.End), ln.RTL});
  }
  return out;
}

Rect TextLayout::Caret(int64_t index) const {
  std::lock_guard g(mu);
  text::CaretBox c = l->Caret(runeAt(index, false));
  return {c.X, c.Top, 1, c.Height};
}

Rect TextLayout::CaretAt(TextCaretPosition p) const {
  std::lock_guard g(mu);
  text::CaretBox c = l->CaretAt({runeAt(p.Index, false), p.Affinity});
  return {c.X, c.Top, 1, c.Height};
}

TextCaretPosition TextLayout::PositionAt(Point pt) const {
  std::lock_guard g(mu);
  text::CaretPosition c = l->PositionAt(pt.X, pt.Y);
  return {unitOf(c.Index), c.Affinity};
}

// No lock here, as PositionAt takes it.
int64_t TextLayout::IndexAt(Point pt) const { return PositionAt(pt).Index; }

TextCaretPosition TextLayout::MoveCaret(TextCaretPosition p, int64_t step) const {
  std::lock_guard g(mu);
  text::CaretPosition c{runeAt(p.Index, false), p.Affinity};
  // Only the sign of step counts: 5 moves one stop, like 1. With 0 the caret stays, but its index
  // is still snapped to a cluster start.
  if (step != 0) c = l->MoveCaret(c, step > 0 ? 1 : -1);
  return {unitOf(c.Index), c.Affinity};
}

std::vector<platform::TextRange> TextLayout::SelectionRanges(TextCaretPosition a,
                                                             TextCaretPosition b) const {
  std::lock_guard g(mu);
  std::vector<platform::TextRange> out;
  for (const text::Range& r : l->SelectionRanges({runeAt(a.Index, false), a.Affinity},
                                                  {runeAt(b.Index, false), b.Affinity})) {
    out.push_back({unitOf(r.Start), unitOf(r.End)});
  }
  return out;
}

std::vector<Rect> TextLayout::SelectionRects(std::span<const platform::TextRange> ranges) const {
  std::lock_guard g(mu);
  std::vector<Rect> out;
  for (const platform::TextRange& r : ranges) {
    int64_t a = runeAt(std::min(r.Start, r.End), false);
    int64_t b = runeAt(std::max(r.Start, r.End), true);
    l->AppendSelection(out, a, b, false);
  }
  return out;
}

std::vector<TextObject> TextLayout::Objects() const {
  std::lock_guard g(mu);
  std::vector<TextObject> out;
  std::vector<text::Span> decoded;
  bool have = false;
  for (const text::Line& ln : l->Lines) {
    for (const text::Glyph& gl : ln.Glyphs) {
      if (!gl.Object) continue;
      // Decoded once, at the first object found, so text without objects skips the work.
      if (!have) decoded = text::DecodeSpans(l->Params.Spans), have = true;
      float ascent = 0, descent = 0;
      auto sp = std::find_if(decoded.begin(), decoded.end(),
                             [&](const text::Span& s) { return s.End > gl.Cluster; });
      if (sp != decoded.end()) {
        // The shift moves the box without resizing it, since it cancels out in ascent + descent. A
        // glyph past the last span keeps both at 0 and gets a box of no height.
        ascent = sp->ObjectHeight + sp->BaselineShift;
        descent = sp->ObjectDescent - sp->BaselineShift;
      }
      out.push_back({unitOf(gl.Cluster), {gl.X, ln.Baseline - ascent, gl.Advance, ascent + descent}});
    }
  }
  return out;
}

// ---- drawing ----

void Painter::TextLayout(const std::shared_ptr<const ui::TextLayout>& tl, float x, float y,
                         Color c) {
  if (!tl) return;
  std::lock_guard g(tl->mu);
  spanCache cache;
  cache.update(tl->spans);
  spanPaint sp{&tl->spans, &cache.styles};
  textStyle st;
  // A null pointer means that no span changes the painting. Otherwise sp borrows from tl and
  // cache, which both outlive the two calls below.
  const spanPaint* paints = cache.paints ? &sp : nullptr;
  // Backgrounds go first so that the glyphs are drawn over them.
  textBackgrounds(tl->l.get(), x, y, st, paints);
  textForeground(tl->l.get(), x, y, c, st, paints);
}

}  // namespace vexo::ui

/*
 * Turns a list of styled spans into the styles and request key used for layout, and later paints
 * the spans' colours, backgrounds and lines over the finished layout. A layout span carries no
 * text, just the rune index where it ends, so its start is the end of the span before it.
 * spanCache keeps the joined text, styles and key for as long as the list stays the same.
 * spanPaint uses the same styles to lead a glyph's cluster back to its span, which needs the span
 * list and the styles to have equal length and order.
 */
#include "vexo/ui/paint/span_paint.h"
#include "vexo/ui/span.h"

#include <algorithm>
#include <limits>

#include "vexo/base/utf8.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::detail {

// Copies only what affects shaping. Colours, backgrounds and decorations are left out, so changing
// one of them keeps the key and the layout.
text::Span spanStyle(const Span& s, int64_t end) {
  text::Span t;
  t.End = end;
  t.Family = s.Font;
  t.Size = s.Size;
  t.Weight = s.Weight;
  t.Italic = s.Italic;
  t.LetterSpacing = s.LetterSpacing;
  t.Features = s.Features;
  t.Lang = s.Lang;
  t.ObjectWidth = s.ObjectWidth;
  t.ObjectHeight = s.ObjectHeight;
  t.ObjectDescent = s.ObjectDescent;
  t.BaselineShift = s.BaselineShift;
  return t;
}

bool spanPaints(const Span& s) {
  return s.Color.A != 0 || s.Underline || s.WavyUnderline || s.DottedUnderline ||
         s.Strikethrough || s.Background.A != 0;
}

std::vector<text::Span> spanStyles(const std::vector<Span>& spans) {
  std::vector<text::Span> out;
  out.reserve(spans.size());
  int64_t end = 0;
  for (const Span& s : spans) {
    // Ends count runes, not bytes, and add up: "ab" then "cd" gives 2 and 4. A span with empty
    // text repeats the end before it, so spanPaint::at does not find it.
    end += base::RuneCount(s.Text);
    out.push_back(spanStyle(s, end));
  }
  return out;
}

std::string encodeSpans(const std::vector<Span>& spans) {
  if (spans.empty()) return {};
  return text::EncodeSpans(spanStyles(spans));
}

std::string joinSpans(const std::vector<Span>& spans) {
  size_t n = 0;
  for (const Span& s : spans) n += s.Text.size();
  std::string out;
  out.reserve(n);
  for (const Span& s : spans) out += s.Text;
  return out;
}

// Compares the pieces with the kept text in place, so an unchanged list allocates nothing. The
// returned reference shows the new text after a later join with other spans.
const std::string& spanCache::join(const std::vector<Span>& spans) {
  size_t at = 0;
  bool same = true;
  for (const Span& s : spans) {
    if (!same) break;
    // The length test comes first because compare throws when its start lies past the end of the
    // string.
    same = at + s.Text.size() <= text.size() && text.compare(at, s.Text.size(), s.Text) == 0;
    at += s.Text.size();
  }
  // Matching pieces may still be a mere prefix: against a kept "abcd", the spans "ab" and "c" stop
  // at 3 and the text is rebuilt.
  if (same && at == text.size()) return text;
  text = joinSpans(spans);
  return text;
}

void spanCache::update(const std::vector<Span>& spans) {
  bool matches = spans.size() == styles.size() && !key.empty();
  bool anyPaints = false;
  int64_t end = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Span& s = spans[i];
    end += base::RuneCount(s.Text);
    anyPaints = anyPaints || spanPaints(s);
    // After the first mismatch the comparison stops, but the loop runs on because paints depends
    // on all the spans.
    if (matches) matches = spanStyle(s, end) == styles[i];
  }
  // Set even when the styles match, since a new colour or underline does not show in them.
  paints = anyPaints;
  if (matches) return;
  styles = spanStyles(spans);
  key = styles.empty() ? std::string() : text::EncodeSpans(styles);
}

// Finds the first span that ends after the cluster: with ends 2 and 4, cluster 1 gives 0, cluster
// 2 gives 1 and cluster 4 gives -1.
int64_t spanPaint::at(int64_t cluster) const {
  if (!styles) return -1;
  auto it = std::upper_bound(styles->begin(), styles->end(), cluster,
                             [](int64_t c, const text::Span& s) { return c < s.End; });
  return it == styles->end() ? -1 : int64_t(it - styles->begin());
}

ui::Color spanPaint::color(int64_t i, ui::Color def) const {
  if (!spans || i < 0 || size_t(i) >= spans->size()) return def;
  const ui::Color& c = (*spans)[size_t(i)].Color;
  // Zero alpha means that the span sets no colour, so a span cannot ask for fully transparent
  // glyphs.
  return c.A != 0 ? c : def;
}

std::vector<spanPaint::run> spanPaint::runs(const text::Line& line) const {
  std::vector<run> out;
  constexpr float big = std::numeric_limits<float>::max();
  for (size_t i = 0; i < line.Glyphs.size(); ++i) {
    const text::Glyph& g = line.Glyphs[i];
    int64_t k = at(g.Cluster);
    // A run is a stretch of neighbouring glyphs from one span, in the line's glyph order; a span
    // whose glyphs are not adjacent there gets several runs. The extreme starting edges let the
    // first glyph set both sides.
    if (out.empty() || out.back().span != k) out.push_back({k, i, i, big, -big});
    run& r = out.back();
    r.end = i + 1;
    r.left = std::min(r.left, g.X);
    r.right = std::max(r.right, g.X + g.Advance);
  }
  return out;
}

void spanPaint::backgrounds(Painter& p, const text::Line& line, float x, float y) const {
  if (!spans) return;
  for (const run& r : runs(line)) {
    if (r.span < 0) continue;
    const Span& s = (*spans)[size_t(r.span)];
    if (s.Background.A == 0) continue;
    if (s.Radius > 0) {
      // A rounded background follows the glyph size and baseline shift instead of the line box. At
      // size 20 and radius 3 the side padding is min(4.4, 3) = 3, and the box reaches from 19.6
      // above the baseline to 6.8 below it.
      float sz = line.Glyphs[r.first].Size;
      float pad = std::min(0.22f * sz, s.Radius);
      p.Fill({x + r.left - pad, y + line.Baseline - s.BaselineShift - 0.98f * sz,
              (r.right - r.left) + 2 * pad, 1.32f * sz},
             s.Background, s.Radius);
    } else {
      // A square background fills the line's full height, so neighbouring runs of different sizes
      // get boxes of equal height.
      p.Fill({x + r.left, y + line.Y, r.right - r.left, line.Height}, s.Background);
    }
  }
}

void spanPaint::lines(Painter& p, const text::Layout* l, int64_t li, float x, float y,
                      const textStyle& st, ui::Color c) const {
  if (!spans || !l) return;
  for (const run& r : runs(l->Lines[size_t(li)])) {
    if (r.span < 0) continue;
    const Span& s = (*spans)[size_t(r.span)];
    decoration d;
    // Wavy and dotted lines are kinds of underline, so either flag turns the underline on by
    // itself.
    d.underline = s.Underline || s.WavyUnderline || s.DottedUnderline;
    d.wavy = s.WavyUnderline;
    d.dotted = s.DottedUnderline;
    d.strike = s.Strikethrough;
    if (!d.underline && !d.strike) continue;
    d.color = s.DecorationColor.A > 0 ? s.DecorationColor : st.decoColor;
    d.thickness = s.DecorationThickness > 0 ? s.DecorationThickness : st.decoThick;
    d.text = color(r.span, c);
    p.decorations(l, li, int64_t(r.first), int64_t(r.end), x, y, d);
  }
}

}  // namespace vexo::ui::detail

/*
 * Shapes, positions and paints the contents of a text field. A frame first calls layoutInput,
 * which builds the shown text with displayText, shapes it or reuses the layout held in the editor,
 * and sets the origin and scroll; paintInput then draws from that state. Colour and weight ranges
 * are kept in offsets of the stored text, and styleRanges carries them over to the shown text,
 * which also contains the composition. Weights go into the shaping parameters, while colours are
 * applied at painting. A field with an area is painted block by block, from layouts the area
 * supplies.
 */
#include "vexo/ui/fields/text_field_paint.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "vexo/base/utf8.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui::detail {

namespace {

bool sameColor(const Color& a, const Color& b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A && a.wide == b.wide;
}

// The ranges of the field that can touch offset a: sorted, apart, from the first that ends
// after a.
std::pair<const TextRange*, const TextRange*> inReach(editor& ed, int64_t a) {
  // The ranges are put in order on first use and flagged by apart. Code that changes them has to
  // clear the flag, or the search below runs over unsorted ranges.
  if (!ed.apart) {
    sortRanges(ed.ranges);
    ed.apart = true;
  }
  auto it = std::lower_bound(ed.ranges.begin(), ed.ranges.end(), a,
                             [](const TextRange& r, int64_t v) { return r.Start < v; });
  // As the ranges do not overlap, just the one before the search result can still reach past a:
  // with [0, 5) and [8, 12) and a = 3 the search finds the second, and this steps back to the
  // first.
  if (it != ed.ranges.begin() && (it - 1)->End > a) --it;
  return {ed.ranges.data() + (it - ed.ranges.begin()), ed.ranges.data() + ed.ranges.size()};
}

// The common builder of shaping and paint spans over [a, b).
struct styled {
  std::string key;
  std::vector<text::Span> spans;
  // Runs parallel to spans, one colour for each; alpha 0 stands for the field's own text colour.
  std::vector<Color> colors;
  bool weighted = false, colored = false;
};
// Turns the ranges within [a, b) into gapless spans that count from a. A composition adds its k
// runes at the caret p, so what lies behind p moves by k.
styled styleRanges(editor& ed, int64_t a, int64_t b, bool paint) {
  styled out;
  auto [from, to] = inReach(ed, a);
  if (!paint) {
    bool any = false;
    for (const TextRange* r = from; r != to && r->Start < b; r++)
      any = any || (r->Weight >= 1 && std::max(r->Start, a) < std::min(r->End, b));
    // Colour does not affect shaping, so without a weight in reach the key stays empty and a
    // change of colour alone needs no new layout.
    if (!any) return out;
  }
  int64_t p = -1, k = 0;
  if (!ed.compose.empty() && ed.sel.caret >= a && ed.sel.caret <= b) {
    p = ed.sel.caret;
    k = ed.composeRunes();
  }
  // End of the last span made. A span has no start of its own, so a gap must be filled with a
  // plain one before the next is added.
  int64_t made = 0;
  auto add = [&](int64_t end, int64_t weight, Color c) {
    text::Span s;
    s.End = end;
    s.Weight = weight;
    out.spans.push_back(s);
    out.colors.push_back(c);
    made = end;
  };
  for (const TextRange* r = from; r != to && r->Start < b; r++) {
    int64_t s = std::max(r->Start, a), e = std::min(r->End, b);
    if (s >= e) continue;
    out.weighted = out.weighted || r->Weight > 0;
    out.colored = out.colored || r->Color.A != 0;
    // The caret is inside the range, so the composition splits it. Range [2, 8) with p = 5 and k =
    // 3 gives plain up to 2, styled up to 5, plain up to 8 and styled up to 11.
    if (p >= 0 && s < p && p < e) {
      if (made < s - a) add(s - a, 0, {});
      add(p - a, r->Weight, r->Color);
      if (k > 0) add(p + k - a, 0, {});
      add(e + k - a, r->Weight, r->Color);
      continue;
    }
    // A range that starts at or after the caret moves as a whole; one that ends at the caret
    // stays, so the composition does not take its style.
    if (p >= 0 && p <= s) s += k;
    if (p >= 0 && p < e) e += k;
    if (made < s - a) add(s - a, 0, {});
    add(e - a, r->Weight, r->Color);
  }
  if (out.weighted) out.key = text::EncodeSpans(out.spans);
  return out;
}

}  // namespace

std::string displayText(const editor& ed) {
  std::string t = ed.String();
  if (!ed.compose.empty()) {
    size_t b = static_cast<size_t>(ed.buf.byteOf(ed.sel.caret));
    t.insert(b, ed.compose);
  }
  if (!ed.password) return t;
  std::string masked;
  int64_t n = base::RuneCount(t);
  // The bullet takes three bytes in UTF-8. There is one for each rune, so rune offsets mean the
  // same in the masked text as in the real one.
  masked.reserve(static_cast<size_t>(n) * 3);
  for (int64_t i = 0; i < n; i++) masked += "\u2022";
  std::fill(t.begin(), t.end(), '\0');
  return masked;
}

// Rewrites the ranges as sorted pieces that do not overlap. A weight of 700 on [0, 6) and a colour
// on [4, 10) become [0, 4) with the weight, [4, 6) with both and [6, 10) with the colour.
void sortRanges(std::vector<TextRange>& ranges) {
  std::vector<int64_t> points;
  for (const TextRange& r : ranges) {
    points.push_back(r.Start);
    points.push_back(r.End);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<TextRange> out;
  for (size_t i = 0; i + 1 < points.size(); i++) {
    int64_t p = points[i], q = points[i + 1];
    // The last given range that covers the segment wins, for colour and weight apart.
    bool covered = false;
    Color c;
    int weight = 0;
    for (const TextRange& r : ranges) {
      // Range ends are all cut points, so a range that covers p covers the whole segment up to q.
      if (r.Start > p || r.End <= p) continue;
      covered = true;
      // Alpha 0 and weight 0 mean "not given" and leave what an earlier range set.
      if (r.Color.A != 0) c = r.Color;
      if (r.Weight != 0) weight = r.Weight;
    }
    if (!covered) continue;
    // Neighbours that look the same are joined again, so cuts that changed nothing leave no extra
    // pieces.
    if (!out.empty() && out.back().End == p && sameColor(out.back().Color, c) &&
        out.back().Weight == weight) {
      out.back().End = q;
    } else {
      out.push_back(TextRange{p, q, c, weight});
    }
  }
  ranges = std::move(out);
}

std::string rangeKey(editor& ed, int64_t a, int64_t b) {
  if (ed.ranges.empty()) return {};
  return styleRanges(ed, a, b, false).key;
}

std::optional<rangePaint> rangeSpans(editor& ed, int64_t a, int64_t b) {
  if (ed.ranges.empty()) return std::nullopt;
  styled s = styleRanges(ed, a, b, true);
  if (!s.colored) return std::nullopt;
  return rangePaint{std::move(s.spans), std::move(s.colors)};
}

text::Params inputParams(editor& ed, text::Params p) {
  p.Text = displayText(ed);
  p.Spans = ed.password ? std::string() : rangeKey(ed, 0, ed.len());
  p.KeepSpaces = true;
  p.MaxLines = 0;
  // A single line is shaped without a width and scrolls instead. A change of box width therefore
  // leaves the parameters equal, and the held layout still fits.
  if (!ed.multiline) p.Width = 0;
  return p;
}

std::shared_ptr<const text::Layout> shapeField(editor& ed, const text::Params& p) {
  try {
    return ed.sys->Shape(p);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  text::Params empty = p;
  empty.Text.clear();
  empty.Spans.clear();
  std::shared_ptr<text::Layout> l = ed.sys->Shape(empty);
  l->Params = p;
  ed.note(fieldNotice::layoutNoMemory);
  return l;
}

std::shared_ptr<const text::Layout> shapeInput(editor& ed, const text::Params& p) {
  uint64_t gen = ed.sys->Generation();
  // Equal parameters are not enough: the layout is also dropped when the text system's generation
  // has moved on.
  if (ed.layout && ed.layout->Params == p && ed.layoutGeneration == gen) return ed.layout;
  ed.layout = shapeField(ed, p);
  ed.layoutGeneration = gen;
  ed.layoutVersion = ed.buf.version;
  ed.layoutCompose = ed.compose;
  ed.layoutPassword = ed.password;
  return ed.layout;
}

float inputHeight(editor& ed, const text::Params& p) {
  text::Params q = p;
  q.Width = 0;
  auto l = shapeInput(ed, inputParams(ed, q));
  return l->Lines.empty() ? 0 : l->Lines[0].Height;
}

void layoutInput(editor& ed, const text::Params& p, const inputBox& box) {
  ed.contentW = box.w;
  ed.originX = box.originX;
  ed.originY = box.originY;
  // An area does its own layout; it needs no more than the box values stored above.
  if (ed.area) return;
  text::Params q = p;
  q.Width = box.w;
  auto l = shapeInput(ed, inputParams(ed, q));
  float lineH = l->Lines.empty() ? 0 : l->Lines[0].Height;
  // Centres the line in the box; a line taller than the box stays at the top.
  ed.originY += std::max(0.0f, (box.h - lineH) / 2);
  float d = box.w - l->Width;
  // Alignment applies only when there is room to spare. Otherwise the position is left to scrollX.
  if (d > 0) {
    if (box.align == AlignCenter) {
      ed.originX += d / 2;
    } else if (box.rtl || box.align == AlignEnd) {
      ed.originX += d;
    }
  }
  // The extra 1 leaves room for the caret behind the last rune. With a text 250 wide in a box of
  // 200 the limit is 51, just what a caret at 250 needs to be in view.
  float limit = std::max(0.0f, l->Width - box.w + 1);
  if (box.focused) {
    // The caret is looked up in the shown text, where the composition shifts it.
    float c = l->Caret(ed.displayIndex(ed.sel.caret) + ed.composeCaret).X;
    // Scrolls no further than it takes to bring the caret back in, so the text rests while the
    // caret moves inside the box.
    if (c - ed.scrollX < 0) {
      ed.scrollX = c;
    } else if (c - ed.scrollX > box.w - 1) {
      ed.scrollX = c - box.w + 1;
    }
  } else {
    ed.scrollX = box.rtl ? limit : 0;
  }
  // Needed after a deletion too: the old scroll may lie beyond the end of the shorter text.
  ed.scrollX = std::clamp(ed.scrollX, 0.0f, limit);
}

blink caretBlink(std::chrono::nanoseconds t) {
  if (t < std::chrono::nanoseconds(0)) t = std::chrono::nanoseconds(0);
  // Once the blink frames stop the caret stays shown: the last painted phase might have been
  // the hidden one, and nothing would paint it again.
  if (t >= blinkFor) return {true, std::nullopt};
  // Even phases show the caret and odd ones hide it. At 2.5 phases the caret is shown, and the
  // next change is half a phase away.
  int64_t phase = t / blinkPhase;
  return {phase % 2 == 0, blinkPhase - t % blinkPhase};
}

// ============================================================================================
// Painting
// ============================================================================================

namespace {

// The composition underline: 1 high, 2 above the bottom of each rectangle of its runes.
void underline(Painter& p, const text::Layout& l, float x, float y, int64_t a, int64_t b,
               Color c) {
  std::vector<Rect> rs;
  l.AppendSelection(rs, a, b, false);
  for (const Rect& r : rs) p.Fill({x + r.X, y + r.Y + r.H - 2, r.W, 1}, c);
}

void selectionRects(Painter& p, const text::Layout& l, float x, float y, int64_t a, int64_t b,
                    bool continues, Color c) {
  std::vector<Rect> rs;
  l.AppendSelection(rs, a, b, continues);
  for (const Rect& r : rs) p.Fill({x + r.X, y + r.Y, r.W, r.H}, c);
}

void glyphs(Painter& p, const text::Layout& l, float x, float y, const fieldPaint& in,
            const std::optional<rangePaint>& spans) {
  // Range colours are looked up rune by rune, in a layout of one line: the first span that ends
  // after i decides, and runes behind the last span get the field's colour.
  if (spans && l.Lines.size() == 1) {
    p.TextLine(&l, x, y, [&](int64_t i) {
      for (size_t k = 0; k < spans->styles.size(); k++)
        if (i < spans->styles[k].End) return spans->colors[k].A ? spans->colors[k] : in.text;
      return in.text;
    });
    return;
  }
  p.textForeground(&l, x, y, in.text, in.style);
}

// Draws the caret at (x, top) when its blink phase shows it, and asks for the next phase.
void caret(Painter& p, const editor& ed, const fieldPaint& in, float x, float top, float h) {
  if (!caretDrawn(ed, in.focused)) return;
  blink b = caretBlink(in.sinceBlink);
  // Asked for before the return below: a hidden caret needs the next frame as well, or it would
  // not come back.
  if (b.next) p.After(*b.next);
  if (!b.shown) return;
  // Width and position are rounded to whole device pixels so the caret stays sharp, and the width
  // is at least one. At scale 1.5 a width of 1 becomes 2 pixels.
  float px = std::max(1.0f, std::round(ed.caretWidth * p.scale));
  float sx = std::round(x * p.scale) / p.scale;
  p.Fill({sx, top, px / p.scale, h}, in.caret);
}

void paintArea(Painter& p, editor& ed, const fieldPaint& in, float x, float y) {
  textArea& a = *ed.area;
  std::vector<text::Range> sel = ed.selectedRanges();
  int64_t blocks = a.blockCount(ed);
  // The second test guards against a visible range that reaches past the present number of blocks.
  for (int64_t j = a.first; j <= a.last && j < blocks; j++) {
    auto l = a.blockLayout(ed, j);
    // Subtracted as doubles before narrowing: far down a long text both values are large and a
    // float would lose the small difference.
    float ty = y + static_cast<float>(a.hs.top(j) - a.scroll);
    int64_t ps = a.blockStart(ed, j), pe = a.blockEnd(ed, j);
    // Only a paragraph's end has a newline to show selected past its last rune.
    bool ends = a.endsParagraph(ed, j);
    std::optional<rangePaint> spans = rangeSpans(ed, ps, pe);
    p.textBackgrounds(l.get(), x, ty, in.style);
    if (in.focused) {
      for (const text::Range& r : sel) {
        // A selection that starts exactly at pe passes here, since it may hold the newline; the
        // tests below drop those that merely touch the block's edge.
        if (r.Start >= r.End || r.Start > pe || r.End < ps) continue;
        if (r.End == ps && r.Start < ps) continue;
        if (!ends && r.Start == pe) continue;
        bool continues = r.End > pe && j + 1 < blocks;
        selectionRects(p, *l, x, ty, a.local(ed, j, std::max(r.Start, ps)),
                       a.local(ed, j, std::min(r.End, pe)), continues, in.selection);
      }
    }
    glyphs(p, *l, x, ty, in, spans);
    if (a.composesIn(ed, j))
      underline(p, *l, x, ty, ed.sel.caret - ps, ed.sel.caret + ed.composeRunes() - ps, in.text);
  }
  // The caret comes after the blocks, so no later background or selection covers it.
  text::CaretBox c = a.caretAt(ed, ed.sel.caret, ed.composeCaret);
  caret(p, ed, in, x + c.X, y + c.Top - static_cast<float>(a.scroll), c.Height);
}

}  // namespace

void paintInput(Painter& p, editor& ed, const fieldPaint& in) {
  // Without an area there is nothing to draw until layoutInput has made a layout.
  if (!ed.area && !ed.layout) return;
  Rect saved = p.clip;
  p.pushClip(in.padBox, {});
  if (placeholderShown(ed) && in.placeholderLayout) {
    // The placeholder takes its own horizontal offset, not originX and scrollX, which follow the
    // typed text.
    p.textForeground(in.placeholderLayout.get(), in.box.X + in.contentX, in.box.Y + ed.originY,
                     in.placeholder, in.style);
  }
  if (ed.area) {
    paintArea(p, ed, in, in.box.X + ed.originX, in.box.Y + ed.originY);
  } else {
    const text::Layout& l = *ed.layout;
    std::optional<rangePaint> spans;
    if (!ed.password) spans = rangeSpans(ed, 0, ed.len());
    float x = in.box.X + ed.originX - ed.scrollX, y = in.box.Y + ed.originY;
    // The order matters from here on: backgrounds, then selection, then glyphs, then the underline
    // and the caret on top.
    p.textBackgrounds(&l, x, y, in.style);
    if (in.focused) {
      int64_t k = ed.composeRunes();
      for (text::Range r : ed.selectedRanges()) {
        // Moves the selection into the shown text. With 2 to 5 selected and 3 runes composed, a
        // caret at 5 leaves it as it is, while a caret at 2 stretches it to 2 to 8.
        if (r.Start > ed.sel.caret) r.Start += k;
        if (r.End > ed.sel.caret) r.End += k;
        selectionRects(p, l, x, y, r.Start, r.End, false, in.selection);
      }
    }
    glyphs(p, l, x, y, in, spans);
    if (!ed.compose.empty())
      underline(p, l, x, y, ed.sel.caret, ed.sel.caret + ed.composeRunes(), in.text);
    text::CaretBox c = l.CaretAt({ed.sel.caret + ed.composeCaret, ed.sel.caretAffinity});
    caret(p, ed, in, x + c.X, y + c.Top, c.Height);
  }
  p.popClip();
  p.clip = saved;
}

}  // namespace vexo::ui::detail

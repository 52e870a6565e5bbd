// Painting of the editor view: block decorations, selection, text, attachments, list markers
// and task boxes, the composition underline, the caret and the scrollbar; list numbering.
//
// Index: paint · blocks · markers and numbers · attachments
#include <algorithm>
#include <array>

#include "vexo/base/utf8.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/richtext/view.h"
#include "vexo/ui/scrollbar.h"

namespace vexo::ui::richtext::detail {

// ---- paint ----

void view::paint(Painter& p, Rect r) {
  rect = r;
  // The floor of 1 keeps the wrap width and height positive when the view is smaller than its
  // padding.
  const float cw = std::max(1.0f, r.W - 2 * padX), ch = std::max(1.0f, r.H - 2 * padY);
  layout(cw, ch);
  const float ox = r.X + padX, oy = r.Y + padY;
  // A running composition hides the placeholder although the document is still empty. It takes the
  // first paragraph's font, so it looks like the text that will replace it.
  if (shown.Len() == 0 && compose.empty() && !opts.Placeholder.empty()) {
    ui::detail::shapeOptions o;
    o.width = cw;
    std::vector<ui::Span> spans{ui::Span{.Text = opts.Placeholder}};
    p.TextLayout(ui::detail::shapeTextAligned(*sys, opts.Placeholder, spans, o,
                                              paraFont(para(0).style)),
                 ox, oy, look.Muted);
  }
  // The anchor may lie after the caret when the selection was made backwards.
  const int64_t lo = std::min(selAnchor, caret), hi = std::max(selAnchor, caret);
  const int64_t cp = composePara();
  for (int64_t i = first; i <= last && i < count(); i++) {
    paraView& pv = paraLayout(i);
    const ParagraphStyle st = pv.style;
    // The paragraph's band starts here, while origin gives the place of its text inside the band.
    // Scroll is subtracted before the cast to float, so that large offsets in a long text are not
    // rounded first.
    const float top = oy + float(hs.top(i) - scroll);
    auto [px, py] = origin(i);
    const float x0 = ox + float(px), y0 = oy + float(py - scroll);
    paintBlock(p, i, ox, top, pv.h, cw, st);
    const int64_t ps = shown.paraStart(i), pe = ps + para(i).n;
    const int64_t lastUnit = int64_t(pv.units.size()) - 1;
    // Both comparisons include the ends, so an empty paragraph, or a selection that starts right
    // at a paragraph's end, still gets in and can show its line break. Without focus, just a
    // read-only view shows its selection.
    if (lo != hi && lo <= pe && hi >= ps && (focused || opts.ReadOnly)) {
      // Offsets go through units to positions in the layout. They are clamped to its last entry,
      // which stands for the end of the text, so units must not be empty.
      int64_t a = std::min(local(i, std::max(lo, ps)), lastUnit);
      int64_t b = std::min(local(i, std::min(hi, pe)), lastUnit);
      platform::TextRange rg{pv.units[size_t(a)], pv.units[size_t(b)]};
      for (const Rect& rc : pv.layout->SelectionRects({&rg, 1})) {
        p.Fill({x0 + rc.X, y0 + rc.Y, rc.W, rc.H}, look.Selection);
      }
      // The selection covers the line break after this paragraph, which has no glyph of its own,
      // so a strip is drawn where the text ends. At size 20 it is 7 wide.
      if (hi > pe && i < count() - 1) {
        Rect c = pv.layout->CaretAt({pv.units.back(), text::Upstream});
        p.Fill({x0 + c.X, y0 + c.Y, 0.35f * look.size, c.H}, look.Selection);
      }
    }
    // Block backgrounds and the selection are already down, so the text lies over them.
    p.TextLayout(pv.layout, x0, y0, look.Text);
    paintAttachments(p, i, x0, y0);
    paintMarker(p, i, st, x0, y0);
    if (cp == i) {
      // The composition is laid out at the caret, so it covers as many runes as compose has,
      // counted from there. The line is 1 high and starts 2 above the bottom: at 18 on a 20-high
      // line.
      int64_t a = std::min(local(i, caret), lastUnit);
      int64_t b = std::min(a + base::RuneCount(compose), lastUnit);
      platform::TextRange rg{pv.units[size_t(a)], pv.units[size_t(b)]};
      for (const Rect& rc : pv.layout->SelectionRects({&rg, 1})) {
        p.Fill({x0 + rc.X, y0 + rc.Y + rc.H - 2, rc.W, 1}, look.Text);
      }
    }
  }
  if (focused && !opts.ReadOnly && lo == hi) {
    auto e = p.Now() - blinkStart;
    // Once the blinking has stopped the caret stays shown, whatever phase it stopped in.
    bool on = e.count() < 0 || e >= kBlinkFor || (e / kBlinkPeriod) % 2 == 0;
    if (on) {
      caretBox cb = caretAt(caret, composeCaret, affinity);
      // At least one unit and at least one device pixel: at scale 0.5 the caret is 2 units wide,
      // at scale 2 it is 1.
      float w = std::max(1 / p.Scale(), 1.0f);
      p.Fill({ox + float(cb.x), oy + float(cb.y - scroll), w, cb.h}, look.Caret);
    }
  }
  if (inView || thumb) {
    // The top of the paragraph after the last one is the height of the whole text.
    ui::Scrollbar bar{r, false, viewH, float(hs.top(count())), float(scroll)};
    p.Scrollbar(bar, ScrollbarState{.Dragging = thumb});
  }
  moved();
}

// ---- blocks ----

void view::paintBlock(Painter& p, int64_t i, float x, float y, float h, float w,
                      const ParagraphStyle& st) {
  const float o = float(st.Indent) * look.indent;
  if (st.CodeBlock) {
    const float r = look.size * look.CodeBlockRadius;
    float top = y, bottom = y + h;
    // Next to another code paragraph the box reaches past its own band, so its rounded corners
    // fall outside the clip and the edges meet straight. The clip also keeps neighbours from
    // painting over each other.
    if (i > 0 && para(i - 1).style->CodeBlock) top -= 2 * r;
    if (i < count() - 1 && para(i + 1).style->CodeBlock) bottom += 2 * r;
    p.Clip({x + o, y, w - o, h}, 0,
           [&] { p.Fill({x + o, top, w - o, bottom - top}, look.CodeBlockBackground, r); });
  }
  if (st.Quote) {
    const float bw = look.QuoteBarWidth;
    // Within a quote the bar fills the whole band, paragraph spacing included, so the bars join.
    // The first one starts below that spacing, level with its text.
    if (i > 0 && para(i - 1).style->Quote) {
      p.Fill({x + o, y, bw, h}, look.QuoteBar, 0.5f * bw);
    } else {
      const float above = metrics(i).above;
      p.Fill({x + o, y + above, bw, h - above}, look.QuoteBar, 0.5f * bw);
    }
  }
}

// ---- markers and numbers ----

void view::paintMarker(Painter& p, int64_t i, const ParagraphStyle& st, float x0, float y0) {
  if (st.List == ListNone) return;
  // Takes the layout as it is, so paraLayout(i) must have run first, as it has in paint.
  paraView& pv = paras[size_t(i)];
  // The caret box at the start of the text gives the first line, so the marker stays there when
  // the paragraph wraps.
  const Rect c0 = pv.layout->CaretAt({0, text::Downstream});
  const ui::Font font = paraFont(st);
  const float fs = font.Size, indent = look.indent;
  if (st.List == ListTask) {
    const float b = 0.95f * fs;
    const float left = x0 - indent + (indent - b) * 0.5f - 0.1f * indent;
    const float top = y0 + c0.Y + (c0.H - b) * 0.5f;
    if (st.Checked) {
      p.Fill({left, top, b, b}, look.Checkbox, 0.25f * b);
      const std::array<Point, 3> tick{Point{left + 0.25f * b, top + 0.52f * b},
                                      Point{left + 0.43f * b, top + 0.7f * b},
                                      Point{left + 0.76f * b, top + 0.32f * b}};
      p.StrokePolyline(tick, std::max(1.5f, 0.12f * b), look.Checkmark);
    } else {
      p.Stroke({left, top, b, b}, look.Muted, 0.25f * b, 1.25f);
    }
    return;
  }
  std::string m = marker(i, st);
  if (m.empty()) return;
  // The shaped marker is kept with the paragraph and made again when its text changes, for example
  // when an item is added above.
  if (m != pv.marker || !pv.markerLayout) {
    pv.markerLayout = ui::detail::shapeTextAligned(*sys, m, {}, {}, font);
    pv.marker = std::move(m);
  }
  const float mw = pv.markerLayout->Size().first;
  // A bullet is centred in the gutter. A number ends a quarter indent before the text, so longer
  // numbers grow to the left.
  const float x = st.List == ListBullet ? x0 - 0.5f * indent - 0.5f * mw : x0 - mw - 0.25f * indent;
  p.TextLayout(pv.markerLayout, x, y0 + c0.Y, look.Marker);
}

std::string romanNumber(int64_t n) {
  // The numerals stop at 3999, as 4000 would need a fourth "m"; zero, negative and larger numbers
  // are written in digits.
  if (n < 1 || n > 3999) return std::to_string(n);
  // Must stay in falling order with the subtractive pairs in place, because the loop takes the
  // largest value that fits: 1994 gives m, cm, xc, iv.
  static const std::pair<int64_t, const char*> table[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& [v, s] : table) {
    while (n >= v) {
      out += s;
      n -= v;
    }
  }
  return out;
}

std::string view::marker(int64_t i, const ParagraphStyle& st) {
  // The looks repeat every three levels, so level 3 looks like level 0. The result indexes the
  // bullets, so Indent must not be negative.
  const int64_t level = st.Indent % 3;
  if (st.List == ListBullet) {
    static const char* const bullets[] = {"\u2022", "\u25E6", "\u25AA"};
    return bullets[level];
  }
  if (st.List != ListNumber) return {};
  int64_t n = listNumber(i);
  if (level == 0) return std::to_string(n) + ".";
  if (level == 2) return romanNumber(n) + ".";
  std::string letters;
  // Letters have no zero digit, hence the n - 1 in both steps. For 53 the first round gives "a"
  // and leaves 2, the second puts "b" in front: "ba".
  while (n > 0) {
    letters.insert(letters.begin(), char('a' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return letters + ".";
}

int64_t view::listNumber(int64_t i) {
  // The stored numbers hold for one text, and any other text empties them.
  if (!numbersOf.Same(shown)) {
    numbers.clear();
    numbersOf = shown;
  }
  // The numbered item at the same level that this one continues, or -1.
  auto previous = [&](int64_t k) -> int64_t {
    const int64_t level = para(k).style->Indent;
    // Deeper items are passed over. A shallower item, a paragraph outside a list, or another kind
    // of list at the same level ends the search, and numbering starts at 1.
    for (int64_t j = k - 1; j >= 0; j--) {
      const ParagraphStyle& st = para(j).style;
      if (st.List == ListNone || st.Indent < level) return -1;
      if (st.Indent > level) continue;
      return st.List == ListNumber ? j : -1;
    }
    return -1;
  };
  // Walks back to a known number without recursion: a list can be very long.
  std::vector<int64_t> chain;
  int64_t n = 0;
  for (int64_t k = i;;) {
    if (auto it = numbers.find(k); it != numbers.end()) {
      n = it->second;
      break;
    }
    chain.push_back(k);
    k = previous(k);
    if (k < 0) break;
  }
  // The chain runs from the asked item back to the first unknown one, so it is numbered in
  // reverse. For three new items, asking for the last gives the chain 2, 1, 0 and the numbers 1,
  // 2, 3. All are stored, so asking for the next item takes one step.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) numbers[*it] = ++n;
  return numbers[i];
}

// ---- attachments ----

void view::paintAttachments(Painter& p, int64_t i, float x0, float y0) {
  paraView& pv = paras[size_t(i)];
  std::vector<TextObject> objects = pv.layout->Objects();
  if (objects.empty()) return;
  const bool composed = composePara() == i;
  const int64_t c = caret - shown.paraStart(i), k = base::RuneCount(compose);
  for (const TextObject& obj : objects) {
    const int64_t r = pv.runeOfUnit(obj.Index);
    // Runes inside the composition are not in the document, so there are no attributes to look up
    // for them.
    if (composed && r >= c && r < c + k) continue;
    Attributes a = shown.AttributesAt(global(i, r));
    if (!a.Attachment) continue;
    const Attachment& at = *a.Attachment;
    const Rect rc{x0 + obj.Rect.X, y0 + obj.Rect.Y, obj.Rect.W, obj.Rect.H};
    // The first source that applies wins: the attachment's own Draw, then a bitmap, then an SVG,
    // and last a box with the name.
    if (at.Draw) {
      at.Draw(p, rc);
    } else if (auto* bm = dynamic_cast<Bitmap*>(at.Image.get())) {
      // A large picture is drawn from a level near its shown size, not from all its pixels.
      const float f = rc.W > 0 ? float(bm->w) / (rc.W * p.Scale()) : 1;
      p.Image(f > 1 && bm->img ? bm->smaller(f) : bm->img, rc, FitContain);
    } else if (auto svg = std::dynamic_pointer_cast<const SVG>(at.Image)) {
      p.Picture(svg, rc, FitContain);
    } else {
      p.Fill(rc, look.CodeBlockBackground, 4);
      p.Stroke(rc, look.border, 4, 1);
      if (at.Name.empty()) continue;
      ui::detail::shapeOptions o;
      o.width = std::max(rc.W - 8, 1.0f);
      std::vector<ui::Span> spans{ui::Span{.Text = at.Name}};
      auto l = ui::detail::shapeTextAligned(*sys, at.Name, spans, o,
                                            ui::Font{.Size = 0.85f * look.size});
      const float lh = l->Size().second;
      // A long name wraps and can be taller than the box, so it is clipped to it.
      p.Clip(rc, 4, [&] { p.TextLayout(l, rc.X + 4, rc.Y + (rc.H - lh) * 0.5f, look.Muted); });
    }
  }
}

}  // namespace vexo::ui::richtext::detail

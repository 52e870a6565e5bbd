/*
 * Paints one frame of the editor: layout fixes widths and heights, a time budget is spent on
 * measuring wrapped rows and on highlighting, and the scroll position is settled before the
 * visible lines are worked out. prepare then gathers in a paintFrame what those lines share, such
 * as matches, caret lines and the active guide, and the line painters read it row by row. Blocks
 * go first, then text clipped to the right of the gutter, then the gutter and scrollbars. Work
 * that did not fit the budget asks for another frame. Content positions become painter positions
 * by adding X or Y and taking off the scroll.
 */
#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/edit_internal.h"
#include "vexo/ui/editor/internal.h"
#include "vexo/ui/editor/selection.h"
#include "vexo/ui/path.h"

// Painting the text area. Sections: the frame; layout; the paint record; lines; guides and
// white space; small shapes.

namespace vexo::editor {

namespace {

// 4 ms a frame for measuring and highlighting together; at a new place it is a sixteenth, 250 µs.
constexpr int64_t kPaintBudgetNs = 4'000'000;
// A frame that shows another place (a jump, a scroll by more than the view) lays out and
// paints a screen of new lines: measuring and highlighting get this much of it, and colours
// that need more lexing come in the frames after.
constexpr int64_t kNewPlaceBudgetNs = kPaintBudgetNs / 16;
// The caret is shown for half a second, then hidden for as long.
constexpr int64_t kBlinkNs = 500'000'000;
// In bytes: a longer primary selection is not looked for elsewhere in the view.
constexpr size_t kOccurrenceMax = 200;
// Lines the active guide is followed in each direction, which bounds the cost in a very long
// block.
constexpr int64_t kGuideWalk = 2000;
// Lines looked at on each side of a blank line for one to take its indent from.
constexpr int64_t kBlankLook = 49;

// Back to the start of the UTF-8 sequence that holds the offset.
int64_t seqStart(std::string_view s, int64_t off) {
  // In "éa" offset 1 lies inside the two bytes of é and goes back to 0, while 2 stays. Offsets out
  // of range are first brought to the nearest end.
  off = std::clamp<int64_t>(off, 0, static_cast<int64_t>(s.size()));
  while (off > 0 && off < static_cast<int64_t>(s.size()) &&
         (static_cast<uint8_t>(s[static_cast<size_t>(off)]) & 0xC0) == 0x80) {
    off--;
  }
  return off;
}

// The neighbours of a..b must not be word characters; an end of s counts as a boundary, so a
// caller passing a cut piece of a line has to keep matches away from the cuts.
bool wholeWordAt(std::string_view s, size_t a, size_t b) {
  if (a > 0) {
    auto r = base::DecodeLastRune(s.substr(0, a));
    if (isWordRune(r.rune)) return false;
  }
  if (b < s.size() && isWordRune(base::DecodeRune(s.substr(b)).rune)) return false;
  return true;
}

}  // namespace

// Needs caretLines sorted, as prepare leaves them.
bool paintFrame::caretLine(int64_t n) const {
  return std::binary_search(caretLines.begin(), caretLines.end(), n);
}

std::vector<lineSpan> mergeSpans(std::vector<lineSpan> spans) {
  std::sort(spans.begin(), spans.end(),
            [](const lineSpan& a, const lineSpan& b) { return a.from < b.from; });
  size_t w = 0;
  for (size_t i = 0; i < spans.size(); i++) {
    if (w > 0 && spans[i].from <= spans[w - 1].to + 1) {
      spans[w - 1].to = std::max(spans[w - 1].to, spans[i].to);
    } else {
      spans[w++] = spans[i];
    }
  }
  spans.resize(w);
  return spans;
}

void squiggle(ui::Painter& p, float x, float y, float w, ui::Color c) {
  // Written this way round so that a NaN width is turned away too.
  if (!(w > 0)) return;
  ui::Path path;
  path.MoveTo(x, y);
  for (float h = 0; h < w; h += 2) {
    // Steps of two units go down and up in turn, and the last is cut at the width: for w = 5 the
    // points lie at 2, 4 and 5, below, above and below y.
    float o = static_cast<int64_t>(h / 2) % 2 == 1 ? -1.25f : 1.25f;
    path.LineTo(std::min(x + h + 2, x + w), y + o);
  }
  p.StrokePath(path, 1, c);
}

// --- The frame ----------------------------------------------------------------------------

void editor::paint(ui::Painter& p, float X, float Y, float W, float H) {
  frameNow = p.Now();
  r = {X, Y, W, H};
  // Comes before everything that asks for lines or rows: it sets the line height and the wrap
  // width they depend on.
  layout(W, H, p.Scale());
  bool wrapsDone = view.heights.wraps.complete();
  // Measuring rows and highlighting share one budget per frame: half of it each while both
  // have work, what measuring leaves to the highlighter.
  int64_t measured = 0;
  // shown still holds the lines of the frame before, since it is only updated further down. That
  // makes this a test for a jump.
  auto away = [this](int64_t n) { return n < shown[0] || n > shown[1]; };
  bool newPlace = away(anchorLine) ||
                  (reveal != revealNone && away(view.text.LineOf(std::clamp<int64_t>(primary().head, 0, view.text.Len()))));
  int64_t frameBudget = newPlace ? kNewPlaceBudgetNs : kPaintBudgetNs;
  if (!wrapsDone) {
    // Fit-content editors measure out of their window's share.
    detail::fitShare* share = o.fitContent ? &detail::fitShares() : nullptr;
    int64_t budget = frameBudget;
    // Halved when the lines down to about the bottom of the view still need highlighting: 2 ms of
    // the usual 4.
    if (!view.syntaxDoneTo(anchorLine + static_cast<int64_t>(H / std::max(view.lineHeight, 1.0f)) + 1)) budget /= 2;
    if (share) budget = std::min(share->remaining(), budget);
    if (budget > 0) {
      base::Clock::Time t0 = view.clock->Now();
      wrapsDone = view.measureWraps(anchorLine, budget);
      measured = (view.clock->Now() - t0).count();
      // The time really taken is charged, so that the next editor drawing on this share finds less
      // left.
      if (share) share->spent += measured;
    }
  }
  // After measuring, which may change how many rows a line takes, and before visibleLines reads
  // scrollY. With a shared scroll the position is not touched here.
  if (!o.sharedScroll) {
    restoreScroll();
    doReveal();
  }
  if (autoscroll()) p.AnimationFrame();
  ui::Rect V = p.Visible();
  // The visible bottom in the editor's own coordinates. An editor taller than its surroundings is
  // seen only in part, and the horizontal bar has to sit inside that part.
  float bottom = std::min(V.Y + V.H - Y, H);
  hbarY = std::max(bottom, 0.0f) - 10;
  paintFrame f;
  // The lines come from the part of the editor in view, not its full height: with its top 300
  // units above the visible area, the first line is looked up at scrollY + 300.
  auto [first, last] = visibleLines(std::max(V.Y - Y, 0.0f) + scrollY, bottom + scrollY);
  f.first = first;
  f.last = last;
  shown = {first, last};
  // Gets what measuring left, but at least half: 3 ms after 1 ms of measuring, and still 2 ms
  // after 3.5.
  bool syntaxDone = view.advanceSyntax(last + 1, std::max<int64_t>(frameBudget - measured, frameBudget / 2));
  // Cleared before painting and read after it, so it speaks of this frame alone.
  view.approx = false;
  bool findDone = !find.open || find.advance(*this, finder::kFrameBudgetNs);
  if (theme.Background.A != 0) p.Fill({X, Y, W, H}, theme.Background);
  // Needs f.first and f.last, and runs after find.advance so that the matches it copies are the
  // latest.
  prepare(f);
  if (focused) {
    int64_t elapsed = std::max<int64_t>(0, (frameNow - blinkStart).count());
    f.caretOn = (elapsed / kBlinkNs) % 2 == 0 || gesture.active;
    // Wakes at the next change of the blink: 1.2 s after blinkStart the caret is on and the next
    // frame is due in 0.3 s. During a gesture the caret stays on and needs no timer.
    if (!gesture.active) p.After(std::chrono::nanoseconds(kBlinkNs - elapsed % kBlinkNs));
  } else {
    // Without focus only a block cursor remains, which paintLine then draws as an outline.
    f.caretOn = o.cursorShape == CursorBlock;
  }
  // Outside the clip below, because a block spans the full width, gutter included.
  paintBlocks(p, f, X, Y, W);
  // Text scrolled sideways must not run into the gutter.
  p.Clip({X + gutterW, Y, W - gutterW, H}, 0, [&] {
    paintLines(p, f, X, Y, W);
    // A negative dropAt means there is no drop position to mark.
    if (dropAt < 0) return;
    auto [cr, ok] = caretRect(dropAt);
    if (!ok) return;
    ui::Color accent = p.Theme().Accent;
    float x = X + textX - scrollX + cr.X, y = Y + cr.Y - static_cast<float>(scrollY);
    p.Fill({x - 1, y, 2, cr.H}, accent, 1);
    p.Fill({x - 3, y - 2, 6, 6}, accent, 3);
  });
  paintGutter(p, f, X, Y, W, H);
  paintScrollbars(p, f, X, Y, W, H);
  // Any part that is approximate or unfinished brings another frame, so a large text fills in over
  // several without holding one up.
  if (view.approx || !wrapsDone || !syntaxDone || !findDone) p.AnimationFrame();
  view.endFrame();
  view.shaped.endFrame();
}

// --- Layout -------------------------------------------------------------------------------

void editor::layout(float W, float H, float scale) {
  // Comes first: the zoom and character width read below follow from the style set here.
  view.setStyle(tabSize(), o.lineHeight, scale, o.font);
  gutterW = gutterWidth();
  float zoom = view.opticalZoom(), cw = view.charWidth;
  textX = gutterW + (gutterW > 0 ? 4 : 8) * zoom;
  // Two characters of room for the sign, which paintLine puts one and a half characters left of
  // the text.
  if (o.signs) textX += 2 * cw;
  viewH = H;
  float reserve = o.fitContent ? 0 : 10 * zoom;
  // At zoom 1 with W = 400 and textX = 50 this leaves 336, or 42 columns of 8 units; a wrap column
  // of 40 would lower it to 320.
  float avail = W - textX - reserve - 4 * zoom;
  if (o.wrapColumn > 0) avail = std::min(avail, static_cast<float>(o.wrapColumn) * cw);
  bool on = wrapOn();
  // At least eight characters, so that a very narrow or even negative width still gives usable
  // rows.
  view.setWrap(on, std::max(avail, 8 * cw));
  // Wrapped rows fit the width, so a sideways scroll left from before would only hide their start.
  if (on) scrollX = 0;
  view.heights.setLines(view.lineCount());
  setHiddenLines();
  static const std::vector<block> none;
  auto* side = dynamic_cast<diffSide*>(o.decor);
  // An editor without a diffSide passes an empty list, which also drops blocks set earlier.
  view.heights.setBlocks(side ? side->blks : none);
}

// Lines are hidden by folds and by a diffSide. The two lists know nothing of each other and may
// overlap, so they are merged before use.
void editor::setHiddenLines() {
  auto* side = dynamic_cast<diffSide*>(o.decor);
  if (!side) {
    view.heights.setHidden(hiddenSpans());
    return;
  }
  std::vector<lineSpan> spans = hiddenSpans();
  spans.insert(spans.end(), side->hide.begin(), side->hide.end());
  view.heights.setHidden(mergeSpans(std::move(spans)));
}

// --- The paint record ---------------------------------------------------------------------

void editor::prepare(paintFrame& f) {
  const rope::Text& t = view.text;
  int64_t a = t.LineStart(f.first), b = t.LineEnd(f.last);
  // Matches found in another version of the text hold offsets that no longer fit and are not
  // shown.
  if (find.open && find.version == view.version) {
    const std::vector<findRange>& ms = find.matches;
    // Skips by binary search to the first match reaching the visible text, which relies on the
    // matches being in text order.
    auto it = std::lower_bound(ms.begin(), ms.end(), a, [](const findRange& m, int64_t v) { return m.end < v; });
    for (; it != ms.end() && it->start <= b; ++it) f.matches.push_back({it->start, it->end});
    if (std::optional<findRange> c = find.pastNow(view.version)) {
      // Stepping past a capped list selected it: it is the current one, though not listed.
      f.current = {c->start, c->end};
      if (c->end >= a && c->start <= b) f.matches.push_back(f.current);
    } else if (find.chosen) {
      // Selected past a list still being built: the current one before the list reaches it.
      f.current = {find.chosen->start, find.chosen->end};
      if (find.chosen->end >= a && find.chosen->start <= b) f.matches.push_back(f.current);
    } else if (!ms.empty()) {
      // A list being built may not have reached the index kept from the one before.
      const findRange& c = ms[std::min(static_cast<size_t>(std::max<int64_t>(find.current, 0)), ms.size() - 1)];
      f.current = {c.start, c.end};
    }
  }
  for (const TextBackground& bg : o.textBgs) {
    // Keeps pointers into the options rather than copies; f lives for one paint only.
    if (bg.Start < bg.End && bg.End > a && bg.Start < b && bg.Color.A != 0) f.textBgs.push_back(&bg);
  }
  const sel& p = primary();
  // Other occurrences are marked only for a short, non-blank primary selection within one line.
  if (!p.empty() && p.end() - p.start() <= static_cast<int64_t>(kOccurrenceMax) &&
      t.LineOf(p.start()) == t.LineOf(p.end())) {
    std::string s = t.Slice(p.start(), p.end());
    if (!blankLine(s)) f.occurrence = std::move(s);
  }
  // Brackets are matched for a lone caret, not for a selection or several carets.
  if (sels.size() == 1 && sels[0].empty()) {
    BracketMatcher::Pair b = enclosingBrackets(sels[0].head);
    f.bracketsFound = b.Found;
    f.brackets = {b.Open, b.Close};
  }
  f.caretLines.reserve(sels.size());
  for (const sel& s : sels) f.caretLines.push_back(t.LineOf(s.head));
  // caretLine searches this list by halves, so it has to be sorted; several carets on one line
  // leave one entry.
  std::sort(f.caretLines.begin(), f.caretLines.end());
  f.caretLines.erase(std::unique(f.caretLines.begin(), f.caretLines.end()), f.caretLines.end());
  // -1 means no active guide, and stays when there are several selections or the caret's line has
  // no indent.
  f.guideLevel = -1;
  if (o.indentGuides && sels.size() == 1) activeGuide(f, t.LineOf(p.head));
}

namespace {

// As much of a line as decides whether it is blank and how far it is indented: the line, or
// a start of it, ending on whole characters, that holds a character other than a blank. A
// line of megabytes is not read to its end for its indent.
std::string lineHead(const rope::Text& t, int64_t line) {
  int64_t start = t.LineStart(line), end = t.LineEnd(line);
  // Tries 256 bytes, then 4096, then 65536 and so on; a line no longer than the next size is read
  // whole after the loop.
  for (int64_t n = 256; end - start > n; n *= 16) {
    std::string s = t.Slice(start, start + n);
    size_t k = s.size(), back = 0;
    while (back < 3 && (static_cast<unsigned char>(s[k - 1 - back]) & 0xC0) == 0x80) back++;
    // A last character cut short is dropped (so is an invalid one: reading on decides then).
    base::DecodedRune r = base::DecodeRune(std::string_view(s).substr(k - 1 - back));
    // Kept only if the last character decodes to exactly the bytes counted back: a piece ending in
    // the first byte of é loses that byte, one ending in a whole é keeps it.
    if (r.rune == base::kRuneError || static_cast<size_t>(r.size) != back + 1) s.resize(k - 1 - back);
    if (!blankLine(s)) return s;
  }
  return t.Slice(start, end);
}

}  // namespace

// A blank line takes the larger indent of the nearest non-blank lines above and below, so that
// guides run through gaps in a block. With 4 above and 8 below it gives 8; with none in reach it
// gives 0.
int64_t editor::lineIndent(int64_t line) {
  int64_t tab = view.tabSize;
  auto indentOf = [tab](std::string_view s) { return visualWidth(s, tab); };
  const rope::Text& t = view.text;
  std::string s = lineHead(t, line);
  if (!blankLine(s)) return indentOf(s);
  int64_t up = 0, down = 0;
  for (int64_t n = line - 1; n >= std::max<int64_t>(0, line - kBlankLook); n--) {
    std::string l = lineHead(t, n);
    if (!blankLine(l)) {
      up = indentOf(l);
      break;
    }
  }
  for (int64_t n = line + 1; n <= std::min(t.LineCount() - 1, line + kBlankLook); n++) {
    std::string l = lineHead(t, n);
    if (!blankLine(l)) {
      down = indentOf(l);
      break;
    }
  }
  return std::max(up, down);
}

// Finds the innermost guide of the caret's line and the run of lines around it that the guide
// passes through.
void editor::activeGuide(paintFrame& f, int64_t line) {
  int64_t i = lineIndent(line);
  if (i < 1) return;
  // An indent of 8 with tabs of 4 gives level 1, the guide at column 4. The run then extends over
  // neighbouring lines indented by more than 4.
  int64_t tab = view.tabSize, level = (i - 1) / tab;
  int64_t from = line, to = line;
  for (int64_t k = 0; k < kGuideWalk && from > 0 && lineIndent(from - 1) > level * tab; k++) from--;
  int64_t last = view.lineCount() - 1;
  for (int64_t k = 0; k < kGuideWalk && to < last && lineIndent(to + 1) > level * tab; k++) to++;
  f.guideLevel = level;
  f.guideFrom = from;
  f.guideTo = to;
}

// --- Lines --------------------------------------------------------------------------------

void editor::paintLines(ui::Painter& p, paintFrame& f, float X, float Y, float W) {
  // The placeholder stands in for an empty text; the loop below still runs, so the caret is
  // painted over it.
  if (view.text.Len() == 0 && !o.placeholder.empty()) {
    auto l = view.shaped.get(*view.sys, o.placeholder, view.style);
    view.paintText(p, *l, textX + X - scrollX, Y - static_cast<float>(scrollY), theme.LineNumber);
  }
  for (int64_t n = f.first; n <= f.last; n++) {
    lineGeometry g = view.heights.geometry(n);
    if (g.hidden) continue;
    paintLine(p, f, n, g, X, Y, W);
  }
}

void editor::paintBlocks(ui::Painter& p, const paintFrame& f, float X, float Y, float W) {
  if (!o.decor || view.heights.blocks.empty()) return;
  ui::Rect V = p.Visible();
  // Separators sit on hidden lines, so the line after the last visible one may hold one.
  int64_t last = std::min(f.last + 1, view.lineCount() - 1);
  for (int64_t n = f.first; n <= last; n++) {
    lineGeometry g = view.heights.geometry(n);
    auto [above, below] = view.heights.blocksOf(n);
    auto each = [&](const std::vector<block>& list, double y) {
      for (const block& b : list) {
        float top = Y + static_cast<float>(y - scrollY);
        // Advanced before the visibility test, so that blocks after a skipped one keep their
        // place. The block's own top is recovered by subtracting the height again.
        y += b.height;
        if (top > V.Y + V.H || V.Y > top + b.height) continue;
        o.decor->paintBlock(p, *this, b, {X, top, W, b.height}, y - b.height);
      }
    };
    each(above, g.top);
    each(below, g.textBottom);
  }
}

// Paints the visible rows of one line in layers: backgrounds, matches, occurrences and selections
// lie under the text; white space marks, squiggles, the fold mark and carets over it. G is the x
// where the text starts and D the top of the row.
void editor::paintLine(ui::Painter& p, paintFrame& f, int64_t n, const lineGeometry& g,
                       float X, float Y, float W) {
  lineLayout& l = view.line(n);
  ui::Rect V = p.Visible();
  float lh = view.lineHeight, cw = view.charWidth;
  int64_t start = l.start, len = l.have();
  // Back to the start of the character at a text offset; a windowed line asks the text.
  auto charStart = [&](int64_t off) {
    if (!l.windowed) return seqStart(l.text, off);
    off = std::clamp<int64_t>(off, 0, len);
    while (off > 0 && off < len && (view.text.ByteAt(start + off) & 0xC0) == 0x80) off--;
    return off;
  };
  // Set when a selection reaches this line, its ends included; the active line's background then
  // gives way to it.
  bool touched = false;
  for (const sel& s : sels) {
    if (!s.empty() && s.start() <= start + len && s.end() >= start) {
      touched = true;
      break;
    }
  }
  view.colorsOf(l, f.runs);
  lineLook look;
  std::vector<Range> words;
  if (o.decor) {
    look = o.decor->lineStyle(n);
    words = o.decor->words(n);
  }
  auto* side = dynamic_cast<diffSide*>(o.decor);
  bool folded = startsFold(n);
  ui::Color selColor = focused ? theme.Selection : theme.InactiveSelection;
  float G = textX + X - scrollX;
  float top = static_cast<float>(g.textTop - scrollY) + Y;
  // A long line lays out its rows down to the visible ones only.
  view.moreRows(l, static_cast<int64_t>(std::max(0.0f, (V.Y + V.H - top) / lh)) + 1, -1);
  // A partial line's last row is not its real end, so what belongs after the end, such as the fold
  // mark, waits until all rows are there.
  bool whole = !l.partial;
  // The rows above the view are skipped by arithmetic: a line of a million rows is painted
  // in a few.
  double above = std::floor((static_cast<double>(V.Y) - top) / lh) - 2;
  // With rows of 20 units and the line's top 10,000 above the view, painting starts at row 498:
  // 500 rows are out of view, less two as a margin.
  size_t from = above > 0 ? static_cast<size_t>(std::min(above, static_cast<double>(l.rows.size()))) : 0;
  for (size_t k = from; k < l.rows.size(); k++) {
    rowLayout& row = l.rows[k];
    float D = top + static_cast<float>(k) * lh;
    if (D > V.Y + V.H) break;
    if (V.Y > D + lh) continue;
    ui::Rect band{X + gutterW, D, W - gutterW, lh};
    if (look.bg.A != 0) p.Fill(band, look.bg);
    for (const LineBackground& bg : o.backgrounds) {
      if (bg.First <= n && n <= bg.Last && bg.Color.A != 0) p.Fill(band, bg.Color);
    }
    if (o.activeLine && !o.decor && !touched && f.caretLine(n)) p.Fill(band, theme.ActiveLine);
    for (const TextBackground* bg : f.textBgs) {
      if (bg->End <= start || bg->Start > start + len) continue;
      // These offsets come from the options and may fall inside a character, hence charStart.
      int64_t a = charStart(bg->Start - start), b = charStart(bg->End - start);
      fillRange(p, f, l, row, l.toDisp(a, false), l.toDisp(b, false), G, D, 0, bg->Color);
    }
    for (const Range& w : words) {
      // Word ranges count from the start of the line, unlike the matches and selections, which
      // count from the start of the text.
      int64_t a = std::clamp<int64_t>(w.Start, 0, len), b = std::clamp<int64_t>(w.End, 0, len);
      fillRange(p, f, l, row, l.toDisp(a, false), l.toDisp(b, true), G, D, 3,
                look.bar.A != 0 ? look.bar.Alpha(0.22f) : theme.Occurrence);
    }
    for (const Range& m : f.matches) {
      if (m.End < start || m.Start > start + len) continue;
      // A match may begin or end on another line; only its part on this one is filled.
      int64_t a = std::max<int64_t>(m.Start - start, 0), b = std::min(len, m.End - start);
      fillRange(p, f, l, row, l.toDisp(a, false), l.toDisp(b, true), G, D, 2,
                m == f.current ? theme.CurrentMatch : theme.Match);
    }
    if (!f.occurrence.empty()) paintOccurrences(p, f, l, row, G, D);
    for (const sel& s : sels) {
      if (s.empty() || s.end() < start || s.start() > start + len) continue;
      int64_t a = std::max<int64_t>(s.start() - start, 0), b = std::min(len, s.end() - start);
      fillRange(p, f, l, row, l.toDisp(a, false), l.toDisp(b, true), G, D, 0, selColor);
      // A selection going on past the line gets a strip of 0.6 characters after the last row,
      // which shows the line break as selected, on empty lines too.
      if (s.end() > start + len && whole && k + 1 == l.rows.size()) {
        p.Fill({G + row.indent + row.width, D, 0.6f * cw, lh}, selColor);
      }
    }
    if (f.bracketsFound) {
      for (const Range& br : f.brackets) {
        if (br.Start < start || br.Start >= start + len) continue;
        f.rects.clear();
        view.rangeRects(l, row, l.toDisp(br.Start - start, false),
                        l.toDisp(std::min(br.End - start, len), false), f.rects);
        for (const ui::Rect& rc : f.rects) {
          p.Stroke({G + rc.X, D + 1, rc.W, lh - 2}, theme.MatchingBracket, 2, 1);
        }
      }
    }
    if (k == 0 && o.indentGuides) paintGuides(p, f, n, static_cast<int64_t>(l.rows.size()), G, D);
    if (k == 0 && o.signs && side && !look.sign.empty()) {
      side->paintSign(p, *this, look.sign, textX + X - 1.5f * cw, D, look.number);
    }
    view.paintRow(p, l, row, f.runs, nullptr, G, D);
    paintWhitespace(p, l, row, G, D);
    for (const Diagnostic& d : diags) {
      if (d.End < start || start + len < d.Start) continue;
      int64_t from = std::max<int64_t>(d.Start - start, 0);
      // An empty diagnostic is widened by a byte to be seen: at 20 in a line starting at 18 with
      // five bytes, it covers 2..3 of the line.
      int64_t to = std::max(from, std::min(len, std::max(d.End, d.Start + 1) - start));
      ui::Color c = theme.SeverityColor(d.Severity);
      // An empty line has no text to underline, so the squiggle takes one character's width.
      if (len == 0 && from == to) {
        squiggle(p, G + row.indent, D + lh - 2.5f, cw, c);
        continue;
      }
      f.rects.clear();
      view.rangeRects(l, row, l.toDisp(from, false), l.toDisp(to, true), f.rects, V.X - G - 64,
                      V.X + V.W - G + 64);
      for (const ui::Rect& rc : f.rects) squiggle(p, G + rc.X, D + lh - 2.5f, rc.W, c);
    }
    if (folded && whole && k + 1 == l.rows.size()) {
      float bx = G + row.indent + row.width + 4, bw = 3 * cw + 8;
      p.Fill({bx, D + 3, bw, lh - 6}, theme.Occurrence, 4);
      auto dots = view.shaped.get(*view.sys, "\u22EF", view.style);
      view.paintText(p, *dots, bx + (bw - dots->Width) * 0.5f, D, theme.LineNumber);
    }
    if (!f.caretOn) continue;
    for (const sel& s : sels) {
      if (s.head < start || s.head > start + len) continue;
      int64_t d = l.toDisp(s.head - start, true);
      // The caret lies beyond the rows laid out so far, and the last of them must not claim it.
      if (!whole && d >= l.rows.back().to) continue;
      // A row's end belongs to it for a caret that selected up to there. Rows of a long
      // line number hundreds of thousands: searched, not walked.
      auto it = s.anchor < s.head
                    ? std::lower_bound(l.rows.begin(), l.rows.end(), d,
                                       [](const rowLayout& r, int64_t v) { return r.to < v; })
                    : std::upper_bound(l.rows.begin(), l.rows.end(), d,
                                       [](int64_t v, const rowLayout& r) { return v < r.to; });
      // With rows 0..10 and 10..20, a caret at 10 sits at the end of the first if its anchor is
      // before it, else at the start of the second. At 20, the end of the line, the search may run
      // off the list and the last row takes it.
      size_t at = it == l.rows.end() ? l.rows.size() - 1 : static_cast<size_t>(it - l.rows.begin());
      if (at != k) continue;
      float x = G + view.xOf(l, row, d);
      if (o.cursorShape == CursorBlock) {
        float w = caretWidth(l, row, s.head, x - G);
        if (focused) {
          p.Fill({x, D, w, lh}, theme.Cursor.Alpha(0.4f));
        } else {
          p.Stroke({x, D, w, lh}, theme.Cursor, 0, 1);
        }
      } else if (o.cursorShape == CursorUnderline) {
        p.Fill({x, D + lh - 2, caretWidth(l, row, s.head, x - G), 2}, theme.Cursor);
      } else {
        p.Fill({x - 1, D, 2, lh}, theme.Cursor);
      }
    }
  }
}

// The width of the character right of the caret, for block and underline cursors; x is relative to
// the text's left edge, as xOf gives it.
float editor::caretWidth(lineLayout& l, rowLayout& row, int64_t head, float x) {
  // Cut at the line's end, so that a caret there does not take the line break for a character and
  // gets the plain character width.
  int64_t end = std::min(graphemeRight(view.text, head), l.start + l.have());
  if (head < end) {
    int64_t d = l.toDisp(end - l.start, false);
    // A character reaching into the next row, or one whose width does not come out positive, falls
    // back to the plain width too.
    if (d <= row.to) {
      float w = view.xOf(l, row, d) - x;
      if (w > 0) return w;
    }
  }
  return view.charWidth;
}

// The part of a row in view as offsets within the line, with 64 units to spare on either side.
// Whole pieces are taken, so it may reach further than the view; a row with nothing in view gives
// 0, 0.
std::pair<int64_t, int64_t> editor::textInView(ui::Painter& p, lineLayout& l, const rowLayout& row,
                                              float x) {
  ui::Rect V = p.Visible();
  float o = x + row.indent;
  auto [i, j] = view.piecesIn(row, V.X - 64 - o, V.X + V.W + 64 - o);
  if (i >= j) return {0, 0};
  return {l.fromDisp(row.pieces[i].from), l.fromDisp(row.pieces[j - 1].to)};
}

void editor::paintOccurrences(ui::Painter& p, paintFrame& f, lineLayout& l, rowLayout& row,
                              float x, float y) {
  // Only the row's text in view is searched, with room for a match and its neighbours on
  // either side: a line may be a hundred megabytes, and wrapped into thousands of rows.
  auto [a, b] = textInView(p, l, row, x);
  if (a >= b) return;
  const std::string& occ = f.occurrence;
  int64_t len = l.have(), n = static_cast<int64_t>(occ.size());
  // Four bytes are the longest UTF-8 sequence, so a match starting in view keeps a whole neighbour
  // on each side. For a = 1000 and a match of 3 bytes the search begins at 993.
  int64_t lo = std::max<int64_t>(0, a - n - 4), hi = std::min(len, b + n + 4);
  std::string s(l.windowed ? view.dispText(l, lo, hi)
                           : std::string_view(l.text).substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
  // An occurrence starting with a word character is marked only as a whole word; one starting with
  // a sign is marked wherever it stands.
  bool word = isWordRune(base::DecodeRune(occ).rune);
  for (size_t at = s.find(occ); at != std::string::npos; at = s.find(occ, at + occ.size())) {
    size_t end = at + occ.size();
    // Too near a cut edge to see its neighbour: out of view anyway.
    if ((lo > 0 && at < 4) || (hi < len && end + 4 > s.size())) continue;
    if (word && !wholeWordAt(s, at, end)) continue;
    fillRange(p, f, l, row, l.toDisp(lo + static_cast<int64_t>(at), false),
              l.toDisp(lo + static_cast<int64_t>(end), true), x, y, 2, theme.Occurrence);
  }
}

// Fills the part of a display range that falls in this row and near the view. f.rects serves as
// scratch space and is overwritten by each call, so a caller must not be walking it at the time.
void editor::fillRange(ui::Painter& p, paintFrame& f, lineLayout& l, rowLayout& row,
                       int64_t from, int64_t to, float x, float y, float radius, ui::Color c) {
  if (from >= to) return;
  f.rects.clear();
  ui::Rect V = p.Visible();
  view.rangeRects(l, row, from, to, f.rects, V.X - x - 64, V.X + V.W - x + 64);
  f.rects = mergeRects(std::move(f.rects));
  for (const ui::Rect& rc : f.rects) p.Fill({x + rc.X, y, rc.W, view.lineHeight}, c, radius);
}

// --- Guides and white space ---------------------------------------------------------------

void editor::paintGuides(ui::Painter& p, const paintFrame& f, int64_t line, int64_t rows,
                         float x, float y) {
  float h = static_cast<float>(rows) * view.lineHeight, cw = view.charWidth;
  int64_t tab = view.tabSize, indent = lineIndent(line);
  // The run found by activeGuide includes both its ends.
  bool active = f.guideLevel >= 0 && f.guideFrom <= line && line <= f.guideTo;
  // An indent of 8 with tabs of 4 gives guides at columns 0 and 4, and none at 8, where the text
  // begins.
  for (int64_t i = 0; i * tab < indent; i++) {
    ui::Color c = active && i == f.guideLevel ? theme.ActiveIndentGuide : theme.IndentGuide;
    // Rounded to whole units, so that a guide one unit wide is not spread over two.
    p.Fill({std::round(x + static_cast<float>(i * tab) * cw), y, 1, h}, c);
  }
  if (!o.wrapGuides) return;
  for (int64_t c : *o.wrapGuides) {
    p.Fill({std::round(x + static_cast<float>(c) * cw), y, 1, h}, theme.WrapGuide);
  }
}

void editor::paintWhitespace(ui::Painter& p, lineLayout& l, rowLayout& row, float x, float y) {
  Whitespace mode = o.whitespace;
  // Any other mode draws nothing, and leaves before the text is fetched.
  if (mode != WhitespaceSelection && mode != WhitespaceAll && mode != WhitespaceTrailing &&
      mode != WhitespaceBoundary) {
    return;
  }
  int64_t len = l.have();
  int64_t from = l.fromDisp(row.from), to = l.fromDisp(row.to);
  // Only what is in view, and the characters either side of it.
  auto [va, vb] = textInView(p, l, row, x);
  from = std::max(from, va);
  to = std::min(to, vb);
  if (from > to) return;
  // One byte before and one after the range walked below, for the look at neighbours: with 10..20
  // the piece holds 9 up to 21, the loop ends at 20 and may still read 21.
  int64_t lo = std::max<int64_t>(0, from - 1), hi = std::min(len, to + 2);
  std::string s(l.windowed ? view.dispText(l, lo, hi)
                           : std::string_view(l.text).substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
  // Takes offsets within the line, valid from lo up to but not including hi.
  auto ch = [&](int64_t i) { return s[static_cast<size_t>(i - lo)]; };
  auto blank = [&](int64_t i) { return ch(i) == ' ' || ch(i) == '\t'; };
  auto inSel = [&](int64_t i) {
    int64_t off = l.start + i;
    return std::any_of(sels.begin(), sels.end(), [off](const sel& q) {
      return !q.empty() && q.start() <= off && off < q.end();
    });
  };
  if (mode == WhitespaceSelection) {
    // Leaves early when no selection touches this row, before testing each blank against every
    // selection.
    bool any = std::any_of(sels.begin(), sels.end(), [&](const sel& q) {
      return !q.empty() && q.start() < l.start + to && q.end() > l.start + from;
    });
    if (!any) return;
  }
  int64_t scan = 0;
  // scan becomes the offset where the line's trailing blanks begin. A windowed line does not hold
  // all its text, so it is walked back from the end through the rope.
  if (mode == WhitespaceTrailing) {
    if (l.windowed) {
      scan = len;
      while (scan > 0 && (view.text.ByteAt(l.start + scan - 1) == ' ' || view.text.ByteAt(l.start + scan - 1) == '\t')) scan--;
    } else {
      scan = static_cast<int64_t>(trimRight(l.text).size());
    }
  }
  float m = y + view.lineHeight * 0.5f, cw = view.charWidth;
  for (int64_t i = std::max(scan, from); i < std::min(len, to + 1); i++) {
    if (!blank(i)) continue;
    if (mode == WhitespaceSelection && !inSel(i)) continue;
    // A single space between two other characters is left unmarked: "a b" shows nothing, "a  b"
    // shows both. Tabs and blanks at either end of the line are still shown.
    if (mode == WhitespaceBoundary && ch(i) == ' ' && i > 0 && i + 1 < len &&
        !blank(i - 1) && !blank(i + 1)) {
      continue;
    }
    int64_t d = l.toDisp(i, false), dn = l.toDisp(i + 1, false);
    // The range walked goes one past the row, and that character may belong to the next row.
    if (d < row.from || d >= row.to) continue;
    float x1 = x + view.xOf(l, row, d), x2 = x + view.xOf(l, row, std::min(dn, row.to));
    if (ch(i) == ' ') {
      p.Fill({(x1 + x2) / 2 - 1, m - 1, 2, 2}, theme.Whitespace, 1);
      continue;
    }
    // The arrow stops after two characters or two units before the tab's end: a tab 32 units wide
    // with characters of 8 gets one of 16, a tab of 8 gets one of 4.
    float e = x1 + 2 + std::min(x2 - x1 - 4, 2 * cw);
    ui::Path arrow;
    arrow.MoveTo(x1 + 2, m).LineTo(e, m).MoveTo(e - 3, m - 3).LineTo(e, m).LineTo(e - 3, m + 3);
    p.StrokePath(arrow, 1, theme.Whitespace);
  }
}

}  // namespace vexo::editor

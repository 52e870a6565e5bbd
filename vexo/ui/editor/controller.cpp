/*
 * Binds an editor to a Buffer and keeps the positions it holds valid while the text changes. sync
 * pulls pending change lists through the view and onChanges moves selections, folds, diagnostics
 * and the scroll anchor through each one, while the selection history is left as it is and its
 * offset maps pile up in replayed. setSels replaces the selections and pushes the old ones,
 * takeSels maps a history entry forward when it is wanted. Geometry, vertical motion and reveal
 * then read the moved state through the view's line layouts and heights. init has to come first:
 * primary and the code resting on it need at least one selection.
 */
#include "vexo/ui/editor/controller.h"

#include <algorithm>
#include <cmath>

#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/offsetmap.h"

// Sections: binding; catching up; selections; folds; caret geometry and motion; scrolling
// and reveal; gutter and small queries.

namespace vexo::editor {

// --- Binding ------------------------------------------------------------------------------

void editor::init(std::shared_ptr<Buffer> b, const ui::Theme& ui, const options& opts) {
  o = opts;
  theme = resolve(o.theme.get(), ui);
  view.setTheme(&theme);
  view.readOnly = o.readOnly;
  // Runs while the view still holds the old Buffer: once setBuffer has replaced it, the two could
  // no longer be told apart. A first binding has no old Buffer and skips the reset.
  if (view.buf && view.buf != b) resetForBuffer();
  view.setBuffer(std::move(b));
  // A goal of -1 means that no column is remembered yet. Id 0 is taken here, so the next selection
  // gets 1.
  if (sels.empty()) {
    sels.push_back({0, 0, -1, 0});
    nextID = 1;
    blinkStart = frameNow;
    hover.asked = -1;
  }
  if (view.lineHeight == 0) view.setStyle(tabSize(), o.lineHeight, 1, o.font);
}

const Language* editor::language() const { return view.buf ? view.buf->Language().get() : nullptr; }

int64_t editor::tabSize() const {
  // The option wins, then the language's size if it is positive, then 4.
  if (o.tabSize > 0) return o.tabSize;
  const Language* l = language();
  return l && l->TabSize > 0 ? l->TabSize : 4;
}

bool editor::hardTabs() const {
  // Indent style 1 forces spaces and 2 forces tabs; any other value leaves the choice to the
  // language, and without a language the answer is spaces.
  if (o.indent == 1) return false;
  if (o.indent == 2) return true;
  const Language* l = language();
  return l && l->HardTabs;
}

std::string editor::wordChars() const {
  const Language* l = language();
  return l ? l->WordChars : "";
}


// Drops what refers to offsets or lines of the previous text. nextID and changeCount run on
// instead of restarting, so the new caret gets a fresh id; the emptied history leaves no entry
// that an old count could mislead.
void editor::resetForBuffer() {
  sels.assign(1, {0, 0, -1, nextID++});
  selUndo.clear();
  selRedo.clear();
  replayed.clear();
  spanShut = true;
  folds.clear();
  find.scope.clear();
  find.scopeTaken = false;
  find.stale = true;
  autoclosed.clear();
  marked.clear();
  markedActive = false;
  diags.clear();
  view.inlays.clear();
  suggestion.clear();
  complete = {};
  hover = {};
  scrollY = 0;
  scrollX = 0;
  anchorLine = 0;
  anchorOff = 0;
}

// --- Catching up --------------------------------------------------------------------------

namespace {

// Maps one selection with map(offset, after), keeping its direction, id and goal. A caret goes
// behind text inserted at it. The ends of a non-empty selection lean inwards, so text inserted at
// an edge stays outside: with 3..7 selected, two bytes inserted at 3 give 5..9, and two inserted
// at 7 leave 3..7. When the ends cross because the selected text was replaced, the max collapses
// them into a caret.
template <class Map>
sel mapSelWith(const sel& s, Map&& map) {
  sel out = s;
  if (s.empty()) {
    out.anchor = out.head = map(s.head, true);
    return out;
  }
  int64_t lo = map(s.start(), true);
  int64_t hi = std::max(map(s.end(), false), lo);
  bool forward = s.anchor <= s.head;
  out.anchor = forward ? lo : hi;
  out.head = forward ? hi : lo;
  return out;
}

}  // namespace

sel mapSel(const sel& s, const changeList& list) {
  return mapSelWith(s, [&list](int64_t o, bool after) { return mapOffset(o, list, after); });
}

void mapSels(std::vector<sel>& list, const changeList& changes) {
  offsetMapper map(changes);
  for (sel& s : list) s = mapSelWith(s, map);
}

// Maps through a composed map, whose pieces are sorted by from. A fixed piece sends its whole
// stretch to one offset, any other adds its delta: at offset 12 a piece with to = 3 gives 3 when
// fixed and 15 when not.
void mapSels(std::vector<sel>& list, const offsetMap& map) {
  // One walk per bias for sorted selections; an offset behind the last one is searched.
  struct walker {
    const std::vector<offsetPiece>& v;
    size_t j = 0;
    int64_t operator()(int64_t o) {
      // An offset behind the current piece starts over from the first one, so an unsorted list
      // still maps correctly, just more slowly.
      if (v[j].from > o) j = 0;
      size_t steps = 0;
      while (j + 1 < v.size() && v[j + 1].from <= o && ++steps <= 8) j++;
      // After eight single steps the rest is found by binary search, so a few selections spread
      // over a map of many pieces don't walk all of it. The piece at j starts at or before o, so
      // stepping back one from the result can't fall below j.
      if (steps > 8) {
        auto it = std::upper_bound(v.begin() + static_cast<ptrdiff_t>(j), v.end(), o,
                                   [](int64_t x, const offsetPiece& p) { return x < p.from; });
        j = static_cast<size_t>(it - v.begin()) - 1;
      }
      return v[j].fixed ? v[j].to : o + v[j].to;
    }
  };
  // Only carets meet a map without its before bias (see replaySpan); were a selection to,
  // its far end would go with the after bias.
  walker after{map.after}, before{map.before.empty() ? map.after : map.before};
  auto at = [&](int64_t o, bool a) { return a ? after(o) : before(o); };
  for (sel& s : list) s = mapSelWith(s, at);
}

int64_t mapLine(int64_t line, const changeList& list) {
  int64_t delta = 0;
  for (const change& c : list) {
    if (line < c.oldLine) break;
    delta = c.newEndLine - c.oldEndLine;
    if (c.oldEndLine < line) continue;
    if (line == c.oldLine) return c.newLine;
    return std::min(c.newEndLine, c.newLine + (line - c.oldLine));
  }
  return line + delta;
}

// Moves the controller's state through one change list. The lists must arrive in order, each once,
// since changeCount numbers them and the history entries refer to those numbers.
void editor::onChanges(const changes& shared) {
  const changeList& list = *shared;
  mapSels(sels, list);
  // The selection history is moved when an entry is taken back out (takeSels): keeping the
  // list's map is enough.
  if (selUndo.empty() && selRedo.empty()) {
    replayed.clear();
  } else if (replayed.empty() || spanShut) {
    // The before bias costs a second set of pieces, so it is built when some entry holds a
    // non-empty selection; carets map with the after bias alone.
    bool wide = false;
    for (const auto* stack : {&selUndo, &selRedo}) {
      for (const selEntry& e : *stack) wide = wide || e.wide;
    }
    replayed.push_back({{}, changeCount, changeCount + 1, wide});
    mapOfList(list, replayed.back().map, wide);
  } else {
    bool before = replayed.back().before;
    mapOfList(list, listScratch, before);
    // The composed map is built in mapScratch and swapped in, because the span's own map is still
    // being read as an input. The swap also keeps the old storage for the next list.
    composeMaps(replayed.back().map, listScratch, mapScratch, before);
    std::swap(replayed.back().map, mapScratch);
    replayed.back().to++;
  }
  spanShut = false;
  // Counted before boundReplay, which compares the end of a span with changeCount to see whether
  // it is the latest one.
  changeCount++;
  boundReplay();
  for (fold& f : folds) {
    f.start = mapLine(f.start, list);
    f.end = mapLine(f.end, list);
  }
  // A fold whose lines were joined into its first line hides nothing any more and goes away.
  std::erase_if(folds, [](const fold& f) { return f.start >= f.end; });
  // The closer moves behind text typed in front of it: in "()" it stands at 1, and typing x
  // between the brackets puts it at 2.
  for (autoclose& a : autoclosed) a.at = mapOffset(a.at, list, true);
  mapSels(find.scope, list);
  for (Diagnostic& d : diags) {
    d.Start = mapOffset(d.Start, list, true);
    d.End = std::max(mapOffset(d.End, list, false), d.Start);
  }
  // Marked ranges lean outwards, the opposite of selections and diagnostics: text inserted at
  // either edge becomes part of the range.
  for (Range& m : marked) {
    m.Start = mapOffset(m.Start, list, false);
    m.End = mapOffset(m.End, list, true);
  }
  anchorLine = mapLine(anchorLine, list);
  // The before bias keeps the start of the completed word in front of text typed right there.
  complete.at = mapOffset(complete.at, list, false);
  closeHover();
}

// Taken before view.sync, because replaying the lists moves the view on and the versions would no
// longer match. The selections are merged at the end, since an edit can make separate ones meet.
void editor::sync() {
  // A current match list follows the edits; any other one is rebuilt at the next search.
  bool current = !find.stale && find.version == view.version;
  view.sync([&](const changes& list) {
    onChanges(list);
    if (current) {
      find.moved(*list);
    } else {
      find.stale = true;
    }
  });
  if (current && !find.stale) find.version = view.version;
  mergeSels(sels);
}

// --- Selections ---------------------------------------------------------------------------

std::vector<sel> editor::takeSels(const selEntry& e) const {
  // Works on a copy, so the entry itself stays as it was taken. Entries stand on span boundaries,
  // which makes the test on from enough: for an entry taken at 5, the span 2..5 is skipped and
  // 5..9 applied.
  std::vector<sel> out = e.sels;
  for (const replaySpan& span : replayed) {
    if (span.from >= e.at) mapSels(out, span.map);
  }
  return out;
}

// Drops the leading spans that end at or before the oldest entry, as no entry would be mapped
// through them again.
void editor::trimReplayed() {
  if (selUndo.empty() && selRedo.empty()) {
    replayed.clear();
    return;
  }
  uint64_t oldest = changeCount;
  for (const auto* stack : {&selUndo, &selRedo}) {
    for (const selEntry& e : *stack) oldest = std::min(oldest, e.at);
  }
  size_t drop = 0;
  while (drop < replayed.size() && replayed[drop].to <= oldest) drop++;
  replayed.erase(replayed.begin(), replayed.begin() + static_cast<ptrdiff_t>(drop));
}

int64_t editor::selHistoryBytes() const {
  int64_t n = 0;
  for (const auto* stack : {&selUndo, &selRedo}) {
    for (const selEntry& e : *stack) n += static_cast<int64_t>(e.sels.size() * sizeof(sel));
  }
  for (const replaySpan& span : replayed) n += span.map.bytes();
  return n;
}

// Joins the two oldest spans until the maps fit the limit. With spans 2..5 and 5..9, an entry at 5
// would fall inside the joined span 2..9, so it is mapped through the second one and restamped 9,
// while an entry at 2 keeps its stamp and uses the joined map. A single span left over the limit
// is applied to the entries and dropped. Each pass removes a span, so the loop ends.
void editor::boundReplay() {
  auto bytes = [&] {
    int64_t n = 0;
    for (const replaySpan& span : replayed) n += span.map.bytes();
    return n;
  };
  while (!replayed.empty() && bytes() > replayLimit) {
    // Entries taken where the span to join begins are brought to its end first.
    size_t next = replayed.size() == 1 ? 0 : 1;
    const replaySpan& b = replayed[next];
    // They stand at the end of the last span then: later lists may not join it.
    if (b.to == changeCount) spanShut = true;
    for (auto* stack : {&selUndo, &selRedo}) {
      for (selEntry& e : *stack) {
        if (e.at < b.to && (next == 0 || e.at == b.from)) {
          mapSels(e.sels, b.map);
          e.at = b.to;
        }
      }
    }
    if (next == 0) {
      replayed.clear();
      break;
    }
    // A span without the before bias began when no entry needed it; the entries left that
    // the joined span serves are older than it.
    bool before = replayed[0].before && b.before;
    composeMaps(replayed[0].map, b.map, mapScratch, before);
    std::swap(replayed[0].map, mapScratch);
    replayed[0].to = b.to;
    replayed[0].before = before;
    replayed.erase(replayed.begin() + 1);
  }
}

// Call after pushing to either stack. Old undo entries go first, then old redo entries, and
// closing the span makes the next change list start a new one at the count the entry was stamped
// with; without that takeSels would skip edits the entry still needs.
void editor::historyPushed() {
  auto bytes = [](const std::vector<selEntry>& s) {
    int64_t n = 0;
    for (const selEntry& e : s) n += static_cast<int64_t>(e.sels.size() * sizeof(sel));
    return n;
  };
  int64_t n = bytes(selUndo) + bytes(selRedo);
  // The nearest entry each way stays, however many selections it holds.
  while (n > selHistoryLimit) {
    auto* stack = selUndo.size() > 1 ? &selUndo : selRedo.size() > 1 ? &selRedo : nullptr;
    if (!stack) break;
    n -= static_cast<int64_t>(stack->front().sels.size() * sizeof(sel));
    stack->erase(stack->begin());
  }
  spanShut = true;
  trimReplayed();
}

// Replaces the selections; the list must not be empty, as primary reads its first element. An
// unchanged list leaves the history alone but still resets the blink, the auto-closed brackets and
// the selection-growth state.
void editor::setSels(std::vector<sel> list, revealLevel level) {
  if (list != sels) {
    withdrawSuggestion();
    // A full history hands its oldest entry's storage to the new one: with thousands of
    // carets a fresh block per keystroke costs more than the copy itself.
    selEntry e;
    auto full = [&] {
      // Counts the entry about to be pushed too. The redo stack is left out because it is cleared
      // right after.
      int64_t n = static_cast<int64_t>(sels.size() * sizeof(sel));
      for (const selEntry& x : selUndo) n += static_cast<int64_t>(x.sels.size() * sizeof(sel));
      return n > selHistoryLimit;
    };
    if (selUndo.size() >= kSelHistory || (selUndo.size() > 1 && full())) {
      e = std::move(selUndo.front());
      selUndo.erase(selUndo.begin());
    }
    e.sels.assign(sels.begin(), sels.end());
    e.at = changeCount;
    e.wide = std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); });
    selUndo.push_back(std::move(e));
    selRedo.clear();
    historyPushed();
  }
  sels = std::move(list);
  mergeSels(sels);
  // A stronger pending reveal survives a weaker one: revealKeep after revealCentre still centres.
  if (level != revealNone) reveal = std::max(reveal, level);
  blinkStart = frameNow;
  autoclosed.clear();
  addStack.clear();
  larged.clear();
  wholeWord = false;
}

// The selection with the highest id, which is the newest as ids are handed out in rising order,
// wherever it stands in the text.
const sel& editor::primary() const {
  const sel* p = &sels.front();
  for (const sel& s : sels) {
    if (s.id > p->id) p = &s;
  }
  return *p;
}

std::string editor::selectedText() const {
  std::string out;
  bool first = true;
  for (const sel& s : sels) {
    if (s.empty()) continue;
    if (!first) out += '\n';
    out += view.text.Slice(s.start(), s.end());
    first = false;
  }
  return out;
}

// --- Folds --------------------------------------------------------------------------------

std::vector<lineSpan> editor::hiddenSpans() const {
  std::vector<lineSpan> spans;
  for (const fold& f : folds) {
    if (f.start < f.end) spans.push_back({f.start + 1, f.end});
  }
  return mergeSpans(std::move(spans));
}

// Removes each fold that hides the line, nested ones included. A fold starting on the line stays,
// because its first line is visible anyway.
void editor::unfoldLine(int64_t line) {
  std::erase_if(folds, [line](const fold& f) { return f.start < line && line <= f.end; });
}

// --- Caret geometry and motion ------------------------------------------------------------

std::pair<ui::Rect, bool> editor::caretRect(int64_t offset) {
  int64_t n = view.text.LineOf(std::clamp<int64_t>(offset, 0, view.text.Len()));
  if (view.heights.isHidden(n)) return {{}, false};
  lineLayout& l = view.line(n);
  int64_t d = view.toDisp(l, offset - l.start, true);
  size_t row = view.rowFor(l, d);
  float x = view.xOf(l, l.rows[row], d);
  double y = view.heights.geometry(n).textTop + static_cast<double>(row) * view.lineHeight;
  return {{x, static_cast<float>(y), 2, view.lineHeight}, true};
}

int64_t editor::offsetAt(float x, double y) {
  int64_t n = view.heights.lineAt(y);
  if (view.heights.isHidden(n)) return view.text.LineEnd(n);
  lineLayout& l = view.line(n);
  lineGeometry g = view.heights.geometry(n);
  // Rows are laid out on demand: all of them for a point below the text, otherwise just as many as
  // reach it. With 20 px rows, a point 50 px down lies in row 2, so three rows are asked for.
  if (y >= g.textBottom) {
    view.allRows(l);
  } else if (y > g.textTop) {
    view.moreRows(l, static_cast<int64_t>((y - g.textTop) / view.lineHeight) + 1, -1);
  }
  size_t last = l.rows.size() - 1, row = 0;
  if (y >= g.textBottom) {
    row = last;
  } else if (y > g.textTop) {
    row = std::min<size_t>(last, static_cast<size_t>((y - g.textTop) / view.lineHeight));
  }
  return l.start + l.fromDisp(view.dispAt(l, l.rows[row], x));
}

// Moves by visual rows, skipping hidden lines. A negative goal is replaced by the caret's own x,
// and the goal is returned so that the caller can pass it on: crossing a short row then doesn't
// lose the column. Moving past the first or last row ends at the start or end of the text.
std::pair<int64_t, float> editor::verticalMove(int64_t offset, int64_t rows, float goal) {
  offset = std::clamp<int64_t>(offset, 0, view.text.Len());
  int64_t n = view.text.LineOf(offset);
  lineLayout* l = &view.line(n);
  int64_t d = view.toDisp(*l, offset - l->start, true);
  size_t row = view.rowFor(*l, d);
  if (goal < 0) goal = view.xOf(*l, l->rows[row], d);
  int64_t count = view.lineCount();
  for (int64_t i = 0; i < std::abs(rows); i++) {
    if (rows < 0) {
      if (row > 0) {
        row--;
        continue;
      }
      int64_t up = n - 1;
      while (up >= 0 && view.heights.isHidden(up)) up--;
      if (up < 0) return {0, goal};
      n = up;
      l = &view.line(n);
      // Entering a line from below lands on its last row, which is known only once the whole line
      // is laid out.
      view.allRows(*l);
      row = l->rows.size() - 1;
    } else {
      // Asks for row + 2 rows so that the next row, if there is one, exists before the size is
      // tested.
      view.moreRows(*l, static_cast<int64_t>(row) + 2, -1);
      if (row + 1 < l->rows.size()) {
        row++;
        continue;
      }
      int64_t down = n + 1;
      while (down < count && view.heights.isHidden(down)) down++;
      if (down >= count) return {view.text.Len(), goal};
      n = down;
      l = &view.line(n);
      row = 0;
    }
  }
  return {l->start + l->fromDisp(view.dispAt(*l, l->rows[row], goal)), goal};
}

// --- Scrolling and reveal -----------------------------------------------------------------

double editor::scrollMax() {
  // With scrollPastEnd one line may remain at the top, otherwise a full view: for a height of
  // 1000, a view of 300 and 20 px lines, the limits are 980 and 700.
  double h = o.scrollPastEnd ? view.lineHeight : viewH;
  return std::max(0.0, view.heights.total() - h);
}

void editor::setScroll(double y) {
  scrollY = std::clamp(y, 0.0, scrollMax());
  anchorLine = view.heights.lineAt(scrollY);
  anchorOff = scrollY - view.heights.top(anchorLine);
}

// Puts the anchor line back at its old distance from the top of the view after heights have
// changed. If the lines above it grow by 60 px, scrollY grows by 60 and the text on screen stands
// still.
void editor::restoreScroll() {
  int64_t line = std::min(anchorLine, view.lineCount() - 1);
  scrollY = std::clamp(view.heights.top(line) + anchorOff, 0.0, scrollMax());
}

void editor::doReveal() {
  // Without a height there is nothing to scroll within, so the request stays pending for a later
  // call.
  if (reveal == revealNone || !(viewH > 0)) return;
  revealLevel level = reveal;
  reveal = revealNone;
  int64_t head = primary().head;
  int64_t line = view.text.LineOf(std::clamp<int64_t>(head, 0, view.text.Len()));
  if (view.heights.isHidden(line)) {
    // A diff view shows a collapsed line at its next layout: the reveal waits for it.
    auto* side = dynamic_cast<diffSide*>(o.decor);
    if (side && side->d && side->d->showLine(side->old, line)) {
      reveal = level;
      return;
    }
    unfoldLine(line);
    setHiddenLines();
  }
  auto [rect, ok] = caretRect(head);
  if (!ok) return;
  double y = rect.Y, lh = view.lineHeight, h = viewH;
  if (level == revealCentre) {
    // Centres only when the caret's row isn't already fully in view.
    if (y < scrollY || y + lh > scrollY + h) setScrollShared(y - (h - lh) / 2);
  } else {
    // Three lines of margin, at most half the free height, so that the top and bottom conditions
    // can't both hold in a low view: a height of 100 with 20 px lines gives 40 instead of 60.
    double m = std::min(3 * lh, std::max(0.0, (h - lh) / 2));
    if (y - m < scrollY) {
      setScrollShared(y - m);
    } else if (y + lh + m > scrollY + h) {
      setScrollShared(y + lh + m - h);
    }
  }
  if (wrapOn()) return;
  float w = r.W - textX - 8;
  if (w <= 0) return;
  float m = 2 * view.charWidth, x = rect.X;
  if (scrollX > x - m) {
    scrollX = std::max(0.0f, x - m);
  } else if (x + m > scrollX + w) {
    scrollX = x + m - w;
  }
}

void sharedScroll::set(double to) {
  double most = 0;
  // Takes the largest limit so that the longest member can reach its end. With limits of 400 and
  // 700, a request for 900 puts both at 700, past the shorter one's own limit, which keeps the
  // sides level.
  for (editor* e : eds) most = std::max(most, e->scrollMax());
  y = std::clamp(to, 0.0, most);
  for (editor* e : eds) e->scrollY = y;
}

void sharedScroll::setX(float x) {
  for (editor* e : eds) {
    float most = std::max(0.0f, e->view.maxLine + 4 * e->view.charWidth - (e->r.W - e->textX));
    e->scrollX = std::clamp(x, 0.0f, most);
  }
}

// --- Gutter and small queries -------------------------------------------------------------

float editor::gutterWidth() const {
  float s = view.opticalZoom();
  float cw = view.charWidth, lh = view.lineHeight;
  double w = 0;
  if (numbersOn()) {
    // Counts the decimal digits of the line count: 12345 lines give 5, so the numbers take 6.5
    // character widths, padding included.
    int64_t digits = 1;
    for (int64_t n = view.lineCount(); n >= 10; n /= 10) digits++;
    w = cw * static_cast<double>(std::max(o.minDigits, digits)) + 1.5 * cw;
  }
  if (o.folding && !o.decor) w += 0.8 * lh;
  if (o.diffBase) w += 6 * s;
  if (!o.gutterMarks.empty() && !numbersOn()) w += 0.7 * lh;
  if (w > 0) w += 4 * s;
  if (o.decor) w += 6 * s;
  // Rounded to four decimals before the ceil, so that float noise doesn't add a unit: 41.00001
  // stays 41, while 41.3 becomes 42. The result is a whole multiple of the zoom.
  double v = std::round(w / s * 10'000) / 10'000;
  return static_cast<float>(s * std::ceil(v));
}

std::pair<int64_t, int64_t> editor::visibleLines(double top, double bottom) {
  return {view.heights.lineAt(top),
          std::min(view.heights.lineAt(bottom), view.lineCount() - 1)};
}

}  // namespace vexo::editor

/*
 * Keeps an editor view's laid-out lines in step with its buffer and turns them into shaped text,
 * colours and rectangles for painting. sync fetches the changes since the version last seen,
 * splices the wrapped row counts, shifts the inlays and moves or cuts the cached layouts; line
 * builds what is lacking when it is next asked for. Token kinds choose faces, faces become spans,
 * and text with its spans is the key of the shape cache. That cache looks in this frame's entries,
 * then the previous frame's, then tries a learned table for printable ASCII, and falls back on the
 * text system. Colours are looked up at paint time, so a change of colour alone leaves the layouts
 * standing.
 */
#include "vexo/ui/editor/view.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/internal/text/words.h"
#include "vexo/ui/editor/highlighter.h"

// Sections: setters; sync and tokens; the line cache; faces and spans; the shape cache;
// widths; colours; selection rectangles and painting.

namespace vexo::editor {

namespace {

float rnd(double x) { return static_cast<float>(std::round(x)); }

text::Style styleOf(const ui::Font& f) {
  text::Style s;
  s.Family = f.Family;
  s.Size = f.Size;
  s.Weight = f.Weight;
  s.Italic = f.Italic;
  s.Features = f.Features;
  s.OpticalScale = f.OpticalScale;
  return s;
}

// What a line of the editor asks of the text system: one row, its spaces kept.
text::Params lineParams(std::string text, const text::Style& st) {
  text::Params p;
  p.Text = std::move(text);
  p.Style = st;
  p.NoWrap = true;
  p.KeepSpaces = true;
  return p;
}

// Bold has to stand out from a base that is bold already: a base of 400 gives 700, a base of 700
// gives 900.
int64_t boldWeight(const text::Style& s) { return s.Weight < 700 ? 700 : 900; }

// The face is a bit set: 1 is bold, 2 is italic, 3 both, and 0 gives the base style back. An
// italic base stays italic in a bold face.
text::Style faceStyle(const text::Style& base, uint8_t face) {
  text::Style st = base;
  if (face & 1) st.Weight = boldWeight(base);
  if (face & 2) st.Italic = true;
  return st;
}

// Zero, negative, NaN and infinite scales count as 1, so callers can divide by the result.
float zoomOf(const text::Style& s) {
  return s.OpticalScale > 0 && std::isfinite(s.OpticalScale) ? s.OpticalScale : 1;
}

}  // namespace

// Rounding to a ten-thousandth hides the float noise between zooms, so that results can be
// compared with ==: 15.6 at zoom 2 and 7.8 at zoom 1 both give 7.8. The zoom must not be 0.
float unzoomed(float x, float zoom) {
  return static_cast<float>(std::round(static_cast<double>(x) / zoom * 10'000) / 10'000);
}

// --- Setters ------------------------------------------------------------------------------

float view::opticalZoom() const {
  float z = font.OpticalScale;
  return z > 0 && std::isfinite(z) ? z : 1;
}

void view::resetWraps() {
  // Forgets the row counts of the whole text. wrapAt goes back to the first line, where sync would
  // only lower it to the first changed one.
  heights.wraps.reset(lineCount(), wrap);
  heights.dirty = true;
  wrapAt = 0;
}

void view::setStyle(int64_t tab, float factor, float deviceScale, ui::Font f) {
  if (f.Family.empty()) f.Family = "monospace";
  // Written as !(x > 0) rather than x <= 0 so that NaN takes the default too.
  if (!(f.Size > 0)) f.Size = 13;
  if (!(factor > 0)) factor = 1.5f;
  if (!(deviceScale > 0) || !std::isfinite(deviceScale)) deviceScale = 1;
  text::Style st = styleOf(f);
  // The height is a whole number of device pixels, expressed in logical units: factor 1.5 and size
  // 13 give 20 at device scale 1, but 39 / 2 = 19.5 at scale 2.
  float h = rnd(static_cast<double>(factor) * f.Size * deviceScale) / deviceScale;
  float os = f.OpticalScale;
  // With an optical zoom the height is rounded for the unzoomed size and then scaled, so rows keep
  // their proportions while zooming. Size 26 at zoom 2 with factor 1.5 and device scale 1: u is
  // 13, 19.5 rounds to 20, and h is 40, where rounding directly would give 39.
  if (os > 0 && os != 1 && std::isfinite(os)) {
    double u = std::round(static_cast<double>(f.Size) / os * 10'000) / 10'000;
    h = rnd(factor * u * deviceScale) / deviceScale * os;
  }
  tab = std::clamp<int64_t>(tab, 1, 16);
  // Compared after the defaults and the clamp, so passing a tab of 0 again when tabSize is already
  // 1 changes nothing.
  if (st == style && h == lineHeight && tab == tabSize && deviceScale == scale) return;
  bool reshaped = !(st == style) || deviceScale != scale;
  // A zoom that leaves every measured advance the same in unzoomed units (cards pass the
  // canvas zoom) leaves every row count the same too.
  bool keepRows = wrap && tab == tabSize && heights.wraps.known > 0 && sameUnits(st);
  // sameUnits must have run before this point: it reads the old style and the old width tables,
  // which the lines below overwrite.
  font = f;
  style = st;
  lineHeight = h;
  tabSize = tab;
  scale = deviceScale;
  heights.lh = h;
  heights.dirty = true;
  text::FontMetrics m = sys->Metrics(style);
  ascent = m.Ascent;
  descent = m.Descent;
  widths.reset(*sys, style);
  charWidth = widths.of('0');
  unitsReady.fill(false);
  if (reshaped) maxLine = 0;
  // The layouts hold positions in the old units, so they go even when the row counts may stay.
  dropLines();
  if (wrap && !keepRows) resetWraps();
}

// Compares the advances measured so far, face by face, with those of the next style, both taken
// back to zoom 1. True means that lines broken at the old zoom break at the same characters at the
// new one, provided the wrap width scales along.
bool view::sameUnits(const text::Style& next) {
  float was = zoomOf(style), now = zoomOf(next);
  for (uint8_t face = 0; face < 4; face++) {
    charWidths& t = face == 0 ? widths : faceWidths[face];
    // The regular face must have been measured for the present style, or there is nothing to
    // compare. Another face without a current table is passed over.
    if (!t.measured || !(t.style == faceStyle(style, face))) {
      if (face == 0) return false;
      continue;
    }
    // A full table no longer holds every character that was measured.
    if (t.other.size() >= charWidths::kOtherMax) return false;
    charWidths n;
    n.reset(*sys, faceStyle(next, face));
    for (char32_t c = 0; c < 128; c++) {
      if (unzoomed(t.of(c), was) != unzoomed(n.of(c), now)) return false;
    }
    // Only n is asked for widths here. Calling t.of could insert into t.other while the loop walks
    // it.
    for (const auto& [r, w] : t.other) {
      if (unzoomed(w, was) != unzoomed(n.of(static_cast<char32_t>(r)), now)) return false;
    }
  }
  return true;
}

void view::setWrap(bool on, float width) {
  float zoom = opticalZoom();
  // The wrap width is cut to a whole number of unzoomed units and scaled back, so the breaks do
  // not shift with the zoom. Width 302 at zoom 1.5: u is 201.3333, the floor 201, and w 301.5.
  // Rounding first keeps a quotient such as 200.99999 from being floored to 200.
  double u = std::round(static_cast<double>(width) / zoom * 10'000) / 10'000;
  float w = static_cast<float>(std::floor(u)) * zoom;
  // While wrapping is off and stays off, a new width makes no difference and is not stored.
  if (on == wrap && (!wrap || w == wrapWidth)) return;
  // The same width in unzoomed units at another zoom: the measured rows stay (see setStyle).
  bool same = on && wrap && wrapUnits == unzoomed(w, zoom);
  wrap = on;
  wrapWidth = w;
  wrapUnits = unzoomed(w, zoom);
  dropLines();
  // Row counts stay, but the dropped layouts are rebuilt at the new zoom and the heights worked
  // out again.
  if (same) {
    heights.dirty = true;
    return;
  }
  resetWraps();
}

void view::setTheme(const Theme* t) {
  // Only the pointer is kept, and painting reads colours through it, so the theme must live until
  // another one is set. A null theme leaves the faces as they were.
  theme = t;
  if (!t) return;
  std::array<uint8_t, kTokenKinds> f{};
  for (int k = 0; k < kTokenKinds; k++) {
    f[k] = static_cast<uint8_t>((t->Tokens[k].Bold ? 1 : 0) | (t->Tokens[k].Italic ? 2 : 0));
  }
  // Bold and italic alter advances and need new layouts. Colours do not, so a theme that differs
  // in colours alone stops here.
  if (f == faces) return;
  faces = f;
  styled = std::any_of(f.begin(), f.end(), [](uint8_t v) { return v != 0; });
  dropLines();
}

void view::setBuffer(std::shared_ptr<Buffer> b) {
  if (b == buf) return;
  buf = std::move(b);
  // The token source made for a highlighter holds a bare pointer to it, so the source goes
  // together with the reference in syntax. A source set directly through setTokens, with syntax
  // null, survives the change of buffer.
  if (syntax) {
    syntax = nullptr;
    setTokens(nullptr);
  }
  // Text and version come from one snapshot, so the next sync asks for the changes since exactly
  // this text.
  Snapshot s = snapshotOf(buf.get());
  text = s.Text();
  version = s.Version();
  dropLines();
  maxLine = 0;
  heights.setLines(lineCount());
  resetWraps();
}

// --- Sync and tokens ----------------------------------------------------------------------

bool view::sync(const std::function<void(const changes&)>& fn) {
  if (!buf) return true;
  changesFrom c = buf->changesTo(version);
  if (c.version == version && c.ok) {
    text = c.text;
    return true;
  }
  // The old rope is needed below when the changes cannot be listed and have to be found by
  // comparing the two texts.
  rope::Text old = text;
  text = c.text;
  version = c.version;
  // Comes before the cached lines are moved, since a new highlighter drops them all and there is
  // then nothing to move.
  followHighlighter();
  auto moveInlays = [&](const changeList& list) {
    for (inlay& in : inlays) in.at = mapOffset(in.at, list, true);
  };
  // The buffer cannot list the changes since our version. One list made by comparing the texts
  // stands in for them, layouts and row counts start afresh, and false tells the caller so.
  if (!c.ok) {
    dropLines();
    auto list = std::make_shared<const changeList>(changesBetween(old, text));
    heights.setLines(lineCount());
    resetWraps();
    moveInlays(*list);
    if (fn) fn(list);
    return false;
  }
  for (const changes& list : c.lists) {
    for (const change& ch : *list) {
      heights.wraps.splice(ch.newLine, ch.oldEndLine - ch.oldLine + 1,
                           ch.newEndLine - ch.newLine + 1);
      wrapAt = std::min(wrapAt, ch.newLine);
    }
    moveInlays(*list);
    // Inlays move first: a long line cut in keepLines makes its display text again and reads their
    // new places.
    keepLines(*list);
    // When there are several lists, text is already the newest one while fn is told of the earlier
    // ones.
    if (fn) fn(list);
  }
  heights.setLines(lineCount());
  heights.dirty = true;
  return true;
}

void view::keepLines(const changeList& list) {
  if (lines.m.empty() || list.empty()) return;
  // A layout of a line no change touched only moves; one a change touched is built again. A
  // highlighter may colour lines after an edit differently, so kept lines ask it again.
  std::unordered_map<int64_t, lineLayout> kept;
  kept.reserve(lines.m.size());
  for (auto& [n, l] : lines.m) {
    // Finds the last change that starts at or before line n. If n is also within its end line the
    // change touched it; otherwise the line lies behind the change and just moves.
    auto it = std::upper_bound(list.begin(), list.end(), n,
                               [](int64_t v, const change& c) { return v < c.oldLine; });
    if (it != list.begin()) {
      const change& c = *(it - 1);
      if (n <= c.oldEndLine) {
        // Several changes may touch the same line. The range from first up to it holds those that
        // end at or after line n and start no later.
        auto first = std::lower_bound(list.begin(), it, n, [](const change& ch, int64_t v) {
          return ch.oldEndLine < v;
        });
        if (!keepLong(l, first, it)) continue;
      } else {
        l.n += c.newEndLine - c.oldEndLine;
        l.start += c.newEnd - c.oldEnd;
      }
    }
    if (hl) l.exact = false;
    int64_t at = l.n;
    kept.emplace(at, std::move(l));
  }
  lines.m.swap(kept);
}

bool view::keepLong(lineLayout& l, changeList::const_iterator first,
                    changeList::const_iterator last) {
  // Tries to save the work done on a long line when edits fall inside it. False makes the caller
  // drop the layout; a short line is simply built again.
  if (l.len <= kLongLine) return false;
  int64_t delta = 0;
  for (auto c = first; c != last; ++c) {
    // Each edit must begin and end in this line and bring in no line break. Otherwise the line has
    // been split or joined and its layout is of no use.
    if (c->oldLine != l.n || c->oldEndLine != l.n || c->newEndLine != c->newLine) return false;
    delta += (c->newEnd - c->newStart) - (c->oldEnd - c->oldStart);
  }
  if (l.windowed) {
    // Text before the first edit is as it was; text after the last is the text the pieces
    // were made from, moved. The pieces between are cut again when the line is next asked for.
    int64_t start = l.start + (first->newStart - first->oldStart);
    int64_t a = first->oldStart - l.start, b = (last - 1)->newEnd - start;
    // Offsets count from the line's start; dirtyTo is in the new text, and shift is how far the
    // text behind it has moved. Inserting 3 bytes at 100 gives 100, 103 and shift 3. Another 2
    // bytes at 50 give from 50, to max(52, 103 + 2) = 105 and shift 5. line passes the range to
    // recut.
    if (l.dirtyFrom < 0) {
      l.dirtyFrom = a;
      l.dirtyTo = b;
      l.shift = delta;
    } else {
      l.dirtyFrom = std::min(l.dirtyFrom, a);
      l.dirtyTo = std::max(b, l.dirtyTo + delta);
      l.shift += delta;
    }
    l.text.clear();
    l.textFrom = 0;
    l.n += first->newLine - first->oldLine;
    l.start = start;
    l.len += delta;
    return true;
  }
  // The text before the first edit is unchanged, and so is every walk state up to there.
  int64_t off = first->oldStart - l.start;
  // An edit beyond the part read so far leaves text and rows alone; only the line's place and
  // length change.
  if (off < static_cast<int64_t>(l.text.size())) {
    // Marks are kept by display offset. The last one at or before the edit holds a walk state that
    // is still valid and the number of rows finished by then; layout resumes from it. With no such
    // mark the line is built anew.
    int64_t d = l.toDisp(off, false);
    auto mark = std::upper_bound(l.marks.begin(), l.marks.end(), d,
                                 [](int64_t v, const auto& m) { return v < m.first.p; });
    if (mark == l.marks.begin()) return false;
    --mark;
    l.walk = mark->first;
    l.rows.resize(mark->second);
    l.marks.erase(mark, l.marks.end());
    l.text.resize(static_cast<size_t>(off));
    // readMore measures its growth from here, so after an edit far into a line it starts again
    // with a modest step instead of doubling the whole prefix.
    l.readFrom = off;
    if (!l.segs.empty()) {
      // Tabs or inlays: the display text made again for what is left (inlays have moved).
      display(l);
      if (styled) l.faces = facesOf(l, faceScratch);
    }
    l.partial = true;
    l.width = 0;
    // The widest row may be among those cut off, so the width is taken again from the rows left.
    for (const rowLayout& r : l.rows) l.width = std::max(l.width, r.indent + r.width);
  }
  l.n += first->newLine - first->oldLine;
  l.start += first->newStart - first->oldStart;
  l.len += delta;
  return true;
}

void view::setTokens(tokenSource src) {
  // An empty source means no highlighting: tokens then gives no tokens and calls the line exact.
  hl = std::move(src);
  hlGen++;
  plainLong = !hl;
  dropLines();
}

void view::followHighlighter() {
  std::shared_ptr<Highlighter> h = buf ? buf->highlighter() : nullptr;
  if (h == syntax) return;
  syntax = h;
  if (!h) {
    setTokens(nullptr);
    return;
  }
  // The bare pointer holds because syntax owns the highlighter for as long as this source is in
  // use. toks lives in the closure so that its storage is reused from call to call.
  setTokens([h = h.get(), toks = std::vector<Token>()](int64_t n, std::string_view s,
                                                        std::vector<lineToken>& out) mutable {
    bool exact = h->Tokens(n, s, toks);
    out.reserve(toks.size());
    for (const Token& t : toks) out.push_back({t.End, t.Kind});
    return exact;
  });
  // Has to follow setTokens, which sets plainLong to false for a source that is not null.
  plainLong = dynamic_cast<tokenHighlighter*>(h.get()) != nullptr;
}

bool view::advanceSyntax(int64_t last, int64_t budgetNs) {
  followHighlighter();
  if (!syntax) return true;
  return syntax->Highlight(last, std::chrono::nanoseconds(budgetNs));
}

bool view::syntaxDoneTo(int64_t line) {
  followHighlighter();
  if (!syntax) return true;
  auto* th = dynamic_cast<tokenHighlighter*>(syntax.get());
  // Only a tokenHighlighter can tell how far it has come; another kind of highlighter answers
  // false here.
  return th && th->stateOf(std::min(line, lineCount() - 1)).second;
}

bool view::tokens(int64_t n, std::string_view s, std::vector<lineToken>& out) {
  out.clear();
  if (!hl) return true;
  bool exact = hl(n, s, out);
  // approx is raised by a single inexact line, and an exact one does not lower it.
  if (!exact) approx = true;
  return exact;
}

// --- The line cache -----------------------------------------------------------------------

lineLayout& view::line(int64_t n) {
  // An out-of-range number gives the first or last line.
  n = std::clamp<int64_t>(n, 0, lineCount() - 1);
  // A windowed line is plain: exact once the highlighter has passed it.
  auto plainExact = [this, n] {
    auto* th = dynamic_cast<tokenHighlighter*>(syntax.get());
    bool exact = !hl || !th || th->stateOf(n).second;
    if (!exact) approx = true;
    return exact;
  };
  auto it = lines.m.find(n);
  if (it != lines.m.end() && it->second.windowed) {
    lineLayout& l = it->second;
    l.used = lines.frame;
    // A windowed line that was edited has its pieces cut again in place. If recut fails, the entry
    // is erased and the line is built from the text below.
    if (l.dirtyFrom < 0 || recut(l)) {
      if (!l.exact) l.exact = plainExact();
      return l;
    }
    lines.m.erase(it);
    it = lines.m.end();
  }
  if (it != lines.m.end()) {
    lineLayout& l = it->second;
    l.used = lines.frame;
    // A long line kept through an edit inside it counts its rows again.
    if (l.partial && !heights.wraps.measured(n)) moreRows(l, 0, -1);
    if (l.exact) return l;
    // The text is unchanged but its tokens were provisional, so they are asked for again. New
    // colours alone leave the rows valid; if the faces differ, the advances do too and the line is
    // built from scratch.
    l.exact = tokens(n, l.text, l.toks);
    if (!styled) return l;
    facesOf(l, faceScratch);
    if (faceScratch == l.faces) return l;
    lines.m.erase(it);
  }
  lineLayout l;
  l.n = n;
  l.used = lines.frame;
  l.start = text.LineStart(n);
  l.len = text.LineEnd(n) - l.start;
  if (windowable(l) && buildWindowed(l)) {
    l.exact = plainExact();
    laidOut++;
    maxLine = std::max(maxLine, l.width);
    return lines.m.insert_or_assign(n, std::move(l)).first->second;
  }
  // A long wrapped line is read from its start only as far as its rows are laid out.
  bool cut = wrap && wrapWidth > 0 && l.len > kLongLine;
  l.text = text.Slice(l.start, l.start + (cut ? runeEnd(l.start, kLongLine) : l.len));
  l.exact = tokens(n, l.text, l.toks);
  // The order matters: facesOf turns token ends into display offsets, so it needs the display
  // text, and the rows are laid out with the faces.
  display(l);
  if (styled) l.faces = facesOf(l, faceScratch);
  layoutRows(l);
  laidOut++;
  maxLine = std::max(maxLine, l.width);
  return lines.m.insert_or_assign(n, std::move(l)).first->second;
}

int64_t view::runeEnd(int64_t start, int64_t bytes) const {
  // Moves the end past UTF-8 continuation bytes so that no code point is cut, and returns a
  // length, not an offset. In "aか" from 0 with 2 bytes, offset 2 is inside the three-byte
  // character, so the result is 4.
  int64_t at = std::min(start + bytes, text.Len());
  while (at < text.Len() && (text.ByteAt(at) & 0xC0) == 0x80) at++;
  return at - start;
}

void view::readMore(lineLayout& l, int64_t off) {
  int64_t have = static_cast<int64_t>(l.text.size());
  // Nothing to do when the line is read to its end or off is already in the text held.
  if (l.windowed || have >= l.len || off < have) return;
  // Doubling, so that reading a line to its end costs its length once or twice.
  int64_t grown = std::max(have - l.readFrom, kLongLine);
  int64_t want = std::min(l.len, runeEnd(l.start, std::max(off + 1, have + grown)));
  l.text += text.Slice(l.start + have, l.start + want);
  l.exact = tokens(l.n, l.text, l.toks);
  // Without tabs or inlays so far and in what came, the display text is still the text.
  auto [a, b] = inlaysIn(l.start + have, l.start + want);
  if (!l.segs.empty() || a != b || l.text.find('\t', static_cast<size_t>(have)) != std::string::npos) {
    display(l);
  }
  if (styled) l.faces = facesOf(l, faceScratch);
}

void view::endFrame() {
  lines.frame++;
  if (lines.m.size() <= 512) return;
  uint64_t f = lines.frame;
  // frame has just been advanced, so a line used in the frame now ending has a difference of 1.
  // Lines from that frame and the one before stay; older ones go once more than 512 are held.
  std::erase_if(lines.m, [f](const auto& e) { return f - e.second.used > 2; });
}

// --- Faces and spans ----------------------------------------------------------------------

std::vector<faceRun> regularFaces(const std::vector<faceRun>& runs, int64_t from, int64_t to) {
  // Makes [from, to) regular. Runs store only their ends, each starting where the one before it
  // stopped: one bold run ending at 10 with the range 4 to 6 becomes bold to 4, regular to 6, bold
  // to 10. Text past the last run needs no entry, as it counts as regular anyway.
  if (from >= to) return runs;
  std::vector<faceRun> out;
  out.reserve(runs.size() + 2);
  auto push = [&](int64_t a, int64_t b, uint8_t face) {
    if (a >= b) return;
    if (!out.empty() && out.back().face == face) {
      out.back().end = b;
    } else {
      out.push_back({b, face});
    }
  };
  int64_t prev = 0;
  for (const faceRun& r : runs) {
    push(prev, std::min(r.end, from), r.face);
    push(std::max(prev, from), std::min(r.end, to), 0);
    push(std::max(prev, to), r.end, r.face);
    prev = std::max(prev, r.end);
  }
  return out;
}

const std::vector<faceRun>& view::facesOf(const lineLayout& l, std::vector<faceRun>& out) const {
  out.clear();
  bool any = false;
  for (const lineToken& t : l.toks) {
    uint8_t f = t.kind < kTokenKinds ? faces[t.kind] : 0;
    any = any || f != 0;
    int64_t end = l.toDisp(t.end, false);
    if (out.empty() || (f != out.back().face && out.back().end < end)) {
      out.push_back({end, f});
    } else {
      out.back().end = std::max(out.back().end, end);
    }
  }
  // A line without a bold or italic run gets an empty list, which spansOf and runsWidth take as
  // their short path.
  if (!any) {
    out.clear();
    return out;
  }
  int64_t len = static_cast<int64_t>(l.display().size());
  // Inlays are drawn in the regular face even inside a bold token. An inlay reaches to the start
  // of the next segment, or to the end of the display text if it is the last.
  for (size_t i = 0; i < l.segs.size(); i++) {
    const dispSeg& s = l.segs[i];
    if (s.kind != segInlay) continue;
    int64_t end = i + 1 < l.segs.size() ? l.segs[i + 1].disp : len;
    out = regularFaces(out, s.disp, end);
  }
  return out;
}

std::string view::spansOf(const lineLayout& l, int64_t from, int64_t to) {
  spanScratch.clear();
  if (l.faces.empty()) return {};
  const std::string& d = l.display();
  int64_t prev = 0, count = 0;
  bool any = false;
  for (const faceRun& r : l.faces) {
    int64_t a = std::max(prev, from), b = std::min(r.end, to);
    prev = r.end;
    if (a >= b) continue;
    // Span ends count code points from the start of the piece, while runs count display bytes: a
    // run holding just "か" spans 3 bytes but adds 1.
    count += base::RuneCount(std::string_view(d).substr(a, b - a));
    text::Span s;
    s.End = count;
    s.Italic = (r.face & 2) != 0;
    s.Weight = (r.face & 1) ? boldWeight(style) : 0;
    any = any || r.face != 0;
    spanScratch.push_back(s);
    if (r.end >= to) break;
  }
  // A piece that is regular throughout gives the same empty key as one from an unstyled line, so
  // the two share a layout and may use the ASCII table.
  if (!any) return {};
  return text::EncodeSpans(spanScratch);
}

// --- The shape cache ----------------------------------------------------------------------

size_t shapeKeyHash::operator()(const shapeKey& k) const {
  size_t h = std::hash<std::string>()(k.text);
  return h ^ (std::hash<std::string>()(k.spans) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::shared_ptr<const text::Layout> shapeCache::getSpans(text::System& sys, const std::string& s,
                                                         const std::string& spans,
                                                         const text::Style& st) {
  // The keys do not include the style, so layouts of another style have to go from both maps.
  if (!(st == style)) {
    style = st;
    prev.clear();
    cur.clear();
  }
  shapeKey k{s, spans};
  if (auto it = cur.find(k); it != cur.end()) return it->second;
  // A hit from the previous frame is copied into the current map; otherwise the swap at the end of
  // the frame would lose it.
  if (auto it = prev.find(k); it != prev.end()) return cur.emplace(std::move(k), it->second).first->second;
  std::shared_ptr<const text::Layout> l = spans.empty() ? ascii.shape(sys, s, st) : nullptr;
  if (!l) {
    text::Params p = lineParams(s, st);
    p.Spans = spans;
    l = sys.Shape(p);
  }
  return cur.emplace(std::move(k), std::move(l)).first->second;
}

namespace {

// Bytes of 0x80 and up fail whether char is signed or not. An empty string passes, so shape tests
// for that itself.
bool printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// The line's place and height, without its text.
text::Line metricsOf(const text::Line& l) {
  text::Line out;
  out.X = l.X;
  out.Y = l.Y;
  out.Height = l.Height;
  out.Baseline = l.Baseline;
  out.Ascent = l.Ascent;
  out.Descent = l.Descent;
  out.RTL = l.RTL;
  return out;
}

// Every ordered pair of printable ASCII characters once: the Lyndon words of length 1 and 2
// in order ("a", "ab", "ac", …, "b", "bc", …) and the first character again at the end.
std::string everyPair() {
  // The 95 characters give 95 single words and 4465 pairs, 95 + 8930 = 9025 characters, and the
  // last one closes the ring. For three letters the result would be "aabacbbcca", which holds the
  // 9 ordered pairs once each.
  std::string out;
  for (char a = 0x20; a < 0x7F; a++) {
    out += a;
    for (char b = static_cast<char>(a + 1); b < 0x7F; b++) out += {a, b};
  }
  out += ' ';
  return out;
}

}  // namespace

std::shared_ptr<const text::Layout> asciiShaper::shape(text::System& sys, const std::string& s,
                                                       const text::Style& st) {
  if (s.empty() || !printable(s)) return nullptr;
  uint64_t g = sys.Generation();
  // What was learned belongs to one style, one text system and one generation of it. When one of
  // these changes, learning starts over.
  if (!(st == style) || g != gen || &sys != of) {
    style = st;
    gen = g;
    of = &sys;
    slow = 0;
    state = 0;
    part = 0;
    seen = {};
    sample.reset();
  }
  // state is 0 while learning, 1 when the table can be used and -1 when the font did not fit.
  // Learning waits until kAfter bytes have been shaped the slow way, then goes one part at a time,
  // with stepped holding back further parts. Null sends the caller to the text system, also in the
  // call that completes the table.
  if (state == 0) {
    slow += static_cast<int64_t>(s.size());
    if (slow < kAfter || stepped) return nullptr;
    stepped = true;
    if (!learn(sys)) {
      state = -1;
    } else if (++part == kParts) {
      state = 1;
    }
    return nullptr;
  }
  return state > 0 ? build(s) : nullptr;
}

bool asciiShaper::learn(text::System& sys) {
  // The parts overlap by a character, so that every pair lies inside one of them.
  static const std::string all = everyPair();
  // The bounds divide the 9025 pairs, not the characters; the + 1 adds the second character of the
  // last pair. The last part therefore ends at the full length of the string.
  size_t n = all.size() - 1, a = part * n / kParts, b = (part + 1) * n / kParts + 1;
  text::Params p = lineParams(all.substr(a, b - a), style);
  std::shared_ptr<const text::Layout> l = sys.Shape(p);
  // One font for all: a text without the characters of another would not list that one.
  if (!l || l->Lines.size() != 1 || l->Lines[0].Glyphs.size() != p.Text.size() || l->fonts.size() != 1) {
    return false;
  }
  // The first part sets the font and line metrics that later parts are held to and that build
  // copies from.
  if (part == 0) {
    // What build reads: no glyphs, no text.
    auto keep = std::make_shared<text::Layout>();
    keep->Params = l->Params;
    keep->Params.Text.clear();
    keep->fonts = l->fonts;
    keep->Height = l->Height;
    keep->Lines.push_back(metricsOf(l->Lines[0]));
    sample = std::move(keep);
  }
  for (size_t i = 0; i < p.Text.size(); i++) {
    const text::Glyph& g = l->Lines[0].Glyphs[i];
    if (g.Cluster != static_cast<int64_t>(i) || g.Font != sample->fonts[0].get()) return false;
    size_t c = static_cast<size_t>(p.Text[i] - 0x20);
    // seen and glyphs carry over from part to part, so a character is compared with its first
    // appearance anywhere. A differing glyph or advance means that neighbours matter in this font,
    // through kerning for example, and a table of single characters cannot stand for it.
    if (!seen[c]) {
      seen[c] = true;
      glyphs[c] = g;
      continue;
    }
    const text::Glyph& h = glyphs[c];
    if (g.ID != h.ID || g.Size != h.Size || g.Y != h.Y || g.Advance != h.Advance || g.Runes != h.Runes ||
        g.RTL != h.RTL || g.Object != h.Object) {
      return false;
    }
  }
  // The last test builds the same text from the table and wants it equal to the shaped one,
  // including the summed positions. The loop above must have filled the glyphs of this part first.
  return sameLayout(*build(p.Text), *l);
}

// Takes printable ASCII only, since the character less 0x20 is the index into glyphs. One byte is
// one code point here, so the byte index serves as cluster. With advances of 8, "abc" gets X of 0,
// 8 and 16 and a width of 24.
std::shared_ptr<text::Layout> asciiShaper::build(const std::string& s) const {
  auto out = std::make_shared<text::Layout>();
  out->Params = sample->Params;
  out->Params.Text = s;
  out->Runes.assign(s.begin(), s.end());
  out->fonts = sample->fonts;
  text::Line& line = out->Lines.emplace_back(metricsOf(sample->Lines[0]));
  line.End = static_cast<int64_t>(s.size());
  line.Glyphs.reserve(s.size());
  float x = 0;
  for (size_t i = 0; i < s.size(); i++) {
    text::Glyph g = glyphs[static_cast<size_t>(s[i] - 0x20)];
    g.X = x;
    g.Cluster = static_cast<int64_t>(i);
    x += g.Advance;
    line.Glyphs.push_back(g);
  }
  line.Width = x;
  out->Width = x;
  out->Height = sample->Height;
  return out;
}

// Numbers are compared with ==, so even a difference in the last bit of a position makes two
// layouts unequal.
bool sameLayout(const text::Layout& a, const text::Layout& b) {
  auto sameGlyph = [](const text::Glyph& g, const text::Glyph& h) {
    return g.Font == h.Font && g.ID == h.ID && g.Size == h.Size && g.X == h.X && g.Y == h.Y &&
           g.Advance == h.Advance && g.Cluster == h.Cluster && g.Runes == h.Runes && g.RTL == h.RTL &&
           g.Object == h.Object;
  };
  auto sameLine = [&](const text::Line& l, const text::Line& m) {
    return l.X == m.X && l.Y == m.Y && l.Width == m.Width && l.Height == m.Height &&
           l.Baseline == m.Baseline && l.Ascent == m.Ascent && l.Descent == m.Descent &&
           l.Start == m.Start && l.End == m.End && l.RTL == m.RTL &&
           std::equal(l.Glyphs.begin(), l.Glyphs.end(), m.Glyphs.begin(), m.Glyphs.end(), sameGlyph);
  };
  return a.Params == b.Params && a.Runes == b.Runes && a.Width == b.Width && a.Height == b.Height &&
         a.Truncated == b.Truncated && a.fonts == b.fonts &&
         std::equal(a.Lines.begin(), a.Lines.end(), b.Lines.begin(), b.Lines.end(), sameLine);
}

void shapeCache::endFrame() {
  // Entries not asked for during this frame are dropped here: the old prev, swapped into cur, is
  // cleared. A layout thus stays through the frame after its last use.
  prev.swap(cur);
  cur.clear();
  ascii.endFrame();
}

// --- Widths -------------------------------------------------------------------------------

void charWidths::reset(text::System& s, const text::Style& st) {
  sys = &s;
  if (measured && st == style) return;
  measured = true;
  // -1 marks a character not measured. If the sample text does not come back as one line the table
  // stays that way, and of measures characters singly.
  ascii.fill(-1);
  other.clear();
  mono = 0;
  style = st;
  std::string all;
  for (char c = 0x20; c < 0x7F; c++) all.push_back(c);
  std::shared_ptr<const text::Layout> l = s.Shape(lineParams(std::move(all), st));
  if (!l || l->Lines.size() != 1) return;
  float cand = -1;
  bool same = true;
  size_t glyphs = 0;
  for (const text::Glyph& g : l->Lines[0].Glyphs) {
    glyphs++;
    if (g.Cluster < 0 || g.Cluster >= 95) continue;
    ascii[0x20 + g.Cluster] = g.Advance;
    if (cand < 0) {
      cand = g.Advance;
    } else if (std::abs(g.Advance - cand) > 0.01f) {
      same = false;
    }
  }
  // mono is set only when the 95 characters gave 95 glyphs, with no ligature among them, and the
  // advances agree to within 0.01. 0 means not monospaced.
  if (glyphs == 95 && same && cand > 0) mono = cand;
}

float charWidths::of(char32_t r) {
  if (r < 128 && ascii[r] >= 0) return ascii[r];
  // Control characters, the tab among them, have no width here.
  if (r < 32) return 0;
  if (auto it = other.find(static_cast<int32_t>(r)); it != other.end()) return it->second;
  if (!sys) return 0;
  std::string one;
  base::AppendRune(one, r);
  std::shared_ptr<const text::Layout> l = sys->Shape(lineParams(std::move(one), style));
  float w = l ? l->Width : 0;
  // Once the table is full, further characters are still measured but not kept, so they are shaped
  // again on each call. sameUnits relies on the size to notice this.
  if (other.size() < kOtherMax) other.emplace(static_cast<int32_t>(r), w);
  return w;
}

float charWidths::width(std::string_view s) {
  // In a monospaced face an ASCII text needs no lookup: 10 bytes at 7.5 are 75. Otherwise the
  // width is the sum of single advances, without kerning.
  if (mono > 0 && std::all_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return mono * static_cast<float>(s.size());
  }
  float w = 0;
  while (!s.empty()) {
    base::DecodedRune d = base::DecodeRune(s);
    w += of(d.rune);
    s.remove_prefix(d.size);
  }
  return w;
}

charWidths& view::widthsOf(uint8_t face) {
  if (face == 0 || face > 3) return widths;
  // Other faces are measured on first use; while the style stays the same, reset returns at once.
  faceWidths[face].reset(*sys, faceStyle(style, face));
  return faceWidths[face];
}

float view::runsWidth(std::string_view disp, const std::vector<faceRun>& runs, int64_t from,
                      int64_t to) {
  to = std::min<int64_t>(to, disp.size());
  if (from >= to) return 0;
  if (runs.empty()) return widths.width(disp.substr(from, to - from));
  float w = 0;
  int64_t prev = 0;
  for (const faceRun& r : runs) {
    int64_t a = std::max(prev, from), b = std::min(r.end, to);
    if (a < b) w += widthsOf(r.face).width(disp.substr(a, b - a));
    prev = std::max(prev, r.end);
    if (prev >= to) break;
  }
  // Text behind the last run is regular. With one bold run ending at 5, the range 3 to 8 is
  // measured bold from 3 to 5 and regular from 5 to 8.
  if (prev < to) w += widths.width(disp.substr(std::max(prev, from), to - std::max(prev, from)));
  return w;
}

// --- Colours ------------------------------------------------------------------------------

void runColors::overlay(int64_t from, int64_t to, ui::Color c) {
  if (from >= to) return;
  std::vector<int64_t> e;
  std::vector<ui::Color> k;
  e.reserve(ends.size() + 3);
  k.reserve(ends.size() + 3);
  auto push = [&](int64_t a, int64_t b, ui::Color col) {
    if (a >= b) return;
    // Only neighbours of the overlay colour are joined, so a range across several runs becomes one
    // run.
    if (!e.empty() && k.back() == col && col == c) {
      e.back() = b;
    } else {
      e.push_back(b);
      k.push_back(col);
    }
  };
  int64_t prev = 0;
  for (size_t i = 0; i < ends.size(); i++) {
    push(prev, std::min(ends[i], from), colors[i]);
    push(std::max(prev, from), std::min(ends[i], to), c);
    push(std::max(prev, to), ends[i], colors[i]);
    prev = std::max(prev, ends[i]);
  }
  if (to > prev) {
    // A gap between the last run and the range is filled with a colour of alpha 0, which at reads
    // as the default.
    push(prev, from, ui::Color{});
    push(std::max(prev, from), to, c);
  }
  ends.swap(e);
  colors.swap(k);
}

ui::Color runColors::at(int64_t offset, ui::Color def) const {
  // An offset equal to a run's end belongs to the next run.
  auto it = std::upper_bound(ends.begin(), ends.end(), offset);
  if (it == ends.end()) return def;
  ui::Color c = colors[it - ends.begin()];
  return c.A != 0 ? c : def;
}

void view::colorsOf(const lineLayout& l, runColors& out) const {
  out.ends.clear();
  out.colors.clear();
  if (!theme) return;
  for (const lineToken& t : l.toks) {
    int64_t end = l.toDisp(t.end, false);
    // A token that ends no further than the one before it is dropped, keeping the ends ascending
    // as the binary search in at requires.
    if (!out.ends.empty() && end <= out.ends.back()) continue;
    out.ends.push_back(end);
    out.colors.push_back(theme->TokenColor(t.kind));
  }
  int64_t len = static_cast<int64_t>(l.display().size());
  for (size_t i = 0; i < l.segs.size(); i++) {
    const dispSeg& s = l.segs[i];
    if (s.kind != segInlay) continue;
    out.overlay(s.disp, i + 1 < l.segs.size() ? l.segs[i + 1].disp : len, theme->LineNumber);
  }
}

// --- Selection rectangles and painting ----------------------------------------------------

std::vector<ui::Rect> mergeRects(std::vector<ui::Rect> list) {
  // An empty list must leave here: the resize at the end would give it one rectangle.
  if (list.size() < 2) return list;
  std::sort(list.begin(), list.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.X < b.X; });
  size_t w = 0;
  for (size_t i = 1; i < list.size(); i++) {
    ui::Rect& m = list[w];
    const ui::Rect& r = list[i];
    // Gaps of up to half a unit are closed: X 0, width 10 and X 10.4, width 5 become X 0, width
    // 15.4. Y and H are those of the leftmost rectangle, so the list should come from a single
    // row. The max keeps a rectangle that lies inside another from shrinking it.
    if (r.X <= m.X + m.W + 0.5f) {
      m.W = std::max(m.W, r.X + r.W - m.X);
    } else {
      list[++w] = r;
    }
  }
  list.resize(w + 1);
  return list;
}

void view::rangeRects(lineLayout& l, rowLayout& row, int64_t from, int64_t to,
                      std::vector<ui::Rect>& out, float x0, float x1) {
  from = std::max(from, row.from);
  to = std::min(to, row.to);
  if (from >= to) return;
  auto it = std::upper_bound(row.pieces.begin(), row.pieces.end(), from,
                             [](int64_t v, const rowPiece& p) { return v < p.to; });
  for (; it != row.pieces.end() && it->from < to; ++it) {
    rowPiece& p = *it;
    float px = row.indent + p.x;
    // Pieces outside x0 to x1 are skipped before piece is called for their layout. The break
    // counts on pieces standing from left to right.
    if (px > x1) break;
    int64_t a = std::max(from, p.from), b = std::min(to, p.to);
    if (a >= b || px + p.width < x0) continue;
    const text::Layout& lay = piece(l, p);
    for (const text::Rect& r : lay.SelectionVisual(indexIn(l, p, a), indexIn(l, p, b), false)) {
      // Y is 0 because the rectangles are relative to the row; X counts from the row's left edge.
      out.push_back({px + r.X, 0, r.W, lineHeight});
    }
  }
}

void view::paintRow(ui::Painter& p, lineLayout& l, rowLayout& row, const runColors& colors,
                    const std::function<ui::Color(int64_t, ui::Color)>& override, float x,
                    float y) {
  ui::Rect vis = p.Visible();
  ui::Color def = theme ? theme->Text : ui::Color{};
  float base = baseline(y);
  // Byte offsets of the code points of a piece: four in place, more on the heap.
  std::array<int64_t, 4> small{};
  std::vector<int64_t> heap;
  float o = x + row.indent;
  // The visible span is brought into the row's own coordinates and widened by 64 on both sides.
  auto [first, last] = piecesIn(row, vis.X - 64 - o, vis.X + vis.W + 64 - o);
  for (size_t i = first; i < last; i++) {
    rowPiece& pc = row.pieces[i];
    float px = o + pc.x;
    const text::Layout& lay = piece(l, pc);
    std::span<const int64_t> starts;
    // In a piece that is not ASCII, clusters count code points while colours go by byte offset.
    // For "かa" from offset 10 the starts are 10 and 13, so cluster 1 is coloured as offset 13. The
    // fifth code point moves the first four to the heap.
    if (!pc.ascii) {
      heap.clear();
      size_t count = 0;
      std::string_view d = dispText(l, pc.from, pc.to);
      for (int64_t at = pc.from; at < pc.to;) {
        if (count < small.size() && heap.empty()) {
          small[count] = at;
        } else {
          if (heap.empty()) heap.assign(small.begin(), small.begin() + count);
          heap.push_back(at);
        }
        count++;
        at += std::max(1, base::DecodeRune(d.substr(static_cast<size_t>(at - pc.from))).size);
      }
      starts = heap.empty() ? std::span<const int64_t>(small.data(), count)
                            : std::span<const int64_t>(heap);
    }
    p.TextLine(&lay, px, base, [&](int64_t cluster) {
      int64_t off = pc.from + cluster;
      if (!pc.ascii) {
        // A cluster outside the piece takes the offset of its end.
        off = cluster >= 0 && static_cast<size_t>(cluster) < starts.size() ? starts[cluster]
                                                                           : pc.to;
      }
      ui::Color c = colors.at(off, def);
      // The override gets the token colour and has the last word on it.
      return override ? override(off, c) : c;
    });
  }
}

bool isWordRune(char32_t r) { return text::IsWordRune(r); }

}  // namespace vexo::editor

namespace vexo::editor {

void view::paintText(ui::Painter& p, const text::Layout& l, float x, float y, ui::Color c) const {
  p.TextLine(&l, x, baseline(y), [c](int64_t) { return c; });
}

}  // namespace vexo::editor

/*
 * Lays out a multi-line editor one paragraph at a time, so that a long text only costs the
 * paragraphs near the window. The index hs holds measured heights and counts unmeasured
 * paragraphs, which stand in at an average height, so tops are estimates until paraLayout measures
 * them. The scroll position is therefore tied to an anchor paragraph and an offset into it, and
 * scroll is recomputed from these after measuring. In a frame, layout calls sync, then place, then
 * reveals the caret, clamps and evicts; edited must report text changes in between. TextLines
 * answers line queries from the same state.
 */
#include "vexo/ui/text_area.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor.h"
#include "vexo/ui/text_field_paint.h"

namespace vexo::ui::detail {

namespace {

// Paragraph layouts outside the window by more than this many are dropped once more than
// evictSlack layouts beyond the window are held.
constexpr int64_t evictMargin = 128, evictSlack = 512;

// Measured on an empty text; the spans go too, since they describe runs of the text just removed.
float lineOf(text::System& sys, const text::Params& p) {
  text::Params empty = p;
  empty.Text.clear();
  empty.Spans.clear();
  auto l = sys.Layout(empty);
  return l && !l->Lines.empty() ? l->Lines[0].Height : 0;
}

// Text with s inserted before rune index at (at the end when past it).
std::string withInsert(const std::string& text, int64_t at, const std::string& s) {
  size_t b = 0;
  for (int64_t i = 0; i < at && b < text.size(); i++)
    b += base::DecodeRune(std::string_view(text).substr(b)).size;
  std::string out = text;
  out.insert(b, s);
  return out;
}

}  // namespace

bool textArea::composesIn(const editor& ed, int64_t i) const {
  return !ed.compose.empty() && ed.buf.para(std::min(ed.sel.caret, ed.len())) == i;
}

// Brings layouts and index in line with the parameters and the buffer version. New parameters make
// all layouts and heights stale, while a new version alone rebuilds the index and keeps the
// layouts that the paragraphs still hold.
void textArea::sync(editor& ed, const text::Params& p) {
  if (!(p == params)) {
    for (paragraph& q : ed.buf.paras) {
      q.layout.reset();
      q.h = 0;
    }
    laid = 0;
    params = p;
    version = 0;
    line = ed.sys ? lineOf(*ed.sys, p) : 0;
  }
  bool sizeOff = hs.size() != ed.buf.paraCount();
  if (version != ed.buf.version || sizeOff) {
    if (version != ed.buf.version) laid = 0;
    hs.reset(ed.buf.paras);
    version = ed.buf.version;
    anchor = std::clamp<int64_t>(anchor, 0, ed.buf.paraCount() - 1);
    if (laid == 0)
      for (const paragraph& q : ed.buf.paras) laid += q.layout ? 1 : 0;
  }
  auto [S, U] = hs.totals();
  int64_t n = ed.buf.paraCount();
  // The estimate is the mean of the measured heights: of three paragraphs with two measured at 20
  // and 40, S is 60, U is 1 and the third counts as 30. With none measured it is one line.
  hs.est = n - U >= 1 ? S / static_cast<double>(n - U) : line;
}

void textArea::edited(editor& ed, const replaced& r) {
  for (const paragraph& q : r.old)
    if (q.layout) laid--;
  int64_t m = static_cast<int64_t>(r.old.size()), b = r.count;
  // Only an index that was current just before this edit can be patched; otherwise version stays
  // behind and the next sync rebuilds it.
  if (ed.buf.version == version + 1) {
    if (m == b) {
      for (int64_t i = 0; i < m; i++)
        if (r.old[i].h > 0) hs.add(r.first + i, -r.old[i].h, +1);
    } else {
      // Out of memory here, the old version makes the next layout start the index afresh.
      hs.reset(ed.buf.paras);
    }
    version = ed.buf.version;
  }
  // An anchor below the edit moves with its text: if 2 paragraphs from index 3 become 5, anchor 10
  // becomes 13. One inside the replaced range falls back to its first paragraph, and one above the
  // edit stays.
  if (anchor >= r.first + m) {
    anchor += b - m;
  } else if (r.first < anchor) {
    anchor = r.first;
    anchorOff = 0;
  }
  reveal = true;
}

// Reuses the layout while composition and spans match. The text itself is not compared, so an edit
// must leave the paragraph without its old layout.
std::shared_ptr<const text::Layout> textArea::paraLayout(editor& ed, int64_t i) {
  paragraph& q = ed.buf.paras[static_cast<size_t>(i)];
  std::string comp = composesIn(ed, i) ? ed.compose : std::string();
  int64_t start = ed.buf.start(i);
  std::string key = rangeKey(ed, start, ed.buf.end(i));
  if (q.layout && q.compose == comp && q.spans == key) return q.layout;
  text::Params p = params;
  p.Text = ed.buf.text(i);  // a copy of the paragraph alone, never the whole text
  if (!comp.empty()) p.Text = withInsert(p.Text, ed.sel.caret - start, comp);
  p.Spans = key;
  std::shared_ptr<const text::Layout> l = shapeField(ed, p);
  // A measured paragraph never counts as unmeasured again, however flat.
  float h = std::max(l->Height, 1e-3f);
  if (!q.layout) laid++;
  // After eviction h is still set, so a new layout only corrects the height by the difference. A
  // first measurement also takes the paragraph off the unmeasured count.
  if (q.h > 0) {
    hs.add(i, h - q.h, 0);
  } else {
    hs.add(i, h, -1);
  }
  q.layout = l;
  q.compose = std::move(comp);
  q.spans = std::move(key);
  q.h = h;
  return l;
}

// Maps a text offset to a rune index in the laid-out paragraph, which includes the composition.
// With start 10, caret 14 and 3 composed runes, offset 16 becomes 9, while the caret itself stays
// at 4, before the composition.
int64_t textArea::local(const editor& ed, int64_t i, int64_t o) const {
  int64_t x = o - ed.buf.start(i);
  if (composesIn(ed, i) && o > ed.sel.caret) x += ed.composeRunes();
  return x;
}

// The inverse of local: in the same example index 9 gives 16, and indices 5 to 7, inside the
// composition, collapse to the caret at 14.
int64_t textArea::global(const editor& ed, int64_t i, int64_t x) const {
  int64_t start = ed.buf.start(i);
  if (composesIn(ed, i)) {
    int64_t d = ed.sel.caret - start, k = ed.composeRunes();
    if (x > d + k) {
      x -= k;
    } else if (x > d) {
      x = d;
    }
  }
  return std::min(start + x, ed.buf.end(i));
}

text::CaretBox textArea::caretAt(editor& ed, int64_t o, int64_t e) {
  o = std::clamp<int64_t>(o, 0, ed.len());
  int64_t i = ed.buf.para(o);
  auto l = paraLayout(ed, i);
  text::Affinity aff = o == ed.sel.caret ? ed.sel.caretAffinity : text::Downstream;
  text::CaretBox c = l->CaretAt({local(ed, i, o) + e, aff});
  c.Top += static_cast<float>(hs.top(i));
  return c;
}

std::pair<int64_t, int64_t> textArea::lineEdges(editor& ed, int64_t o) {
  o = std::clamp<int64_t>(o, 0, ed.len());
  int64_t i = ed.buf.para(o);
  auto l = paraLayout(ed, i);
  if (l->Lines.empty()) return {ed.buf.start(i), ed.buf.end(i)};
  int64_t c = local(ed, i, o);
  size_t k = 0;
  for (; k < l->Lines.size(); k++) {
    const text::Line& ln = l->Lines[k];
    bool lastLine = k + 1 == l->Lines.size();
    if (ln.End > c) break;
    if (ln.End == c && (lastLine || c < l->Lines[k + 1].Start)) break;
  }
  if (k == l->Lines.size()) k--;
  return {global(ed, i, l->Lines[k].Start), global(ed, i, l->Lines[k].End)};
}

// The first guess may rest on estimates, and measuring it can shift tops, so the search steps to a
// neighbour until y falls inside a measured paragraph; tries bounds the walk. With virtualIndex
// the result counts composed runes as text.
text::CaretPosition textArea::hitPosition(editor& ed, bool virtualIndex, float x, double y) {
  y = std::max(y, 0.0);
  int64_t n = ed.buf.paraCount();
  int64_t i = hs.at(y);
  for (int64_t tries = 0; tries < n; tries++) {
    auto l = paraLayout(ed, i);
    double t = hs.top(i);
    if (y < t && i > 0) {
      i--;
      continue;
    }
    if (y >= t + l->Height && i < n - 1) {
      i++;
      continue;
    }
    text::CaretPosition p = l->PositionAt(x, static_cast<float>(y - t));
    if (!virtualIndex) return {global(ed, i, p.Index), p.Affinity};
    int64_t v = ed.buf.start(i) + p.Index;
    if (!ed.compose.empty() && ed.buf.para(ed.sel.caret) < i) v += ed.composeRunes();
    return {v, p.Affinity};
  }
  return {ed.len(), text::Upstream};
}

void textArea::setScroll(double y) {
  scroll = y;
  anchor = hs.at(y);
  anchorOff = y - hs.top(anchor);
}

// Measures the paragraphs that cover the window and its padding, and sets first and last. Going
// up, with padTop 30 and the anchor scrolled 10 in, a 25 high paragraph above makes 35 and ends
// the walk. Scroll is taken only afterwards, so that corrected heights above the anchor do not
// move the visible text.
void textArea::place(editor& ed, float h, float padTop, float padBottom) {
  int64_t n = ed.buf.paraCount();
  anchor = std::clamp<int64_t>(anchor, 0, n - 1);
  paraLayout(ed, anchor);
  first = anchor;
  while (first > 0 && padTop > (hs.top(anchor) + anchorOff) - hs.top(first)) {
    first--;
    paraLayout(ed, first);
  }
  setScroll(std::max(0.0, hs.top(anchor) + anchorOff));
  double b = hs.top(first);
  int64_t i = first;
  for (; i < n; i++) {
    b += paraLayout(ed, i)->Height;
    if (b >= h + padBottom + scroll) break;
  }
  last = std::min(i, n - 1);
}

textArea::placed textArea::layout(editor& ed, const text::Params& p, float w, float h,
                                  float padTop, float padBottom, double scrollIn) {
  text::Params q = p;
  q.Width = w;
  q.KeepSpaces = true;
  q.MaxLines = 0;
  sync(ed, q);
  // A value other than the one last returned means that the caller scrolled; otherwise the anchor
  // stands.
  if (scrollIn != lastScroll) setScroll(scrollIn);
  place(ed, h, padTop, padBottom);
  int64_t n = ed.buf.paraCount();
  if (reveal) {
    reveal = false;
    text::CaretBox c = caretAt(ed, ed.sel.caret, ed.composeCaret);
    if (c.Top < scroll) {
      setScroll(c.Top);
    } else if (c.Top + c.Height > scroll + h) {
      int64_t para = ed.buf.para(std::min(ed.sel.caret, ed.len()));
      double f = c.Top + c.Height - hs.top(para);
      // Measures upwards until a window's height above the caret's bottom is real, not estimated.
      // With h 100, a caret bottom 15 into its paragraph and others 40 high, f runs 55, 95, 135.
      // The caret is then read again, as its top may have moved.
      for (int64_t k = para - 1; k >= 0 && h > f; k--) f += paraLayout(ed, k)->Height;
      c = caretAt(ed, ed.sel.caret, ed.composeCaret);
      setScroll(c.Top + c.Height - h);
    }
    place(ed, h, padTop, padBottom);
  }
  double T = hs.top(n);
  // The outer max keeps scroll at 0 when the text is shorter than the window.
  double m = std::max(std::min(scroll, T - h), 0.0);
  if (scroll != m) {
    setScroll(m);
    place(ed, h, padTop, padBottom);
    T = hs.top(n);
  }
  lastScroll = scroll;
  // For a window of paragraphs 1000 to 1040 this runs above 552 layouts and keeps 872 to 1168.
  // Heights stay, so evicted paragraphs keep their place in the index.
  if (laid > (last - first) + evictSlack) {
    for (int64_t i = 0; i < n; i++) {
      if (i >= first - evictMargin && i <= last + evictMargin) continue;
      paragraph& r = ed.buf.paras[static_cast<size_t>(i)];
      if (r.layout) {
        r.layout.reset();
        laid--;
      }
    }
  }
  return {scroll, T};
}

// Summing stops once maxLines line heights are reached, so a longer indexed text returns a height
// at or just past that limit, not its full one. An unindexed buffer is laid out whole and cached
// by its parameters, text included.
float textArea::wrappedHeight(editor& ed, const text::Params& p, int64_t maxLines) {
  text::Params q = p;
  q.Width = std::max(p.Width, 1.0f);
  q.KeepSpaces = true;
  q.MaxLines = 0;
  if (!ed.buf.indexed()) {
    q.Text = ed.String();
    if (!ed.compose.empty()) q.Text = withInsert(q.Text, ed.sel.caret, ed.compose);
    q.Spans = rangeKey(ed, 0, ed.len());
    if (wrappedOK && q == wrappedParams) return wrapped;
    wrappedParams = q;
    wrappedOK = true;
    auto l = ed.sys->Layout(q);
    wrapped = l ? l->Height : 0;
    return wrapped;
  }
  if (wrappedOK && q == wrappedParams && wrappedVersion == ed.buf.version &&
      wrappedCompose == ed.compose)
    return wrapped;
  float lh = lineOf(*ed.sys, q);
  double sum = 0;
  for (int64_t i = 0; i < ed.buf.paraCount() && sum < maxLines * lh; i++) {
    text::Params r = q;
    r.Text = ed.buf.text(i);
    if (composesIn(ed, i)) r.Text = withInsert(r.Text, ed.sel.caret - ed.buf.start(i), ed.compose);
    r.Spans = rangeKey(ed, ed.buf.start(i), ed.buf.end(i));
    sum += ed.sys->Shape(r)->Height;
  }
  wrappedParams = q;
  wrappedVersion = ed.buf.version;
  wrappedCompose = ed.compose;
  wrappedOK = true;
  wrapped = static_cast<float>(sum);
  return wrapped;
}

// ============================================================================================
// TextLines
// ============================================================================================

textArea* TextLines::ready() const {
  // Null until a layout has found a line height; callers then assume uniform lines. After an edit
  // it syncs with the last parameters, so answers match the new paragraph count before the next
  // frame.
  if (ed_ == nullptr || !ed_->area || ed_->area->line <= 0) return nullptr;
  textArea* a = ed_->area.get();
  if (a->version != ed_->buf.version || a->hs.size() != ed_->buf.paraCount())
    a->sync(*ed_, a->params);
  return a;
}

float TextLines::lineHeight() const {
  if (ed_ && ed_->area && ed_->area->line > 0) return ed_->area->line;
  if (ed_ && ed_->layout && !ed_->layout->Lines.empty()) return ed_->layout->Lines[0].Height;
  return 18;
}

int64_t TextLines::Count() const { return ed_ ? ed_->buf.paraCount() : 0; }

float TextLines::Top(int64_t line) const {
  if (textArea* a = ready())
    return static_cast<float>(a->hs.top(std::clamp<int64_t>(line, 0, Count())));
  return static_cast<float>(line) * lineHeight();
}

float TextLines::Height() const { return ed_ ? Top(Count()) : 0; }

int64_t TextLines::At(float y) const {
  if (ed_ == nullptr) return 0;
  if (textArea* a = ready()) return a->hs.at(std::max(y, 0.0f));
  return std::clamp<int64_t>(static_cast<int64_t>(y / lineHeight()), 0, Count() - 1);
}

// Appends each wrapped row's start as a rune offset from the paragraph's start, with composed
// runes left out. A line out of range or without layout counts as a single row at 0.
std::vector<int64_t> TextLines::AppendRows(std::vector<int64_t> list, int64_t line) const {
  textArea* a = ready();
  if (a == nullptr || line < 0 || line >= Count()) {
    list.push_back(0);
    return list;
  }
  auto l = a->paraLayout(*ed_, line);
  int64_t start = ed_->buf.start(line);
  for (const text::Line& ln : l->Lines) list.push_back(a->global(*ed_, line, ln.Start) - start);
  if (l->Lines.empty()) list.push_back(0);
  return list;
}

}  // namespace vexo::ui::detail

// Paragraph layout and scrolling of the editor view: paragraph metrics and spans, the layout
// cache, offsets with a composition, caret and hit geometry, the anchored viewport and what a
// document change invalidates.
//
// Index: metrics · spans · paragraph layout · offsets and geometry · scrolling · changes
#include <algorithm>
#include <cmath>

#include "vexo/base/utf8.h"
#include "vexo/ui/richtext/view.h"

namespace vexo::ui::richtext::detail {

// ---- metrics ----

const richPara& view::para(int64_t i) const { return seqAt(shown.seq(), i); }

// Quoted, indented and aligned paragraphs still count as plain; only headings, list items and code
// blocks do not.
bool view::plain(int64_t i) const {
  const ParagraphStyle& st = para(i).style;
  return st.Heading == 0 && st.List == ListNone && !st.CodeBlock;
}

// The result depends on the neighbours as well as on paragraph i, so editing one paragraph can
// change the spacing of the next or the previous one. paraLayout recomputes it on every call for
// that reason.
paraMetrics view::metrics(int64_t i) const {
  const ParagraphStyle& st = para(i).style;
  const float size = look.size, indent = look.indent;
  const float pad = look.CodeBlockPadding[0] * size;
  const float vpad = look.CodeBlockPadding[1] * size;
  paraMetrics m;
  m.left = float(st.Indent) * indent;
  if (st.List != ListNone) m.left += indent;
  if (st.Quote) m.left += 0.75f * indent;
  if (st.CodeBlock) {
    m.left += pad;
    m.right = pad;
  }
  if (plain(i)) {
    if (look.ParagraphSpacing > 0 && i != 0 && plain(i - 1)) m.above = look.ParagraphSpacing * size;
  } else if (st.Heading > 0) {
    const HeadingStyle& h = look.heading(st.Heading);
    // The space above scales with the heading's own size, the space below with the base size. At
    // size 20, a 1.8 heading with Top 0.6 gets 1.8 × 20 × 0.6 = 21.6 above it.
    if (i != 0) m.above = h.Size * size * h.Top;
    m.below = h.Bottom * size;
  } else if (st.CodeBlock && st.Heading == 0) {
    // Vertical padding goes only on the outer edges of a run of code paragraphs, so adjacent ones
    // join into one block.
    if (i == 0 || !para(i - 1).style->CodeBlock) m.above = vpad;
    if (i == count() - 1 || !para(i + 1).style->CodeBlock) m.below = vpad;
  }
  return m;
}

// Indents only a start-aligned plain paragraph that follows a non-empty plain one with the same
// quoting and indent. With size 20 and a factor of 2 the indent is 40.
float view::firstLineIndent(int64_t i) const {
  if (look.FirstLineIndent <= 0 || i == 0 || !plain(i)) return 0;
  const ParagraphStyle& st = para(i).style;
  if (st.Align != 0) return 0;
  const richPara& prev = para(i - 1);
  if (prev.n == 0 || !plain(i - 1) || prev.style->Align != 0 || prev.style->Quote != st.Quote ||
      prev.style->Indent != st.Indent) {
    return 0;
  }
  return look.size * look.FirstLineIndent;
}

ui::Font view::paraFont(const ParagraphStyle& st) const {
  ui::Font f = base;
  if (st.Heading > 0) {
    const HeadingStyle& h = look.heading(st.Heading);
    f.Size *= h.Size;
    f.Weight = h.Weight;
  } else if (st.CodeBlock) {
    f.Family = look.CodeFont;
    f.Size *= look.CodeSize;
  }
  return f;
}

// ---- spans ----

ui::Span span(const look& lk, std::string text, const Attributes& a, const ParagraphStyle& st) {
  ui::Span s;
  s.Text = std::move(text);
  s.Font = a.Font;
  s.Size = a.Size;
  s.Weight = a.Weight;
  s.Italic = a.Italic;
  s.Color = a.Color;
  s.Underline = a.Underline;
  s.Strikethrough = a.Strikethrough;
  s.Background = a.Background;
  // Zero alpha means no colour was chosen. Each rule below fills only an unset colour, so the
  // order sets the priority: explicit colour, link, finished task, quote, code, heading.
  auto unset = [](const ui::Color& c) { return c.A == 0; };
  if (a.Code) {
    s.Font = lk.CodeFont;
    if (s.Size == 0) s.Size = lk.size * lk.CodeSize;
    if (unset(s.Background)) s.Background = lk.CodeBackground;
    s.Radius = std::max(0.25f * s.Size, 3.0f);
  }
  if (!a.Link.empty()) {
    if (unset(s.Color)) s.Color = lk.Link;
    s.Underline = true;
  }
  if (st.List == ListTask && st.Checked) {
    s.Strikethrough = true;
    if (unset(s.Color)) s.Color = lk.Muted;
  }
  if (st.Quote && unset(s.Color)) s.Color = lk.QuoteText;
  // When the theme's code colour equals its text colour the span stays unset, which lets inline
  // code in a heading still take the heading's colour.
  if ((a.Code || st.CodeBlock) && unset(s.Color) && lk.Code != lk.Text) s.Color = lk.Code;
  if (st.Heading > 0 && unset(s.Color)) {
    const ui::Color& hc = lk.heading(st.Heading).Color;
    if (hc != lk.Text) s.Color = hc;
  }
  // Runs after the attribute rules, so the callback can override whatever they set, even the text.
  // Only an attachment's object size is written after it.
  if (!a.Tag.empty() && lk.tagStyle) lk.tagStyle(a.Tag, &s);
  if (a.Attachment) {
    auto [w, h] = a.Attachment->size();
    if (lk.width > 0 && w > lk.width) {
      // The height must be scaled before w is overwritten. A 400 × 100 object in a width of 200
      // becomes 200 × 50.
      h = h * lk.width / w;
      w = lk.width;
    }
    s.ObjectWidth = w;
    s.ObjectHeight = h;
  }
  return s;
}

namespace {

// The bytes of paragraph i of a text's characters, without its "\n".
std::string lineBytes(const Text& t, int64_t i) {
  const rope::NodePtr& r = t.chars();
  int64_t total = rope::Sum(r).Bytes;
  int64_t from = rope::LineStart(r, i);
  // Every paragraph but the last ends in a "\n", which is left out by stopping one byte before the
  // next line's start.
  int64_t to = i + 1 < t.ParagraphCount() ? rope::LineStart(r, i + 1) - 1 : total;
  std::string out;
  if (to > from) rope::Read(r, from, to, out);
  return out;
}

// The byte length of the first n runes of s from byte k.
size_t runeBytes(std::string_view s, size_t k, int64_t n) {
  size_t e = k;
  for (int64_t j = 0; j < n && e < s.size(); j++) {
    // Advancing by at least one byte keeps the loop moving even if a decode reports size 0.
    e += size_t(std::max(base::DecodeRune(s.substr(e)).size, 1));
  }
  return e - k;
}

}  // namespace

// ---- paragraph layout ----

int64_t paraView::runeOfUnit(int64_t u) const {
  // units holds the UTF-16 offset of each rune boundary, in ascending order. An offset inside a
  // surrogate pair steps back to that rune's start: with units {0, 2, 3}, u = 1 gives rune 0.
  // Offsets past the end give the last boundary.
  if (units.empty()) return 0;
  auto it = std::lower_bound(units.begin(), units.end(), u);
  int64_t k = it - units.begin();
  if ((it == units.end() || *it != u) && k > 0) k--;
  return std::min<int64_t>(k, int64_t(units.size()) - 1);
}

int64_t view::composePara() const {
  if (compose.empty()) return -1;
  return shown.paraAt(caret);
}

// Returns the cached layout of paragraph i or shapes a new one, keeping the height index hs in
// step with pv.h. The reference points into paras, so it must not be kept across a call to
// replaced, which can resize that vector.
paraView& view::paraLayout(int64_t i) {
  paraView& pv = paras[size_t(i)];
  const richPara& rec = para(i);
  std::string comp;
  int64_t at = 0;
  if (!compose.empty() && composePara() == i) {
    comp = compose;
    at = caret - shown.paraStart(i);
  }
  const float indent = firstLineIndent(i);
  const paraMetrics m = metrics(i);
  const float space = m.above + m.below;
  const void* runs = rec.runs.empty() ? nullptr : &rec.runs[0];
  // The key covers the composition and the first-line indent too, because the indent can change
  // when only the previous paragraph was edited.
  if (pv.layout && pv.id == rec.id && pv.runs == runs && pv.nruns == int64_t(rec.runs.size()) &&
      pv.style == rec.style && pv.compose == comp && pv.at == at && pv.indent == indent) {
    // A neighbour's change can alter just the outer spacing. The shaped text stays valid then, and
    // only the height is corrected.
    if (space != pv.space) {
      float nh = pv.h - pv.space + space;
      hs.add(i, double(nh) - double(pv.h), 0);
      pv.h = nh;
      pv.space = space;
    }
    return pv;
  }
  // span reads look.width to shrink attachments, so it must be set for this paragraph before the
  // first piece is built.
  look.width = std::max(1.0f, width - m.left - m.right);
  const std::string line = lineBytes(shown, i);
  std::vector<ui::Span> spans;
  std::string joined;
  auto piece = [&](std::string text, const Attributes& a) {
    if (text.empty()) return;
    joined += text;
    spans.push_back(span(look, std::move(text), a, rec.style));
  };
  auto composition = [&] {
    Attributes a;
    {
      // The lock covers only the read of the typing attributes and is released before any shaping.
      auto l = doc != nullptr ? doc->lock() : std::unique_lock<std::mutex>();
      a = doc != nullptr ? doc->typingAttributes() : Attributes{};
    }
    piece(comp, a);
  };
  int64_t start = 0;
  size_t byte = 0;
  bool placed = comp.empty();
  for (const attrRun& r : rec.runs) {
    if (start >= rec.n) break;
    int64_t k = std::min(r.n, rec.n - start);
    size_t len = runeBytes(line, byte, k);
    // The composition splits the run that contains the caret. In "abcdef" with a run over "cdef"
    // and at = 4, the cut is 2, giving "cd", the composition, "ef". A caret on a boundary between
    // runs falls to the later run, and the empty piece before it is dropped.
    if (!placed && at >= start && at < start + k) {
      size_t cut = runeBytes(line, byte, at - start);
      piece(line.substr(byte, cut), r.a);
      composition();
      piece(line.substr(byte + cut, len - cut), r.a);
      placed = true;
    } else {
      piece(line.substr(byte, len), r.a);
    }
    byte += len;
    start += k;
  }
  // Reached when the caret is at the paragraph's end or the paragraph is empty, where no run
  // contains it.
  if (!placed) composition();
  ui::detail::shapeOptions o;
  o.width = look.width;
  o.align = rec.style->Align;
  o.indent = indent;
  std::shared_ptr<const TextLayout> layout =
      ui::detail::shapeTextAligned(*sys, std::move(joined), spans, o, paraFont(rec.style));
  paraView next;
  next.units.reserve(layout->units.size());
  // One entry per rune boundary, so one more than there are runes: "a", a rune above 0xFFFF and
  // "b" give 0, 1, 3, 4.
  next.units.push_back(0);
  for (const ui::Span& s : spans) {
    for (size_t k = 0; k < s.Text.size();) {
      base::DecodedRune d = base::DecodeRune(std::string_view(s.Text).substr(k));
      k += size_t(std::max(d.size, 1));
      next.units.push_back(next.units.back() + (d.rune > 0xFFFF ? 2 : 1));
    }
  }
  float h = layout->Size().second + space;
  // A positive height is already counted as measured, even if its layout was dropped, so only the
  // difference is added. Otherwise the paragraph also leaves the estimated ones, hence the -1.
  if (pv.h > 0) {
    hs.add(i, double(h) - double(pv.h), 0);
  } else {
    hs.add(i, h, -1);
  }
  // Shaping again over an existing layout must not count it twice; laid is the number of layouts
  // held.
  if (!pv.layout) {
    laid++;
    laidAt.push_back(i);
  }
  next.layout = std::move(layout);
  next.id = rec.id;
  next.runs = runs;
  next.nruns = int64_t(rec.runs.size());
  next.style = rec.style;
  next.compose = std::move(comp);
  next.at = at;
  next.h = h;
  next.space = space;
  next.indent = indent;
  pv = std::move(next);
  return pv;
}

// ---- offsets and geometry ----

int64_t view::local(int64_t i, int64_t r) const {
  int64_t l = r - shown.paraStart(i);
  // Only positions after the caret move past the composition. The caret's own position stays at
  // its start, and caretAt adds cc to go inside it.
  if (composePara() == i && caret < r) l += base::RuneCount(compose);
  return l;
}

int64_t view::global(int64_t i, int64_t l) const {
  int64_t start = shown.paraStart(i);
  if (composePara() == i) {
    int64_t k = base::RuneCount(compose), c = caret - start;
    // Undoes local. Runes inside the composition are not in the document, so they all map to the
    // caret.
    if (l >= c + k) {
      l -= k;
    } else if (l > c) {
      l = c;
    }
  }
  return std::min(start + para(i).n, start + l);
}

std::pair<double, double> view::origin(int64_t i) const {
  paraMetrics m = metrics(i);
  return {m.left, double(m.above) + hs.top(i)};
}

caretBox view::caretAt(int64_t r, int64_t cc, text::Affinity a) {
  int64_t i = shown.paraAt(r);
  paraView& pv = paraLayout(i);
  int64_t l = std::min<int64_t>(local(i, r) + cc, int64_t(pv.units.size()) - 1);
  Rect rc = pv.layout->CaretAt({pv.units[size_t(l)], a});
  auto [ox, oy] = origin(i);
  return {ox + rc.X, oy + rc.Y, rc.H};
}

layoutHit view::layoutPositionAt(double x, double y) {
  y = std::max(y, 0.0);
  const int64_t n = count();
  int64_t i = hs.at(y);
  // hs.at may rest on estimates, and measuring a paragraph can move the ones after it, so the
  // search walks to a neighbour until y fits. With an estimate of 26 and real heights of 20, y =
  // 50 starts at paragraph 1, which then ends at 46, and moves on to 2. The step limit ends the
  // walk if it does not settle.
  for (int64_t step = 0; step < n; step++) {
    paraView& pv = paraLayout(i);
    double top = hs.top(i);
    if (y < top && i > 0) {
      i--;
    } else if (y >= top + pv.h && i < n - 1) {
      i++;
    } else {
      auto [ox, oy] = origin(i);
      TextCaretPosition p = pv.layout->PositionAt({float(x - ox), float(y - oy)});
      return {i, pv.runeOfUnit(p.Index), p.Affinity};
    }
  }
  return {};
}

std::pair<int64_t, text::Affinity> view::positionAt(double x, double y) {
  layoutHit h = layoutPositionAt(x, y);
  if (h.para < 0) return {shown.Len(), text::Upstream};
  return {global(h.para, h.rune), h.affinity};
}

std::pair<int64_t, int64_t> view::lineEdges(int64_t r) {
  int64_t i = shown.paraAt(r);
  paraView& pv = paraLayout(i);
  int64_t l = std::min<int64_t>(local(i, r), int64_t(pv.units.size()) - 1);
  Rect rc = pv.layout->CaretAt({pv.units[size_t(l)], affinity});
  float mid = rc.Y + rc.H / 2;
  int64_t a = global(i, pv.runeOfUnit(pv.layout->PositionAt({-1000000, mid}).Index));
  int64_t b = global(i, pv.runeOfUnit(pv.layout->PositionAt({1000000, mid}).Index));
  // In right-to-left text the left end of a line is its later position, so the two are put in
  // order.
  return {std::min(a, b), std::max(a, b)};
}

// ---- scrolling ----

void view::setScroll(double y) {
  scroll = y;
  // The position is also kept as a paragraph and an offset into it, which still name the same
  // content when heights above are measured or edited.
  anchor = hs.at(y);
  anchorOff = y - hs.top(anchor);
}

void view::place(double height) {
  const int64_t n = count();
  // The text must have at least one paragraph, or the clamp range would be empty.
  anchor = std::clamp<int64_t>(anchor, 0, n - 1);
  paraLayout(anchor);
  first = anchor;
  // Entered only when anchorOff is negative, that is, when the viewport starts above its anchor.
  // Both tops are read again each round because measuring moves them.
  while (first > 0 && hs.top(anchor) + anchorOff < hs.top(first)) {
    first--;
    paraLayout(first);
  }
  // Tops may have moved since the anchor was set, so the scroll offset is derived from it again.
  setScroll(std::max(0.0, hs.top(anchor) + anchorOff));
  double sum = hs.top(first);
  int64_t k = first;
  for (;;) {
    sum += paraLayout(k).h;
    if (sum >= scroll + height || k >= n - 1) break;
    k++;
  }
  last = k;
}

void view::layout(float w, float h) {
  lookKey key{base, static_cast<const Theme&>(look), bool(look.tagStyle)};
  // Blank entries also lose their heights, so everything counts as estimated until it is laid out
  // at the new width. A change of height alone keeps all layouts.
  if (w != width || !(key == laidLook)) {
    laidLook = std::move(key);
    for (paraView& pv : paras) pv = paraView{};
    laid = 0;
    laidAt.clear();
    width = w;
    resetHeights();
  }
  viewH = h;
  // Must come before place: a new estimate moves the tops, and place then restores the scroll
  // offset from the anchor.
  estimate();
  place(h);
  if (reveal) {
    reveal = false;
    caretBox cb = caretAt(caret, composeCaret, affinity);
    if (cb.y < scroll) {
      setScroll(cb.y);
    } else if (cb.y + cb.h > scroll + h) {
      int64_t k = shown.paraAt(caret);
      double d = cb.y + cb.h - hs.top(k);
      // Measures upwards from the caret until a viewport's height is covered, so the paragraphs
      // about to show have real heights. That moves the caret, which is why it is read again
      // before scrolling.
      while (d < h && k > 0) {
        k--;
        d += paraLayout(k).h;
      }
      cb = caretAt(caret, composeCaret, affinity);
      setScroll(cb.y + cb.h - h);
    }
    place(h);
  }
  // Done after placing, since measuring changes the total height. 50 paragraphs of 20 in a height
  // of 200 limit the scroll to 800; content shorter than the viewport gives 0.
  double s = std::max(0.0, std::min(scroll, hs.top(count()) - h));
  if (s != scroll) {
    setScroll(s);
    place(h);
  }
  if (laid > last - first + kKeepLaid) {
    std::sort(laidAt.begin(), laidAt.end());
    // An index can be listed twice: replaced may clear a layout without removing its index, and
    // the next layout adds it again.
    laidAt.erase(std::unique(laidAt.begin(), laidAt.end()), laidAt.end());
    std::vector<int64_t> kept;
    for (int64_t i : laidAt) {
      paraView& pv = paras[size_t(i)];
      if (!pv.layout) continue;
      if (i >= first - kKeepNear && i <= last + kKeepNear) {
        kept.push_back(i);
        continue;
      }
      // The height and spacing stay, so dropping a layout moves nothing on screen or in the index.
      pv.layout = nullptr;
      pv.units = {};
      pv.runs = nullptr;
      laid--;
    }
    laidAt = std::move(kept);
  }
}

// ---- changes ----

void view::resetHeights() {
  std::vector<float> h(paras.size());
  for (size_t i = 0; i < paras.size(); i++) h[i] = paras[i].h;
  hs.reset(h);
  estimate();
}

void view::replaced(const change& c, const Text& next) {
  // The start and old end are looked up in the old text and the new end in the new one, so this
  // must run before shown is assigned.
  const int64_t a = shown.paraAt(c.start), e = shown.paraAt(c.oldEnd), b = next.paraAt(c.newEnd);
  for (int64_t i = a; i <= e; i++) {
    if (paras[size_t(i)].layout) laid--;
  }
  if (e == b) {
    for (int64_t i = a; i <= e; i++) {
      paraView& pv = paras[size_t(i)];
      // Takes the measured height back out and returns the paragraph to the estimated ones.
      if (pv.h > 0) hs.add(i, -double(pv.h), 1);
      pv = paraView{};
    }
    shown = next;
  } else {
    std::erase_if(laidAt, [&](int64_t& i) {
      if (i >= a && i <= e) return true;
      // Paragraphs after the change keep their layouts and only shift by the difference in count.
      if (i > e) i += b - e;
      return false;
    });
    paras.erase(paras.begin() + a, paras.begin() + e + 1);
    paras.insert(paras.begin() + a, size_t(b - a + 1), paraView{});
    shown = next;
    // Needs paras at its new size, because the index is rebuilt from the heights stored there.
    resetHeights();
  }
  // Three paragraphs inserted at the top turn anchor 100 into 103 with its offset intact. An
  // anchor inside the changed range, past its first paragraph, falls back to the top of that first
  // one.
  if (e < anchor) {
    anchor += b - e;
  } else if (a < anchor && anchor <= e) {
    anchor = a;
    anchorOff = 0;
  }
  numbers.clear();
  numbersOf = Text();
}

}  // namespace vexo::ui::richtext::detail

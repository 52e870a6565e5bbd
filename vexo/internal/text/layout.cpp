// Paragraph layout: paragraphs, line breaking with a first-line indent and soft hyphens,
// ellipsis, line metrics, placement and justification.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/segment/segment.h"
#include "vexo/internal/text/internal.h"

namespace vexo::text {

using namespace detail;

namespace {

// U+00AD marks a place where a word may be split. It is invisible unless a line breaks right after
// it, when a hyphen is drawn in its place.
constexpr char32_t kSoftHyphen = 0x00AD;
constexpr char32_t kLineFeed = 0x000A;

// Adds f unless it is null or already listed. Fonts are compared by pointer, so first-use order is
// kept and each font is held once.
void addFont(std::vector<std::shared_ptr<const Font>>& fonts, const std::shared_ptr<const Font>& f) {
  if (!f) return;
  for (const auto& g : fonts)
    if (g == f) return;
  fonts.push_back(f);
}

}  // namespace

// The first strong rune decides: a letter outside the listed scripts gives left to right, a rune
// of a listed script right to left. Digits and punctuation are passed over, so "123" falls back to
// def.
bool detail::isRTL(std::span<const char32_t> runes, bool def) {
  using S = base::Script;
  for (char32_t r : runes) {
    // None of the scripts below lies under U+0590, so common text is settled without a script
    // look-up.
    if (r < 0x0590) {
      if (base::IsLetter(r)) return false;
      continue;
    }
    switch (base::ScriptOf(r)) {
      case S::Hebrew:
      case S::Arabic:
      case S::Syriac:
      case S::Thaana:
      case S::Nko:
      case S::Samaritan:
      case S::Mandaic:
      case S::Adlam:
        return true;
      default:
        if (base::IsLetter(r)) return false;
    }
  }
  return def;
}

// Cuts the spans to [start, end) and makes their ends relative to start. A span begins where the
// one before it ends, so only End needs changing: ends 3, 8, 10 cut to [4, 9) become 4, 5.
std::vector<Span> detail::spansIn(std::span<const Span> spans, int64_t start, int64_t end) {
  std::vector<Span> out;
  // Ends never fall (see monotonic), so the spans before start are skipped by a search: a
  // paragraph's spans cost their own count, not the whole text's.
  const size_t first = spanIndex(spans, start);
  int64_t prev = first > 0 ? spans[first - 1].End : 0;
  for (const Span& sp : spans.subspan(first)) {
    if (prev >= end) break;
    const int64_t e = std::max(sp.End, prev);
    prev = e;
    if (e <= start) continue;
    Span c = sp;
    c.End = std::min(end, e) - start;
    out.push_back(std::move(c));
  }
  return out;
}

// Raises each End to at least the one before it, so ends 5, 3, 9 become 5, 5, 9 and the middle
// span covers nothing. The binary search in spanIndex relies on this order.
void detail::monotonic(std::vector<Span>& spans) {
  int64_t prev = 0;
  for (Span& sp : spans) {
    sp.End = std::max(sp.End, prev);
    prev = sp.End;
  }
}

// Index of the span covering rune i, the first whose End is greater than i. Empty spans are
// stepped over, and a rune past the last span gives spans.size().
size_t detail::spanIndex(std::span<const Span> spans, int64_t i) {
  return static_cast<size_t>(
      std::upper_bound(spans.begin(), spans.end(), i,
                       [](int64_t v, const Span& sp) { return v < sp.End; }) -
      spans.begin());
}

// Answers only for spans that hold an object or shift the baseline. Null therefore means either no
// span at i or one that needs no placement work.
const Span* detail::spanAt(std::span<const Span> spans, int64_t i) {
  size_t k = spanIndex(spans, i);
  if (k == spans.size()) return nullptr;
  const Span& s = spans[k];
  if (s.ObjectWidth > 0 || s.BaselineShift != 0) return &s;
  return nullptr;
}

// flags gets one entry more than there are runes, because a break may fall after the last rune.
// The index is the position before which the text may break.
void detail::lineBreaks(std::vector<bool>& flags, std::span<const char32_t> runes) {
  flags.assign(runes.size() + 1, false);
  std::vector<segment::Break> brks;
  segment::LineBreaks(runes, brks);
  for (const segment::Break& b : brks) flags[b.Pos] = true;
}

// Soft hyphens.

const std::vector<text::Glyph>& hyphens::at(int64_t i) {
  // The hyphen looks the same throughout a span, so its glyphs are cached by span index. The index
  // spans.size() stands for text after the last span, which uses the base style.
  const size_t k = spanIndex(spans, i);
  auto it = glyphs.find(k);
  if (it != glyphs.end()) return it->second;
  Style st = base;
  if (k < spans.size()) st = StyleOf(base, spans[k]);
  static const char32_t dash[] = {U'-'};
  std::vector<text::Glyph> out;
  for (shapedLine& l : eng->shape(dash, st, {}, 0, false, false)) {
    for (shapedRun& r : l.runs) {
      // Gathers the hyphen's fonts here. paragraph() later hands them to the layout, which
      // outlives this object.
      addFont(fonts, r.font);
      for (text::Glyph& g : r.glyphs) out.push_back(g);
    }
  }
  return glyphs.emplace(k, std::move(out)).first->second;
}

float hyphens::width(int64_t i) {
  float w = 0;
  for (const text::Glyph& g : at(i)) w += g.Advance;
  return w;
}

// Width the line will have once place() has run: a hyphen for the soft hyphen at idx and nothing
// for the others. Clusters must already be relative to para, so breakLines calls this after
// rebase.
float hyphens::lineWidth(const shapedLine& l, std::span<const char32_t> para, int64_t idx) {
  float w = width(idx);
  for (const shapedRun& r : l.runs)
    for (const text::Glyph& g : r.glyphs) {
      if (g.Cluster >= 0 && g.Cluster < static_cast<int64_t>(para.size()) &&
          para[g.Cluster] == kSoftHyphen)
        continue;
      w += g.Advance;
    }
  return w;
}

// Works on a copy, since at() returns the cached glyphs. Each copy takes cluster i, which ties the
// drawn hyphen to the soft hyphen's rune.
std::vector<text::Glyph> hyphens::glyphsAt(int64_t i, bool rtl, float x) {
  std::vector<text::Glyph> out = at(i);
  for (text::Glyph& g : out) {
    g.X += x;
    g.Cluster = i;
    g.RTL = rtl;
  }
  return out;
}

// The breaks are computed on the first call and kept, so one object must be used with a single
// paragraph.
bool hyphens::opportunity(std::span<const char32_t> para, int64_t pos) {
  if (!haveBreaks) {
    lineBreaks(breaks, para);
    haveBreaks = true;
  }
  if (pos < 0 || pos >= static_cast<int64_t>(breaks.size())) return false;
  return breaks[pos];
}

// Replaces the glyphs an engine made for soft hyphens. The one ending the line becomes a visible
// hyphen if hyphenate is set, and the rest become empty glyphs without width. It needs
// paragraph-relative clusters, so it runs before buildLine.
void hyphens::place(shapedLine& l, std::span<const char32_t> para, bool hyphenate, bool rtl) {
  const int64_t e = l.end - 1;
  auto isShy = [&](const text::Glyph& g) {
    return g.Cluster >= 0 && g.Cluster < static_cast<int64_t>(para.size()) &&
           para[g.Cluster] == kSoftHyphen;
  };
  bool visible = false;
  for (size_t ri = 0; ri < l.runs.size(); ri++) {
    for (size_t j = 0; j < l.runs[ri].glyphs.size();) {
      auto& gs = l.runs[ri].glyphs;
      if (!isShy(gs[j])) {
        j++;
        continue;
      }
      const int64_t c = gs[j].Cluster;
      size_t k = j;
      // Neighbouring glyphs of one cluster are replaced as a group: x is the group's left edge and
      // s its total advance.
      float x = std::numeric_limits<float>::max(), s = 0;
      while (k < gs.size() && gs[k].Cluster == c) {
        x = std::min(x, gs[k].X);
        s += gs[k].Advance;
        k++;
      }
      const bool grtl = gs[j].RTL;
      std::vector<text::Glyph> repl;
      float h = 0;
      if (hyphenate && c == e) {
        repl = glyphsAt(e, grtl, x);
        h = width(e);
        if (!repl.empty()) visible = true;
      }
      // The empty glyph keeps the rune present in the run. buildLine counts a glyph's Runes up to
      // the next cluster start, so without it the soft hyphen would be counted into a neighbour.
      if (repl.empty()) {
        text::Glyph g;
        g.X = x;
        g.Cluster = c;
        g.RTL = grtl;
        repl.push_back(g);
        h = 0;
      }
      // The replacement differs in width from what it replaces, so glyphs to its right in every
      // run move by the difference. A hidden one 8 wide at 20 pulls glyphs at 28 and 38 back to 20
      // and 30.
      if (h - s != 0) {
        for (size_t r2 = 0; r2 < l.runs.size(); r2++) {
          auto& g2 = l.runs[r2].glyphs;
          for (size_t m = 0; m < g2.size(); m++) {
            if (r2 == ri && m >= j && m < k) continue;
            if (g2[m].X >= x + s * 0.5f) g2[m].X += h - s;
          }
        }
      }
      gs.erase(gs.begin() + static_cast<ptrdiff_t>(j), gs.begin() + static_cast<ptrdiff_t>(k));
      gs.insert(gs.begin() + static_cast<ptrdiff_t>(j), repl.begin(), repl.end());
      // Steps over the replacement. Its glyphs still carry the soft hyphen's cluster, so looking
      // at them again would replace them forever.
      j += repl.size();
    }
  }
  // An engine may give no glyph for a soft hyphen. The hyphen is then added at the line's end
  // edge: after the rightmost glyph, or left of the leftmost one in right-to-left text, where x
  // may go negative until buildLine shifts the line.
  if (hyphenate && !visible && !l.runs.empty()) {
    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    bool any = false;
    for (const shapedRun& r : l.runs)
      for (const text::Glyph& g : r.glyphs) {
        any = true;
        left = std::min(left, g.X);
        right = std::max(right, g.X + g.Advance);
      }
    float x = !any ? 0 : rtl ? left - width(e) : right;
    shapedRun* target = &l.runs.back();
    // Puts the hyphen in the run that covers the soft hyphen, or in the last run if none does.
    for (shapedRun& r : l.runs)
      if (r.start <= e && e < r.end) target = &r;
    auto add = glyphsAt(e, rtl, x);
    target->glyphs.insert(target->glyphs.end(), add.begin(), add.end());
  }
}

// Line breaking.

namespace {

// Moves a line shaped from a part of the paragraph to paragraph positions. Negative clusters stand
// for no rune and stay as they are.
void rebase(shapedLine& l, int64_t p) {
  l.start += p;
  l.end += p;
  for (shapedRun& r : l.runs) {
    r.start += p;
    r.end += p;
    for (text::Glyph& g : r.glyphs)
      if (g.Cluster >= 0) g.Cluster += p;
  }
}

// Keeps an engine's line ranges inside the n runes it was given, in order, so that a
// misbehaving engine cannot make the layout read outside the text.
std::vector<shapedLine> sane(std::vector<shapedLine> lines, int64_t n) {
  int64_t prev = 0;
  for (shapedLine& l : lines) {
    // A line may not start before the previous one ended, so overlapping ranges are trimmed, at
    // worst to empty lines.
    l.start = std::clamp<int64_t>(l.start, prev, n);
    l.end = std::clamp<int64_t>(l.end, l.start, n);
    prev = l.end;
    for (shapedRun& r : l.runs) {
      r.start = std::clamp<int64_t>(r.start, 0, n);
      r.end = std::clamp<int64_t>(r.end, r.start, n);
      // -1 marks a glyph that belongs to no rune of the text; buildLine places it at the line's
      // end.
      for (text::Glyph& g : r.glyphs)
        if (g.Cluster < -1 || g.Cluster >= n) g.Cluster = -1;
    }
  }
  return lines;
}

}  // namespace

std::vector<shapedLine> System::impl::breakLines(std::span<const char32_t> para,
                                                 std::span<const Span> spans, bool rtl,
                                                 bool noBreakWords, float w, float d,
                                                 const Style& base, hyphens* hy) {
  engine& e = engineLocked();
  const auto n = static_cast<int64_t>(para.size());
  // A width of 0 asks the engine not to wrap. Without an indent or soft hyphens one call breaks
  // the whole paragraph; otherwise the loop below shapes what is left of it, pass by pass.
  if (w <= 0) return sane(e.shape(para, base, spans, 0, rtl, noBreakWords), n);
  if (d <= 0 && !hy) return sane(e.shape(para, base, spans, w, rtl, noBreakWords), n);
  std::vector<shapedLine> accepted;
  int64_t p = 0;
  while (p < n) {
    const bool indented = d > 0 && accepted.empty();
    // The width stays at 1 or more, because 0 would turn wrapping off when the indent is as wide
    // as the line.
    const float sw = indented ? std::max(w - d, 1.0f) : w;
    auto tail = para.subspan(static_cast<size_t>(p));
    auto tailSpans = spansIn(spans, p, n);
    auto lines = sane(e.shape(tail, base, tailSpans, sw, rtl, noBreakWords), n - p);
    if (lines.empty()) break;
    // Only the first line was meant for the narrowed width. The rest is shaped again at full
    // width: with width 100 and indent 30, the first pass breaks at 70 and the second at 100.
    if (indented) lines.resize(1);
    for (shapedLine& l : lines) rebase(l, p);
    bool restart = false;
    for (shapedLine& l : lines) {
      // A line ending in a soft hyphen was broken without counting the visible hyphen. If that
      // makes it too wide, the line is shaped again with room left for the hyphen. The 0.001
      // absorbs rounding.
      if (hy && l.end > l.start && l.end < n && para[l.end - 1] == kSoftHyphen &&
          hy->lineWidth(l, para, l.end - 1) > sw + 0.001f) {
        auto own = para.subspan(static_cast<size_t>(l.start), static_cast<size_t>(l.end - l.start));
        auto ownSpans = spansIn(spans, l.start, l.end);
        auto again = sane(e.shape(own, base, ownSpans, std::max(sw - hy->width(l.end - 1), 1.0f),
                                  rtl, noBreakWords),
                          l.end - l.start);
        if (!again.empty()) {
          rebase(again[0], l.start);
          // The shorter line is taken only if it ends at a real break opportunity, not in the
          // middle of a word. Otherwise the first result stays and the hyphen sticks out.
          if (again[0].end != l.end && hy->opportunity(para, again[0].end)) {
            accepted.push_back(std::move(again[0]));
            restart = true;
            // The remaining lines started after the old end and no longer fit on, so they are
            // dropped and the outer loop goes on from the new end.
            break;
          }
        }
      }
      accepted.push_back(std::move(l));
    }
    (void)restart;
    const int64_t next = accepted.empty() ? p : accepted.back().end;
    // Stops when a pass has not moved forward, which would otherwise repeat without end.
    if (next <= p) break;
    p = next;
  }
  return accepted;
}

// Justification.

bool stretches(char32_t r) {
  // Space, no-break space and Ethiopic wordspace, then CJK punctuation and fullwidth forms.
  // Ideographs, kana and Bopomofo are found by script; Hangul is not among them, so Korean text
  // stretches at its spaces.
  if (r == 0x20 || r == 0xA0 || r == 0x1361) return true;
  if (r >= 0x3000 && r <= 0x303F) return true;
  if (r >= 0xFF01 && r <= 0xFF60) return true;
  if (r < 0x2E80) return false;
  using S = base::Script;
  S s = base::ScriptOf(r);
  return s == S::Han || s == S::Hiragana || s == S::Katakana || s == S::Bopomofo;
}

// Shares the free width equally among the stretchable clusters. Returns the smallest X of the
// visible glyphs, which layout() subtracts, and whether anything moved; on false the line is
// unchanged. With KeepSpaces that X can be above 0 in right-to-left text, where trailing spaces
// lie on the left.
std::pair<float, bool> justifyLine(Line& line, std::span<const char32_t> runes, float W) {
  int64_t vis = line.End;
  while (vis > line.Start && vis <= static_cast<int64_t>(runes.size()) && isSpace(runes[vis - 1]))
    vis--;
  const int64_t n = vis - line.Start;
  // Extent of one cluster on the line. wide is the index of the glyph reaching furthest right, the
  // one whose advance grows when the cluster stretches.
  struct cl {
    float x0 = 0, x1 = 0, right = 0;
    size_t wide = 0;
    bool seen = false;
  };
  std::vector<cl> cls(static_cast<size_t>(std::max<int64_t>(n, 0)));
  float minX = 1e30f, S = 0;
  int64_t last = -1;
  for (size_t gi = 0; gi < line.Glyphs.size(); gi++) {
    const text::Glyph& g = line.Glyphs[gi];
    const int64_t rel = g.Cluster - line.Start;
    if (rel < 0 || rel >= n) continue;
    minX = std::min(minX, g.X);
    last = std::max(last, rel);
    S += g.Advance;
    cl& c = cls[rel];
    const float right = g.X + g.Advance;
    if (!c.seen) {
      c = {g.X, right, right, gi, true};
    } else {
      c.x0 = std::min(c.x0, g.X);
      c.x1 = std::max(c.x1, right);
      if (right >= c.right) {
        c.right = right;
        c.wide = gi;
      }
    }
  }
  // Trailing spaces are not in S, so the visible text fills W. Eleven runes of 10 in a width of
  // 119 leave 9, and with three spaces each gets 3.
  const float extra = W - S;
  if (extra <= 0.001f) return {0, false};
  std::vector<float> points;
  std::vector<size_t> stretchClusters;
  for (int64_t rel = 0; rel < n; rel++) {
    const cl& c = cls[rel];
    // The last visible cluster is left out, since space added after it would not separate
    // anything.
    if (!c.seen || rel == last || !stretches(runes[line.Start + rel])) continue;
    points.push_back((c.x0 + c.x1) / 2);
    stretchClusters.push_back(static_cast<size_t>(rel));
  }
  if (points.empty()) return {0, false};
  std::sort(points.begin(), points.end());
  const float q = extra / static_cast<float>(points.size());
  // Centres are taken before any glyph moves. Glyphs of one cluster share a centre, so marks stay
  // with their base.
  std::vector<float> centres(line.Glyphs.size());
  for (size_t gi = 0; gi < line.Glyphs.size(); gi++) {
    const text::Glyph& g = line.Glyphs[gi];
    const int64_t rel = g.Cluster - line.Start;
    centres[gi] = rel >= 0 && rel < n && cls[rel].seen ? (cls[rel].x0 + cls[rel].x1) / 2
                                                       : g.X + g.Advance / 2;
  }
  for (size_t gi = 0; gi < line.Glyphs.size(); gi++) {
    // Counts the stretch points strictly left of the glyph. A stretched cluster's own point is not
    // counted, so it stays put while what follows on its right moves. Working by X makes this hold
    // in both directions.
    auto left = std::lower_bound(points.begin(), points.end(), centres[gi]) - points.begin();
    line.Glyphs[gi].X += q * static_cast<float>(left);
  }
  for (size_t rel : stretchClusters) line.Glyphs[cls[rel].wide].Advance += q;
  line.Width += extra;
  return {minX, true};
}

// Paragraphs.

namespace {

// State shared by the paragraphs of one layout() call. y is the top of the next line, and
// buildLine moves it down. l is borrowed from the shared pointer in layout().
struct context {
  const Params* p = nullptr;
  Style base;  // the request's style with the language defaulted
  FontMetrics m;
  float indent = 0;
  float y = 0;
  text::Layout* l = nullptr;
};

}  // namespace

namespace {

// Turns a shaped line into a Line: drops trailing spaces, makes clusters relative to the whole
// text, applies objects and baseline shifts, and sets the vertical metrics. Lines must be built
// from top to bottom, because each call advances cx.y.
Line buildLine(System::impl& s, std::span<const char32_t> para, shapedLine& sl, int64_t pstart,
               std::span<const Span> spans, context& cx) {
  int64_t vis = sl.end;
  if (!cx.p->KeepSpaces)
    while (vis > sl.start && isSpace(para[vis - 1])) vis--;
  // Starting from the base font's metrics gives a line without glyphs its normal height.
  float ascent = cx.m.Ascent, descent = cx.m.Descent;
  const float defSize = FontSize(cx.p->Style);
  Line line;
  float minX = std::numeric_limits<float>::max(), sum = 0;
  size_t count = 0;
  for (const shapedRun& r : sl.runs) count += r.glyphs.size();
  line.Glyphs.reserve(count);
  // Only objects and shifted baselines change a glyph; plain styled runs need no look-up.
  const bool placing = std::any_of(spans.begin(), spans.end(), [](const Span& sp) {
    return sp.ObjectWidth > 0 || sp.BaselineShift != 0;
  });
  for (shapedRun& r : sl.runs) {
    float size = defSize;
    if (r.font) {
      ascent = std::max(ascent, r.font->Ascent);
      descent = std::max(descent, r.font->Descent);
      if (r.font->Size > 0) size = r.font->Size;
      addFont(cx.l->fonts, r.font);
    }
    // Scratch storage kept between calls. It holds the run's distinct cluster starts in ascending
    // order.
    auto& starts = s.starts;
    starts.clear();
    for (const text::Glyph& g : r.glyphs)
      if (g.Cluster >= 0) starts.push_back(g.Cluster);
    if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Clusters come in order (backwards in a right-to-left run), so the start after a glyph's
    // is looked for beside the last one found before any search.
    size_t hint = 0;
    auto nextStart = [&](int64_t c) {
      // k is right when starts[k - 1] <= c < starts[k], where k may also be either end of the
      // list.
      auto fits = [&](size_t k) {
        return k <= starts.size() && (k == starts.size() || starts[k] > c) && (k == 0 || starts[k - 1] <= c);
      };
      if (!fits(hint)) {
        if (fits(hint + 1)) {
          hint++;
        } else if (hint > 0 && fits(hint - 1)) {
          hint--;
        } else {
          hint = size_t(std::upper_bound(starts.begin(), starts.end(), c) - starts.begin());
        }
      }
      return hint == starts.size() ? r.end : starts[hint];
    };
    for (text::Glyph g : r.glyphs) {
      if (g.Cluster == -1) {
        g.Cluster = sl.end + pstart;
      } else {
        if (g.Cluster >= vis && g.Cluster < sl.end) continue;
        // A cluster reaches to the next start or, for the last, to the run's end. Starts 0, 2, 3
        // in a run ending at 5 give 2, 1 and 2 runes.
        g.Runes = std::max<int64_t>(nextStart(g.Cluster) - g.Cluster, 1);
        if (const Span* sp = placing ? spanAt(spans, g.Cluster) : nullptr) {
          const float shift = sp->BaselineShift;
          if (sp->ObjectWidth > 0) {
            g.Object = true;
            g.ID = 0;
            g.Advance = sp->ObjectWidth;
            // A positive shift raises the glyph, so it adds to the ascent and takes from the
            // descent. Y grows downwards, hence the subtraction below.
            ascent = std::max(ascent, sp->ObjectHeight + shift);
            descent = std::max(descent, sp->ObjectDescent - shift);
          } else if (g.Font) {
            ascent = std::max(ascent, g.Font->Ascent + shift);
            descent = std::max(descent, g.Font->Descent - shift);
          }
          g.Y -= shift;
        }
        g.Cluster += pstart;
      }
      g.Size = size;
      // Spaces dropped from a right-to-left line leave a gap on its left. Subtracting minX closes
      // it, so the line starts at 0.
      minX = std::min(minX, g.X - g.Offset);
      sum += g.Advance;
      line.Glyphs.push_back(g);
    }
  }
  const float height = std::max(cx.m.LineHeight, ascent + descent);
  // Height beyond ascent and descent is split evenly above and below. Ascent 8, descent 2 and line
  // height 20 put the baseline at 8 + 5 = 13.
  const float baseline = cx.y + ascent + (height - ascent - descent) * 0.5f;
  if (!line.Glyphs.empty())
    for (text::Glyph& g : line.Glyphs) {
      g.X -= minX;
      g.Y += baseline;
    }
  line.Y = cx.y;
  cx.y += height;
  line.Width = std::max(sum, 0.0f);
  line.Height = height;
  line.Baseline = baseline;
  line.Ascent = ascent;
  line.Descent = descent;
  line.Start = sl.start + pstart;
  line.End = sl.end + pstart;
  return line;
}

}  // namespace

namespace {

// Builds the last visible line from rune a on: as many whole graphemes as fit beside the mark,
// then the mark. A width of 0 or less keeps the whole tail. The line's end is where the kept text
// stops.
shapedLine ellipsize(System::impl& s, std::span<const char32_t> para, std::span<const Span> pspans,
                     int64_t a, bool rtl, float w, context& cx) {
  engine& e = s.engineLocked();
  auto tail = para.subspan(static_cast<size_t>(a));
  auto tailSpans = spansIn(pspans, a, static_cast<int64_t>(para.size()));
  std::vector<char32_t> mark;
  if (cx.p->Ellipsis.empty()) {
    mark.push_back(0x2026);
  } else {
    for (auto [r, size] : base::Runes(cx.p->Ellipsis)) mark.push_back(r);
  }
  auto keep = static_cast<int64_t>(tail.size());
  if (w > 0) {
    // The mark's width depends on style, text and direction, so it is cached under these three.
    // The cache is emptied once it holds 256 entries.
    markKey mk{cx.base, cx.p->Ellipsis, rtl};
    float markW = 0;
    if (auto it = s.marks.find(mk); it != s.marks.end()) {
      markW = it->second;
    } else {
      for (const shapedLine& l : e.shape(mark, cx.base, {}, 0, rtl, false)) {
        float sum = 0;
        for (const shapedRun& r : l.runs)
          for (const text::Glyph& g : r.glyphs) sum += g.Advance;
        markW = std::max(markW, sum);
      }
      if (s.marks.size() > 255) s.marks.clear();
      s.marks.emplace(std::move(mk), markW);
    }
    auto& adv = s.advances;
    // Collects advances per rune from the shaped tail, so that a grapheme's width can be summed
    // whatever the glyph order.
    adv.assign(tail.size(), 0);
    for (const shapedLine& l : e.shape(tail, cx.base, tailSpans, 0, rtl, false))
      for (const shapedRun& r : l.runs)
        for (const text::Glyph& g : r.glyphs)
          if (g.Cluster >= 0 && g.Cluster < static_cast<int64_t>(tail.size())) adv[g.Cluster] += g.Advance;
    std::vector<int> graphemes;
    segment::Graphemes(tail, graphemes);
    float acc = 0;
    keep = 0;
    for (size_t k = 0; k + 1 < graphemes.size(); k++) {
      float c = 0;
      for (int i = graphemes[k]; i < graphemes[k + 1]; i++) c += adv[i];
      // With a mark of 10, a width of 55 and runes of 10, four runes give 50 and a fifth would
      // give 60, so four are kept. If nothing fits, the line is the mark alone.
      if (markW + acc + c > w) break;
      acc += c;
      keep = graphemes[k + 1];
    }
  }
  while (keep > 0 && isSpace(tail[keep - 1])) keep--;
  auto& text = s.ellipsized;
  text.assign(tail.begin(), tail.begin() + keep);
  text.insert(text.end(), mark.begin(), mark.end());
  auto spans = spansIn(tailSpans, 0, keep);
  // Stretches the last span over the mark, which then takes the style of the text it follows.
  if (!spans.empty() && keep > 0 && spans.back().End == keep)
    spans.back().End = keep + static_cast<int64_t>(mark.size());
  shapedLine out;
  out.start = a;
  out.end = a + keep;
  for (shapedLine& l : e.shape(text, cx.base, spans, 0, rtl, false))
    for (shapedRun& r : l.runs) {
      r.start = std::min(r.start, keep) + a;
      r.end = std::min(r.end, keep) + a;
      // The mark's glyphs stand for no rune of the text, so they get -1, and their runs are
      // clamped to the kept end.
      for (text::Glyph& g : r.glyphs) g.Cluster = g.Cluster >= 0 && g.Cluster < keep ? g.Cluster + a : -1;
      out.runs.push_back(std::move(r));
    }
  return out;
}

// Lays out runes [start, end) of the text; true when the text is cut after it.
bool paragraph(System::impl& s, std::span<const Span> spans, int64_t start, int64_t end,
               bool lineFeed, int64_t allowance, context& cx) {
  text::Layout& l = *cx.l;
  int64_t pend = end;
  // The carriage return of a CRLF is not shaped, but the last line's End takes it in again below.
  if (end > start && l.Runes[end - 1] == U'\r') pend = end - 1;
  std::span<const char32_t> para(l.Runes.data() + start, static_cast<size_t>(pend - start));
  const bool rtl = isRTL(para, cx.p->RTL);
  auto pspans = spansIn(spans, start, pend);
  // Made only when the paragraph has a soft hyphen, so other text can take the single-call path in
  // breakLines.
  std::optional<hyphens> hy;
  if (std::find(para.begin(), para.end(), kSoftHyphen) != para.end())
    hy = hyphens{&s.engineLocked(), cx.base, pspans};
  const float firstIndent = start == 0 ? cx.indent : 0;
  const float bw = cx.p->NoWrap ? 0 : std::max(cx.p->Width, 0.0f);
  std::vector<shapedLine> lines;
  if (!para.empty())
    lines = s.breakLines(para, pspans, rtl, cx.p->NoBreakWords, bw, firstIndent, cx.base,
                         hy ? &*hy : nullptr);
  // An empty paragraph, or one the engine gave no lines for, still gets a line.
  if (lines.empty()) lines.push_back({0, static_cast<int64_t>(para.size()), {}});
  bool truncated = false;
  const auto n = static_cast<int64_t>(lines.size());
  // An allowance of 0 means no limit. Lines that exactly fill the allowance are also cut when a
  // line feed follows, because more text would stay hidden.
  if (allowance > 0 && (n > allowance || (n == allowance && lineFeed))) {
    truncated = true;
    const int64_t k = allowance - 1;
    float w = cx.p->Width;
    if (k == 0 && start == 0 && w > 0) w = std::max(w - cx.indent, 1.0f);
    shapedLine cut = ellipsize(s, para, pspans, lines[k].start, rtl, w, cx);
    lines.resize(static_cast<size_t>(k));
    lines.push_back(std::move(cut));
  }
  if (hy) {
    for (size_t i = 0; i < lines.size(); i++) {
      shapedLine& sl = lines[i];
      const bool lastCut = truncated && i + 1 == lines.size();
      // A break at a soft hyphen shows the hyphen, unless the line ends with the ellipsis or the
      // paragraph itself ends there.
      const bool hyphenate = !lastCut && sl.end > sl.start &&
                             sl.end != static_cast<int64_t>(para.size()) &&
                             para[sl.end - 1] == kSoftHyphen;
      hy->place(sl, para, hyphenate, rtl);
    }
    for (auto& f : hy->fonts) addFont(l.fonts, f);
  }
  const size_t first = l.Lines.size();
  for (shapedLine& sl : lines) {
    Line line = buildLine(s, para, sl, start, pspans, cx);
    line.RTL = rtl;
    l.Lines.push_back(std::move(line));
  }
  // Closes gaps between the ranges of neighbouring lines, so that each rune of the paragraph falls
  // in some line.
  for (size_t i = first; i + 1 < l.Lines.size(); i++)
    l.Lines[i].End = std::max(l.Lines[i].End, l.Lines[i + 1].Start);
  // Not done for a cut text, whose last line ends where the kept runes do.
  if (!truncated) l.Lines.back().End = end;
  return truncated;
}

}  // namespace

std::shared_ptr<text::Layout> System::impl::layout(const Params& p) {
  made++;
  engineLocked().resetScratch();
  auto f = font(p.Style);
  context cx;
  cx.p = &p;
  cx.m = metricsOf(f.get(), p.Style);
  cx.base = p.Style;
  if (cx.base.Lang.empty()) cx.base.Lang = lang;
  cx.indent = p.Indent > 0 ? p.Indent : 0;
  auto l = std::make_shared<text::Layout>();
  cx.l = l.get();
  l->Params = p;
  base::AppendRunes(p.Text, l->Runes);
  addFont(l->fonts, f);
  std::vector<Span> spans = DecodeSpans(p.Spans);
  // Must come before the loop, as spansIn and spanIndex search the spans by End.
  monotonic(spans);
  const auto n = static_cast<int64_t>(l->Runes.size());
  // Runs at least once, so empty text has a line, and a trailing line feed leads to one more empty
  // paragraph.
  for (int64_t start = 0;;) {
    auto it = std::find(l->Runes.begin() + start, l->Runes.end(), kLineFeed);
    const int64_t end = it - l->Runes.begin();
    const bool lf = end < n;
    // With a limit set this stays at 1 or more: a paragraph that uses up the allowance with a line
    // feed after it is cut, which ends the loop.
    const int64_t allowance =
        p.MaxLines <= 0 ? 0 : p.MaxLines - static_cast<int64_t>(l->Lines.size());
    if (paragraph(*this, spans, start, end, lf, allowance, cx)) {
      l->Truncated = true;
      break;
    }
    if (!lf) break;
    start = end + 1;
  }
  auto measure = [&] {
    float w = 0;
    for (size_t j = 0; j < l->Lines.size(); j++)
      w = std::max(w, l->Lines[j].Width + (j == 0 ? cx.indent : 0));
    return w;
  };
  l->Width = measure();
  l->Height = 0;
  for (const Line& ln : l->Lines) l->Height += ln.Height;
  // Without a given width, lines are aligned within the widest one.
  const float right = p.Width > 0 ? p.Width : l->Width;
  bool stretched = false;
  for (size_t j = 0; j < l->Lines.size(); j++) {
    Line& ln = l->Lines[j];
    // The indent sits on the side where the first line begins, so it moves the right edge in for
    // right-to-left text and the left one otherwise.
    float startOff = 0, edge = right;
    if (j == 0) {
      if (ln.RTL) {
        edge = right - cx.indent;
      } else {
        startOff = cx.indent;
      }
    }
    Align align = p.Align;
    if (ln.RTL && align == AlignStart) {
      align = AlignEnd;
    } else if (ln.RTL && align == AlignEnd) {
      align = AlignStart;
    }
    // A paragraph's last line is not stretched, nor is a line ending in the ellipsis. The End >= n
    // test comes first because Runes has no element at n.
    const bool paraEnd = ln.End >= n || l->Runes[ln.End] == kLineFeed ||
                         (l->Truncated && j + 1 == l->Lines.size());
    if (p.Justify && p.Width > 0 && !p.NoWrap && justify && !paraEnd) {
      auto [shift, ok] = justify(ln, l->Runes, edge - startOff);
      if (ok) {
        // A stretched line fills its space, so it is placed from the left whatever alignment was
        // asked for.
        stretched = true;
        align = AlignLeft;
        startOff -= shift;
      }
    }
    float off = startOff;
    if (align == AlignCenter) {
      off = startOff + (edge - startOff - ln.Width) * 0.5f;
    } else if (align == AlignEnd || align == AlignRight) {
      off = edge - ln.Width;
    }
    if (off != 0) {
      ln.X += off;
      for (text::Glyph& g : ln.Glyphs) g.X += off;
    }
  }
  // Stretching widens lines after the first measurement, so the width is taken again.
  if (stretched) l->Width = std::max(l->Width, measure());
  return l;
}

}  // namespace vexo::text

// How a diff view lays its texts out: which unchanged runs collapse, the rows of both layouts,
// the sides' hidden lines and blocks made from them, the changed words inside hunks and the
// line selection. Sections: gaps and rows; word diffs; preparing the sides; expanding and
// selecting.
#include <algorithm>
#include <bit>

#include "vexo/base/utf8.h"
#include "vexo/ui/editor/diffside.h"

namespace vexo::editor {

namespace {

// A collapsed run shorter than this would hide no more than its separator covers.
constexpr int64_t kMinCollapsed = 2;
// Word diffs of larger hunks cost more than they tell.
constexpr size_t kWordLinesMax = 500;
// The limit is tested against both sides' bytes together, as twice this value: 128 KiB in all,
// however they split between old and new.
constexpr size_t kWordBytesMax = 64 * 1024;

// An empty text counts no lines here, so a diff against it has only added or only removed rows.
int64_t textLines(const rope::Text& t) { return t.Len() == 0 ? 0 : t.LineCount(); }

}  // namespace

// --- Gaps and rows ------------------------------------------------------------------------

std::vector<diffGap> diffGaps(const std::vector<diff::Hunk>& hunks, int64_t nOld, int64_t nNew,
                              int64_t context, bool expandAll, const std::vector<lineSpan>& revealed) {
  // Gaps come out in ascending order, with every position derived from old line numbers; revealed
  // holds old lines too, both ends included. diffRows relies on that order.
  std::vector<diffGap> out;
  if (expandAll) return out;
  context = std::max<int64_t>(context, 0);
  std::vector<lineSpan> shown = mergeSpans(revealed);
  int64_t a = 0, b = 0;
  auto run = [&](int64_t endA, bool before, bool after) {
    int64_t n = endA - a;
    int64_t lo = a + (before ? 0 : context), hi = a + n - (after ? 0 : context);
    auto emit = [&](int64_t x, int64_t y) {
      // Old and new lines differ by the constant b − a within one run, which gives the gap's start
      // on the new side.
      if (y - x >= kMinCollapsed) out.push_back({a, b, n, x, x + (b - a), y - x, before, after});
    };
    int64_t at = lo;
    for (const lineSpan& s : shown) {
      if (s.to < at) continue;
      if (s.from >= hi) break;
      emit(at, std::min(s.from, hi));
      at = std::max(at, s.to + 1);
    }
    if (at < hi) emit(at, hi);
  };
  for (size_t k = 0; k < hunks.size(); k++) {
    run(hunks[k].A0, k == 0, false);
    // The next run starts behind this hunk on both sides; run reads a and b, so they move only
    // after the call.
    a = hunks[k].A1;
    b = hunks[k].B1;
  }
  // The tail is unchanged only if both sides have equally many lines left; otherwise it gets no
  // gap. Without hunks the tail is the whole text, and no context is kept at either end.
  if (nOld - a == nNew - b) run(nOld, hunks.empty(), true);
  return out;
}

std::vector<diffRow> diffRows(const std::vector<diff::Hunk>& hunks, int64_t nOld, int64_t nNew,
                              const std::vector<diffGap>& gaps, DiffLayout layout) {
  // Walks both texts at once, i in the old and j in the new, taking hunks and gaps in order. −1 in
  // a row means no line on that side, no hunk or no gap.
  std::vector<diffRow> out;
  int64_t i = 0, j = 0;
  size_t k = 0, g = 0;
  while (i < nOld || j < nNew) {
    if (k < hunks.size() && i == hunks[k].A0 && j == hunks[k].B0) {
      const diff::Hunk& h = hunks[k];
      auto hk = static_cast<int64_t>(k);
      int64_t a = h.A1 - h.A0, b = h.B1 - h.B0;
      // A hunk of 2 old and 3 new lines makes 5 rows when unified, the removed ones first, but 3
      // rows side by side, the last with −1 as its old line.
      if (layout == DiffUnified) {
        for (int64_t r = 0; r < a; r++) out.push_back({h.A0 + r, -1, hk, -1});
        for (int64_t r = 0; r < b; r++) out.push_back({-1, h.B0 + r, hk, -1});
      } else {
        for (int64_t r = 0; r < std::max(a, b); r++) {
          out.push_back({r < a ? h.A0 + r : -1, r < b ? h.B0 + r : -1, hk, -1});
        }
      }
      i = h.A1;
      j = h.B1;
      k++;
      continue;
    }
    // One row stands for all lines of the gap; both sides skip the same number, so they stay
    // paired behind it.
    if (g < gaps.size() && gaps[g].hideA == i) {
      out.push_back({i, j, -1, static_cast<int64_t>(g)});
      i += gaps[g].hidden;
      j += gaps[g].hidden;
      g++;
      continue;
    }
    if (i >= nOld || j >= nNew) break;  // hunks that do not describe these texts
    out.push_back({i++, j++, -1, -1});
  }
  return out;
}

// --- Word diffs ---------------------------------------------------------------------------

namespace {

// The place of a token: line indexes the hunk's own lines, not the text's, and from and to are
// byte offsets. A "\n" token has −1 for both.
struct wordToken {
  int64_t line = 0;
  int64_t from = 0, to = 0;  // in the line
};

// The tokens of the lines, a "\n" token between two lines.
void wordTokens(const std::vector<std::string>& lines, DiffInline mode, std::vector<std::string_view>& texts,
                std::vector<wordToken>& where) {
  // texts and where grow in step, so a token index from the diff is valid in both. The views in
  // texts point into lines, which must outlive them.
  for (size_t n = 0; n < lines.size(); n++) {
    std::string_view s = lines[n];
    if (n > 0) {
      // The line break is a token of its own, so words on either side of it never join and a moved
      // break shows up in the diff without marking any text.
      texts.emplace_back("\n");
      where.push_back({static_cast<int64_t>(n) - 1, -1, -1});
    }
    size_t i = 0;
    while (i < s.size()) {
      base::DecodedRune r = base::DecodeRune(s.substr(i));
      size_t end = i + static_cast<size_t>(r.size);
      auto blank = [&](size_t at) { return s[at] == ' ' || s[at] == '\t'; };
      // Outside the character mode a run of blanks or of word runes is one token, and any other
      // rune stands alone: "foo  (x)" gives "foo", two blanks, "(", "x" and ")".
      if (mode != DiffInlineChars) {
        if (blank(i)) {
          while (end < s.size() && blank(end)) end++;
        } else if (isWordRune(r.rune)) {
          while (end < s.size()) {
            base::DecodedRune q = base::DecodeRune(s.substr(end));
            if (!isWordRune(q.rune)) break;
            end += static_cast<size_t>(q.size);
          }
        }
      }
      texts.push_back(s.substr(i, end - i));
      where.push_back({static_cast<int64_t>(n), static_cast<int64_t>(i), static_cast<int64_t>(end)});
      i = end;
    }
  }
}

// The changed tokens first … end − 1 into per-line ranges; ranges that only blanks part join.
void changedRanges(const std::vector<std::string>& lines, const std::vector<wordToken>& where, int64_t first,
                   int64_t end, int64_t base, std::map<int64_t, std::vector<Range>>& out) {
  for (int64_t t = first; t < end; t++) {
    const wordToken& w = where[static_cast<size_t>(t)];
    // Line breaks are skipped before the map is touched, so they leave no empty entry for their
    // line.
    if (w.from < 0) continue;
    std::vector<Range>& list = out[base + w.line];
    if (!list.empty()) {
      std::string_view s = lines[static_cast<size_t>(w.line)];
      Range& last = list.back();
      // The clamps keep substr within the line even if the token starts before the last range
      // ends; the test below then refuses to join.
      std::string_view between = s.substr(static_cast<size_t>(std::min(last.End, w.from)),
                                          static_cast<size_t>(std::max<int64_t>(0, w.from - last.End)));
      // Adjacent tokens join as well, since nothing lies between them. Changed words at 0 … 3 and
      // 4 … 7 with a blank between become the single range 0 … 7.
      if (last.End <= w.from && between.find_first_not_of(" \t") == std::string_view::npos) {
        last.End = w.to;
        continue;
      }
    }
    list.push_back({w.from, w.to});
  }
}

}  // namespace

hunkWords wordDiff(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines,
                   int64_t a0, int64_t b0, DiffInline mode) {
  hunkWords out;
  out.offset = b0;
  // With one side empty the whole hunk is new or gone, so there are no words to compare. This and
  // the size limits return empty maps, which wordsOf caches like a real result.
  if (mode == DiffInlineNone || oldLines.empty() || newLines.empty()) return out;
  if (oldLines.size() > kWordLinesMax || newLines.size() > kWordLinesMax) return out;
  size_t bytes = 0;
  for (const std::string& l : oldLines) bytes += l.size();
  for (const std::string& l : newLines) bytes += l.size();
  if (bytes > 2 * kWordBytesMax) return out;
  std::vector<std::string_view> ot, nt;
  std::vector<wordToken> ow, nw;
  wordTokens(oldLines, mode, ot, ow);
  wordTokens(newLines, mode, nt, nw);
  // The line diff runs on tokens here: its hunks are ranges of token indexes, which changedRanges
  // turns into byte ranges keyed by the line in the full text.
  for (const diff::Hunk& h : diff::Lines(ot, nt)) {
    changedRanges(oldLines, ow, h.A0, h.A1, a0, out.oldWords);
    changedRanges(newLines, nw, h.B0, h.B1, b0, out.newWords);
  }
  return out;
}

// Word diffs are made on demand, one hunk at a time, when a line of it is first asked for. The
// returned reference may point into the cache, so it must not be kept past a change of the model
// or of Inline, which clears it.
const std::vector<Range>& DiffState::wordsOf(bool old, int64_t line) {
  static const std::vector<Range> none;
  if (Inline == DiffInlineNone) return none;
  if (wordsVer != model.version || wordsMode != Inline) {
    words.clear();
    wordsVer = model.version;
    wordsMode = Inline;
  }
  const std::vector<diff::Hunk>& hs = model.hunks;
  // Finds the first hunk that ends behind the line, by bisection; this needs the hunks in
  // ascending order. The line may still lie before that hunk, in unchanged text.
  auto it = std::partition_point(hs.begin(), hs.end(), [&](const diff::Hunk& h) {
    return (old ? h.A1 : h.B1) <= line;
  });
  if (it == hs.end() || (old ? it->A0 : it->B0) > line || it->A0 == it->A1 || it->B0 == it->B1) return none;
  std::array<int64_t, 5> key{it->A0, it->A1, it->B0, it->B1, Inline};
  auto at = words.find(key);
  if (at == words.end()) {
    at = words.emplace(key, wordDiff(ropeLines(model.oldText, it->A0, it->A1),
                                     ropeLines(model.newText, it->B0, it->B1), it->A0, it->B0, Inline))
             .first;
  }
  const std::map<int64_t, std::vector<Range>>& m = old ? at->second.oldWords : at->second.newWords;
  auto found = m.find(line);
  return found == m.end() ? none : found->second;
}

// --- Preparing the sides ------------------------------------------------------------------

bool DiffState::prepare() {
  ensure();
  editor& eo = eds[0].controller();
  editor& en = eds[1].controller();
  bool unified = Layout == DiffUnified;
  int64_t nOld = textLines(model.oldText), nNew = textLines(model.newText);
  float lh = en.view.lineHeight;
  // The annotations' lines and heights, as far as they make room.
  uint64_t anns = 0;
  // A hash of side, line and height in list order stands for the annotations, so changing one of
  // these makes a new layout, while other changes to an annotation do not.
  if (RenderAnnotation) {
    anns = 1469598103934665603ull;
    for (const DiffAnnotation& a : Annotations) {
      for (uint64_t v : {static_cast<uint64_t>(a.Side), static_cast<uint64_t>(a.Line),
                         static_cast<uint64_t>(std::bit_cast<uint32_t>(a.Height))}) {
        anns = (anns ^ v) * 1099511628211ull;
      }
    }
  }
  // Everything the layout below depends on. A new input to gaps, rows or blocks must be added
  // here, or a change to it would leave the old layout in place.
  diffPrepared p{.version = model.version,
                 .expandV = expandV,
                 .layout = Layout,
                 .context = ContextLines,
                 .anns = anns,
                 .wrapsA = !Wrap ? 0
                           : unified ? (oldView ? oldView->heights.wraps.version : 0)
                                     : eo.view.heights.wraps.version,
                 .wrapsB = Wrap ? en.view.heights.wraps.version : 0,
                 .lh = lh,
                 .wrap = Wrap,
                 .expAll = ExpandUnchanged,
                 .inlineMode = Inline,
                 .nOld = nOld,
                 .nNew = nNew,
                 .made = true};
  // Returns false when nothing changed, and true after making a new layout.
  if (p == prepared) return false;
  prepared = p;
  oldAnnotations.clear();
  newAnnotations.clear();
  // Heights of several annotations on one line add up; a negative height counts as zero.
  if (RenderAnnotation) {
    for (const DiffAnnotation& a : Annotations) {
      (a.Side == DiffSideOld ? oldAnnotations : newAnnotations)[a.Line] += std::max(a.Height, 0.0f);
    }
  }
  // A patch holds only the lines around its changes: nothing collapses.
  gapList = diffGaps(model.hunks, nOld, nNew, ContextLines, ExpandUnchanged || partial, revealed);
  // Rows refer to gaps by their index in gapList, so the two are made together.
  rows = diffRows(model.hunks, nOld, nNew, gapList, Layout);
  for (diffSide& s : sides) {
    s.hide.clear();
    s.blks.clear();
  }
  if (partial) {
    // The chunks' headers, first among the blocks of their lines.
    for (size_t k = 0; k < partial->headers.size(); k++) {
      // The unified layout shows only the new side, so only that one gets headers.
      for (size_t i = unified ? 1 : 0; i < 2; i++) {
        int64_t line = (i == 0 ? partial->oldStarts : partial->newStarts)[k], n = i == 0 ? nOld : nNew;
        bool below = line >= n && n > 0;
        line = below ? n - 1 : line;
        sides[i].blks.push_back({.line = line, .below = below, .height = lh, .kind = kBlockHeader, .from = line,
                                 .to = line, .hunk = static_cast<int64_t>(k), .sticky = true});
      }
    }
  }
  int64_t lastNew = std::max<int64_t>(model.newText.LineCount() - 1, 0);
  // Rows of the lines a … b − 1 of a side: wrapped rows once measured.
  auto rowsOf = [&](editor& ed, int64_t a, int64_t b) {
    return Wrap && ed.view.heights.wraps.count >= b ? ed.view.heights.rowsOf(a, b) : b - a;
  };
  // Hides n lines and puts a block one line high in their place. The block's hunk field carries
  // the gap's index here, not a hunk's.
  auto separator = [&](diffSide& s, int64_t from, int64_t n, int64_t gap) {
    s.hide.push_back({from, from + n - 1});
    s.blks.push_back({.line = from, .height = lh, .kind = kBlockSeparator, .from = from, .to = from + n - 1,
                      .hunk = gap, .sticky = true});
  };
  // Room under a line (kind 3 for its annotations, kind 4 to stay level with the other side);
  // below no line: above line 0.
  auto room = [&](diffSide& s, int64_t line, float height, uint8_t kind, int64_t k) {
    // Callers rely on this to drop zero and negative heights: they ask for a difference on both
    // sides, and only the side that is short gets room.
    if (!(height > 0)) return;
    s.blks.push_back({.line = std::max<int64_t>(line, 0), .below = line >= 0, .height = height, .kind = kind,
                      .from = line, .to = line, .hunk = k, .sticky = true});
  };
  auto annOf = [](const std::map<int64_t, float>& m, int64_t line) {
    auto it = m.find(line);
    return it == m.end() ? 0.0f : it->second;
  };
  int64_t hunk = -1;
  // Side by side: where each side's filler of the current hunk goes, and whether it went.
  int64_t fillOld = 0, fillNew = 0;
  bool oldFilled = true, newFilled = true;
  const diff::Hunk* h = nullptr;
  // The filler that keeps the hunk level, under the side that has fewer rows.
  auto fill = [&](bool oldSide) {
    // Each side is filled at most once per hunk. With 2 old rows against 5 new ones the old side
    // gets three rows of filler, and the new side's −3 is dropped by room.
    bool& done = oldSide ? oldFilled : newFilled;
    if (!h || unified || done) return;
    done = true;
    int64_t ra = rowsOf(eo, h->A0, h->A1), rb = rowsOf(en, h->B0, h->B1);
    if (oldSide) {
      room(sides[0], fillOld, static_cast<float>(rb - ra) * lh, kBlockFiller, hunk);
    } else {
      room(sides[1], fillNew, static_cast<float>(ra - rb) * lh, kBlockFiller, hunk);
    }
  };
  auto flush = [&] {
    fill(true);
    fill(false);
  };
  for (const diffRow& r : rows) {
    if (r.hunk != hunk) {
      // The previous hunk must be closed before h and the fill lines move on, as fill reads them.
      flush();
      hunk = r.hunk;
      h = hunk >= 0 ? &model.hunks[static_cast<size_t>(hunk)] : nullptr;
      if (h) {
        fillOld = h->A1 > h->A0 ? h->A1 - 1 : h->A0 - 1;
        fillNew = h->B1 > h->B0 ? h->B1 - 1 : h->B0 - 1;
        oldFilled = newFilled = false;
      }
      // Unified removed lines are no lines of the new text, so they become one block above the
      // first added line, or under the last line if the hunk lies past the end. Its height
      // includes their annotations.
      if (h && unified && h->A1 > h->A0) {
        block b{.line = std::min(h->B0, lastNew), .below = h->B0 > lastNew,
                .height = static_cast<float>(removedOffset(h->A0, h->A1, lh)), .kind = kBlockRemoved,
                .from = h->A0, .to = h->A1 - 1, .hunk = hunk, .sticky = true};
        sides[1].blks.push_back(b);
      }
    }
    if (r.gap >= 0) {
      const diffGap& g = gapList[static_cast<size_t>(r.gap)];
      if (!unified) separator(sides[0], g.hideA, g.hidden, r.gap);
      separator(sides[1], g.hideB, g.hidden, r.gap);
      continue;
    }
    float ho = r.old >= 0 ? annOf(oldAnnotations, r.old) : 0, hn = r.now >= 0 ? annOf(newAnnotations, r.now) : 0;
    // An unchanged row may carry annotations of both sides; both get their room under the new
    // line.
    if (unified) {
      // Removed lines keep their annotations' room inside their block.
      if (r.now >= 0) room(sides[1], r.now, hn + (r.old >= 0 ? ho : 0), kBlockAnnotations, hunk);
      continue;
    }
    // A side that ran out of the hunk's lines gets its filler before the rows that follow.
    if (r.old < 0) fill(true);
    if (r.now < 0) fill(false);
    // Each side makes room for its own annotations, then the shorter one is filled up. With ho =
    // 40 and hn = 100 the old side gets 40 and a filler of 60, the new side just 100.
    room(sides[0], r.old >= 0 ? r.old : fillOld, ho, kBlockAnnotations, hunk);
    room(sides[1], r.now >= 0 ? r.now : fillNew, hn, kBlockAnnotations, hunk);
    room(sides[0], r.old >= 0 ? r.old : fillOld, hn - ho, kBlockFiller, hunk);
    room(sides[1], r.now >= 0 ? r.now : fillNew, ho - hn, kBlockFiller, hunk);
  }
  // A hunk that reaches the end of the text has no later row to close it.
  flush();
  blocksV++;
  for (State& st : eds) st.controller().view.heights.forgetBlocks();
  return true;
}

int64_t DiffState::newLineOf(int64_t oldLine) const {
  int64_t growth = 0;
  for (const diff::Hunk& h : model.hunks) {
    if (oldLine < h.A0) break;
    if (oldLine < h.A1) return -1;
    growth = h.B1 - h.A1;
  }
  return oldLine + growth;
}

int64_t DiffState::oldRows(int64_t a, int64_t b) const {
  if (a >= b) return 0;
  // Until the old text's wraps are measured up to b, every line counts as one row.
  if (!oldView || !oldView->wrap || Layout != DiffUnified || oldView->heights.wraps.count < b) return b - a;
  wrapRows& w = oldView->heights.wraps;
  return (b - a) + w.before(b) - w.before(a);
}

double DiffState::removedOffset(int64_t from, int64_t n, float lh) const {
  double y = static_cast<double>(oldRows(from, n)) * lh;
  for (auto it = oldAnnotations.lower_bound(from); it != oldAnnotations.end() && it->first < n; ++it) y += it->second;
  return y;
}

// --- Expanding and selecting --------------------------------------------------------------

void DiffState::reveal(int64_t from, int64_t to) {
  // The span is in old lines, both ends included. Raising expandV is what makes the next prepare
  // lay out again.
  if (from > to) return;
  ensure();
  revealed.push_back({from, to});
  revealed = mergeSpans(std::move(revealed));
  expandV++;
}

bool DiffState::showLine(bool old, int64_t line) {
  for (const diffGap& g : gapList) {
    int64_t from = old ? g.hideA : g.hideB;
    if (line < from || line >= from + g.hidden) continue;
    int64_t at = g.hideA + (line - from), context = std::max<int64_t>(ContextLines, 0);
    reveal(std::max(g.hideA, at - context), std::min(g.hideA + g.hidden - 1, at + context));
    return true;
  }
  return false;
}

void DiffState::ExpandAll() {
  ensure();
  // Reveals the gaps of the last layout; gapList itself changes only at the next prepare.
  for (const diffGap& g : gapList) revealed.push_back({g.hideA, g.hideA + g.hidden - 1});
  revealed = mergeSpans(std::move(revealed));
  expandV++;
}

void DiffState::CollapseAll() {
  ensure();
  revealed.clear();
  expandV++;
}

// A separator kept by a host past a new layout names a gap that may be gone: nothing then.
const diffGap* DiffSeparator::gap() const {
  // The pointer leads into gapList, which prepare replaces, so it is for immediate use only.
  if (!d || a < 0 || a >= static_cast<int64_t>(d->gapList.size())) return nullptr;
  const diffGap& g = d->gapList[static_cast<size_t>(a)];
  return g.hidden == Lines ? &g : nullptr;
}

void DiffSeparator::ExpandUp() {
  if (const diffGap* g = gap()) d->reveal(g->hideA + std::max<int64_t>(g->hidden - Step, 0), g->hideA + g->hidden - 1);
}

void DiffSeparator::ExpandDown() {
  if (const diffGap* g = gap()) d->reveal(g->hideA, g->hideA + std::min(Step, g->hidden) - 1);
}

void DiffSeparator::ExpandAll() {
  if (const diffGap* g = gap()) d->reveal(g->hideA, g->hideA + g->hidden - 1);
}

std::optional<DiffLineRange> DiffState::SelectedLines() const {
  if (!hasSel) return std::nullopt;
  return selected;
}

void DiffState::SetSelectedLines(std::optional<DiffLineRange> r) {
  // An empty value clears the selection. A range given backwards is turned round, so Start ≤ End
  // holds for readers; it is not clamped to the text.
  hasSel = r.has_value();
  if (r) {
    selected = *r;
    if (selected.Start > selected.End) std::swap(selected.Start, selected.End);
  }
}

}  // namespace vexo::editor

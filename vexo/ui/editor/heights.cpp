/*
 * Answers top(line) and lineAt(y) from prefix sums rather than by walking the lines. A top is the
 * line number plus the extra wrapped rows before it, minus the rows folded away, times lh, plus
 * the block heights before it. wrapRows supplies the rows and follows edits through set and
 * splice; heights caches fold and block sums, which update() makes again once a setter or a new
 * wrap version has outdated them. heights::n and wrapRows::count are kept apart, so an edit has to
 * reach both splice and setLines.
 */
#include "vexo/ui/editor/heights.h"

#include <algorithm>
#include <tuple>

// Sections: wrap rows; heights.

namespace vexo::editor {

// --- Wrap rows ----------------------------------------------------------------------------

namespace {

// Fenwick trees, 1-based: tree[0] is unused.
void fenAdd(std::vector<int64_t>& t, size_t i, int64_t delta) {
  // i comes in 0-based and is raised to the tree's index; i & (~i + 1) is its lowest set bit. With
  // 8 entries, i = 4 touches t[5], t[6] and t[8].
  for (i++; i < t.size(); i += i & (~i + 1)) t[i] += delta;
}

// n is a count, not an index: n = 6 adds t[6] and t[4], n = 0 gives 0.
int64_t fenSum(const std::vector<int64_t>& t, size_t n) {
  int64_t s = 0;
  for (; n > 0; n &= n - 1) s += t[n];
  return s;
}

// Turns t[1 …] holding plain values into their tree, in linear time.
void fenBuild(std::vector<int64_t>& t) {
  for (size_t i = 1; i < t.size(); i++) {
    // When i is reached, t[i] already holds its whole range, so passing it once to the next node
    // that covers it is enough.
    size_t j = i + (i & (~i + 1));
    if (j < t.size()) t[j] += t[i];
  }
}

// The first wide count at or after the line.
template <typename V>
auto wideFrom(V& wide, int64_t line) {
  // Stored counts are above 0, so a pair with 0 sorts just before the line's own entry.
  return std::lower_bound(wide.begin(), wide.end(), std::pair<int64_t, int64_t>{line, 0});
}

// The first hidden span that ends at or after the line.
template <typename V>
auto spanFrom(V& hidden, int64_t line) {
  return std::lower_bound(hidden.begin(), hidden.end(), line,
                          [](const lineSpan& s, int64_t l) { return s.to < l; });
}

}  // namespace

std::pair<size_t, size_t> wrapRows::locate(int64_t line) const {
  size_t pos = 0, step = 1;
  while (step * 2 < lenTree.size()) step *= 2;
  int64_t rest = line;
  for (; step > 0; step /= 2) {
    if (pos + step < lenTree.size() && lenTree[pos + step] <= rest) {
      pos += step;
      rest -= lenTree[pos];
    }
  }
  return {pos, static_cast<size_t>(rest)};
}

void wrapRows::reset(int64_t lines, bool onNow) {
  on = onNow;
  wide.clear();
  chunks.clear();
  known = 0;
  count = 0;
  if (!on) {
    chunks.shrink_to_fit();
    lenTree.clear();
    sumTree.clear();
    return;
  }
  count = std::max<int64_t>(lines, 0);
  for (int64_t at = 0; at < count; at += kChunk) {
    chunk& c = chunks.emplace_back();
    size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, count - at));
    c.extra.assign(n, kUnmeasured);
    // Unmeasured lines count 0 extra rows, so a tree of zeros is already right.
    c.tree.assign(n + 1, 0);
  }
  stale = true;
  version++;
}

// Const because readers such as rows() call it; it writes only the mutable trees and flag, from
// the sizes and sums the chunks hold.
void wrapRows::build() const {
  lenTree.assign(chunks.size() + 1, 0);
  sumTree.assign(chunks.size() + 1, 0);
  for (size_t i = 0; i < chunks.size(); i++) {
    lenTree[i + 1] = static_cast<int64_t>(chunks[i].extra.size());
    sumTree[i + 1] = chunks[i].sum;
  }
  fenBuild(lenTree);
  fenBuild(sumTree);
  stale = false;
}

uint16_t wrapRows::code(int64_t line) const {
  auto [c, i] = locate(line);
  return chunks[c].extra[i];
}

int64_t wrapRows::wideOf(int64_t line) const {
  auto it = wideFrom(wide, line);
  return it != wide.end() && it->first == line ? it->second : 0;
}

// at and end are line numbers from before the edit. Later entries all move by the same shift, so
// wide stays sorted.
void wrapRows::moveWide(int64_t at, int64_t end, int64_t shift) {
  if (wide.empty()) return;
  auto first = wideFrom(wide, at);
  auto last = std::lower_bound(first, wide.end(), std::pair<int64_t, int64_t>{end, 0});
  for (last = wide.erase(first, last); last != wide.end(); ++last) last->first += shift;
}

// Looks wide counts up by their new line numbers, so moveWide has to run first.
void wrapRows::rebuildChunk(chunk& c, int64_t first) {
  c.tree.assign(c.extra.size() + 1, 0);
  c.sum = 0;
  for (size_t i = 0; i < c.extra.size(); i++) {
    uint16_t e = c.extra[i];
    int64_t v = e == kUnmeasured ? 0 : e == kWide ? wideOf(first + static_cast<int64_t>(i)) : e;
    c.tree[i + 1] = v;
    c.sum += v;
  }
  fenBuild(c.tree);
}

void wrapRows::addTo(size_t c, size_t i, int64_t delta) {
  if (delta == 0) return;
  fenAdd(chunks[c].tree, i, delta);
  chunks[c].sum += delta;
  // A stale sumTree can be left alone: build() takes the new sum from the chunk.
  if (!stale) fenAdd(sumTree, c, delta);
}

bool wrapRows::measured(int64_t line) const {
  if (!on || line < 0 || line >= count) return false;
  if (stale) build();
  return code(line) != kUnmeasured;
}

void wrapRows::set(int64_t line, int64_t rows) {
  if (!on || line < 0 || line >= count) return;
  if (stale) build();
  auto [c, i] = locate(line);
  uint16_t cur = chunks[c].extra[i];
  int64_t old = cur == kUnmeasured ? 0 : cur == kWide ? wideOf(line) : cur;
  int64_t v = std::max<int64_t>(rows - 1, 0);
  // A first measurement of one row also has old == v == 0, but must go on so that known counts it.
  if (cur != kUnmeasured && old == v) return;
  auto at = wideFrom(wide, line);
  bool inWide = at != wide.end() && at->first == line;
  // The two top values are codes, so the largest count kept in place is v = 65,533, a line of
  // 65,534 rows.
  if (v >= kWide) {
    // A line of 65,535 rows or more (about 5 MB wrapped at 80 columns) keeps its exact
    // count, or the lines after it would overlap it.
    chunks[c].extra[i] = kWide;
    if (inWide) {
      at->second = v;
    } else {
      wide.insert(at, {line, v});
    }
  } else {
    chunks[c].extra[i] = static_cast<uint16_t>(v);
    if (inWide) wide.erase(at);
  }
  version++;
  if (cur == kUnmeasured) known++;
  addTo(c, i, v - old);
}

int64_t wrapRows::before(int64_t line) {
  if (!on) return 0;
  if (stale) build();
  line = std::clamp<int64_t>(line, 0, count);
  // locate has no chunk for line == count, so the total is read directly.
  if (line == count) return fenSum(sumTree, chunks.size());
  auto [c, i] = locate(line);
  return fenSum(sumTree, c) + fenSum(chunks[c].tree, i);
}

void wrapRows::splice(int64_t at, int64_t remove, int64_t insert) {
  if (!on) return;
  if (stale) build();
  at = std::clamp<int64_t>(at, 0, count);
  int64_t end = std::clamp<int64_t>(at + std::max<int64_t>(remove, 0), at, count);
  insert = std::max<int64_t>(insert, 0);
  int64_t removed = end - at;
  version++;
  if (removed == insert) {
    // The line count stays, as for most keystrokes: the lines become unmeasured in place.
    for (int64_t l = at; l < end; l++) {
      auto [c, i] = locate(l);
      uint16_t e = chunks[c].extra[i];
      if (e == kUnmeasured) continue;
      known--;
      // wideOf still needs the entry here, so moveWide drops the wide counts only after the loop.
      addTo(c, i, -(e == kWide ? wideOf(l) : e));
      chunks[c].extra[i] = kUnmeasured;
    }
    moveWide(at, end, 0);
    return;
  }
  // Lines removed from the chunks they lie in, unmeasured ones inserted into the chunk of the
  // first; only those chunks' trees are made again.
  size_t c0 = chunks.size(), i0 = 0;
  if (at < count) {
    std::tie(c0, i0) = locate(at);
  } else if (!chunks.empty()) {
    // Appending: the new lines go to the end of the last chunk, as locate cannot take at == count.
    c0 = chunks.size() - 1;
    i0 = chunks[c0].extra.size();
  }
  if (chunks.empty()) chunks.emplace_back(), c0 = 0;
  int64_t first0 = at - static_cast<int64_t>(i0);
  size_t c = c0, i = i0, cLast = c0;
  // The first chunk is cut from i0, later ones from their start. Emptied chunks stay in place for
  // now, so that c0 and cLast keep their meaning.
  for (int64_t rest = removed; rest > 0; c++, i = 0) {
    std::vector<uint16_t>& ex = chunks[c].extra;
    size_t take = std::min<size_t>(static_cast<size_t>(rest), ex.size() - i);
    known -= std::count_if(ex.begin() + i, ex.begin() + i + take,
                           [](uint16_t e) { return e != kUnmeasured; });
    ex.erase(ex.begin() + i, ex.begin() + i + take);
    rest -= static_cast<int64_t>(take);
    cLast = c;
  }
  moveWide(at, end, insert - removed);
  std::vector<uint16_t>& ex = chunks[c0].extra;
  ex.insert(ex.begin() + i0, static_cast<size_t>(insert), kUnmeasured);
  count += insert - removed;
  if (ex.size() > 2 * kChunk) {
    // Split into chunks of kChunk lines.
    std::vector<uint16_t> all = std::move(ex);
    std::vector<chunk> parts((all.size() + kChunk - 1) / kChunk);
    for (size_t k = 0; k < parts.size(); k++) {
      size_t from = k * kChunk, to = std::min(all.size(), from + kChunk);
      parts[k].extra.assign(all.begin() + from, all.begin() + to);
    }
    chunks.erase(chunks.begin() + c0);
    chunks.insert(chunks.begin() + c0, std::make_move_iterator(parts.begin()),
                  std::make_move_iterator(parts.end()));
    // 2500 lines become chunks of 1024, 1024 and 452, which pushes the chunks behind them back by
    // two.
    cLast += parts.size() - 1;
  }
  int64_t first = first0;
  // Chunks after cLast keep their trees, which are indexed from the chunk's own first line.
  for (size_t k = c0; k <= cLast && k < chunks.size(); k++) {
    rebuildChunk(chunks[k], first);
    first += static_cast<int64_t>(chunks[k].extra.size());
  }
  std::erase_if(chunks, [](const chunk& ch) { return ch.extra.empty(); });
  stale = true;
}

int64_t wrapRows::rows(int64_t line) const {
  if (!on || line < 0 || line >= count) return 1;
  if (stale) build();
  uint16_t e = code(line);
  if (e == kUnmeasured) return 1;
  return (e == kWide ? wideOf(line) : e) + 1;
}

// --- Heights ------------------------------------------------------------------------------

void heights::setLines(int64_t count) {
  count = std::max<int64_t>(count, 1);
  if (count != n) {
    n = count;
    dirty = true;
  }
}

void heights::setHidden(const std::vector<lineSpan>& spans) {
  if (spans == hidden) return;
  hidden = spans;
  dirty = true;
}

// The same address and length count as the same list without a look at its blocks, so a list
// changed in place needs forgetBlocks first. The stable sort keeps the maker's order among blocks
// on the same side of a line.
void heights::setBlocks(const std::vector<block>& list) {
  if (list.size() == blocks.size() &&
      ((list.empty() && srcLen == 0) || (list.data() == src && list.size() == srcLen))) {
    return;
  }
  src = list.data();
  srcLen = list.size();
  scratch = list;
  std::stable_sort(scratch.begin(), scratch.end(), [](const block& a, const block& b) {
    if (a.line != b.line) return a.line < b.line;
    return !a.below && b.below;
  });
  if (scratch == blocks) return;
  blocks.swap(scratch);
  dirty = true;
}

bool heights::isHidden(int64_t line) const {
  auto it = spanFrom(hidden, line);
  return it != hidden.end() && line >= it->from;
}

void heights::update() {
  // Of the caches only hiddenRows depends on wrap counts, so without folds a new version needs no
  // work here.
  if (wraps.on && !hidden.empty() && wraps.version != wrapsSeen) dirty = true;
  if (!dirty) return;
  dirty = false;
  wrapsSeen = wraps.version;
  entries.clear();
  for (const block& b : blocks) {
    if (b.line >= n || b.line < 0 || (!b.sticky && isHidden(b.line))) continue;
    // blocks is sorted by line, so blocks of one line are neighbours and share an entry.
    if (!entries.empty() && entries.back().line == b.line) {
      entries.back().extra += b.height;
    } else {
      entries.push_back({b.line, b.height});
    }
  }
  // prefix[k] is the height of the first k entries and hiddenRows[k] the rows of the first k
  // spans, hence the leading zeros.
  prefix.assign(1, 0.0);
  for (const heightEntry& e : entries) prefix.push_back(prefix.back() + e.extra);
  hiddenRows.assign(1, 0);
  for (const lineSpan& s : hidden) {
    hiddenRows.push_back(hiddenRows.back() + rowsOf(s.from, std::min(n, s.to + 1)));
  }
}

int64_t heights::rowsOf(int64_t a, int64_t b) {
  if (a >= b) return 0;
  return (b - a) + wraps.before(b) - wraps.before(a);
}

// The line's own entry is left out: a top lies above the line's blocks.
double heights::extraBefore(int64_t line) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), line,
                             [](const heightEntry& e, int64_t l) { return e.line < l; });
  return prefix[static_cast<size_t>(it - entries.begin())];
}

int64_t heights::hiddenBefore(int64_t line) {
  auto it = spanFrom(hidden, line);
  size_t k = static_cast<size_t>(it - hidden.begin());
  int64_t rows = hiddenRows[k];
  if (it != hidden.end() && it->from < line) rows += rowsOf(it->from, line);
  return rows;
}

double heights::top(int64_t line) {
  update();
  line = std::clamp<int64_t>(line, 0, n);
  return extraBefore(line) +
         static_cast<double>(lh) *
             static_cast<double>(line + wraps.before(line) - hiddenBefore(line));
}

int64_t heights::lineAt(double y) {
  update();
  int64_t lo = 0, hi = std::max<int64_t>(n - 1, 0);
  while (lo < hi) {
    // Rounds up, since lo = mid would otherwise repeat forever once hi == lo + 1.
    int64_t mid = lo + (hi - lo + 1) / 2;
    if (y >= top(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  int64_t d = lo;
  while (d > 0 && isHidden(d)) {
    auto it = spanFrom(hidden, d);
    int64_t next = it->to + 1;
    if (next < n && y >= top(next)) return next;
    d = it->from - 1;
  }
  return std::max<int64_t>(d, 0);
}

std::pair<std::vector<block>, std::vector<block>> heights::blocksOf(int64_t line) const {
  auto first = std::lower_bound(blocks.begin(), blocks.end(), line,
                                [](const block& b, int64_t l) { return b.line < l; });
  auto last = first;
  while (last != blocks.end() && last->line == line) ++last;
  bool hide = isHidden(line);
  std::pair<std::vector<block>, std::vector<block>> out;
  for (auto it = first; it != last; ++it) {
    if (hide && !it->sticky) continue;
    (it->below ? out.second : out.first).push_back(*it);
  }
  return out;
}

lineGeometry heights::geometry(int64_t line) {
  lineGeometry g;
  g.hidden = isHidden(line);
  g.top = top(line);
  auto [above, below] = blocksOf(line);
  g.textTop = g.top;
  for (const block& b : above) g.textTop += b.height;
  g.textBottom = g.textTop;
  if (!g.hidden) g.textBottom += static_cast<double>(lh) * static_cast<double>(wraps.rows(line));
  g.bottom = g.textBottom;
  for (const block& b : below) g.bottom += b.height;
  return g;
}

}  // namespace vexo::editor

#include "vexo/ui/editor/heights.h"

#include <algorithm>

// Sections: wrap rows; heights.

namespace vexo::editor {

// --- Wrap rows ----------------------------------------------------------------------------

void wrapRows::reset(int64_t count, bool onNow) {
  on = onNow;
  wide.clear();
  if (!on) {
    extra.clear();
    extra.shrink_to_fit();
    tree.clear();
    tree.shrink_to_fit();
    known = 0;
    return;
  }
  extra.assign(static_cast<size_t>(std::max<int64_t>(count, 0)), kUnmeasured);
  stale = true;
  known = 0;
  version++;
}

int64_t wrapRows::extraOf(int64_t line) const {
  uint16_t e = extra[line];
  if (e == kUnmeasured) return 0;
  if (e != kWide) return e;
  auto it = std::lower_bound(wide.begin(), wide.end(), std::pair<int64_t, int64_t>{line, 0});
  return it != wide.end() && it->first == line ? it->second : 0;
}

void wrapRows::add(int64_t line, int64_t delta) {
  size_t len = tree.size();
  for (size_t i = static_cast<size_t>(line) + 1; i < len; i += i & (~i + 1)) tree[i] += delta;
}

void wrapRows::set(int64_t line, int64_t rows) {
  if (!on || line < 0 || line >= static_cast<int64_t>(extra.size())) return;
  int64_t v = std::max<int64_t>(rows - 1, 0);
  uint16_t cur = extra[line];
  int64_t old = extraOf(line);
  if (cur != kUnmeasured && old == v) return;
  auto at = std::lower_bound(wide.begin(), wide.end(), std::pair<int64_t, int64_t>{line, 0});
  bool inWide = at != wide.end() && at->first == line;
  if (v >= kWide) {
    // A line of 65,535 rows or more (about 5 MB wrapped at 80 columns) keeps its exact
    // count, or the lines after it would overlap it.
    extra[line] = kWide;
    if (inWide) {
      at->second = v;
    } else {
      wide.insert(at, {line, v});
    }
  } else {
    extra[line] = static_cast<uint16_t>(v);
    if (inWide) wide.erase(at);
  }
  version++;
  if (cur == kUnmeasured) known++;
  if (!stale) add(line, v - old);
}

void wrapRows::build() {
  size_t len = extra.size() + 1;
  tree.assign(len, 0);
  for (size_t i = 0; i < extra.size(); i++) {
    uint16_t e = extra[i];
    tree[i + 1] = e == kUnmeasured ? 0 : e;
  }
  for (const auto& [line, v] : wide) tree[line + 1] = v;
  for (size_t i = 1; i < len; i++) {
    size_t j = i + (i & (~i + 1));
    if (j < len) tree[j] += tree[i];
  }
  stale = false;
}

int64_t wrapRows::before(int64_t line) {
  if (!on) return 0;
  if (stale) build();
  int64_t sum = 0;
  for (size_t i = static_cast<size_t>(std::clamp<int64_t>(line, 0, extra.size())); i > 0;
       i &= i - 1) {
    sum += tree[i];
  }
  return sum;
}

void wrapRows::splice(int64_t at, int64_t remove, int64_t insert) {
  if (!on) return;
  int64_t len = static_cast<int64_t>(extra.size());
  at = std::clamp<int64_t>(at, 0, len);
  int64_t end = std::clamp<int64_t>(at + std::max<int64_t>(remove, 0), at, len);
  insert = std::max<int64_t>(insert, 0);
  for (int64_t i = at; i < end; i++) {
    if (extra[i] != kUnmeasured) known--;
  }
  if (!wide.empty()) {
    auto first = std::lower_bound(wide.begin(), wide.end(), std::pair<int64_t, int64_t>{at, 0});
    auto last = std::lower_bound(first, wide.end(), std::pair<int64_t, int64_t>{end, 0});
    last = wide.erase(first, last);
    for (; last != wide.end(); ++last) last->first += insert - (end - at);
  }
  int64_t removed = end - at;
  if (removed == insert) {
    // The line count stays, as for most keystrokes: the tree is corrected in place.
    for (int64_t i = at; i < end; i++) {
      int64_t old = extra[i] == kUnmeasured ? 0 : (extra[i] == kWide ? -1 : extra[i]);
      extra[i] = kUnmeasured;
      if (!stale && old != 0) {
        if (old < 0) {
          stale = true;  // a wide count left the side list above; rebuild once
        } else {
          add(i, -old);
        }
      }
    }
  } else {
    extra.erase(extra.begin() + at, extra.begin() + end);
    extra.insert(extra.begin() + at, static_cast<size_t>(insert), kUnmeasured);
    stale = true;
  }
  version++;
}

int64_t wrapRows::rows(int64_t line) const {
  if (!on || line < 0 || line >= static_cast<int64_t>(extra.size()) ||
      extra[line] == kUnmeasured) {
    return 1;
  }
  return extraOf(line) + 1;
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
  auto it = std::lower_bound(hidden.begin(), hidden.end(), line,
                             [](const lineSpan& s, int64_t l) { return s.to < l; });
  return it != hidden.end() && line >= it->from;
}

void heights::update() {
  if (wraps.on && !hidden.empty() && wraps.version != wrapsSeen) dirty = true;
  if (!dirty) return;
  dirty = false;
  wrapsSeen = wraps.version;
  entries.clear();
  for (const block& b : blocks) {
    if (b.line >= n || b.line < 0 || (!b.sticky && isHidden(b.line))) continue;
    if (!entries.empty() && entries.back().line == b.line) {
      entries.back().extra += b.height;
    } else {
      entries.push_back({b.line, b.height});
    }
  }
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

double heights::extraBefore(int64_t line) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), line,
                             [](const heightEntry& e, int64_t l) { return e.line < l; });
  return prefix[static_cast<size_t>(it - entries.begin())];
}

int64_t heights::hiddenBefore(int64_t line) {
  auto it = std::lower_bound(hidden.begin(), hidden.end(), line,
                             [](const lineSpan& s, int64_t l) { return s.to < l; });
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
    int64_t mid = lo + (hi - lo + 1) / 2;
    if (y >= top(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  int64_t d = lo;
  while (d > 0 && isHidden(d)) {
    auto it = std::lower_bound(hidden.begin(), hidden.end(), d,
                               [](const lineSpan& s, int64_t l) { return s.to < l; });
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

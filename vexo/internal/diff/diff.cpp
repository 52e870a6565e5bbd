/*
 * Turns two line lists into hunks by way of integer ids and one changed flag for each line. Lines
 * interns the texts, has differ::histogram set the flags, runs compact on the old side and then on
 * the new, and reads the hunks from the flags. histogram splits a range around the matching region
 * that lcs finds and hands a range it cannot split to myers, which divides it at the points split
 * returns. Flags and scratch buffers belong to one differ built for each call; the flags stay
 * empty until the first mark.
 */
#include "vexo/internal/diff/diff.h"

#include "vexo/internal/diff/internal.h"

#include <algorithm>
#include <unordered_map>

// Sections: interning; the work record and marking; histogram; Myers; compaction; hunks.

namespace vexo::diff {

namespace {

// A line whose id occurs more often than this in the old range never anchors a region; a
// search that found only such regions gives up to the Myers step.
constexpr int64_t kMaxChain = 64;
// Splits of the histogram step on one chain before the Myers step takes the rest.
constexpr int kMaxDepth = 256;
constexpr int64_t kMinCost = 256;
// Stands for a backward diagonal not reached yet: larger than any line index, so the other
// neighbour wins the comparison.
constexpr int64_t kBackSentinel = (int64_t{1} << 62) - 1;

// Compaction weights: the indentation heuristic's complete rule.
constexpr int kMaxIndent = 200;
constexpr int kMaxBlanks = 20;
// Caps the scoring at 101 end positions for one run, counted up from its lowest.
constexpr int64_t kMaxSliding = 100;
constexpr int kStartOfFilePenalty = 1;
constexpr int kEndOfFilePenalty = 21;
constexpr int kTotalBlankWeight = -30;
constexpr int kPostBlankWeight = 6;
constexpr int kRelativeIndent = -4;
constexpr int kRelativeIndentWithBlank = 10;
constexpr int kRelativeOutdent = 24;
constexpr int kRelativeOutdentWithBlank = 17;
constexpr int kRelativeDedent = 23;
constexpr int kRelativeDedentWithBlank = 17;
constexpr int kIndentWeight = 60;

// What the histogram step knows of one id within the old range. An id is in the index when
// its stamp is the current one, so that clearing the index costs nothing.
struct record {
  // Lowest old index of the id in the range, the head of its chain through nextSame_.
  int64_t first = 0;
  int64_t count = 0;
  uint32_t stamp = 0;
};

// Half-open on both sides: old lines a0 … a1 − 1 equal new lines b0 … b1 − 1 one by one.
struct region {
  int64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
};

class differ {
 public:
  // ids must exceed every id in both spans, as it sizes the table they index. The spans are views,
  // so their vectors must outlive this object.
  differ(std::span<const int32_t> oldIDs, std::span<const int32_t> newIDs, int64_t ids)
      : oldIDs_(oldIDs), newIDs_(newIDs), ids_(ids) {}

  void histogram(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int depth);
  std::vector<Hunk> hunks() const;
  bool marked() const { return !oldChanged_.empty() || !newChanged_.empty(); }
  std::vector<uint8_t>& oldChanged() { return oldChanged_; }
  std::vector<uint8_t>& newChanged() { return newChanged_; }

 private:
  void mark(int64_t a0, int64_t a1, int64_t b0, int64_t b1);
  // False when the search gives up.
  bool lcs(int64_t a0, int64_t a1, int64_t b0, int64_t b1, region& best);
  void myers(int64_t a0, int64_t a1, int64_t b0, int64_t b1);
  // Where a range is cut in two; minLow and minHigh tell which part must be split without the cost
  // limit.
  struct splitPoint {
    int64_t i = 0, j = 0;
    bool minLow = false, minHigh = false;
  };
  splitPoint split(int64_t a0, int64_t a1, int64_t b0, int64_t b1, bool needMin);

  std::span<const int32_t> oldIDs_, newIDs_;
  int64_t ids_;
  std::vector<uint8_t> oldChanged_, newChanged_;
  // Both are indexed by old line minus the a0 of the range searched, and each lcs call refills
  // them.
  std::vector<int64_t> nextSame_, counts_;
  std::vector<record> occurrences_;
  uint32_t stamp_ = 0;
  std::vector<int64_t> diagonals_;
  int64_t maxCost_ = 0;
};

void differ::mark(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  // The spare flag keeps both vectors non-empty after the first mark, even for an input without
  // lines; marked() relies on that.
  if (oldChanged_.empty() && newChanged_.empty()) {
    // One spare flag past each end: the compaction's group walks read one line beyond.
    oldChanged_.assign(oldIDs_.size() + 1, 0);
    newChanged_.assign(newIDs_.size() + 1, 0);
  }
  std::fill(oldChanged_.begin() + a0, oldChanged_.begin() + a1, 1);
  std::fill(newChanged_.begin() + b0, newChanged_.begin() + b1, 1);
}

// --- Histogram ---------------------------------------------------------------------------

void differ::histogram(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int depth) {
  while (true) {
    while (a0 < a1 && b0 < b1 && oldIDs_[a0] == newIDs_[b0]) ++a0, ++b0;
    while (a0 < a1 && b0 < b1 && oldIDs_[a1 - 1] == newIDs_[b1 - 1]) --a1, --b1;
    if (a0 == a1 || b0 == b1) {
      if (a0 != a1 || b0 != b1) mark(a0, a1, b0, b1);
      return;
    }
    if (depth > kMaxDepth) break;
    region r;
    if (!lcs(a0, a1, b0, b1, r)) break;
    // A search that succeeds with an empty region found no line in common, so the whole range is
    // one replacement.
    if (r.a0 == r.a1) {
      mark(a0, a1, b0, b1);
      return;
    }
    ++depth;
    // The smaller remainder is recursed into and the larger stays in the loop, so each nested call
    // gets at most half the lines. For x y → y x the match is y and left = right = 1: the call
    // marks the new x, then the loop marks the old x.
    int64_t left = (r.a0 - a0) + (r.b0 - b0);
    int64_t right = (a1 - r.a1) + (b1 - r.b1);
    if (left < right) {
      histogram(a0, r.a0, b0, r.b0, depth);
      a0 = r.a1, b0 = r.b1;
    } else {
      histogram(r.a1, a1, r.b1, b1, depth);
      a1 = r.a0, b1 = r.b0;
    }
  }
  myers(a0, a1, b0, b1);
}

bool differ::lcs(int64_t a0, int64_t a1, int64_t b0, int64_t b1, region& best) {
  int64_t n = a1 - a0;
  if (static_cast<int64_t>(nextSame_.size()) < n) {
    nextSame_.assign(n, 0);
    counts_.assign(n, 0);
  }
  if (occurrences_.empty()) occurrences_.resize(ids_);
  // When the counter wraps to 0, old stamps could pass for current ones, so they are all cleared
  // and counting restarts at 1.
  if (++stamp_ == 0) {
    for (auto& r : occurrences_) r.stamp = 0;
    stamp_ = 1;
  }
  // Walking backwards leaves the lowest index in first and makes each chain ascend, ending in −1.
  for (int64_t i = a1 - 1; i >= a0; --i) {
    record& rec = occurrences_[oldIDs_[i]];
    int64_t count = 1;
    if (rec.stamp == stamp_) {
      nextSame_[i - a0] = rec.first;
      count = rec.count + 1;
    } else {
      nextSame_[i - a0] = -1;
      rec.stamp = stamp_;
    }
    rec.first = i;
    rec.count = count;
  }
  for (int64_t i = a0; i < a1; ++i) counts_[i - a0] = occurrences_[oldIDs_[i]].count;

  best = {a0, a0, 0, 0};
  // One above the limit, so ids that occur 65 times are still tried: their region may extend over
  // a rarer line and become usable.
  int64_t bestWeight = kMaxChain + 1;
  bool common = false;
  for (int64_t j = b0; j < b1;) {
    const record& rec = occurrences_[newIDs_[j]];
    if (rec.stamp != stamp_) {
      ++j;
      continue;
    }
    common = true;
    if (rec.count > bestWeight) {
      ++j;
      continue;
    }
    int64_t nextJ = j + 1;
    for (int64_t h = rec.first; h != -1;) {
      int64_t as = h, ae = h + 1, bs = j, be = j + 1;
      // A region weighs as much as its rarest line: an anchor occurring 5 times that extends over
      // a line occurring once weighs 1.
      int64_t weight = counts_[h - a0];
      while (as > a0 && bs > b0 && oldIDs_[as - 1] == newIDs_[bs - 1]) {
        --as, --bs;
        if (weight > 1) weight = std::min(weight, counts_[as - a0]);
      }
      while (ae < a1 && be < b1 && oldIDs_[ae] == newIDs_[be]) {
        if (weight > 1) weight = std::min(weight, counts_[ae - a0]);
        ++ae, ++be;
      }
      // A longer region wins even if less rare, and a rarer one even if shorter; on a full tie the
      // earlier stays.
      if (ae - as > best.a1 - best.a0 || weight < bestWeight) {
        best = {as, ae, bs, be};
        bestWeight = weight;
      }
      nextJ = std::max(nextJ, be);
      // Occurrences below ae lie in the region just tried; passing over them keeps a run of equal
      // lines from being extended again from each of its lines.
      do h = nextSame_[h - a0];
      while (h != -1 && h < ae);
    }
    j = nextJ;
  }
  // With nothing in common this is true and best stays empty; it is false only if common lines
  // gave no region of weight 64 or less.
  return !(common && bestWeight > kMaxChain);
}

// --- Myers -------------------------------------------------------------------------------

void differ::myers(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  int64_t n = static_cast<int64_t>(oldIDs_.size()), m = static_cast<int64_t>(newIDs_.size());
  // Diagonals are numbered by absolute i − j, from −m to n, with a spare cell at either end: n + m
  // + 3 cells for each direction. Sizing by the whole inputs lets one allocation serve every
  // range.
  if (static_cast<int64_t>(diagonals_.size()) < 2 * (n + m) + 6) {
    diagonals_.assign(2 * (n + m) + 6, 0);
    // g becomes the first power of two whose square reaches n + m + 3: 200,000 lines in all give
    // 512, while up to 65,533 stay at the floor of 256.
    int64_t g = 1;
    while (g * g < n + m + 3) g *= 2;
    maxCost_ = std::max(kMinCost, g);
  }
  struct part {
    int64_t a0, a1, b0, b1;
    bool needMin;
  };
  // A stack instead of recursion: a long chain of splits cannot exhaust the thread's stack.
  std::vector<part> todo{{a0, a1, b0, b1, false}};
  while (!todo.empty()) {
    part p = todo.back();
    todo.pop_back();
    while (p.a0 < p.a1 && p.b0 < p.b1 && oldIDs_[p.a0] == newIDs_[p.b0]) ++p.a0, ++p.b0;
    while (p.a0 < p.a1 && p.b0 < p.b1 && oldIDs_[p.a1 - 1] == newIDs_[p.b1 - 1]) --p.a1, --p.b1;
    if (p.a0 < p.a1 && p.b0 < p.b1) {
      splitPoint s = split(p.a0, p.a1, p.b0, p.b1, p.needMin);
      todo.push_back({s.i, p.a1, s.j, p.b1, s.minHigh});
      todo.push_back({p.a0, s.i, p.b0, s.j, s.minLow});
    } else if (p.a0 != p.a1 || p.b0 != p.b1) {
      mark(p.a0, p.a1, p.b0, p.b1);
    }
  }
}

// Searches from both corners at once, one more edit each round. F[d] is the furthest old index
// reached forwards on diagonal d = i − j, R[d] the lowest reached backwards; where they overlap,
// the range is cut. Both sides must be non-empty and already trimmed, since the search starts at
// cost 1.
differ::splitPoint differ::split(int64_t a0, int64_t a1, int64_t b0, int64_t b1, bool needMin) {
  int64_t m = static_cast<int64_t>(newIDs_.size());
  int64_t width = static_cast<int64_t>(oldIDs_.size()) + m + 3;
  int64_t* F = diagonals_.data() + m + 1;
  int64_t* R = diagonals_.data() + width + m + 1;
  int64_t dmin = a0 - b1, dmax = a1 - b0, fmid = a0 - b0, bmid = a1 - b1;
  // The number of edits has the parity of the difference in length, so the paths can only meet in
  // the forward pass when it is odd and in the backward pass when it is even. Three lines against
  // two is odd.
  bool odd = ((fmid - bmid) & 1) != 0;
  F[fmid] = a0;
  R[bmid] = a1;
  int64_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
  for (int64_t cost = 1;; ++cost) {
    // The window grows by one diagonal, or shrinks by one at the edge of the range, so its parity
    // flips each round. The sentinel just outside it is needed because the buffer still holds
    // values of earlier splits.
    if (fmin > dmin) {
      F[--fmin - 1] = -1;
    } else {
      ++fmin;
    }
    if (fmax < dmax) {
      F[++fmax + 1] = -1;
    } else {
      --fmax;
    }
    // Steps of 2 write one parity and read only the other, last round's, so one array is enough.
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      int64_t i = F[d - 1] >= F[d + 1] ? F[d - 1] + 1 : F[d + 1];
      int64_t j = i - d;
      while (i < a1 && j < b1 && oldIDs_[i] == newIDs_[j]) ++i, ++j;
      F[d] = i;
      if (odd && bmin <= d && d <= bmax && R[d] <= i) return {i, j, true, true};
    }
    if (bmin > dmin) {
      R[--bmin - 1] = kBackSentinel;
    } else {
      ++bmin;
    }
    if (bmax < dmax) {
      R[++bmax + 1] = kBackSentinel;
    } else {
      --bmax;
    }
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int64_t i = R[d - 1] < R[d + 1] ? R[d - 1] : R[d + 1] - 1;
      int64_t j = i - d;
      while (i > a0 && j > b0 && oldIDs_[i - 1] == newIDs_[j - 1]) --i, --j;
      R[d] = i;
      if (!odd && fmin <= d && d <= fmax && i <= F[d]) return {i, j, true, true};
    }
    // needMin lifts the limit. A part gets it when a search has already crossed it within the cost
    // spent, which bounds the work of splitting it further.
    if (needMin || cost < maxCost_) continue;

    // Past the cost limit: the furthest-reaching path of either direction.
    int64_t fbest = -1, fbestI = -1;
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      // A path may have stepped past the range, so its point is pulled back to the edge along the
      // diagonal before i + j measures progress.
      int64_t i = std::min(F[d], a1), j = i - d;
      if (j > b1) i = b1 + d, j = b1;
      if (i + j > fbest) fbest = i + j, fbestI = i;
    }
    int64_t bbest = INT64_MAX, bbestI = INT64_MAX;
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int64_t i = std::max(a0, R[d]), j = i - d;
      if (j < b0) i = b0 + d, j = b0;
      if (i + j < bbest) bbest = i + j, bbestI = i;
    }
    // The direction that got further decides: in a range of 1000 by 1000 from 0, fbest = 900 beats
    // bbest = 1200, which is only 800 from the end.
    if ((a1 + b1) - bbest < fbest - (a0 + b0)) return {fbestI, fbest - fbestI, true, false};
    return {bbestI, bbest - bbestI, false, true};
  }
}

// --- Compaction --------------------------------------------------------------------------

}  // namespace

int detail::indentOf(std::string_view line) {
  int n = 0;
  for (char c : line) {
    if (c == ' ') {
      n += 1;
    } else if (c == '\t') {
      n += 8 - n % 8;
    } else if (c != '\n' && c != '\v' && c != '\f' && c != '\r') {
      return n;
    }
    // The cap comes before the blank result, so a line of 200 spaces counts as indented text in
    // measure.
    if (n >= kMaxIndent) return kMaxIndent;
  }
  return -1;
}

namespace {

using detail::indentOf;

// The surroundings of a border just before line p. An indent of −1 means a blank line, or no text
// found in that direction.
struct measurement {
  bool atEnd = false;
  int lineIndent = -1;
  int blanksAbove = 0;
  int indentAbove = -1;
  int blanksBelow = 0;
  int indentBelow = -1;
};

measurement measure(std::span<const std::string_view> lines, int64_t p) {
  int64_t n = static_cast<int64_t>(lines.size());
  measurement m;
  m.atEnd = p >= n;
  m.lineIndent = m.atEnd ? -1 : indentOf(lines[p]);
  for (int64_t i = p - 1; i >= 0; --i) {
    m.indentAbove = indentOf(lines[i]);
    if (m.indentAbove != -1) break;
    // After 20 blank lines the search stops and takes the indent as 0, which bounds the cost of
    // scoring one border.
    if (++m.blanksAbove == kMaxBlanks) {
      m.indentAbove = 0;
      break;
    }
  }
  for (int64_t i = p + 1; i < n; ++i) {
    m.indentBelow = indentOf(lines[i]);
    if (m.indentBelow != -1) break;
    if (++m.blanksBelow == kMaxBlanks) {
      m.indentBelow = 0;
      break;
    }
  }
  return m;
}

// Lower is better. A run's score adds up its two borders, one add call for each.
struct score {
  int64_t indentSum = 0;
  int64_t penalty = 0;

  void add(const measurement& m) {
    if (m.indentAbove == -1 && m.blanksAbove == 0) penalty += kStartOfFilePenalty;
    if (m.atEnd) penalty += kEndOfFilePenalty;
    int blanksAfter = m.lineIndent == -1 ? 1 + m.blanksBelow : 0;
    int totalBlanks = m.blanksAbove + blanksAfter;
    // A single blank line at the border between two equally indented lines gives −30 + 6 = −24, so
    // such places are favoured.
    penalty += kTotalBlankWeight * totalBlanks + kPostBlankWeight * blanksAfter;
    int indent = m.lineIndent != -1 ? m.lineIndent : m.indentBelow;
    indentSum += indent;
    bool blanks = totalBlanks != 0;
    if (indent == -1 || m.indentAbove == -1) return;
    if (indent > m.indentAbove) {
      penalty += blanks ? kRelativeIndentWithBlank : kRelativeIndent;
    } else if (indent < m.indentAbove) {
      // A line indented less than the text above but followed by deeper text opens a new block,
      // and is weighed apart from a plain dedent.
      if (m.indentBelow != -1 && m.indentBelow > indent) {
        penalty += blanks ? kRelativeOutdentWithBlank : kRelativeOutdent;
      } else {
        penalty += blanks ? kRelativeDedentWithBlank : kRelativeDedent;
      }
    }
  }
};

// ≤ 0: a is at least as good as b.
int64_t cmp(const score& a, const score& b) {
  // Only the sign of the indent difference counts, worth 60: sum 4 with penalty 10 against sum 0
  // with penalty 40 gives 60 − 30 = 30, so b wins.
  int64_t s = (a.indentSum > b.indentSum) - (a.indentSum < b.indentSum);
  return kIndentWeight * s + (a.penalty - b.penalty);
}

// A run of changed lines of one side, possibly empty. The flags hold one spare false entry
// past the end, and index −1 reads as unchanged.
struct group {
  int64_t start = 0;
  int64_t end = 0;
};

// Walks the groups of one side, one between each two neighbouring unchanged lines and one at
// either end, many of them empty. Both sides have equally many unchanged lines, hence equally many
// groups.
class side {
 public:
  side(std::vector<uint8_t>& changed, std::span<const int32_t> ids)
      : changed_(changed), ids_(ids), n_(static_cast<int64_t>(ids.size())) {}

  bool changed(int64_t i) const { return i >= 0 && changed_[i] != 0; }
  group first() const {
    group g;
    while (changed(g.end)) ++g.end;
    return g;
  }
  bool next(group& g) const {
    if (g.end == n_) return false;
    g.start = g.end + 1;
    for (g.end = g.start; changed(g.end);) ++g.end;
    return true;
  }
  bool previous(group& g) const {
    if (g.start == 0) return false;
    g.end = g.start - 1;
    for (g.start = g.end; changed(g.start - 1);) --g.start;
    return true;
  }
  // The run must not be empty. If the line above equals its last line, moving the run up by one
  // leaves the same text; a run it then touches is absorbed.
  bool slideUp(group& g) {
    if (g.start > 0 && ids_[g.start - 1] == ids_[g.end - 1]) {
      changed_[--g.start] = 1;
      changed_[--g.end] = 0;
      while (changed(g.start - 1)) --g.start;
      return true;
    }
    return false;
  }
  bool slideDown(group& g) {
    if (g.end < n_ && ids_[g.start] == ids_[g.end]) {
      changed_[g.start++] = 0;
      changed_[g.end++] = 1;
      while (changed(g.end)) ++g.end;
      return true;
    }
    return false;
  }

 private:
  std::vector<uint8_t>& changed_;
  std::span<const int32_t> ids_;
  int64_t n_;
};

// Slides every changed run of this side to its best place; the other side's groups follow so
// that the k-th group of one side stays the k-th of the other.
void compact(std::vector<uint8_t>& changed, std::vector<uint8_t>& otherChanged,
             std::span<const int32_t> ids, std::span<const int32_t> otherIDs,
             std::span<const std::string_view> lines) {
  side s(changed, ids), o(otherChanged, otherIDs);
  group g = s.first(), go = o.first();
  while (true) {
    if (g.end != g.start) {
      int64_t size = 0, earliestEnd = 0, matchingEnd = -1;
      // Sliding may absorb neighbours and so open new moves, hence the repeat until the size
      // holds. The run is then at its lowest position.
      do {
        size = g.end - g.start;
        matchingEnd = -1;
        while (s.slideUp(g)) o.previous(go);
        earliestEnd = g.end;
        // Remembers that the other side has a change at this position too; the run later slides
        // back up to the nearest such place, so both become one replacement hunk.
        if (go.end > go.start) matchingEnd = g.end;
        while (s.slideDown(g)) {
          o.next(go);
          if (go.end > go.start) matchingEnd = g.end;
        }
      } while (size != g.end - g.start);

      if (g.end == earliestEnd) {
        // It cannot move.
      } else if (matchingEnd != -1) {
        while (go.end == go.start && s.slideUp(g)) o.previous(go);
      } else {
        int64_t best = -1;
        score bestScore;
        int64_t from = std::max({earliestEnd, g.end - size - 1, g.end - kMaxSliding});
        for (int64_t e = from; e <= g.end; ++e) {
          score sc;
          sc.add(measure(lines, e));
          sc.add(measure(lines, e - size));
          // On a tie the lower position wins. For a b → a b b, end 3 scores indent sum −1 and
          // penalty 21 − 30 + 6 = −3, end 2 scores 0 and 0, so the insertion stays at the end.
          if (best == -1 || cmp(sc, bestScore) <= 0) {
            bestScore = sc;
            best = e;
          }
        }
        while (g.end > best && s.slideUp(g)) o.previous(go);
      }
    }
    if (!s.next(g)) break;
    // Both sides step together, or the groups would no longer pair up.
    o.next(go);
  }
}

// --- Hunks -------------------------------------------------------------------------------

std::vector<Hunk> differ::hunks() const {
  std::vector<Hunk> out;
  if (!marked()) return out;
  int64_t n = static_cast<int64_t>(oldIDs_.size()), m = static_cast<int64_t>(newIDs_.size());
  int64_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !oldChanged_[i] && !newChanged_[j]) {
      ++i, ++j;
      continue;
    }
    int64_t ie = i, je = j;
    while (ie < n && oldChanged_[ie]) ++ie;
    while (je < m && newChanged_[je]) ++je;
    // Reached only when one side has ended and the other's next line is unchanged; stepping on
    // keeps the loop finite.
    if (ie == i && je == j) {
      if (i < n) ++i;
      if (j < m) ++j;
      continue;
    }
    // Both runs were followed to their ends, so an unchanged pair comes before the next hunk. Old
    // flags 1 0 and new flags 0 1 give {0, 1, 0, 0} and {2, 2, 1, 2}.
    out.push_back({i, ie, j, je});
    i = ie, j = je;
  }
  return out;
}

}  // namespace

std::pair<std::vector<int32_t>, std::vector<int32_t>> Intern(
    std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines) {
  std::unordered_map<std::string_view, int32_t> ids;
  ids.reserve(oldLines.size() + newLines.size());
  auto idsOf = [&](std::span<const std::string_view> lines) {
    std::vector<int32_t> out;
    out.reserve(lines.size());
    for (std::string_view l : lines) {
      // The size before insertion becomes the new text's id; a text already present keeps its
      // first one.
      auto [it, added] = ids.try_emplace(l, static_cast<int32_t>(ids.size()));
      out.push_back(it->second);
    }
    return out;
  };
  auto a = idsOf(oldLines);
  auto b = idsOf(newLines);
  return {std::move(a), std::move(b)};
}

std::vector<Hunk> Lines(std::span<const std::string_view> oldLines,
                        std::span<const std::string_view> newLines) {
  auto [a, b] = Intern(oldLines, newLines);
  int64_t ids = 0;
  for (int32_t id : a) ids = std::max<int64_t>(ids, id + 1);
  for (int32_t id : b) ids = std::max<int64_t>(ids, id + 1);
  differ d(a, b, ids);
  d.histogram(0, static_cast<int64_t>(a.size()), 0, static_cast<int64_t>(b.size()), 0);
  // Must come before compact, which would read flags from empty vectors.
  if (!d.marked()) return {};
  compact(d.oldChanged(), d.newChanged(), a, b, oldLines);
  compact(d.newChanged(), d.oldChanged(), b, a, newLines);
  return d.hunks();
}

std::vector<Hunk> Lines(const std::vector<std::string>& oldLines,
                        const std::vector<std::string>& newLines) {
  // These views point into the caller's strings, but the hunks hold only indices, so the result
  // does not depend on them.
  std::vector<std::string_view> a(oldLines.begin(), oldLines.end());
  std::vector<std::string_view> b(newLines.begin(), newLines.end());
  return Lines(std::span<const std::string_view>(a), std::span<const std::string_view>(b));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    size_t nl = text.find('\n');
    // Without a newline, substr takes the whole rest. The pieces are views into text, whose
    // storage must outlive them.
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace vexo::diff

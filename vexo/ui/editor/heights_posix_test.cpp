// Property test of the vertical geometry against plain per-line sums: random sequences of row
// counts, splices, folds and blocks at 10 and 10,000 lines.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

#include "vexo/ui/editor/heights.h"

namespace vexo::editor {
namespace {

// The naive reading: one entry per line, tops summed line by line.
struct naive {
  std::vector<std::optional<int64_t>> rows;  // none: unmeasured
  std::vector<lineSpan> hidden;
  std::vector<block> blocks;
  float lh = 0;

  bool isHidden(int64_t l) const {
    for (const lineSpan& s : hidden) {
      if (l >= s.from && l <= s.to) return true;
    }
    return false;
  }
  // tops[k] for k in 0 … n.
  std::vector<double> tops() const {
    int64_t n = static_cast<int64_t>(rows.size());
    std::vector<double> t(n + 1, 0);
    for (int64_t l = 0; l < n; l++) {
      double h = 0;
      bool hide = isHidden(l);
      if (!hide) h += lh * static_cast<double>(rows[l].value_or(1));
      for (const block& b : blocks) {
        if (b.line == l && (b.sticky || !hide)) h += b.height;
      }
      t[l + 1] = t[l] + h;
    }
    return t;
  }
  int64_t lineAt(const std::vector<double>& t, double y) const {
    int64_t n = static_cast<int64_t>(rows.size()), d = 0;
    for (int64_t l = 0; l < n; l++) {
      if (y >= t[l]) d = l;
    }
    while (d > 0 && isHidden(d)) {
      for (const lineSpan& s : hidden) {
        if (d >= s.from && d <= s.to) d = s.from - 1;
      }
    }
    return std::max<int64_t>(d, 0);
  }
};

void check(heights& h, const naive& m) {
  std::vector<double> t = m.tops();
  int64_t n = static_cast<int64_t>(m.rows.size());
  RC_ASSERT(std::abs(h.total() - t[n]) < 1e-6 * (1 + t[n]));
  int64_t step = std::max<int64_t>(1, n / 200);
  for (int64_t l = 0; l <= n; l += step) RC_ASSERT(std::abs(h.top(l) - t[l]) < 1e-6 * (1 + t[l]));
  RC_ASSERT(std::abs(h.top(n - 1) - t[n - 1]) < 1e-6 * (1 + t[n]));
  for (int i = 0; i < 40; i++) {
    double y = *rc::gen::inRange<int64_t>(-5, static_cast<int64_t>(t[n]) + 20) + 0.5;
    RC_ASSERT(h.lineAt(y) == m.lineAt(t, y));
  }
  for (int64_t l = 0; l < n; l += step) {
    RC_ASSERT(h.isHidden(l) == m.isHidden(l));
    RC_ASSERT(h.wraps.rows(l) == (h.wraps.on ? m.rows[l].value_or(1) : 1));
  }
}

std::vector<lineSpan> genSpans(int64_t n) {
  std::vector<lineSpan> out;
  int64_t at = 0;
  int count = *rc::gen::inRange(0, 5);
  for (int i = 0; i < count && at < n - 1; i++) {
    int64_t from = at + *rc::gen::inRange<int64_t>(0, std::max<int64_t>(1, n / 4));
    int64_t to = from + *rc::gen::inRange<int64_t>(0, std::max<int64_t>(1, n / 8));
    if (to >= n) break;
    out.push_back({from, to});
    at = to + 2;  // apart, never touching
  }
  return out;
}

void run(int64_t lines) {
  heights h;
  h.lh = 20;
  h.setLines(lines);
  h.wraps.reset(lines, true);
  naive m;
  m.lh = 20;
  std::deque<std::vector<block>> lists;
  m.rows.assign(lines, std::nullopt);
  int ops = *rc::gen::inRange(1, 40);
  for (int i = 0; i < ops; i++) {
    int64_t n = static_cast<int64_t>(m.rows.size());
    switch (*rc::gen::inRange(0, 5)) {
      case 0:
      case 1: {  // a row count, now and then a huge one
        int64_t l = *rc::gen::inRange<int64_t>(0, n);
        int64_t r = *rc::gen::oneOf(rc::gen::inRange<int64_t>(0, 6),
                                    rc::gen::inRange<int64_t>(65'530, 200'000));
        h.wraps.set(l, r);
        m.rows[l] = std::max<int64_t>(r, 1);
        break;
      }
      case 2: {  // an edit: lines replaced by others
        int64_t at = *rc::gen::inRange<int64_t>(0, n);
        // Now and then thousands of lines, across chunks and past a chunk's split.
        int64_t most = *rc::gen::element<int64_t>(4, 4, 4, 3000);
        int64_t rem = *rc::gen::inRange<int64_t>(1, std::min<int64_t>(n - at, most) + 1);
        int64_t ins = *rc::gen::inRange<int64_t>(1, most + 1);
        if (static_cast<int64_t>(m.rows.size()) - rem + ins < 1) ins = rem;
        if (*rc::gen::arbitrary<bool>()) ins = rem;
        h.wraps.splice(at, rem, ins);
        m.rows.erase(m.rows.begin() + at, m.rows.begin() + at + rem);
        m.rows.insert(m.rows.begin() + at, ins, std::nullopt);
        h.setLines(static_cast<int64_t>(m.rows.size()));
        h.dirty = true;
        // Folds and blocks belong to lines that edits move; the makers hand them in again.
        m.hidden.clear();
        h.setHidden({});
        m.blocks.clear();
        h.setBlocks(m.blocks);
        break;
      }
      case 3: {
        m.hidden = genSpans(n);
        h.setHidden(m.hidden);
        break;
      }
      case 4: {
        int count = *rc::gen::inRange(0, 6);
        m.blocks.clear();
        std::vector<block>& given = lists.emplace_back();
        for (int k = 0; k < count; k++) {
          block b;
          b.line = *rc::gen::inRange<int64_t>(0, n + 2);  // some past the end: not counted
          b.below = *rc::gen::arbitrary<bool>();
          b.height = static_cast<float>(*rc::gen::inRange(1, 60));
          b.sticky = *rc::gen::arbitrary<bool>();
          b.id = ui::ElementKey(int64_t{k});
          m.blocks.push_back(b);
        }
        // A new list object each time, alive to the end: the heights recognise a list by
        // its address.
        given = m.blocks;
        h.setBlocks(given);
        // The naive sums skip blocks past the end as the heights do.
        std::erase_if(m.blocks, [&](const block& b) { return b.line >= n; });
        break;
      }
    }
    check(h, m);
  }
  RC_ASSERT(h.wraps.known ==
            std::count_if(m.rows.begin(), m.rows.end(), [](auto& r) { return r.has_value(); }));
}

RC_GTEST_PROP(Heights, MatchNaiveSumsAtTenLines, ()) { run(10); }

RC_GTEST_PROP(Heights, MatchNaiveSumsAtTenThousandLines, ()) { run(10'000); }

}  // namespace
}  // namespace vexo::editor

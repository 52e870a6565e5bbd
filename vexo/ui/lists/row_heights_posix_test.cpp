// The row height table against a plain vector of optional heights under random inserts,
// removals (resizes and shifts) and height changes.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "vexo/ui/row_heights.h"

namespace vexo::ui::detail {
namespace {

struct Model {
  std::vector<std::optional<float>> h;
  double def = 32;

  double estimate() const {
    double s = 0;
    int k = 0;
    for (auto v : h) {
      if (v) {
        s += *v;
        ++k;
      }
    }
    return k == 0 ? def : s / k;
  }
  double height(int i) const { return h[size_t(i)] ? double(*h[size_t(i)]) : estimate(); }
  // The top of every row and of the end, summed once for the probes of a step.
  std::vector<double> tops(double gap) const {
    double est = estimate();
    std::vector<double> t(h.size() + 1);
    for (size_t j = 0; j < h.size(); ++j) t[j + 1] = t[j] + (h[j] ? double(*h[j]) : est) + gap;
    return t;
  }
  void shift(int d) {
    std::vector<std::optional<float>> out(h.size());
    for (size_t i = 0; i < h.size(); ++i) {
      int64_t to = int64_t(i) + d;
      if (h[i] && to >= 0 && to < int64_t(h.size())) out[size_t(to)] = h[i];
    }
    h = out;
  }
};

bool near(double a, double b) { return std::abs(a - b) <= 1e-7 * std::max(1.0, std::abs(b)); }

RC_GTEST_PROP(RowHeights, AgreesWithPrefixSums, ()) {
  Model m;
  listHeights t;
  // Long lists too, whose blocks fall in several groups of the sums, measured sparsely.
  int scale = *rc::gen::element(1, 1, 50);
  int n0 = *rc::gen::inRange(0, 400 * scale);
  t.resize(n0);
  m.h.resize(size_t(n0));
  double gap = *rc::gen::element(0.0, 2.0, 7.5);
  int steps = *rc::gen::inRange(1, 60);
  for (int s = 0; s < steps; ++s) {
    int op = *rc::gen::inRange(0, 10);
    int n = int(m.h.size());
    if (op < 6) {  // measure a row, often one already known
      int i = *rc::gen::inRange(-2, n + 2);
      float v = float(*rc::gen::inRange(1, 200)) / 4;
      t.set(i, v);
      if (i >= 0 && i < n) m.h[size_t(i)] = v;
    } else if (op == 6) {
      int to = *rc::gen::inRange(0, 500 * scale);
      t.resize(to);
      m.h.resize(size_t(to));
    } else if (op == 7) {  // rows inserted or removed above: grow, then shift by key
      int d = *rc::gen::inRange(-150 * scale, 150 * scale);
      t.shift(d);
      m.shift(d);
    } else if (op == 8) {
      t.clear();
      for (auto& v : m.h) v.reset();
    } else {
      bool was = t.dirty;
      t.index();
      int i = *rc::gen::inRange(0, std::max(n, 1));
      if (i < n && m.h[size_t(i)]) {
        t.set(i, *m.h[size_t(i)]);  // the same height again leaves the table clean
        RC_ASSERT(!t.dirty);
      }
      (void)was;
    }
    n = int(m.h.size());
    RC_ASSERT(t.n == n);
    RC_ASSERT(near(t.estimate(), m.estimate()));
    std::vector<double> tops = m.tops(gap);
    for (int probe = 0; probe < 6; ++probe) {
      int i = *rc::gen::inRange(-3, n + 4);
      int c = std::clamp(i, 0, n);
      t.prefetch(i - 40, i + 40);  // a hint only: past either end too
      RC_ASSERT(near(t.top(i, gap), tops[size_t(c)]));
      if (i >= 0 && i < n) RC_ASSERT(near(t.height(i), m.height(i)));
    }
    double total = tops[size_t(n)];
    double y = *rc::gen::inRange(-50, int(total) + 100) + 0.25;
    int r = t.rowAt(y, gap);
    if (n == 0) {
      RC_ASSERT(r == 0);
    } else {
      RC_ASSERT(r >= 0 && r < n);
      // The row's band holds y, except below the start (row 0) and past the end (last row).
      if (r > 0) RC_ASSERT(tops[size_t(r)] <= y + 1e-6);
      if (r < n - 1) RC_ASSERT(y < tops[size_t(r) + 1] + 1e-6);
    }
  }
}

TEST(RowHeights, Estimates) {
  listHeights t;
  t.resize(200);
  EXPECT_EQ(t.height(5), 32);  // the default spacing unit of 4, times 8
  EXPECT_EQ(t.top(0, 3), 0);
  EXPECT_EQ(t.top(200, 3), 200 * 35);
  EXPECT_EQ(t.top(-5, 3), 0);
  EXPECT_EQ(t.top(999, 3), 200 * 35);
  t.set(0, 10);
  t.set(130, 20);
  EXPECT_EQ(t.height(1), 15);
  EXPECT_EQ(t.top(200, 0), 10 + 20 + 198 * 15);
  t.set(131, 30);  // one more measured row moves every estimate
  EXPECT_EQ(t.height(1), 20);
}

TEST(RowHeights, RowAtBoundaries) {
  listHeights t;
  EXPECT_EQ(t.rowAt(100, 0), 0);  // empty
  t.resize(100);
  for (int i = 0; i < 100; ++i) t.set(i, 10);
  struct {
    double y;
    int row;
  } cases[] = {{-4, 0}, {0, 0}, {9.99, 0}, {10, 1}, {12, 1}, {639, 63}, {640, 64},
               {995, 99}, {5000, 99}};
  for (auto c : cases) EXPECT_EQ(t.rowAt(c.y, 0), c.row) << c.y;
  EXPECT_EQ(t.rowAt(12, 2), 1);  // row 1 starts at 12 with a gap of 2
  EXPECT_EQ(t.rowAt(11.9, 2), 0);
}

TEST(RowHeights, ResizeAndShiftForgetWhatLeaves) {
  listHeights t;
  t.resize(130);
  t.set(10, 5);
  t.set(70, 7);
  t.set(71, 9);
  t.resize(71);  // inside the second block: row 70 stays, 71 goes
  t.resize(130);
  EXPECT_EQ(t.height(70), 7);
  EXPECT_EQ(t.height(71), 6);  // the mean of 5 and 7
  t.shift(60);                 // 10 → 70, 70 → 130 (gone)
  EXPECT_EQ(t.height(70), 5);
  EXPECT_EQ(t.height(10), 5);  // unknown: the estimate, which is 5 alone now
  t.set(0, 1);
  EXPECT_EQ(t.height(10), 3);
}

// Storage made for a short table grows with it: rows measured before and after the growth, near
// and far, are all found.
TEST(RowHeights, GrowingKeepsWhatWasMeasuredWhileShort) {
  listHeights t;
  t.resize(100);
  t.set(10, 4);
  t.resize(10000);
  t.set(200, 8);  // in the first group, past the blocks it was made with
  t.set(9000, 12);
  EXPECT_EQ(t.height(10), 4);
  EXPECT_EQ(t.height(200), 8);
  EXPECT_EQ(t.height(9000), 12);
  EXPECT_EQ(t.top(201, 0), 4 + 8 + 199 * 8);  // 8: the mean of the three
  EXPECT_EQ(t.rowAt(t.top(9000, 0), 0), 9000);
}

}  // namespace
}  // namespace vexo::ui::detail

/*
 * Checks positions, sides, summaries and queries of the layout on small outlines with known topic
 * sizes. Most tests parse an outline, lay it out with the fixed measurer and look entries up by
 * path, where summaries take the steps after the children. Expected values are mostly differences
 * between entries, because Lay shifts the whole map to start at 0, 0.
 */
#include "internal/mindmap/layout.h"

#include <gtest/gtest.h>

#include <charconv>

namespace plenith::mindmap {
namespace {

// A fixed measurer: a text "WxH" gives that size, any other 60 × 30.
Size fixedSize(const Topic& t, int64_t) {
  double w = 60, h = 30;
  size_t x = t.Text.find('x');
  // Names such as "x" have nothing before the letter and keep the default size.
  if (x != std::string::npos && x > 0) {
    int a = 0, b = 0;
    auto r1 = std::from_chars(t.Text.data(), t.Text.data() + x, a);
    auto r2 = std::from_chars(t.Text.data() + x + 1, t.Text.data() + t.Text.size(), b);
    if (r1.ec == std::errc() && r2.ec == std::errc() && r2.ptr == t.Text.data() + t.Text.size()) {
      w = a;
      h = b;
    }
  }
  return {w, h};
}

// The parsed tree is a temporary of this call, so tests using this overload must not follow the
// Topic pointers of the result.
Layout lay(std::string_view text) { return Lay(*Parse(text), fixedSize); }
Layout lay(const Topic& t) { return Lay(t, fixedSize); }

double centreY(const Placed& p) { return p.Y + p.H / 2; }

TEST(Layout, RootAlone) {
  Layout l = lay("- 100x20");
  ASSERT_EQ(l.Topics.size(), 1u);
  EXPECT_EQ(l.Topics[0].X, 0);
  EXPECT_EQ(l.Topics[0].Y, 0);
  EXPECT_EQ(l.W, 100);
  EXPECT_EQ(l.H, 20);
  EXPECT_EQ(l.RootX, 0);
  EXPECT_EQ(l.RootY, 0);
  EXPECT_EQ(l.Topics[0].Branch, -1);
}

TEST(Layout, FoldedRootHidesEverything) {
  Layout l = lay("- r <!-- folded -->\n  - a\n    - b\n  - c");
  ASSERT_EQ(l.Topics.size(), 1u);
  EXPECT_EQ(l.Topics[0].Hidden, 3);
}

TEST(Layout, SidesAndGaps) {
  Layout l = lay(
      "- 100x20\n  - 60x30\n    - g1\n    - g2\n  - 60x40\n  - 50x10 <!-- left -->\n"
      "    - 40x10");
  const Placed &root = l.Topics[0], &a = l.Topics[l.Find({0})], &b = l.Topics[l.Find({1})];
  const Placed &g1 = l.Topics[l.Find({0, 0})], &g2 = l.Topics[l.Find({0, 1})];
  const Placed &c = l.Topics[l.Find({2})], &cg = l.Topics[l.Find({2, 0})];
  // The right side: bands 70 (two grandchildren of 30, 10 apart) and 40, 18 apart.
  EXPECT_EQ(a.X, root.X + root.W + 56);
  EXPECT_EQ(g1.X, a.X + a.W + 36);
  EXPECT_EQ(g2.Y - (g1.Y + g1.H), 10);
  EXPECT_EQ(b.Y - (a.Y + 20 + a.H), 18);  // a sits centred in its 70-high band
  // The right side is 128 high and centred on the root, so it starts 64 above the root's centre;
  // a's centre is 35 further down, at -29.
  EXPECT_EQ(centreY(a) - centreY(root), -(70 + 18 + 40) / 2.0 + 35);
  // The left side: the gaps measured to the left edges.
  EXPECT_EQ(c.X + c.W, root.X - 56);
  EXPECT_EQ(cg.X + cg.W, c.X - 36);
  EXPECT_TRUE(c.Left);
  EXPECT_TRUE(cg.Left);
  EXPECT_EQ(centreY(c), centreY(root));
  // Branches follow the first-level index; the order is right side, then left, pre-order.
  EXPECT_EQ(g2.Branch, 0);
  EXPECT_EQ(b.Branch, 1);
  EXPECT_EQ(cg.Branch, 2);
  EXPECT_EQ(l.Find({2}), 5);
  EXPECT_EQ(l.PathAt(l.Find({0, 1})), (Path{0, 1}));
}

TEST(Layout, TwoRightChildrenCentredOnTheRoot) {
  Layout l = lay("- 100x20\n  - 60x30\n  - 60x40");
  double mid = centreY(l.Topics[0]);
  // The stack is 30 + 18 + 40 = 88 high and starts 44 above the root's centre; the second child
  // follows at -44 + 30 + 18 = 4.
  EXPECT_EQ(l.Topics[1].Y - mid, -44);
  EXPECT_EQ(l.Topics[2].Y - mid, 4);
  EXPECT_EQ(l.RootY, l.Topics[0].Y);
}

TEST(Layout, UnbalancedSidesStayWhereTheyAre) {
  Layout l = lay("- r\n  - a\n  - b\n  - c\n  - d\n  - e");
  for (size_t i = 1; i < l.Topics.size(); ++i) {
    // Five children on one side are not spread over both: only the left annotation moves a branch.
    EXPECT_FALSE(l.Topics[i].Left);
    EXPECT_GT(l.Topics[i].X, l.Topics[0].X);
  }
}

TEST(Layout, SummaryPadsBelowTheRootOnly) {
  // Under a first-level topic the 100-high summary over a 50-high run pads 25 before and after.
  Layout l = lay("- r\n  - a\n    - 60x20\n    - 60x20\n    - 40x100 <!-- summary:0-1 -->\n  - b");
  const Placed &a = l.Topics[l.Find({0})], &x = l.Topics[l.Find({0, 0})],
               &y = l.Topics[l.Find({0, 1})], &s = l.Topics[l.Find({0, 2})];
  const Placed& b = l.Topics[l.Find({1})];
  EXPECT_TRUE(s.Summary);
  // The band is 100 high and a is centred in it, so it ends 50 below a's centre.
  EXPECT_EQ(b.Y - (centreY(a) + 50), 18);  // a's band is 20 + 10 + 20 + 25 + 25
  EXPECT_EQ(x.Y, centreY(a) - 50 + 25);
  EXPECT_EQ(s.BracketTop, x.Y);
  EXPECT_EQ(s.BracketBottom, y.Y + y.H);
  EXPECT_EQ(s.BracketX, x.X + x.W + 10);
  EXPECT_EQ(s.X, x.X + x.W + 32);
  EXPECT_EQ(centreY(s), (x.Y + y.Y + y.H) / 2);
  EXPECT_EQ(s.Depth, 2);
  EXPECT_EQ(s.Branch, 0);
  EXPECT_EQ(l.Parents[size_t(l.Find({0, 2}))], l.Find({0}));
  // The root's summaries reserve nothing.
  Layout r = lay("- r\n  - 60x20\n  - 60x20\n  - 40x100 <!-- summary:0-1 -->");
  // The summary is 100 high and the run only 58, yet the gap stays at 18.
  EXPECT_EQ(r.Topics[2].Y - (r.Topics[1].Y + 20), 18);
}

TEST(Layout, SummariesThatAreNotPlaced) {
  // The run spans a right and a left child, so only the root and the two children get entries.
  auto both = Parse("- r\n  - a\n  - b <!-- left -->\n  - s <!-- summary:0-1 -->");
  EXPECT_EQ(lay(*both).Topics.size(), 3u);
  auto beyond = Parse("- r\n  - a\n  - b");
  // Built by hand, with a range ending at 5 where the last child is 1.
  beyond->Summaries.push_back({1, 5, std::make_unique<Topic>("s")});
  EXPECT_EQ(lay(*beyond).Topics.size(), 3u);
}

TEST(Layout, WiderSummaryBracketsTheNarrowerOne) {
  Layout l = lay(
      "- r\n  - a\n    - x\n    - y\n    - z\n    - wide <!-- summary:0-2 -->\n"
      "    - narrow <!-- summary:0-1 -->");
  // The steps follow the outline, so the wide summary is 3 and the narrow one 4, although they are
  // placed the other way round.
  const Placed &wide = l.Topics[l.Find({0, 3})], &narrow = l.Topics[l.Find({0, 4})];
  EXPECT_LT(l.Find({0, 4}), l.Find({0, 3}));  // the narrower is placed first
  EXPECT_GE(wide.BracketX, narrow.X + narrow.W);
  EXPECT_LE(wide.BracketTop, narrow.BracketTop);
  EXPECT_GE(wide.BracketBottom, narrow.BracketBottom);
  // At prefers the entry placed last; edges count as inside.
  EXPECT_EQ(l.At(narrow.X, narrow.Y), l.Find({0, 4}));
  EXPECT_EQ(l.At(-1, -1), -1);
}

TEST(Layout, NextPrefersTheAxis) {
  Layout l = lay("- r\n  - a\n  - b\n  - c");
  int64_t a = l.Find({0}), b = l.Find({1}), c = l.Find({2});
  // The children's centres are 48 apart and 116 right of the root's. The middle one scores 116,
  // its neighbours 116 + 2 × 48 = 212.
  EXPECT_EQ(l.Next(0, 1, 0), b);  // the middle child lies on the axis
  // Going down from a, b scores 48, while the root, also 48 lower but 116 to the side, scores 280.
  EXPECT_EQ(l.Next(a, 0, 1), b);
  EXPECT_EQ(l.Next(c, 0, 1), -1);
  // The siblings above and below are 0 ahead in this direction, so they do not count as
  // candidates.
  EXPECT_EQ(l.Next(b, -1, 0), 0);
}

TEST(Layout, FindMissesWhatIsNotLaidOut) {
  Layout l = lay("- r\n  - a <!-- folded -->\n    - b\n  - c\n  - s <!-- summary:0-1 -->\n    - under");
  EXPECT_EQ(l.Find({0, 0}), -1);
  // Only the summary topic itself gets an entry, not the topics under it.
  EXPECT_EQ(l.Find({2, 0}), -1);
  EXPECT_EQ(l.Topics[size_t(l.Find({0}))].Hidden, 1);
  // The empty path names the first entry.
  EXPECT_EQ(l.Find({}), 0);
}

TEST(Layout, Branch) {
  auto t = Parse("- r\n  - 50x20\n    - x\n    - y");
  Layout right = LayBranch(*t->At({0}), 1, false, fixedSize);
  ASSERT_EQ(right.Topics.size(), 3u);
  EXPECT_EQ(right.Topics[0].X, 0);
  // The two grandchildren give 30 + 10 + 30, more than the topic's own 20.
  EXPECT_EQ(right.H, 70);
  EXPECT_EQ(right.W, 50 + 36 + 60);
  // Paths start at the branch's own topic, so its place in the full map is not part of them.
  EXPECT_EQ(right.PathAt(2), (Path{1}));
  Layout left = LayBranch(*t->At({0}), 1, true, fixedSize);
  // On the left side the topic's right edge stands at 0 and everything extends to negative x.
  EXPECT_EQ(left.Topics[0].X, -50);
  EXPECT_EQ(left.Topics[1].X, -50 - 36 - 60);
}

TEST(Layout, MeasuresEachTopicOnce) {
  // The summary's size is needed twice, for the room around its run and for its own placement, so
  // this outline covers the reuse of cached sizes.
  auto t = Parse("- r\n  - a\n    - x\n    - s <!-- summary:0-0 -->");
  std::unordered_map<const Topic*, int> calls;
  Lay(*t, [&](const Topic& topic, int64_t d) {
    ++calls[&topic];
    return fixedSize(topic, d);
  });
  EXPECT_EQ(calls.size(), 4u);
  for (auto [topic, n] : calls) EXPECT_EQ(n, 1) << topic->Text;
}

}  // namespace
}  // namespace plenith::mindmap

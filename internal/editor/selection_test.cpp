/*
 * Drives the editor's selection through a Fixture and compares the resulting Sel with lists worked
 * out by hand or by brute force. Order counts, since Sel is a plain list: a marquee yields the
 * order of Nodes(), while Toggle appends. A table settles the marquee's edge cases, then a seeded
 * random run holds SelectIn to a second writing of its hit rule. The last test covers the list
 * operations and the box around the selection.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;

TEST(Selection, Marquee) {
  Fixture f;
  f.Put("n:frame", Kind::Frame, {0, 0, 300, 300});
  f.Put("n:a", Kind::Sticky, {20, 20, 100, 100});
  f.Put("n:b", Kind::Sticky, {200, 200, 50, 50});
  f.Put("n:far", Kind::Sticky, {1000, 1000, 50, 50});
  // Its box lies inside several marquees below, yet no case wants it: the fourth argument keeps
  // the card out of Nodes().
  f.Put("n:pdf", Kind::Sticky, {20, 20, 50, 50}, "a:pdf");
  // Hits on cards use strict comparisons: the third marquee spans x 120 to 200, where n:a ends at
  // 120 and n:b begins at 200, so neither is hit.
  struct Case {
    Box marquee;
    std::vector<doc::ID> want;
  } cases[] = {
      {{10, 10, 200, 200}, IDs({"n:a", "n:b"})},              // crosses the frame's edge
      {{0, 0, 300, 300}, IDs({"n:frame", "n:a", "n:b"})},     // encloses it, edges included
      {{120, 0, 80, 400}, {}},                                 // only touches both cards
      {{50, 0, 0, 400}, IDs({"n:a"})},                         // a vertical line
      {{50, 50, 0, 0}, {}},                                    // a point clears
      {{-10, -10, 2000, 2000}, IDs({"n:frame", "n:a", "n:b", "n:far"})},
  };
  for (const auto& c : cases) {
    // A leftover id shows that SelectIn replaces the selection, even when the marquee is a point
    // and hits nothing.
    f.ed->Sel = IDs({"n:stale"});
    f.ed->SelectIn(c.marquee);
    EXPECT_EQ(f.ed->Sel, c.want) << c.marquee.X << "," << c.marquee.Y << " " << c.marquee.W
                                 << "x" << c.marquee.H;
  }
  EXPECT_EQ(f.reports, 0);
  EXPECT_FALSE(f.ed->CanUndo());
}

// Through the canvas's index of boxes, the marquee selects what a walk over every card does:
// cards of every size (some wider than the index keeps in its cells), frames, far-off cards.
TEST(Selection, MarqueeThroughTheIndexEqualsTheWalk) {
  Fixture f;
  std::mt19937 rng(11);
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::vector<std::pair<doc::ID, Box>> boxes;
  for (int i = 0; i < 600; ++i) {
    double w = i % 50 == 0 ? u(2000, 9000) : u(10, 300), h = i % 50 == 0 ? u(2000, 9000) : u(10, 300);
    Box b{u(-5000, 5000), u(-5000, 5000), w, h};
    doc::ID id("n:" + std::to_string(i));
    f.Put(std::string(id.str()), i % 40 == 7 ? Kind::Frame : Kind::Sticky, b);
    boxes.emplace_back(id, b);
  }
  for (int k = 0; k < 200; ++k) {
    Box m{u(-6000, 6000), u(-6000, 6000), k % 10 == 0 ? 0 : u(0, 3000), u(0, 3000)};
    std::vector<doc::ID> want;
    if (m.W > 0 || m.H > 0) {
      // In stacking order, which puts frames below cards.
      for (const auto& n : f.ed->Nodes()) {
        // The id carries the index into boxes: "n:17" gives 17.
        size_t i = std::stoul(std::string(n->ID.str().substr(2)));
        const Box& b = boxes[i].second;
        bool frame = i % 40 == 7;
        bool hit = frame ? m.X <= b.X && b.Right() <= m.Right() && m.Y <= b.Y && b.Bottom() <= m.Bottom()
                         : m.Right() > b.X && m.X < b.Right() && m.Bottom() > b.Y && m.Y < b.Bottom();
        if (hit) want.push_back(boxes[i].first);
      }
    }
    f.ed->SelectIn(m);
    ASSERT_EQ(f.ed->Sel, want) << m.X << "," << m.Y << " " << m.W << "x" << m.H;
  }
}

TEST(Selection, ListOperations) {
  Fixture f;
  f.Put("n:a", Kind::Sticky, {0, 0, 100, 100});
  f.Put("n:b", Kind::Sticky, {200, 50, 100, 100});
  f.Put("n:c", Kind::Sticky, {0, 0, 100, 100}, "a:pdf");
  f.ed->SelectAll();
  EXPECT_EQ(f.ed->Sel, IDs({"n:a", "n:b"}));
  f.ed->Toggle(doc::ID("n:a"));
  EXPECT_EQ(f.ed->Sel, IDs({"n:b"}));
  // Removed and then added again, n:a comes back at the end of the list.
  f.ed->Toggle(doc::ID("n:a"));
  EXPECT_EQ(f.ed->Sel, IDs({"n:b", "n:a"}));
  EXPECT_TRUE(f.ed->IsSelected(doc::ID("n:a")));
  f.ed->Select(IDs({"n:a", "n:a"}));
  EXPECT_EQ(f.ed->Sel.size(), 2u) << "Select keeps repeats";
  f.ed->Toggle(doc::ID("n:a"));
  EXPECT_TRUE(f.ed->Sel.empty()) << "Toggle removes every occurrence";

  // The union runs from n:a's corner (0, 0) to n:b's far corner (300, 150).
  f.ed->Select(IDs({"n:b", "n:c", "n:a"}));
  auto [box, ok] = f.ed->SelectionBox();
  EXPECT_TRUE(ok);
  EXPECT_EQ(box, (Box{0, 0, 300, 150}));
  // Neither id yields a node, n:c although it was put, so the box keeps its default and any is
  // false.
  f.ed->Select(IDs({"n:c", "n:gone"}));
  auto [none, any] = f.ed->SelectionBox();
  EXPECT_FALSE(any);
  EXPECT_EQ(none, Box{});
  f.ed->SelectNone();
  EXPECT_TRUE(f.ed->Sel.empty());
}

}  // namespace
}  // namespace plenith::editor

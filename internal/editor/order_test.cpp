/*
 * Builds small stacks of nodes, restacks them by id and compares the complete order from back to
 * front. Positions matter as much as order, because single steps look only at overlapping nodes.
 * f.reports shows whether a call made an undo step or found nothing to do.
 */
#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;
using Order = std::vector<std::string>;

// n:2 overlaps n:7 alone. It jumps from index 2 to 7 at once, past four cards lying elsewhere, and
// stops before n:touch, whose left edge at 100 only meets its right edge.
TEST(Order, OneStep) {
  Fixture f;
  f.Put("n:0", Kind::Sticky, {5000, 0, 10, 10});
  f.Put("n:1", Kind::Sticky, {6000, 0, 10, 10});
  f.Put("n:2", Kind::Sticky, {0, 0, 100, 100});
  for (const char* id : {"n:3", "n:4", "n:5", "n:6"}) f.Put(id, Kind::Sticky, {900, 900, 5, 5});
  f.Put("n:7", Kind::Sticky, {50, 50, 100, 100});
  f.Put("n:touch", Kind::Sticky, {100, 0, 100, 100});  // only touches n:2
  f.ed->BringForward(IDs({"n:2"}));
  EXPECT_EQ(f.Order(), (Order{"n:0", "n:1", "n:3", "n:4", "n:5", "n:6", "n:7", "n:2", "n:touch"}));
  EXPECT_EQ(f.reports, 1);
  f.ed->BringForward(IDs({"n:2"}));
  EXPECT_EQ(f.reports, 1) << "nothing in front overlaps: no step";
  // One step back goes just behind n:7, to index 6, and not to the old place at 2.
  f.ed->SendBackward(IDs({"n:2"}));
  EXPECT_EQ(f.Order(), (Order{"n:0", "n:1", "n:3", "n:4", "n:5", "n:6", "n:2", "n:7", "n:touch"}));
  f.ed->Undo();
  EXPECT_EQ(f.Order()[7], "n:2");
}

// n:b goes first and passes n:c, then n:a passes n:c too. The pair ends in front with its own
// order kept.
TEST(Order, SelectedCardsAreNotNeighbours) {
  Fixture f;
  f.Put("n:a", Kind::Sticky, {0, 0, 100, 100});
  f.Put("n:b", Kind::Sticky, {10, 10, 100, 100});
  f.Put("n:c", Kind::Sticky, {20, 20, 100, 100});
  f.ed->BringForward(IDs({"n:a", "n:b"}));
  EXPECT_EQ(f.Order(), (Order{"n:c", "n:a", "n:b"}));
}

TEST(Order, AllTheWay) {
  Fixture f;
  f.Put("n:x", Kind::Sticky, {0, 0, 10, 10}, "a:pdf");
  f.Put("n:a", Kind::Sticky, {0, 0, 10, 10});
  f.Put("n:b", Kind::Sticky, {0, 0, 10, 10});
  f.Put("n:c", Kind::Sticky, {0, 0, 10, 10});
  // The ids are given as c, b but land as b, c: the stacking order counts, not the order of the
  // list.
  f.ed->SendToBack(IDs({"n:c", "n:b"}));
  EXPECT_EQ(f.Order(), (Order{"n:b", "n:c", "n:x", "n:a"})) << "past other spaces too";
  f.ed->BringToFront(IDs({"n:b"}));
  EXPECT_EQ(f.Order(), (Order{"n:c", "n:x", "n:a", "n:b"}));
  f.ed->BringToFront({});
  EXPECT_EQ(f.reports, 2);
}

// Frame lookups stop at the first card, so restacking never lets a frame past a card.
TEST(Order, FramesStayBehindCards) {
  Fixture f;
  f.Put("n:f1", Kind::Frame, {0, 0, 500, 500});
  f.Put("n:f2", Kind::Frame, {0, 0, 300, 300});
  f.Put("n:a", Kind::Sticky, {10, 10, 100, 100});
  f.Put("n:b", Kind::Sticky, {10, 10, 100, 100});
  f.ed->BringToFront(IDs({"n:f1"}));
  EXPECT_EQ(f.Order(), (Order{"n:f2", "n:f1", "n:a", "n:b"}));
  // A card and a frame go back together, and each lands first within its own group.
  f.ed->SendToBack(IDs({"n:b", "n:f1"}));
  EXPECT_EQ(f.Order(), (Order{"n:f1", "n:f2", "n:b", "n:a"}));
  f.ed->BringForward(IDs({"n:f1"}));
  EXPECT_EQ(f.Order(), (Order{"n:f2", "n:f1", "n:b", "n:a"}));
  // n:f1 is now the last frame. The cards in front overlap it but do not count as neighbours, so
  // nothing moves; the same holds for n:b above the frames.
  f.ed->BringForward(IDs({"n:f1"}));
  EXPECT_EQ(f.Order(), (Order{"n:f2", "n:f1", "n:b", "n:a"}));
  f.ed->SendBackward(IDs({"n:b"}));
  EXPECT_EQ(f.Order(), (Order{"n:f2", "n:f1", "n:b", "n:a"}));
  // Both frames surround n:a; the answer is the smaller one, although n:f1 is stacked in front of
  // it.
  EXPECT_EQ(f.ed->FrameOf(doc::ID("n:a")), doc::ID("n:f2"));
}

}  // namespace
}  // namespace plenith::editor

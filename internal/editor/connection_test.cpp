/*
 * Checks route geometry against worked numbers and random card pairs, then the connection edits
 * against a Fixture's editor. The geometry tests call the free functions directly, including the
 * sharp route in detail, because curved points are harder to state by hand. The editing test is
 * one running story: its counts of reports and connections build on the steps before, so inserting
 * an edit shifts the later numbers.
 */
#include "internal/editor/connection.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using doc::Side;
using testing::Fixture;

// Spells a route out for failure messages.
std::string show(const std::vector<Vec>& r) {
  std::string s;
  for (Vec v : r) s += "(" + std::to_string(v.X) + "," + std::to_string(v.Y) + ")";
  return s;
}

// The box is twice as wide as high, with its centre at (50,25). Target (150,75) is one box size
// away on both axes, and the tie goes to the horizontal side. The last two cases show that a named
// side ignores the target and that an unknown name ends on the right even with the target on the
// left.
TEST(Connection, Anchors) {
  Box b{0, 0, 100, 50};
  struct Case {
    Side side;
    Vec target;
    Vec point, dir;
  } cases[] = {
      {Side::Auto, {200, 25}, {100, 25}, {1, 0}},
      {Side::Auto, {-200, 25}, {0, 25}, {-1, 0}},
      {Side::Auto, {50, 200}, {50, 50}, {0, 1}},
      {Side::Auto, {50, -200}, {50, 0}, {0, -1}},
      {Side::Auto, {150, 75}, {100, 25}, {1, 0}},  // proportional offsets pick right
      {Side::Auto, {-50, -25}, {0, 25}, {-1, 0}},  // and left
      {Side::Top, {999, 999}, {50, 0}, {0, -1}},
      {Side("diagonal"), {-999, 0}, {100, 25}, {1, 0}},
  };
  for (const auto& c : cases) {
    auto [p, d] = ConnectionAnchor(c.side, b, c.target);
    EXPECT_EQ(p, c.point) << c.side.str() << " " << c.target.X << "," << c.target.Y;
    EXPECT_EQ(d, c.dir) << c.side.str() << " " << c.target.X << "," << c.target.Y;
  }
}

TEST(Connection, Routes) {
  // The third case has anchors 20 apart in height, over the slack of 12, so it needs a jog;
  // bending at x 124 or 276 scores the same and the first candidate, 276, is kept. The fourth is
  // offset by exactly 12 and still runs straight, at x 56. In the fifth the sides face away, and
  // the guide above at -32 ties with the one below at 132 and is tried first.
  struct Case {
    Side sa;
    Box a;
    Side sb;
    Box b;
    std::vector<Vec> want;  // before the corners are curved
  } cases[] = {
      {Side::Auto, {0, 0, 100, 100}, Side::Auto, {300, 10, 100, 100}, {{100, 55}, {300, 55}}},
      {Side::Right, {0, 0, 100, 100}, Side::Left, {300, -8, 100, 100}, {{100, 46}, {300, 46}}},
      {Side::Auto,
       {0, 0, 100, 100},
       Side::Auto,
       {300, 20, 100, 100},
       {{100, 50}, {276, 50}, {276, 70}, {300, 70}}},
      {Side::Bottom, {0, 0, 100, 100}, Side::Top, {12, 300, 100, 100}, {{56, 100}, {56, 300}}},
      {Side::Left,
       {0, 0, 100, 100},
       Side::Right,
       {300, 0, 100, 100},
       {{0, 50}, {-24, 50}, {-24, -32}, {424, -32}, {424, 50}, {400, 50}}},
      {Side::Right,
       {500, 0, 100, 100},
       Side::Auto,
       {0, 300, 100, 100},
       {{600, 50}, {624, 50}, {624, 350}, {100, 350}}},
  };
  for (const auto& c : cases) {
    // In the last case the automatic side is right, since the other card is 5 widths across but 3
    // heights up. The first candidate would run back through the source card, so the path down x
    // 624 wins, and its stub end at (124,350) is merged away.
    auto route = detail::connectionRoute(c.sa, c.a, c.sb, c.b);
    EXPECT_EQ(route, c.want) << show(route);
  }

  // Straight routes are returned without curves; the jog gets two curves of radius 10.
  auto straight = ConnectionPath(Side::Auto, {0, 0, 100, 100}, Side::Auto, {300, 10, 100, 100});
  EXPECT_EQ(straight.size(), 2u);
  auto jog = ConnectionPath(Side::Auto, {0, 0, 100, 100}, Side::Auto, {300, 20, 100, 100});
  // Two end points plus six for each of the two corners.
  ASSERT_EQ(jog.size(), 2u + 2 * 6);
  // The first curve starts 10 before the corner at (276,50).
  EXPECT_EQ(jog[1], (Vec{266, 50}));
  EXPECT_EQ(jog[6], (Vec{276, 60}));
  // The upright segment is 20 long, so both curves take half of it and the second starts where the
  // first ended.
  EXPECT_EQ(jog[7], (Vec{276, 60}));
  EXPECT_EQ(jog[12], (Vec{286, 70}));
  EXPECT_EQ(jog.back(), (Vec{300, 70}));
}

TEST(Connection, Measurements) {
  // Legs of 30 and 10, 40 in all.
  std::vector<Vec> l = {{0, 0}, {30, 0}, {30, 10}};
  EXPECT_EQ(PathLength(l), 40);
  EXPECT_EQ(PathLength({{1, 1}}), 0);
  EXPECT_EQ(PathPoint(l, 0.5), (Vec{20, 0}));
  // 0.875 of 40 is 35, which is 5 into the second leg.
  EXPECT_EQ(PathPoint(l, 0.875), (Vec{30, 5}));
  EXPECT_EQ(PathPoint(l, 2), (Vec{30, 10})) << "past the end";
  EXPECT_EQ(PathPoint({}, 0.5), (Vec{}));
  // A zero-length segment is skipped, so the last point is returned.
  EXPECT_EQ(PathPoint({{3, 3}, {3, 3}}, 0.5), (Vec{3, 3}));

  // (20,0) on the first leg is 5 away, against 10 for the second leg, and 20 of 40 walked is 0.5.
  auto [d, f] = PathClosest(l, {20, 5});
  EXPECT_EQ(d, 5);
  EXPECT_EQ(f, 0.5);
  auto [d2, f2] = PathClosest(l, {40, 10});
  EXPECT_EQ(d2, 10);
  EXPECT_EQ(f2, 1);
  auto [d3, f3] = PathClosest({{0, 0}, {0.5, 0}}, {9, 0});
  EXPECT_EQ(f3, 0.5) << "fractions of a short route are relative to 1";
  EXPECT_EQ(d3, 8.5);
  // One point has no segment to measure, so the distance stays infinite.
  auto [d4, f4] = PathClosest({{0, 0}}, {1, 1});
  EXPECT_TRUE(std::isinf(d4));
  EXPECT_EQ(f4, 0);
}

// Over random card pairs: the route runs from anchor to anchor along axis-aligned segments,
// its curves stay near its corners, and when the cards stand well apart it cuts through
// neither of them.
TEST(Connection, RoutesStayAxisAlignedAndAvoidTheirCards) {
  // The fixed seed gives the same pairs on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> pos(-600, 600), size(1, 300);
  const Side sides[] = {Side::Auto, Side::Top, Side::Right, Side::Bottom, Side::Left};
  std::uniform_int_distribution<int> side(0, 4);
  int apart = 0;
  for (int i = 0; i < 5000; ++i) {
    // Braced initialisers are evaluated left to right, which keeps the draws in a fixed order.
    Box a{pos(rng), pos(rng), size(rng), size(rng)};
    Box b{pos(rng), pos(rng), size(rng), size(rng)};
    Side sa = sides[side(rng)], sb = sides[side(rng)];
    auto route = detail::connectionRoute(sa, a, sb, b);
    ASSERT_GE(route.size(), 2u);
    Vec pA = ConnectionAnchor(sa, a, b.Center()).first;
    Vec pB = ConnectionAnchor(sb, b, a.Center()).first;
    if (route.size() > 2) {
      ASSERT_EQ(route.front(), pA) << show(route);
      ASSERT_EQ(route.back(), pB) << show(route);
    } else {
      // A straight route may slide along the facing sides to run level.
      ASSERT_TRUE(route.front().X == pA.X || route.front().Y == pA.Y) << show(route);
      ASSERT_TRUE(route.back().X == pB.X || route.back().Y == pB.Y) << show(route);
    }
    for (size_t j = 1; j < route.size(); ++j) {
      // Exact equality is fair here: neighbouring waypoints copy the shared coordinate rather than
      // compute it twice.
      ASSERT_TRUE(route[j].X == route[j - 1].X || route[j].Y == route[j - 1].Y)
          << "diagonal segment in " << show(route);
    }
    auto curved = ConnectionPath(sa, a, sb, b);
    EXPECT_EQ(curved.front(), route.front());
    EXPECT_EQ(curved.back(), route.back());
    // The bound is cornerRadius; raising that constant means raising this one.
    for (Vec p : curved) ASSERT_LE(PathClosest(route, p).first, 10) << show(route);

    // Cards that face each other automatically and stand more than two stub lengths apart
    // always leave a free route.
    bool farApart = b.X > a.Right() + 60 || a.X > b.Right() + 60 || b.Y > a.Bottom() + 60 ||
                    a.Y > b.Bottom() + 60;
    // Pairs with a named side or little room between the cards have passed the checks above but
    // may cross a card, so they stop here.
    if (!farApart || !sa.empty() || !sb.empty()) continue;
    ++apart;
    for (size_t j = 1; j < route.size(); ++j) {
      // Covers the stubs too, which score does not look at.
      ASSERT_FALSE(detail::cutsBox(route[j - 1], route[j], a)) << show(route);
      ASSERT_FALSE(detail::cutsBox(route[j - 1], route[j], b)) << show(route);
    }
  }
  // Fails if the filter lets too few pairs through for the crossing check to mean much.
  EXPECT_GT(apart, 100);
}

TEST(Connection, EditingKeepsOnePerPair) {
  Fixture f;
  f.Put("n:a", Kind::Sticky, {0, 0, 100, 100});
  f.Put("n:b", Kind::Sticky, {300, 0, 100, 100});
  f.Put("n:c", Kind::Sticky, {0, 300, 100, 100});
  f.Put("n:ink", Kind::Ink, {0, 0, 10, 10});
  f.Put("n:other", Kind::Sticky, {0, 0, 10, 10}, "a:pdf");
  auto ep = [](const char* id, Side s = Side::Auto) { return doc::Endpoint{doc::ID(id), s}; };

  // Each pair breaks one rule of validEnds: the same card twice, an ink node, a card outside the
  // current space, an unknown ID and an unknown side.
  for (auto [from, to] : {std::pair{ep("n:a"), ep("n:a")}, {ep("n:a"), ep("n:ink")},
                          {ep("n:a"), ep("n:other")}, {ep("n:a"), ep("n:gone")},
                          {ep("n:a", Side("middle")), ep("n:b")}}) {
    EXPECT_TRUE(f.ed->Connect(from, to).empty()) << from.Node.str() << " " << to.Node.str();
  }
  // Refused calls return before step, so there is nothing to undo.
  EXPECT_FALSE(f.ed->CanUndo());

  doc::ID ab = f.ed->Connect(ep("n:a", Side::Right), ep("n:b"));
  ASSERT_EQ(ab.str().substr(0, 2), "e:");
  EXPECT_EQ(ab.str().size(), 18u);
  const doc::Connection* e = f.ed->Doc->Connection(ab);
  EXPECT_EQ(e->Arrows, "end");
  EXPECT_EQ(e->LabelPosition, 0.5);
  // The reversed pair finds the first connection, and the report count below stays at 1.
  EXPECT_EQ(f.ed->Connect(ep("n:b"), ep("n:a")), ab) << "either direction";
  EXPECT_EQ(f.ed->Doc->Connections.size(), 1u);
  EXPECT_EQ(f.reports, 1);
  doc::ID ac = f.ed->Connect(ep("n:a"), ep("n:c"));

  // Works on a copy, so the stored connection changes through SetConnection alone.
  doc::Connection changed = *f.ed->Doc->Connection(ac);
  changed.To.Node = doc::ID("n:b");  // b and a are joined already
  f.ed->SetConnection(changed);
  EXPECT_EQ(f.ed->Doc->Connection(ac)->To.Node, doc::ID("n:c"));
  changed = *f.ed->Doc->Connection(ac);
  f.ed->SetConnection(changed);
  // The two reports come from the two connections made above.
  EXPECT_EQ(f.reports, 2) << "an equal value records nothing";
  // Label and side go in together and count as one report.
  changed.Label = "label";
  changed.From.Side = Side::Bottom;
  f.ed->SetConnection(changed);
  EXPECT_EQ(f.ed->Doc->Connection(ac)->Label, "label");
  EXPECT_EQ(f.reports, 3);
  changed.To.Side = Side("sideways");
  f.ed->SetConnection(changed);
  EXPECT_EQ(f.reports, 3);

  f.ed->RemoveConnection(doc::ID("e:none"));
  f.ed->RemoveConnection(ab);
  EXPECT_EQ(f.ed->Doc->Connections.size(), 1u);
  // One undo brings ab back, as removing the unknown ID recorded no step of its own.
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Connections.size(), 2u);
}

}  // namespace
}  // namespace plenith::editor

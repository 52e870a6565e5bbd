// Hold-to-straighten on the canvas under the tester's clock: a rough rectangle held still for
// 500 ms shows as a clean one, dragging resizes it, the release stores its points; Escape
// brings the freehand stroke back.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

using testing::prefsReset;

// A rough rectangle from (200, 200) to (400, 300) on screen, drawn clockwise back to its start,
// the pointer left at the start.
void roughRectangle(view& v) {
  v.key(KeyLetter('P'));
  v.down(200, 200);
  const editor::Vec corners[] = {{400, 202}, {398, 300}, {201, 299}, {200, 201}};
  editor::Vec from{200, 200};
  for (editor::Vec c : corners) {
    for (int i = 1; i <= 20; ++i) {
      const double f = i / 20.0;
      v.move(from.X + (c.X - from.X) * f, from.Y + (c.Y - from.Y) * f + (i % 2 ? 0.7 : -0.7));
    }
    from = c;
  }
}

std::shared_ptr<doc::Node> onlyInk(view& v) {
  std::shared_ptr<doc::Node> out;
  for (const auto& n : v.ed().Doc->Nodes) {
    if (n->Kind == doc::Kind::Ink) {
      EXPECT_EQ(out, nullptr);
      out = n;
    }
  }
  return out;
}

TEST(HoldTest, HeldRectangleIsStraightened) {
  view v(canvasOf({}));
  roughRectangle(v);
  v.t->Advance(499ms);
  EXPECT_TRUE(v.app->drag.hold.points.empty()) << "not yet";
  v.t->Advance(1ms);
  ASSERT_EQ(v.app->drag.hold.shape.kind, ink::inkShapeRectangle);
  ASSERT_EQ(v.app->drag.hold.points.size(), 16u);
  const ink::inkHold held = v.app->drag.hold;
  EXPECT_EQ(held.handle, (editor::Vec{-1, -1})) << "the pointer is at the top left corner";
  // Dragging the held corner 10 pixels further out.
  v.move(190, 190);
  v.up(190, 190);
  const std::vector<float> want =
      held.shape.adjusted(held.anchor, v.ed().ToPage({190, 190}), held.handle, held.minimum)
          .inkPoints();
  auto n = onlyInk(v);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->Points().size(), 16u);
  EXPECT_FALSE(n->Pressure().size() > 0);
  for (size_t i = 0; i < want.size(); i += 2) {
    EXPECT_NEAR(n->X + n->Points()[i], want[i], 1e-3);
    EXPECT_NEAR(n->Y + n->Points()[i + 1], want[i + 1], 1e-3);
  }
  // The stored corners: the clean rectangle, grown by the drag, in screen terms.
  const editor::Vec first = v.ed().ToScreen({n->X + n->Points()[0], n->Y + n->Points()[1]});
  const editor::Vec third = v.ed().ToScreen({n->X + n->Points()[6], n->Y + n->Points()[7]});
  EXPECT_NEAR(first.X, 190, 3);
  EXPECT_NEAR(first.Y, 190, 3);
  EXPECT_NEAR(third.X, 400, 3);
  EXPECT_NEAR(third.Y, 300, 3);
}

TEST(HoldTest, EscapeRestoresTheFreehandStroke) {
  view v(canvasOf({}));
  roughRectangle(v);
  const size_t drawn = v.app->drag.ink.size();
  v.t->Advance(500ms);
  ASSERT_FALSE(v.app->drag.hold.points.empty());
  v.key(Key::Escape);
  EXPECT_TRUE(v.app->drag.hold.restoredRaw);
  EXPECT_TRUE(v.app->drag.hold.points.empty());
  v.move(500, 500);  // ignored
  v.t->Advance(600ms);
  v.up(500, 500);
  auto n = onlyInk(v);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Points().size(), drawn) << "the freehand points as they were, no release point";
}

// A pointer that never leaves the press by more than 4 pixels never recognises; after a hold
// that recognises nothing, holding again does nothing until the pointer moves.
TEST(HoldTest, HoldsThatDoNothing) {
  view v(canvasOf({}));
  v.key(KeyLetter('P'));
  v.down(200, 200);
  v.move(204, 200);
  v.t->Advance(2s);
  EXPECT_EQ(v.app->drag.hold.deadline, vexo::base::Clock::Time{});
  EXPECT_TRUE(v.app->drag.hold.points.empty());
  // A scribble: not a shape.
  const editor::Vec pts[] = {{260, 230}, {210, 260}, {300, 210}, {230, 300}, {320, 280}};
  for (editor::Vec p : pts) v.move(p.X, p.Y);
  v.t->Advance(500ms);
  EXPECT_EQ(v.app->drag.hold.shape.kind, ink::inkShapeNone);
  EXPECT_EQ(v.app->drag.hold.deadline, vexo::base::Clock::Time{}) << "a hold fires once";
  v.up(320, 280);
  EXPECT_NE(onlyInk(v), nullptr);
}

// A pencil's held shape carries the mean pressure on every point.
TEST(HoldTest, PencilShapeCarriesMeanPressure) {
  prefsReset reset;
  prefs::Current().InkPen = "pencil";
  view v(canvasOf({}));
  v.key(KeyLetter('P'));
  v.down(200, 200);
  for (int x = 210; x <= 500; x += 10) v.move(x, 200 + (x % 20 ? 0.5 : -0.5));
  v.t->Advance(500ms);
  ASSERT_EQ(v.app->drag.hold.shape.kind, ink::inkShapeLine);
  v.up(500, 200);
  auto n = onlyInk(v);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->Points().size(), 4u);
  ASSERT_EQ(n->Pressure().size(), 2u);
  EXPECT_EQ(n->Pressure()[0], n->Pressure()[1]);
  EXPECT_GT(n->Pressure()[0], 0);
}

}  // namespace
}  // namespace plenith::app

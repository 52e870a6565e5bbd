// Tooltips on the injected clock: rest delay, following, dismissal and keyboard focus.
#include <gtest/gtest.h>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/access_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using namespace std::chrono_literals;
using platform::Key;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::keyDown;
using testing::pointer;
using testing::tester;

// The text of the tooltip in the overlay of the last pass, or empty.
std::string shownTip(Tester& t) {
  node* o = t.runtime().c.overlay;
  for (node* n = o ? o->first : nullptr; n != nullptr; n = n->next) {
    if (n->role == RoleTooltip && n->first) return n->first->text;
  }
  return "";
}

// Two buttons with tooltips at x 0..40 and 60..100, and a plain area beyond.
auto twoTips() {
  return tester([](Context& c) {
    ButtonBase(c).Absolute().Left(0).Top(60).Size(40, 20).Tooltip("Cut");
    ButtonBase(c).Absolute().Left(60).Top(60).Size(40, 20).Tooltip("Copy");
  });
}

TEST(Tooltip, ShowsAfterTheRestAndFollowsToANeighbour) {
  auto t = twoTips();
  t->Frame();
  t->Send(pointer(K::PointerMove, 10, 70));
  t->Advance(599ms);
  EXPECT_EQ(shownTip(*t), "");
  t->Advance(1ms);  // the engine woke itself
  EXPECT_EQ(shownTip(*t), "Cut");
  t->Send(pointer(K::PointerMove, 50, 70));  // between the two
  EXPECT_EQ(shownTip(*t), "");
  t->Advance(300ms);
  t->Send(pointer(K::PointerMove, 70, 70));
  EXPECT_EQ(shownTip(*t), "Copy");  // within 400 ms of a visible tooltip
  t->Send(pointer(K::PointerMove, 150, 20));
  t->Advance(500ms);
  t->Send(pointer(K::PointerMove, 10, 70));
  EXPECT_EQ(shownTip(*t), "");  // too late to follow: the rest starts again
}

TEST(Tooltip, EscapeOrAClickHidesItUntilThePointerLeavesAndReturns) {
  auto t = twoTips();
  t->Frame();
  t->Send(pointer(K::PointerMove, 10, 70));
  t->Advance(600ms);
  ASSERT_EQ(shownTip(*t), "Cut");
  t->Send(keyDown(Key::Escape));
  EXPECT_EQ(shownTip(*t), "");
  t->Send(pointer(K::PointerMove, 150, 20));
  t->Send(pointer(K::PointerMove, 10, 70));
  t->Advance(600ms);
  ASSERT_EQ(shownTip(*t), "Cut");
  t->Click(10, 70);
  t->Advance(1s);
  EXPECT_EQ(shownTip(*t), "");
  t->Send(pointer(K::PointerMove, 150, 20));
  t->Send(pointer(K::PointerMove, 10, 70));
  t->Advance(600ms);
  EXPECT_EQ(shownTip(*t), "Cut");
}

TEST(Tooltip, KeyboardFocusShowsAtOnceAndALaterHoverWins) {
  auto t = twoTips();
  t->Frame();
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(shownTip(*t), "Cut");
  t->Advance(10ms);  // the hover begins after the focus
  t->Send(pointer(K::PointerMove, 70, 70));
  EXPECT_EQ(shownTip(*t), "Copy");
}

TEST(Tooltip, TextBecomesTheDescriptionAndEmptyShowsNothing) {
  node* a = nullptr;
  auto t = tester([&](Context& c) {
    a = ButtonBase(c).Absolute().Size(40, 20).Tooltip("Cut").resolve();
    ButtonBase(c).Absolute().Top(40).Size(40, 20).Tooltip("");
  });
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(a->acc->description, "Cut");
  t->Send(keyDown(Key::Tab));
  EXPECT_EQ(shownTip(*t), "");
}

}  // namespace
}  // namespace vexo::ui

// Pointer gestures driven through the headless tester as scripted traces.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;
using vexo::platform::ModCtrl;
using vexo::platform::ModShift;

// One step of a trace.
struct step {
  enum { down, move, up, wheel, key } op;
  double x = 0, y = 0;
  int64_t button = 0;
  vexo::platform::Modifiers mods = 0;
  int64_t clicks = 1;
  Key k = Key::None;
};

step down(double x, double y, int64_t button = 0, vexo::platform::Modifiers mods = 0,
          int64_t clicks = 1) {
  return {step::down, x, y, button, mods, clicks};
}
step moveTo(double x, double y) { return {step::move, x, y}; }
step up(double x, double y, int64_t button = 0) { return {step::up, x, y, button}; }
step wheel(double dx, double dy) { return {step::wheel, dx, dy}; }
step press(Key k, vexo::platform::Modifiers mods = 0) {
  return {.op = step::key, .mods = mods, .k = k};
}

void play(view& v, const std::vector<step>& trace) {
  for (const step& s : trace) {
    switch (s.op) {
      case step::down: v.down(s.x, s.y, s.button, s.mods, s.clicks); break;
      case step::move: v.move(s.x, s.y); break;
      case step::up: v.up(s.x, s.y, s.button); break;
      case step::wheel: v.wheel(500, 400, s.x, s.y); break;
      case step::key: v.key(s.k, s.mods); break;
    }
  }
}

// Two sticky notes A at (100, 100) and B at (400, 100), 200 × 200, under the camera (0, 0, 1)
// of a 1000 × 700 window; the title strip covers the top 38 units.
TEST(GestureTest, Traces) {
  struct row {
    const char* name;
    std::string selected;  // before the trace: "A", "B", "AB" or ""
    std::vector<step> trace;
    std::string want;      // the selection after it
    editor::Box a{100, 100, 200, 200}, b{400, 100, 200, 200};
    doc::Camera cam{0, 0, 1};
    int steps = 0;         // undo steps, each reported to the window once
    size_t cards = 2;
    int reports = -1;      // reports to the window when not one per step
  };
  std::vector<row> rows = {
      {"a click selects and records nothing", "", {down(150, 150), up(150, 150)}, "A"},
      {"a move is one step",
       "",
       {down(150, 150), moveTo(200, 180), moveTo(250, 210), up(250, 210)},
       "A",
       {200, 160, 200, 200},
       {400, 100, 200, 200},
       {0, 0, 1},
       1},
      {"a move takes the whole selection", "AB",
       {down(150, 150), moveTo(160, 170), up(160, 170)}, "AB", {110, 120, 200, 200},
       {410, 120, 200, 200}, {0, 0, 1}, 1},
      {"shift-click removes a card and moves the rest", "AB",
       {down(450, 150, 0, ModShift), moveTo(460, 150), up(460, 150)}, "A",
       {110, 100, 200, 200}, {400, 100, 200, 200}, {0, 0, 1}, 1},
      {"a marquee selects what it overlaps", "B",
       {down(50, 60), moveTo(320, 320), up(320, 320)}, "A"},
      {"a marquee without area clears", "A", {down(50, 60), up(50, 60)}, ""},
      {"the middle button pans", "",
       {down(700, 500, 2), moveTo(720, 490), moveTo(730, 480), up(730, 480, 2)}, "",
       {100, 100, 200, 200}, {400, 100, 200, 200}, {30, -20, 1}},
      {"a resize by the bottom-right handle", "A",
       {down(300, 300), moveTo(340, 320), up(340, 320)}, "A", {100, 100, 240, 220},
       {400, 100, 200, 200}, {0, 0, 1}, 1},
      {"the wheel pans", "", {wheel(10, 100)}, "", {100, 100, 200, 200},
       {400, 100, 200, 200}, {-10, -100, 1}},
      {"a double click on empty canvas adds a label", "",
       {down(700, 500), up(700, 500), down(700, 500, 0, 0, 2), up(700, 500)}, "C",
       {100, 100, 200, 200},
       {400, 100, 200, 200}, {0, 0, 1}, 1, 3},
      {"Delete removes the selection", "A", {press(Key::Delete)}, "", {100, 100, 200, 200},
       {400, 100, 200, 200}, {0, 0, 1}, 1, 1},
      {"undo of a move", "",
       {down(150, 150), moveTo(250, 150), up(250, 150), press(KeyLetter('Z'), ModCtrl)}, "A",
       {100, 100, 200, 200}, {400, 100, 200, 200}, {0, 0, 1}, 0, 2, 2},
      {"Ctrl+Z during a move ends it and undoes it", "",
       {down(150, 150), moveTo(250, 150), press(KeyLetter('Z'), ModCtrl), moveTo(300, 150),
        up(300, 150)}, "A", {100, 100, 200, 200}, {400, 100, 200, 200}, {0, 0, 1}, 0, 2, 2},
      {"the hand tool pans", "",
       {press(KeyLetter('H')), down(150, 150), moveTo(100, 150), up(100, 150)}, "",
       {100, 100, 200, 200}, {400, 100, 200, 200}, {-50, 0, 1}},
      {"a right press selects the card under it alone", "A", {down(450, 150, 1), up(450, 150, 1)},
       "B"},
      {"a right press on a selected card keeps the selection", "AB",
       {down(450, 150, 1), up(450, 150, 1)}, "AB"},
      {"a right press on empty canvas clears it", "AB", {down(800, 500, 1), up(800, 500, 1)}, ""},
      {"a frame draft makes a frame in one step, selected", "A",
       {press(KeyLetter('S')), down(650, 400), moveTo(900, 600), up(900, 600)}, "C",
       {100, 100, 200, 200}, {400, 100, 200, 200}, {0, 0, 1}, 1, 3},
      {"an eraser stroke that erases nothing", "",
       {press(KeyLetter('E')), down(150, 150), moveTo(200, 150), up(200, 150)}, ""},
      {"a second button during a move commits the move", "",
       {down(150, 150), moveTo(170, 150), down(170, 150, 2), moveTo(180, 150),
        up(180, 150, 2)}, "A", {120, 100, 200, 200}, {400, 100, 200, 200}, {10, 0, 1}, 1},
  };
  for (int passes : {1, 3}) {
    for (const row& r : rows) {
      SCOPED_TRACE(::testing::Message() << r.name << ", " << passes << " passes");
      auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
      auto b = card(doc::Kind::Sticky, 400, 100, 200, 200);
      view v(canvasOf({a, b}), passes);
      std::map<char, doc::ID> names = {{'A', a->ID}, {'B', b->ID}};
      for (char ch : r.selected) v.ed().Sel.push_back(names[ch]);
      play(v, r.trace);
      if (passes == 3) {
        EXPECT_EQ(v.t->Passes(), 3);
      }
      EXPECT_EQ(v.app->drag.kind, dragNone);
      ASSERT_EQ(v.ed().Doc->Nodes.size(), r.cards);
      for (const auto& n : v.ed().Doc->Nodes) {
        if (r.cards == 3 && n->ID != a->ID && n->ID != b->ID) names['C'] = n->ID;
      }
      std::vector<doc::ID> want;
      for (char ch : r.want) want.push_back(names[ch]);
      EXPECT_EQ(v.ed().Sel, want);
      if (v.ed().Node(a->ID)) {
        EXPECT_EQ(v.ed().Box(a->ID), r.a);
      }
      EXPECT_EQ(v.ed().Box(b->ID), r.b);
      doc::Camera cam = v.ed().Cam();
      EXPECT_EQ(cam.X, r.cam.X);
      EXPECT_EQ(cam.Y, r.cam.Y);
      EXPECT_EQ(cam.Z, r.cam.Z);
      EXPECT_EQ(v.host->changes, r.reports < 0 ? r.steps : r.reports);
      EXPECT_EQ(undoSteps(v.ed()), r.steps);
    }
  }
}

// A press while a gesture runs, with no release in between (a context menu took it, or a
// full view forwarded the press): the running gesture's step is committed and reported first,
// so that what follows is a step of its own.
TEST(GestureTest, PressDuringAGestureEndsItsStep) {
  using vexo::ui::InputPointerDown;
  using vexo::ui::InputPointerMove;
  using vexo::ui::InputPointerUp;
  struct row {
    const char* name;
    double pressX, pressY;  // where the first gesture starts
    int64_t second;         // the button pressed during it
  };
  for (const row& r : std::vector<row>{{"right press during a move", 150, 150, 1},
                                       {"middle press during a resize", 300, 300, 2}}) {
    SCOPED_TRACE(r.name);
    auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
    auto b = card(doc::Kind::Sticky, 400, 100, 200, 200);
    view v(canvasOf({a, b}));
    v.ed().Select({a->ID});
    EXPECT_TRUE(v.input(InputPointerDown, r.pressX, r.pressY));
    v.input(InputPointerMove, r.pressX + 20, r.pressY + 10);
    v.input(InputPointerDown, 800, 600, r.second);
    EXPECT_EQ(v.host->changes, 1);
    v.input(InputPointerUp, 800, 600, r.second);
    v.ed().Select({b->ID});
    v.app->Delete();
    EXPECT_EQ(v.host->changes, 2);
    ASSERT_NE(v.host->last, nullptr);
    EXPECT_EQ(v.host->last->Nodes.size(), 1u);
    EXPECT_EQ(undoSteps(v.ed()), 2);
  }
}

// Edit commands: "delete" removes the selection; the others belong to the clipboard, and an
// unknown one to nobody.
TEST(GestureTest, Commands) {
  auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  view v(canvasOf({a}));
  v.ed().Select({a->ID});
  EXPECT_FALSE(v.command("bold"));
  EXPECT_TRUE(v.command("delete"));
  EXPECT_TRUE(v.ed().Doc->Nodes.empty());
  EXPECT_EQ(v.host->changes, 1);
}

// In the surface's order a double click on a card opens it for editing; with the hand tool a
// double click on empty canvas adds nothing.
TEST(GestureTest, DoubleClicks) {
  auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  view v(canvasOf({a}));
  // The engine counts a series of presses on one element: a click, then the second press.
  v.down(150, 150);
  v.up(150, 150);
  v.down(150, 150, 0, 0, 2);
  v.up(150, 150);
  EXPECT_EQ(v.ed().Editing, a->ID);
  EXPECT_EQ(v.app->editKey, 1);
  v.key(Key::Escape);
  EXPECT_TRUE(v.ed().Editing.empty());
  v.key(KeyLetter('H'));
  v.down(700, 500);
  v.up(700, 500);
  v.down(700, 500, 0, 0, 2);
  v.up(700, 500);
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
}

}  // namespace
}  // namespace plenith::app

// The canvas keyboard map, pressed through the tester with one and three build passes.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyDigit;
using vexo::platform::KeyLetter;
using vexo::platform::ModAlt;
using vexo::platform::ModCtrl;
using vexo::platform::ModShift;

// A sticky A (yellow) selected and a Markdown card B on a 1000 × 700 view at zoom 1; each
// key acts once, whatever the number of passes.
TEST(ShortcutsTest, CanvasTable) {
  // One case: the keys are pressed in order on a fresh view, then `check` looks at the outcome. It
  // is given A's ID because the cards are made anew for each run.
  struct row {
    const char* name;
    std::vector<std::pair<Key, vexo::platform::Modifiers>> keys;
    std::function<void(view&, const doc::ID& a)> check;
  };
  auto cards = [](view& v) { return v.ed().Doc->Nodes.size(); };
  // The cases start from two cards, so a count of 3 means one was added and 1 means one was
  // removed. The long undo case runs 2, Delete 1, N 2, undo 1, undo 2, redo 1; its Escape first
  // ends the editing of the new note, which would otherwise keep Ctrl+Z from the canvas. With only
  // two cards, one step forward already puts A last, so both stacking cases expect the same
  // result.
  std::vector<row> rows = {
      {"M adds a Markdown card at the centre", {{KeyLetter('M'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(cards(v), 3u);
         // The middle of a view 1000 wide is 500, so a centred card whose left edge is at 320 is
         // 360 wide.
         EXPECT_EQ(v.ed().Doc->Nodes.back()->X, 320);
       }},
      {"N adds a sticky note", {{KeyLetter('N'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(cards(v), 3u);
         EXPECT_EQ(v.ed().Doc->Nodes.back()->Kind, doc::Kind::Sticky);
       }},
      {"T adds a label", {{KeyLetter('T'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(v.ed().Doc->Nodes.back()->Kind, doc::Kind::Text);
         EXPECT_EQ(v.ed().Doc->Nodes.back()->X, 500 - 120 - 4);
       }},
      {"C with code cards off adds nothing", {{KeyLetter('C'), 0}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 2u); }},
      {"P picks the pen and clears the selection", {{KeyLetter('P'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(v.app->currentTool, toolPen);
         // The panel opens along with the tool; the Escape case that follows depends on both
         // having been set.
         EXPECT_TRUE(v.app->inkMenu);
         EXPECT_TRUE(v.ed().Sel.empty());
       }},
      {"Escape after the pen: select tool, panel closed, nothing selected",
       {{KeyLetter('P'), 0}, {Key::Escape, 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(v.app->currentTool, toolSelect);
         EXPECT_FALSE(v.app->inkMenu);
         EXPECT_TRUE(v.ed().Sel.empty());
       }},
      {"H keeps the drawing panel", {{KeyLetter('E'), 0}, {KeyLetter('H'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(v.app->currentTool, toolHand);
         // E opened the panel, and H changes the tool without touching it; the next case shows S
         // closing it after the same start.
         EXPECT_TRUE(v.app->inkMenu);
       }},
      {"S closes it", {{KeyLetter('E'), 0}, {KeyLetter('S'), 0}},
       [&](view& v, const doc::ID&) {
         EXPECT_EQ(v.app->currentTool, toolFrame);
         EXPECT_FALSE(v.app->inkMenu);
       }},
      {"L toggles the connect tool", {{KeyLetter('L'), 0}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(v.app->currentTool, toolConnect); }},
      {"Ctrl+A selects all", {{KeyLetter('A'), ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(v.ed().Sel.size(), 2u); }},
      {"Ctrl+D duplicates once", {{KeyLetter('D'), ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 3u); }},
      {"Delete removes", {{Key::Delete, 0}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 1u); }},
      {"Backspace removes", {{Key::Backspace, 0}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 1u); }},
      {"Ctrl+Z undoes one step, Ctrl+Y redoes it",
       {{Key::Delete, 0}, {KeyLetter('N'), 0}, {Key::Escape, 0}, {KeyLetter('Z'), ModCtrl},
        {KeyLetter('Z'), ModCtrl}, {KeyLetter('Y'), ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 1u); }},
      {"Ctrl+Shift+Z redoes", {{Key::Delete, 0}, {KeyLetter('Z'), ModCtrl},
                               {KeyLetter('Z'), ModCtrl | ModShift}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 1u); }},
      {"Ctrl+Alt+] brings to the front", {{Key::RightBracket, ModCtrl | ModAlt}},
       [&](view& v, const doc::ID& a) { EXPECT_EQ(v.ed().Doc->Nodes.back()->ID, a); }},
      {"Ctrl+] one step forward", {{Key::RightBracket, ModCtrl}},
       [&](view& v, const doc::ID& a) { EXPECT_EQ(v.ed().Doc->Nodes.back()->ID, a); }},
      {"Enter opens the one selected card", {{Key::Enter, 0}},
       [&](view& v, const doc::ID& a) { EXPECT_EQ(v.ed().Editing, a); }},
      {"Ctrl+= zooms one step in", {{Key::Equals, ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(v.ed().Cam().Z, 1.5); }},
      {"Ctrl+- one step out", {{Key::Minus, ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(v.ed().Cam().Z, 0.75); }},
      {"Ctrl+0 resets", {{Key::Minus, ModCtrl}, {KeyDigit(0), ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(v.ed().Cam().Z, 1); }},
      {"Alt+C cycles the note colour", {{KeyLetter('C'), ModAlt}},
       [&](view& v, const doc::ID& a) { EXPECT_EQ(v.ed().Node(a)->Color(), "blue"); }},
      {"Ctrl+4 with no frames does nothing", {{KeyDigit(4), ModCtrl}},
       [&](view& v, const doc::ID&) { EXPECT_EQ(cards(v), 2u); }},
  };
  // With three passes the interface is built several times for one key press. A key acting once
  // per pass would show up here: Ctrl+D would leave more than 3 cards.
  for (int passes : {1, 3}) {
    for (const row& r : rows) {
      SCOPED_TRACE(::testing::Message() << r.name << ", " << passes << " passes");
      // Both cards lie at 2000, outside the 1000 × 700 view, so they stay clear of cards added at
      // its centre. New cards and a new view for each run keep one case's edits, tool and undo
      // history from reaching the next.
      auto a = card(doc::Kind::Sticky, 2000, 2000, 200, 200, "", "yellow");
      // Later in the list means higher in the stack, so A starts below B and has to become the
      // last node when it is raised.
      auto b = card(doc::Kind::Markdown, 2100, 2000, 200, 200);  // over A
      view v(canvasOf({a, b}), passes);
      // Delete, Enter, Alt+C and the stacking keys act on the selection, so A must be selected
      // before the keys are pressed.
      v.ed().Select({a->ID});
      for (auto [k, mods] : r.keys) v.key(k, mods);
      r.check(v, a->ID);
    }
  }
}

// While a card is edited in place only Escape is the canvas's: it ends the editing.
TEST(ShortcutsTest, EditingTakesOnlyEscape) {
  auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  view v(canvasOf({a}));
  v.app->edit(a->ID);
  // Each of these keys would leave a trace if it reached the canvas table: N adds a card, Delete
  // and Ctrl+Z could change the node count, and P switches the tool.
  for (auto [k, mods] : std::vector<std::pair<Key, vexo::platform::Modifiers>>{
           {KeyLetter('N'), 0}, {Key::Delete, 0}, {KeyLetter('Z'), ModCtrl}, {KeyLetter('P'), 0}}) {
    v.key(k, mods);
  }
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
  EXPECT_EQ(v.app->currentTool, toolSelect);
  // Checked before Escape is pressed, to show that none of the earlier keys ended the editing.
  EXPECT_EQ(v.ed().Editing, a->ID);
  v.key(Key::Escape);
  EXPECT_TRUE(v.ed().Editing.empty());
}

// Switched-on kinds are made by their letters.
TEST(ShortcutsTest, EnabledKinds) {
  // These preferences are shared by the whole process, so they are put back at the end; the table
  // test above counts on code cards being off.
  prefs::Current().Blocks = {.Formula = true, .Code = true, .Diagram = true};
  view v(canvasOf({card(doc::Kind::Sticky, 2000, 2000, 200, 200)}));
  // The order of the letters fixes the order of the nodes checked below: the sticky note is node
  // 0, then code, diagram and formula follow as 1, 2 and 3.
  for (char ch : {'C', 'D', 'F'}) {
    v.key(KeyLetter(ch));
    // The new card is edited in place; its editor lets go of the focus once redrawn.
    v.app->stopEditing();
    v.t->Frame();
  }
  // An ASSERT rather than an EXPECT, because the lines below index up to node 3 and would read
  // past the end of a shorter list.
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 4u);
  EXPECT_EQ(v.ed().Doc->Nodes[1]->Kind, doc::Kind::Code);
  EXPECT_EQ(v.ed().Doc->Nodes[2]->Kind, doc::Kind::Diagram);
  EXPECT_EQ(v.ed().Doc->Nodes[3]->Kind, doc::Kind::Formula);
  prefs::Current() = {};
}

}  // namespace
}  // namespace plenith::app

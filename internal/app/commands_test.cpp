// Card commands.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/doc/file.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

// The label's size belongs to the step that made it: the written file holds it, and undoing
// that one step takes the whole label away.
TEST(CommandsTest, AddTextIsOneStepWithItsSize) {
  // The sticky note takes index 0, so the label is found at index 1.
  view v(canvasOf({card(doc::Kind::Sticky, 500, 500, 200, 200)}));
  v.app->addText(100, 100);
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 2u);
  const doc::Node& label = *v.ed().Doc->Nodes[1];
  EXPECT_EQ(label.Kind, doc::Kind::Text);
  EXPECT_EQ(label.X, 96);
  EXPECT_DOUBLE_EQ(label.Y, 100 - (1.5 * 14 * 1.65 / 2 + 4));  // 78.675
  EXPECT_EQ(label.Size(), 1.5);
  EXPECT_EQ(v.ed().Editing, label.ID);
  EXPECT_EQ(v.app->currentTool, toolSelect);
  // One report for both adding and sizing; a size set in a second transaction would make it two.
  ASSERT_EQ(v.host->changes, 1);
  // Written from the document the host was given, not from the editor's, so the size must have
  // been there when the change was reported.
  auto bytes = doc::Write(*v.host->last);
  ASSERT_TRUE(bytes.has_value());
  auto back = doc::Read(*bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Nodes.size(), 2u);
  for (const auto& n : back->Nodes) {
    if (n->Kind == doc::Kind::Text) {
      EXPECT_EQ(n->Size(), 1.5);
    }
  }
  // Called on the editor itself: App::Undo would first end the open edit and so remove the still
  // blank label as a change of its own.
  v.ed().Undo();
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
  EXPECT_FALSE(v.ed().CanUndo());
  v.ed().Redo();
  ASSERT_EQ(v.ed().Doc->Nodes.size(), 2u);
  EXPECT_EQ(v.ed().Doc->Nodes[1]->Size(), 1.5);
}

// New cards are centred on the point with their placement height, and open for editing; kinds
// switched off in the preferences are not made and leave the tool alone.
TEST(CommandsTest, Add) {
  view v(canvasOf({card(doc::Kind::Sticky, 2000, 2000, 200, 200)}));
  v.app->NewBlock(doc::Kind::Markdown);
  const doc::Node& md = *v.ed().Doc->Nodes.back();
  EXPECT_EQ(md.Kind, doc::Kind::Markdown);
  // The view's centre is (500, 350): X is 500 less half the width of 360, and Y is 350 less half
  // the placement height of 240.
  EXPECT_EQ(md.X, 320);
  EXPECT_EQ(md.Y, 230);
  EXPECT_EQ(v.ed().Editing, md.ID);
  v.app->stopEditing();
  prefs::Current().NoteColor = "pink";
  v.app->add(doc::Kind::Sticky, 100, 100);
  EXPECT_EQ(v.ed().Doc->Nodes.back()->Color(), "pink");
  // 100 less half of the default width, 200.
  EXPECT_EQ(v.ed().Doc->Nodes.back()->X, 0);
  v.app->stopEditing();
  size_t before = v.ed().Doc->Nodes.size();
  // These kinds are off in the default preferences. add returns before stopDrawing, so the pen
  // chosen just before stays chosen.
  for (const doc::Kind& k : {doc::Kind::Code, doc::Kind::Diagram, doc::Kind::Formula}) {
    v.app->draw(toolPen);
    v.app->add(k, 0, 0);
    EXPECT_EQ(v.ed().Doc->Nodes.size(), before) << k.str();
    EXPECT_EQ(v.app->currentTool, toolPen);
  }
  // Code alone is switched on, so the same call now adds one card and goes back to the select
  // tool.
  prefs::Current().Blocks.Code = true;
  v.app->add(doc::Kind::Code, 0, 0);
  EXPECT_EQ(v.ed().Doc->Nodes.size(), before + 1);
  EXPECT_EQ(v.app->currentTool, toolSelect);
  EXPECT_FALSE(v.app->inkMenu);
  // The preferences are shared by the whole process; without the reset the pink notes and the Code
  // switch would leak into other tests.
  prefs::Current() = {};
}

// Ending an edit: an empty label goes, a blank frame title becomes "Frame".
TEST(CommandsTest, StopEditing) {
  // Spaces and a tab rather than empty strings, so that the test covers the trimming in blank.
  auto label = card(doc::Kind::Text, 0, 0, 240, 0, "  ");
  auto frame = card(doc::Kind::Frame, 0, 100, 400, 300, " \t");
  auto note = card(doc::Kind::Sticky, 500, 0, 200, 200, "");
  view v(canvasOf({frame, label, note}));
  v.app->edit(frame->ID);
  v.app->stopEditing();
  EXPECT_EQ(v.ed().Node(frame->ID)->Text, "Frame");
  v.app->edit(label->ID);
  v.app->stopEditing();
  EXPECT_EQ(v.ed().Node(label->ID), nullptr);
  v.app->edit(note->ID);
  v.app->stopEditing();
  // The note is empty too but survives, since removal is for Text cards.
  EXPECT_NE(v.ed().Node(note->ID), nullptr);
  // Three in-place edits were started; ending them does not count.
  EXPECT_EQ(v.app->editKey, 3);
}

TEST(CommandsTest, Colours) {
  auto grey = card(doc::Kind::Sticky, 0, 0, 200, 200, "", "grey");
  auto plain = card(doc::Kind::Sticky, 0, 0, 200, 200, "", "");
  auto odd = card(doc::Kind::Sticky, 0, 0, 200, 200, "", "teal");
  auto blue = card(doc::Kind::Sticky, 0, 0, 200, 200, "", "blue");
  auto frame = card(doc::Kind::Frame, 0, 0, 400, 400, "F", "pink");
  auto md = card(doc::Kind::Markdown, 0, 0, 200, 200, "", "");
  view v(canvasOf({frame, grey, plain, odd, blue, md}));
  // The frame is left out, so it is still pink when setColor clears it below.
  v.ed().Select({grey->ID, plain->ID, odd->ID, blue->ID, md->ID});
  v.app->cycleColor();
  EXPECT_EQ(grey->Color(), "yellow");
  // Neither "" nor "teal" is in the list, so both count as the last colour and move on to the
  // first.
  EXPECT_EQ(plain->Color(), "yellow");
  EXPECT_EQ(odd->Color(), "yellow");
  EXPECT_EQ(blue->Color(), "green");
  EXPECT_EQ(md->Color(), "");
  // Five cards were selected, yet the host hears of one change.
  EXPECT_EQ(v.host->changes, 1);
  v.ed().Select({frame->ID, blue->ID});
  v.app->setColor("");
  EXPECT_EQ(frame->Color(), "");
  // The empty colour reached the frame but not the sticky note, which keeps the green from
  // cycleColor.
  EXPECT_EQ(blue->Color(), "green");
  v.app->setColor("blue");
  EXPECT_EQ(frame->Color(), "blue");
  EXPECT_EQ(blue->Color(), "blue");
  EXPECT_EQ(stickyColor("green"), vexo::ui::RGB(0xc4, 0xe9, 0xc7));
  // An unknown name still gives a colour, so a card with an odd value can be painted.
  EXPECT_EQ(stickyColor("anything"), vexo::ui::RGB(0xff, 0xec, 0xa0));
}

TEST(CommandsTest, Languages) {
  auto go = card(doc::Kind::Code, 0, 0, 200, 200);
  go->Set().Lang = "go";
  auto rust = card(doc::Kind::Code, 0, 0, 200, 200);
  rust->Set().Lang = "rust";
  auto note = card(doc::Kind::Sticky, 0, 0, 200, 200);
  view v(canvasOf({go, rust, note}));
  v.ed().Select({note->ID});
  // No Code card is selected, so even the empty language does not match.
  EXPECT_FALSE(v.app->langIs(""));
  v.ed().Select({go->ID, note->ID});
  // The sticky note in the selection is passed over instead of spoiling the match.
  EXPECT_TRUE(v.app->langIs("go"));
  v.ed().Select({go->ID, rust->ID});
  EXPECT_FALSE(v.app->langIs("go"));
  v.app->setLang("zig");
  EXPECT_TRUE(v.app->langIs("zig"));
  EXPECT_EQ(langLabel(""), "Plain");
  EXPECT_EQ(langLabel("zig"), "Zig");
}

// Ink is never edited in place; Delete removes the selection in one step; restacking.
TEST(CommandsTest, EditDeleteAndOrder) {
  auto ink = card(doc::Kind::Ink, 0, 0, 100, 100);
  auto a = card(doc::Kind::Sticky, 0, 0, 200, 200);
  auto b = card(doc::Kind::Sticky, 0, 0, 200, 200);
  view v(canvasOf({ink, a, b}));
  v.app->edit(ink->ID);
  EXPECT_TRUE(v.ed().Editing.empty());
  v.ed().Select({a->ID});
  v.app->Raise();
  // The node list runs from bottom to top: the raised card is last, the lowered one first.
  EXPECT_EQ(v.ed().Doc->Nodes.back()->ID, a->ID);
  v.app->Lower();
  EXPECT_EQ(v.ed().Doc->Nodes.front()->ID, a->ID);
  v.ed().Select({a->ID, b->ID});
  v.app->Delete();
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
  v.app->Undo();
  // One Undo brings both cards back, which shows that they were removed in one step.
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 3u);
  v.app->Redo();
  EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
}

}  // namespace
}  // namespace plenith::app

// Text labels edited in place: rich text over the label's Markdown, written back on every
// change; the source editor for a label whose Markdown rich text would not keep.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::platform::KeyLetter;
using vexo::platform::ModCtrl;

void typeLabel(view& v, std::string_view text) {
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(text)});
}

// Double-clicks the label at (120, 110), as a person starts editing it.
void openLabel(view& v, const doc::ID& id) {
  v.down(120, 110);
  v.up(120, 110);
  v.down(120, 110, 0, 0, 2);
  v.up(120, 110);
  ASSERT_EQ(v.ed().Editing, id);
  v.t->Frame();
}

std::string reported(view& v, const doc::ID& id) {
  if (!v.host->last) return "";
  const doc::Node* n = v.host->last->Node(id);
  return n ? n->Text : "";
}

// Bold by Ctrl+B and by the "**" shortcut reaches the card, and the window, as Markdown with
// every keystroke; Escape ends the edit in one undo step.
TEST(LabelEditTest, BoldIsWrittenBackAsMarkdown) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  ASSERT_TRUE(v.app->docs.contains(label->ID));
  ASSERT_TRUE(v.app->docs.at(label->ID).doc);
  EXPECT_FALSE(v.app->codes.contains(label->ID));

  typeLabel(v, " ");
  v.key(KeyLetter('B'), ModCtrl);
  typeLabel(v, "b");
  v.t->Frame();
  EXPECT_EQ(label->Text, "Hi **b**");
  EXPECT_EQ(reported(v, label->ID), "Hi **b**");
  v.key(KeyLetter('B'), ModCtrl);
  typeLabel(v, "d");
  v.t->Frame();
  EXPECT_EQ(label->Text, "Hi **b**d");

  v.key(vexo::platform::Key::Escape);
  v.t->Frame();
  EXPECT_TRUE(v.ed().Editing.empty());
  EXPECT_FALSE(v.app->docs.contains(label->ID));
  EXPECT_EQ(label->Text, "Hi **b**d");
  v.app->Undo();
  EXPECT_EQ(v.ed().Node(label->ID)->Text, "Hi");
  EXPECT_FALSE(v.ed().CanUndo());
}

// Math between "$$" stays as typed through the editor: its underscore and asterisk are not
// emphasis, and no escape is written into it.
TEST(LabelEditTest, MathSurvivesTheEditor) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "see $$x_1 * y_2$$ and");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  ASSERT_TRUE(v.app->docs.at(label->ID).doc);
  typeLabel(v, "y");
  v.t->Frame();
  EXPECT_EQ(label->Text, "see $$x_1 * y_2$$ andy");
}

// The "**" typing shortcut makes bold text, written as Markdown.
TEST(LabelEditTest, BoldByTypingShortcut) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  for (char ch : std::string_view(" **c**")) typeLabel(v, std::string(1, ch));
  v.t->Frame();
  EXPECT_EQ(label->Text, "Hi **c**");
  EXPECT_EQ(reported(v, label->ID), "Hi **c**");
}

// A click on the text bar while the label is edited styles it and gives the focus back to
// its editor: typing goes on into the label.
TEST(LabelEditTest, TextBarKeepsTheEditorFocused) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  vexo::ui::Rect bar = v.app->textBarHandle.Bounds(v.ctx);
  ASSERT_GT(bar.W, 0);
  v.down(bar.X + 18, bar.Y + 18);
  v.up(bar.X + 18, bar.Y + 18);
  v.t->Frame();
  EXPECT_EQ(v.ed().Editing, label->ID);
  typeLabel(v, "x");
  v.t->Frame();
  EXPECT_EQ(label->Text, "Hix");
}

// A label changed outside its editor while edited is read again: typing goes on from the new
// text instead of writing the old one back.
TEST(LabelEditTest, EditorFollowsAChangeFromOutside) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  v.ed().SetText(label->ID, "Other");
  v.t->Frame();
  typeLabel(v, "x");
  v.t->Frame();
  EXPECT_EQ(label->Text, "Otherx");
}

// Ctrl+Z while editing undoes in the editor, and the card follows.
TEST(LabelEditTest, UndoWhileEditing) {
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, "Hi");
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  typeLabel(v, "x");
  v.t->Frame();
  EXPECT_EQ(label->Text, "Hix");
  v.key(KeyLetter('Z'), ModCtrl);
  v.t->Frame();
  EXPECT_EQ(v.ed().Node(label->ID)->Text, "Hi");
}

// A label holding what rich text cannot keep (a table) is edited as its source: typing changes
// only what was typed.
TEST(LabelEditTest, LabelRichTextWouldRewriteKeepsItsSource) {
  const std::string table = "| a | b |\n|---|---|\n| 1 | 2 |";
  auto label = card(doc::Kind::Text, 100, 100, 400, 0, table);
  view v(canvasOf({label}));
  openLabel(v, label->ID);
  EXPECT_FALSE(v.app->docs.at(label->ID).doc);
  ASSERT_TRUE(v.app->codes.contains(label->ID));
  typeLabel(v, "x");
  v.t->Frame();
  EXPECT_EQ(label->Text.size(), table.size() + 1);
  EXPECT_NE(label->Text.find(table.substr(1)), std::string::npos);
  v.key(vexo::platform::Key::Escape);
  EXPECT_TRUE(v.ed().Editing.empty());
  EXPECT_EQ(undoSteps(v.ed()), 1);
}

}  // namespace
}  // namespace plenith::app

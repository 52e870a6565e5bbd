/*
 * Sends key, pointer and wheel events through the view's input and compares what it reports as
 * handled, and the text and selection left behind, with what is expected. Going through input
 * rather than the single handlers makes sync and publish part of each check. In the state strings
 * | is the caret and ^ the anchor, and brackets hold paragraph styling. Pointer tests rely on a
 * layout with characters 10 wide, so x 55 falls in the sixth character of a line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using platform::Key;
using testing::elementFixture;
constexpr platform::Modifiers S = platform::ModShift, C = platform::ModCtrl, A = platform::ModAlt;

// Text comes from the document but the selection from the view, so an edit that reached just one
// of them shows up as a difference.
std::string stateOf(elementFixture& f) {
  return testing::describe(f.doc->Text(), f.v->selAnchor, f.v->caret);
}

// Returns whether the view used the key; the table checks this too, because an unhandled key is
// left to others.
bool keyDown(elementFixture& f, Key k, platform::Modifiers m = 0) {
  InputEvent ev;
  ev.Kind = InputKeyDown;
  ev.Key = k;
  ev.Mods = m;
  return f.v->input(ev);
}

bool pointer(elementFixture& f, InputKind kind, float x, float y, int64_t clicks = 1,
             platform::Modifiers m = 0) {
  InputEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  // press ignores other buttons, so this must be 0 for a selection to start.
  ev.Button = 0;
  ev.Clicks = clicks;
  ev.Mods = m;
  return f.v->input(ev);
}

void click(elementFixture& f, float x, float y, int64_t clicks = 1, platform::Modifiers m = 0) {
  pointer(f, InputPointerDown, x, y, clicks, m);
  // The release is needed: it ends the drag, and it is where links open.
  pointer(f, InputPointerUp, x, y, clicks, m);
}

TEST(RichTextKeys, Table) {
  struct row {
    std::string name, start;
    Key k;
    platform::Modifiers m;
    bool handled;
    std::string want;
  };
  // Rows check the result flag as well as the state, since the two are independent: Ctrl+Enter
  // changes nothing and is unhandled, while a key can also be handled without an edit. Rows with
  // flags, accents and skin tones hold several runes per cluster and would fail if motion or
  // deletion went by runes.
  const std::vector<row> rows = {
      {"Primary+Shift+X strikes through", "^ab|", platform::KeyLetter('X'), C | S, true, "<s>^ab</s>|"},
      {"Primary+X cuts", "^ab|c", platform::KeyLetter('X'), C, true, "|c"},
      {"Primary+Alt+3 makes a heading", "a|", platform::KeyDigit(3), C | A, true, "[h3]a|"},
      {"Primary+Alt+0 makes body text", "[h2]a|", platform::KeyDigit(0), C | A, true, "a|"},
      {"Primary+Alt+7 is no heading", "a|", platform::KeyDigit(7), C | A, false, "a|"},
      {"Ctrl+Left from inside a word", "foo ba|r", Key::Left, C, true, "foo |bar"},
      {"Ctrl+Left from after blanks", "foo bar  |", Key::Left, C, true, "foo |bar  "},
      {"Ctrl+Right over blanks and a word", "|  foo bar", Key::Right, C, true, "  foo| bar"},
      {"Ctrl+Shift+Right extends", "|foo bar", Key::Right, C | S, true, "^foo| bar"},
      {"Left collapses a selection to its start", "a^bc|d", Key::Left, 0, true, "a|bcd"},
      {"Shift+Left moves the caret one stop", "a^bc|d", Key::Left, S, true, "a^b|cd"},
      {"Shift+Right takes a whole flag", "|\U0001F1EB\U0001F1F7x", Key::Right, S, true, "^\U0001F1EB\U0001F1F7|x"},
      {"Shift+Left takes a whole cluster", "xe\u0301|", Key::Left, S, true, "x|e\u0301^"},
      {"Left at a paragraph's start goes to the previous end", "ab\n|c", Key::Left, 0, true, "ab|\nc"},
      {"Alt+Left is left to others", "ab|", Key::Left, A, false, "ab|"},
      {"Ctrl+Up goes to the paragraph's start, then the previous one", "ab\n|cd", Key::Up, C, true, "|ab\ncd"},
      {"Ctrl+Down goes to the next paragraph", "a|b\ncd", Key::Down, C, true, "ab\n|cd"},
      {"Down keeps the column", "ab|c\nxyz", Key::Down, 0, true, "abc\nxy|z"},
      {"Primary+A selects everything", "a|b", platform::KeyLetter('A'), C, true, "^ab|"},
      {"Ctrl+End", "|ab\ncd", Key::End, C, true, "ab\ncd|"},
      {"Shift+Home extends to the line start", "ab|c", Key::Home, S, true, "|ab^c"},
      {"Backspace lowers a list's indent", "[bullet i2]|a", Key::Backspace, 0, true, "[bullet i1]|a"},
      {"Backspace joins plain paragraphs", "a\n|b", Key::Backspace, 0, true, "a|b"},
      {"Backspace removes a whole emoji", "a👍🏽|", Key::Backspace, 0, true, "a|"},
      {"Ctrl+Backspace removes a word", "foo bar|", Key::Backspace, C, true, "foo |"},
      {"Delete removes a whole cluster", "|e\u0301x", Key::Delete, 0, true, "|x"},
      {"Tab in a plain paragraph moves focus", "a|", Key::Tab, 0, false, "a|"},
      {"Tab in a code block is a tab", "[code]a|", Key::Tab, 0, true, "[code]a\t|"},
      {"Shift+Tab in a code block moves focus", "[code]a|", Key::Tab, S, false, "[code]a|"},
      {"Tab indents a list item", "[bullet]a|", Key::Tab, 0, true, "[bullet i1]a|"},
      {"Ctrl+Enter is left to others", "a|", Key::Enter, C, false, "a|"},
  };
  for (const row& r : rows) {
    // A new fixture for each row keeps selection, undo history and the remembered column from
    // leaking into the next.
    elementFixture f(r.start);
    EXPECT_EQ(keyDown(f, r.k, r.m), r.handled) << r.name;
    EXPECT_EQ(stateOf(f), r.want) << r.name;
  }
}

TEST(RichTextKeys, ReadOnlyMovesButDoesNotEdit) {
  elementFixture f("ab|", EditorOptions{.ReadOnly = true});
  // Enter comes after the read-only check in key and is refused there, while Left comes before it.
  EXPECT_FALSE(keyDown(f, Key::Enter));
  EXPECT_TRUE(keyDown(f, Key::Left));
  // Cut counts as handled although nothing changes, because editCommand returns true for the names
  // it knows.
  EXPECT_TRUE(keyDown(f, platform::KeyLetter('X'), C));
  InputEvent text;
  text.Kind = InputText;
  text.Text = "x";
  EXPECT_FALSE(f.v->input(text));
  EXPECT_EQ(stateOf(f), "a|b");
}

TEST(RichTextKeys, PageDownMovesAViewOfLines) {
  std::string many;
  // The break goes before each line but the first, so there are 30 paragraphs and no empty one at
  // the end.
  for (int i = 0; i < 30; i++) many += std::string(i ? "\n" : "") + "x";
  // Font size and view height are chosen so that the page comes out even: 1.3 times 10 is 13, and
  // 130 holds ten such lines.
  elementFixture f("|" + many, EditorOptions{.Font = ui::Font{.Size = 10}}, true, 300, 130);
  keyDown(f, Key::PageDown);
  // 130 / 13 - 1 = 9 lines of 10 each, in the fake engine's metrics.
  EXPECT_EQ(f.doc->Text().paraAt(f.v->caret), 9);
}

TEST(RichTextPointer, Selection) {
  elementFixture f("foo bar baz\nnext|");
  // x 55 lies in "bar", which covers 40 to 70.
  click(f, 55, 10, 2);
  EXPECT_EQ(stateOf(f), "foo ^bar| baz\nnext");
  // Three clicks take the paragraph with its break, so the caret ends at 12, the start of the next
  // paragraph.
  click(f, 15, 10, 3);
  EXPECT_EQ(stateOf(f), "^foo bar baz\n|next");
  // Dragging up from a triple click keeps its paragraph and extends by paragraphs.
  pointer(f, InputPointerDown, 15, 30, 3);
  // The move goes before the pressed paragraph, so the anchor swaps to that paragraph's end and
  // the caret goes to the start of the text.
  pointer(f, InputPointerMove, 5, 5, 3);
  pointer(f, InputPointerUp, 5, 5, 3);
  EXPECT_EQ(stateOf(f), "|foo bar baz\nnext^");
  // The last word of a paragraph without its break.
  click(f, 105, 10, 2);
  EXPECT_EQ(stateOf(f), "foo bar ^baz|\nnext");
  // The plain click sets the anchor at 1; the Shift click then moves the caret to 5 and leaves the
  // anchor.
  click(f, 15, 10);
  click(f, 55, 10, 1, S);
  EXPECT_EQ(stateOf(f), "f^oo b|ar baz\nnext");
}

TEST(RichTextPointer, Links) {
  std::vector<std::string> opened;
  EditorOptions o;
  o.OnLink = [&](const std::string& l) { opened.push_back(l); };
  elementFixture f("ab|", o);
  // SetLink is applied to the document's selection, so both letters are selected for it and the
  // selection is collapsed again afterwards.
  f.doc->SetSelection(0, 2);
  f.doc->SetLink("https://e.com/");
  f.doc->SetSelection(2, 2);
  f.frame();
  click(f, 5, 10);
  EXPECT_EQ(opened, std::vector<std::string>{"https://e.com/"});
  pointer(f, InputPointerDown, 5, 10);
  // Moving on to the next letter makes this a drag, which must not open the link.
  pointer(f, InputPointerMove, 15, 10);
  pointer(f, InputPointerUp, 15, 10);
  // A press with Shift extends the selection and notes no link, so the count stays at 1.
  click(f, 15, 10, 1, S);
  EXPECT_EQ(opened.size(), 1u);

  // Without OnLink only what SafeToOpen accepts reaches the system.
  elementFixture g("ab|");
  g.doc->SetSelection(0, 2);
  // A link to a local file is one that SafeToOpen refuses, so the host must not see it opened.
  g.doc->SetLink("file:///etc/passwd");
  g.frame();
  click(g, 5, 10);
  EXPECT_TRUE(g.t->Host().opened.empty());
}

TEST(RichTextPointer, TaskBoxes) {
  elementFixture f("[task]a|");
  // x 1 is left of the text, in the indent where the box is drawn.
  click(f, 1, 10);
  EXPECT_EQ(stateOf(f), "[task x]a|");
  // Toggling is an undoable edit like any other.
  f.doc->Undo();
  EXPECT_EQ(stateOf(f), "[task]a|");
  // A double click there selects instead.
  pointer(f, InputPointerDown, 1, 10, 2);
  EXPECT_EQ(testing::describe(f.doc->Text()), "[task]a");

  // On a read-only text the press passes the box by and is treated as a selection.
  elementFixture r("[task]a|", EditorOptions{.ReadOnly = true});
  click(r, 1, 10);
  EXPECT_EQ(testing::describe(r.doc->Text()), "[task]a");
}

TEST(RichTextPointer, ScrollbarAndWheel) {
  std::string many;
  for (int i = 0; i < 40; i++) many += std::string(i ? "\n" : "") + "line";
  elementFixture f("|" + many);
  InputEvent wheel;
  wheel.Kind = InputScroll;
  // The target would be -20, is held at 0 and so equals the present offset.
  wheel.DY = -20;
  EXPECT_FALSE(f.v->input(wheel));  // already at the top
  wheel.DY = 40;
  EXPECT_TRUE(f.v->input(wheel));
  EXPECT_EQ(f.v->scroll, 40);
  // A press on the track far below the thumb jumps the thumb's middle there.
  pointer(f, InputPointerDown, 295, 190);
  EXPECT_TRUE(f.v->thumb);
  EXPECT_GT(f.v->scroll, 400);
  pointer(f, InputPointerUp, 295, 190);
  EXPECT_FALSE(f.v->thumb);

  elementFixture small("|ab");
  // The same downward wheel has no effect here because two letters fit the view and the greatest
  // offset is 0.
  EXPECT_FALSE(small.v->input(wheel));
  // With nothing to scroll there is no strip, so a press at the right edge is an ordinary one.
  pointer(small, InputPointerDown, 295, 10);
  EXPECT_FALSE(small.v->thumb);
}

}  // namespace
}  // namespace vexo::ui::richtext

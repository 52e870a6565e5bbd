/*
 * Plays an input method against the editor's view and checks the virtual text, the offsets and the
 * undo steps that result. Start texts mark the caret with | and the selection's other end with ^,
 * and the expected states are written the same way. Marked text goes in through imeSetMarkedText
 * and is ended by imeReplaceText or imeUnmarkText. Because states are described from the
 * document's text, a composition shows up in them only after it is committed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/utf16.h"
#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using platform::TextRange;
using testing::elementFixture;

std::string imeState(elementFixture& f) {
  return testing::describe(f.doc->Text(), f.v->selAnchor, f.v->caret);
}

// The steps of a composition as an input method sends them: marked texts, then the commit.
void compose(elementFixture& f, const std::vector<std::string>& marked, const std::string& commit) {
  for (const std::string& m : marked) {
    const int64_t w = base::UTF16Len(m);
    // The selection sits at the end of the marked text and is counted in UTF-16 units, not in
    // runes or bytes.
    f.v->imeSetMarkedText(nullptr, m, TextRange{w, w});
  }
  f.v->imeReplaceText(nullptr, commit);
}

TEST(RichTextIME, VirtualText) {
  elementFixture f("ab|");
  // Puts the input method's caret between the two composed characters, so the selection expected
  // below is 2 + 1 = 3.
  f.v->imeSetMarkedText(nullptr, "漢字", TextRange{1, 1});
  EXPECT_EQ(f.v->imeTextForRange({0, 4}).Text, "ab漢字");
  // A reversed range that crosses from the document into the composition.
  EXPECT_EQ(f.v->imeTextForRange({3, 1}).Text, "b漢");
  EXPECT_EQ(f.v->imeMarkedRange(), (TextRange{2, 4}));
  EXPECT_EQ(f.v->imeSelection().Range, (TextRange{3, 3}));
  EXPECT_EQ(testing::describe(f.doc->Text()), "ab");  // the document waits for the commit
  // Past its end the virtual text clamps.
  EXPECT_EQ(f.v->imeTextForRange({0, 99}).Actual, (TextRange{0, 4}));

  elementFixture e("|x");
  e.v->imeSetMarkedText(nullptr, "😀", TextRange{2, 2});
  EXPECT_EQ(e.v->imeMarkedRange(), (TextRange{0, 2}));
  // Unit 1 is the middle of the emoji's surrogate pair and rounds down to its start.
  EXPECT_EQ(e.v->virtualRune(1), 0);
  EXPECT_EQ(e.v->imeTextForRange({0, 3}).Text, "😀x");
}

// Attachments are one U+FFFC each and an emoji outside the basic plane two units.
TEST(RichTextIME, OffsetsAcrossAttachments) {
  elementFixture f("|");
  auto att = std::make_shared<Attachment>();
  att->Width = att->Height = 10;
  Attributes pic;
  pic.Attachment = att;
  // Three runes but four units: 2 for the emoji, 1 for the attachment and 1 for the letter.
  f.doc->SetText(TextOf({Paragraph{{}, {testing::R("😀"), testing::R("\uFFFC", pic), testing::R("b")}}}));
  f.frame();
  // The caret is set directly on the view in runes, so publish is called by hand as input would do
  // at its end. Rune 3 is unit 4.
  f.v->selAnchor = f.v->caret = 3;
  f.v->publish();
  EXPECT_EQ(f.v->imeSelection().Range, (TextRange{4, 4}));
  EXPECT_EQ(f.v->imeTextForRange({2, 4}).Text, "\uFFFCb");
  f.v->imeSetMarkedText(nullptr, "ね", TextRange{1, 1});
  EXPECT_EQ(f.v->imeTextForRange({0, 5}).Text, "😀\uFFFCbね");
  f.v->imeReplaceText(nullptr, "猫");
  EXPECT_EQ(f.doc->Text().String(), "😀\uFFFCb猫");
  // The text now has 4 runes, and the expected 5 is in units.
  EXPECT_EQ(*f.v->imeIndexForPoint(5, 190), 5);  // below the last line: the whole text
}

TEST(RichTextIME, CompositionsAreOneUndoStep) {
  struct row {
    std::string name;
    std::vector<std::string> marked;
    std::string commit, want;
  };
  const std::vector<row> rows = {
      {"Japanese", {"k", "か", "かn", "かな"}, "仮名", "x仮名|"},
      {"Korean", {"ㅎ", "하", "한"}, "한", "x한|"},
      {"Chinese", {"z", "zh", "zhong"}, "中", "x中|"},
      {"emoji", {":", ":sm"}, "😀", "x😀|"},
  };
  for (const row& r : rows) {
    elementFixture f("x|");
    compose(f, r.marked, r.commit);
    EXPECT_EQ(imeState(f), r.want) << r.name;
    // A single undo must take back the commit and leave no marked text behind, however many
    // updates came before it.
    f.doc->Undo();
    EXPECT_EQ(testing::describe(f.doc->Text()), "x") << r.name;
  }
}

TEST(RichTextIME, OverASelectionAndCancelled) {
  elementFixture f("a ^word| b");
  compose(f, {"こ", "ことば"}, "言葉");
  EXPECT_EQ(imeState(f), "a 言葉| b");
  // Deleting the selected word and committing the new one share a step, so the word returns with
  // one undo.
  f.doc->Undo();
  EXPECT_EQ(testing::describe(f.doc->Text()), "a word b");

  // A cancelled composition leaves the text as it was.
  elementFixture g("ab|");
  g.v->imeSetMarkedText(nullptr, "か", TextRange{1, 1});
  // Empty marked text leaves no composition, so the empty commit that follows takes the path of
  // plain insertion.
  g.v->imeSetMarkedText(nullptr, "", TextRange{0, 0});
  g.v->imeReplaceText(nullptr, "");
  EXPECT_EQ(imeState(g), "ab|");
  EXPECT_EQ(g.v->imeMarkedRange(), std::nullopt);
}

TEST(RichTextIME, UnmarkKeepsTheStepForACorrection) {
  elementFixture f("x|");
  f.v->imeSetMarkedText(nullptr, "かな", TextRange{2, 2});
  f.v->imeUnmarkText();
  EXPECT_EQ(imeState(f), "xかな|");
  // The composed text is already in the document here, at units 1 to 3 after the "x".
  const TextRange r{1, 3};
  f.v->imeReplaceText(&r, "仮名");
  EXPECT_EQ(imeState(f), "x仮名|");
  f.doc->Undo();
  EXPECT_EQ(testing::describe(f.doc->Text()), "x");

  // After an unmark a new composition is a new step.
  elementFixture g("x|");
  g.v->imeSetMarkedText(nullptr, "a", TextRange{1, 1});
  g.v->imeUnmarkText();
  // The unmark left composing set with nothing composed, so this start opens a new step and the
  // undo below removes "b" but keeps "a".
  compose(g, {"b"}, "b");
  g.doc->Undo();
  EXPECT_EQ(testing::describe(g.doc->Text()), "xa");
}

TEST(RichTextIME, Bounds) {
  elementFixture f("abc|");
  auto caret = f.v->imeBounds({1, 1});
  EXPECT_EQ(caret.Rect.W, 1);
  EXPECT_EQ(caret.Actual, (TextRange{1, 1}));
  // Characters are 10 wide in this layout, so the second one starts at 10 and measures 10.
  auto one = f.v->imeBounds({1, 2});
  EXPECT_EQ(one.Rect.X, 10);
  EXPECT_EQ(one.Rect.W, 10);
  EXPECT_EQ(one.Actual, (TextRange{1, 2}));
  EXPECT_TRUE(one.Found);
}

TEST(RichTextIME, ReadOnlyTakesNoText) {
  elementFixture f("ab|", EditorOptions{.ReadOnly = true});
  f.v->imeSetMarkedText(nullptr, "か", TextRange{1, 1});
  f.v->imeReplaceText(nullptr, "x");
  EXPECT_EQ(imeState(f), "ab|");
  EXPECT_FALSE(f.v->ime);
}

}  // namespace
}  // namespace vexo::ui::richtext

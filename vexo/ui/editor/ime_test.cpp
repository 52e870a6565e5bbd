/*
 * Drives the input-method client of a painted editor and checks the buffer, selections and marks
 * after each call. A session paints before it asks for the client, then places carets and sends
 * compositions through it. Selections and marks read from the editor are in bytes, while ranges
 * passed to or returned by the client are in UTF-16 units, so the expected numbers differ wherever
 * the text is not ASCII.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using platform::TextRange;
using testing::onScreen;

struct session {
  onScreen s;
  // Declared after s so that it is released first, while the editor it refers to still exists.
  std::shared_ptr<platform::TextInputClient> c;
  explicit session(std::string_view text) : s(text) {
    s.paint();
    c = s.ed().textInput();
  }
  // Ids are handed out in list order, which makes the last caret the newest and so the primary
  // one.
  void carets(std::vector<int64_t> at) {
    std::vector<sel> list;
    for (int64_t a : at) list.push_back({a, a, -1, s.ed().nextID++});
    s.ed().setSels(list, revealNone);
  }
  void mark(std::string_view text, int64_t selStart, int64_t selEnd) {
    c->SetMarkedText(nullptr, text, {selStart, selEnd});
  }
  std::string text() { return s.st.Buffer->String(); }
  std::vector<Selection> sels() { return s.st.Selections(); }
  std::vector<Range> marked() { return s.ed().marked; }
};

TEST(InputMethod, ACompositionAtThreeCursorsCommitsEverywhereAndUndoesInOneStep) {
  session m("aaaa\nbbbb\ncccc");
  m.carets({2, 7, 12});
  m.mark("k", 1, 1);
  EXPECT_EQ(m.text(), "aakaa\nbbkbb\ncckcc");
  EXPECT_EQ(m.marked(), (std::vector<Range>{{2, 3}, {8, 9}, {14, 15}}));
  EXPECT_EQ(m.sels(), (std::vector<Selection>{{3, 3}, {9, 9}, {15, 15}}));
  // The second update replaces the marked "k" instead of adding to it, so every line grows by two
  // bytes in all.
  m.mark("ka", 2, 2);
  EXPECT_EQ(m.text(), "aakaaa\nbbkabb\ncckacc");
  EXPECT_EQ(m.marked(), (std::vector<Range>{{2, 4}, {9, 11}, {16, 18}}));
  ASSERT_TRUE(m.c->MarkedRange().has_value());
  EXPECT_EQ(*m.c->MarkedRange(), (TextRange{16, 18}));  // the newest cursor's
  m.c->ReplaceText(nullptr, "\xE3\x81\x8B");  // か
  EXPECT_EQ(m.text(), "aa\xE3\x81\x8B" "aa\nbb\xE3\x81\x8B" "bb\ncc\xE3\x81\x8B" "cc");
  EXPECT_TRUE(m.marked().empty());
  EXPECT_FALSE(m.c->MarkedRange().has_value());
  // The kana is three bytes long: 2 + 3 = 5, 7 + 2 × 3 = 13 and 12 + 3 × 3 = 21.
  EXPECT_EQ(m.sels(), (std::vector<Selection>{{5, 5}, {13, 13}, {21, 21}}));
  // A single undo takes back both updates and the commit.
  ASSERT_TRUE(m.s.ed().undo(false));
  EXPECT_EQ(m.text(), "aaaa\nbbbb\ncccc");
}

TEST(InputMethod, AnEmptyUpdateCancelsAndLeavesTheTextAsBefore) {
  session m("one two");
  m.carets({3, 7});
  m.mark("xy", 2, 2);
  EXPECT_EQ(m.text(), "onexy twoxy");
  // Replacing the marks by nothing brings the carets back to 3 and 7.
  m.mark("", 0, 0);
  EXPECT_EQ(m.text(), "one two");
  EXPECT_TRUE(m.marked().empty());
  EXPECT_FALSE(m.c->MarkedRange().has_value());
  // A commit after it inserts at the carets.
  m.c->ReplaceText(nullptr, "!");
  EXPECT_EQ(m.text(), "one! two!");
}

TEST(InputMethod, UnitsAndBytesMeetAtTheUTF16Boundary) {
  session m("ab\ncd");
  m.carets({1, 4});
  // Two ideographs: one unit, three bytes each.
  m.mark("\xE4\xB8\xAD\xE6\x96\x87", 1, 1);
  // Unit 1 is byte 3 of the six inserted: 1 + 3 = 4, and 4 + 6 + 3 = 13 after the first copy.
  EXPECT_EQ(m.sels(), (std::vector<Selection>{{4, 4}, {13, 13}}));
  // A supplementary character first: unit 2 is byte 4, unit 1 (inside the pair) byte 0.
  m.mark("\xF0\x9F\x98\x80z", 2, 2);
  // Each copy is five bytes long: 1 + 4 = 5 and 4 + 5 + 4 = 13.
  EXPECT_EQ(m.sels(), (std::vector<Selection>{{5, 5}, {13, 13}}));
  m.mark("\xF0\x9F\x98\x80z", 1, 1);
  EXPECT_EQ(m.sels(), (std::vector<Selection>{{1, 1}, {9, 9}}));
  m.c->UnmarkText();
  EXPECT_EQ(m.text(), "a\xF0\x9F\x98\x80zb\nc\xF0\x9F\x98\x80zd");
  // Text and selection in units: the emoji counts two; a unit inside it moves to its start.
  auto got = m.c->TextForRange({2, 5});
  EXPECT_EQ(got.Text, "\xF0\x9F\x98\x80zb");
  EXPECT_EQ(got.Actual, (TextRange{1, 5}));
  // The anchor lies after the head: byte 7 is unit 5, and the reported range is still in ascending
  // order.
  m.s.st.Select(7, 1);
  platform::TextSelection sel = m.c->Selection();
  EXPECT_EQ(sel.Range, (TextRange{1, 5}));
  EXPECT_TRUE(sel.Reversed);
  // The first line takes six units with its line break, "c" one and the emoji two, which makes 9.
  EXPECT_EQ(*m.c->IndexForPoint(m.s.ed().textX + 21, 35), 9);  // line 1 after "c" and the emoji
}

TEST(InputMethod, PlainCommitsGoToTheHostFirstAndBoundsFollowTheRows) {
  session m("hello world");
  int asked = 0;
  m.s.st.OnInput = [&](const ui::InputEvent& ev) {
    // Counts text events only, while the callback consumes every event it gets; that is why "x"
    // never reaches the buffer.
    asked += ev.Kind == ui::InputText;
    return true;
  };
  m.s.frame();
  m.c->ReplaceText(nullptr, "x");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m.text(), "hello world");
  // While composing, the host is not asked.
  m.mark("y", 1, 1);
  // Commits over the marked "y", so only "z" remains in front.
  m.c->ReplaceText(nullptr, "z");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m.text(), "zhello world");

  editor& e = m.s.ed();
  auto b = m.c->BoundsForRange({2, 2});
  ASSERT_TRUE(b.Found);
  EXPECT_EQ(b.Rect.W, 1);
  EXPECT_EQ(b.Rect.X, e.textX + 20);
  EXPECT_EQ(b.Rect.H, 30);
  b = m.c->BoundsForRange({2, 6});
  // Four characters of 10 pixels each.
  EXPECT_EQ(b.Rect.W, 40);
  EXPECT_EQ(b.Rect.X, e.textX + 20);

  // Fifty characters of 10 pixels cannot fit a width of 200, so offsets 2 and 40 fall on different
  // rows.
  session wrapped(std::string(50, 'w'));
  wrapped.s.st.SoftWrap = true;
  wrapped.s.paint(200, 300);
  auto across = wrapped.c->BoundsForRange({2, 40});
  ASSERT_TRUE(across.Found);
  EXPECT_EQ(across.Rect.W, 1);  // the end lies on another row
}

TEST(InputMethod, AReadOnlyEditorTakesNoComposition) {
  session m("abc");
  m.s.st.ReadOnly = true;
  m.s.frame();
  // Composition and commit are both turned away before any edit is built.
  m.mark("x", 1, 1);
  m.c->ReplaceText(nullptr, "y");
  EXPECT_EQ(m.text(), "abc");
}

}  // namespace
}  // namespace vexo::editor

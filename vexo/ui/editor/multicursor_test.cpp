// Multiple cursors and selection growth on a headless controller: occurrences of the
// primary selection, carets added above and below, and the ladder of selectLarger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

struct cursorFixture : testing::stateFixture {
  explicit cursorFixture(std::string text, std::string_view lang = "")
      : stateFixture(std::move(text), lang) {
    highlightAll();
  }
  void caret(int64_t at) { ed().setSels({{at, at, -1, ed().nextID++}}, revealNone); }
  // The selections in text order as start..end.
  std::vector<std::pair<int64_t, int64_t>> spans() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const sel& s : ed().sels) out.emplace_back(s.start(), s.end());
    std::sort(out.begin(), out.end());
    return out;
  }
  using spanList = std::vector<std::pair<int64_t, int64_t>>;
};

TEST(MultiCursor, SelectNextFromACaretTakesWholeWords) {
  cursorFixture f("foo bar food foo");
  editor& ed = f.ed();
  f.caret(1);
  ASSERT_TRUE(ed.run(CmdSelectNext));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{0, 3}}));
  ASSERT_TRUE(ed.run(CmdSelectNext));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{0, 3}, {13, 16}}));  // food skipped
  EXPECT_EQ(ed.primary().start(), 13);
  EXPECT_FALSE(ed.run(CmdSelectNext));
  // Selected by hand, the word inside food counts too.
  ed.setSels({{0, 3, -1, ed.nextID++}}, revealNone);
  ASSERT_TRUE(ed.run(CmdSelectNext));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{0, 3}, {8, 11}}));
  // Backwards from the first wraps to the last.
  ed.setSels({{0, 3, -1, ed.nextID++}}, revealNone);
  ASSERT_TRUE(ed.run(CmdSelectPrevious));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{0, 3}, {13, 16}}));
}

TEST(MultiCursor, SearchWrapsAndSkipsRejected) {
  struct {
    std::string text, needle;
    int64_t from;
    bool back, whole;
    int64_t want;
  } rows[] = {
      {"ab ab ab", "ab", 1, false, false, 3},
      {"ab ab ab", "ab", 7, false, false, 0},  // wraps
      {"ab ab ab", "ab", 3, true, false, 0},
      {"ab ab ab", "ab", 0, true, false, 6},   // wraps to the end
      {"abab ab", "ab", 0, false, true, 5},
      {"aaa", "aa", 0, true, false, 1},         // an occurrence may straddle the bound
      {"ab", "", 0, false, false, -1},
      {"éa a", "a", 0, false, true, 4},        // é (two bytes) is a word character
  };
  for (const auto& r : rows) {
    int64_t got = r.back ? searchBack(r.text, r.needle, r.from, r.whole, "", nullptr)
                         : searchFwd(r.text, r.needle, r.from, r.whole, "", nullptr);
    EXPECT_EQ(got, r.want) << r.text << " / " << r.needle << " from " << r.from;
  }
  EXPECT_EQ(searchFwd("ab ab", "ab", 0, false, "", [](int64_t m) { return m != 0; }), 3);
}

TEST(MultiCursor, SelectAllMatchesKeepsThePrimaryAndDoesNotScroll) {
  cursorFixture f("x = x + x2");
  editor& ed = f.ed();
  ed.setSels({{9, 9, -1, ed.nextID++}, {0, 0, -1, ed.nextID++}}, revealNone);
  ed.reveal = revealNone;
  ASSERT_TRUE(ed.run(CmdSelectAllMatches));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{0, 1}, {4, 5}}));
  EXPECT_EQ(ed.primary().start(), 0);
  EXPECT_EQ(ed.reveal, revealNone);
}

TEST(MultiCursor, AddCursorRunsAndTakesBack) {
  cursorFixture f("0123456789\n01\n0123456789\n0123456789\n0123456789");
  editor& ed = f.ed();
  ed.layout(800, 600, 1);
  f.caret(5);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(ed.run(CmdAddCursorBelow));
  const rope::Text& t = ed.view.text;
  std::vector<int64_t> cols;
  for (const sel& s : ed.sels) cols.push_back(s.head - t.LineStart(t.LineOf(s.head)));
  EXPECT_EQ(cols, (std::vector<int64_t>{5, 2, 5, 5}));  // the short line keeps the goal
  for (int i = 0; i < 3; i++) ASSERT_TRUE(ed.run(CmdAddCursorAbove));
  ASSERT_EQ(ed.sels.size(), 1u);
  EXPECT_EQ(ed.sels[0].head, 5);
  EXPECT_FALSE(ed.run(CmdAddCursorAbove));  // line 0: nothing above
  f.caret(t.Len());
  EXPECT_FALSE(ed.run(CmdAddCursorBelow));
}

TEST(MultiCursor, SelectLargerClimbsTheLadderAndSmallerWalksBack) {
  std::string text = "int a;\nf('a b', c);\nint b;";
  cursorFixture f(text, "python");
  editor& ed = f.ed();
  int64_t line = 7, caret = line + 4;  // between a and the space
  f.caret(caret);
  cursorFixture::spanList want = {
      {caret - 1, caret},         // the word
      {line + 3, line + 6},       // the string's inside
      {line + 2, line + 7},       // with its quotes
      {line + 2, line + 10},      // the inside of the parentheses
      {line + 1, line + 11},      // with the parentheses
      {line, line + 12},          // the line
      {0, static_cast<int64_t>(text.size())},
  };
  for (const auto& w : want) {
    ASSERT_TRUE(ed.run(CmdSelectLarger));
    EXPECT_EQ(f.spans(), (cursorFixture::spanList{w}));
  }
  EXPECT_FALSE(ed.run(CmdSelectLarger));  // the whole text does not grow
  for (size_t i = want.size() - 1; i-- > 0;) {
    ASSERT_TRUE(ed.run(CmdSelectSmaller));
    EXPECT_EQ(f.spans(), (cursorFixture::spanList{want[i]})) << i;
  }
  ASSERT_TRUE(ed.run(CmdSelectSmaller));
  EXPECT_EQ(f.spans(), (cursorFixture::spanList{{caret, caret}}));
  ASSERT_TRUE(ed.run(CmdSelectLarger));
  ed.run(CmdMoveRight);
  EXPECT_FALSE(ed.run(CmdSelectSmaller));
}

}  // namespace
}  // namespace vexo::editor

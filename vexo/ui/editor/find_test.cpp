// Find, replace and go to line on a headless controller: the match list in every mode, its
// upkeep through edits (equal to a rebuild), stepping, replacing, templates and the status.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vexo/ui/editor/bars.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

struct findFixture : testing::stateFixture {
  using stateFixture::stateFixture;
  finder& f() { return ed().find; }
  std::vector<findRange> matches() {
    f().search(ed());
    return f().matches;
  }
};

TEST(Find, MatchesInEveryMode) {
  struct {
    std::string text, query;
    bool caseSens, whole, regex;
    std::vector<findRange> want;
  } rows[] = {
      {"aaaa", "aa", true, false, false, {{0, 2}, {2, 4}}},
      {"Foo foo FOO", "foo", false, false, false, {{0, 3}, {4, 7}, {8, 11}}},
      {"Foo foo FOO", "foo", true, false, false, {{4, 7}}},
      {"ÉCOLE école", "école", false, false, false, {{0, 6}, {7, 13}}},  // Unicode folding
      {"É é", "e", false, false, false, {}},                              // ASCII folds ASCII only
      {"x.(x) x_ xy x", "x", true, true, false, {{0, 1}, {3, 4}, {12, 13}}},
      {"ab\nb", "^", true, false, true, {}},  // empty matches are skipped
      {"ab\ncb\nd", "b$", true, false, true, {{1, 2}, {4, 5}}},
      {"a1 b22", "[0-9]+", true, false, true, {{1, 2}, {4, 6}}},
      {"(a", "(", true, false, true, {}},  // invalid
  };
  for (const auto& r : rows) {
    findFixture x(r.text);
    x.f().query = r.query;
    x.f().caseSens = r.caseSens, x.f().wholeWord = r.whole, x.f().regex = r.regex;
    EXPECT_EQ(x.matches(), r.want) << r.text << " / " << r.query;
  }
}

TEST(Find, WordCharsOfTheLanguageCountForWholeWords) {
  findFixture x("a-b a", "css");
  x.f().query = "a";
  x.f().wholeWord = true;
  ASSERT_FALSE(x.ed().wordChars().empty());
  EXPECT_EQ(x.matches(), (std::vector<findRange>{{4, 5}}));
}

TEST(Find, InSelectionSearchesTheScopeOnly) {
  findFixture x("ab ab ab ab");
  editor& ed = x.ed();
  ed.setSels({{0, 2, -1, ed.nextID++}, {6, 11, -1, ed.nextID++}}, revealNone);
  x.f().query = "ab";
  x.f().inSelection = true;
  EXPECT_EQ(x.matches(), (std::vector<findRange>{{0, 2}, {6, 8}, {9, 11}}));
  // With nothing selected the whole text is searched.
  findFixture y("ab ab");
  y.f().query = "ab";
  y.f().inSelection = true;
  EXPECT_EQ(y.matches().size(), 2u);
}

TEST(Find, EditsKeepTheListEqualToARebuild) {
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 200; i++) text += (i % 3 ? "foo bar " : "foofoo\n");
  for (bool regex : {false, true}) {
    findFixture x(text);
    x.f().query = regex ? "fo+" : "foo";
    x.f().regex = regex;
    x.matches();
    const char* pieces[] = {"f", "oo", "\n", "", "foo", "x"};
    for (int round = 0; round < 200; round++) {
      int64_t len = x.s.Buffer->Len();
      int64_t a = std::uniform_int_distribution<int64_t>(0, len)(rng);
      int64_t b = std::min(len, a + std::uniform_int_distribution<int64_t>(0, 4)(rng));
      x.s.Buffer->Edit({Edit{a, b, pieces[rng() % 6]}});
      x.s.ensure();
      if (!regex) EXPECT_FALSE(x.f().stale);  // a plain query follows the edit
      std::vector<findRange> kept = x.matches();
      x.f().stale = true;
      ASSERT_EQ(kept, x.matches()) << "round " << round;
    }
  }
}

TEST(Find, StepWrapsAndReplaceSelectsTheNext) {
  findFixture x("a x a x a");
  editor& ed = x.ed();
  x.f().open = true;
  x.f().query = "a";
  ed.setSels({{9, 9, -1, ed.nextID++}}, revealNone);
  ASSERT_TRUE(ed.run(CmdFindNext));
  EXPECT_EQ(ed.primary().start(), 0);  // after the last: the first
  ASSERT_TRUE(ed.run(CmdFindPrevious));
  EXPECT_EQ(ed.primary().start(), 8);  // before the first: the last
  x.f().replace = "bb";
  x.f().replaceOne(ed);  // the selection is a match: replaced, the next (wrapping) selected
  EXPECT_EQ(x.s.Buffer->String(), "a x a x bb");
  EXPECT_EQ(ed.primary().start(), 0);
  EXPECT_EQ(x.f().status(l10n::Messages{}), "1 of 2");
  x.f().replaceAll(ed);
  EXPECT_EQ(x.s.Buffer->String(), "bb x bb x bb");
  ASSERT_TRUE(x.s.Buffer->Undo());  // one step
  EXPECT_EQ(x.s.Buffer->String(), "a x a x bb");
}

TEST(Find, Templates) {
  struct {
    std::string tmpl, want;
  } rows[] = {
      {"${1}_x", "key_x"}, {"$1x", ""},       {"$$1", "$1"},  {"$10", ""},
      {"${1", "${1"},      {"$k-$0", "key-key:"}, {"$", "$"}, {"a$-b", "a$-b"},
  };
  findFixture x("key: v");
  editor& ed = x.ed();
  x.f().query = "(?P<k>\\w+):";
  x.f().regex = true;
  x.f().caseSens = true;
  for (const auto& r : rows) {
    x.f().replace = r.tmpl;
    x.f().stale = true;
    x.f().search(ed);
    ASSERT_EQ(x.f().subs.size(), 1u);
    EXPECT_EQ(x.f().replacement(x.f().textForReplacing(ed), 0), r.want) << r.tmpl;
  }
  // One compiled pattern serves every replacement of a query.
  const regex::Regexp* re = x.f().pattern();
  x.f().replacement(x.f().textForReplacing(ed), 0);
  EXPECT_EQ(x.f().pattern(), re);
}

TEST(Find, StatusTexts) {
  findFixture x("a");
  l10n::Messages en;
  x.f().query = "(";
  x.f().regex = true;
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "Invalid");
  x.f().query = "b";
  x.f().regex = false;
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "No results");
  x.f().query = "";
  x.f().search(x.ed());
  EXPECT_EQ(x.f().status(en), "");
  findFixture many(std::string(finder::kMaxMatches + 10, 'z'));
  many.f().query = "z";
  many.f().regex = true;
  EXPECT_EQ(many.matches().size(), finder::kMaxMatches);
  EXPECT_EQ(many.f().status(en), "1 of 100,000+");
}

TEST(Find, GoToLineForms) {
  std::string text;
  for (int i = 1; i <= 20; i++) text += "line é" + std::to_string(i) + "\n";
  findFixture x(text);
  editor& ed = x.ed();
  int64_t line4 = ed.view.text.LineStart(4);
  ed.setSels({{line4, line4, -1, ed.nextID++}}, revealNone);  // line 5 counted from 1
  struct {
    std::string in;
    int64_t line, col;
    bool ok;
  } rows[] = {
      {"12", 11, 0, true},   {"12:5", 11, 4, true}, {"12:7", 11, 7, true},  // é is two bytes
      {"+3", 7, 0, true},    {"-3", 1, 0, true},    {"-10", 0, 0, true},
      {"0", 0, 0, true},     {"99999", 20, 0, true}, {"12:ab", 11, 0, true},
      {" 2 ", 1, 0, true},   {"abc", 0, 0, false},  {"", 0, 0, false},
      {"1:99", 0, 8, true},  // past the end: the line's length
  };
  for (const auto& r : rows) {
    ed.goTo.text = r.in;
    auto [line, col, ok] = ed.goTo.target(ed);
    EXPECT_EQ(ok, r.ok) << r.in;
    if (r.ok) EXPECT_EQ(std::make_pair(line, col), std::make_pair(r.line, r.col)) << r.in;
  }
}

void barActions(ui::Context& c, editor& ed);

TEST(Find, BarHandles) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "row " + std::to_string(i) + "\n";
  findFixture x(text);
  editor& ed = x.ed();
  ed.layout(800, 400, 1);
  bool ran = false;
  ui::Tester t([&](ui::Context& c) {
    if (!ran) ran = true, barActions(c, ed);
  }, 400, 300, ui::TesterOptions{.Text = &testing::fakeSystem()});
  t.Frame();
  EXPECT_TRUE(ran);
}

void barActions(ui::Context& c, editor& ed) {
  FindBar fb{c, ed};
  ASSERT_TRUE(ed.run(CmdFind));
  fb.Query() = "row 1";
  EXPECT_EQ(fb.Matches(), (std::pair<int64_t, int64_t>{111, 0}));
  fb.WholeWord() = true;
  EXPECT_EQ(fb.Matches().first, 1);
  fb.Next();
  EXPECT_EQ(ed.primary().start(), ed.view.text.LineStart(1));
  fb.Regexp() = true;
  fb.WholeWord() = false;
  fb.Query() = "row (";
  EXPECT_EQ(fb.Matches(), (std::pair<int64_t, int64_t>{0, -1}));
  EXPECT_TRUE(fb.Err().has_value());
  ed.view.readOnly = true;
  fb.SetReplacing(true);
  EXPECT_FALSE(fb.Replacing());
  EXPECT_FALSE(fb.CanReplace());
  ed.view.readOnly = false;
  ASSERT_TRUE(ed.run(CmdCancel));  // closes the bar, the text takes the focus
  EXPECT_FALSE(ed.find.open);
  EXPECT_TRUE(ed.refocus);

  ed.refocus = false;
  ed.setScroll(40);
  ASSERT_TRUE(ed.run(CmdGoToLine));
  GoToLineBar gb{c, ed};
  gb.Text() = "120";
  ed.previewGoTo();
  EXPECT_EQ(ed.goTo.preview, 119);
  double previewed = ed.scrollY;
  EXPECT_GT(previewed, 40);
  gb.Close();
  EXPECT_EQ(ed.scrollY, 40);  // Escape goes back
  ASSERT_TRUE(ed.run(CmdGoToLine));
  gb.Text() = "120";
  ed.previewGoTo();
  gb.Text() = "junk";
  gb.Go();  // an invalid target keeps the bar open
  EXPECT_TRUE(ed.goTo.open);
  gb.Text() = "120:3";
  gb.Go();
  EXPECT_FALSE(ed.goTo.open);
  EXPECT_EQ(ed.primary().head, ed.view.text.LineStart(119) + 2);
  EXPECT_EQ(ed.scrollY, previewed);  // Enter keeps the preview's scroll
  EXPECT_TRUE(ed.refocus);
  EXPECT_EQ(gb.Cursor(), (Pos{119, 2}));
  EXPECT_EQ(gb.LineCount(), 301);
}

}  // namespace
}  // namespace vexo::editor

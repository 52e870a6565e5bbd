// Folding on a headless controller: the ranges a fold would cover (brackets, indentation,
// import blocks), the fold commands and the carets they move out of hidden lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/state.h"
#include "vexo/ui/editor/view_fixture_test.h"
#include "vexo/ui/headless.h"

namespace vexo::editor {
namespace {

struct foldFixture : testing::stateFixture {
  explicit foldFixture(std::string text, std::string_view lang = "")
      : stateFixture(std::move(text), lang) {
    highlightAll();
  }
  void caret(int64_t line, int64_t col = 0) {
    int64_t at = ed().view.text.LineStart(line) + col;
    ed().sels = {{at, at, -1, ed().nextID++}};
  }
  std::vector<fold> folds() { return ed().folds; }
};

TEST(Folding, RangeOfAFold) {
  struct {
    std::string lang, text;
    int64_t line;
    int64_t end;  // -1: none
  } rows[] = {
      {"c", "f() {\n  x;\n}", 0, 1},                 // the closing line stays visible
      {"c", "f(\n) {\n}", 0, -1},                     // closer on the next line: nothing between
      {"c", "f(\n  a);\nb", 0, -1},                   // and no indentation rule then
      {"python", "if x:\n  a\n\n  b\nc", 0, 3},        // blank lines do not end a block
      {"c", "f() { // note\n  x;\n}", 0, 1},          // a comment is cut before the test
      {"c", "f() {\n  x;\n}", 2, -1},                 // the last line starts nothing
      {"c", "a\n  \n  b\nc", 1, -1},                  // a blank line starts nothing
      {"", "a\n\tb\n        c\nd", 0, 2},              // a tab reaches the next multiple of 4
      {"", "a {\n  b\n}", 0, 1},                      // without a language: indentation alone
  };
  for (const auto& r : rows) {
    foldFixture f(r.text, r.lang);
    auto [end, ok] = f.ed().foldEnd(r.line);
    EXPECT_EQ(ok ? end : -1, r.end) << r.lang << ": " << r.text;
  }
}

TEST(Folding, ImportBlocks) {
  struct {
    std::string lang, text;
    int64_t first, end;
  } rows[] = {
      {"go", "package m\nimport \"a\"\nimport \"b\"\nimport \"c\"\n\nfunc f() {}", 1, 3},
      {"go", "package m\nimport (\n\t\"a\"\n\t\"b\"\n)\n\nfunc f() {}", 1, 4},
      {"python", "\"\"\"doc\"\"\"\nimport os\nimport sys\nfrom a import b\n\nx = 1", 1, 3},
      {"java", "package p;\nimport a.B;\n\nimport c.D;\nclass E {}", 1, 3},
  };
  for (const auto& r : rows) {
    foldFixture f(r.text, r.lang);
    auto [end, ok] = f.ed().importsEnd(r.first);
    EXPECT_TRUE(ok) << r.text;
    EXPECT_EQ(end, r.end) << r.text;
    // Inside the block nothing starts one, but fold there finds it from its first line.
    EXPECT_FALSE(f.ed().importsEnd(r.first + 1).second) << r.text;
    f.caret(r.first + 1);
    EXPECT_TRUE(f.ed().run(CmdFold)) << r.text;
    EXPECT_EQ(f.folds(), (std::vector<fold>{{r.first, r.end}})) << r.text;
    f.ed().folds.clear();
    f.s.FoldImports();
    EXPECT_EQ(f.s.Folded(), std::vector<int64_t>{r.first}) << r.text;
  }
  // A line the pattern matches inside a string is no import.
  foldFixture s("x = \"\"\"\nimport os\n\"\"\"\n", "python");
  EXPECT_FALSE(s.ed().isImport(*s.ed().language(), 1));
}

TEST(Folding, CommandsNestAndUnfold) {
  std::string text =
      "a {\n"        // 0
      "  b {\n"      // 1
      "    c {\n"    // 2
      "      d\n"    // 3
      "    }\n"      // 4
      "  }\n"        // 5
      "  e {\n"      // 6
      "    f\n"      // 7
      "  }\n"        // 8
      "}\n";         // 9
  foldFixture f(text, "c");
  editor& ed = f.ed();
  f.caret(3);
  ASSERT_TRUE(ed.run(CmdFold));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{2, 3}}));
  // The caret was hidden: it sits at the end of the fold's first line.
  EXPECT_EQ(ed.sels[0].head, ed.view.text.LineEnd(2));
  // Folding a folded line folds the next enclosing range.
  ASSERT_TRUE(ed.run(CmdFold));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{2, 3}, {1, 4}}));
  EXPECT_EQ(ed.sels[0].head, ed.view.text.LineEnd(1));
  f.caret(3);
  ASSERT_TRUE(ed.run(CmdUnfold));
  EXPECT_TRUE(f.folds().empty());

  ASSERT_TRUE(ed.run(CmdFoldLevel2));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{1, 4}, {6, 7}}));
  ASSERT_TRUE(ed.run(CmdFoldAll));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{0, 8}, {1, 4}, {2, 3}, {6, 7}}));
  // Every range of foldRanges nests in the one before it or follows it.
  auto [ranges, levels] = ed.foldRanges();
  for (size_t i = 1; i < ranges.size(); i++) {
    for (size_t j = 0; j < i; j++) {
      bool inside = ranges[i].start > ranges[j].start && ranges[i].end <= ranges[j].end;
      bool after = ranges[i].start > ranges[j].end;
      EXPECT_TRUE(inside || after) << i << " " << j;
    }
  }
  // Toggle removes the folds that start at the line, else folds there.
  ed.toggleFoldLine(0);
  EXPECT_EQ(f.folds(), (std::vector<fold>{{1, 4}, {2, 3}, {6, 7}}));
  ed.toggleFoldLine(9);
  EXPECT_EQ(f.folds().size(), 3u);
  f.caret(2);
  ASSERT_TRUE(ed.run(CmdUnfoldRecursive));  // the widest around line 2 and all inside it
  EXPECT_EQ(f.folds(), (std::vector<fold>{{6, 7}}));
  ed.folds.clear();
  f.caret(0);
  ASSERT_TRUE(ed.run(CmdFoldRecursive));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{0, 8}, {1, 4}, {2, 3}, {6, 7}}));
}

TEST(Folding, CaretsInAFoldMergeAtItsFirstLine) {
  foldFixture f("a:\n  b\n  c\nd", "python");
  editor& ed = f.ed();
  int64_t b = ed.view.text.LineStart(1), c = ed.view.text.LineStart(2);
  ed.sels = {{b, b, -1, 0}, {c + 1, c + 1, -1, 1}};
  ed.nextID = 2;
  ed.toggleFoldLine(0);
  ASSERT_EQ(ed.sels.size(), 1u);
  EXPECT_EQ(ed.sels[0].head, 2);
  EXPECT_EQ(ed.sels[0].id, 1);
  // foldSelection folds each multi-line selection.
  ed.folds.clear();
  ed.sels = {{0, c + 1, -1, 5}};
  ASSERT_TRUE(ed.run(CmdFoldSelection));
  EXPECT_EQ(f.folds(), (std::vector<fold>{{0, 2}}));
  EXPECT_EQ(ed.sels[0].head, 2);  // the head was on a hidden line: moved up to a caret
  EXPECT_TRUE(ed.sels[0].empty());
}

}  // namespace
}  // namespace vexo::editor

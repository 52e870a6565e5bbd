/*
 * Checks how unchanged runs collapse into gaps, how rows line up in the unified and side-by-side
 * layouts, and which parts of changed lines are marked as different. The layout cases run the line
 * diff, the gaps and the rows in turn and compare the result as one string. The word cases call
 * wordDiff directly and write its ranges back into the lines as brackets. The last test goes
 * through DiffState, where ensure() has to run after an edit before wordsOf() is asked again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/difflayout_check_test.h"

namespace vexo::editor {
namespace {

using testing::layoutOf;
using testing::linesOf;

// "=o/n" an unchanged line, "-o" removed, "+n" added, "o|n" a side-by-side pair ("." for no
// line), "…k@o/n" a run of k lines collapsed from old line o and new line n.
TEST(DiffLayout, RowsOfBothLayouts) {
  // The text of each line is its own index, so a wanted row such as =7/7 can be checked against
  // the text by eye.
  const std::string ten = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";
  struct row {
    const char* name;
    std::string was, now;
    int64_t context;
    DiffLayout layout;
    std::vector<lineSpan> revealed;
    const char* want;
  };
  for (const row& r : std::vector<row>{
           {"collapsed at the start", ten, "0\n1\n2\n3\n4\n5\n6\n7\n8\nX", 2, DiffUnified, {}, "…7@0/0 =7/7 =8/8 -9 +9"},
           {"collapsed in the middle", ten, "X\n1\n2\n3\n4\n5\n6\n7\n8\nY", 2, DiffUnified, {},
            "-0 +0 =1/1 =2/2 …4@3/3 =7/7 =8/8 -9 +9"},
           {"collapsed at the end", ten, "X\n1\n2\n3\n4\n5\n6\n7\n8\n9", 2, DiffUnified, {}, "-0 +0 =1/1 =2/2 …7@3/3"},
           {"lines moved on the new side", ten, "0\n1\nA\nB\n2\n3\n4\n5\n6\n7\n8\n9", 1, DiffUnified, {},
            "=0/0 =1/1 +2 +3 =2/4 …7@3/5"},
           {"all equal", ten, ten, 3, DiffUnified, {}, "…10@0/0"},
           {"all equal, partly revealed", ten, ten, 3, DiffUnified, {{4, 5}}, "…4@0/0 =4/4 =5/5 …4@6/6"},
           {"revealed next to a change", ten, "X\n1\n2\n3\n4\n5\n6\n7\n8\n9", 0, DiffUnified, {{1, 8}},
            "-0 +0 =1/1 =2/2 =3/3 =4/4 =5/5 =6/6 =7/7 =8/8 =9/9"},
           {"all changed, unified", "a\nb", "c\nd\ne", 3, DiffUnified, {}, "-0 -1 +0 +1 +2"},
           {"all changed, side by side", "a\nb", "c\nd\ne", 3, DiffSideBySide, {}, "0|0 1|1 .|2"},
           {"side by side", ten, "X\n1\n2\n3\n4\n5\n6\n7\nY\nZ\nW", 1, DiffSideBySide, {},
            "0|0 =1/1 …5@2/2 =7/7 8|8 9|9 .|10"},
           {"a single line between changes stays", "a\nx\nb\ny", "A\nx\nB\ny", 0, DiffUnified, {},
            "-0 +0 =1/1 -2 +2 =3/3"},
           {"both empty", "", "", 3, DiffUnified, {}, ""},
           {"old empty", "", "a\nb", 3, DiffUnified, {}, "+0 +1"},
           {"new empty", "a", "", 3, DiffSideBySide, {}, "0|."},
       }) {
    EXPECT_EQ(layoutOf(linesOf(r.was), linesOf(r.now), r.context, r.layout, r.revealed), r.want) << r.name;
  }
}

TEST(DiffLayout, ExpandUnchangedCollapsesNothing) {
  EXPECT_TRUE(diffGaps({}, 5, 5, 0, true, {}).empty());
  // Without hunks the five lines form one run that touches both ends of the text, hence before and
  // after are both set.
  EXPECT_EQ(diffGaps({}, 5, 5, 0, false, {}),
            (std::vector<diffGap>{{.n = 5, .hidden = 5, .before = true, .after = true}}));
}

// Old and new lines with the changed ranges in brackets.
std::string bracketed(const std::vector<std::string>& lines, int64_t base,
                      const std::map<int64_t, std::vector<Range>>& words) {
  std::string out;
  for (size_t n = 0; n < lines.size(); n++) {
    std::string s = lines[n];
    auto it = words.find(base + static_cast<int64_t>(n));
    if (it != words.end()) {
      // Ranges are put in from the last to the first, and the end before the start, because each
      // insertion shifts the bytes behind it and would spoil offsets not yet used.
      for (auto r = it->second.rbegin(); r != it->second.rend(); ++r) {
        s.insert(static_cast<size_t>(r->End), "]");
        s.insert(static_cast<size_t>(r->Start), "[");
      }
    }
    if (n > 0) out += " / ";
    out += s;
  }
  return out;
}

TEST(DiffLayout, WordDiffs) {
  struct row {
    std::vector<std::string> was, now;
    DiffInline mode;
    const char* wantOld;
    const char* wantNew;
  };
  // The same pair, color and colour, appears in two modes: by words the whole word is marked on
  // both sides, by characters only the added u, which leaves the old side unmarked.
  for (const row& r : std::vector<row>{
           {{"int x = 1;"}, {"int y = 1;"}, DiffInlineWords, "int [x] = 1;", "int [y] = 1;"},
           {{"a b c"}, {"a x y"}, DiffInlineWords, "a [b c]", "a [x y]"},
           {{"call(first, second)"}, {"call(first)"}, DiffInlineWords, "call(first[, second])", "call(first)"},
           {{"color"}, {"colour"}, DiffInlineWords, "[color]", "[colour]"},
           {{"color"}, {"colour"}, DiffInlineChars, "color", "colo[u]r"},
           {{"foo(a)", "bar"}, {"foo(b)", "baz"}, DiffInlineWords, "foo([a]) / [bar]", "foo([b]) / [baz]"},
           {{"  x"}, {"    x"}, DiffInlineWords, "[  ]x", "[    ]x"},
           {{"héllo wörld"}, {"héllo world"}, DiffInlineWords, "héllo [wörld]", "héllo [world]"},
           {{"int x = 1;"}, {"int y = 1;"}, DiffInlineNone, "int x = 1;", "int y = 1;"},
       }) {
    // The bases 10 and 20 differ from each other and from 0, so results keyed by an index within
    // the hunk, or by the other side's line, would not be found by bracketed().
    hunkWords w = wordDiff(r.was, r.now, 10, 20, r.mode);
    EXPECT_EQ(bracketed(r.was, 10, w.oldWords), r.wantOld) << r.wantOld;
    EXPECT_EQ(bracketed(r.now, 20, w.newWords), r.wantNew) << r.wantNew;
  }
  // A side without lines has nothing to compare with.
  hunkWords w = wordDiff({}, {"new"}, 0, 0, DiffInlineWords);
  EXPECT_TRUE(w.oldWords.empty() && w.newWords.empty());
}

TEST(DiffLayout, WordsOfTheStateFollowTheHunks) {
  DiffState d;
  d.Old = NewBuffer("keep\nint x = 1;\nkeep");
  d.New = NewBuffer("keep\nint y = 1;\nkeep");
  d.ensure();
  EXPECT_EQ(d.wordsOf(true, 1), (std::vector<Range>{{4, 5}}));
  EXPECT_EQ(d.wordsOf(false, 1), (std::vector<Range>{{4, 5}}));
  EXPECT_TRUE(d.wordsOf(false, 0).empty());
  d.New->Edit({{5, 15, "int yy = 2;"}});
  d.ensure();
  // Offsets count from the start of the line: yy covers 4 to 6 and the digit 9 to 10.
  EXPECT_EQ(d.wordsOf(false, 1), (std::vector<Range>{{4, 6}, {9, 10}}));
  d.Inline = DiffInlineNone;
  // The mode takes effect at the query, with no ensure() in between.
  EXPECT_TRUE(d.wordsOf(false, 1).empty());
}

}  // namespace
}  // namespace vexo::editor

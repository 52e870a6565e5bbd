/*
 * Feeds patches to readPatch and to the state that shows them, and checks texts, hunks, line
 * numbers and the place of headers. The two-file patch above all shows how chunks are joined into
 * one old and one new text, with the chunk starts mapping a joined line back to its line in its
 * own file. Those lines count from 0, while the numbers a side shows count from 1. Refused patches
 * are checked for their exact message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

// Two files: a changed line and an added one in one, a new file of two lines.
const char* const kTwoFiles =
    "A commit message is not shown.\n"
    "diff --git a/src/one.c b/src/one.c\n"
    "index 123..456 100644\n"
    "--- a/src/one.c\n"
    "+++ b/src/one.c\n"
    "@@ -1,3 +1,3 @@ int main()\n"
    " a\n"
    "-b\n"
    "+B\n"
    " c\n"
    "@@ -10,2 +10,3 @@\n"
    " j\n"
    "+k\n"
    "\n"  // a blank context line that lost its space
    "diff --git a/two.txt b/two.txt\n"
    "new file mode 100644\n"
    "--- /dev/null\n"
    "+++ b/two.txt\n"
    "@@ -0,0 +1,2 @@\n"
    "+x\n"
    "+y\n"
    "\\ No newline at end of file\n";

// Puts a carriage return before each newline. readPatch strips one from the end of a line, so both
// forms of the patch must meet the same expectations.
std::string crlf(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(DiffPatch, ReadsTheChunksOfEveryFile) {
  for (const std::string& patch : {std::string(kTwoFiles), crlf(kTwoFiles)}) {
    base::Result<diffPartial> r = readPatch(patch);
    ASSERT_TRUE(r) << r.error().Message();
    const diffPartial& p = *r;
    EXPECT_EQ(p.old->String(), "a\nb\nc\nj\n");
    EXPECT_EQ(p.now->String(), "a\nB\nc\nj\nk\n\nx\ny");
    // The first chunk gives three old lines, the second two and the third none, so the third
    // starts at 5, just past the last old line.
    EXPECT_EQ(p.oldStarts, (std::vector<int64_t>{0, 3, 5}));
    EXPECT_EQ(p.newStarts, (std::vector<int64_t>{0, 3, 6}));
    EXPECT_EQ(p.oldFile, (std::vector<int64_t>{0, 9, 0}));
    EXPECT_EQ(p.newFile, (std::vector<int64_t>{0, 9, 0}));
    EXPECT_EQ(p.skipped, (std::vector<int64_t>{0, 6, 0}));
    EXPECT_EQ(p.headers, (std::vector<std::string>{"src/one.c  @@ -1,3 +1,3 @@ int main()", "@@ -10,2 +10,3 @@",
                                                   "two.txt  @@ -0,0 +1,2 @@"}));
    EXPECT_EQ(p.hunks, (std::vector<diff::Hunk>{{1, 2, 1, 2}, {4, 4, 4, 5}, {5, 5, 6, 8}}));
    // Lines are numbered by their place in the files.
    std::vector<int64_t> oldNumbers, newNumbers;
    for (int64_t n = 0; n < 5; n++) oldNumbers.push_back(patchLine(p.oldStarts, p.oldFile, n));
    for (int64_t n = 0; n < 8; n++) newNumbers.push_back(patchLine(p.newStarts, p.newFile, n));
    EXPECT_EQ(oldNumbers, (std::vector<int64_t>{0, 1, 2, 9, 10}));
    EXPECT_EQ(newNumbers, (std::vector<int64_t>{0, 1, 2, 9, 10, 11, 0, 1}));
  }
}

TEST(DiffPatch, RefusesWhatItCannotRead) {
  struct row {
    const char* name;
    std::string patch;
    const char* want;
  };
  // Messages count the patch's lines from 1. The number 2147483647 is accepted by itself, but with
  // its count of 5 the range passes the limit of 2^31. Where the counts promise more, 3 old and 3
  // new lines shrink to 1 and 1 after a, b and c. The binary row gives its length because the text
  // begins with a zero byte; its 19 bytes stop before the final newline, and the last line is read
  // all the same.
  for (const row& r : std::vector<row>{
           {"empty", "", "editor: patch: no hunks"},
           {"prose only", "Fix the build.\n\n--- a\n+++ b\n", "editor: patch: no hunks"},
           {"no closing @@", "@@ -1,2 +1,2\n", "editor: patch: line 1: malformed hunk header"},
           {"no number", "--- a\n+++ b\n@@ -x,2 +1,2 @@\n", "editor: patch: line 3: malformed hunk header"},
           {"a negative count", "@@ -1,-2 +1,2 @@\n", "editor: patch: line 1: malformed hunk header"},
           {"a number of 20 digits", "@@ -99999999999999999999,1 +1,1 @@\n", "editor: patch: line 1: malformed hunk header"},
           {"past the largest line", "@@ -2147483647,5 +1,1 @@\n-a\n", "editor: patch: line 1: line number out of range"},
           {"no lines", "@@ -1,0 +1,0 @@\n", "editor: patch: line 1: a hunk of no lines"},
           {"counts that promise more", "@@ -1,3 +1,3 @@\n a\n-b\n+c\n",
            "editor: patch: line 4: the patch ends 1 old and 1 new lines short of the last hunk header"},
           {"counts that promise less", "@@ -1 +1 @@\n-a\n-b\n+c\n",
            "editor: patch: line 3: more old lines than the hunk header says"},
           {"context past the old count", "@@ -1,1 +1,2 @@\n-a\n+b\n c\n",
            "editor: patch: line 4: a context line, but the hunk's old lines are complete"},
           {"junk inside a hunk", "@@ -1,2 +1,2 @@\n a\nxyz\n b\n",
            "editor: patch: line 3: the hunk ends 1 old and 1 new lines short of its header"},
           {"binary junk", std::string("\x00\xff@@\n@@ -1 +1 @@\n\xff\x00\n", 19),
            "editor: patch: line 3: the hunk ends 1 old and 1 new lines short of its header"},
       }) {
    base::Result<diffPartial> p = readPatch(r.patch);
    ASSERT_FALSE(p) << r.name;
    EXPECT_EQ(p.error().Message(), r.want) << r.name;
  }
  // A side of one empty line is an empty text: the hunks change nothing there.
  base::Result<diffPartial> blank = readPatch("@@ -3 +2,0 @@\n-\n");
  ASSERT_TRUE(blank) << blank.error().Message();
  EXPECT_EQ(blank->old->String(), "");
  // The one removed line is empty, so its old range 0 to 1 becomes 0 to 0, and a hunk that is
  // empty on both sides is dropped.
  EXPECT_TRUE(blank->hunks.empty());
  blank = readPatch("@@ -3,2 +2 @@\n-\n-\n+\n");
  ASSERT_TRUE(blank) << blank.error().Message();
  // Two empty old lines are a text of one newline and stay, while the single empty new line counts
  // as none: its range 0 to 1 becomes 0 to 0.
  EXPECT_EQ(blank->hunks, (std::vector<diff::Hunk>{{0, 2, 0, 0}}));
  // Bytes that are not UTF-8 are kept in the texts and replaced in the header.
  base::Result<diffPartial> p = readPatch("@@ -1 +1 @@ \xff\x01x\n-\xfe\n+" + std::string(1, '\0') + "\n");
  ASSERT_TRUE(p) << p.error().Message();
  EXPECT_EQ(p->old->String(), "\xfe");
  EXPECT_EQ(p->now->String(), std::string(1, '\0'));
  EXPECT_EQ(p->headers[0], "@@ -1 +1 @@ \uFFFD x");
}

TEST(DiffPatch, TheStateShowsAPatchUntilItsTextsAreReplaced) {
  DiffState d;
  d.Old = NewBuffer("keep");
  d.New = NewBuffer("mine");
  std::shared_ptr<Buffer> was = d.Old, now = d.New;
  // A bad patch changes nothing.
  ASSERT_FALSE(d.SetPatch("@@ -1,2 +1,2 @@\n a\n"));
  // SetPatch reads the whole patch before it assigns anything, so a failure leaves the very same
  // buffers in place.
  EXPECT_EQ(d.Old, was);
  EXPECT_EQ(d.New, now);
  EXPECT_FALSE(d.partial);
  ASSERT_TRUE(d.SetPatch(kTwoFiles));
  EXPECT_EQ(d.New->String(), "a\nB\nc\nj\nk\n\nx\ny");
  EXPECT_EQ(d.Stats(), (DiffStats{.Hunks = 3, .Added = 4, .Removed = 1}));
  d.sideOptions(0);
  d.sideOptions(1);
  EXPECT_EQ(d.sides[0].number(4), 11);
  EXPECT_EQ(d.sides[1].number(6), 1);
  // Keeping a hunk edits the patch's old text, as any other.
  d.Accept(0);
  d.ensure();
  EXPECT_EQ(d.Old->String(), "a\nB\nc\nj\n");
  EXPECT_EQ(d.Stats().Hunks, 2);
  // Reverting the added "k" takes a line from the new text: the next file's lines keep their
  // numbers.
  d.Revert(0);
  d.ensure();
  EXPECT_EQ(d.New->String(), "a\nB\nc\nj\n\nx\ny");
  EXPECT_EQ(d.partial->newStarts, (std::vector<int64_t>{0, 3, 5}));
  EXPECT_EQ(d.sides[1].number(5), 1);
  EXPECT_EQ(d.sides[1].number(4), 11);
  ASSERT_TRUE(d.partial);
  d.New = NewBuffer("other");
  // Once New is another buffer than the patch's, ensure drops the partial, and lines are numbered
  // by their place in the text.
  d.ensure();
  EXPECT_FALSE(d.partial);
  EXPECT_EQ(d.sides[1].number(0), 1);
}

TEST(DiffPatch, GuttersHaveRoomForTheLargestNumber) {
  DiffState d;
  ASSERT_TRUE(d.SetPatch("@@ -12340,2 +99,2 @@\n a\n-b\n+c\n"));
  EXPECT_EQ(d.sideOptions(0).minDigits, 5);  // 12341
  EXPECT_EQ(d.sideOptions(1).minDigits, 3);
  // Unified, the new side also numbers the removed old lines.
  d.Old = NewBuffer(std::string(1500, '\n'));
  d.New = NewBuffer("a");
  d.ensure();
  // One new line needs a single digit, so 3 is a least width here. The 1,501 old lines widen this
  // side only when the layout is unified.
  EXPECT_EQ(d.sideOptions(1).minDigits, 3);
  d.Layout = DiffUnified;
  EXPECT_EQ(d.sideOptions(1).minDigits, 4);
}

TEST(DiffPatch, HeadersStandAboveTheirChunks) {
  for (DiffLayout layout : {DiffSideBySide, DiffUnified}) {
    DiffState d;
    d.Layout = layout;
    d.Font = ui::Font{.Family = "mono", .Size = 20};
    for (State& st : d.eds) st.controller().view.sys = &testing::fakeSystem();
    ASSERT_TRUE(d.SetPatch(kTwoFiles));
    std::vector<std::pair<std::string, float>> seen;
    d.RenderSeparator = [&](ui::Context& c, ui::Element e, DiffSeparator& s) {
      seen.emplace_back(s.Header + " | " + std::to_string(s.Lines), e.Bounds().Y);
      DefaultSeparator(c, e, s);
    };
    ui::Tester t([&](ui::Context& c) { DiffView(c, d).Size(800, 600); }, 800, 600,
                 ui::TesterOptions{.Text = &testing::fakeSystem()});
    t.Frame();
    t.Frame();
    // The callback appends in each frame, so the list is cleared to hold the headers of the third
    // frame alone.
    seen.clear();
    t.Frame();
    editor& en = d.eds[1].controller();
    // Side by side: header, a|a b|B c|c, header, j|j .|k l|l, header, .|x .|y: rows of 30 px.
    // Unified: header, a −b +B c, header, j +k l, header, +x +y.
    std::vector<std::pair<std::string, float>> want =
        layout == DiffSideBySide
            ? std::vector<std::pair<std::string, float>>{{"src/one.c  @@ -1,3 +1,3 @@ int main() | 0", 0},
                                                         {"@@ -10,2 +10,3 @@ | 6", 120},
                                                         {"two.txt  @@ -0,0 +1,2 @@ | 0", 240}}
            : std::vector<std::pair<std::string, float>>{{"src/one.c  @@ -1,3 +1,3 @@ int main() | 0", 0},
                                                         {"@@ -10,2 +10,3 @@ | 6", 150},
                                                         {"two.txt  @@ -0,0 +1,2 @@ | 0", 270}};
    if (layout == DiffSideBySide) {
      // Both editors draw all three headers, and the two sets must have equal heights for the
      // sides to stay level.
      ASSERT_EQ(seen.size(), 6u);
      EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 3), want);
      EXPECT_EQ(std::vector(seen.begin() + 3, seen.end()), want);
    } else {
      EXPECT_EQ(seen, want);
    }
    EXPECT_EQ(en.view.heights.geometry(6).textTop, layout == DiffSideBySide ? 270 : 300);
  }
}

}  // namespace
}  // namespace vexo::editor

// The incremental re-parse: what a change re-parses, what it takes over, and what streaming
// holds back. The property test (incremental_posix_test.cpp) checks the results against fresh
// parses; these check the cost side through inline revisions.
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"

namespace vexo::ui::markdown::parser {
namespace {

// Each block's revision, a table's followed by its cells'.
std::vector<uint32_t> revisions(Document& d) {
  std::vector<uint32_t> out;
  for (int64_t i = 1; i < d.Len(); i++) {
    d.Inlines(i);
    out.push_back(d.Block(i).Revision());
    if (d.Block(i).Kind != KindTable) continue;
    for (const TableRow& r : d.Rows(i))
      for (int64_t c = r.First; c < r.Last; c++) {
        d.Inlines(c);
        out.push_back(d.Cell(c).Revision);
      }
  }
  return out;
}

TEST(IncrementalTest, AppendReparsesOnlyTheLastParagraph) {
  auto d = Document::New(0);
  d->Set("one\n\ntwo\n\nthree");
  const auto before = revisions(*d);
  d->Append("s");
  const auto after = revisions(*d);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_NE(after[2], before[2]);
  EXPECT_EQ(d->HTML(), "<p>one</p>\n<p>two</p>\n<p>threes</p>\n");
}

// The new parse rejoins the old one at the first line after the change: both remaining
// paragraphs are taken over, shifted.
TEST(IncrementalTest, DeletingTheFirstParagraphTakesOverTheRest) {
  auto d = Document::New(0);
  d->Set("aa\n\nbb\n\ncc");
  const auto before = revisions(*d);
  d->Edit(0, 4, "");
  ASSERT_EQ(d->Source(), "bb\n\ncc");
  const auto after = revisions(*d);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[1]);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_EQ(d->Block(1).Start, 0);
  EXPECT_EQ(d->Block(2).Start, 4);
  EXPECT_EQ(d->Inlines(2)[0].Start, 4);
  d->Append("d");
  const auto typed = revisions(*d);
  EXPECT_EQ(typed[0], after[0]);
  EXPECT_NE(typed[1], after[1]);
  d->Edit(1, 2, "");  // in the first block: nothing before it to take back
  EXPECT_NE(revisions(*d)[0], typed[0]);
  EXPECT_EQ(revisions(*d)[1], typed[1]);
}

TEST(IncrementalTest, InsertInTheMiddleReparsesOneParagraph) {
  std::string text;
  for (int i = 0; i < 10; i++) text += "para " + std::to_string(i) + " *x*\n\n";
  auto d = Document::New(0);
  d->Set(text);
  const auto before = revisions(*d);
  std::vector<int64_t> starts;
  for (int64_t i = 1; i < d->Len(); i++) starts.push_back(d->Block(i).Start);
  const auto at = static_cast<int64_t>(text.find("para 5") + 4);
  d->Edit(at, at, "!");
  const auto after = revisions(*d);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); i++) {
    if (i == 5) EXPECT_NE(after[i], before[i]);
    else EXPECT_EQ(after[i], before[i]) << "paragraph " << i;
    EXPECT_EQ(d->Block(static_cast<int64_t>(i) + 1).Start, starts[i] + (i > 5 ? 1 : 0)) << i;
  }
  EXPECT_EQ(d->Inlines(7)[1].Start, starts[6] + 1 + 7);  // the emphasis of a shifted block
}

TEST(IncrementalTest, ABlankLineTurnedIntoTextMerges) {
  auto d = Document::New(0);
  d->Set("a\n\nb\n\nc");
  const auto before = revisions(*d);
  d->Edit(2, 2, "x");
  EXPECT_EQ(d->HTML(), "<p>a\nx\nb</p>\n<p>c</p>\n");
  const auto after = revisions(*d);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1], before[2]);
}

TEST(IncrementalTest, DefinitionsInvalidateTheirUsers) {
  auto d = Document::New(0);
  d->Set("[foo]\n\n[bar]\n\nplain");
  auto before = revisions(*d);
  d->Append("\n\n[foo]: /u");
  auto after = revisions(*d);
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(d->HTML(), "<p><a href=\"/u\">foo</a></p>\n<p>[bar]</p>\n<p>plain</p>\n");

  before = after;
  const auto at = static_cast<int64_t>(d->Source().find("/u"));
  d->Edit(at, at + 2, "/v");
  after = revisions(*d);
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);

  before = after;
  d->Append("\n\nmore");  // the definition is parsed again, unchanged
  after = revisions(*d);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
}

// An open paragraph that began before the point an append goes on from becomes a definition
// only with the appended text: its users are parsed again (found by the edit fuzzer).
TEST(IncrementalTest, AnOpenParagraphBecomingADefinitionInvalidatesItsUsers) {
  auto d = Document::New(0);
  d->Set("[a]\n\n[a]:\n");
  EXPECT_EQ(d->HTML(), "<p>[a]</p>\n<p>[a]:</p>\n");
  d->Append("/u\n\nx");
  EXPECT_EQ(d->HTML(), "<p><a href=\"/u\">a</a></p>\n<p>x</p>\n");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
}

// A byte order mark is skipped only at the start of the text (found by the edit fuzzer).
TEST(IncrementalTest, ABlockMovedToOrFromTheStartIsParsedAgain) {
  auto d = Document::New(0);
  d->Set("\xEF\xBB\xBFro\n\nx");
  d->Edit(0, 0, "a\n\n");
  EXPECT_EQ(d->HTML(), "<p>a</p>\n<p>\xEF\xBB\xBFro</p>\n<p>x</p>\n");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
  d->Edit(0, 3, "");
  EXPECT_EQ(d->HTML(), "<p>ro</p>\n<p>x</p>\n");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
}

TEST(IncrementalTest, RemovingAFootnoteInvalidatesItsReferences) {
  auto d = Document::New(ExtFootnotes);
  d->Set("see[^n]\n\nother\n\n[^n]: note");
  const auto before = revisions(*d);
  EXPECT_NE(d->HTML().find("footnote"), std::string::npos);
  d->Edit(static_cast<int64_t>(d->Source().find("[^n]:")), static_cast<int64_t>(d->Source().size()) - 1, "");
  const auto after = revisions(*d);
  EXPECT_NE(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(PlainText(d->Inlines(1)), "see[^n]");
}

TEST(IncrementalTest, StreamingHoldsBackWhatMayStillChange) {
  const struct {
    std::string_view text, shown;
  } cases[] = {
      {"a\n- ", "<p>a</p>\n"},
      {"a\n-x", "<p>a\n-x</p>\n"},
      {"a\n1.", "<p>a</p>\n"},
      {"a\n```", "<p>a</p>\n"},
      {"a \xE2\x82", "<p>a</p>\n"},
      {"a \xE2\x82\xAC", "<p>a \xE2\x82\xAC</p>\n"},
      {"a\n| x | y |", "<p>a</p>\n"},
      {"a\n| x | y |\n| - | - |", "<p>a</p>\n<table>\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n</tr>\n</thead>\n</table>\n"},
      {"a\n| x | y |\n| - | - |\n|", "<p>a</p>\n<table>\n<thead>\n<tr>\n<th>x</th>\n<th>y</th>\n</tr>\n</thead>\n</table>\n"},
  };
  for (const auto& c : cases) {
    auto d = Document::New(ExtTables);
    d->SetStreaming(true);
    d->Set(c.text);
    EXPECT_EQ(d->HTML(), c.shown) << c.text;
  }
}

TEST(IncrementalTest, AnEditAfterASplitTableRestartsAtTheParagraph) {
  auto d = Document::New(ExtTables);
  d->Set("intro\n| a |\n| - |\n| 1 |\n\nafter");
  const auto at = static_cast<int64_t>(d->Source().find("after"));
  d->Edit(at, at, "x");
  EXPECT_EQ(d->HTML(),
            "<p>intro</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n"
            "</tbody>\n</table>\n<p>xafter</p>\n");
  d->Set("intro\n| a |\n| - |\n| 1 |");
  d->Append(" |\n| 2 |");
  EXPECT_NE(d->HTML().find("<td>2</td>"), std::string::npos);
}

// Rows live beside the blocks: a table taken over after an edit keeps its rows, moved with it.
TEST(IncrementalTest, AnEditBeforeATableTakesItsRowsOver) {
  auto d = Document::New(ExtTables);
  d->Set("| t |\n| - |\n| 0 |\n\nintro\n\n| a | b |\n| - | - |\n| 1 |\n| 2 | 3 |\n\nafter");
  const auto before = revisions(*d);
  const auto intro = static_cast<int64_t>(d->Source().find("intro"));
  d->Edit(intro, intro, "more ");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
  auto after = revisions(*d);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after[3], before[3]);  // the paragraph edited; every cell's list is kept
  after[3] = before[3];
  EXPECT_EQ(after, before);
  d->Edit(0, 0, "x\n\n");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
  // An edit inside the table parses it again: the cells it left as they were take their lists
  // back, the edited one has a new one.
  const auto table = revisions(*d);
  const auto three = static_cast<int64_t>(d->Source().find("3 |"));
  d->Edit(three, three + 1, "4");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
  auto edited = revisions(*d);
  ASSERT_EQ(edited.size(), table.size());
  const size_t cellOfThree = edited.size() - 2;  // then the paragraph after the table
  EXPECT_NE(edited[cellOfThree], table[cellOfThree]);
  edited[cellOfThree] = table[cellOfThree];
  EXPECT_EQ(edited, table);
  d->Edit(static_cast<int64_t>(d->Source().find("| 2")), static_cast<int64_t>(d->Source().find("after")), "");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
}

TEST(IncrementalTest, AClosingFenceEndsItsParent) {
  auto d = Document::New(0);
  d->Set("```\nx\n```\n");
  EXPECT_EQ(d->Block(1).End, 9);
  EXPECT_EQ(d->Block(0).End, 9);
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

namespace vexo::ui::markdown::parser {
namespace {

// An edit rejoins the old parse right after a setext heading; streaming then hides the line
// that closed the heading, which must show as still open.
TEST(IncrementalTest, RejoiningAfterAnOpenHeadingKeepsItsRestart) {
  auto d = Document::New(0);
  d->Set("`hi`lo`\n\n\n`");
  d->Edit(8, 9, "- ");
  ASSERT_EQ(d->Source(), "`hi`lo`\n- \n`");
  ASSERT_EQ(d->Block(1).Kind, KindHeading);
  EXPECT_FALSE(d->Block(1).Open);
  d->SetStreaming(true);
  EXPECT_TRUE(d->Block(1).Open);
  EXPECT_EQ(d->Len(), 2);
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

namespace vexo::ui::markdown::parser {
namespace {

// The changed line belongs to a table split off the paragraph before it: the edit re-parses
// from the block before that pair, whose table the new line continues.
TEST(IncrementalTest, AnEditAfterASplitTableSeesTheTableBefore) {
  auto d = Document::New(ExtTables);
  d->Set("p\n|\na\n-|\n|\nq\n|x\n-|\nend");
  ASSERT_EQ(d->Block(2).Kind, KindTable);
  ASSERT_EQ(d->Block(d->Block(2).Next).Kind, KindParagraph);  // the lone "|" ends the first table
  const auto at = static_cast<int64_t>(d->Source().find("|\nq")) + 1;
  d->Edit(at, at + 2, "y");
  EXPECT_EQ(check::DiffFromFresh(*d), "");
}

// A change of definitions reaches the lists that asked for their labels: one label in a long
// document or many, "^" labels being both links' and footnotes', and a footnote appended where
// an open paragraph of definitions was (it takes that paragraph's place in the array).
TEST(IncrementalTest, DefinitionChangesReachTheListsThatAskedForThem) {
  std::string text;
  for (int i = 0; i < 64; i++) text += "[a] [^b] [^c][] x\n\n";
  std::string many;
  for (int i = 0; i < 40; i++) many += "[l" + std::to_string(i) + "]: /" + std::to_string(i) + "\n";
  const struct {
    std::string_view name;
    std::string_view append;  // empty: an edit takes the appended text away again
  } steps[] = {
      {"one link", "[a]: /u\n"},
      {"one footnote", "[^b]: note\n"},
      {"a link named like a footnote", "[^c]: /v\n"},
      {"many links", many},
      {"all taken away", ""},
  };
  for (const Extensions ext : {Extensions{0}, ExtFootnotes}) {
    auto d = Document::New(ext);
    d->Set(text);
    ASSERT_EQ(check::DiffFromFresh(*d), "");
    for (const auto& step : steps) {
      SCOPED_TRACE(step.name);
      if (step.append.empty()) d->Edit(static_cast<int64_t>(text.size()), static_cast<int64_t>(d->Source().size()), "");
      else d->Append(step.append);
      EXPECT_EQ(check::DiffFromFresh(*d), "") << "ext " << ext;
    }
  }
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

/*
 * Checks the Markdown scanners on short literals by comparing their return values. Many of them
 * take a text and a byte offset and return the length matched, or 0 for no match, while the setext
 * and HTML block scanners return a level or kind. The raw HTML scanner also takes a memo that
 * carries a failed search over to later calls.
 */
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {
namespace {

TEST(ScanTest, BlockOpeners) {
  EXPECT_EQ(scanATXStart("#", 0), 1);
  EXPECT_EQ(scanATXStart("###", 0), 3);
  // Blanks after the hashes count: two hashes plus space, tab and space make 5.
  EXPECT_EQ(scanATXStart("## \t x", 0), 5);
  EXPECT_EQ(scanATXStart("#a", 0), 0);
  EXPECT_EQ(scanATXStart("####### a", 0), 0);
  EXPECT_EQ(scanOpenFence("```go", 0), 3);
  EXPECT_EQ(scanOpenFence("```go`", 0), 0);
  EXPECT_EQ(scanOpenFence("~~~a~b", 0), 3);
  EXPECT_EQ(scanOpenFence("``", 0), 0);
  EXPECT_EQ(scanCloseFence("````  ", 0), 4);
  EXPECT_EQ(scanCloseFence("``` a", 0), 0);
  EXPECT_EQ(scanSetextLine("=== ", 0), 1);
  EXPECT_EQ(scanSetextLine("-", 0), 2);
  EXPECT_EQ(scanSetextLine("--- a", 0), 0);
  EXPECT_EQ(scanFootnoteDef("[^x]: text", 0), 6);
  EXPECT_EQ(scanFootnoteDef("[^a b]: text", 0), 0);
  EXPECT_EQ(scanFootnoteDef("[^]: text", 0), 0);
  EXPECT_EQ(scanFootnoteDef("[^x] text", 0), 0);
}

TEST(ScanTest, HTMLBlockStarts) {
  struct Case {
    std::string_view line;
    int kind;
  } cases[] = {
      {"<SCRIPT>", 1}, {"<scripts>", 0}, {"<!-- -->", 2}, {"<?php", 3}, {"<!DOCTYPE", 4},
      {"<![CDATA[", 5}, {"<![cdata[", 0}, {"<DIV>", 6}, {"<div/>", 6}, {"</td>", 6},
      {"<hr", 6}, {"<divx>", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scanHTMLBlockStart(c.line, 0), c.kind) << c.line;
  // Kind 7 asks for a complete tag with nothing but blanks after it, so trailing text or an
  // unclosed tag gives 0.
  EXPECT_EQ(scanHTMLBlockStart7("<a href='x'>  ", 0), 7);
  EXPECT_EQ(scanHTMLBlockStart7("<a> text", 0), 0);
  EXPECT_EQ(scanHTMLBlockStart7("</pre>", 0), 7);
  EXPECT_EQ(scanHTMLBlockStart7("<pre/>", 0), 0);
  EXPECT_EQ(scanHTMLBlockStart7("<a", 0), 0);
}

TEST(ScanTest, RawHTMLTags) {
  HTMLMemo memo;
  EXPECT_EQ(scanHTMLTag("<!-->", 0, memo), 5);
  EXPECT_EQ(scanHTMLTag("<!--->", 0, memo), 6);
  // The > inside the quoted value does not close the tag, so all 13 bytes match.
  EXPECT_EQ(scanHTMLTag("<a title='>'>", 0, memo), 13);
  EXPECT_EQ(scanHTMLTag("<a b c>", 0, memo), 7);
  EXPECT_EQ(scanHTMLTag("<a b=>", 0, memo), 0);
  EXPECT_EQ(scanHTMLTag("<a\nb>", 0, memo), 5);
}

TEST(ScanTest, MemoSearchesOnce) {
  std::string s;
  for (int i = 0; i < 1000; i++) s += "<?";
  HTMLMemo memo;
  EXPECT_EQ(scanHTMLTag(s, 0, memo), 0);
  // The failed search began at byte 2, just after the first opener, and the memo keeps that start.
  EXPECT_EQ(memo.pi, 2);
  // Every later opener lies past the failed start: no search at all.
  for (int i = 1; i < 1000; i++) ASSERT_EQ(scanHTMLTag(s, 2 * i, memo), 0);
  EXPECT_EQ(memo.pi, 2);
}

TEST(ScanTest, Entities) {
  struct Case {
    std::string_view in;
    int64_t n;
    std::string_view out;
  } cases[] = {
      {"&amp;", 5, "&"}, {"&AMP;", 5, "&"}, {"&Amp;", 0, ""}, {"&semi;", 6, ";"}, {"&amp", 0, ""},
      {"&notin;", 7, "\xE2\x88\x89"}, {"&notit;", 0, ""}, {"&#35;", 5, "#"}, {"&#X41;", 6, "A"},
      {"&#0;", 4, "\xEF\xBF\xBD"}, {"&#xD800;", 8, "\xEF\xBF\xBD"}, {"&#9999999;", 10, "\xEF\xBF\xBD"},
      {"&#99999999;", 0, ""}, {"&#x;", 0, ""},
  };
  // Zero, a surrogate and a seven-digit number past the Unicode range are consumed and give
  // U+FFFD, but eight digits are no match.
  for (const Case& c : cases) {
    auto [n, text] = Entity(c.in);
    EXPECT_EQ(n, c.n) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
  // Names are scanned for at most 33 bytes.
  EXPECT_EQ(Entity("&" + std::string(40, 'a') + ";").first, 0);
}

TEST(ScanTest, Unescape) {
  EXPECT_EQ(unescapeString("\\*"), "*");
  EXPECT_EQ(unescapeString("\\a"), "\\a");
  EXPECT_EQ(unescapeString("\\&amp;"), "&amp;");
  // Offset 2 in the literal is the b, which sits at source offset 3 because the backslash takes a
  // byte.
  EXPECT_EQ(literalToSource("a\\*b", "a*b", 2), 3);
  EXPECT_EQ(literalToSource("&amp;x", "&x", 1), 5);
}

TEST(ScanTest, TableRows) {
  auto cells = splitRow("| a | b \\| c |");
  ASSERT_EQ(cells.size(), 2u);
  // The range is trimmed of blanks but keeps the backslash, and the escaped pipe does not split
  // the cell.
  EXPECT_EQ(std::string_view("| a | b \\| c |").substr(cells[1].start, cells[1].end - cells[1].start), "b \\| c");
  cells = splitRow("a||b");
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[1].start, cells[1].end);
  EXPECT_TRUE(splitRow("|").empty());

  auto [aligns, ok] = scanDelimiterRow("| :-- | --: | :-: | --- |");
  ASSERT_TRUE(ok);
  EXPECT_EQ(aligns, (std::vector<Align>{AlignLeft, AlignRight, AlignCenter, AlignNone}));
  EXPECT_EQ(scanDelimiterRow("---").first.size(), 1u);
  for (std::string_view bad : {":", "::", "|--||--|", ""}) EXPECT_FALSE(scanDelimiterRow(bad).second) << bad;
}

}  // namespace
}  // namespace vexo::ui::markdown::parser::detail

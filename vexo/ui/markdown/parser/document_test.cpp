/*
 * Feeds Markdown to Document through Set, Append and Edit, then compares what comes back: block
 * records, code lines, inline text, source positions and HTML. Most tests go through two small
 * helpers, one handing over the parsed document and one only its HTML. DocAccess serves where a
 * test needs the parser's own state, such as a block's joined content, its source map or the
 * capacity of its arrays. Blocks are addressed by index with the root at 0, so the first block of
 * a source is 1 and nested blocks follow their parents.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser {
namespace {

using detail::DocAccess;

// The caller owns the document. With the default of 0 no extension bit is set, so a test of an
// extension has to pass its bit.
std::unique_ptr<Document> parse(std::string_view md, Extensions ext = 0) {
  auto d = Document::New(ext);
  d->Set(md);
  return d;
}

// The document dies at the end of this expression, so the HTML is handed back as a string of its
// own.
std::string html(std::string_view md, Extensions ext = 0) { return parse(md, ext)->HTML(); }

TEST(DocumentTest, NewHasOnlyTheRoot) {
  // No bit and the low seven bits together: a fresh document has to look the same whatever
  // extensions it was made with.
  for (Extensions ext : {0u, 127u}) {
    auto d = Document::New(ext);
    ASSERT_EQ(d->Len(), 1);
    EXPECT_EQ(d->Block(0).Kind, KindRoot);
    // Next is the index just past a block's subtree, so 1 means the root has nothing below it. The
    // child range is empty for the same reason, its begin and end meeting at one index.
    EXPECT_EQ(d->Block(0).Next, 1);
    EXPECT_EQ(d->Children(0).begin().j, d->Children(0).end().j);
  }
  // Values beyond the named kinds get a fallback name.
  EXPECT_EQ(String(static_cast<Kind>(14)), "unknown");
  EXPECT_EQ(String(static_cast<InlineKind>(12)), "unknown");
  EXPECT_EQ(String(KindHTMLBlock), "HTML block");
}

TEST(DocumentTest, ChangesOfTheSource) {
  auto d = Document::New(0);
  d->Set("a\n\nb");
  // The root and two paragraphs.
  EXPECT_EQ(d->Len(), 3);
  // An empty range replaced by empty text, and likewise an empty append, must leave the source as
  // it was.
  d->Edit(1, 1, "");
  EXPECT_EQ(d->Source(), "a\n\nb");
  d->Append("");
  d->Edit(4, 4, "c");  // at the end: an append
  EXPECT_EQ(d->Source(), "a\n\nbc");
  d->Set("abXc");
  EXPECT_EQ(d->Source(), "abXc");
  // The range is half open: from 2 up to 3 covers just the X, and the paragraph left behind reads
  // abc.
  d->Edit(2, 3, "");
  EXPECT_EQ(d->HTML(), "<p>abc</p>\n");
  // Emptying a document that had blocks brings it back to the root alone.
  d->Set("");
  EXPECT_EQ(d->Len(), 1);
  EXPECT_EQ(d->HTML(), "");
}

TEST(DocumentTest, ContentTextAndSourceMap) {
  auto d = parse("a\nb");
  auto [text, textS] = DocAccess::contentOf(*d, 1);
  EXPECT_EQ(text, "a\nb");
  // The paragraph's lines lie side by side in the source, so its content is one stretch of it and
  // has a single start.
  EXPECT_EQ(textS, 0);

  auto q = parse("> a\n> b");
  ASSERT_EQ(q->Block(2).Kind, KindParagraph);
  auto [qt, qs] = DocAccess::contentOf(*q, 2);
  EXPECT_EQ(qt, "a\nb");
  // The "> " of the second line lies between the two pieces of content, so no single start exists
  // and -1 says so. Positions then go through the source map.
  EXPECT_EQ(qs, -1);
  // Content offset 2 is the b. In the source it comes after "> a", a newline and "> ", which are 3
  // + 1 + 2 bytes, hence 6.
  EXPECT_EQ(DocAccess::sourceMap(*q, 2).source(2), 6);
}

TEST(DocumentTest, LinesOfCodeBlocks) {
  auto d = parse("```\nx\ny\n```");
  EXPECT_EQ(d->Lines(1), "x\ny\n");
  EXPECT_EQ(d->LineCount(1), 2);
  // A single line comes without its line ending and with its source offset: the fence and its
  // newline take 0 to 3, "x" and its newline 4 and 5, so y is at 6.
  EXPECT_EQ(d->Line(1, 1), std::make_pair(std::string("y"), int64_t{6}));

  // The list marker's padding takes only part of the first tab: two columns are owed.
  auto t = parse("-\t\tfoo");
  // Blocks 1 and 2 are the list and its item. The item's content begins at column 2, the code's
  // indent reaches column 6 and the second tab ends at column 8, which leaves two spaces of code.
  ASSERT_EQ(t->Block(3).Kind, KindCodeBlock);
  EXPECT_EQ(t->Lines(3), "  foo\n");
  // The quote marker and its one optional column also end at column 2, so the same two spaces
  // remain.
  auto q = parse(">\t\tfoo");
  EXPECT_EQ(q->Lines(2), "  foo\n");
}

// Escaping looks at many bytes at a time: each special byte at every place of a run, in a code
// block (written from the source lines, pad spaces first) and in a paragraph.
TEST(DocumentTest, HTMLEscapesEveryPlace) {
  const std::string_view specials[][2] = {{"<", "&lt;"}, {">", "&gt;"}, {"&", "&amp;"}, {"\"", "&quot;"}};
  // The line is 41 bytes long for each value of at, while the special byte moves from offset 0 to
  // 39.
  for (size_t at = 0; at < 40; at++) {
    for (const auto& [c, escaped] : specials) {
      const std::string line = std::string(at, 'a') + std::string(c) + std::string(40 - at, 'b');
      const std::string want = std::string(at, 'a') + std::string(escaped) + std::string(40 - at, 'b');
      // One line serves two blocks: first behind four plain spaces, then behind tabs that leave
      // two columns owed, which is why only the second expectation has two spaces before the text.
      EXPECT_EQ(html("    " + line + "\n\n-\t\t" + line), "<pre><code>" + want + "\n</code></pre>\n<ul>\n<li>\n<pre><code>  " + want + "\n</code></pre>\n</li>\n</ul>\n") << at << c;
    }
    // The zero byte is built with a count, since a string literal converted to std::string would
    // end at it.
    const std::string nul = std::string(at, 'a') + std::string(1, '\0') + "b";
    // A zero byte is written as U+FFFD. Its three bytes stand in a literal apart from the b,
    // because b is a hex digit and would be read as part of the last escape.
    EXPECT_EQ(html("    " + nul), "<pre><code>" + std::string(at, 'a') + "\xEF\xBF\xBD" + "b\n</code></pre>\n") << at;
    EXPECT_EQ(html("`" + std::string(at, 'a') + "<&>`"), "<p><code>" + std::string(at, 'a') + "&lt;&amp;&gt;</code></p>\n") << at;
  }
}

TEST(DocumentTest, CellsWithEscapedBars) {
  auto d = parse("| a |\n| - |\n| x\\|y |", ExtTables);
  // Last is one past the header's cells. Cell ids run on from row to row, so it is also the id of
  // the first cell in the body row.
  const int64_t cell = (*d->Rows(1).begin()).Last;
  ASSERT_TRUE(d->HasCell(cell));
  auto [text, textS] = DocAccess::contentOf(*d, cell);
  // The backslash is dropped from the content: three bytes stand for four of the source, so
  // offsets after the bar need the map.
  EXPECT_EQ(text, "x|y");
  const auto map = DocAccess::sourceMap(*d, cell);
  EXPECT_EQ(map.source(2), d->Cell(cell).Start + 3);  // the y, one past the backslash
}

TEST(DocumentTest, InfoLanguageAndLabels) {
  auto d = parse("```python title=x\n```");
  EXPECT_EQ(d->Block(1).Language(), "python");
  EXPECT_EQ(d->Block(1).Info(), "python title=x");
  auto f = parse("[^Note1]: text\n\n[^a b]: no", ExtFootnotes);
  ASSERT_EQ(f->Block(1).Kind, KindFootnoteDefinition);
  // The label keeps the spelling of the source, while the lookup below uses the normalized form
  // and finds Note1 as note1.
  EXPECT_EQ(f->Block(1).Label(), "Note1");
  EXPECT_EQ(f->Footnote("note1"), 1);
  // A label with a space in it makes no definition, so nothing is registered under it.
  EXPECT_FALSE(f->Footnote("a b"));
}

TEST(DocumentTest, InlinesAreCachedWithRevisions) {
  auto d = parse("*a* b\n\n   ");
  const auto first = d->Inlines(1);
  const uint32_t rev = d->Block(1).Revision();
  EXPECT_GT(rev, 0u);
  // The same data pointer shows that the second call returned the stored inlines, and the
  // unchanged revision that it did not count as a new result.
  EXPECT_EQ(d->Inlines(1).data(), first.data());
  EXPECT_EQ(d->Block(1).Revision(), rev);
  EXPECT_TRUE(d->Inlines(0).empty());
}

// ===== blocks ==============================================================================

TEST(BlockTest, Shapes) {
  // Several cases sit on either side of a limit. Nine digits may number a list item, ten may not.
  // Only an ordered list starting at 1 interrupts a paragraph, so "2. b" stays text. An empty "*"
  // item cannot interrupt one either, while a lone "-" underlines a heading. In "-     code" the
  // first of five spaces belongs to the marker and the other four make indented code.
  struct Case {
    std::string_view md, want;
  } cases[] = {
      {"***\n- - -\n_ _ _", "<hr />\n<hr />\n<hr />\n"},
      {"- - x", "<ul>\n<li>\n<ul>\n<li>x</li>\n</ul>\n</li>\n</ul>\n"},
      {"a\n--", "<h2>a</h2>\n"},
      {"a\n2. b", "<p>a\n2. b</p>\n"},
      {"a\n*", "<p>a\n*</p>\n"},
      {"a\n-", "<h2>a</h2>\n"},
      {"1234567890. x", "<p>1234567890. x</p>\n"},
      {"123456789. x", "<ol start=\"123456789\">\n<li>x</li>\n</ol>\n"},
      {"-     code", "<ul>\n<li>\n<pre><code>code\n</code></pre>\n</li>\n</ul>\n"},
      {"# foo #", "<h1>foo</h1>\n"},
      {"# foo#", "<h1>foo#</h1>\n"},
      {"###", "<h3></h3>\n"},
      {"####### x", "<p>####### x</p>\n"},
      {"````\n```\n````", "<pre><code>```\n</code></pre>\n"},
      {"```\na\n   ```", "<pre><code>a\n</code></pre>\n"},
      {"    a\n\n\nb", "<pre><code>a\n</code></pre>\n<p>b</p>\n"},
      {"[a]: /u\n===", "<p>===</p>\n"},
      {"[a]: /u\nTitle\n===", "<h1>Title</h1>\n"},
      {"> a\nb", "<blockquote>\n<p>a\nb</p>\n</blockquote>\n"},
      {"> ```\nb", "<blockquote>\n<pre><code></code></pre>\n</blockquote>\n<p>b</p>\n"},
      {"- a\n\n- b", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"- a\n- b\n\n", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"\xEF\xBB\xBFx\xEF\xBB\xBF", "<p>x\xEF\xBB\xBF</p>\n"},
  };
  // The source is printed on failure, as the cases have no names.
  for (const Case& c : cases) EXPECT_EQ(html(c.md), c.want) << c.md;
}

TEST(BlockTest, DefinitionsOnlyParagraphVanishes) {
  auto d = parse("[a]: /u\n[b]: /v");
  // Link definitions are taken out of their paragraph, and one left with no text is removed, so
  // only the root remains.
  EXPECT_EQ(d->Len(), 1);
  auto h = parse("[a]: /u\nTitle\n===");
  // The heading starts at Title, after the 8 bytes of the definition line, not where the paragraph
  // first began.
  EXPECT_EQ(h->Block(1).Start, 8);
}

TEST(BlockTest, QuotesPerLineAreLimited) {
  auto d = parse(std::string(150, '>') + " x");
  int quotes = 0;
  // Blocks lie in one flat sequence, so a plain loop over the indices reaches the nested quotes
  // too.
  for (int64_t i = 0; i < d->Len(); i++) quotes += d->Block(i).Kind == KindQuote;
  // Of the 150 markers, 99 open a quote and the others do not, which bounds the nesting a single
  // line can cause.
  EXPECT_EQ(quotes, 99);
  EXPECT_EQ(d->Block(d->Len() - 1).Kind, KindParagraph);
}

TEST(BlockTest, OpenBlocksAtTheEnd) {
  auto d = parse("```\ncode");
  // The source ends before a closing fence, so the block is still marked open.
  EXPECT_TRUE(d->Block(1).Open);
  // A lone carriage return is a line ending and must not show up in the text.
  auto c = parse("a\r");
  EXPECT_EQ(c->HTML(), "<p>a</p>\n");
}

// ===== extension blocks ====================================================================

TEST(ExtensionBlockTest, Tables) {
  auto d = parse("|a|b|\n|-|:-:|\n|1|\n|1|2|3|", ExtTables);
  ASSERT_EQ(d->Block(1).Kind, KindTable);
  EXPECT_EQ(d->Block(1).Align(), (std::vector<Align>{AlignNone, AlignCenter}));
  EXPECT_EQ(d->HTML(),
            "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n<tbody>\n"
            "<tr>\n<td>1</td>\n<td align=\"center\"></td>\n</tr>\n<tr>\n<td>1</td>\n<td align=\"center\">2</td>\n"
            "</tr>\n</tbody>\n</table>\n");
  // Rows are records beside the blocks, their cells consecutive ids apart from block indices:
  // the short row keeps its one cell and the long one drops its third.
  std::vector<std::tuple<int64_t, int64_t, int64_t, bool>> rows;
  std::vector<std::tuple<int64_t, int64_t, std::string>> cells;
  // No row has been seen yet. From the second row on, First has to equal the Last of the row
  // before.
  int64_t next = -1;
  for (const TableRow& r : d->Rows(1)) {
    rows.emplace_back(r.Start, r.End, r.Last - r.First, r.Header);
    EXPECT_TRUE(next < 0 || r.First == next);
    next = r.Last;
    for (int64_t c = r.First; c < r.Last; c++) {
      ASSERT_TRUE(IsCell(c) && d->HasCell(c));
      EXPECT_EQ(d->Cell(c).Table, 1);
      EXPECT_EQ(d->RowOf(c).First, r.First);
      cells.emplace_back(d->Cell(c).Start, d->Cell(c).End, PlainText(d->Inlines(c)));
    }
  }
  // A row ends with its last kept cell, not with its closing bar: "|1|" starts at 14 and its cell
  // covers 15 to 16, so the row ends at 16. The parentheses keep the commas of the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(rows, (decltype(rows){{0, 4, 2, true}, {14, 16, 1, false}, {18, 22, 2, false}}));
  EXPECT_EQ(cells, (decltype(cells){{1, 2, "a"}, {3, 4, "b"}, {15, 16, "1"}, {19, 20, "1"}, {21, 22, "2"}}));
  // Block index 1 is no cell id, and next has run one past the last cell.
  EXPECT_FALSE(d->HasCell(1));
  EXPECT_FALSE(d->HasCell(next));
  // Only the last line before the delimiter row is the header. The x stays a paragraph ahead of
  // the table.
  EXPECT_EQ(html("x\n|a|\n|-|", ExtTables), "<p>x</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n");
  // Two header cells against three in the delimiter row make no table, and the lines stay text.
  EXPECT_EQ(html("|a|b|\n|-|-|-|\n|-|-|", ExtTables), "<p>|a|b|\n|-|-|-|\n|-|-|</p>\n");
  EXPECT_EQ(html("|a|\n|-|\n\nx", ExtTables), "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n<p>x</p>\n");
  EXPECT_EQ(html("|a|\n|-|\n# h", ExtTables), "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n<h1>h</h1>\n");
  // Four spaces of indent end the table and begin code, even though the line has bars.
  EXPECT_EQ(html("|a|\n|-|\n    |b|", ExtTables),
            "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n<pre><code>|b|\n</code></pre>\n");
}

TEST(ExtensionBlockTest, TableSplitOffAParagraph) {
  auto d = parse("x\ny\n|a|\n|-|", ExtTables);
  ASSERT_EQ(d->Block(1).Kind, KindParagraph);
  ASSERT_EQ(d->Block(2).Kind, KindTable);
  // The table remembers the paragraph it was cut from, block 1, and that paragraph's first line,
  // 0, rather than the line of its own header.
  EXPECT_EQ(DocAccess::stateOf(d->Block(2)).joined, 1);
  EXPECT_EQ(DocAccess::stateOf(d->Block(2)).firstLine, 0);
}

TEST(ExtensionBlockTest, TaskItems) {
  EXPECT_EQ(html("- [ ] a\n- [X] b", ExtTaskLists),
            "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> a</li>\n"
            "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> b</li>\n</ul>\n");
  // A marker needs a blank and then some text after it. Neither "[x]" alone nor "[x]a" has both,
  // so the item stays ordinary.
  EXPECT_EQ(parse("- [x]", ExtTaskLists)->Block(2).Task, TaskNone);
  EXPECT_EQ(parse("- [x]a", ExtTaskLists)->Block(2).Task, TaskNone);
}

TEST(ExtensionBlockTest, MathBlocks) {
  auto d = parse("$$ E $$", ExtMath);
  ASSERT_EQ(d->Block(1).Kind, KindMathBlock);
  EXPECT_FALSE(d->Block(1).Open);
  // The blanks inside the delimiters are trimmed, and the line gets a newline that the source
  // lacks.
  EXPECT_EQ(d->Lines(1), "E\n");
  EXPECT_EQ(d->HTML(), "<div class=\"math display\">E</div>\n");
  EXPECT_EQ(parse("$$ E $$ more", ExtMath)->Block(1).Kind, KindParagraph);
  EXPECT_EQ(html("\\[\nx\n\\]", ExtMath), "<div class=\"math display\">x</div>\n");
  auto open = parse("$$\na\n\nb", ExtMath);
  // Without a closer the block runs on over the blank line to the end of the source, so b does not
  // become a paragraph.
  EXPECT_EQ(open->Len(), 2);
  EXPECT_TRUE(open->Block(1).Open);
  EXPECT_EQ(open->Lines(1), "a\n\nb\n");
}

TEST(ExtensionBlockTest, Footnotes) {
  // Numbers follow the first reference. The second definition of 1 loses to the first, 3 is
  // reached only from inside note 2 and still gets its entry, and 4 is never referenced and is
  // left out.
  auto d = parse("a[^1] b[^1] c[^2]\n\n[^1]: Note\n[^1]: Again\n\n[^2]: x[^3]\n\n[^3]: y\n\n[^4]: unused", ExtFootnotes);
  EXPECT_EQ(d->HTML(),
            "<p>a<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup> "
            "b<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup> "
            "c<sup class=\"footnote-ref\"><a href=\"#fn-2\" id=\"fnref-2\" data-footnote-ref>2</a></sup></p>\n"
            "<section class=\"footnotes\" data-footnotes>\n<ol>\n"
            "<li id=\"fn-1\">\n<p>Note</p>\n<a href=\"#fnref-1\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n"
            "<li id=\"fn-2\">\n<p>x<sup class=\"footnote-ref\"><a href=\"#fn-3\" id=\"fnref-3\" data-footnote-ref>3</a></sup></p>\n"
            "<a href=\"#fnref-2\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n"
            "<li id=\"fn-3\">\n<p>y</p>\n<a href=\"#fnref-3\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n"
            "</ol>\n</section>\n");
  auto u = parse("[^note]", ExtFootnotes);
  // Inlines are asked for ahead of the HTML, so the unresolved reference has to stay literal on
  // that path too.
  u->Inlines(1);
  EXPECT_EQ(u->HTML(), "<p>[^note]</p>\n");
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

namespace vexo::ui::markdown::parser {
namespace {

// Offsets are 32-bit: past the limit the rest of the source stays one literal paragraph. The
// limit is lowered here instead of building a 2 GiB source.
TEST(DocumentTest, TextPastTheOffsetLimitStaysLiteral) {
  int64_t& limit = detail::offsetLimit();
  const int64_t saved = limit;
  limit = 12;
  auto d = Document::New(0);
  d->Set("# Head\n\nfirst *line*\n# not a heading\n");
  // The limit is shared by all documents, so it is put back before the first ASSERT, which would
  // leave the test early and keep it lowered for later ones.
  limit = saved;
  ASSERT_EQ(d->Len(), 3);
  EXPECT_EQ(d->Block(2).Kind, KindParagraph);
  // Offset 12 falls inside the line that starts at 8. The literal paragraph takes that line whole
  // and runs to 36, just before the final newline.
  EXPECT_EQ(d->Block(2).Start, 8);
  EXPECT_EQ(d->Block(2).End, 36);
  EXPECT_EQ(d->HTML(), "<h1>Head</h1>\n<p>first *line*\n# not a heading</p>\n");
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

namespace vexo::ui::markdown::parser {
namespace {

// Room for blocks grows with the blocks, not with the lines, and room for lines is asked ahead
// only up to a bound: a paste of millions of short lines asks for little room ahead.
TEST(DocumentTest, ReserveIsCapped) {
  auto d = Document::New(0);
  // Four million lines and one block.
  d->Set(std::string(4 << 20, '\n'));
  EXPECT_EQ(d->Len(), 1);
  // Capacity is checked rather than size, as the room asked ahead is the point: 4194304 / 32 + 1
  // allows 131073 blocks.
  EXPECT_LE(DocAccess::blocks(*d).capacity(), (size_t{4} << 20) / 32 + 1);
  EXPECT_LE(DocAccess::segs(*d).capacity(), (size_t{1} << 20) + 8);
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

namespace vexo::ui::markdown::parser {
namespace {

// A blank line between two items makes their list loose however deep the first item's last
// block lies: the memo of the ends-with-a-blank-line test keeps its answer, not only that it
// was asked.
TEST(BlockTest, BlankLineAfterDeepItemLoosensTheList) {
  // Only the outer list turns loose, so b gets a paragraph tag. The x belongs to the innermost
  // list, which has no blank line between items and stays tight.
  EXPECT_EQ(html("+ - - x\n\n+ b"),
            "<ul>\n<li>\n<ul>\n<li>\n<ul>\n<li>x</li>\n</ul>\n</li>\n</ul>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n");
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

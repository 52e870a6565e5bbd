/*
 * Pins down both directions between Markdown and Text: what ParseMarkdown makes of a source, and
 * what Text::Markdown writes. Block structure is compared through mdShape, which flattens a text
 * to one line, while inline marks are checked run by run. The writer tests build a Text with
 * TextOf, compare the exact Markdown, and in most tables read it back to see that nothing was
 * lost. The last table holds sources that do change, with the form each one settles into.
 */
#include "vexo/ui/richtext/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/richtext/paragraphs_test.h"

namespace vexo::ui::richtext {
namespace {

using testing::ParagraphsOf;
using testing::R;

// Paragraphs as "text" with style marks: H<n> heading, B/N/T[x] list at indent, Q quote,
// C code, I<n> indent of a plain paragraph.
std::string mdShape(const Text& t) {
  // Inline attributes are left out, so two texts that differ just in bold or links have the same
  // shape. A checked task shows as X in place of T: "- [x] done" gives "X0:done".
  std::string out;
  for (const Paragraph& p : ParagraphsOf(t)) {
    if (!out.empty()) out += "|";
    const ParagraphStyle& s = p.Style;
    std::string m;
    if (s.Quote) m += "Q";
    if (s.CodeBlock) m += "C";
    if (s.Heading) m += "H" + std::to_string(s.Heading);
    if (s.List == ListBullet) m += "B" + std::to_string(s.Indent);
    if (s.List == ListNumber) m += "N" + std::to_string(s.Indent);
    if (s.List == ListTask) m += std::string(s.Checked ? "X" : "T") + std::to_string(s.Indent);
    // List marks already carry their level. This one is for a paragraph that continues an item,
    // such as "more" under "- a", which shows as "I1:more".
    if (s.List == ListNone && s.Indent) m += "I" + std::to_string(s.Indent);
    // The colon appears only after marks, so a plain paragraph is its bare text.
    if (!m.empty()) out += m + ":";
    for (const Run& r : p.Runs) out += r.Text;
  }
  return out;
}

TEST(ParseMarkdown, Blocks) {
  struct row {
    std::string src, want;
  };
  // A single line feed reads as a space, but two blanks before it start a new paragraph. Inside an
  // item that new paragraph has no list kind and stands one level deeper: "- a  \n  b" gives B0
  // and then I1. A fence that opens an item leaves the item itself empty and becomes code at the
  // level below, "B0:|CI1:x". A table gives one paragraph for each row with tabs between the
  // cells, and its delimiter row disappears.
  const std::vector<row> rows = {
      {"", ""},
      {"---", ""},
      {"# Title", "H1:Title"},
      {"Title\n===", "H1:Title"},
      {"- a\n- b", "B0:a|B0:b"},
      {"1. a\n   1. b", "N0:a|N1:b"},
      {"- [x] done\n- [ ] open", "X0:done|T0:open"},
      {"- a\n\n  more", "B0:a|I1:more"},
      {"- ```\n  x\n  ```", "B0:|CI1:x"},
      {"> a\n> - b", "Q:a|QB0:b"},
      {"a  \nb", "a|b"},
      {"a\nb", "a b"},
      {"- a  \n  b", "B0:a|I1:b"},
      {"## a\nb", "H2:a|b"},
      {"```go\nx\n\ny\n```", "C:x|C:|C:y"},
      {"```\n```", "C:"},
      {"<!-- c -->", ""},
      {"a | b\n--|--\n1 | 2", "a\tb|1\t2"},
      {"x[^1]\n\n[^1]: note", "x[1]|[1] note"},
      {"-", "B0:"},
      {"1. a\n\n   > q", "N0:a|QI1:q"},
      {"$x$", "$x$"},
  };
  for (const row& r : rows) EXPECT_EQ(mdShape(ParseMarkdown(r.src)), r.want) << r.src;
  // The shape "" also fits a text whose one paragraph is empty and unmarked, so the empty source
  // is compared as a whole Text too.
  EXPECT_TRUE(ParseMarkdown("").Equal(Text()));
}

TEST(ParseMarkdown, Inlines) {
  Attributes bold, it, st, code;
  bold.Weight = 700;
  it.Italic = true;
  st.Strikethrough = true;
  code.Code = true;
  auto ps = ParagraphsOf(ParseMarkdown("**a** _b_ ~~c~~ `d`"));
  ASSERT_EQ(ps.size(), 1u);
  // Four marked runs with three plain blanks between them, hence the even indexes for the marks.
  ASSERT_EQ(ps[0].Runs.size(), 7u);
  EXPECT_EQ(ps[0].Runs[0].Attributes, bold);
  EXPECT_EQ(ps[0].Runs[1].Attributes, Attributes{});
  EXPECT_EQ(ps[0].Runs[2].Attributes, it);
  EXPECT_EQ(ps[0].Runs[4].Attributes, st);
  EXPECT_EQ(ps[0].Runs[6].Attributes, code);

  // A javascript address is dropped but its label stays. Without a link, "x" has the same
  // attributes as the blank after it, so both join into the one run "x ".
  ps = ParagraphsOf(ParseMarkdown("[x](javascript:alert(1)) [y](http://e.com)"));
  EXPECT_EQ(ps[0].Runs[0].Text, "x ");
  EXPECT_EQ(ps[0].Runs[0].Attributes.Link, "");
  EXPECT_EQ(ps[0].Runs[1].Attributes.Link, "http://e.com");

  // Each picture becomes one U+FFFC run that keeps the marks around it. Marks inside its
  // description are flattened, so "pic *a*" becomes the name "pic a". The two pictures stay
  // separate runs.
  ps = ParagraphsOf(ParseMarkdown("**![pic *a*](p.png)**![q](q.png)"));
  ASSERT_EQ(ps[0].Runs.size(), 2u);
  ASSERT_TRUE(ps[0].Runs[0].Attributes.Attachment);
  EXPECT_EQ(ps[0].Runs[0].Text, "\uFFFC");
  EXPECT_EQ(ps[0].Runs[0].Attributes.Attachment->Name, "pic a");
  EXPECT_EQ(ps[0].Runs[0].Attributes.Attachment->URL, "p.png");
  EXPECT_TRUE(ps[0].Runs[0].Attributes.Bold());

  Attributes u;
  u.Underline = true;
  // The u tag sets underline and br starts a paragraph. The span tags and the closing tags without
  // an opening one vanish while their content stays, which is why "b c d" is a single plain run.
  ps = ParagraphsOf(ParseMarkdown("<u>a</u>b <span>c</span> </s></s>d<br/>e"));
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].Runs[0].Text, "a");
  EXPECT_EQ(ps[0].Runs[0].Attributes, u);
  EXPECT_EQ(ps[0].Runs[1].Text, "b c d");
  EXPECT_EQ(ps[0].Runs[1].Attributes, Attributes{});
  EXPECT_EQ(ps[1].Runs[0].Text, "e");

  ps = ParagraphsOf(ParseMarkdown("see www.example.com now"));
  ASSERT_EQ(ps[0].Runs.size(), 3u);
  EXPECT_EQ(ps[0].Runs[1].Attributes.Link, "http://www.example.com");

  // Header cells read as bold. One run for the whole row shows that the tab between the cells is
  // bold as well, since a plain tab would split it.
  ps = ParagraphsOf(ParseMarkdown("h | i\n--|--\n**1** | 2"));
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_TRUE(ps[0].Runs[0].Attributes.Bold());
  EXPECT_EQ(ps[0].Runs.size(), 1u);
}

// Nesting far deeper than any call stack would take.
TEST(ParseMarkdown, DeepNestingReadsWithoutRecursion) {
  // Quote is a flag and not a depth, so 200000 levels come back as one quoted paragraph.
  const auto quoted = ParagraphsOf(ParseMarkdown(std::string(200000, '>') + " x"));
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_TRUE(quoted[0].Style.Quote);
  // Each item is indented two blanks more than the one before, which nests it in that item: 2000
  // levels, one paragraph each.
  std::string lists;
  for (int i = 0; i < 2000; i++) lists += std::string(static_cast<size_t>(2 * i), ' ') + "- a\n";
  EXPECT_EQ(ParseMarkdown(lists).ParagraphCount(), 2000);
  // The runs of stars are equally long, so all of them pair up as emphasis and just the "x" is
  // left.
  const std::string stars = std::string(50000, '*') + "x" + std::string(50000, '*');
  EXPECT_EQ(ParseMarkdown(stars).String(), "x");
}

// ---- writer ----

Attributes attr(bool b, bool i = false, bool s = false, bool u = false) {
  // The flags are, in order, bold, italic, strikethrough and underline. Weight 700 is what a read
  // gives for bold, so a text built here can equal the one read back.
  Attributes a;
  if (b) a.Weight = 700;
  a.Italic = i;
  a.Strikethrough = s;
  a.Underline = u;
  return a;
}

TEST(MarkdownWriter, Inline) {
  Attributes code;
  code.Code = true;
  Attributes link;
  link.Link = "a b";
  Attributes backslash;
  backslash.Link = "a\\*&amp;";
  struct row {
    // Qualified because a test body is a member of a class derived from GoogleTest's Test, whose
    // own member Run would be found first.
    std::vector<richtext::Run> runs;
    std::string want;
  };
  // An ampersand is escaped just where a letter or "#" follows, as "& 1" cannot start an entity.
  // Stars after a letter and before punctuation would not open emphasis, so "(b)" after "a" is
  // written with strong tags. A code span takes a fence longer than the backticks inside it. It
  // gets a blank on each side when it starts with a backtick, or when it has blanks at both ends,
  // since a read strips one from each; a span of nothing but blanks is not stripped and needs
  // none.
  const std::vector<row> rows = {
      {{R("a*b")}, "a\\*b"},
      {{R("1. x")}, "1\\. x"},
      {{R("#tag")}, "\\#tag"},
      {{R("Hello!")}, "Hello\\!"},
      {{R("  x")}, "&#32;&#32;x"},
      {{R("a&b &amp; &#1; & 1")}, "a\\&b \\&amp; \\&#1; & 1"},
      {{R("a", attr(true)), R(" b")}, "**a** b"},
      {{R("x"), R("y", attr(true)), R("z")}, "x**y**z"},
      {{R("a"), R("(b)", attr(true))}, "a<strong>(b)</strong>"},
      {{R("a", attr(true, true)), R("b", attr(false, true))}, "***a****b*"},
      {{R("u", attr(false, false, false, true))}, "<u>u</u>"},
      {{R("a`b", code)}, "``a`b``"},
      {{R("`b", code)}, "`` `b ``"},
      {{R("t", link)}, "[t](<a b>)"},
      {{R("a"), R(" ", attr(true)), R("b")}, "a b"},
      {{R("~x~", attr(false, false, true))}, "~~\\~x\\~~~"},
      {{R("a  ")}, "a&#32;&#32;"},
      {{R(" `` ", code)}, "```  ``  ```"},
      {{R("  ", code)}, "`  `"},
      {{R("t", backslash)}, "[t](a\\\\*\\&amp;)"},
  };
  for (const row& r : rows) {
    const Text t = TextOf({Paragraph{{}, r.runs}});
    EXPECT_EQ(t.Markdown(), r.want);
    // Leading blanks and marks on white space are not kept by a read.
    if (r.want.starts_with("&#32;") || r.want == "a b") continue;
    // Compares whole texts, runs and attributes included, which is stricter than comparing the
    // Markdown of both.
    EXPECT_TRUE(ParseMarkdown(t.Markdown()).Equal(t)) << r.want;
  }
}

TEST(MarkdownWriter, Blocks) {
  auto p = [](ParagraphStyle s, std::string text) { return Paragraph{s, {R(std::move(text))}}; };
  ParagraphStyle bul, bulH, num, num1, bul1, task, h3, quoteBul, quote, code, codeQ;
  bul.List = ListBullet;
  ParagraphStyle codeL = bul;
  codeL.CodeBlock = true;
  bulH = bul;
  bulH.Heading = 1;
  num.List = ListNumber;
  num1 = num;
  num1.Indent = 1;
  bul1.List = ListBullet;
  bul1.Indent = 1;
  task.List = ListTask;
  task.Checked = true;
  h3.Heading = 3;
  quoteBul.Quote = true;
  quoteBul.List = ListBullet;
  quote.Quote = true;
  code.CodeBlock = true;
  codeQ = code;
  codeQ.Quote = true;
  struct row {
    std::vector<Paragraph> ps;
    std::string want;
  };
  // Numbers start again at 1 after a plain paragraph, and also after a bullet at the same level:
  // "- d" makes the next item "1. e", while the outer list goes on with "2. f". A fence grows past
  // the backticks in its lines, so a line of three needs four. In a heading the final "#" is
  // escaped, as it would read as a closing mark, but the one in "C#" is not. A heading or code
  // block that is also a list item loses its list mark, and an item at level 1 with no parent is
  // written at the margin.
  const std::vector<row> rows = {
      {{}, ""},
      {{p(num, "a"), p(num, "b"), p(num, "c")}, "1. a\n2. b\n3. c"},
      {{p(num, "a"), p({}, "x"), p(num, "b")}, "1. a\n\nx\n\n1. b"},
      {{p(num, "a"), p(num1, "b"), p(num1, "c"), p(bul1, "d"), p(num1, "e"), p(num, "f")},
       "1. a\n    1. b\n    2. c\n    - d\n    1. e\n2. f"},
      {{p(task, "t")}, "- [x] t"},
      {{p(code, "x"), p(code, "```")}, "````\nx\n```\n````"},
      {{p(codeQ, "*x*")}, "> ```\n> *x*\n> ```"},
      {{p(h3, "C# #")}, "### C# \\#"},
      {{p(h3, "#")}, "### \\#"},
      {{p(h3, "a\\#")}, "### a\\\\\\#"},
      {{p({}, "a"), p({}, ""), p({}, "b")}, "a\n\n\n\nb"},
      {{p(quoteBul, "item")}, "> - item"},
      {{p(quote, "a"), p(quote, "b")}, "> a\n\n> b"},
      {{p(bulH, "h"), p(bul, "b")}, "# h\n\n- b"},
      {{p(bul1, "x")}, "- x"},
      {{p(quoteBul, "a"), p(bul, "b")}, "> - a\n\n- b"},
      {{p(bul, "a"), p(codeL, "c"), p(bul, "b")}, "- a\n\n```\nc\n```\n\n- b"},
  };
  // Compares just the written string, because some of these styles, such as a heading in a list,
  // are given up by the write.
  for (const row& r : rows) EXPECT_EQ(TextOf(r.ps).Markdown(), r.want);
}

// Lists as text cards make them: an empty item, and a code block inside an item, must read
// back as they were written, in the item and at its level.
TEST(MarkdownWriter, ListsReadBackAsWritten) {
  auto st = [](ListKind k, int64_t indent, bool quote = false, bool code = false) {
    ParagraphStyle s;
    s.List = k, s.Indent = indent, s.Quote = quote, s.CodeBlock = code;
    return s;
  };
  auto p = [](ParagraphStyle s, std::string text) {
    // An empty text gives a paragraph with no runs at all.
    return text.empty() ? Paragraph{s, {}} : Paragraph{s, {R(std::move(text))}};
  };
  // Code inside an item is not a list paragraph: it has ListNone and stands one level below its
  // item, so an item at level 0 holds code at indent 1. The rows put empty items and code before
  // siblings, children and the end of the text, with and without quotes.
  const std::vector<std::vector<Paragraph>> rows = {
      {p(st(ListBullet, 0), "a"), p(st(ListBullet, 1), ""), p(st(ListBullet, 1), "b")},
      {p(st(ListNumber, 0), "a"), p(st(ListNumber, 1), ""), p(st(ListNumber, 1), "b")},
      {p(st(ListBullet, 0, true), "a"), p(st(ListBullet, 1, true), ""), p(st(ListBullet, 1, true), "b")},
      {p(st(ListBullet, 0), "a"), p(st(ListBullet, 1), ""), p(st(ListBullet, 2), ""), p(st(ListBullet, 2), "c")},
      {p(st(ListBullet, 0), ""), p(st(ListBullet, 0), "b")},
      {p(st(ListBullet, 0), "a"), p(st(ListBullet, 0), ""), p(st(ListBullet, 1), "")},
      {p(st(ListBullet, 0), "a"), p(st(ListNone, 1, false, true), "x"), p(st(ListBullet, 0), "b")},
      {p(st(ListNumber, 0), "a"), p(st(ListNone, 1, false, true), "x"), p(st(ListNone, 1, false, true), ""),
       p(st(ListNone, 1, false, true), "  y"), p(st(ListNumber, 1), "b")},
      {p(st(ListBullet, 0), "a"), p(st(ListBullet, 1), "b"), p(st(ListNone, 2, false, true), "x"),
       p(st(ListBullet, 2), "c")},
      {p(st(ListBullet, 0, true), "a"), p(st(ListNone, 1, true, true), "x"), p(st(ListBullet, 1, true), "b")},
      {p(st(ListTask, 0), "t"), p(st(ListNone, 1, false, true), "x")},
      {p(st(ListBullet, 0), ""), p(st(ListNone, 1, false, true), "x")},
      {p(st(ListNumber, 0), "a"), p(st(ListNumber, 1), ""), p(st(ListNone, 2, false, true), "x")},
  };
  for (const auto& ps : rows) {
    const Text t = TextOf(ps);
    const std::string md = t.Markdown();
    // Compares kinds, levels and text but not inline marks, so the first row must come back as
    // "B0:a|B1:|B1:b".
    EXPECT_EQ(mdShape(ParseMarkdown(md)), mdShape(t)) << md;
  }
}

// Pasted addresses and names must not break out of their link: a line feed in either would
// otherwise start a heading or a fence of its own.
TEST(MarkdownWriter, AddressesAndNamesStayInline) {
  for (const std::string evil : {"http://e.com/\n# x", "http://e.com/\n```", "a\r\n- b\x01"}) {
    Attributes link;
    link.Link = evil;
    auto att = std::make_shared<Attachment>();
    att->Name = evil;
    att->URL = evil;
    Attributes pic;
    pic.Attachment = att;
    const Text t = TextOf({Paragraph{{}, {R("t", link), R("\uFFFC", pic)}}});
    const std::string md = t.Markdown();
    // The text is a single paragraph, so any line feed in its Markdown would have come from the
    // address or the name.
    EXPECT_EQ(md.find('\n'), std::string::npos) << md;
    const auto ps = ParagraphsOf(ParseMarkdown(md));
    ASSERT_EQ(ps.size(), 1u) << md;
    ASSERT_EQ(ps[0].Runs.size(), 2u) << md;
    // The address is only required to survive as some link, whereas the name must come back
    // unchanged, control characters included.
    EXPECT_FALSE(ps[0].Runs[0].Attributes.Link.empty());
    EXPECT_EQ(ps[0].Runs[1].Attributes.Attachment->Name, evil);
  }
}

// What a text card cannot keep through a read and a write: the fallback to the source editor
// relies on this list. Each source is written as the second column; writing what that reads
// as gives the third (empty: the same again).
TEST(MarkdownWriter, TextsThatDoNotComeBackUnchanged) {
  struct row {
    std::string src, written, again;
  };
  // Nine of the ten rows settle after one write. The fourth changes twice: the empty p element
  // reads as an empty paragraph, which is written as extra blank lines, and the next read drops
  // it. The others lose something at the first read: the header row turns into bold text, a fence
  // loses its language, numbers start from 1, and link titles, rules and leading blanks go.
  const std::vector<row> rows = {
      {"a | b\n--|--\n1 | 2", "**a\tb**\n\n1\t2", ""},
      {"x[^1]\n\n[^1]: note", "x\\[1\\]\n\n\\[1\\] note", ""},
      {"```go\nx\n```", "```\nx\n```", ""},
      {"a\n\n<p></p>\n\nb", "a\n\n\n\nb", "a\n\nb"},
      {"3. a\n4. b", "1. a\n2. b", ""},
      {"[x](http://e.com \"t\")", "[x](http://e.com)", ""},
      {"<div>a</div>", "a", ""},
      {"see www.e.com", "see [www.e.com](http://www.e.com)", ""},
      {"a\n\n---\n\nb", "a\n\nb", ""},
      {"  *a*", "*a*", ""},
  };
  for (const row& r : rows) {
    const std::string once = ParseMarkdown(r.src).Markdown();
    EXPECT_EQ(once, r.written) << r.src;
    EXPECT_EQ(ParseMarkdown(once).Markdown(), r.again.empty() ? once : r.again) << r.src;
  }
}

}  // namespace
}  // namespace vexo::ui::richtext

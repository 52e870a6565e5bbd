// Copying a selection: plain text as shown, the Markdown behind it with reopened and closed
// syntax, the HTML form for other programs (tag filter, no script links), and the separators
// between blocks, cells and list items.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using testing::viewFixture;

// The whole text of each text element the view made, in build order.
std::vector<SelectedText> wholeTexts(viewFixture& f) {
  std::vector<SelectedText> out;
  detail::viewState& st = *f.st;
  for (const detail::elemInfo& e : st.elems) {
    std::string text;
    // An element with line -1 has its text gathered from the spans of its laid-out pieces, so the
    // result is the text as shown: `one **two** three` gives "one two three". The offsets set by
    // the tests below count along this text, not along the source.
    if (e.line == -1) {
      for (const auto& pc : st.cachedPara(e.block)->p.pieces)
        for (const Span& s : pc.spans) text += s.Text;
    } else {
      const int64_t n = st.doc->LineCount(e.block);
      for (int64_t k = std::max<int64_t>(e.line, 0); k < n && (e.line == 0 || k < e.line + 32); k++) {
        // The second condition keeps the newline after an empty first line, when text is still
        // empty: lines "" and "x" must give "\nx", not "x".
        if (!text.empty() || k > std::max<int64_t>(e.line, 0)) text += "\n";
        text += st.doc->Line(e.block, k).first;
      }
    }
    // Start and End are rune offsets, not bytes, so a two-byte "é" moves them by one. 0 to runes
    // covers the whole element, and tests narrow those two fields to select a part.
    const int64_t runes = base::RuneCount(text);
    out.push_back(SelectedText{e.id, text, 0, runes});
  }
  return out;
}

std::string read(const transfer::Data& d, const char* format) {
  auto r = d.Read(transfer::Format(format));
  return r ? *r : "<none>";
}

TEST(CopyTest, WholeParagraphInThreeForms) {
  viewFixture f("one **two** three\n");
  const auto sel = wholeTexts(f);
  ASSERT_EQ(sel.size(), 1u);
  const transfer::Data d = f.st->copyData(sel);
  EXPECT_EQ(read(d, "text/plain"), "one two three");
  EXPECT_EQ(read(d, "text/markdown"), "one **two** three");
  EXPECT_EQ(read(d, "text/html"), "<meta charset=\"utf-8\"><p>one <strong>two</strong> three</p>\n");
  const auto formats = d.Formats();
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[1].str(), "text/html");
}

TEST(CopyTest, PartialSelectionsReopenAndCloseSyntax) {
  viewFixture f("one **two** three\n\nsee [the link](http://x.org \"T\") here\n");
  auto sel = wholeTexts(f);
  ASSERT_EQ(sel.size(), 2u);
  std::vector<SelectedText> part{sel[0]};
  // Runes 5 to 10 of "one two three" are "wo th", with End exclusive. The cut falls inside the
  // strong text, so the Markdown copy has to put a new `**` before "wo" and keep the closing one
  // after it.
  part[0].Start = 5;
  part[0].End = 10;
  EXPECT_EQ(f.st->copyText(part), "wo th");
  EXPECT_EQ(f.st->copyMarkdown(part), "**wo** th");
  std::vector<SelectedText> link{sel[1]};
  // The cut ends within the link's text, yet the copy still needs the bracket, destination and
  // title, or "the" would stop being a link.
  link[0].End = 7;  // "see the"
  EXPECT_EQ(f.st->copyMarkdown(link), "see [the](http://x.org \"T\")");
}

TEST(CopyTest, ListsTablesAndCode) {
  viewFixture tight("- a\n- b\n");
  EXPECT_EQ(tight.st->copyText(wholeTexts(tight)), "a\nb");
  EXPECT_EQ(tight.st->copyMarkdown(wholeTexts(tight)), "- a\n- b");
  // The blank line between the items makes the list loose, and the plain text then separates them
  // with an empty line instead of a single newline.
  viewFixture loose("- a\n\n- b\n");
  EXPECT_EQ(loose.st->copyText(wholeTexts(loose)), "a\n\nb");

  viewFixture table("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n");
  auto cells = wholeTexts(table);
  ASSERT_EQ(cells.size(), 6u);
  // Cells come in row order, three to a row. Neighbours in one row are joined by a tab, while
  // cells[2] and cells[3] lie on either side of a row end and get a newline.
  EXPECT_EQ(table.st->copyText({cells[0], cells[1], cells[2]}), "a\tb\tc");
  EXPECT_EQ(table.st->copyText({cells[2], cells[3]}), "c\n1");
  EXPECT_EQ(table.st->copyMarkdown(cells), "| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |");

  viewFixture code("```go\nx := 1\ny := 2\n```\n");
  auto rows = wholeTexts(code);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(code.st->copyMarkdown(rows), "```go\nx := 1\ny := 2\n```");
  // In "x := 1\ny := 2" the newline is rune 6, so 2 to 9 runs from the colon to the space after
  // "y". A partial selection of a fence copies bare code, whereas the whole block above keeps its
  // fence and language.
  rows[0].Start = 2;
  rows[0].End = 9;
  EXPECT_EQ(code.st->copyMarkdown(rows), ":= 1\ny ");
  EXPECT_EQ(code.st->copyText(rows), ":= 1\ny ");
}

TEST(CopyTest, WholeSelectionGivesBackTheSource) {
  const std::string src = "# Title\n\nSome *text* and `code`.\n\n> quoted line\n\n1. one\n2. two\n";
  viewFixture f(src);
  // A copy made from selected texts ends without the source's final newline, hence the shortened
  // expectation.
  EXPECT_EQ(f.st->copyMarkdown(wholeTexts(f)), src.substr(0, src.size() - 1));
  // An empty selection stands for the whole document and, unlike the copy above, keeps the final
  // newline. The data built from this Markdown offers the same string as plain text and as
  // Markdown, with no HTML form.
  const transfer::Data all = detail::markdownData(f.st->copyMarkdown({}));
  EXPECT_EQ(read(all, "text/plain"), src);
  EXPECT_EQ(read(all, "text/markdown"), src);
  EXPECT_EQ(all.Formats().size(), 2u);
}

TEST(CopyTest, InlineMathCopiesItsSource) {
  viewFixture f("area $a^2$ here\n");
  f.opts.InlineMath = [](const std::string&, float) {
    return std::pair<InlineObject, bool>{InlineObject{.Width = 10, .Height = 8, .Depth = 2}, true};
  };
  // The hook is set after the fixture was built, so another frame has to run before the texts are
  // collected.
  f.frame();
  const auto sel = wholeTexts(f);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(f.st->copyText(sel), "area $a^2$ here");
}

// Each inline formula is drawn by its own painter, wherever it stands in its paragraph.
TEST(CopyTest, InlineMathIsDrawnWhereverItStands) {
  std::vector<std::string> drawn;
  Options opts;
  opts.InlineMath = [&](const std::string& tex, float) {
    InlineObject o{.Width = 10, .Height = 8, .Depth = 2};
    // tex is captured by value because the painter runs after the hook has returned; drawn can be
    // a reference since it outlives the render.
    o.Draw = [&drawn, tex](Painter&, Rect) { drawn.push_back(tex); };
    return std::pair<InlineObject, bool>{o, true};
  };
  const std::string src = "area \\(a^2\\) here and \\(b\\) there\n";
  (void)coreRender([&](Context& c) { View(c, src, &opts); }, 600, 400, 1);
  // Only the set of formulas matters here, not the paint order or how often each is painted.
  // Sorting comes first because std::unique removes only adjacent duplicates.
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  EXPECT_EQ(drawn, (std::vector<std::string>{"a^2", "b"}));
}

// Other programs paste the HTML form: raw HTML that runs code is dropped or disarmed there,
// while the writer's own HTML stays exact.
TEST(CopyTest, HTMLForOtherPrograms) {
  // Script and style elements go together with their content, while iframe and noscript tags stay
  // as text with `<` turned into `&lt;`. Handler attributes are removed in any letter case, but in
  // `title=on/onfocus=c` the slash belongs to the unquoted value, so nothing is removed. A `>`
  // inside quotes does not end a tag.
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"a<script>alert(1)</script>b", "ab"},
      {"<SCRIPT src=x>b", "b"},  // unclosed: the tag goes, the rest is no script without it
      {"<svg><script/src=x>s()</SCRIPT >t", "<svg>t"},
      {"<style>p{color:red}</style><p>x</p></style>", "<p>x</p>"},
      {"<scripts>", "<scripts>"},
      {"<img src=x onerror=alert(1)>", "<img src=x>"},
      {"<div ONCLICK=\"a()\" id=d onload='b' title=on/onfocus=c>", "<div id=d title=on/onfocus=c>"},
      {"<body/onload=alert(1)><p title=\"a>b\" onmouseover=x>", "<body><p title=\"a>b\">"},
      {"<input onfocus autofocus>", "<input autofocus>"},
      {"<iframe/srcdoc=x>", "&lt;iframe/srcdoc=x>"},
      // Markup that a browser reads where the filter would see an attribute value.
      {"<noscript><p title=\"</noscript><img src=x onerror=y>\">", "&lt;noscript><p title=\"</noscript><img src=x onerror=y>\">"},
      {"<!-- <p title=\"--> <img src=x onerror=y> \">", "<!-- <p title=\"--> <img src=x> \">"},
      {"<!--> <img onerror=x> -->", "<!--> <img> -->"},
      {"<? <p title=\"> <img onerror=x>\">", "<? <p title=\"> <img>\">"},
      {"</ <p title=\"> <img onerror=x>\">", "</ <p title=\"> <img>\">"},
      {"<!doctype html><!-- <script> -->x", "<!doctype html><!-- <script> -->x"},
      {"<!--!><p title=\"--!><img onerror=x>\">", "<!--!><p title=\"--!><img>\">"},
      {"</p a=\"<x title='\"> <img src onerror=y> '>", "</p a=\"<x title='\"> <img src> '>"},
      {"<svg><![CDATA[ > <p title=\"]]> <img onerror=x> \">", "<svg>&lt;![CDATA[ > <p title=\"]]> <img onerror=x> \">"},
      {"<a href=\"javascript:alert(1)\">x</a>", "<a href=\"\">x</a>"},
      {"<a href=' JaVa&#x53;cript&colon;x'>", "<a href=''>"},
      {"<a href=\"java\tscript:x\">", "<a href=\"\">"},
      {"<img src=data:text/html,x alt=y>", "<img src=\"\" alt=y>"},
      {"<a href=javascript:x javascript:alert(1)>", "<a href=\"\" javascript:alert(1)>"},
      {"<a title=vbscript:x href=\"https://ok\">", "<a title=\"\" href=\"https://ok\">"},
      {"<a href=\"https://x.org/?javascript:\">", "<a href=\"https://x.org/?javascript:\">"},
      {"a < b and <!-- c -->", "a &lt; b and <!-- c -->"},
      {"<<script></script>!-- x --><img onerror=y>", "&lt;!-- x --><img>"},  // nothing joins across a drop
  };
  // Comments end where a browser ends them: `<!-->` is already complete and `--!>` closes one too,
  // so an img after either is live markup and loses its handler.
  for (const auto& c : cases) EXPECT_EQ(detail::SafeHTML(c.in), c.out) << c.in;
  std::string unclosed;
  // Neither tag is ever closed. Scanning to the end of this 1.6 MB string for each of the 200,000
  // openings would take far too long, so the filter must not repeat a failed search. The tags
  // vanish and every x remains.
  for (int i = 0; i < 100000; i++) unclosed += "<script>x<style>";  // linear, not quadratic
  EXPECT_EQ(detail::SafeHTML(unclosed), std::string(100000, 'x'));

  viewFixture f(
      "[x](javascript:alert(1)) ![i](data:image/png;base64,AA)\n\n<iframe src=x></iframe>\n\n"
      "<div onclick=\"go()\"><img src=p.png onerror=alert(1)></div>\n\n<style>p{}</style>\n");
  const transfer::Data d = f.st->copyData(wholeTexts(f));
  const std::string html = read(d, "text/html");
  for (std::string_view bad : {"javascript:", "data:", "<iframe", "onclick", "onerror", "style", "p{}"})
    EXPECT_EQ(html.find(bad), std::string::npos) << bad << " in " << html;
  // The harmless part of the same tag must survive, otherwise a filter that dropped everything
  // would pass the loop above.
  EXPECT_NE(html.find("<img src=p.png>"), std::string::npos) << html;
  EXPECT_NE(f.st->doc->HTML().find("javascript:"), std::string::npos);  // the writer is exact
}

// The HTML of whole-document copies, checked by html5lib: each case must parse as a body
// fragment without errors and without code-running values. The verdicts come from
// tools/copy-html-oracle/check.py; VEXO_UPDATE_GOLDENS=1 rewrites the cases it reads.
TEST(CopyTest, HTMLParsesCleanly) {
  // Verdicts are matched by position in this array, so inserting or reordering cases shifts the
  // numbers and requires a new oracle run.
  const char* const cases[] = {
      "# Title\n\nSome *text*, **strong**, `code` and ~~gone~~.\n",
      "- a\n- [ ] task\n- [x] done\n\n1. one\n2. two\n",
      "| a | b |\n|:--|--:|\n| 1 | 2 |\n",
      "```go\nif a < b && c > d {}\n```\n",
      "> quote with [link](http://x.org \"t\") and ![pic](p.png)\n",
      "<script>alert(1)</script>\n\n<div onclick=\"x\"><iframe src=x></iframe></div>\n",
      "[a](javascript:alert(1)) <a href=\" JaVa&#x53;cript&colon;x\">b</a> ![c](data:image/png;base64,AA)\n",
      "<textarea>x</textarea> <style>p{}</style> <title>t</title> <xmp>x</xmp>\n",
      "text[^1] and $x^2$\n\n[^1]: note\n",
      "a &amp; b < c > d \" ' \\* \n",
      "<img src=x onerror=\"alert(1)\"> <b onmouseover=x>b</b>\n\n<style>p{}</style>\n\nafter\n",
  };
  std::string all;
  for (const char* md : cases) {
    viewFixture f(md);
    all += "<<<case>>>\n" + read(f.st->copyData(wholeTexts(f)), "text/html");
  }
  const std::string path = base::SourcePath("vexo/ui/markdown/testdata/copy_html.txt");
  // The variable counts as set whatever its value, even "0". This branch writes the copies and
  // returns before any comparison, and it leaves the oracle file as it was.
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(base::WriteFileAtomic(path, all).has_value());
    return;
  }
  auto committed = base::ReadFile(path);
  ASSERT_TRUE(committed.has_value());
  // The verdicts hold only for the committed text, so any difference fails here before they are
  // consulted.
  EXPECT_EQ(*committed, all) << "the copies changed: rewrite them and run tools/copy-html-oracle/check.py";
  auto oracle = base::ReadFile(base::SourcePath("vexo/ui/markdown/testdata/copy_html_oracle.txt"));
  ASSERT_TRUE(oracle.has_value());
  for (size_t n = 0; n < std::size(cases); n++)
    EXPECT_NE(oracle->find(fmt::format("case {}: clean\n", n)), std::string::npos) << "case " << n << "\n" << *oracle;
}

// Raw HTML made to slip past a filter: where the filter and a browser would read a comment, an
// end tag, a CDATA section, raw text or an emptied value differently. html5lib must find no
// handler, code-running value or raw-text element in the copies (tools/copy-html-oracle/check.py;
// parse errors are expected here).
TEST(CopyTest, HostileHTMLStaysInert) {
  // The position of each case is its number in the "hostile N: inert" lines, counted separately
  // from the cases of the test above.
  const char* const cases[] = {
      "<div><!--!><p title=\"--!><img src=x onerror=y>\"></div>\n",
      "<div></p a=\"<x title='\"> <img src=z onerror=w> '></div>\n",
      "<div><svg><![CDATA[ > <p title=\"]]> <img src=x onerror=y> \"></svg></div>\n",
      "<div><noscript><p title=\"</noscript><img src=x onerror=y>\"></noscript></div>\n",
      "<div><a href=javascript:x javascript:alert(1)>a</a> <<script></script>img src=x onerror=y></div>\n",
      "<div><? <p title=\"> <img src=x onerror=y>\"> </ <p title=\"> <img src=z onerror=w>\"></div>\n",
      "<div><style>p{}</div>\n\ntext <img src=a onerror=b> <svg><set to=javascript:x onbegin=y/>\n",
  };
  std::string all;
  for (const char* md : cases) {
    viewFixture f(md);
    all += "<<<case>>>\n" + read(f.st->copyData(wholeTexts(f)), "text/html");
  }
  // These copies have a file of their own because they are held to a different verdict, inert
  // rather than clean, but both sets of verdicts are read from the same oracle file.
  const std::string path = base::SourcePath("vexo/ui/markdown/testdata/copy_html_hostile.txt");
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(base::WriteFileAtomic(path, all).has_value());
    return;
  }
  auto committed = base::ReadFile(path);
  ASSERT_TRUE(committed.has_value());
  EXPECT_EQ(*committed, all) << "the copies changed: rewrite them and run tools/copy-html-oracle/check.py";
  auto oracle = base::ReadFile(base::SourcePath("vexo/ui/markdown/testdata/copy_html_oracle.txt"));
  ASSERT_TRUE(oracle.has_value());
  // A case without a verdict line fails just like one with a bad verdict, so a newly added case
  // cannot pass unchecked.
  for (size_t n = 0; n < std::size(cases); n++)
    EXPECT_NE(oracle->find(fmt::format("hostile {}: inert\n", n)), std::string::npos) << "case " << n << "\n" << *oracle;
}

}  // namespace
}  // namespace vexo::ui::markdown

#include "vexo/plugins/updater/markdown/markdown.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace vexo::updater::markdown {
namespace {

std::string html(std::string_view notes) {
  std::string out;
  writeBlocks(out, Parse(notes), false);
  return out;
}

TEST(Notes, Blocks) {
  struct Case {
    const char* notes;
    const char* want;
  } cases[] = {
      {"", ""},
      {"# Title #\n## Sub\n###### six", "<h1>Title</h1><h2>Sub</h2><h6>six</h6>"},
      {"####### seven\n#nospace", "<p>####### seven #nospace</p>"},
      {"#", "<h1></h1>"},
      {"- - -\n--\n***", "<hr><p>--</p><hr>"},
      {"one\ntwo\n\nthree", "<p>one two</p><p>three</p>"},
      {"text\n2. two", "<p>text 2. two</p>"},
      {"text\n1. one", "<p>text</p><ol><li>one</li></ol>"},
      {"text\n10. ten", "<p>text</p><ol><li>ten</li></ol>"},
      {"text\n- item", "<p>text</p><ul><li>item</li></ul>"},
      {"- a\n- b\n\n1. c", "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>"},
      {"- a\n  - b\n    - c\n      - d", "<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li></ul></li></ul>"},
      {"- first\n\n  second\n- next", "<ul><li>first<br>second</li><li>next</li></ul>"},
      {"- lazy\ncontinued", "<ul><li>lazy continued</li></ul>"},
      {"- item\n# heading", "<ul><li>item</li></ul><h1>heading</h1>"},
      {"> quoted\n> **strong**\nafter", "<blockquote><p>quoted <strong>strong</strong></p></blockquote><p>after</p>"},
      {"> > nested", "<blockquote><blockquote><p>nested</p></blockquote></blockquote>"},
      {"```go\nfunc <a>\n  indented\n````", "<pre><code>func &lt;a&gt;\n  indented</code></pre>"},
      {"~~~\nnever closed\n\n# not a heading", "<pre><code>never closed\n\n# not a heading</code></pre>"},
      {"    indented text", "<p>indented text</p>"},
      {"a\r\nb\r\n\r\nc", "<p>a b</p><p>c</p>"},
      {"a\rb", "<p>a\rb</p>"},
      {"\tTab", "<p>Tab</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(html(c.notes), c.want) << c.notes;
  EXPECT_EQ(Parse("a\r\n- b\r\n"), Parse("a\n- b\n"));
}

TEST(Notes, Inlines) {
  struct Case {
    const char* notes;
    const char* want;
  } cases[] = {
      {"snake_case_name and __init__", "<p>snake_case_name and <strong>init</strong></p>"},
      {"**bold** *em* _em_ __strong__", "<p><strong>bold</strong> <em>em</em> <em>em</em> <strong>strong</strong></p>"},
      {"*an **inner** part*", "<p><em>an <strong>inner</strong> part</em></p>"},
      {"* not em* and *open", "<ul><li>not em* and *open</li></ul>"},
      {"a * b * c", "<p>a * b * c</p>"},
      {"*a **b*", "<p><em>a **b</em></p>"},
      {"`code *x*` and ``a ` b``", "<p><code>code *x*</code> and <code>a ` b</code></p>"},
      {"`unclosed *em*", "<p>`unclosed <em>em</em></p>"},
      {"\\*lit\\* \\q", "<p>*lit* \\q</p>"},
      {"[site](https://example.com \"title\")", "<p><a href=\"https://example.com\">site</a></p>"},
      {"[**b**](<http://x.org/a>)", "<p><a href=\"http://x.org/a\"><strong>b</strong></a></p>"},
      {"[mail](MAILTO:a@b.c)", "<p><a href=\"MAILTO:a@b.c\">mail</a></p>"},
      {"[click](javascript:alert(1))", "<p>click)</p>"},
      {"[x](file:///etc/passwd) [y](data:text/html,hi)", "<p>x y</p>"},
      {"![alt *text*](https://img/x.png)", "<p><a href=\"https://img/x.png\">alt *text*</a></p>"},
      {"[no target] [a [nested] b](http://n)", "<p>[no target] <a href=\"http://n\">a [nested] b</a></p>"},
      {"<https://auto.link/x> <javascript:x> <a b>", "<p><a href=\"https://auto.link/x\">https://auto.link/x</a> &lt;javascript:x&gt; &lt;a b&gt;</p>"},
      {"See https://example.com/a.", "<p>See <a href=\"https://example.com/a\">https://example.com/a</a>.</p>"},
      {"(see https://example.com/a)", "<p>(see <a href=\"https://example.com/a\">https://example.com/a</a>)</p>"},
      {"https://en.wikipedia.org/wiki/X_(y))", "<p><a href=\"https://en.wikipedia.org/wiki/X_(y)\">https://en.wikipedia.org/wiki/X_(y)</a>)</p>"},
      {"xhttps://no HTTPS://no", "<p>xhttps://no HTTPS://no</p>"},
      {"a\nb", "<p>a b</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(html(c.notes), c.want) << c.notes;
  // Literal characters join the text inline before them.
  auto b = Parse("a \\* b [c](ftp://x) d");
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].Inlines.size(), 1u);
  EXPECT_EQ(b[0].Inlines[0].Text, "a * b c d");
}

TEST(Notes, HostileTextIsEscaped) {
  EXPECT_EQ(html("<script>alert('x')</script> & \"q\""),
            "<p>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &#34;q&#34;</p>");
  EXPECT_EQ(html("[x](https://a.b/\"onmouseover='y')"), "<p><a href=\"https://a.b/&#34;onmouseover=&#39;y&#39;\">x</a></p>");
  // A tree made by hand still gets no link of another scheme.
  std::string out;
  writeInlines(out, {Inline{.Kind = InlineKind::Link, .Children = {{.Text = "t"}}, .URL = "javascript:x"}});
  EXPECT_EQ(out, "t");
  for (auto url : {"https://a", "HTTP://a", "mailto:x"}) EXPECT_TRUE(SafeURL(url)) << url;
  for (auto url : {"javascript:x", "https:/a", " https://a", "vbscript:", "ftp://a", ""}) EXPECT_FALSE(SafeURL(url)) << url;
}

// Input shapes that cost quadratic time or unbounded stack in a naive reader; each must
// finish (the test's time limit is the check) with a bounded tree.
TEST(Notes, HostileShapesStayBounded) {
  const size_t n = 1 << 20;
  auto repeat = [&](std::string_view unit) {
    std::string s;
    while (s.size() < n) s += unit;
    return s;
  };
  for (std::string_view unit : {"[", "*a ", "_a ", "` ", "[a](", "<a", "> ", "- ", "**", "![x]", "[]", "``", "http://",
                                "\\", "*", "(", "[a]", "a_", "*`"}) {
    auto blocks = Parse(repeat(unit));
    std::string out;
    writeBlocks(out, blocks, false);
    EXPECT_FALSE(out.empty()) << unit;
  }
  // Deep nesting stops at the limit: what lies deeper is text.
  auto depth = [](const std::vector<Block>& blocks) {
    int d = 0;
    const std::vector<Block>* level = &blocks;
    while (!level->empty() && level->front().Kind == BlockKind::Quote) {
      ++d;
      level = &level->front().Blocks;
    }
    return d;
  };
  EXPECT_EQ(depth(Parse(repeat(">"))), kMaxDepth);
  std::string lists;
  for (int i = 0; i < 200; ++i) lists += std::string(static_cast<size_t>(2 * i), ' ') + "- x\n";
  std::string out;
  writeBlocks(out, Parse(lists), false);
  EXPECT_LE(static_cast<int>(std::count(out.begin(), out.end(), 'u') / 2), kMaxDepth + 1);
  std::string em = std::string(5000, '*') + "x" + std::string(5000, '*');
  EXPECT_FALSE(Parse(em).empty());
  std::string brackets = std::string(100000, '[') + "x" + std::string(100000, ']') + "(https://a)";
  EXPECT_FALSE(Parse(brackets).empty());
}

std::string structure(const std::vector<Block>& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    switch (b.Kind) {
      case BlockKind::Paragraph: out += "(p)"; break;
      case BlockKind::Heading: out += fmt::format("(h{})", b.Level); break;
      case BlockKind::Rule: out += "(hr)"; break;
      case BlockKind::Code: out += "(code)"; break;
      case BlockKind::Quote: out += "(blockquote" + structure(b.Blocks) + ")"; break;
      case BlockKind::List:
        out += b.Ordered ? "(ol" : "(ul";
        for (const auto& item : b.Items) out += "(li" + structure(item) + ")";
        out += ")";
        break;
    }
  }
  return out;
}

// The corpus's block structure as cmark gives it (committed by
// tools/updater-oracle/make_blocks.sh), except where the notes' rules differ by design.
TEST(Notes, BlockStructureAgreesWithCmark) {
  const std::map<std::string, std::string> byDesign = {
      // A list ends only where its kind (bullet or number) changes, not its bullet character.
      {"11-bullets.md", "(ul(li(p))(li(p))(li(p))(li(p)))"},
      // There are no indented code blocks.
      {"17-indented.md", "(p)"},
      // A quote ends at the first line without ">": no lazy continuation.
      {"23-quote-lazy.md", "(blockquote(p))(p)"},
  };
  std::string dir = base::SourcePath("vexo/plugins/updater/markdown/testdata");
  auto rows = base::ReadFile(dir + "/cmark_blocks.txt");
  ASSERT_TRUE(rows);
  std::istringstream in(*rows);
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string name = line.substr(0, line.find('\t')), cmark = line.substr(line.find('\t') + 1);
    auto notes = base::ReadFile(dir + "/corpus/" + name);
    ASSERT_TRUE(notes) << name;
    auto d = byDesign.find(name);
    EXPECT_EQ(structure(Parse(*notes)), d == byDesign.end() ? cmark : d->second) << name;
    if (d != byDesign.end()) EXPECT_NE(cmark, d->second) << name << " no longer differs from cmark";
    any = true;
  }
  EXPECT_TRUE(any);
}

}  // namespace
}  // namespace vexo::updater::markdown

/*
 * Checks inline Markdown parsing from the outside: each test sets source text on a Document and
 * reads back its HTML, its flat inline list or the plain text of that list, except for one that
 * calls NormalizeLabel directly. Two tables pair a source with its exact HTML, with near misses
 * beside the inputs that match. The other tests look at what HTML hides, such as item order,
 * subtree links and source offsets.
 */
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::parser {
namespace {

// A new document per call keeps link definitions of one case from resolving labels in the next.
std::string inlineHTML(std::string_view md, Extensions ext = 0) {
  auto d = Document::New(ext);
  d->Set(md);
  return d->HTML();
}

// The inline list of the first block as "kind(text)" items, children after their parent.
std::string shape(std::string_view md, Extensions ext = 0) {
  auto d = Document::New(ext);
  d->Set(md);
  std::string out;
  // Index 1 is the first block; for a quote, its paragraph would be index 2.
  for (const Inline& x : d->Inlines(1)) {
    if (!out.empty()) out += " ";
    // Containers print empty parentheses because their text sits in child items.
    out += std::string(String(x.Kind)) + "(" + std::string(x.Text) + ")";
  }
  return out;
}

TEST(InlineTest, Cases) {
  // ExtMath alone takes $$x$$, \(x\) and \[y\]; a single-dollar span such as $a$ needs
  // ExtDollarMath as well.
  constexpr Extensions math = ExtMath | ExtDollarMath;
  struct Case {
    std::string_view md;
    Extensions ext;
    std::string_view want;
  } cases[] = {
      {"***a***", 0, "<p><em><strong>a</strong></em></p>\n"},
      {"*a**", 0, "<p><em>a</em>*</p>\n"},
      {"a_b_c", 0, "<p>a_b_c</p>\n"},
      {"a*b*c", 0, "<p>a<em>b</em>c</p>\n"},
      {"`` a ``", 0, "<p><code>a</code></p>\n"},
      {"`  `", 0, "<p><code>  </code></p>\n"},
      {"`a\nb`", 0, "<p><code>a b</code></p>\n"},
      {"a $$ $$", math, "<p>a $$ $$</p>\n"},
      {"$5 and $6", math, "<p>$5 and $6</p>\n"},
      {"$a $", math, "<p>$a $</p>\n"},
      {"$a$", math, "<p><span class=\"math inline\">a</span></p>\n"},
      {"$a$", ExtMath, "<p>$a$</p>\n"},
      {"a $$x$$", ExtMath, "<p>a <span class=\"math display\">x</span></p>\n"},
      {"\\(x\\) \\[y\\]", ExtMath,
       "<p><span class=\"math inline\">x</span> <span class=\"math display\">y</span></p>\n"},
      {"\\(x", ExtMath, "<p>(x</p>\n"},
      {"\\(x", 0, "<p>(x</p>\n"},
      {"~a~ ~~b~~", ExtStrikethrough, "<p><del>a</del> <del>b</del></p>\n"},
      {"x ~~~a~~~ a~b~c ~a~~", ExtStrikethrough, "<p>x ~~~a~~~ a~b~c ~a~~</p>\n"},
      {"a  \nb", 0, "<p>a<br />\nb</p>\n"},
      {"a \nb", 0, "<p>a\nb</p>\n"},
      {"[a]()", 0, "<p><a href=\"\">a</a></p>\n"},
      {"[a](<b c>)", 0, "<p><a href=\"b%20c\">a</a></p>\n"},
      {"[a](b\"t\")", 0, "<p><a href=\"b%22t%22\">a</a></p>\n"},
      {"[a [b](c)](d)", 0, "<p>[a <a href=\"c\">b</a>](d)</p>\n"},
      {"![a [b](c)](d)", 0, "<p><img src=\"d\" alt=\"a b\" /></p>\n"},
      {"[foo   bar] [FOO BAR][]\n\n[Foo Bar]: /u", 0,
       "<p><a href=\"/u\">foo   bar</a> <a href=\"/u\">FOO BAR</a></p>\n"},
      {"[a][b]\n\n[b]: /u", 0, "<p><a href=\"/u\">a</a></p>\n"},
      {"[a][b]\n\n[a]: /u", 0, "<p>[a][b]</p>\n"},
      {"[a]\n\n[a]: /1\n[a]: /2", 0, "<p><a href=\"/1\">a</a></p>\n"},
      {"![*a*\nb](/i)", 0, "<p><img src=\"/i\" alt=\"a b\" /></p>\n"},
      {"[a](/u \"q\\\"\")", 0, "<p><a href=\"/u\" title=\"q&quot;\">a</a></p>\n"},
      {"[a](/it's&x)", 0, "<p><a href=\"/it&#x27;s&amp;x\">a</a></p>\n"},
      {"[a](/\xC3\xA9 )", 0, "<p><a href=\"/%C3%A9\">a</a></p>\n"},
      {"[a]: /u \"t\" x\n\n[a]", 0, "<p>[a]: /u &quot;t&quot; x</p>\n<p>[a]</p>\n"},
      {"[a]: /u\n\"t\" x\n\n[a]", 0, "<p>&quot;t&quot; x</p>\n<p><a href=\"/u\">a</a></p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(inlineHTML(c.md, c.ext), c.want) << c.md;
  // An unbracketed destination with 33 nested parentheses is refused, so the whole source must
  // come back as literal text.
  const std::string deep = "[a](" + std::string(33, '(') + "x" + std::string(33, ')') + ")";
  EXPECT_EQ(inlineHTML(deep), "<p>" + deep + "</p>\n");
}

TEST(InlineTest, Trees) {
  EXPECT_EQ(shape("***a***"), "emphasis() strong() text(a)");
  // The closing run gives one star to the emphasis and keeps the other as a sibling after it. The
  // flat form shows no depth, so text(a), a child, and text(*) look alike.
  EXPECT_EQ(shape("*a**"), "emphasis() text(a) text(*)");
  // The parser's backticks array has indexes 0 to 1000, so a run of 1001 lies past its end and
  // stays text even with an equal run after it.
  EXPECT_EQ(shape(std::string(1001, '`') + "a" + std::string(1001, '`')),
            "text(" + std::string(1001, '`') + "a" + std::string(1001, '`') + ")");
  EXPECT_EQ(shape("[^note]\n\n[^note]: x", ExtFootnotes), "footnote reference(note)");
}

TEST(InlineTest, NextAndOffsets) {
  auto d = Document::New(0);
  // Offsets count from the start of the source, quote marker included: the first star is byte 4
  // and the opening bracket byte 8.
  d->Set("> a *b* [c](/u)");
  const auto& list = d->Inlines(2);
  // Stops the test on a mismatch, since the checks below index into the list.
  ASSERT_EQ(list.size(), 6u);  // a, em, b, " ", link, c
  EXPECT_EQ(list[1].Kind, InlineKindEmphasis);
  // Next skips the subtree: the emphasis is item 1, its child b is item 2, so the following
  // sibling is 3.
  EXPECT_EQ(list[1].Next, 3);
  EXPECT_EQ(list[1].Start, 4);
  EXPECT_EQ(list[1].End, 7);
  EXPECT_EQ(list[4].Kind, InlineKindLink);
  EXPECT_EQ(list[4].Start, 8);
  EXPECT_EQ(list[4].End, 15);
}

TEST(InlineTest, LabelsLookedUp) {
  auto d = Document::New(ExtFootnotes);
  d->Set("[^note] [x]");
  // Runs the inline parse before HTML is asked for; both labels are undefined and must still
  // render as typed.
  d->Inlines(1);
  EXPECT_EQ(d->HTML(), "<p>[^note] [x]</p>\n");
}

TEST(InlineTest, NormalizeLabel) {
  EXPECT_EQ(NormalizeLabel("  Foo \t\n Bar "), "FOO BAR");
  EXPECT_EQ(NormalizeLabel("\xE1\xBA\x9E"), "SS");  // capital sharp s
  // The literal is split because a hex escape takes every hex digit after it, and would swallow
  // the e.
  EXPECT_EQ(NormalizeLabel("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(NormalizeLabel(" \n"), "");
}

TEST(InlineTest, PlainText) {
  auto d = Document::New(ExtFootnotes);
  d->Set("a *b* `c`\nd[^x]\n\n[^x]: y");
  // Markers vanish and the line break turns into a space, but a footnote reference keeps its
  // source form.
  EXPECT_EQ(PlainText(d->Inlines(1)), "a b c d[^x]");
}

TEST(AutolinkTest, Cases) {
  struct Case {
    std::string_view md, want;
  } cases[] = {
      {"www.a.org", "<p><a href=\"http://www.a.org\">www.a.org</a></p>\n"},
      {"www.", "<p>www.</p>\n"},
      {"www. x", "<p><a href=\"http://www\">www</a>. x</p>\n"},
      {"xwww.a.org 1www.a.org", "<p>xwww.a.org 1www.a.org</p>\n"},
      {"(www.a.org) *www.a.org*", "<p>(<a href=\"http://www.a.org\">www.a.org</a>) <em><a href=\"http://www.a.org\">www.a.org</a></em></p>\n"},
      {"www.a.org/x?\"", "<p><a href=\"http://www.a.org/x\">www.a.org/x</a>?&quot;</p>\n"},
      {"www.a.org/(x))", "<p><a href=\"http://www.a.org/(x)\">www.a.org/(x)</a>)</p>\n"},
      {"www.a.org/x&amp;", "<p><a href=\"http://www.a.org/x\">www.a.org/x</a>&amp;</p>\n"},
      {"www.a.b_c.org www.a_b.c.org", "<p>www.a.b_c.org <a href=\"http://www.a_b.c.org\">www.a_b.c.org</a></p>\n"},
      {"https://a.b/c xhttp://a.b 1http://a.b", "<p><a href=\"https://a.b/c\">https://a.b/c</a> xhttp://a.b 1<a href=\"http://a.b\">http://a.b</a></p>\n"},
      {"[www.a.org](/u)", "<p><a href=\"/u\">www.a.org</a></p>\n"},
      {"a@b.c1 a@bc a@b.c- a@b.co", "<p>a@b.c1 a@bc a@b.c- <a href=\"mailto:a@b.co\">a@b.co</a></p>\n"},
      {"mailto:a@b.co xmpp:a@b.co/r/s", "<p><a href=\"mailto:a@b.co\">mailto:a@b.co</a> <a href=\"xmpp:a@b.co/r\">xmpp:a@b.co/r</a>/s</p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(inlineHTML(c.md, ExtAutolinks), c.want) << c.md;
}

}  // namespace
}  // namespace vexo::ui::markdown::parser

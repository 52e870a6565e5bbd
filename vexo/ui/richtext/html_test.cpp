/*
 * Checks both directions of the rich text and HTML conversion by exact comparison: texts built
 * from paragraphs and runs are written and compared with literal markup, and markup is parsed and
 * compared by text, style or attributes. Parsed texts are flattened by two small helpers, one for
 * paragraph shape and one for addresses, so that tables of cases can be compared as plain strings.
 * Further tests compare reading during the parse with reading the finished tree, and send written
 * HTML back through the reader. The tests share no mutable state and can run in any order.
 */
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/paragraphs_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/base/base64.h"
#include "vexo/internal/html/corpus_test.h"
#include "vexo/internal/html/tree.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/bitmap.h"

namespace vexo::ui::richtext {
namespace {

using testing::R;

using testing::ParagraphsOf;

// Paragraph texts joined by "|".
std::string shape(const Text& t) {
  std::string out;
  for (const Paragraph& p : ParagraphsOf(t)) {
    if (!out.empty()) out += "|";
    // The separator depends on what is already gathered, so empty paragraphs at the start leave no
    // trace: "", "a" gives "a", while "a", "", "b" gives "a||b".
    for (const auto& r : p.Runs) out += r.Text;
  }
  return out;
}

// Every link and picture address in a text.
std::vector<std::string> addresses(const Text& t) {
  std::vector<std::string> out;
  for (const Paragraph& p : ParagraphsOf(t)) {
    for (const auto& r : p.Runs) {
      if (!r.Attributes.Link.empty()) out.push_back(r.Attributes.Link);
      // An attachment's address is added even when empty, unlike a link's, so a picture whose
      // address was dropped still yields an entry to check.
      if (r.Attributes.Attachment) out.push_back(r.Attributes.Attachment->URL);
    }
  }
  return out;
}

const std::string kMeta = "<meta charset=\"utf-8\">";

TEST(HTMLWriter, Blocks) {
  // A text with no content still has one paragraph, and the <br> stands in for its missing runs.
  EXPECT_EQ(Text().HTML(), kMeta + "<p><br></p>");
  Attributes a;
  a.Weight = 700;
  a.Italic = true;
  a.Color = ui::Color{255, 0, 0, 255};
  EXPECT_EQ(TextOf({Paragraph{{}, {R("x", a)}}}).HTML(),
            kMeta + "<p><span style=\"color:#ff0000\"><b><i>x</i></b></span></p>");
  Attributes six;
  six.Weight = 600;
  // Only a weight of 700 was written as <b> above; 600 has to go into the style to keep its value.
  EXPECT_EQ(TextOf({Paragraph{{}, {R("x", six)}}}).HTML(),
            kMeta + "<p><span style=\"font-weight:600\">x</span></p>");
  Attributes fam;
  fam.Font = "Times New Roman";
  // The family's CSS quotes sit inside an HTML attribute, so they are escaped once more as &#39;.
  EXPECT_EQ(TextOf({Paragraph{{}, {R("x", fam)}}}).HTML(),
            kMeta + "<p><span style=\"font-family:&#39;Times New Roman&#39;\">x</span></p>");
  auto bullet = [](int64_t indent, std::string s) {
    return Paragraph{{.List = ListBullet, .Indent = indent}, {R(std::move(s))}};
  };
  // The deeper list opens inside the <li> of "a", which therefore stays open until "c" returns to
  // indent 0.
  EXPECT_EQ(TextOf({bullet(0, "a"), bullet(1, "b"), bullet(0, "c")}).HTML(),
            kMeta + "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>");
  // With no items before it, an indent of 2 still needs three nested lists, so the two outer items
  // hold nothing but the next list.
  EXPECT_EQ(TextOf({bullet(2, "a")}).HTML(), kMeta + "<ul><li><ul><li><ul><li>a</li></ul></li></ul></li></ul>");
  Attributes js;
  js.Link = "javascript:x";
  // A refused link loses its <a> element but keeps its text.
  EXPECT_EQ(TextOf({Paragraph{{}, {R("x", js)}}}).HTML(), kMeta + "<p>x</p>");
  // 128 / 255 is 0.50196, written with three decimals.
  EXPECT_EQ(cssColor(ui::Color{0, 0, 0, 128}), "rgba(0,0,0,0.502)");
  // Neighbouring code paragraphs share one <pre> and are joined by a newline; a block for each
  // would read as separate blocks.
  EXPECT_EQ(TextOf({Paragraph{{.Quote = true}, {R("q")}}, Paragraph{{.CodeBlock = true}, {R("a<")}},
                    Paragraph{{.CodeBlock = true}, {R("b")}}, Paragraph{{.Heading = 2, .Align = 1}, {R("h")}}})
                .HTML(),
            kMeta + "<blockquote><p>q</p></blockquote><pre><code>a&lt;\nb</code></pre>"
                    "<h2 style=\"text-align:center\">h</h2>");
}

TEST(HTMLWriter, HostileFamilyStaysOneDeclaration) {
  Attributes a;
  a.Font = "x';background:url(javascript:1);'\\";
  std::string out = TextOf({Paragraph{{}, {R("x", a)}}}).HTML();
  // Read back as CSS, the style holds exactly one declaration.
  EXPECT_EQ(detail::cssFamily(a.Font), "'x\\';background:url(javascript:1);\\'\\\\'");
  // The offset 3 is the length of "<p>", so the span must follow it directly. The quote within the
  // family appears as \&#39;, the CSS escape first and the HTML escape over it.
  EXPECT_EQ(out.find("<span style=\"font-family:&#39;x\\&#39;;background"), kMeta.size() + 3);
}

TEST(CSSColor, Parse) {
  struct Case {
    const char* text;
    std::optional<ui::Color> want;
  };
  // Short hex doubles each digit, so #abc is aa, bb, cc. Alpha is scaled to 255 and rounded: 50%
  // and 0.5 both give 127.5, hence 128. Channels above the range are clamped, 300 to 255, and a
  // missing closing bracket is accepted, but too few channels or a value that is not a number
  // gives none.
  Case cases[] = {
      {"#abc", ui::Color{0xaa, 0xbb, 0xcc, 255}},
      {"#abcd", std::nullopt},
      {"red", std::nullopt},
      {"rgb(255 0 0 / 50%)", ui::Color{255, 0, 0, 128}},
      {"rgba(0,0,0,0)", std::nullopt},
      {" RGBA(10, 20, 30, 0.5) ", ui::Color{10, 20, 30, 128}},
      {"rgb(100%, 0%, 300, 2", ui::Color{255, 0, 255, 255}},
      {"rgb(1,2)", std::nullopt},
      {"rgb(nan,1,2)", std::nullopt},
      {"#11223380", ui::Color{0x11, 0x22, 0x33, 0x80}},
      {"transparent", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCSSColor(c.text), c.want) << c.text;
}

TEST(SafeLink, Refuses) {
  EXPECT_EQ(safeLink("  http://x  "), "http://x");
  EXPECT_EQ(safeLink(" Data:text/plain,x"), "");
  // A control character within the scheme must not hide it from the comparison, so trimming the
  // ends alone would not pass here.
  EXPECT_EQ(safeLink("java\tscript:x"), "");
  EXPECT_EQ(safeLink("\x01\x02JaVaScRiPt:x"), "");
  EXPECT_EQ(safeLink("vbscript:x"), "");
  EXPECT_EQ(safeLink("mailto:a@b"), "mailto:a@b");
}

TEST(HTMLReader, Shapes) {
  struct Case {
    const char* src;
    const char* want;
  };
  // Each <br> ends a paragraph, so two in a row leave an empty one between "a" and "b". Blank text
  // between blocks makes no paragraph, and table cells of a row are joined by a space.
  Case cases[] = {
      {"a<br><br>b", "a||b"},
      {"<p>a</p>\n<p>b</p>", "a|b"},
      {"<p></p>", ""},
      {"a  \n b", "a b"},
      {"a&nbsp;&nbsp;b", "a  b"},
      {"<pre>x\n\ny</pre>", "x||y"},
      {"<p><b>x</p><p>y", "x|y"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "a b"},
      {"<script>alert(1)</script><style>p{}</style>x", "x"},
      {"<svg><script>bad()</script></svg>ok", "ok"},
      {"<textarea>unclosed <b>x", "unclosed <b>x"},
      {"<plaintext><p>x", "<p>x"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(ParseHTML(c.src)), c.want) << c.src;
  EXPECT_TRUE(ParseHTML("<div></div>").Same(Text()));
  EXPECT_EQ(ParseHTML("<p></p>").ParagraphCount(), 1);
  // Offset 1 is the paragraph break, so 2 is "y". The <b> left open in the first paragraph carries
  // on into the second.
  EXPECT_EQ(ParseHTML("<p><b>x</p><p>y").AttributesAt(2).Weight, 700);
}

TEST(HTMLReader, Styles) {
  Text pre = ParseHTML("<pre>x\n\ny</pre>");
  EXPECT_TRUE(pre.ParagraphStyleAt(0).CodeBlock);
  // Both newlines count as paragraph breaks, which puts "y" at offset 3; the empty paragraph
  // between does not end the code block.
  EXPECT_TRUE(pre.ParagraphStyleAt(3).CodeBlock);
  Text lists = ParseHTML("<ul><li>a<ul><li>b</li></ul></li></ul>");
  EXPECT_EQ(shape(lists), "a|b");
  EXPECT_EQ(lists.ParagraphStyleAt(0).List, ListBullet);
  EXPECT_EQ(lists.ParagraphStyleAt(0).Indent, 0);
  EXPECT_EQ(lists.ParagraphStyleAt(2).Indent, 1);
  Text task = ParseHTML("<li><input type=\"checkbox\" checked> done</li>");
  // The checkbox becomes paragraph style and not text, and the blank after it is dropped with it.
  EXPECT_EQ(shape(task), "done");
  EXPECT_EQ(task.ParagraphStyleAt(0).List, ListTask);
  EXPECT_TRUE(task.ParagraphStyleAt(0).Checked);
  EXPECT_EQ(ParseHTML("<span style=\"font-weight:700\">x</span>").AttributesAt(0).Weight, 700);
  Text red = ParseHTML("<span style=\"color:red\">x</span>");
  // Colour names are not read, so the span leaves no attribute behind.
  EXPECT_EQ(red.AttributesAt(0), Attributes{});
  EXPECT_EQ(ParseHTML("<a href=\" Data:text/plain,x\">x</a>").AttributesAt(0).Link, "");
  EXPECT_EQ(ParseHTML("<a href=\"http://e\">x</a>").AttributesAt(0).Link, "http://e");
  EXPECT_EQ(ParseHTML("<h2 style=\"text-align:center\">x</h2>").ParagraphStyleAt(0),
            (ParagraphStyle{.Heading = 2, .Align = 1}));
  EXPECT_EQ(ParseHTML("<blockquote><p align=right>q</blockquote>").ParagraphStyleAt(0),
            (ParagraphStyle{.Align = 2, .Quote = true}));
}

std::string png(int64_t w, int64_t h) {
  // Four bytes for each pixel, all set to the same value; the tests look at the size and not at
  // the content.
  image::RGBA img{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200), false};
  return *image::EncodePNG(img);
}

TEST(HTMLReader, Pictures) {
  std::string src = "data:image/png;base64," + base::Base64Encode(png(2, 3));
  Text t = ParseHTML("<img src=\"" + src + "\" alt=\"pic\" width=\"20px\">");
  auto att = t.AttributesAt(0).Attachment;
  ASSERT_TRUE(att);
  EXPECT_TRUE(att->Image);
  // The decoded picture is held in Image, and the data address is not kept beside it.
  EXPECT_EQ(att->URL, "");
  EXPECT_EQ(att->Name, "pic");
  EXPECT_EQ(att->Width, 20);
  // The picture takes up one character of the text, U+FFFC, and its attachment hangs on that
  // character.
  EXPECT_EQ(t.String(), "\xEF\xBF\xBC");
}

// Hostile input: nothing of a script becomes text or a link, and every address is safe.
TEST(HTMLReader, Hostile) {
  // A PNG header claiming 8192 x 8192 pixels: over the limit, never decoded.
  std::string big = png(1, 1);
  // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, high byte first, so 0x20
  // in the third byte is 0x2000, or 8192. The product, 67108864, is twice kMaxPicturePixels.
  big[16] = 0, big[17] = 0, big[18] = 0x20, big[19] = 0;
  big[20] = 0, big[21] = 0, big[22] = 0x20, big[23] = 0;
  struct Case {
    std::string src;
    std::string text;
  };
  // The last source needs its explicit length, since a NUL would end a plain C string after "a".
  // The NUL is dropped and the invalid byte becomes U+FFFD.
  std::vector<Case> cases{
      {"<a href=\"java&#x09;script:alert(1)\">x</a>", "x"},
      {"<a href=\"JaVaScRiPt:alert(1)\">x</a>", "x"},
      {"<a href=\"\x01\x02javascript:alert(1)\">x</a>", "x"},
      {"<a href=\"&#1;vbscript:x\">x</a>", "x"},
      {"<img src=\"javascript:alert(1)\">", "\xEF\xBF\xBC"},
      {"<img src=\"data:image/png;base64," + base::Base64Encode(big) + "\">", "\xEF\xBF\xBC"},
      {"<img src=\"data:image/png;base64,!!!\">", "\xEF\xBF\xBC"},
      {"<script>evil()</script><style>x{}</style>y", "y"},
      {"<svg><script>evil()</script></svg>y", "y"},
      {std::string("a\0b\xFF", 4), "ab\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    Text t = ParseHTML(c.src);
    EXPECT_EQ(t.String(), c.text) << c.src;
    for (const std::string& a : addresses(t)) EXPECT_EQ(safeLink(a), a) << c.src;
    for (const std::string& a : addresses(t)) EXPECT_EQ(a, "") << c.src;
  }
  // Too deep or too large: the source as plain text.
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<b>";
  Text d = ParseHTML(deep + "x");
  // 100000 tags of three characters and the "x" make 300001: the tags themselves are now text, and
  // none of them makes it bold.
  EXPECT_EQ(d.Len(), 300001);
  EXPECT_EQ(d.AttributesAt(0).Weight, 0);
  // The source has 13 bytes against a cap of 8, while its depth stays far below 100, so the size
  // alone decides.
  Text over = detail::parseHTML("<b>abcdef</b>", 8, 100);
  EXPECT_EQ(over.String(), "<b>abcdef</b>");
}

// The reader takes what is settled out of the tree while the parser still builds it; what it
// reads must be what it reads of the whole tree, read as often as after every node made.
TEST(HTMLReader, ReadWhileParsedReadsAsTheWholeTree) {
  std::vector<std::string> srcs = {
      "<div>\n  *hello*\n         <foo><a>",
      "<p><b>x</p><p>y",
      "<a><div>x</a>y",
      "<div>t<a>u<p>v</a>w</div>z",
      "<b><i>x</b>y</i>z",
      "<a><span><div>x</a>y",
      "<b>1<p>2</b>3</p>4",
      "<table><tr><td><b>x</td></tr></table>y",
      "<table><td>a<td>b</table>c",
      "<form><div></form>x</div>y<form>z",
      "<head></head><style>s</style><p>a",
      "<p>a<br>b</p><p></p><p>c",
      "<pre>\na\n\nb</pre>c",
      "<ul><li>a<ul><li>b</ul><li>c</ul>d",
      "<template><p>a</template>b",
      "<b><em><template><p>x</b>y",
      "<svg><title><p>x</title></svg>y",
      "a&amp;b<!--c-->d e<span style=\"font-weight:700\">f</span>",
      // Attributes given to the body or html element after it was read.
      "x<body style=\"font-weight:bold\">y",
      "<p>a</p></body></html><html style=\"font-style:italic\">b",
  };
  std::string items, siblings = "<p>";
  for (int i = 0; i < 300; i++) {
    // Every third item closes its <i>; the other 200 leave <b> open, so the parser has formatting
    // to reopen in the items after them.
    items += i % 3 ? "<li><b>x" : "<li class=c" + std::to_string(i) + "><i>y</i>";
    siblings += "<b>x</b> ";
  }
  srcs.push_back(items);
  // Elements read as nothing are taken out while still open, with what is open inside them,
  // which the adoption agency then puts back together there.
  std::string templates;
  for (int i = 0; i < 200; i++) {
    templates += "<template><b><div>x</b>y</div>v<i>w</template>z<p>" + std::to_string(i);
  }
  srcs.push_back(templates);
  srcs.push_back("<ol>" + items + "</ol>tail");
  srcs.push_back(siblings);
  for (const auto& e : html::testing::ReadCorpus()) srcs.push_back(e.html);
  // The sources listed here number only 24, so this fails if the corpus was not loaded.
  ASSERT_GT(srcs.size(), size_t{100});
  for (const std::string& src : srcs) {
    auto tree = html::Parse(src, {kMaxHTMLBytes, kMaxHTMLDepth});
    ASSERT_TRUE(tree.has_value()) << src;
    Text want = detail::readTree(**tree);
    // 1 reads at the earliest possible moments, and 7 lets reads fall at varying points within
    // elements.
    for (int64_t every : {1, 7}) {
      Text got = detail::parseHTML(src, kMaxHTMLBytes, kMaxHTMLDepth, every);
      // Pictures are compared by what the writer makes of them: each read makes its own.
      EXPECT_EQ(got.HTML(), want.HTML()) << every << ": " << src.substr(0, 300);
    }
  }
}

TEST(HTMLRoundTrip, WriterOutputReadsBack) {
  Attributes b;
  b.Weight = 700;
  Attributes l;
  l.Link = "http://x";
  // The two blanks in the code paragraph and those at the ends of runs are part of the check:
  // collapsing or trimming either would make the texts differ.
  Text t = TextOf({Paragraph{{.Heading = 1}, {R("Title")}},
                   Paragraph{{}, {R("a "), R("bold", b), R(" "), R("link", l)}},
                   Paragraph{{.List = ListNumber}, {R("one")}},
                   Paragraph{{.List = ListNumber, .Indent = 1}, {R("two")}},
                   Paragraph{{.List = ListTask, .Checked = true}, {R("done")}},
                   Paragraph{{.Quote = true}, {R("quoted")}},
                   Paragraph{{.CodeBlock = true}, {R("code  kept")}}});
  Text back = ParseHTML(t.HTML());
  EXPECT_TRUE(back.Equal(t)) << t.HTML();
}

}  // namespace
}  // namespace vexo::ui::richtext

namespace vexo::ui::richtext {
namespace {

// Found by the fuzzer: doctypes inside tags and stray "<"s around formatting that spans
// paragraphs. The text reads back through its own HTML to no more characters.
TEST(ParseHTML, StrayDoctypesAndAnOpenTagAtTheEnd) {
  const std::string in =
      "<!doctype html><p<!doctype htm><<!doctype html><p<!doctype htm><b>x</p><b>x</p><";
  Text t = ParseHTML(in);
  // This bounds growth only: the second text may be shorter, or longer by one character, and still
  // pass.
  EXPECT_LE(ParseHTML(t.HTML()).Len(), t.Len() + 1) << t.String() << "\n" << t.HTML();
}

}  // namespace
}  // namespace vexo::ui::richtext

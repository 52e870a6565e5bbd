#include "vexo/internal/html/tree.h"

#include <gtest/gtest.h>

#include <string>

#include "vexo/internal/html/tokenizer.h"
#include "vexo/internal/html/windows1252.h"

namespace vexo::html {
namespace {

std::string dump(std::string_view src) {
  auto t = Parse(src);
  EXPECT_TRUE(t.has_value());
  return t ? Dump(**t) : "";
}

// The body's part of a dump, re-indented from the body's children.
std::string body(std::string_view src) {
  std::string d = dump(src);
  size_t at = d.find("|   <body>\n");
  if (at == std::string::npos) return "no body:\n" + d;
  std::string out;
  size_t p = at + 11;
  while (p < d.size()) {
    size_t nl = d.find('\n', p);
    std::string line = d.substr(p, nl - p);
    if (line.compare(0, 2, "| ") != 0) {  // the rest of a text with line breaks
      out += line + "\n";
      p = nl + 1;
      continue;
    }
    if (line.compare(0, 6, "|     ") != 0) break;
    out += line.substr(6) + "\n";
    p = nl + 1;
  }
  return out;
}

TEST(Parse, ImpliedStructure) {
  EXPECT_EQ(dump("<!doctype html>x"),
            "| <!DOCTYPE html>\n| <html>\n|   <head>\n|   <body>\n|     \"x\"\n");
  EXPECT_EQ(dump("<title>a&amp;b</title><p>c"),
            "| <html>\n|   <head>\n|     <title>\n|       \"a&b\"\n|   <body>\n|     <p>\n|       \"c\"\n");
  // After "</body>" a comment goes to the html element, after "</html>" to the document.
  EXPECT_EQ(dump("x</body><!--b--></html><!--h-->"),
            "| <html>\n|   <head>\n|   <body>\n|     \"x\"\n|   <!-- b -->\n| <!-- h -->\n");
}

TEST(Parse, BodyTrees) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view src;
    const char* want;
  };
  Case cases[] = {
      {"<p><b>x</p><p>y", "<p>\n  <b>\n    \"x\"\n<p>\n  <b>\n    \"y\"\n"},
      {"<p>a<p>b", "<p>\n  \"a\"\n<p>\n  \"b\"\n"},
      {"<ul><li>a<li>b</ul>", "<ul>\n  <li>\n    \"a\"\n  <li>\n    \"b\"\n"},
      {"<dl><dt>a<dd>b</dl>", "<dl>\n  <dt>\n    \"a\"\n  <dd>\n    \"b\"\n"},
      {"<h1>a<h2>b", "<h1>\n  \"a\"\n<h2>\n  \"b\"\n"},
      {"<p>a<div>b</div>", "<p>\n  \"a\"\n<div>\n  \"b\"\n"},
      {"a<br>b<img src=x>c", "\"a\"\n<br>\n\"b\"\n<img>\n  src=\"x\"\n\"c\"\n"},
      {"x</p>", "\"x\"\n<p>\n"},
      {"<b><i>x</b>y</i>", "<b>\n  <i>\n    \"x\"\n<i>\n  \"y\"\n"},
      {"<a href=1>x<div>y</a>z", "<a>\n  href=\"1\"\n  \"x\"\n<div>\n  <a>\n    href=\"1\"\n    \"y\"\n  \"z\"\n"},
      {"<b>1<p>2</b>3", "<b>\n  \"1\"\n<p>\n  <b>\n    \"2\"\n  \"3\"\n"},
      {"<pre>\nx\n</pre>", "<pre>\n  \"x\n\"\n"},
      {"<textarea>\n<b>x</textarea>", "<textarea>\n  \"<b>x\"\n"},
      {"x<script>a<b>c</script>d", "\"x\"\n<script>\n  \"a<b>c\"\n\"d\"\n"},
      {"<svg><script>x</script></svg>", "<svg svg>\n  <svg script>\n    \"x\"\n"},
      {"<svg><p>x", "<svg svg>\n<p>\n  \"x\"\n"},
      {"<table><tr><td>a<td>b<tr><td>c</table>",
       "<table>\n  <tbody>\n    <tr>\n      <td>\n        \"a\"\n      <td>\n        \"b\"\n    <tr>\n      <td>\n        \"c\"\n"},
      {"<plaintext><b>x</plaintext>", "<plaintext>\n  \"<b>x</plaintext>\"\n"},
      {"a<!-- c -->b", "\"a\"\n<!--  c  -->\n\"b\"\n"},
      {"<div x=1 X=2 y>z", "<div>\n  x=\"1\"\n  y=\"\"\n  \"z\"\n"},
      // Columns imply their column group, which anything but columns and white space closes.
      {"<table><col> <col><tr><td>a</table>",
       "<table>\n  <colgroup>\n    <col>\n    \" \"\n    <col>\n  <tbody>\n    <tr>\n      <td>\n        \"a\"\n"},
      // Formatting opened in a cell ends with the cell, also when the table's end closes it.
      {"<b><table><td></b><i></table>x",
       "<b>\n  <table>\n    <tbody>\n      <tr>\n        <td>\n          <i>\n  \"x\"\n"},
      // A form inside a form is ignored; its end leaves the elements opened inside it open.
      {"<form><div><form>x</form>y", "<form>\n  <div>\n    \"xy\"\n"},
      // MathML token elements hold HTML.
      {"<math><mi><b>x</b></mi><mo>y</mo></math>",
       "<math math>\n  <math mi>\n    <b>\n      \"x\"\n  <math mo>\n    \"y\"\n"},
      // Foreign text keeps NUL as U+FFFD; an SVG description takes CDATA and ends by its tag.
      {"<svg><text>a\0b</text></svg>"sv, "<svg svg>\n  <svg text>\n    \"a\xEF\xBF\xBD" "b\"\n"},
      {"<svg><desc><![CDATA[x]]></desc><rect/></svg>", "<svg svg>\n  <svg desc>\n    \"x\"\n  <svg rect>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.src), c.want) << c.src;
}

TEST(Parse, CharacterReferences) {
  struct Case {
    const char* src;
    const char* want;
  };
  Case cases[] = {
      {"&amp;&lt;&gt;&quot;", "&<>\""},
      {"&notit;", "\xC2\xACit;"},  // the legacy prefix "&not"
      {"&#x41;&#66;&#x80;&#0;&#x110000;&#xD800;", "AB\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#;&#x;&;&zzz;", "&#;&#x;&;&zzz;"},
      {"&amp", "&"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},
      {"&notin;&ampx&no&AMP;", "\xE2\x88\x89&x&no&"},  // longest name; a prefix of none
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},  // the longest name there is
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.src), "\"" + std::string(c.want) + "\"\n") << c.src;
  // In attributes, a legacy name followed by "=" or a letter stays as written.
  EXPECT_EQ(body("<a href=\"?a=1&copy=2&amp;b\">"), "<a>\n  href=\"?a=1&copy=2&b\"\n");
}

TEST(Parse, BadBytesAndLineBreaks) {
  EXPECT_EQ(body("a\r\nb\rc"), "\"a\nb\nc\"\n");
  EXPECT_EQ(body("a\xFF" "b"), "\"a\xEF\xBF\xBD" "b\"\n");
  EXPECT_EQ(body(std::string("a\0b", 3)), "\"ab\"\n");
  // One U+FFFD for each maximal part of an invalid sequence, as html5lib and browsers decode.
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(body("a\xE2\x82" "b\xF0\x9F\x98" "c\xED\xA0\x80" "d\xC0\xAF" "e\xF4\x90\x80\x80" "f\xE2\x82"),
            "\"a" + r + "b" + r + "c" + r + r + r + "d" + r + r + "e" + r + r + r + r + "f" + r + "\"\n");
}

TEST(Parse, Caps) {
  Limits l;
  l.MaxBytes = 10;
  EXPECT_FALSE(Parse("0123456789a", l).has_value());
  std::string deep;
  for (int i = 0; i < 100000; i++) deep += "<div>";
  auto t = Parse(deep);
  ASSERT_FALSE(t.has_value());
  EXPECT_TRUE(base::Is(t.error(), ErrTooDeep));
  std::string bold;
  for (int i = 0; i < 100000; i++) bold += "<b>";
  EXPECT_FALSE(Parse(bold).has_value());
  // Unclosed raw text and comments read to the end.
  EXPECT_EQ(body("<textarea>x<p>"), "<textarea>\n  \"x<p>\"\n");
  EXPECT_EQ(body("a<!--b"), "\"a\"\n<!-- b -->\n");
}

TEST(Parse, StepsStayLinear) {
  for (std::string unit : {"<p><b>x</p>", "<b><i><u>x</b></i></u>", "<a>x<div>y</a></div>", "&amp;<",
                           "<!--c-->"}) {
    std::string src;
    for (int i = 0; i < 5000; i++) src += unit;
    auto t = Parse(src);
    ASSERT_TRUE(t.has_value()) << unit << t.error().Message();
    EXPECT_LT((*t)->Steps, static_cast<int64_t>(src.size()) * 64) << unit;
  }
}

// Text read in many pieces (split by end tags that close nothing) is one node, whether it
// grows where it was made, moves to grow, or outgrows a chunk; text beside it keeps its own.
TEST(Parse, TextInPiecesStaysWhole) {
  // 7 and 8 pieces make 8 and 9 bytes: the most a node holds in itself, and one more.
  for (int pieces : {3, 7, 8, 500, 40000}) {
    std::string src = "<p>", want;
    for (int i = 0; i < pieces; i++) {
      std::string piece = std::to_string(i) + (i % 7 ? "" : "&amp;");
      src += piece + "</x>";
      want += i % 7 ? piece : std::to_string(i) + "&";
    }
    src += "<b title=t>y</b>z";
    EXPECT_EQ(body(src), "<p>\n  \"" + want + "\"\n  <b>\n    title=\"t\"\n    \"y\"\n  \"z\"\n") << pieces;
  }
}

TEST(Windows1252, Table) {
  EXPECT_EQ(Windows1252(0x80), U'\u20AC');
  EXPECT_EQ(Windows1252(0x81), char32_t{0x81});
  EXPECT_EQ(Windows1252(0x9F), U'\u0178');
  EXPECT_EQ(Windows1252(0xE9), char32_t{0xE9});
}

}  // namespace
}  // namespace vexo::html

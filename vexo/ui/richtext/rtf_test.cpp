/*
 * Runs short RTF strings through ParseRTF and compares the resulting text, attributes and
 * paragraph styles with values written out by hand. Tables cover single characters and code pages,
 * where one line of input tells the whole case; the other tests look into runs, links, lists and
 * paragraph ends. The last one, and the long chain of switches in the link test, check that very
 * deep or long input is still read correctly.
 */
#include "vexo/ui/richtext/rtf.h"
#include "vexo/ui/richtext/paragraphs_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::ui::richtext {
namespace {

using testing::ParagraphsOf;

// The font table and the starred generator group leave no text. The space after \b and after \par
// only ends the control word, while those in "a " and " c" are text.
TEST(RTF, ParagraphsAndRuns) {
  Text t = ParseRTF("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator Gen;}a {\\b bold} c\\par second}");
  auto ps = ParagraphsOf(t);
  ASSERT_EQ(ps.size(), 2u);
  ASSERT_EQ(ps[0].Runs.size(), 3u);
  EXPECT_EQ(ps[0].Runs[0].Text, "a ");
  EXPECT_EQ(ps[0].Runs[1].Text, "bold");
  EXPECT_EQ(ps[0].Runs[1].Attributes.Weight, 700);
  EXPECT_EQ(ps[0].Runs[2].Text, " c");
  EXPECT_EQ(t.String(), "a bold c\nsecond");
}

TEST(RTF, Characters) {
  struct Case {
    const char* src;
    const char* want;
  };
  Case cases[] = {
      {"\\'e9\\'80\\'81", "\xC3\xA9\xE2\x82\xAC\xC2\x81"},
      {"\\u8364?x", "\xE2\x82\xACx"},
      {"{\\uc0\\u8364 x}", "\xE2\x82\xACx"},
      {"\\u-10179?\\u-8704?z", "\xF0\x9F\x98\x80z"},
      {"\\u-10179?z", "z"},                // unpaired high surrogate
      {"\\u-10179?\\u65?z", "Az"},           // a high surrogate before no low one
      {"a\\u b", "ab"},                   // \u without a number is no character
      {"caf\xE9 \xC3", "caf\xC3\xA9 \xC3\x83"},  // raw high bytes read as Windows-1252
      {"\\emdash\\~\\_\\{\\}\\\\", "\xE2\x80\x94\xC2\xA0\xE2\x80\x91{}\\"},
      {"\\'zz!", "!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRTF(c.src).String(), c.want) << c.src;
}

// Bytes above 127 read in the document's code page (\ansicpg) or in that of the current font's
// character set (\fcharset), double-byte pages included.
TEST(RTF, CodePages) {
  struct Case {
    const char* src;
    const char* want;
  };
  // The same byte can change meaning inside one input: E1 is a Greek alpha under \f1 and, once
  // that group closes, an accented a again. In the page 932 rows the second byte of a pair may be
  // a plain letter, an escaped backslash or brace, or come after a line break. A lead byte with no
  // partner gives U+FFFD, and bytes in a font's name give nothing.
  Case cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "\u041F\u0440\u0438"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset204 "
       "Times;}}\\f0 caf\\'e9 \\f1\\'cf\\'f0\\'e8}",
       "caf\u00E9 \u041F\u0440\u0438"},
      {"{\\fonttbl\\f1\\fcharset161 Greek;\\f2\\fcharset177 Hebrew;}{\\f1\\'e1}\\'e1{\\f2\\'e0}", "\u03B1\u00E1\u05D0"},
      {"{\\rtf1\\deff1{\\fonttbl{\\f1\\fcharset238 X;}}\\'b9{\\plain\\'b9}}", "\u0105\u0105"},  // the default font
      {"\\ansicpg874 \\'a1", "\u0E01"},
      {"\\ansicpg1253 \\'aa\\'81", "\uFFFD\uFFFD"},  // unassigned
      {"\\ansicpg10000 \\'e9\\'81", "\u00E9\u0081"},   // a page there is no table for: 1252
      {"\\ansicpg932 \\'82\\'a0\\'83\\'5c\\'b1", "\u3042\u30BD\uFF71"},
      {"\\ansicpg932 \\'83\\\\\\'83A\\'83\\}\\'88\r\n\\'9f", "\u30BD\u30A2\u30DE\u4E9C"},  // trail bytes as they stand
      {"\\ansicpg932 \\'82!\\'82\\'ff\\'82\\par x\\'82", "\uFFFD!\uFFFD\uFFFD\nx\uFFFD"},
      {"{\\fonttbl{\\f2\\fcharset128 \\'82\\'6c\\'82\\'72;}}\\f2\\'82\\'a0", "\u3042"},
      {"\\ansicpg936 \\'c4\\'e3\\'ba\\'c3\\'80", "\u4F60\u597D\u20AC"},
      {"\\ansicpg949 \\'c7\\'d1\\'b1\\'db", "\uD55C\uAE00"},
      {"\\ansicpg950 \\'a4\\'a4\\'a4\\'e5", "\u4E2D\u6587"},
      {"\\ansicpg932\\uc2\\u12354\\'82\\'a0x", "\u3042x"},  // a fallback pair is skipped whole
      {"\\ansicpg1251 \xcf\xf0\xe8", "\u041F\u0440\u0438"},        // raw bytes too
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRTF(c.src).String(), c.want) << c.src;
}

TEST(RTF, Hyperlinks) {
  // The instruction sits in a group of its own inside \fldinst, so the target must survive two
  // closing braces. Offset 5 is the "a" of "after", outside the field.
  Text t = ParseRTF("{\\field{\\*\\fldinst{HYPERLINK \"http://e.com/\"}}{\\fldrslt{word}}} after");
  EXPECT_EQ(t.String(), "word after");
  EXPECT_EQ(t.AttributesAt(0).Link, "http://e.com/");
  EXPECT_EQ(t.AttributesAt(5).Link, "");
  // In the RTF itself this is an escaped backslash and an "l", which reach the instruction as the
  // "\l" switch.
  Text bm = ParseRTF("{\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}{\\fldrslt x}}");
  EXPECT_EQ(bm.AttributesAt(0).Link, "#mark");
  Text js = ParseRTF("{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt x}}");
  EXPECT_EQ(js.AttributesAt(0).Link, "");
  EXPECT_EQ(detail::hyperlink("HYPERLINK word more"), "word");
  EXPECT_EQ(detail::hyperlink("HYPERLINK \"open"), "\"open");
  EXPECT_EQ(detail::hyperlink("hyperlink x"), "");
  // Each of the 100000 switches adds one "#"; the count is high enough to show that reading them
  // does not recurse.
  std::string chain = "HYPERLINK ";
  for (int i = 0; i < 100000; i++) chain += "\\l ";
  EXPECT_EQ(detail::hyperlink(chain + "x"), std::string(100000, '#') + "x");
}

TEST(RTF, Destinations) {
  // Only the star makes an unknown destination disappear; without it, as in the next line, the
  // text stays.
  EXPECT_EQ(ParseRTF("{\\*\\unknown hidden}shown").String(), "shown");
  EXPECT_EQ(ParseRTF("{\\unknown kept}").String(), "kept");
  EXPECT_EQ(ParseRTF("a{\\v hidden}b").String(), "ab");
}

TEST(RTF, Lists) {
  // The marker's text decides the kind of list and is not part of the paragraph, so "item" is all
  // that is left.
  Text n = ParseRTF("{\\pntext 1.\\tab}item\\par");
  ASSERT_EQ(n.String(), "item");
  EXPECT_EQ(n.ParagraphStyleAt(0).List, ListNumber);
  // Byte 95 is the bullet sign in Windows-1252. It is no digit and does not end in a full stop, so
  // the item is a bullet.
  Text b = ParseRTF("{\\listtext \\'95\\tab}\\ls1\\ilvl2 item\\par");
  EXPECT_EQ(b.String(), "item");
  EXPECT_EQ(b.ParagraphStyleAt(0).List, ListBullet);
  EXPECT_EQ(b.ParagraphStyleAt(0).Indent, 2);
}

TEST(RTF, AlignmentAndEnds) {
  Text t = ParseRTF("\\qc centred\\par\\pard left\\par");
  EXPECT_EQ(t.ParagraphStyleAt(0).Align, 1);
  // The end offset lies in the second paragraph, where \pard has put the alignment back.
  EXPECT_EQ(t.ParagraphStyleAt(t.Len()).Align, 0);
  // Empty paragraphs at the end are dropped, but the first paragraph stays even when it is the
  // only one and empty, as the next case shows.
  EXPECT_EQ(ParseRTF("a\\par\\par").ParagraphCount(), 1);
  Text only = ParseRTF("\\par");
  EXPECT_EQ(only.ParagraphCount(), 1);
  EXPECT_EQ(only.Len(), 0);
  EXPECT_EQ(ParseRTF("a\\cell b\\cell\\row").String(), "a\tb\t");
  // The explicit length keeps the two zero bytes in the string; ParseRTF strips them from the end.
  EXPECT_EQ(ParseRTF(std::string("x\0\0", 3)).String(), "x");
}

// 512 groups are saved and the other 199488 only counted. The closing braces use up the count
// first and then pop the saved states, so "x" is bold and "y", after the last brace, is not.
TEST(RTF, HostileNesting) {
  std::string deep(200000, '{');
  deep += "\\b x";
  deep += std::string(200000, '}');
  deep += "y";
  Text t = ParseRTF(deep);
  EXPECT_EQ(t.String(), "xy");
  EXPECT_EQ(t.AttributesAt(0).Weight, 700);
  EXPECT_EQ(t.AttributesAt(1).Weight, 0);  // the groups closed in order after all
}

}  // namespace
}  // namespace vexo::ui::richtext

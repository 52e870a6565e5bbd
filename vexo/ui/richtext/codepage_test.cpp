/*
 * Checks the code page look-ups against known characters, going through CodePageNumbered to Byte,
 * Lead and Pair as a decoder would, and then the mapping from RTF character sets to page numbers.
 * The cases include unassigned bytes and pairs, and numbers that have no page.
 */
#include "vexo/ui/richtext/codepage.h"

#include <gtest/gtest.h>

namespace vexo::ui::richtext::detail {
namespace {

// Every generated page is there; a few characters of each, as glibc's iconv reads them.
TEST(CodePage, Tables) {
  for (int64_t n : {874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 932, 936, 949, 950}) {
    const CodePage* cp = CodePageNumbered(n);
    ASSERT_NE(cp, nullptr) << n;
    EXPECT_EQ(cp->Number(), n);
    EXPECT_EQ(cp->Byte('A'), U'A');
  }
  EXPECT_EQ(CodePageNumbered(1252), nullptr);  // html's Windows1252
  EXPECT_EQ(CodePageNumbered(437), nullptr);

  struct Case {
    int64_t page;
    uint8_t lead, trail;  // lead 0: a single byte, trail
    char32_t want;
  };
  // The same two bytes differ by page: 0x81 0x40 is U+3000 in 932 but U+4E02 in 936. An unassigned
  // single byte gives U+FFFD, an unassigned pair 0; trail 0x3F lies just below kTrailFirst and is
  // refused before the table is read.
  Case cases[] = {
      {1250, 0, 0x8A, U'\u0160'}, {1251, 0, 0xFF, U'\u044F'}, {1251, 0, 0x98, 0xFFFD},
      {1255, 0, 0xE0, U'\u05D0'}, {1256, 0, 0x81, U'\u067E'}, {1258, 0, 0xEC, U'\u0301'},
      {874, 0, 0x80, U'\u20AC'},  {874, 0, 0xDB, 0xFFFD},    {932, 0, 0xA1, U'\uFF61'},
      {932, 0, 0xDF, U'\uFF9F'},  {932, 0x81, 0x40, U'\u3000'}, {932, 0x88, 0x9F, U'\u4E9C'},
      {932, 0xFC, 0x4B, U'\u9ED1'}, {932, 0x82, 0x40, 0},     {936, 0x81, 0x40, U'\u4E02'},
      {936, 0xFE, 0x4F, U'\uFA29'}, {949, 0xB0, 0xA1, U'\uAC00'}, {949, 0x81, 0x41, U'\uAC02'},
      {950, 0xA4, 0x40, U'\u4E00'}, {950, 0xF9, 0xD5, U'\u9F98'}, {950, 0xA1, 0x3F, 0},
  };
  for (const Case& c : cases) {
    const CodePage* cp = CodePageNumbered(c.page);
    char32_t got = c.lead ? cp->Pair(c.lead, c.trail) : cp->Byte(c.trail);
    EXPECT_EQ(got, c.want) << c.page << " " << int(c.lead) << " " << int(c.trail);
    if (c.lead) {
      EXPECT_TRUE(cp->Lead(c.lead)) << c.page;
    }
  }
  const CodePage* sjis = CodePageNumbered(932);
  // In page 932 the byte 0xA1 is a character by itself, U+FF61 above, though it lies between lead
  // bytes such as 0x88 and 0xE0.
  EXPECT_FALSE(sjis->Lead(0xA1));
  EXPECT_FALSE(sjis->Lead(0x80));
  EXPECT_TRUE(sjis->Lead(0xE0));
  EXPECT_FALSE(CodePageNumbered(1251)->Lead(0xC0));
}

TEST(CodePage, Charsets) {
  EXPECT_EQ(CharsetCodePage(204), 1251);
  EXPECT_EQ(CharsetCodePage(128), 932);
  EXPECT_EQ(CharsetCodePage(222), 874);
  EXPECT_EQ(CharsetCodePage(0), 0);   // ANSI: the document's page
  EXPECT_EQ(CharsetCodePage(2), 0);   // symbol
  EXPECT_EQ(CharsetCodePage(130), 0);  // Johab: no table
}

}  // namespace
}  // namespace vexo::ui::richtext::detail

/*
 * Checks the text helpers with GoogleTest: the span encoding, small number and shade helpers,
 * parsing of feature and family lists, the stub engine, word and grapheme boundaries, and language
 * runs for Han text. The tests share no state: each builds its own inputs and compares results
 * with literal values. Offsets count runes, so a character outside the BMP counts once, except
 * where UTF-16 units are mapped back to runes. ASSERT is used where later lines index or read the
 * checked value.
 */
#include "vexo/internal/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vexo/internal/text/engine.h"
#include "vexo/internal/text/han.h"
#include "vexo/internal/text/words.h"

namespace vexo::text {
namespace {

TEST(Spans, RoundTripAndOptionalFields) {
  Span a;
  // Negative numbers do not survive the encoding: End -5 and Weight -1 both come back as 0, so
  // this span is compared field by field and not whole like b.
  a.End = -5;
  a.Weight = -1;
  a.Family = "Inter";
  a.Size = 12.5f;
  Span b;
  b.End = 9;
  b.Italic = true;
  b.BaselineShift = 3;
  b.ObjectWidth = 20;
  b.ObjectHeight = 30;
  b.ObjectDescent = 5;
  b.Lang = "ja";
  b.Features = "liga=0";
  std::string enc = EncodeSpans({a, b});
  auto got = DecodeSpans(enc);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].End, 0);
  EXPECT_EQ(got[0].Weight, 0);
  EXPECT_EQ(got[0].Family, "Inter");
  EXPECT_EQ(got[1], b);
  // Without a shift and an object the optional 4-byte fields are absent.
  Span plain;
  EXPECT_EQ(EncodeSpans({plain}).size(), 1u + 1 + 4 + 1 + 1 + 4 + 1 + 4 + 4 + 1);
}

TEST(Spans, MalformedInputKeepsTheValidPrefix) {
  Span a;
  a.End = 3;
  std::string good = EncodeSpans({a});
  std::string two = EncodeSpans({a, a});
  // A truncated second span is dropped.
  for (size_t cut = good.size() + 1; cut < two.size(); cut++)
    EXPECT_EQ(DecodeSpans(two.substr(0, cut)).size(), 1u) << cut;
  // A string length beyond the input, and an overlong varint.
  EXPECT_TRUE(DecodeSpans(std::string("\x01\x7f", 2)).empty());
  // Eleven bytes with the continuation bit set never end a varint. A 64-bit value needs at most
  // ten, so decoding has to give up and yield no span.
  EXPECT_TRUE(DecodeSpans(std::string(11, '\xff')).empty());
  EXPECT_TRUE(DecodeSpans("").empty());
}

TEST(Helpers, UnscaleAndShade) {
  // EXPECT_FLOAT_EQ allows four units in the last place, far less than the gap between 10/3 and
  // 3.3333, so this pins a result cut to four decimals.
  EXPECT_FLOAT_EQ(Unscale(10, 3), 3.3333f);
  EXPECT_FLOAT_EQ(Unscale(-1, 8), -0.125f);
  EXPECT_EQ(ShadeOf(0, 0, 0), 0);
  EXPECT_EQ(ShadeOf(255, 255, 255), 3);
  // Mid grey falls in shade 1, where an even split of 0 to 255 into four would give 128 / 64 = 2.
  EXPECT_EQ(ShadeOf(128, 128, 128), 1);
}

TEST(EngineUtilities, GenericFeaturesFamilies) {
  EXPECT_EQ(generic("Monospace"), "monospace");
  EXPECT_EQ(generic("Segoe UI"), "");
  EXPECT_EQ(generic(""), "system-ui");
  EXPECT_EQ(generic("BlinkMacSystemFont"), "system-ui");
  EXPECT_EQ(generic("ui-serif"), "serif");

  // Packs four letters with the first in the lowest byte: "liga" becomes 0x6167696C.
  auto tag = [](const char* t) {
    return static_cast<uint32_t>(t[0]) | static_cast<uint32_t>(t[1]) << 8 |
           static_cast<uint32_t>(t[2]) << 16 | static_cast<uint32_t>(t[3]) << 24;
  };
  EXPECT_EQ(features("liga=0, tnum"), (std::vector<feature>{{tag("liga"), 0}, {tag("tnum"), 1}}));
  EXPECT_TRUE(features("kern=-1").empty());
  EXPECT_EQ(features("ss01 = 2"), (std::vector<feature>{{tag("ss01"), 2}}));
  EXPECT_EQ(features("smcp,,c2sc").size(), 2u);
  // 2^32 is one more than a uint32_t holds, so the item is dropped instead of wrapping to 0. The
  // next line takes the largest value that fits.
  EXPECT_TRUE(features("calt=4294967296").empty());
  EXPECT_EQ(features("calt=4294967295"), (std::vector<feature>{{tag("calt"), 4294967295u}}));
  EXPECT_TRUE(features("abc,abcde").empty());
  EXPECT_TRUE(features("").empty());

  EXPECT_EQ(familyList("'Segoe UI', Arial,"), (std::vector<std::string>{"Segoe UI", "Arial"}));
  // Both layers of quotes are peeled off, and blank items between commas leave no entry.
  EXPECT_EQ(familyList("\"'x'\" , ,"), (std::vector<std::string>{"x"}));

  auto [units, index] = utf16Text(std::vector<char32_t>{U'a', 0x1F600, U'b'});
  EXPECT_EQ(units, (std::u16string{0x61, 0xD83D, 0xDE00, 0x62}));
  // One entry per UTF-16 unit and a final one: both halves of the surrogate pair map to rune 1,
  // and the last entry is the rune count, 3, so an end offset can be mapped too.
  EXPECT_EQ(index, (std::vector<int64_t>{0, 1, 1, 2, 3}));
  auto [bad, badIndex] = utf16Text(std::vector<char32_t>{0xD800, 0x110000});
  // A lone surrogate and a value above 0x10FFFF become one U+FFFD each.
  EXPECT_EQ(bad, (std::u16string{0xFFFD, 0xFFFD}));
  EXPECT_EQ(badIndex, (std::vector<int64_t>{0, 1, 2}));
}

TEST(EngineUtilities, StubEngine) {
  auto e = newStubEngine();
  Style st;
  st.Size = 20;
  auto lines = e->shape(std::u32string(U"abc"), st, {}, 5, true, false);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].runs[0].glyphs.size(), 3u);
  const Glyph& g = lines[0].runs[0].glyphs[2];
  // The stub advances by half the size, 20 / 2 = 10, so rune 2 starts at 2 * 10 = 20 even with RTL
  // set.
  EXPECT_EQ(g.X, 20);
  EXPECT_EQ(g.Advance, 10);
  EXPECT_EQ(g.Cluster, 2);
  EXPECT_TRUE(g.RTL);
  EXPECT_EQ(lines[0].runs[0].font->Ascent, 16);
  EXPECT_EQ(e->font(st), e->font(st));
  // Halves round away from zero, in both directions.
  EXPECT_EQ(e->baseline(2.5f), 3);
  EXPECT_EQ(e->baseline(-2.5f), -3);
  auto r = e->registerFont(std::vector<uint8_t>{1}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexo: this system has no text engine to add fonts to");
  EXPECT_EQ(e->glyph(*e->font(st), 1, 1, 0, 0, false).w, 0);
}

TEST(Words, Characters) {
  for (char32_t r : {U'_', char32_t(0xE9), char32_t(0xDF), char32_t(0x661), char32_t(0xAC00)})
    EXPECT_TRUE(IsWordRune(r)) << uint32_t(r);
  for (char32_t r : {U'-', U'\'', U' '}) EXPECT_FALSE(IsWordRune(r)) << uint32_t(r);
  for (char32_t r : {0x4E2D, 0x3042, 0x30FC, 0x3005, 0xFF70}) EXPECT_TRUE(StandsAlone(r)) << uint32_t(r);
  // Hangul syllables are word characters but join into longer words, unlike Han and kana.
  EXPECT_FALSE(StandsAlone(0xAC00));
  EXPECT_FALSE(StandsAlone(U'a'));
  EXPECT_FALSE(WordBoundary(U'a', U'1'));
  EXPECT_TRUE(WordBoundary(U'a', U' '));
  EXPECT_TRUE(WordBoundary(0x4E2D, 0x6587));
  EXPECT_FALSE(WordBoundary(U'a', U'b'));
}

TEST(Boundaries, GraphemesAndWords) {
  Boundaries b;
  EXPECT_TRUE(b.GraphemeOffsets().empty());
  // The texts are named variables because Reset keeps a view of them; a temporary would be gone
  // before the queries.
  std::u32string empty;
  b.Reset(empty);
  EXPECT_EQ(b.GraphemeOffsets(), std::vector<int64_t>{0});
  EXPECT_EQ(b.NextGrapheme(0), 0);
  EXPECT_EQ(b.PrevGrapheme(0), 0);
  EXPECT_EQ(b.WordAt(3), (std::pair<int64_t, int64_t>{0, 0}));

  std::u32string accent = U"e\u0301x";
  b.Reset(accent);
  EXPECT_EQ(b.GraphemeOffsets(), (std::vector<int64_t>{0, 2, 3}));
  EXPECT_EQ(b.NextGrapheme(0), 2);
  EXPECT_EQ(b.PrevGrapheme(3), 2);
  EXPECT_EQ(b.PrevGrapheme(2), 0);

  std::u32string foo = U"foo  bar";
  b.Reset(foo);
  EXPECT_EQ(b.NextWord(3), 8);
  EXPECT_EQ(b.NextWord(0), 3);
  // Going back from 5 passes both spaces and then the whole of "foo".
  EXPECT_EQ(b.PrevWord(5), 0);
  EXPECT_EQ(b.PrevWord(8), 5);

  std::u32string han = U"\u4E2D\u6587\u5B57";
  b.Reset(han);
  EXPECT_EQ(b.NextWord(0), 1);

  std::u32string ab = U"ab  cd";
  b.Reset(ab);
  using P = std::pair<int64_t, int64_t>;
  EXPECT_EQ(b.WordAt(2), P(2, 4));
  EXPECT_EQ(b.WordAt(3), P(2, 4));
  EXPECT_EQ(b.WordAt(4), P(4, 6));
  EXPECT_EQ(b.WordAt(99), P(4, 6));

  std::u32string nl = U"ab\ncd  \n";
  b.Reset(nl);
  EXPECT_EQ(b.WordAt(2), P(2, 2));  // a line feed after a word: empty, ending at it
  EXPECT_EQ(b.WordAt(7), P(5, 7));  // after spaces: the spaces
}

TEST(Han, LanguageRuns) {
  std::u32string hello = U"Hello \u4E16\u754C";
  EXPECT_EQ(langRuns(hello, "en", {}), (std::vector<langRun>{{6, 8, ""}}));
  EXPECT_TRUE(langRuns(hello, "ja", {}).empty());
  EXPECT_TRUE(langRuns(hello, "zh-Hant", {}).empty());
  EXPECT_TRUE(langRuns(hello, "", {}).empty());

  std::u32string mixed = U"\u65E5\u672C\u4E2D\u6587";
  std::vector<Span> spans(2);
  spans[0].End = 2;
  spans[0].Lang = "ja";
  spans[1].End = 4;
  // Span ends are cumulative: the first span covers runes 0 to 2, the second 2 to 4. The second
  // has no language and "en" does not write Han, so its run carries an empty one.
  EXPECT_EQ(langRuns(mixed, "en", spans), (std::vector<langRun>{{0, 2, "ja"}, {2, 4, ""}}));

  std::u32string ete = U"an \u00E9t\u00E9";
  std::vector<Span> fr(2);
  fr[0].End = 3;
  fr[1].End = 6;
  fr[1].Lang = "fr";
  EXPECT_EQ(langRuns(ete, "en", fr), (std::vector<langRun>{{3, 6, "fr"}}));

  std::vector<Span> defr(2);
  defr[0].End = 1;
  defr[0].Lang = "de";
  defr[1].End = 2;
  defr[1].Lang = "fr";
  std::u32string two = U"\u4E2D\u6587";
  // Neither German nor French writes Han, so both spans need the same empty language and merge
  // into one run.
  EXPECT_EQ(langRuns(two, "en", defr), (std::vector<langRun>{{0, 2, ""}}));

  for (const char* t : {"ZH_hans", "Yue-HK", "cmn", "ja"}) EXPECT_TRUE(writesHan(t)) << t;
  // The three-letter codes jpn and zho are not recognised, although cmn is.
  for (const char* t : {"jpn", "zho", "kor", "", "en"}) EXPECT_FALSE(writesHan(t)) << t;
  EXPECT_TRUE(isCJK(0x3001));
  EXPECT_TRUE(isCJK(0xFF01));
  EXPECT_FALSE(isCJK(0x2E7F));
  EXPECT_FALSE(isCJK(0xAC00));
  EXPECT_FALSE(isCJK(0x3042));
}

}  // namespace
}  // namespace vexo::text

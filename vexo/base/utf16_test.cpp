/*
 * Tests the UTF-16 conversions with fixed tables and then with random text. The tables pin exact
 * results for valid, malformed and boundary input, while the random test needs no expected values
 * and checks that the functions agree with each other. Failure messages print the input, the
 * wanted text or the function name and position, to tell the table rows apart.
 */
#include "vexo/base/utf16.h"

#include <gtest/gtest.h>

#include <random>

#include "vexo/base/utf8.h"

namespace vexo::base {
namespace {

TEST(UTF16, ToUTF16) {
  struct Case {
    std::string in;
    std::u16string want;
  } cases[] = {
      {"", u""},
      {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},      // U+10000
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},      // U+10FFFF
      {"\xEF\xBF\xBF", {0xFFFF}},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},               // truncated: one U+FFFD per byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUTF16(c.in), c.want) << ::testing::PrintToString(c.in);
    // The length is computed separately from the conversion, so each row checks both, malformed
    // input included.
    EXPECT_EQ(UTF16Len(c.in), static_cast<int64_t>(c.want.size())) << ::testing::PrintToString(c.in);
  }
  // Called directly because decoding cannot supply these values: the rows above show that their
  // encoded forms already turn into U+FFFD byte by byte.
  std::u16string out;
  AppendUTF16(out, 0xD800);
  AppendUTF16(out, 0x110000);
  EXPECT_EQ(out, u"\uFFFD\uFFFD");
}

TEST(UTF16, FromUTF16ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string want;
  } cases[] = {
      {u"", ""},
      {u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {std::u16string(u"\0", 1), std::string("\0", 1)},
      {{0xD83D}, "\xEF\xBF\xBD"},                          // high at the end
      {{0xD83D, 'a'}, "\xEF\xBF\xBD" "a"},                 // high before a non-surrogate
      {{0xDE00, 'a'}, "\xEF\xBF\xBD" "a"},                 // lone low
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // pair in the wrong order
      {{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(FromUTF16(c.in), c.want) << ::testing::PrintToString(c.want);
}

// Each row pairs a position with its conversion, covering rune starts, positions inside a rune,
// and ones outside the text where the row has them.
TEST(UTF16, Offsets) {
  // a (1 byte, 1 unit), U+1F600 (4 bytes, 2 units), é (2 bytes), an invalid byte, € (3 bytes).
  const std::string s = "a\xF0\x9F\x98\x80\xC3\xA9\xFF\xE2\x82\xAC";
  // The units are 1 + 2 + 1 + 1 + 1 = 6, over 11 bytes and 5 runes. Runes start at bytes 0, 1, 5,
  // 7 and 8, which are units 0, 1, 3, 4 and 5; the table follows from these.
  ASSERT_EQ(UTF16Len(s), 6);
  using Fn = int64_t (*)(std::string_view, int64_t);
  struct Case {
    const char* name;
    Fn fn;
    std::vector<std::pair<int64_t, int64_t>> want;  // position → converted
  } cases[] = {
      {"UTF16ByteOffset", UTF16ByteOffset,
       {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 7}, {5, 8}, {6, 11}, {99, 11}}},
      {"ByteUTF16Offset", ByteUTF16Offset,
       {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 3}, {6, 3}, {7, 4}, {8, 5}, {10, 5}, {11, 6}, {12, 6}}},
      {"RuneByteOffset", RuneByteOffset, {{-3, 0}, {0, 0}, {1, 1}, {2, 5}, {3, 7}, {4, 8}, {5, 11}, {6, 11}}},
      {"ByteRuneOffset", ByteRuneOffset,
       {{0, 0}, {1, 1}, {3, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 4}, {10, 4}, {11, 5}, {50, 5}}},
      {"RuneUTF16Offset", RuneUTF16Offset, {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {9, 6}}},
      {"UTF16RuneOffset", UTF16RuneOffset, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 5}}},
  };
  for (const auto& c : cases) {
    for (auto [pos, want] : c.want) EXPECT_EQ(c.fn(s, pos), want) << c.name << "(" << pos << ")";
  }
  // With no rune to step over, a position past the end is also the start.
  EXPECT_EQ(UTF16ByteOffset("", 3), 0);
  EXPECT_EQ(ByteUTF16Offset("", 3), 0);

  // The literal is split before b because b is a hexadecimal digit and would otherwise join the
  // \x80 escape.
  const std::string ab = "a\xF0\x9F\x98\x80" "b";
  EXPECT_EQ(UTF16Len(ab), 4);
  EXPECT_EQ(UTF16ByteOffset(ab, 1), 1);
  EXPECT_EQ(UTF16ByteOffset(ab, 2), 1);
  EXPECT_EQ(UTF16ByteOffset(ab, 3), 5);
  EXPECT_EQ(UTF16ByteOffset(ab, 9), 6);
}

// Random bytes, mostly pieces of UTF-8: the conversions must agree with each other.
TEST(UTF16, ConversionsAgreeOnRandomText) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  // The broken pieces matter most when joined: \xE2 then \x82 is a truncated sequence, but a
  // further \x82 completes it as U+2082.
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xE2", "\x82", "\xED\xA0\x80"};
  for (int round = 0; round < 500; ++round) {
    std::string s;
    // From 0 to 11 pieces, so empty text is covered too.
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    std::u16string u = ToUTF16(s);
    ASSERT_EQ(UTF16Len(s), static_cast<int64_t>(u.size()));
    // Compared with the repaired text, not s, because an invalid byte became U+FFFD and cannot be
    // recovered.
    ASSERT_EQ(FromUTF16(u), ToValidUTF8(s));
    // This round trip is exact: ToUTF16 writes surrogates only in pairs, so FromUTF16 has nothing
    // to replace.
    ASSERT_EQ(ToUTF16(FromUTF16(u)), u);
    // Goes up to and including s.size(), since the end of the text is a valid position.
    for (int64_t b = 0; b <= static_cast<int64_t>(s.size()); ++b) {
      int64_t start = UTF16ByteOffset(s, ByteUTF16Offset(s, b));  // b, or the start of its rune
      ASSERT_LE(start, b);
      ASSERT_EQ(start, RuneByteOffset(s, ByteRuneOffset(s, b)));
      // Going from bytes to units through runes must match going directly, and the next line
      // checks the same for bytes to runes through units.
      ASSERT_EQ(RuneUTF16Offset(s, ByteRuneOffset(s, b)), ByteUTF16Offset(s, b));
      ASSERT_EQ(UTF16RuneOffset(s, ByteUTF16Offset(s, b)), ByteRuneOffset(s, b));
      // Ties the offsets to the real conversion: start is a rune boundary, so the prefix before it
      // converts on its own to exactly that many units.
      ASSERT_EQ(ToUTF16(s.substr(0, static_cast<size_t>(start))).size(), static_cast<size_t>(ByteUTF16Offset(s, b)));
    }
  }
}

}  // namespace
}  // namespace vexo::base

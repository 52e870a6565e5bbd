/*
 * Pins down the UTF-8 rules with literal byte strings: boundary sequences, error sizes, counting
 * and replacement. The bulk decoder AppendRunes has its own inline checks, so it is compared with
 * the Runes iterator, which relies on DecodeRune for non-ASCII bytes; a change to one set of
 * checks must keep both in agreement.
 */
#include "vexo/base/utf8.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(UTF8, DecodeRune) {
  struct Case {
    std::string in;
    char32_t rune;
    int size;
  } cases[] = {
      {"", kRuneError, 0},
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC0\x80", kRuneError, 1},          // overlong
      {"\xE0\x80\x80", kRuneError, 1},      // overlong
      {"\xED\xA0\x80", kRuneError, 1},      // surrogate
      {"\xF4\x90\x80\x80", kRuneError, 1},  // above U+10FFFF
      {"\xE2\x82", kRuneError, 1},          // truncated
      {"\x80", kRuneError, 1},
      {"\xEF\xBF\xBD", kRuneError, 3},  // a real U+FFFD
  };
  for (const auto& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << ::testing::PrintToString(c.in);
    EXPECT_EQ(d.size, c.size) << ::testing::PrintToString(c.in);
  }
}

TEST(UTF8, CountsInvalidBytesAsOneRuneEach) {
  EXPECT_EQ(RuneCount("a\xC3\xA9\xFF\xFE"), 4);
  // The truncated E2 counts as one rune and the leftover 82 as another.
  EXPECT_EQ(RuneCount("\xE2\x82"), 2);
  EXPECT_FALSE(ValidUTF8("a\xFF"));
  EXPECT_TRUE(ValidUTF8("\xF0\x9F\x98\x80"));
  // The literals are split so that 'b' is not read as a further hex digit of the escape before it.
  EXPECT_EQ(ToValidUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(UTF8, EncodeAndLastRune) {
  EXPECT_EQ(EncodeRune(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeRune(0xD800), "\xEF\xBF\xBD");
  auto last = DecodeLastRune("a\xE2\x82\xAC");
  EXPECT_EQ(last.rune, 0x20AC);
  EXPECT_EQ(last.size, 3);
  // The stray 82 cannot join the 'a' before it, so it is an error of one byte.
  EXPECT_EQ(DecodeLastRune("a\x82").size, 1);
  std::u32string runes;
  for (auto [r, n] : Runes("h\xC3\xA9\xFF")) runes.push_back(r);
  EXPECT_EQ(runes, (std::u32string{'h', 0xE9, kRuneError}));
}

TEST(UTF8, AppendRunesDecodesAsTheIteratorDoes) {
  const std::string cases[] = {
      "",
      "plain ASCII text",
      "caf\xC3\xA9 \xD0\x9C\xD0\xB8\xD1\x80 \xE0\xA4\xB9\xE0\xA4\xBF \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xC0\x80 \xE0\x80\x80 \xE0\xA0\x80 \xED\xA0\x80 \xED\x9F\xBF \xF4\x90\x80\x80",  // overlong, surrogate, bounds
      "\x80\x80\x80\xBF",    // continuation bytes alone: more runes than lead bytes
      "a\xE2\x82",            // truncated at the end
      "\xC3\xA9\xE2\x82\xAC\xFF\xFE\xEF\xBF\xBD",
  };
  for (const std::string& s : cases) {
    // Both vectors start with an element already present, so the comparison also shows that
    // AppendRunes keeps existing contents and writes after them.
    std::vector<char32_t> want{'x'};
    for (auto [r, n] : Runes(s)) want.push_back(r);
    std::vector<char32_t> got{'x'};
    AppendRunes(s, got);
    EXPECT_EQ(got, want) << ::testing::PrintToString(s);
  }
}

}  // namespace
}  // namespace vexo::base

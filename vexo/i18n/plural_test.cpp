/*
 * Tests operand parsing, category names and the cardinal and ordinal rules, first on chosen
 * numbers and then on the samples of CLDR's plural data. Most tests build their operands with ops,
 * so a parsing failure also shows up in the category tests. The sample test expands compact lists
 * and ranges into single numbers before checking each one.
 */
#include "vexo/i18n/plural.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vexo::i18n {
namespace {

// Records a failure for unparsable text but goes on with zero operands, so the remaining cases of
// a table still run.
Operands ops(std::string_view text) {
  auto o = parseOperands(text);
  EXPECT_TRUE(o.has_value()) << text;
  return o.value_or(Operands{});
}

TEST(Operands, Parse) {
  struct Case {
    std::string_view in;
    Operands want;
  };
  // The expected values follow the field order I, V, W, F, T, C. In "1.0000001c6" the exponent
  // takes six of the seven fraction digits, leaving 1000000 and a fraction of 1.
  const Case cases[] = {
      {"1", {1, 0, 0, 0, 0, 0}},
      {"1.50", {1, 2, 1, 50, 5, 0}},
      {"-0.5", {0, 1, 1, 5, 5, 0}},
      {"+7", {7, 0, 0, 0, 0, 0}},
      {" 12 ", {12, 0, 0, 0, 0, 0}},
      {".5", {0, 1, 1, 5, 5, 0}},
      {"1.2e3", {1200, 0, 0, 0, 0, 3}},
      {"1.23456e2", {123, 3, 3, 456, 456, 2}},
      {"1c6", {1000000, 0, 0, 0, 0, 6}},
      {"1.0000001c6", {1000000, 1, 1, 1, 1, 6}},
      {"1.000", {1, 3, 0, 0, 0, 0}},
      {"007", {7, 0, 0, 0, 0, 0}},
      {"5e0", {5, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ops(c.in), c.want) << c.in;
}

TEST(Operands, TooLongNumbers) {
  // 20 digits: the last 18 plus 10^18, so equality fails and remainders stay right.
  Operands o = ops("12345678901234567891");
  EXPECT_EQ(o.I, 345678901234567891ull + 1000000000000000000ull);
  EXPECT_EQ(o.I % 10, 1u);
  // English needs the integer to equal 1. The stored value is 10^18 + 1, so the last 18 digits
  // alone do not pass for a one.
  EXPECT_EQ(PluralCategory("en", ops("10000000000000000001")), Plural::Other);
  // Russian goes by the remainders of 10 and 100, which the shortened value keeps.
  EXPECT_EQ(PluralCategory("ru", ops("10000000000000000001")), Plural::One);
  EXPECT_EQ(PluralCategory("ru", ops("10000000000000000005")), Plural::Many);
  // Leading zeros of a long fraction do not count towards the digit limit, so no 10^18 is added.
  EXPECT_EQ(ops("0.000000000000000000001").F, 1u);
}

TEST(Operands, Refused) {
  // Covers a missing digit on either side of the exponent, an exponent above 100, inner spaces,
  // repeated signs and a digit outside ASCII.
  for (std::string_view bad : {"5.", "abc", "1e101", "", "-", "1.2.3", "1e", "e5", "1e-2", "1 000",
                               "--1", "+-1", "1.5x", "١"}) {
    auto o = parseOperands(bad);
    ASSERT_FALSE(o.has_value()) << bad;
  }
  EXPECT_EQ(parseOperands("5.").error().Message(), "i18n: \"5.\" is not a decimal number");
  // The message shows the input quoted and escaped, so a quote within it stays recognisable.
  EXPECT_EQ(parseOperands("a\"b").error().Message(), "i18n: \"a\\\"b\" is not a decimal number");
}

TEST(Plural, Names) {
  for (int i = 0; i <= 5; ++i) {
    auto p = static_cast<Plural>(i);
    EXPECT_EQ(ParsePlural(String(p)), std::make_pair(p, true));
  }
  // A value outside the enum gets the last name instead of reading past the array.
  EXPECT_EQ(String(static_cast<Plural>(9)), "other");
  // Names match by exact case.
  EXPECT_FALSE(ParsePlural("One").second);
  EXPECT_FALSE(ParsePlural("").second);
}

TEST(Plural, Categories) {
  struct Case {
    std::string_view locale, number;
    Plural want;
  };
  // Several pairs differ in one detail only. "1.0" is not one in English because it shows a
  // fraction digit; pt-AO takes 0 as one like pt-BR, which shows that it is not treated as pt-PT.
  // "xx" and the empty locale end at rule set 0, which answers other.
  const Case cases[] = {
      {"en", "1", Plural::One},        {"en", "1.0", Plural::Other},    {"en", "0", Plural::Other},
      {"fr", "0", Plural::One},        {"fr", "1.5", Plural::One},      {"fr", "1000000", Plural::Many},
      {"fr", "2", Plural::Other},      {"fr", "1.2e6", Plural::Many},   {"ar", "0", Plural::Zero},
      {"ar", "2", Plural::Two},        {"ar", "103", Plural::Few},      {"ar", "111", Plural::Many},
      {"ar", "100", Plural::Other},    {"pt-PT", "0", Plural::Other},   {"pt-PT", "1", Plural::One},
      {"pt-BR", "0", Plural::One},     {"pt-AO", "0", Plural::One},     {"iw", "2", Plural::Two},
      {"he", "0.5", Plural::One},      {"sr-Latn-RS", "21", Plural::One}, {"zh-Hant", "1", Plural::Other},
      {"xx", "1", Plural::Other},      {"", "1", Plural::Other},        {"en-u-nu-arab", "1", Plural::One},
      {"ru", "1.5", Plural::Other},    {"pl", "22", Plural::Few},       {"pl", "12", Plural::Many},
      {"cy", "6", Plural::Many},       {"lv", "0.11", Plural::Zero},    {"es", "1000000", Plural::Many},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PluralCategory(c.locale, ops(c.number)), c.want) << c.locale << " " << c.number;
  }
}

TEST(Plural, Ordinals) {
  struct Case {
    std::string_view locale, number;
    Plural want;
  };
  // English 11 and 113 are other although they end in 1 and 3, while 22 follows its last digit.
  const Case cases[] = {
      {"en", "1", Plural::One},  {"en", "2", Plural::Two},    {"en", "3", Plural::Few},
      {"en", "11", Plural::Other}, {"en", "22", Plural::Two}, {"en", "113", Plural::Other},
      {"sv", "2", Plural::One},  {"sv", "12", Plural::Other}, {"cy", "7", Plural::Zero},
      {"it", "80", Plural::Many}, {"scn", "85", Plural::Many}, {"de", "1", Plural::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OrdinalCategory(c.locale, ops(c.number)), c.want) << c.locale << " " << c.number;
  }
}

TEST(Plural, RuleTables) {
  // Pins the sizes of the generated tables, so regenerating them with more or fewer entries means
  // updating these numbers.
  EXPECT_EQ(kCardinalRuleCount, 224u);
  EXPECT_EQ(kOrdinalRuleCount, 108u);
  EXPECT_EQ(pluralRuleOf("", PluralTable::Cardinal), 0);
  EXPECT_EQ(pluralRuleOf("ja", PluralTable::Cardinal), 0);
  EXPECT_EQ(pluralRuleOf("pt-BR", PluralTable::Cardinal), pluralRuleOf("pt", PluralTable::Cardinal));
  EXPECT_NE(pluralRuleOf("pt-PT", PluralTable::Cardinal), pluralRuleOf("pt", PluralTable::Cardinal));
  EXPECT_EQ(pluralRuleOf("sr-Latn-RS", PluralTable::Cardinal), pluralRuleOf("sr", PluralTable::Cardinal));
  EXPECT_EQ(pluralRuleOf("iw", PluralTable::Cardinal), pluralRuleOf("he", PluralTable::Cardinal));
  // Strictly ascending tags are what the binary search in pluralRuleOf depends on; this also rules
  // out duplicates.
  for (size_t i = 1; i < kCardinalRuleCount; ++i) {
    EXPECT_LT(kCardinalRules[i - 1].tag, kCardinalRules[i].tag);
  }
}

// Every sample of CLDR's plural data gives its own category, in every locale.
struct Sample {
  std::string_view locale;
  bool ordinal;
  std::string_view category, samples;
};
// The included text supplies the array's elements, so it has to consist of Sample initialisers.
constexpr Sample kSamples[] = {
#include "vexo/i18n/plural_samples.inc"
};

// "0, 2~16, 1.0~1.5, 1c6": single numbers, ranges stepping by the last decimal place.
std::vector<std::string> expand(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Allowing start to equal the size covers empty text and a trailing comma; both yield an empty
  // item, which is skipped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (size_t tilde = item.find('~'); tilde != std::string_view::npos) {
      std::string a(item.substr(0, tilde)), b(item.substr(tilde + 1));
      size_t dot = a.find('.');
      // The lower bound sets the number of places for the whole range, so both ends need equally
      // many fraction digits.
      int places = dot == std::string::npos ? 0 : static_cast<int>(a.size() - dot - 1);
      // Dropping the point makes the range countable in whole steps: "0.9~1.1" runs over 9, 10 and
      // 11, with no floating point error.
      auto scaled = [&](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
        return std::stoll(s);
      };
      for (long long v = scaled(a), end = scaled(b); v <= end; ++v) {
        std::string digits = std::to_string(v);
        if (places > 0) {
          // Pads until one digit stands before the point: 9 with one place becomes "09", then
          // "0.9". 10 becomes "1.0" and keeps its zero, which counts as a visible fraction digit.
          if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
          digits.insert(digits.size() - static_cast<size_t>(places), ".");
        }
        out.push_back(digits);
      }
    } else if (!item.empty()) {
      // Single items are passed on as written, so "1c6" keeps its exponent for parseOperands.
      out.emplace_back(item);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

TEST(Plural, EveryCldrSample) {
  // Checks the helper itself first, since a faulty expansion could drop samples unnoticed.
  EXPECT_EQ(expand("0.9~1.1, 3"), (std::vector<std::string>{"0.9", "1.0", "1.1", "3"}));
  size_t checked = 0;
  for (const auto& s : kSamples) {
    // ParsePlural answers Other for an unknown name, so only the flag reveals a misspelt category.
    ASSERT_TRUE(ParsePlural(s.category).second) << s.category;
    for (const auto& number : expand(s.samples)) {
      Operands o = ops(number);
      Plural got = s.ordinal ? OrdinalCategory(s.locale, o) : PluralCategory(s.locale, o);
      EXPECT_EQ(String(got), s.category) << s.locale << (s.ordinal ? " ordinal " : " ") << number;
      ++checked;
    }
  }
  // Keeps the test from passing on an empty or badly cut sample list.
  EXPECT_GT(checked, 10000u);
}

}  // namespace
}  // namespace vexo::i18n

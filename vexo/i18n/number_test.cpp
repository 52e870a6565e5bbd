/*
 * Checks formatting through the public formatter and pattern parsing on its own. Most expectations
 * are exact strings that depend on the locale data linked in, so a change of that data can alter
 * them without any change in the code. The later tests cover doubles and integers, extreme option
 * values, malformed numerals and the cache.
 */
#include "vexo/i18n/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vexo::i18n {
namespace {

std::string num(std::string_view locale, std::string_view numeral, NumberOptions o = {}) {
  return NewNumberFormatter(locale, o)->formatDecimal(numeral);
}

TEST(Number, FormatDecimal) {
  NumberOptions integer{.Integer = true};
  NumberOptions integerEven{.Integer = true, .HalfEven = true};
  NumberOptions minFrac2{.MinFractionDigits = 2};
  NumberOptions percent{.Percent = true};
  struct Case {
    std::string_view locale, in;
    NumberOptions o;
    std::string_view want;
  };
  // The plain "en" pattern allows three fraction digits, which is why 0.0005 is a tie at the last
  // kept place. "es" leaves 1234 ungrouped through its minimum grouping, "fa-u-nu-latn" asks for
  // the second digit set, and "xx" shows the fallback for a locale without data.
  const Case cases[] = {
      {"en", "1234567.891", {}, "1,234,567.891"},
      {"en", "1234.5", {}, "1,234.5"},
      {"en", "-1234", {}, "-1,234"},
      {"en", "+5", {}, "5"},
      {"en", "007", {}, "7"},
      {"en", "0.0005", {}, "0.001"},
      {"en", "0.0005", {.HalfEven = true}, "0"},
      {"en", "2.5", integer, "3"},
      {"en", "2.5", integerEven, "2"},
      {"en", "3.5", integerEven, "4"},
      {"en", "2.51", integer, "3"},
      {"en", "2.51", integerEven, "3"},
      {"en", "2.50000001", integerEven, "3"},
      {"en", "999.9995", {}, "1,000"},
      {"en", "9.9", integer, "10"},
      {"en", "1.5", minFrac2, "1.50"},
      {"en", "1", minFrac2, "1.00"},
      {"en", "1.005", {.MinFractionDigits = 2, .MaxFractionDigits = 1}, "1.01"},
      {"en", "5", {.MinIntegerDigits = 3}, "005"},
      {"en", "1234567", {.NoGrouping = true}, "1234567"},
      {"en", "-0.001", {.MaxFractionDigits = 2}, "-0"},
      {"en", "0", {}, "0"},
      {"en", ".5", {}, "0.5"},
      {"de", "1234.5", {}, "1.234,5"},
      {"de-CH", "1234.5", {}, "1'234.5"},
      {"es", "1234", {}, "1234"},
      {"es", "12345", {}, "12.345"},
      {"en-IN", "1234567", {}, "12,34,567"},
      {"en-IN", "123", {}, "123"},
      {"fa", "1234.5", {}, "۱٬۲۳۴٫۵"},
      {"fa-u-nu-latn", "1234.5", {}, "1,234.5"},
      {"en", "0.256", percent, "26%"},
      {"de", "0.256", percent, "26\u00A0%"},
      {"en", "0.5", percent, "50%"},
      {"en", "5", percent, "500%"},
      {"en", "-0.256", percent, "-26%"},
      {"ar", "-5", {}, "\u200E-5"},
      {"ar-EG", "12", {}, "١٢"},
      {"xx", "1234.5", {}, "1,234.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.locale, c.in, c.o), c.want) << c.locale << " " << c.in;
}

TEST(Number, PatternParsing) {
  // Parsing reads only these three symbols from the system, so the rest can stay unset.
  numberSystem sys;
  sys.minus = "-";
  sys.plus = "+";
  sys.percentSign = "%";
  struct Case {
    std::string_view pattern;
    int primary, secondary, minInt, minFrac, maxFrac;
    std::string_view prefix, suffix, negPrefix, negSuffix;
  };
  // The quoted "#" has to end up in the prefix and not start the number part, and doubled quotes
  // have to come out as single ones. "abc" has no number part, so every count stays 0.
  const Case cases[] = {
      {"#,##0.###", 3, 3, 1, 0, 3, "", "", "-", ""},
      {"#,##,##0.###", 3, 2, 1, 0, 3, "", "", "-", ""},
      {"#,##0%", 3, 3, 1, 0, 0, "", "%", "-", "%"},
      {"0.00;(0.00)", 0, 0, 1, 2, 2, "", "", "(", ")"},
      {"'#'0 ''x''", 0, 0, 1, 0, 0, "#", " 'x'", "-#", " 'x'"},
      {"abc", 0, 0, 0, 0, 0, "abc", "", "-abc", ""},
  };
  for (const auto& c : cases) {
    numberPattern p = parseNumberPattern(c.pattern, sys);
    EXPECT_EQ(p.primary, c.primary) << c.pattern;
    EXPECT_EQ(p.secondary, c.secondary) << c.pattern;
    EXPECT_EQ(p.minInt, c.minInt) << c.pattern;
    EXPECT_EQ(p.minFrac, c.minFrac) << c.pattern;
    EXPECT_EQ(p.maxFrac, c.maxFrac) << c.pattern;
    EXPECT_EQ(p.prefix, c.prefix) << c.pattern;
    EXPECT_EQ(p.suffix, c.suffix) << c.pattern;
    EXPECT_EQ(p.negPrefix, c.negPrefix) << c.pattern;
    EXPECT_EQ(p.negSuffix, c.negSuffix) << c.pattern;
  }
}

TEST(Number, FormatValues) {
  auto f = NewNumberFormatter("en");
  EXPECT_EQ(f->Format(1234.5), "1,234.5");
  EXPECT_EQ(f->Format(1e21), "1,000,000,000,000,000,000,000");
  // Spelled out this is 0.00000015, which three fraction digits round to zero, and the trailing
  // zeros are then dropped.
  EXPECT_EQ(f->Format(1.5e-7), "0");
  // Rounding sees the shortest text, -2.0005, as a decimal tie and moves it away from zero.
  EXPECT_EQ(f->Format(-2.0005), "-2.001");
  EXPECT_EQ(f->Format(std::numeric_limits<double>::infinity()), "∞");
  EXPECT_EQ(f->Format(-std::numeric_limits<double>::infinity()), "-∞");
  EXPECT_EQ(f->Format(std::nan("")), "NaN");
  // Written as a subtraction because 9223372036854775808 does not fit a long long literal.
  EXPECT_EQ(f->Format(-9223372036854775807LL - 1), "-9,223,372,036,854,775,808");
}

TEST(Number, WildInput) {
  // Huge digit counts are capped rather than exhausting memory.
  EXPECT_EQ(num("en", "1", {.MinFractionDigits = 2000000000}).size(), 2u + 999u);
  // 999 digits form 333 groups of three, hence 332 separators. The fraction case above adds "1"
  // and the decimal point to its 999 zeros.
  EXPECT_EQ(num("en", "1", {.MinIntegerDigits = 2000000000}).size(), 999u + 332u);
  // The maximum only limits digits and never pads, so a huge one adds nothing.
  EXPECT_EQ(num("en", "0.5", {.MaxFractionDigits = 2000000000}), "0.5");
  // Numerals outside the contract print something and never crash.
  for (std::string_view bad : {"", "-", "+", ".", "..", "1.2.3", "abc", "9a9.9z", "-.", "1e5"}) {
    (void)num("fa", bad);
    (void)num("en", bad, {.Percent = true, .Integer = true});
  }
}

TEST(Number, CacheSharesFormatters) {
  // Compares shared pointers, so this tests that both calls return the same object, not merely
  // equal ones.
  EXPECT_EQ(NewNumberFormatter("de", {.MinFractionDigits = 1}), NewNumberFormatter("de", {.MinFractionDigits = 1}));
  EXPECT_NE(NewNumberFormatter("de", {.MinFractionDigits = 1}), NewNumberFormatter("de", {.MinFractionDigits = 2}));
  // Past its bound the cache starts over, and formatters stay right.
  for (int i = 0; i < 600; ++i) NewNumberFormatter("en", {.MinIntegerDigits = i});
  // The loop adds 600 distinct keys against a bound of 512, so the cache has been cleared at least
  // once by now.
  EXPECT_EQ(num("en", "5", {.MinIntegerDigits = 2}), "05");
}

}  // namespace
}  // namespace vexo::i18n

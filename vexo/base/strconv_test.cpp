/*
 * Pins the text form of floats and integers in both directions. Tables compare FormatFloat,
 * FormatJSONFloat and ParseFloat with exact texts, values and error causes. Two further tests need
 * no expected text: one parses formatted values back, the other compares ParseFloat on random
 * decimals with std::from_chars. Most checks run at 64 and at 32 bits, because the width decides
 * both the rounding and the fewest digits.
 */
#include "vexo/base/strconv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

// With prec -1, 'g' stays plain from 0.0001 up to 100000 and turns to an exponent at 0.00001 and
// 1e6, even where all digits are significant (123456789). An exact half rounds to the even digit:
// 0.125 at two places gives "0.12" and 2.5 at none gives "2".
TEST(Strconv, FormatFloat) {
  struct Case {
    double v;
    char fmt;
    int prec;
    // The width at which the digits must read back. The double nearest 0.1f needs
    // "0.10000000149011612" at 64 bits but only "0.1" at 32, and 16777217 (2^24 + 1) has no 32-bit
    // form, so it prints as 16777216.
    int bits;
    std::string want;
  } cases[] = {
      {0, 'g', -1, 64, "0"},
      {-0.0, 'g', -1, 64, "-0"},
      {5e-324, 'g', -1, 64, "5e-324"},
      {1e21, 'g', -1, 64, "1e+21"},
      {1e20, 'g', -1, 64, "1e+20"},
      {1e-6, 'g', -1, 64, "1e-06"},
      {1e-7, 'g', -1, 64, "1e-07"},
      {0.1, 'g', -1, 64, "0.1"},
      {0.0001, 'g', -1, 64, "0.0001"},
      {0.00001, 'g', -1, 64, "1e-05"},
      {100000, 'g', -1, 64, "100000"},
      {1e6, 'g', -1, 64, "1e+06"},
      {123456789, 'g', -1, 64, "1.23456789e+08"},
      {1.7976931348623157e308, 'g', -1, 64, "1.7976931348623157e+308"},
      {double(0.1f), 'g', -1, 64, "0.10000000149011612"},
      {double(0.1f), 'g', -1, 32, "0.1"},
      {16777217, 'g', -1, 32, "1.6777216e+07"},
      {3.4028235e38, 'g', -1, 32, "3.4028235e+38"},
      {123456789, 'g', -1, 32, "1.2345679e+08"},
      {1e21, 'e', -1, 64, "1e+21"},
      {0, 'e', -1, 64, "0e+00"},
      {1234.5, 'e', -1, 64, "1.2345e+03"},
      {1e-100, 'e', -1, 64, "1e-100"},
      {1e21, 'f', -1, 64, "1000000000000000000000"},
      {0.000125, 'f', -1, 64, "0.000125"},
      {-2.5, 'f', -1, 64, "-2.5"},
      {3.14159, 'f', 2, 64, "3.14"},
      {0.125, 'f', 2, 64, "0.12"},
      {2.5, 'f', 0, 64, "2"},
      {-1, 'f', 3, 64, "-1.000"},
      {123456, 'e', 3, 64, "1.235e+05"},
      {0, 'e', 2, 64, "0.00e+00"},
      {123456, 'g', 3, 64, "1.23e+05"},
      {123456, 'g', 10, 64, "123456"},
      {1.0, 'g', 3, 64, "1"},
      {0.0001234, 'g', 2, 64, "0.00012"},
      {100, 'g', 1, 64, "1e+02"},
      {std::nan(""), 'g', -1, 64, "NaN"},
      {HUGE_VAL, 'f', -1, 64, "+Inf"},
      {-HUGE_VAL, 'e', 3, 64, "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.v, c.fmt, c.prec, c.bits), c.want)
        << c.v << " " << c.fmt << " " << c.prec << " " << c.bits;
  }
  // The longest plain form: "0.", then 323 zeros, then the 5, which makes 2 + 324 characters.
  std::string tiny = FormatFloat(5e-324, 'f', -1, 64);
  EXPECT_EQ(tiny.size(), 2u + 324u);
  EXPECT_EQ(tiny.substr(tiny.size() - 2), "05");
}

// Differs from 'g' in its limits and its exponent: 1e20 is written out in full, 1e-6 is plain, and
// 1e-7 has no padded exponent ("1e-7", not "1e-07").
TEST(Strconv, JSONFloat) {
  struct Case {
    double v;
    // At 32 bits 123456789 becomes the float 123456792, whose shortest digits are 12345679, so a
    // zero fills the last place: "123456790".
    int bits;
    std::string want;
  } cases[] = {
      {0, 64, "0"},
      {-0.0, 64, "-0"},
      {5e-324, 64, "5e-324"},
      {1e21, 64, "1e+21"},
      {1e20, 64, "100000000000000000000"},
      {1e-6, 64, "0.000001"},
      {1e-7, 64, "1e-7"},
      {-1.5e-10, 64, "-1.5e-10"},
      {0.1, 64, "0.1"},
      {100, 64, "100"},
      {123456789, 64, "123456789"},
      {1.7976931348623157e308, 64, "1.7976931348623157e+308"},
      {16777217, 32, "16777216"},
      {3.4028235e38, 32, "3.4028235e+38"},
      {123456789, 32, "123456790"},
      {0.1f, 32, "0.1"},
      {1e-7f, 32, "1e-7"},
      {1e21f, 32, "1e+21"},
      {1.4e-45f, 32, "1e-45"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatJSONFloat(c.v, c.bits), c.want) << c.v << " at " << c.bits;
  }
}

TEST(Strconv, ShortestTextReadsBack) {
  // Values at the edges of rounding: 1e23 and 2^53 + 1 have no exact double, and the smallest
  // subnormal, the smallest normal and the largest double bound the range.
  double values[] = {0.1, 1.0 / 3, 2.0 / 3, 1e23, 5e-324, 2.2250738585072014e-308, 9007199254740993.0,
                     std::numeric_limits<double>::max(), 0.3, 1234567.891};
  for (double v : values) {
    for (char f : {'e', 'f', 'g'}) {
      std::string s = FormatFloat(v, f, -1, 64);
      EXPECT_EQ(*ParseFloat(s, 64), v) << s;
    }
    std::string j = FormatJSONFloat(v, 64);
    EXPECT_EQ(*ParseFloat(j, 64), v) << j;
    float f = static_cast<float>(v);
    // The largest double has no finite float, and the JSON form takes finite values only. 5e-324
    // becomes 0 as a float and is still checked.
    if (std::isfinite(f)) {
      EXPECT_EQ(static_cast<float>(*ParseFloat(FormatJSONFloat(f, 32), 32)), f);
    }
  }
}

TEST(Strconv, ParseFloat) {
  struct Case {
    std::string in;
    int bits;
    double want;  // NaN: ErrSyntax expected; HUGE_VAL with range: ErrRange expected
    // Where this is set, want is not compared, so "-1e400" can carry a positive HUGE_VAL.
    bool range = false;
  } cases[] = {
      {"1.5", 64, 1.5},
      {"+2", 64, 2},
      {"-0", 64, -0.0},
      {".5", 64, 0.5},
      {"1E3", 64, 1000},
      {"5e-324", 64, 5e-324},
      {"1e-400", 64, 0},
      {"-1e-400", 64, -0.0},
      {"1e-50", 32, 0},
      {"16777217", 32, 16777216},
      {"3.4028235e38", 32, 3.4028234663852886e38},
      {"1e400", 64, HUGE_VAL, true},
      {"-1e400", 64, HUGE_VAL, true},
      {"3.4028236e38", 32, HUGE_VAL, true},
      {"1e39", 32, HUGE_VAL, true},
      {"", 64, std::nan("")},
      {"-", 64, std::nan("")},
      {".", 64, std::nan("")},
      {"1e", 64, std::nan("")},
      {"e5", 64, std::nan("")},
      {"0x10", 64, std::nan("")},
      {"1.5 ", 64, std::nan("")},
      {"+-1", 64, std::nan("")},
      {"1_000", 64, std::nan("")},
  };
  for (const auto& c : cases) {
    auto r = ParseFloat(c.in, c.bits);
    // Tested first: HUGE_VAL is not NaN, so a range case would otherwise fall through to the
    // branch that expects success.
    if (c.range) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_TRUE(Is(r.error(), ErrRange())) << c.in;
      EXPECT_EQ(r.error().Message(), "strconv: ParseFloat: parsing \"" + c.in + "\": value out of range");
    } else if (std::isnan(c.want)) {
      ASSERT_FALSE(r) << c.in;
      EXPECT_TRUE(Is(r.error(), ErrSyntax())) << c.in;
    } else {
      ASSERT_TRUE(r) << c.in << ": " << r.error().Message();
      EXPECT_EQ(*r, c.want) << c.in;
      // 0.0 == -0.0 holds, so only the sign bit shows that "-0" and "-1e-400" keep their minus.
      EXPECT_EQ(std::signbit(*r), std::signbit(c.want)) << c.in;
    }
  }
  // Kept out of the table, where a NaN in want already stands for a syntax error.
  EXPECT_TRUE(std::isinf(*ParseFloat("-Inf", 64)));
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN", 64)));
}

// Short decimals take a shorter way than long ones; both must round as the library does.
TEST(Strconv, ParseFloatRoundsShortDecimalsAsTheLibrary) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; i++) {
    std::string s = rng() % 4 == 0 ? "-" : "";
    // Up to 12 + 11 = 23 digits, while a double holds integers exactly only up to 2^53 (16
    // digits), so the texts fall on both sides of what ExactQuotient can take. With frac 0 no
    // point is written.
    size_t whole = 1 + rng() % 12, frac = rng() % 12;
    for (size_t k = 0; k < whole + frac; k++) {
      if (k == whole) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    // Cuts about one text in eight down to its whole part; without a point, find gives npos and
    // the text stays as it is.
    if (rng() % 8 == 0) s = s.substr(0, s.find('.'));
    // The sign is set aside and applied after parsing; rounding to nearest is symmetric, so the
    // result is the same.
    std::string_view body = s[0] == '-' ? std::string_view(s).substr(1) : std::string_view(s);
    double d = 0;
    float f = 0;
    std::from_chars(body.data(), body.data() + body.size(), d);
    // Parsed from the text again rather than narrowed from d, which would round twice and could
    // miss the nearest float.
    std::from_chars(body.data(), body.data() + body.size(), f);
    if (s[0] == '-') d = -d, f = -f;
    ASSERT_EQ(*ParseFloat(s, 64), d) << s;
    ASSERT_EQ(static_cast<float>(*ParseFloat(s, 32)), f) << s;
  }
}

TEST(Strconv, ParseInt) {
  EXPECT_EQ(*ParseInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(*ParseInt("+42"), 42);
  // 2^63 fits only with a minus sign, as the first check shows.
  EXPECT_TRUE(Is(ParseInt("9223372036854775808").error(), ErrRange()));
  EXPECT_TRUE(Is(ParseInt("1.0").error(), ErrSyntax()));
  EXPECT_TRUE(Is(ParseInt("").error(), ErrSyntax()));
  EXPECT_TRUE(Is(ParseInt("-").error(), ErrSyntax()));
  EXPECT_EQ(*ParseUint("18446744073709551615"), UINT64_MAX);
  EXPECT_TRUE(Is(ParseUint("18446744073709551616").error(), ErrRange()));
  // A minus sign is a matter of form for ParseUint, so this is a syntax error and not a range
  // error.
  EXPECT_TRUE(Is(ParseUint("-1").error(), ErrSyntax()));
}

}  // namespace
}  // namespace vexo::base

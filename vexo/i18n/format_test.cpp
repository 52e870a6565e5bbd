/*
 * Formats parsed messages with typed arguments and compares the results with exact strings. Table
 * cases run through check, which binds one value per case to a single argument name and hands it
 * to fmtEn; cases that need a parsed message of their own call the parser directly. Whether dates
 * use the locale formatter is state of the whole process, so tests that depend on it set it before
 * they compare.
 */
#include <gtest/gtest.h>

#include "vexo/i18n/message.h"
#include "vexo/i18n/internal.h"

namespace vexo::i18n {

using namespace detail;
namespace {

std::string fmtEn(std::string_view text, const Args& args, std::string_view locale = "en") {
  auto m = parseMessage(text);
  EXPECT_TRUE(m) << text;
  return m ? m->Format(locale, args) : "";
}

struct Case {
  Value value;
  std::string want;
};

void check(std::string_view text, const std::vector<Case>& cases, std::string_view name = "n") {
  for (const Case& c : cases) {
    Args args{{std::string(name), c.value}};
    EXPECT_EQ(fmtEn(text, args), c.want) << text << " -> " << c.want;
  }
}

TEST(Format, Plurals) {
  // The type decides which digits count: the double 1.0 prints as 1 and takes the one case, while
  // the string "1.0" keeps its visible fraction digit, which English plural rules put in other.
  check("{n, plural, one {# item} other {# items}}",
        {{1, "1 item"}, {1.0, "1 item"}, {"1.0", "1.0 items"}, {1234, "1,234 items"},
         {0.5f, "0.5 items"}, {uint8_t{2}, "2 items"}});
  // An =N case compares the value as given, but the categories and # work on the value less the
  // offset. So 2 becomes 1 and picks one, and "2.50" becomes 1.50 with both digits kept.
  check("{n, plural, offset:1 =0 {nobody} =1 {you} one {you and # other} other {you and # others}}",
        {{0, "nobody"}, {1, "you"}, {2, "you and 1 other"}, {5, "you and 4 others"},
         {"2.50", "you and 1.50 others"}});
  // Exact cases compare by number, so "1.00" hits =1 although its visible digits would make it
  // other. -1 misses =1 and falls to one, since plural categories ignore the sign.
  check("{n, plural, =1 {a} one {b} other {c}}",
        {{-1, "b"}, {1, "a"}, {"1.00", "a"}, {"1.5", "c"}});
  check("{place, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}",
        {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
         {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}},
        "place");
  // Not a number: the other case, and # prints the value.
  check("{n, plural, one {one} other {# left}}", {{"many", "many left"}, {true, "true left"}});
}

TEST(Format, PluralRulesFollowTheMessageLanguage) {
  auto m = parseMessage("{n, plural, one {# fichier} other {# fichiers}}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Format("fr", {{"n", 0}}), "0 fichier");
  EXPECT_EQ(m->Format("en", {{"n", 0}}), "0 fichiers");
  // The second locale picks the plural case: English would give fichiers for 0, French counts 0 as
  // one.
  EXPECT_EQ(m->format("en-GB", "fr", {{"n", 0}}), "0 fichier");
}

TEST(Format, NumberStyles) {
  // Ties round to the even digit: 0.125 is 12.5 percent and gives 12, 0.135 is 13.5 and gives 14.
  check("{n, number, percent}", {{0.125, "12%"}, {0.135, "14%"}, {"0.5", "50%"}});
  check("{n, number, integer}", {{2.5, "2"}, {3.5, "4"}});
  check("{n, number, ::.00}", {{3, "3.00"}, {2.345, "2.35"}});
  check("{n, number, ::.0#}", {{3, "3.0"}, {3.14159, "3.14"}});
  check("{n, number, ::group-off}", {{12345, "12345"}});
  check("{n, number, ::group-off .00}", {{12345, "12345.00"}});
  check("{n, number}", {{2.0005, "2.001"}, {"007", "7"}, {"abc", "abc"}, {"1.50", "1.50"},
                        {-1234567, "-1,234,567"}, {1e21, "1,000,000,000,000,000,000,000"},
                        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                        {-std::numeric_limits<float>::infinity(), "-Inf"}});
  check("{n, number, currency}", {{1234.5, "1,234.5"}});
  Operands o{.I = 3, .V = 2, .W = 1, .F = 50, .T = 5};
  check("{n}", {{o, "3.50"}});
}

class Named : public Printable {
 public:
  std::optional<std::string> Text() const override { return "named"; }
};
class Failing : public Named {
 public:
  std::optional<std::string> ErrorText() const override { return "broken"; }
};

TEST(Format, PlainValues) {
  // Another test in the process may have linked the date formatter, which would change the styled
  // date expected below.
  unlinkTimes();
  ZonedTime t{std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{14}, 0,
              Zone{0, "UTC", true}};
  ZonedTime east = t;
  east.In = Zone{5 * 3600 + 30 * 60, "", false};
  std::shared_ptr<const Printable> named = std::make_shared<Named>();
  std::shared_ptr<const Printable> failing = std::make_shared<Failing>();
  check("{n}", {{true, "true"}, {nullptr, ""}, {t, "2024-03-09T14:00:00Z"},
                {east, "2024-03-09T19:30:00+05:30"}, {named, "named"}, {failing, "broken"},
                {int64_t{-9}, "-9"}, {"text", "text"}});
  check("{n, date, short}", {{t, "2024-03-09T14:00:00Z"}, {"x", "x"}});
  // Without its argument a plural prints the argument's name in braces; it does not fall back to
  // the other case.
  EXPECT_EQ(fmtEn("{who} has {n, plural, other {# files}}", {}), "{who} has {n}");
}

TEST(Format, Select) {
  check("{g, select, male {he} female {she} other {they}}",
        {{"female", "she"}, {"x", "they"}, {3, "they"}, {nullptr, "they"}}, "g");
  check("{n, select, 1 {one} true {yes} other {no}}", {{1, "one"}, {true, "yes"}, {1.5, "no"}});
  // # is literal in a select, also inside a plural case.
  check("{n, plural, other {# {n, select, other {# x}}}}", {{1234, "1,234 # x"}});
}

TEST(Format, PseudoLocales) {
  auto m = parseMessage("{n, plural, one {# file} other {# files}}");
  ASSERT_TRUE(m);
  std::string accented = m->Format("en-XA", {{"n", 1}});
  EXPECT_NE(accented, "1 file");
  EXPECT_NE(accented.find("1"), std::string::npos);
  std::string mirrored = m->Format("ar-XB", {{"n", 2}});
  EXPECT_NE(mirrored.find("2"), std::string::npos);
  EXPECT_NE(mirrored, "2 files");
}

TEST(Format, PlainNumbers) {
  // Rounding comes before trimming and grouping. With three fraction digits, 0.9995 carries to
  // 1.000 and prints 1, 999.9999 carries into a fourth integer digit and gains a comma, and
  // -0.0001 becomes zero and drops its sign.
  struct {
    std::string digits;
    messageNumberStyle style;
    std::string want;
  } cases[] = {
      {"0.9995", {}, "1"},
      {"-0.0001", {}, "0"},
      {"999.9999", {}, "1,000"},
      {"2.5", {.Integer = true, .HalfEven = true}, "2"},
      {"0.0005", {.Percent = true, .HalfEven = true}, "0%"},
      {"1.5", {.MinFractionDigits = 3}, "1.500"},
      {"123456.789", {.NoGrouping = true}, "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(plainNumber(c.digits, c.style), c.want) << c.digits;
}

}  // namespace
}  // namespace vexo::i18n

namespace vexo::i18n {

using namespace detail;
namespace {

// Numbers and dates in messages go through the locale's own formatters once they are linked.
TEST(Format, LocaleFormattersInMessages) {
  EXPECT_EQ(fmtEn("{n, number}", {{"n", 1234.5}}, "de"), "1.234,5");
  EXPECT_EQ(fmtEn("{n, plural, other {# Dateien}}", {{"n", 1234}}, "de"), "1.234 Dateien");
  EXPECT_EQ(fmtEn("{n, number, percent}", {{"n", 0.25}}, "fr"), "25\xC2\xA0%");
  // The number cases above need no link call, but the date cases below would still print RFC 3339
  // without it.
  linkTimes();
  ZonedTime t{std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{14}, 0,
              Zone{0, "UTC", true}};
  EXPECT_EQ(fmtEn("{t, date, long}", {{"t", t}}, "en"), "March 9, 2024");
  EXPECT_EQ(fmtEn("{t, date, ::yMMMd}", {{"t", t}}, "de"), "9. März 2024");
}

}  // namespace
}  // namespace vexo::i18n

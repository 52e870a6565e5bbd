/*
 * Runs Fill over a table of formats, values and expected texts, then checks through trf that
 * ordinary C++ argument types turn into values the verbs accept. The marker texts are pinned here
 * in full, so changing one in Fill means changing its rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "internal/locale/locale.h"

namespace plenith::locale {
namespace {

TEST(Fill, VerbsPositionsAndMismatchMarkers) {
  struct Case {
    std::string_view format;
    std::vector<Value> values;
    std::string_view want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rounding follows the binary value: 1.25 is exactly halfway and goes to the even digit, 1.2,
  // while 99.6 without decimals becomes 100. After "%[2].1f" the plain %s takes the third value,
  // which leaves the first one as EXTRA.
  const Case cases[] = {
      {"%d files", {3}, "3 files"},
      {"%s · %d", {"Notes", int64_t(-2)}, "Notes · -2"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%.0f%%", {99.6}, "100%"},
      {"%.2f", {2.5}, "2.50"},
      {"%f", {1.5f}, "1.500000"},
      {"%.f", {2.4}, "2"},
      {"%.0f", {nan}, "NaN"},
      {"%v, %v, %v", {1, 0.25, "x"}, "1, 0.25, x"},
      {"100%% sure", {}, "100% sure"},
      {"no verbs", {}, "no verbs"},
      {"", {}, ""},
      // A translation that swaps the values keeps each in its place.
      {"%[1]s · %[2]d files", {"Notes", 3}, "Notes · 3 files"},
      {"%[2]d files · %[1]s", {"Notes", 3}, "3 files · Notes"},
      {"%[1]d and %[1]d", {7}, "7 and 7"},
      {"%[2].1f %s", {"a", 1.25, "b"}, "1.2 b%!(EXTRA string=a)"},
      {"%.1[2]f", {"a", 1.25}, "1.2%!(EXTRA string=a)"},
      // Too few and too many values.
      {"%d of %d", {1}, "1 of %!d(MISSING)"},
      {"%d", {1, "two", 3.5}, "1%!(EXTRA string=two, float=3.5)"},
      {"%[1]s", {"a", "b"}, "a%!(EXTRA string=b)"},
      // Values of another kind and malformed verbs.
      {"%d", {"x"}, "%!d(string=x)"},
      {"%s", {2.5}, "%!s(float=2.5)"},
      {"%.0f", {3}, "%!f(int=3)"},
      {"%n%x", {1, 2}, "%!n(int=1)%!x(int=2)"},
      {"%é", {1}, "%!é(int=1)"},
      {"%[3]d", {1}, "%!d(BADINDEX)%!(EXTRA int=1)"},
      {"%[0]d", {1}, "%!d(BADINDEX)%!(EXTRA int=1)"},
      {"%[a]d %d", {1}, "%!d(BADINDEX) 1"},
      {"%[1d", {1}, "%!1(BADINDEX)d%!(EXTRA int=1)"},
      {"%[99999999999]d", {1}, "%!d(BADINDEX)%!(EXTRA int=1)"},
      {"%.100f", {1.0}, "%!(BADPREC)1.000000"},
      {"50%", {}, "50%!(NOVERB)"},
      {"%[1]", {1}, "%!(NOVERB)%!(EXTRA int=1)"},
      {"%.", {}, "%!(NOVERB)"},
  };
  for (const Case& c : cases) {
    // An empty list passes a count of 0, with which Fill reads no value, so data() may be null
    // there.
    EXPECT_EQ(Fill(c.format, c.values.data(), c.values.size()), c.want) << c.format;
  }
}

TEST(Fill, TrfTakesEveryKindOfValue) {
  std::string owned = "owned";
  // An argument converted to the wrong kind would show up as a "%!" marker, since %s, %d and %f
  // each refuse the other kinds.
  EXPECT_EQ(trf("%s %s %s %d %d %d %.1f", owned, std::string_view("view"), "literal", short(1),
                size_t(2), int64_t(3), 0.5f),
            "owned view literal 1 2 3 0.5");
}

}  // namespace
}  // namespace plenith::locale

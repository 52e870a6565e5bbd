/*
 * Checks both directions of the time conversion against fixed rows, then the reading rules and a
 * list of texts that must be refused.
 */
#include "vexo/base/rfc3339.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

NanoTime at(int64_t ns) { return NanoTime(std::chrono::nanoseconds(ns)); }

// Going both ways over one table shows that formatting loses nothing. The -1 row guards the
// rounding before 1970, and the 1 ns row the leading zeros of the fraction.
TEST(RFC3339, FormatsAndReadsBack) {
  struct Row {
    int64_t ns;
    const char* text;
  } rows[] = {{0, "1970-01-01T00:00:00Z"},
              {1, "1970-01-01T00:00:00.000000001Z"},
              {1'500'000'000, "1970-01-01T00:00:01.5Z"},
              {-1, "1969-12-31T23:59:59.999999999Z"},
              {1'714'979'289'500'000'000, "2024-05-06T07:08:09.5Z"}};
  for (const Row& r : rows) {
    EXPECT_EQ(FormatRFC3339(at(r.ns)), r.text);
    EXPECT_EQ(ParseRFC3339(r.text), at(r.ns)) << r.text;
  }
}

// The first rows write one instant with different offsets and letter cases. The ten-digit fraction
// appears twice, cut under the default rules and refused without LongFraction. Both OutOfRange
// rows are well-formed dates, one after and one before the range, so they get past the syntax
// checks and fail at the limit.
TEST(RFC3339, Reading) {
  const int64_t base = 1'714'979'289'000'000'000;  // 2024-05-06T07:08:09Z
  struct Row {
    const char* text;
    RFC3339Rules rules;
    std::expected<NanoTime, RFC3339Error> want;
  } rows[] = {
      {"2024-05-06T09:08:09.5+02:00", {}, at(base + 500'000'000)},
      {"2024-05-06t07:08:09z", {}, at(base)},
      {"2024-05-06T01:38:09-05:30", {}, at(base)},
      {"2024-05-06T07:08:09.1234567891Z", {}, at(base + 123'456'789)},
      {"2024-05-06T07:08:09.1234567891Z", {.LongFraction = false}, std::unexpected(RFC3339Error::Invalid)},
      {"2024-05-06T09:08:09+02:00", {.UTCOnly = true}, std::unexpected(RFC3339Error::Invalid)},
      {"2016-12-31T23:59:60Z", {}, at(1'483'228'800'000'000'000)},  // a leap second
      {"9999-01-01T00:00:00Z", {}, std::unexpected(RFC3339Error::OutOfRange)},
      {"0372-11-14T22:13:20Z", {}, std::unexpected(RFC3339Error::OutOfRange)},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseRFC3339(r.text, r.rules), r.want) << r.text;
  // Each text breaks one thing, such as a missing zone, a point without digits, a day February
  // lacks, a one-digit offset hour or a trailing blank.
  for (const char* bad : {"", "1970-01-01", "1970-01-01T00:00:00", "1970-01-01T00:00:00.Z",
                          "1970-02-30T00:00:00Z", "1970-01-01T24:00:00Z", "1970-01-01T00:60:00Z",
                          "1970-01-01T00:00:61Z", "1970-01-01T00:00:00+1:00", "1970-01-01T00:00:00+24:00",
                          "1970-01-01T00:00:00Z ", "1970-01-01 00:00:00Z", "197a-01-01T00:00:00Z"}) {
    EXPECT_EQ(ParseRFC3339(bad), std::unexpected(RFC3339Error::Invalid)) << bad;
  }
}

}  // namespace
}  // namespace vexo::base

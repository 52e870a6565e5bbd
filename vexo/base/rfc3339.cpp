/*
 * Converts between nanosecond times and RFC 3339 text. Parsing checks the fixed-position fields
 * first, then the optional fraction, then the zone, and must end exactly at the end of the text.
 * It computes whole seconds in 64 bits and checks their range before scaling to nanoseconds.
 */
#include "vexo/base/rfc3339.h"

#include <fmt/format.h>

#include <cstdint>

namespace vexo::base {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, without the limits of std::chrono::year.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months of the year before, which puts the leap day last. For
  // 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080, so the result is 0.
  y -= m <= 2;
  // Division truncates toward zero; taking off 399 makes it round down. January of year 0 has y =
  // -1, giving era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string FormatRFC3339(NanoTime t) {
  using namespace std::chrono;
  // Rounding down keeps the time of day non-negative before 1970: -1 ns falls on 1969-12-31.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> hms{t - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  if (int64_t frac = hms.subseconds().count(); frac != 0) {
    // The padding must come before the trimming: 1 ns is "000000001", and half a second becomes
    // "5".
    std::string f = fmt::format("{:09}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "Z";
}

std::expected<NanoTime, RFC3339Error> ParseRFC3339(std::string_view s, RFC3339Rules rules) {
  const auto invalid = std::unexpected(RFC3339Error::Invalid);
  auto digits = [&](size_t at, size_t n, int64_t& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int64_t y, mo, d, h, mi, se;
  // The shortest valid text has 20 characters, so the fixed indexes up to 19 are in bounds.
  if (s.size() < 20 || !digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
      !digits(8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(11, 2, h) || s[13] != ':' ||
      !digits(14, 2, mi) || s[16] != ':' || !digits(17, 2, se)) {
    return invalid;
  }
  const std::chrono::year_month_day ymd{std::chrono::year(int(y)), std::chrono::month(unsigned(mo)),
                                        std::chrono::day(unsigned(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return invalid;
  size_t i = 19;
  int64_t frac = 0;
  if (s[i] == '.') {
    size_t n = 0;
    ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++n) {
      // Digits past the ninth are counted but not added, which cuts the fraction without rounding
      // and keeps frac from overflowing.
      if (n < 9) frac = frac * 10 + (s[i] - '0');
    }
    if (n == 0 || (n > 9 && !rules.LongFraction)) return invalid;
    // ".5" leaves frac at 5 with n at 1; eight more steps make it 500000000.
    for (; n < 9; ++n) frac *= 10;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (!rules.UTCOnly && i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
    int64_t oh, om;
    if (!digits(i + 1, 2, oh) || !digits(i + 4, 2, om) || oh > 23 || om > 59) return invalid;
    offset = (oh * 60 + om) * 60 * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return invalid;
  }
  if (i != s.size()) return invalid;
  // The offset is local time minus UTC, hence the subtraction: 09:08:09+02:00 becomes 07:08:09.
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
  // Stopping one second short leaves room to add the fraction without overflow.
  constexpr int64_t limit = INT64_MAX / 1'000'000'000 - 1;
  if (secs > limit || secs < -limit) return std::unexpected(RFC3339Error::OutOfRange);
  return NanoTime(std::chrono::nanoseconds(secs * 1'000'000'000 + frac));
}

}  // namespace vexo::base

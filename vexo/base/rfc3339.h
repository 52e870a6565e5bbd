// Times as RFC 3339 text ("2024-05-06T07:08:09.5+02:00"), to the nanosecond: feeds, state
// files, the page bridge's JSON and sync snapshots write and read them.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace vexo::base {

using NanoTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// UTC ending in "Z", the fraction's trailing zeros dropped and none for whole seconds.
std::string FormatRFC3339(NanoTime t);

enum class RFC3339Error { Invalid, OutOfRange };

struct RFC3339Rules {
  bool UTCOnly = false;      // only "Z": no offsets
  bool LongFraction = true;  // past nine digits the fraction is cut; else such text is invalid
};

// "T" and "Z" in either case; second 60 (a leap second) reads as the next one's start. Times
// past what nanoseconds in 64 bits hold (about 1678 to 2262) are OutOfRange.
std::expected<NanoTime, RFC3339Error> ParseRFC3339(std::string_view s, RFC3339Rules rules = {});

}  // namespace vexo::base

// The generated CLDR formatting data (cldr_data.cpp): two raw DEFLATE resources, the entry
// ranges of their string pools, week data and preferred hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexo::i18n::cldrdata {

constexpr size_t kLocaleCount = 430;  // the root and 429 locales

struct WeekEntry {
  std::string_view region;
  uint8_t value;  // first day (0 Sunday) in the low four bits, minimal days in the high four
};

struct HourEntry {
  std::string_view key;  // region, or language-region
  char hour;             // 'h' or 'H'
};

// Locale list, parents, entries, string lengths, string bytes.
extern const unsigned char kTables[];
extern const size_t kTablesSize;
extern const size_t kTablesSections[5];
// Entries, string lengths, string bytes, autonym keys, autonym string numbers.
extern const unsigned char kDates[];
extern const size_t kDatesSize;
extern const size_t kDatesSections[5];

extern const uint16_t kTablesRanges[kLocaleCount + 1];
extern const uint16_t kDatesRanges[kLocaleCount + 1];

extern const WeekEntry kWeekData[155];
extern const HourEntry kPreferredHours[276];

}  // namespace vexo::i18n::cldrdata

// The user's regional preferences apart from the interface language, and the locale that
// dates and numbers are formatted with.
#pragma once

#include <string>
#include <string_view>

namespace vexo::i18n {

struct Region {
  std::string Locale;    // the tag of the regional format settings, such as "de-DE"; may be empty
  int FirstWeekday = 0;  // 0 Sunday to 6 Saturday
  int HourCycle = 0;     // 0 the locale's default, 12 or 24

  // The UI language's words in the user's country, with the user's week start and hour
  // cycle as Unicode extension keywords. Never fails.
  std::string FormatLocale(std::string_view language) const;

  bool operator==(const Region&) const = default;
};

}  // namespace vexo::i18n

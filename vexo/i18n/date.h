// Formats a point in time for a locale by CLDR date and time styles or by a skeleton that the
// pattern generator turns into the locale's best pattern.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/i18n/cldr.h"

namespace vexo::i18n {

struct numberSystem;

// 0 none, 1 short, 2 medium, 3 long, 4 full.
enum class Style : uint8_t { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

struct DateOptions {
  Style Date = Style::None;
  Style Time = Style::None;
  std::string Skeleton;  // used when both styles are None; empty means "yMd"
  int HourCycle = 0;     // 0 locale default, 12 or 24

  bool operator==(const DateOptions&) const = default;
};

// A fixed time zone: its offset east of UTC, abbreviation and whether it is UTC itself.
struct Zone {
  int OffsetSeconds = 0;
  std::string Abbreviation;
  bool IsUTC = false;
};

// A point in time together with the zone whose wall clock its fields are read on. Whole
// seconds and nanoseconds apart, so that any year of the calendar can be written.
struct ZonedTime {
  std::chrono::sys_seconds Instant;
  int Nanos = 0;  // 0 to 999,999,999
  Zone In;

  static ZonedTime At(std::chrono::sys_time<std::chrono::nanoseconds> t, Zone z) {
    auto s = std::chrono::floor<std::chrono::seconds>(t);
    return {s, static_cast<int>((t - s).count()), std::move(z)};
  }
};

struct patItem {
  char letter = 0;  // the field letter, 0 for literal text
  int n = 0;        // how many times the letter repeats
  std::string text; // literal text with quoting resolved
  std::string raw;  // the item exactly as written
};

class DateFormatter {
 public:
  std::string Format(const ZonedTime& t) const;
  const std::string& Pattern() const { return pattern; }

 private:
  friend std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view, const DateOptions&);
  struct wall;
  void field(std::string& out, const patItem& it, const wall& w, const ZonedTime& t) const;
  void num(std::string& out, long long v, int width) const;
  int weekYear(const wall& w) const;
  int firstDay() const;

  const localeKey* key = nullptr;
  localeData* data = nullptr;
  const numberSystem* sys = nullptr;
  std::string pattern;
  std::vector<patItem> items;
  bool hasMin = false, hasSec = false;
};

// Never fails; cached per locale and options.
std::shared_ptr<const DateFormatter> NewDateFormatter(std::string_view locale, const DateOptions& o);
std::string FormatDate(std::string_view locale, const ZonedTime& t, const DateOptions& o);

// Package-internal.
std::vector<patItem> parsePattern(std::string_view pattern);
std::string datePattern(const localeKey& k, localeData& d, const DateOptions& o);

struct dayPeriodRules {
  std::array<int, 24> byHour{};
  bool noon = false;
};
dayPeriodRules parsePeriodRules(std::string_view text);
// The rules of a data tag or else of a language; none when neither has rules.
const dayPeriodRules* periodRules(std::string_view lang, std::string_view tag);

}  // namespace vexo::i18n

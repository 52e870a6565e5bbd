// The package's compact copy of CLDR formatting data: locale keys (the data locale plus the
// user's Unicode-extension preferences), records of 276 strings resolved along the parent
// chain, week data, preferred hours and language autonyms.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::i18n {

// The first day of the week of a locale, 0 Sunday to 6 Saturday.
int FirstWeekday(std::string_view locale);

// 12 or 24.
int HourCycle(std::string_view locale);

// The name of a language in itself ("Deutsch" for "de"), or the empty string.
std::string Autonym(std::string_view tag);

// Package-internal.

constexpr int kFieldCount = 276;
constexpr int kFirstTableField = 191;
constexpr int kLastTableField = 213;

// Strings of one resource, addressed by number.
struct pool {
  std::string_view entries;  // 3 bytes each: field << 15 | string number
  std::string_view strings;
  std::vector<uint32_t> starts;

  std::string_view at(size_t n) const {
    return strings.substr(starts[n], starts[n + 1] - starts[n]);
  }
};

struct numberSystem;
struct patternGenerator;

struct localeData {
  int index = 0;
  std::string_view tag;  // the list entry; empty for the root
  std::array<std::string_view, kFieldCount> v{};
  std::once_flag datesOnce;
  // The default and the Latin-digit number systems (number.cpp).
  std::once_flag numOnce;
  std::array<std::shared_ptr<const numberSystem>, 2> num;
  // The date-time pattern generator (dtpg.cpp).
  std::once_flag dtpgOnce;
  std::shared_ptr<const patternGenerator> dtpg;

  // The Latin system when latn is set, else the default one.
  const numberSystem& numbers(bool latn);
  // Built from the date fields, which must be loaded (localeKey::dates).
  const patternGenerator& generator();
};

struct localeKey {
  int data = 0;          // list index of the data locale
  char hourCycle = 0;    // 0, or 'K', 'h', 'H', 'k' from "hc"
  int firstDay = -1;     // -1, or 0 Sunday to 6 Saturday from "fw"
  bool latn = false;     // "nu" is "latn"
  std::string region;    // explicit or likely, possibly empty
  std::string lang;

  // The record with the number fields.
  localeData& dat() const;
  // The record with the date fields as well.
  localeData& dates() const;
  // 'h', 'H', 'K' or 'k'.
  char defaultHour() const;
  std::string regionOrLikely() const { return region.empty() ? "001" : region; }
};

const localeKey& keyOf(std::string_view locale);

// The record of list index i (0 the root, up to 429), resolved once.
localeData& dataAt(int i);

struct weekInfo {
  int firstDay;
  int minDays;
};
weekInfo weekData(std::string_view region);
char preferredHour(std::string_view lang, std::string_view region);

struct tablesResource {
  std::vector<std::string_view> locales;  // the root first
  std::vector<uint16_t> parents;
  pool strings;
};
struct datesResource {
  pool strings;
  std::vector<std::string_view> autonymKeys;
  std::vector<uint16_t> autonymStrings;
};
const tablesResource& loadTables();
const datesResource& loadDates();

// The bytes of a raw DEFLATE stream (no zlib or gzip wrapper) that inflates to exactly size bytes.
base::Result<std::string> inflateRaw(std::string_view compressed, size_t size);

}  // namespace vexo::i18n

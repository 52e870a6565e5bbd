// Locale-aware formatting of decimal numerals with CLDR symbols and patterns. Numbers arrive
// as decimal text, so rounding involves no floating point.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "vexo/i18n/cldr.h"

namespace vexo::i18n {

struct NumberOptions {
  bool Percent = false;        // multiply by 100, use the percent pattern
  bool Integer = false;        // no fraction digits at all
  int MinFractionDigits = 0;   // negative counts as 0
  int MaxFractionDigits = 0;   // 0 or less: the pattern's maximum unless a minimum is set
  int MinIntegerDigits = 0;
  bool NoGrouping = false;
  bool HalfEven = false;       // round half to even instead of half up

  bool operator==(const NumberOptions&) const = default;
};

struct numberPattern {
  std::string prefix, suffix, negPrefix, negSuffix;  // signs already put in
  int primary = 0, secondary = 0;                    // grouping sizes, 0 for none
  int minInt = 0, minFrac = 0, maxFrac = 0;
};

struct numberSystem {
  std::array<std::string, 10> digits;
  bool latin = false;
  std::string decimalSep, group, minus, plus, percentSign, exponential, infinity, nan;
  int minGrouping = 1;
  numberPattern decimal, percent;

  // Appends ASCII digits in the system's digits.
  void writeDigits(std::string& out, std::string_view ascii) const;
  // Appends integer digits padded to the minimum and grouped as the pattern says.
  void writeInteger(std::string& out, std::string_view ascii, const numberPattern& p, bool grouping,
                    int minIntegerDigits) const;
};

class NumberFormatter {
 public:
  // The numeral is an optional sign, ASCII digits and optionally "." and more digits.
  std::string formatDecimal(std::string_view numeral) const;
  // Any finite double, or infinity and not-a-number with the locale's symbols.
  std::string Format(double v) const;
  // An integer without rounding loss.
  std::string Format(long long v) const;

  const numberSystem& system() const { return *sys; }

 private:
  friend std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view, const NumberOptions&);
  std::string special(bool negative, std::string_view symbol) const;

  const numberSystem* sys = nullptr;
  const numberPattern* pat = nullptr;
  NumberOptions o;
  int min = 0, max = 0;
};

// Never fails: locales without data format as English. Formatters are cached and shared.
std::shared_ptr<const NumberFormatter> NewNumberFormatter(std::string_view locale, const NumberOptions& o = {});

// Package-internal.
numberPattern parseNumberPattern(std::string_view pattern, const numberSystem& sys);

}  // namespace vexo::i18n

// Plural categories of numbers by the CLDR cardinal and ordinal rules, from the decimal
// operands of a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "vexo/base/error.h"

namespace vexo::i18n {

// The CLDR operands of a decimal number; the sign is never part of them.
struct Operands {
  uint64_t I = 0;  // integer digits
  int V = 0;       // visible fraction digits, trailing zeros included
  int W = 0;       // visible fraction digits, trailing zeros excluded
  uint64_t F = 0;  // fraction digits as an integer, trailing zeros included
  uint64_t T = 0;  // fraction digits as an integer, trailing zeros excluded
  int C = 0;       // compact decimal exponent

  bool operator==(const Operands&) const = default;
};

enum class Plural : uint8_t { Zero = 0, One = 1, Two = 2, Few = 3, Many = 4, Other = 5 };

// The lower-case name; "other" for any value above 5.
std::string_view String(Plural p);

// The category of one of the six names, and whether the name was one of them.
std::pair<Plural, bool> ParsePlural(std::string_view name);

Plural PluralCategory(std::string_view locale, const Operands& o);
Plural OrdinalCategory(std::string_view locale, const Operands& o);

// Package-internal.

// The operands of a decimal text such as "-1.50", ".5" or "1.2e3".
base::Result<Operands> parseOperands(std::string_view text);

enum class PluralTable { Cardinal, Ordinal };
// The rule set of a locale, along its tag's truncations; 0 answers other for everything.
int pluralRuleOf(std::string_view locale, PluralTable table);

// Generated tables and rule sets.
struct PluralRuleEntry {
  std::string_view tag;
  int set;
};
extern const PluralRuleEntry kCardinalRules[];
extern const size_t kCardinalRuleCount;
extern const PluralRuleEntry kOrdinalRules[];
extern const size_t kOrdinalRuleCount;
Plural cardinalRule(int set, const Operands& o);
Plural ordinalRule(int set, const Operands& o);

}  // namespace vexo::i18n

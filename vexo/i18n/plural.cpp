/*
 * Turns decimal text into plural operands and picks a locale's plural category from them.
 * parseOperands works on the digits as written, because trailing zeros matter to the rules. The
 * category functions find the locale's rule set number with pluralRuleOf and hand it, with the
 * operands, to the generated rules.
 */
#include "vexo/i18n/plural.h"

#include <algorithm>
#include <array>
#include <string>

#include "vexo/base/strings.h"
#include "vexo/base/format.h"
#include "vexo/i18n/i18n.h"

namespace vexo::i18n {
namespace {

// The order has to match the values of Plural, since both name functions convert between index and
// enum.
constexpr std::array<std::string_view, 6> kNames = {"zero", "one", "two", "few", "many", "other"};
constexpr int kMaxExponent = 100;
// Eighteen digits plus 10^18 stay below 2 * 10^18, which fits 64 bits.
constexpr size_t kMaxOperandDigits = 18;
constexpr uint64_t kTooLong = 1000000000000000000ull;  // 10^18

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a digit string; past 18 digits the last 18 plus 10^18, so that equality tests
// fail for it while remainders stay right.
uint64_t digitsValue(std::string_view s) {
  while (!s.empty() && s.front() == '0') s.remove_prefix(1);
  // Measured after leading zeros are gone, so they never make a number too long.
  bool tooLong = s.size() > kMaxOperandDigits;
  if (tooLong) s = s.substr(s.size() - kMaxOperandDigits);
  uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  return tooLong ? v + kTooLong : v;
}

}  // namespace

std::string_view String(Plural p) {
  auto i = static_cast<size_t>(p);
  return i < kNames.size() ? kNames[i] : kNames.back();
}

std::pair<Plural, bool> ParsePlural(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return {static_cast<Plural>(i), true};
  }
  return {Plural::Other, false};
}

base::Result<Operands> parseOperands(std::string_view text) {
  auto fail = [&] {
    return base::Fail(base::Errorf("i18n: {} is not a decimal number", base::Quote(text)));
  };
  std::string_view s = base::TrimSpace(text);
  if (s.starts_with('-')) s.remove_prefix(1);
  if (s.starts_with('+')) s.remove_prefix(1);
  int exponent = 0;
  if (size_t e = s.find_first_of("ceCE"); e != std::string_view::npos) {
    std::string_view exp = s.substr(e + 1);
    // Allowing one to three plain digits keeps stoi from throwing and refuses signed exponents
    // such as "1e-2".
    if (exp.empty() || exp.size() > 3 || !allDigits(exp)) return fail();
    exponent = std::stoi(std::string(exp));
    if (exponent > kMaxExponent) return fail();
    s = s.substr(0, e);
  }
  std::string intDigits, fracDigits;
  if (size_t dot = s.find('.'); dot != std::string_view::npos) {
    intDigits = s.substr(0, dot);
    fracDigits = s.substr(dot + 1);
    // A point needs digits after it but none before: "5." fails, while ".5" passes with an integer
    // part of 0.
    if (fracDigits.empty()) return fail();
  } else {
    intDigits = s;
    if (intDigits.empty()) return fail();
  }
  if (!allDigits(intDigits) || !allDigits(fracDigits)) return fail();
  // Shifts the point right by moving fraction digits over and filling up with zeros. "1.23456e2"
  // becomes 123 and 456; "1.2e3" moves one digit and appends two zeros for 1200.
  if (exponent > 0) {
    size_t moved = std::min(fracDigits.size(), static_cast<size_t>(exponent));
    intDigits += fracDigits.substr(0, moved);
    fracDigits.erase(0, moved);
    intDigits.append(static_cast<size_t>(exponent) - moved, '0');
  }
  Operands o;
  o.I = digitsValue(intDigits);
  o.V = static_cast<int>(fracDigits.size());
  o.F = digitsValue(fracDigits);
  // "1.50" gives V 2 and F 50 from the full fraction, but W 1 and T 5 from the trimmed one.
  std::string trimmed = fracDigits;
  while (!trimmed.empty() && trimmed.back() == '0') trimmed.pop_back();
  o.W = static_cast<int>(trimmed.size());
  o.T = digitsValue(trimmed);
  o.C = exponent;
  return o;
}

int pluralRuleOf(std::string_view locale, PluralTable table) {
  const PluralRuleEntry* begin = table == PluralTable::Cardinal ? kCardinalRules : kOrdinalRules;
  const PluralRuleEntry* end =
      begin + (table == PluralTable::Cardinal ? kCardinalRuleCount : kOrdinalRuleCount);
  std::string tag = stripExtensions(Normalize(locale));
  // Tries the whole tag, then shorter ones: sr-Latn-RS, sr-Latn, sr. The longest listed tag wins,
  // so an entry for pt-PT overrides pt. The search needs the tables sorted by tag.
  while (!tag.empty()) {
    auto it = std::lower_bound(begin, end, tag, [](const PluralRuleEntry& e, const std::string& t) {
      return e.tag < t;
    });
    if (it != end && it->tag == tag) return it->set;
    size_t dash = tag.rfind('-');
    if (dash == std::string::npos) break;
    tag.resize(dash);
  }
  return 0;
}

Plural PluralCategory(std::string_view locale, const Operands& o) {
  return cardinalRule(pluralRuleOf(locale, PluralTable::Cardinal), o);
}

Plural OrdinalCategory(std::string_view locale, const Operands& o) {
  return ordinalRule(pluralRuleOf(locale, PluralTable::Ordinal), o);
}

}  // namespace vexo::i18n

// The shapes of the generated Unicode tables (unicode_tables.cpp); private to unicode.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vexo/base/unicode.h"
#include "vexo/base/unicode_enums.h"

namespace vexo::base::detail {

// One property value per code point: a direct table below U+0100, then runs of equal values
// packed as start << 8 | value, sorted, the last run starting at U+110000.
struct PropertyTable {
  const uint8_t* latin1;
  std::span<const uint32_t> ranges;
};

// Simple case mappings of lo..hi as deltas (upper, lower, title). kUpperLower marks a run of
// alternating upper/lower pairs that starts with an upper-case letter.
inline constexpr int32_t kUpperLower = 0x110000;
struct CaseRange {
  uint32_t lo;
  uint32_t hi;
  int32_t delta[3];
};

struct RunePair {
  uint32_t from;
  uint32_t to;
};

extern const PropertyTable kCategoryTable;
extern const PropertyTable kScriptTable;
extern const PropertyTable kEastAsianWidthTable;
extern const PropertyTable kWhiteSpaceTable;
extern const PropertyTable kPatternSyntaxTable;
extern const PropertyTable kPatternWhiteSpaceTable;

// Runs packed as for PropertyTable (no Latin-1 part): value 0 means "the rune's own script",
// value i the i-th set, whose members are kScriptSetMembers[kScriptSetStarts[i-1] ..
// kScriptSetStarts[i]).
extern const std::span<const uint32_t> kScriptExtensionTable;
extern const std::span<const Script> kScriptSetMembers;
extern const std::span<const uint16_t> kScriptSetStarts;
extern const std::span<const Script> kEachScript;  // kEachScript[s] == s, for one-script spans

extern const std::span<const CaseRange> kCaseRanges;
// Simple case folding where it differs from the simple lower-case mapping.
extern const std::span<const RunePair> kFoldExceptions;
// SimpleFold where it differs from "the lower-case form if that differs, else the upper".
extern const std::span<const RunePair> kOrbitExceptions;
// The zero of every run of ten decimal digits (Nd).
extern const std::span<const uint32_t> kDigitZeros;

extern const std::span<const std::string_view> kCategoryNames;
extern const std::span<const std::string_view> kScriptNames;
extern const std::span<const std::string_view> kScriptCodes;
extern const std::span<const std::string_view> kEastAsianWidthNames;
extern const std::span<const std::string_view> kGraphemeBreakNames;
extern const std::span<const std::string_view> kWordBreakNames;
extern const std::span<const std::string_view> kLineBreakNames;

}  // namespace vexo::base::detail

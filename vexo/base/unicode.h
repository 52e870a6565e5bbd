// Unicode character properties, from tables generated out of the Unicode Character Database
// (see tools/gen_unicode.py). Every function takes any char32_t: surrogates and values above
// U+10FFFF get the property's default (unassigned, Unknown script, no case mapping).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vexo/base/unicode_enums.h"

namespace vexo::base {

GeneralCategory Category(char32_t r);
std::string_view CategoryName(GeneralCategory c);  // "Lu"

bool IsLetter(char32_t r);   // L
bool IsDigit(char32_t r);    // Nd
bool IsNumber(char32_t r);   // N
bool IsSpace(char32_t r);    // the White_Space property
bool IsPunct(char32_t r);    // P
bool IsSymbol(char32_t r);   // S
bool IsMark(char32_t r);     // M
bool IsGraphic(char32_t r);  // L, M, N, P, S and Zs
bool IsControl(char32_t r);  // Cc
bool IsUpper(char32_t r);    // Lu
bool IsLower(char32_t r);    // Ll
bool IsTitle(char32_t r);    // Lt

// Whether r is printable: a letter, mark, number, punctuation or symbol, or U+0020.
bool IsPrint(char32_t r);

bool IsPatternSyntax(char32_t r);
bool IsPatternWhiteSpace(char32_t r);
bool IsExtendedPictographic(char32_t r);

// Simple (one rune to one rune) case mappings; r itself when it has none.
char32_t ToUpper(char32_t r);
char32_t ToLower(char32_t r);
char32_t ToTitle(char32_t r);

// Simple case folding (CaseFolding.txt, statuses C and S): the one rune that every rune of
// r's case class folds to.
char32_t FoldCase(char32_t r);

// The next rune after r in its case class: the smallest one above r, else the smallest one.
// r itself when the class has one member. Looping until it returns r visits the whole class.
char32_t SimpleFold(char32_t r);

// Whole strings, rune by rune with the simple mappings. Invalid bytes are kept as they are.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
std::string FoldCase(std::string_view s);

// Whether a and b are equal under simple Unicode case folding (as keys are matched without
// regard to letter case). Invalid bytes compare as U+FFFD.
bool EqualFold(std::string_view a, std::string_view b);

// The value of a decimal digit (category Nd) of any script; -1 for anything else.
int DigitValue(char32_t r);

Script ScriptOf(char32_t r);
std::string_view ScriptName(Script s);  // the UCD's long name: "Latin", "Old_Italic"
std::string_view ScriptCode(Script s);  // ISO 15924: "Latn", "Ital"
// The Script_Extensions of r: the scripts it is used with; just ScriptOf(r) for most runes.
std::span<const Script> ScriptExtensionsOf(char32_t r);
// Whether s is among r's Script_Extensions.
bool InScript(char32_t r, Script s);

EastAsianWidth EastAsianWidthOf(char32_t r);
GraphemeBreak GraphemeBreakOf(char32_t r);
WordBreak WordBreakOf(char32_t r);
LineBreak LineBreakOf(char32_t r);

// The break properties of a rune together, from one look-up: what the segmenters' inner
// loops read for every rune.
struct BreakProperties {
  uint32_t Bits = 0;

  constexpr GraphemeBreak Grapheme() const { return static_cast<GraphemeBreak>(field(kBreakGraphemeShift, kBreakGraphemeBits)); }
  constexpr WordBreak Word() const { return static_cast<WordBreak>(field(kBreakWordShift, kBreakWordBits)); }
  constexpr LineBreak Line() const { return static_cast<LineBreak>(field(kBreakLineShift, kBreakLineBits)); }
  constexpr bool ExtendedPictographic() const { return field(kBreakExtendedPictographicShift, 1) != 0; }
  constexpr bool Wide() const { return field(kBreakWideShift, 1) != 0; }              // East_Asian_Width F, W or H
  constexpr bool Mark() const { return field(kBreakMarkShift, 1) != 0; }              // Mn or Mc
  constexpr bool Unassigned() const { return field(kBreakUnassignedShift, 1) != 0; }  // Cn
  // The class that line breaking starts from: AI, SG and XX as AL, SA as CM for marks (Mn,
  // Mc) and AL otherwise, CJ as NS.
  constexpr LineBreak LineResolved() const {
    return static_cast<LineBreak>(field(kBreakLineResolvedShift, kBreakLineResolvedBits));
  }

 private:
  constexpr uint32_t field(int shift, int bits) const { return (Bits >> shift) & ((1u << bits) - 1); }
};

namespace detail {
extern const uint8_t kBreakBlocks[];   // rune >> kBreakBlockShift → block
extern const uint8_t kBreakIndexes[];  // block << kBreakBlockShift | low bits → value index
extern const uint32_t kBreakValues[];
extern const uint32_t kBreakLatin1[];  // the values of U+0000 to U+00FF directly
}  // namespace detail

inline BreakProperties BreakPropertiesOf(char32_t r) {
  if (r < 0x100) return {detail::kBreakLatin1[r]};
  if (r > 0x10FFFF) r = 0x10FFFF;  // a noncharacter: every default
  const uint32_t block = detail::kBreakBlocks[r >> kBreakBlockShift];
  const uint32_t low = r & ((1u << kBreakBlockShift) - 1);
  return {detail::kBreakValues[detail::kBreakIndexes[(block << kBreakBlockShift) | low]]};
}

// Value names as the UCD files write them: "Na", "Regional_Indicator", "ALetter", "AL".
std::string_view EastAsianWidthName(EastAsianWidth v);
std::string_view GraphemeBreakName(GraphemeBreak v);
std::string_view WordBreakName(WordBreak v);
std::string_view LineBreakName(LineBreak v);

}  // namespace vexo::base

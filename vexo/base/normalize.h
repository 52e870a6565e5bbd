// Canonical decomposition (Unicode normalization form D) and combining classes, from tables
// generated out of the Unicode Character Database (tools/gen_nfd.py): what tells whether two
// names are the same text written two ways ("é" as one rune or as "e" and a combining accent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::base {

// The Canonical_Combining_Class of r; 0 for starters and for anything outside Unicode.
uint8_t CombiningClass(char32_t r);

// s in NFD: every rune canonically decomposed, in full, and each run of non-starters ordered by
// combining class. Invalid bytes are kept as they are and end a run.
std::string NFD(std::string_view s);

// Whether a and b are canonically equivalent (equal in NFD).
bool CanonicallyEqual(std::string_view a, std::string_view b);

}  // namespace vexo::base

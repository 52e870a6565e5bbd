// Unicode character properties, from tables generated out of the Unicode Character Database.
#pragma once

#include <string_view>

namespace vexo::base {

// Whether r is printable: a letter, mark, number, punctuation or symbol, or U+0020.
bool IsPrint(char32_t r);

// Whether a and b are equal under simple Unicode case folding (as keys are matched without
// regard to letter case). Invalid bytes compare as U+FFFD.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace vexo::base

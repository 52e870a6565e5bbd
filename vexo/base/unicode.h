// Unicode character properties, from tables generated out of the Unicode Character Database.
#pragma once

namespace vexo::base {

// Whether r is printable: a letter, mark, number, punctuation or symbol, or U+0020.
bool IsPrint(char32_t r);

}  // namespace vexo::base

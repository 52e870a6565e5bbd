#include "vexo/base/unicode.h"

#include "vexo/base/utf8.h"

namespace vexo::base {

// Placeholder until the generated tables land: treats every non-control rune as printable.
bool IsPrint(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r < 0xA0) || r == 0xAD) return false;
  if ((r >= 0xD800 && r <= 0xDFFF) || r == 0x2028 || r == 0x2029) return false;
  return r <= 0x10FFFF;
}

// Placeholder until the generated tables land: folds ASCII letters only.
bool EqualFold(std::string_view a, std::string_view b) {
  auto lower = [](char32_t r) { return r >= 'A' && r <= 'Z' ? r + 32 : r; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    DecodedRune x = DecodeRune(a.substr(i)), y = DecodeRune(b.substr(j));
    if (lower(x.rune) != lower(y.rune)) return false;
    i += static_cast<size_t>(x.size);
    j += static_cast<size_t>(y.size);
  }
  return i == a.size() && j == b.size();
}

}  // namespace vexo::base

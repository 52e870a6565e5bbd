#include "vexo/base/unicode.h"

namespace vexo::base {

// Placeholder until the generated tables land: treats every non-control rune as printable.
bool IsPrint(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r < 0xA0) || r == 0xAD) return false;
  if ((r >= 0xD800 && r <= 0xDFFF) || r == 0x2028 || r == 0x2029) return false;
  return r <= 0x10FFFF;
}

}  // namespace vexo::base

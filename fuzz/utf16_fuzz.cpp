// Arbitrary bytes as UTF-8 and as UTF-16 units: conversions, offsets and case folding must
// agree with each other and never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexo/base/unicode.h"
#include "vexo/base/utf16.h"
#include "vexo/base/utf8.h"

using namespace vexo::base;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);

  std::u16string u = ToUTF16(s);
  check(UTF16Len(s) == static_cast<int64_t>(u.size()));
  check(FromUTF16(u) == ToValidUTF8(s));
  int64_t n = static_cast<int64_t>(s.size());
  for (int64_t b = 0; b <= n && b < 64; ++b) {
    int64_t units = ByteUTF16Offset(s, b);
    int64_t start = UTF16ByteOffset(s, units);
    check(start <= b && start == RuneByteOffset(s, ByteRuneOffset(s, b)));
    check(UTF16RuneOffset(s, units) == ByteRuneOffset(s, b));
  }

  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  std::string utf8 = FromUTF16(units);
  check(ValidUTF8(utf8));
  check(FromUTF16(ToUTF16(utf8)) == utf8);

  std::string folded = FoldCase(s);
  check(FoldCase(folded) == folded);
  check(EqualFold(s, folded));
  return 0;
}

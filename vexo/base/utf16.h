// UTF-16 text and positions: Windows and input methods count text in UTF-16 code units, the
// rest of the program in UTF-8 bytes or in runes. Bad input follows the UTF-8 rule: an invalid
// byte is one U+FFFD (one unit, one rune), and so is an unpaired surrogate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::base {

// Appends r as one unit or a surrogate pair; a surrogate or a value above U+10FFFF appends
// U+FFFD.
void AppendUTF16(std::u16string& out, char32_t r);

std::u16string ToUTF16(std::string_view s);
std::string FromUTF16(std::u16string_view s);

// The number of UTF-16 units that s takes: 2 for each rune above U+FFFF, 1 for any other and
// for each invalid byte. Always ToUTF16(s).size().
int64_t UTF16Len(std::string_view s);

// Conversions between positions in a UTF-8 text counted in bytes, runes and UTF-16 units,
// named <from><to>Offset. A position inside a rune (a byte inside a sequence, a unit between
// the halves of a surrogate pair) gives that rune's start; a negative position gives 0 and
// one past the end gives the end.
int64_t UTF16ByteOffset(std::string_view s, int64_t units);
int64_t ByteUTF16Offset(std::string_view s, int64_t bytes);
int64_t RuneByteOffset(std::string_view s, int64_t runes);
int64_t ByteRuneOffset(std::string_view s, int64_t bytes);
int64_t RuneUTF16Offset(std::string_view s, int64_t runes);
int64_t UTF16RuneOffset(std::string_view s, int64_t units);

}  // namespace vexo::base

/*
 * Converts text between UTF-8 and UTF-16 and translates positions counted in bytes, runes or
 * UTF-16 units. ToUTF16, UTF16Len and walk all step through the text with DecodeRune, so they
 * agree on where runes start and how many units each takes. The six offset functions are thin
 * wrappers that pick walk's target coordinate and the one to return.
 */
#include "vexo/base/utf16.h"

#include "vexo/base/utf8.h"

namespace vexo::base {

namespace {

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One rune boundary in three counts; walk advances them together, so any one can be exchanged for
// another.
struct Position {
  int64_t bytes = 0;
  int64_t runes = 0;
  int64_t units = 0;
};

// Walks s rune by rune and stops at the last rune start whose coordinate (picked by `of`) is
// at most target, or at the end.
template <class Of>
Position walk(std::string_view s, int64_t target, Of of) {
  Position p;
  if (target <= 0) return p;
  while (static_cast<size_t>(p.bytes) < s.size()) {
    DecodedRune d = DecodeRune(s.substr(static_cast<size_t>(p.bytes)));
    Position next{p.bytes + d.size, p.runes + 1, p.units + (d.rune > 0xFFFF ? 2 : 1)};
    // Testing the position after the rune makes a target inside it give its start: in a, U+1F600,
    // b, unit 2 stops at byte 1, because the next boundary is unit 3.
    if (of(next) > target) break;
    p = next;
  }
  return p;
}

}  // namespace

void AppendUTF16(std::u16string& out, char32_t r) {
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x10000) {
    out.push_back(static_cast<char16_t>(r));
    return;
  }
  // The 20 bits left are split in half: U+1F600 leaves 0xF600, whose high bits 0x3D give 0xD83D
  // and low bits 0x200 give 0xDE00.
  r -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (r >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (r & 0x3FF)));
}

std::u16string ToUTF16(std::string_view s) {
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes or an invalid byte takes one unit, and
  // four bytes take two.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    AppendUTF16(out, d.rune);
    i += static_cast<size_t>(d.size);
  }
  return out;
}

std::string FromUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // A high surrogate without a low one after it uses up one unit only, so in D83D D83D DE00 the
    // second D83D still forms a pair.
    if (isHighSurrogate(u) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      AppendRune(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendRune(out, u);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

// Counts without building the string; a change to how ToUTF16 steps or replaces bytes must be made
// here too.
int64_t UTF16Len(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i, ++n;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    n += d.rune > 0xFFFF ? 2 : 1;
    i += static_cast<size_t>(d.size);
  }
  return n;
}

int64_t UTF16ByteOffset(std::string_view s, int64_t units) {
  return walk(s, units, [](const Position& p) { return p.units; }).bytes;
}
int64_t ByteUTF16Offset(std::string_view s, int64_t bytes) {
  return walk(s, bytes, [](const Position& p) { return p.bytes; }).units;
}
int64_t RuneByteOffset(std::string_view s, int64_t runes) {
  return walk(s, runes, [](const Position& p) { return p.runes; }).bytes;
}
int64_t ByteRuneOffset(std::string_view s, int64_t bytes) {
  return walk(s, bytes, [](const Position& p) { return p.bytes; }).runes;
}
int64_t RuneUTF16Offset(std::string_view s, int64_t runes) {
  return walk(s, runes, [](const Position& p) { return p.runes; }).units;
}
int64_t UTF16RuneOffset(std::string_view s, int64_t units) {
  return walk(s, units, [](const Position& p) { return p.units; }).runes;
}

}  // namespace vexo::base

/*
 * Builds a quoted, escaped literal in one pass, decoding a rune at a time and copying printable
 * ones byte for byte. Quote hands an empty string to AppendQuote, which adds after whatever its
 * target already holds.
 */
#include "vexo/base/format.h"

#include "vexo/base/unicode.h"
#include "vexo/base/utf8.h"

namespace vexo::base {

namespace {

// Writes the low digits * 4 bits, highest nibble first, keeping leading zeros: 0xAD with 4 digits
// shifts by 12, 8, 4 and 0 and gives 00ad.
void appendHex(std::string& out, uint32_t v, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(v >> shift) & 0xF]);
}

}  // namespace

void AppendQuote(std::string& out, std::string_view s) {
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s.substr(i));
    std::string_view raw = s.substr(i, static_cast<size_t>(d.size));
    i += static_cast<size_t>(d.size);
    char32_t r = d.rune;
    // A genuine U+FFFD takes three bytes in UTF-8, so the size of 1 is what marks an undecodable
    // byte.
    if (d.size == 1 && r == kRuneError) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(raw[0]), 2);
      continue;
    }
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(r));
      continue;
    }
    if (IsPrint(r)) {
      out.append(raw);
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < ' ' || r == 0x7F) {
          out += "\\x";
          appendHex(out, r, 2);
        } else if (r < 0x10000) {
          out += "\\u";
          appendHex(out, r, 4);
        } else {
          out += "\\U";
          appendHex(out, r, 8);
        }
    }
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  // Enough for the two quotes and unescaped text; escapes can still make it grow.
  out.reserve(s.size() + 2);
  AppendQuote(out, s);
  return out;
}

}  // namespace vexo::base

/*
 * Converts between UTF-8 bytes and code points under one error rule: a byte that fits no
 * well-formed sequence yields kRuneError and is stepped over alone. DecodeRune holds the complete
 * range checks; the scanning functions advance by the size it reports, which is at least 1 for
 * non-empty input, so their loops end. A genuine U+FFFD in the text also decodes to kRuneError but
 * with size 3, so rune and size must be tested together to recognise an error.
 */
#include "vexo/base/utf8.h"

namespace vexo::base {

DecodedRune DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  int need;
  char32_t r;
  // These bounds apply to the second byte only; later bytes use the plain 80..BF range. Narrowing
  // them rejects bad values before they are assembled: E0 80 80 fails at once because 80 is below
  // A0.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only spell values below 0x80, which must take a
  // single byte.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    need = 1;
    r = c0 & 0x1F;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    need = 2;
    r = c0 & 0x0F;
    if (c0 == 0xE0) lo = 0xA0;  // overlong
    if (c0 == 0xED) hi = 0x9F;  // surrogates
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    need = 3;
    r = c0 & 0x07;
    if (c0 == 0xF0) lo = 0x90;  // overlong
    if (c0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < static_cast<size_t>(need) + 1) {
    // Truncated: still only one byte is consumed, so the rest is decoded on its own.
    return {kRuneError, 1};
  }
  for (int i = 1; i <= need; ++i) {
    unsigned char c = b(static_cast<size_t>(i));
    if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return {kRuneError, 1};
    // Each continuation byte adds six low bits. For E2 82 AC, r goes from 0x2 to 0x82 and then to
    // 0x20AC.
    r = (r << 6) | (c & 0x3F);
  }
  return {r, need + 1};
}

DecodedRune DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  size_t end = s.size();
  size_t start = end - 1;
  if (static_cast<unsigned char>(s[start]) < 0x80) return {static_cast<char32_t>(s[start]), 1};
  // A sequence has at most four bytes, so the search for its first byte backs up three positions
  // at most, even through a long run of continuation bytes.
  size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  DecodedRune d = DecodeRune(s.substr(start));
  // The rune found must end exactly at the end of s. For "a\x82" the search stops at 'a', whose
  // size 1 ends at offset 1 rather than 2, so the last byte is reported as an error by itself.
  if (start + static_cast<size_t>(d.size) != end) return {kRuneError, 1};
  return d;
}

bool ValidRune(char32_t r) { return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF); }

void AppendRune(std::string& out, char32_t r) {
  // Replacing bad values first means the four-byte branch sees nothing above U+10FFFF.
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string EncodeRune(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.size == 1) return false;
    i += static_cast<size_t>(d.size);
  }
  return true;
}

int64_t RuneCount(std::string_view s) {
  int64_t n = 0;
  size_t i = 0;
  while (i < s.size()) {
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : static_cast<size_t>(DecodeRune(s.substr(i)).size);
    ++n;
  }
  return n;
}

void AppendRunes(std::string_view s, std::vector<char32_t>& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  // Valid text has a rune for each byte that does not continue a sequence; only a stray
  // continuation byte of invalid text needs more room than that.
  size_t leads = 0;
  for (const auto* q = p; q < end; q++) leads += (*q & 0xC0) != 0x80;
  size_t w = out.size();
  out.resize(w + leads);
  auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  while (p < end) {
    // Happens at most once per call: every remaining rune takes at least one byte, so this room
    // lasts to the end.
    if (w == out.size()) out.resize(w + static_cast<size_t>(end - p));
    const unsigned c = *p;
    char32_t r;
    if (c < 0x80) {
      r = c;
      p++;
    } else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && cont(p[1])) {
      r = ((c & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && p[1] >= (c == 0xE0 ? 0xA0 : 0x80) &&
               p[1] <= (c == 0xED ? 0x9F : 0xBF) && cont(p[2])) {
      // Not overlong (after E0) nor a surrogate (after ED).
      r = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else {
      // Takes malformed input and also well-formed four-byte sequences, which have no inline
      // branch above.
      const DecodedRune d =
          DecodeRune(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)));
      r = d.rune;
      p += d.size;
    }
    out[w++] = r;
  }
  // Trims what the growth step overestimated. "\x80\xC3\xA9" has one lead byte, grows to three
  // slots after the first rune and ends with two.
  out.resize(w);
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  // Enough for valid text; a replaced byte becomes three, so invalid text may still reallocate.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.size == 1) {
      AppendRune(out, kRuneError);
    } else {
      out.append(s.substr(i, static_cast<size_t>(d.size)));
    }
    i += static_cast<size_t>(d.size);
  }
  return out;
}

}  // namespace vexo::base

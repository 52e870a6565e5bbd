#include "vexo/base/base64.h"

#include <array>
#include <cstdint>

namespace vexo::base {
namespace {

// Marks a character outside the alphabet; above the 24 bits that four characters make.
constexpr uint32_t kBad = 0x80000000u;

// One alphabet: the encoding table and four decoding tables whose entries are already
// shifted into place, so that a quantum decodes with four loads, three ORs and one test.
struct Codec {
  std::array<char, 64> enc{};
  std::array<uint32_t, 256> dec0{}, dec1{}, dec2{}, dec3{};
  bool pad = true;
};

constexpr Codec makeCodec(std::string_view alphabet, bool pad) {
  Codec c;
  c.pad = pad;
  for (auto* t : {&c.dec0, &c.dec1, &c.dec2, &c.dec3}) t->fill(kBad);
  for (uint32_t v = 0; v < 64; ++v) {
    auto ch = static_cast<unsigned char>(alphabet[v]);
    c.enc[v] = alphabet[v];
    c.dec0[ch] = v << 18;
    c.dec1[ch] = v << 12;
    c.dec2[ch] = v << 6;
    c.dec3[ch] = v;
  }
  return c;
}

constexpr Codec kStd =
    makeCodec("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
constexpr Codec kRawURL =
    makeCodec("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);

std::string encode(std::string_view src, const Codec& c) {
  size_t n = src.size();
  size_t outLen = c.pad ? (n + 2) / 3 * 4 : (n * 8 + 5) / 6;
  std::string out;
  out.resize_and_overwrite(outLen, [&](char* dst, size_t) {
    auto* s = reinterpret_cast<const unsigned char*>(src.data());
    size_t i = 0;
    char* d = dst;
    for (; i + 3 <= n; i += 3, d += 4) {
      uint32_t v = uint32_t{s[i]} << 16 | uint32_t{s[i + 1]} << 8 | s[i + 2];
      d[0] = c.enc[v >> 18];
      d[1] = c.enc[v >> 12 & 63];
      d[2] = c.enc[v >> 6 & 63];
      d[3] = c.enc[v & 63];
    }
    size_t rest = n - i;
    if (rest > 0) {
      uint32_t v = uint32_t{s[i]} << 16;
      if (rest == 2) v |= uint32_t{s[i + 1]} << 8;
      *d++ = c.enc[v >> 18];
      *d++ = c.enc[v >> 12 & 63];
      if (rest == 2) {
        *d++ = c.enc[v >> 6 & 63];
      } else if (c.pad) {
        *d++ = '=';
      }
      if (c.pad) *d++ = '=';
    }
    return static_cast<size_t>(d - dst);
  });
  return out;
}

// Decodes src into dst (room for n/4*3+3 bytes). Returns the decoded length, or sets *bad to
// the offset of the first offending byte.
size_t decodeInto(std::string_view src, const Codec& c, unsigned char* dst, size_t* bad) {
  auto* s = reinterpret_cast<const unsigned char*>(src.data());
  size_t n = src.size();
  size_t i = 0;
  unsigned char* d = dst;
  // Hot path: whole quanta of alphabet characters, one branch per quantum.
  for (; i + 4 <= n; i += 4, d += 3) {
    uint32_t x = c.dec0[s[i]] | c.dec1[s[i + 1]] | c.dec2[s[i + 2]] | c.dec3[s[i + 3]];
    if (x & kBad) break;
    d[0] = static_cast<unsigned char>(x >> 16);
    d[1] = static_cast<unsigned char>(x >> 8);
    d[2] = static_cast<unsigned char>(x);
  }
  // Slow path: the quantum that holds padding, a bad character or the end of the text.
  while (i < n) {
    uint32_t v = 0;
    size_t j = 0;
    for (; j < 4; ++j) {
      if (i + j == n) {
        if (c.pad) {
          *bad = n;
          return 0;
        }
        if (j == 1) {
          *bad = i;  // one character carries no whole byte
          return 0;
        }
        break;
      }
      unsigned char ch = s[i + j];
      if (ch == '=' && c.pad) {
        if (j < 2) {
          *bad = i + j;
          return 0;
        }
        if (j == 2) {
          if (i + 3 == n) {
            *bad = n;
            return 0;
          }
          if (s[i + 3] != '=') {
            *bad = i + 3;
            return 0;
          }
        }
        if (i + 4 < n) {
          *bad = i + 4;  // nothing may follow the padding
          return 0;
        }
        break;
      }
      uint32_t x = c.dec3[ch];
      if (x & kBad) {
        *bad = i + j;
        return 0;
      }
      v |= x << (18 - 6 * j);
    }
    // j characters carry j-1 bytes (three for a whole quantum).
    size_t bytes = j == 4 ? 3 : j - 1;
    for (size_t k = 0; k < bytes; ++k) *d++ = static_cast<unsigned char>(v >> (16 - 8 * k));
    if (j < 4) break;
    i += 4;
  }
  return static_cast<size_t>(d - dst);
}

Result<std::string> decode(std::string_view src, const Codec& c) {
  std::string out;
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t bad = kNone;
  out.resize_and_overwrite(src.size() / 4 * 3 + 3, [&](char* dst, size_t) {
    return decodeInto(src, c, reinterpret_cast<unsigned char*>(dst), &bad);
  });
  if (bad != kNone) return Fail(Errorf("base64: illegal data at input byte {}", bad));
  return out;
}

}  // namespace

size_t Base64EncodedLen(size_t n) { return (n + 2) / 3 * 4; }

size_t Base64DecodedLen(size_t n) { return n / 4 * 3; }

std::string Base64Encode(std::string_view src) { return encode(src, kStd); }

Result<std::string> Base64Decode(std::string_view src) { return decode(src, kStd); }

std::string Base64RawURLEncode(std::string_view src) { return encode(src, kRawURL); }

Result<std::string> Base64RawURLDecode(std::string_view src) { return decode(src, kRawURL); }

}  // namespace vexo::base

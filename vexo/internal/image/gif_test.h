// A GIF writer for tests: frames with their palettes, delays, disposals and transparency, coded
// with plain LZW (literal codes only, a clear code before the table grows), and a loop count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vexo/internal/image/gif.h"

namespace vexo::image::testing {

struct gifFrame {
  int64_t x = 0, y = 0, w = 1, h = 1;
  std::vector<uint8_t> index;
  std::vector<PaletteColor> local;  // empty: the global palette
  int transparent = -1;
  int64_t delay = 0;
  int disposal = 0;
  bool control = true;  // write a graphic control extension
};

inline void put16(std::string& s, int64_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

// A GIF colour table holds 2 << bits entries, and this finds the smallest bits that fits n
// colours: 0 to 2 give 0, 4 give 1, 5 give 2.
inline int paletteBits(size_t n) {
  int bits = 0;
  while ((size_t(2) << bits) < n) ++bits;
  return bits;
}

inline void putPalette(std::string& s, const std::vector<PaletteColor>& p) {
  size_t n = size_t(2) << paletteBits(p.size());
  for (size_t i = 0; i < n; ++i) {
    // The table must be filled up to its power-of-two size, so three colours are followed by one
    // black entry. Alpha is not written, since GIF states transparency in the control extension.
    PaletteColor c = i < p.size() ? p[i] : PaletteColor{0, 0, 0, 255};
    s += char(c[0]);
    s += char(c[1]);
    s += char(c[2]);
  }
}

inline std::string lzwData(const std::vector<uint8_t>& index, int minSize) {
  int clear = 1 << minSize, size = minSize + 1;
  std::string bytes;
  uint32_t acc = 0;
  int n = 0;
  auto code = [&](int c) {
    // Codes are packed low bits first, all at one width, because the clears below keep the decoder
    // from widening its codes.
    acc |= uint32_t(c) << n;
    n += size;
    while (n >= 8) {
      bytes += char(acc & 0xFF);
      acc >>= 8;
      n -= 8;
    }
  };
  code(clear);
  int run = 0;
  for (uint8_t v : index) {
    // After k literals the decoder's next free code is clear + 1 + k. With minSize 2, clear is 4
    // and two literals bring it to 7; a third would reach 8 and make the decoder read 4 bits while
    // this writer stays at 3.
    if (run == clear - 2) {
      code(clear);
      run = 0;
    }
    code(v);
    ++run;
  }
  code(clear + 1);
  if (n > 0) bytes += char(acc & 0xFF);
  std::string out(1, char(minSize));
  for (size_t at = 0; at < bytes.size(); at += 255) {
    std::string part = bytes.substr(at, 255);
    out += char(part.size());
    out += part;
  }
  out += '\0';
  return out;
}

inline std::string gifOf(int64_t w, int64_t h, const std::vector<PaletteColor>& global,
                         const std::vector<gifFrame>& frames, std::optional<int64_t> loop = 0,
                         int background = 0) {
  std::string s = "GIF89a";
  put16(s, w);
  put16(s, h);
  s += char(global.empty() ? 0 : 0x80 | paletteBits(global.size()));
  s += char(background);
  s += '\0';
  if (!global.empty()) putPalette(s, global);
  if (loop) {
    s += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    put16(s, *loop);
    s += '\0';
  }
  for (const gifFrame& f : frames) {
    if (f.control) {
      s += "\x21\xF9\x04";
      s += char((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0));
      put16(s, f.delay);
      s += char(f.transparent >= 0 ? f.transparent : 0);
      s += '\0';
    }
    s += '\x2C';
    put16(s, f.x);
    put16(s, f.y);
    put16(s, f.w);
    put16(s, f.h);
    s += char(f.local.empty() ? 0 : 0x80 | paletteBits(f.local.size()));
    if (!f.local.empty()) putPalette(s, f.local);
    // The LZW code size is one more than the palette field: 4 colours give 1 + 1 = 2. GIF allows
    // no less than 2, so a two-colour palette is raised to it.
    int bits = paletteBits(f.local.empty() ? global.size() : f.local.size()) + 1;
    s += lzwData(f.index, std::max(bits, 2));
  }
  s += '\x3B';
  return s;
}

}  // namespace vexo::image::testing

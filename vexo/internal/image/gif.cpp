// The GIF decoder: blocks, extensions and LZW of its own. See gif.h.
#include "vexo/internal/image/gif.h"

#include <algorithm>

#include "vexo/internal/image/image.h"

namespace vexo::image {

namespace {

base::Error broken(std::string_view why) { return base::Errorf("image: decoding GIF: {}", why); }

struct reader {
  std::string_view b;
  size_t at = 0;
  bool has(size_t n) const { return b.size() - at >= n; }
  uint8_t u8() { return uint8_t(b[at++]); }
  uint32_t u16() {
    uint32_t v = uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
    at += 2;
    return v;
  }
};

// Reads a colour table of 2^(bits+1) entries.
bool palette(reader& r, int bits, std::vector<PaletteColor>& out) {
  size_t n = size_t(1) << (bits + 1);
  if (!r.has(3 * n)) return false;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = {r.u8(), r.u8(), r.u8(), 255};
  return true;
}

// Skips data sub-blocks up to the terminator; false when the data ends first.
bool skipBlocks(reader& r) {
  while (r.has(1)) {
    uint8_t n = r.u8();
    if (n == 0) return true;
    if (!r.has(n)) return false;
    r.at += n;
  }
  return false;
}

// The LZW stream of one frame, read sub-block by sub-block, into out (w × h indexes). Returns
// whether the frame's data was read to its end; out is filled as far as the codes went.
struct lzw {
  static constexpr int kMaxCodes = 4096;
  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{};
  std::array<uint8_t, kMaxCodes> first{};
  std::array<uint8_t, kMaxCodes> stack{};

  // Decodes into out; 0: clean end, 1: data ended early, 2: broken codes.
  int decode(reader& r, int minSize, std::vector<uint8_t>& out, size_t& filled) {
    const int clear = 1 << minSize, eoi = clear + 1;
    int size = minSize + 1, next = eoi + 1, prev = -1;
    uint32_t bits = 0;
    int nbits = 0;
    uint8_t left = 0;  // bytes left in the current sub-block
    for (int i = 0; i < clear; ++i) {
      suffix[size_t(i)] = first[size_t(i)] = uint8_t(i);
      prefix[size_t(i)] = 0;
    }
    // After the end code: what is left of the sub-block, then the blocks up to the terminator.
    auto fin = [&] {
      if (!r.has(left)) return 1;
      r.at += left;
      return skipBlocks(r) ? 0 : 1;
    };
    while (true) {
      while (nbits < size) {
        if (left == 0) {
          if (!r.has(1)) return 1;
          left = r.u8();
          if (left == 0) return 0;  // the terminator before an end code
        }
        if (!r.has(1)) return 1;
        bits |= uint32_t(r.u8()) << nbits;
        nbits += 8;
        --left;
      }
      int code = int(bits & ((1u << size) - 1));
      bits >>= size;
      nbits -= size;
      if (code == clear) {
        size = minSize + 1;
        next = eoi + 1;
        prev = -1;
        continue;
      }
      if (code == eoi) return fin();
      if (code > next || (code == next && prev < 0)) return 2;
      // The string of code, written back to front onto the stack.
      int c = code == next ? prev : code;
      size_t depth = 0;
      if (code == next) stack[depth++] = first[size_t(prev)];
      while (c >= clear) {
        stack[depth++] = suffix[size_t(c)];
        c = prefix[size_t(c)];
      }
      stack[depth++] = uint8_t(c);
      uint8_t head = uint8_t(c);
      while (depth > 0) {
        uint8_t v = stack[--depth];
        if (filled < out.size()) out[filled++] = v;
      }
      if (prev >= 0 && next < kMaxCodes) {
        prefix[size_t(next)] = uint16_t(prev);
        suffix[size_t(next)] = head;
        first[size_t(next)] = first[size_t(prev)];
        ++next;
        if (next == (1 << size) && size < 12) ++size;
      }
      prev = code;
    }
  }
};

// Rows of an interlaced frame in the order they are stored.
void deinterlace(GIFFrame& f) {
  std::vector<uint8_t> out(f.Index.size());
  size_t w = size_t(f.W), row = 0;
  for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int64_t y = start; y < f.H; y += step, ++row) {
      std::copy_n(f.Index.begin() + ptrdiff_t(row * w), w, out.begin() + ptrdiff_t(size_t(y) * w));
    }
  }
  f.Index = std::move(out);
}

}  // namespace

base::Result<GIF> DecodeGIF(std::string_view b, const GIFLimits& limits) {
  if (!b.starts_with("GIF87a") && !b.starts_with("GIF89a")) return base::Fail(ErrNotGIF);
  reader r{b, 6};
  if (!r.has(7)) return base::Fail(broken("truncated header"));
  GIF g;
  g.Width = r.u16();
  g.Height = r.u16();
  uint8_t flags = r.u8();
  g.Background = r.u8();
  r.u8();  // aspect ratio
  TRY(CheckSize(g.Width, g.Height));
  if ((flags & 0x80) && !palette(r, flags & 7, g.Global)) {
    return base::Fail(broken("truncated colour table"));
  }
  auto lz = std::make_unique<lzw>();
  int64_t bytes = 0;
  // The graphic control of the next frame.
  int transparent = -1, disposal = 0;
  int64_t delay = 0;
  bool done = false;
  while (!done) {
    if (!r.has(1)) {
      g.Truncated = true;
      break;
    }
    uint8_t kind = r.u8();
    if (kind == 0x3B) {
      done = true;
    } else if (kind == 0x21) {
      if (!r.has(1)) {
        g.Truncated = true;
        break;
      }
      uint8_t label = r.u8();
      if (label == 0xF9 && r.has(6) && uint8_t(b[r.at]) == 4) {
        r.u8();
        uint8_t f = r.u8();
        delay = r.u16();
        uint8_t t = r.u8();
        disposal = (f >> 2) & 7;
        transparent = (f & 1) ? t : -1;
      } else if (label == 0xFF && r.has(12) && uint8_t(b[r.at]) == 11 &&
                 (b.substr(r.at + 1, 11) == "NETSCAPE2.0" || b.substr(r.at + 1, 11) == "ANIMEXTS1.0")) {
        r.at += 12;
        while (r.has(1) && uint8_t(b[r.at]) != 0) {
          uint8_t n = r.u8();
          if (!r.has(n)) break;
          if (n >= 3 && uint8_t(b[r.at]) == 1) {
            g.LoopCount = uint32_t(uint8_t(b[r.at + 1])) | uint32_t(uint8_t(b[r.at + 2])) << 8;
          }
          r.at += n;
        }
      }
      if (!skipBlocks(r)) {
        g.Truncated = true;
        break;
      }
    } else if (kind == 0x2C) {
      if (!r.has(9)) {
        g.Truncated = true;
        break;
      }
      GIFFrame f;
      f.X = r.u16();
      f.Y = r.u16();
      f.W = r.u16();
      f.H = r.u16();
      uint8_t ff = r.u8();
      f.Interlaced = ff & 0x40;
      if (ff & 0x80) {
        if (!palette(r, ff & 7, f.Palette)) {
          g.Truncated = true;
          break;
        }
      } else {
        f.Palette = g.Global;
      }
      f.Transparent = transparent;
      f.Delay = delay;
      f.Disposal = disposal;
      transparent = -1, disposal = 0, delay = 0;
      if (f.Transparent >= 0 && size_t(f.Transparent) < f.Palette.size()) {
        f.Palette[size_t(f.Transparent)][3] = 0;
      }
      if (!r.has(1)) {
        g.Truncated = true;
        break;
      }
      int minSize = r.u8();
      if (minSize < 2 || minSize > 11) return g.Frames.empty()
                                                  ? base::Fail(broken("bad code size"))
                                                  : base::Result<GIF>(std::move(g));
      int64_t n = f.W * f.H;
      if (int64_t(g.Frames.size()) >= limits.Frames || bytes + n > limits.Bytes) {
        if (g.Frames.empty()) return base::Fail(broken("too much picture data"));
        g.Truncated = true;
        break;
      }
      if (auto ok = CheckSize(std::max<int64_t>(f.W, 1), std::max<int64_t>(f.H, 1)); !ok) {
        return base::Fail(ok.error());
      }
      f.Index.assign(size_t(n), 0);
      size_t filled = 0;
      int end = lz->decode(r, minSize, f.Index, filled);
      if (end != 0 && filled < f.Index.size()) {
        // The frame broke off: the frames before it stand.
        g.Truncated = true;
        break;
      }
      bytes += n;
      if (f.Interlaced) deinterlace(f);
      g.Frames.push_back(std::move(f));
      if (end != 0) {
        g.Truncated = true;
        break;
      }
    } else {
      g.Truncated = true;  // an unknown block: nothing after it can be trusted
      break;
    }
  }
  if (g.Frames.empty()) return base::Fail(broken(g.Truncated ? "no complete frame" : "no frames"));
  return g;
}

}  // namespace vexo::image

// Recognising picture formats, reading their sizes from the header before a decoder allocates
// anything, and BMP, which is simple enough to read here in both builds.
#include <array>
#include <cstdlib>
#include <cstring>

#include "vexo/internal/image/image.h"

namespace vexo::image {

namespace detail {
// The platform's decoder for JPEG, GIF, TIFF and WebP; sizes are checked before it runs.
base::Result<RGBA> decodeOther(Format f, std::string_view b);
}  // namespace detail

namespace {

// These readers do not check bounds: the caller must know that the bytes exist. The uint8_t casts
// stop a signed char above 0x7F from spreading its sign into the higher bits.
uint32_t le16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t be16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 8 | uint32_t(uint8_t(b[at + 1]));
}
uint32_t le24(std::string_view b, size_t at) { return le16(b, at) | uint32_t(uint8_t(b[at + 2])) << 16; }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be32(std::string_view b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

base::Error broken(std::string_view what, std::string_view why) {
  return base::Errorf("image: decoding {}: {}", what, why);
}

using size2 = std::pair<int64_t, int64_t>;

// Walks the segments after the two-byte start marker until a frame header gives the size. FF C0 00
// 11 08 00 02 00 04 reads as height 2, width 4; the height comes first in the file.
base::Result<size2> jpegSize(std::string_view b) {
  for (size_t at = 2; at + 4 <= b.size();) {
    if (uint8_t(b[at]) != 0xFF) return base::Fail(broken("JPEG", "bad marker"));
    uint8_t m = uint8_t(b[at + 1]);
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    uint32_t len = be16(b, at + 2);
    // The length counts its own two bytes, so less than 2 is invalid. Requiring the whole segment
    // to be present covers the reads below.
    if (len < 2 || at + 2 + len > b.size()) break;
    // C4, C8 and CC lie in the frame range but are not frame headers, so their contents must not
    // be read as a size.
    bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      if (len < 7) break;
      return size2{be16(b, at + 7), be16(b, at + 5)};
    }
    if (m == 0xDA) break;  // scan data before any frame header
    at += 2 + len;
  }
  return base::Fail(broken("JPEG", "no frame header"));
}

base::Result<size2> webpSize(std::string_view b) {
  // 30 bytes cover the furthest read of each branch. The first chunk's name is at 12 and its
  // payload starts at 20.
  if (b.size() < 30) return base::Fail(broken("WebP", "truncated header"));
  std::string_view kind = b.substr(12, 4);
  if (kind == "VP8X") return size2{int64_t(le24(b, 24)) + 1, int64_t(le24(b, 27)) + 1};
  if (kind == "VP8L") {
    if (uint8_t(b[20]) != 0x2F) return base::Fail(broken("WebP", "bad lossless signature"));
    // Both sizes are packed as 14 bits less one: 4 x 2 is stored as 3 | 1 << 14, or 0x4003.
    uint32_t v = le32(b, 21);
    return size2{int64_t(v & 0x3FFF) + 1, int64_t((v >> 14) & 0x3FFF) + 1};
  }
  if (kind == "VP8 ") {
    if (b.substr(23, 3) != "\x9d\x01\x2a") return base::Fail(broken("WebP", "bad frame start"));
    // The upper two bits of each field are a scaling hint, not part of the size.
    return size2{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  }
  return base::Fail(broken("WebP", "unknown chunk"));
}

// An animated WebP holds its frames in ANMF chunks that still-picture decoders refuse. The first
// frame is cut out as a still WebP of its own and placed on the transparent canvas by the caller.
struct webpFrame {
  // A complete RIFF file in its own memory; the position and size beside it are in canvas pixels.
  std::string still;
  int64_t x = 0, y = 0, w = 0, h = 0;
};

// Writes the low byte first: 0x0102 in three bytes is 02 01 00.
void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Calls fn(fourcc, payload) for the chunks of a RIFF payload from `at` on until it returns
// true; a chunk that runs past the end ends the walk.
template <typename F>
void eachChunk(std::string_view b, size_t at, F&& fn) {
  while (at + 8 <= b.size()) {
    uint64_t n = le32(b, at + 4);
    // Comparing with what is left, rather than adding n to the position, avoids overflow; the loop
    // condition guarantees that the subtraction does not wrap.
    if (n > b.size() - at - 8) return;
    if (fn(b.substr(at, 4), b.substr(at + 8, size_t(n)))) return;
    // Payloads of odd length are followed by a padding byte: n = 5 moves on by 14.
    at += 8 + size_t(n) + (n & 1);
  }
}

bool animatedWebP(std::string_view b) {
  // Bit 0x02 of the VP8X flags marks an animation. The length check covers byte 20, as this may
  // run on short input.
  return b.size() >= 21 && b.substr(12, 4) == "VP8X" && (uint8_t(b[20]) & 0x02) != 0;
}

base::Result<webpFrame> firstWebPFrame(std::string_view b) {
  std::string_view body;
  eachChunk(b, 12, [&](std::string_view kind, std::string_view data) {
    if (kind == "ANMF") body = data;
    return kind == "ANMF";
  });
  if (body.size() < 16) return base::Fail(broken("WebP", "no frame"));
  webpFrame f;
  // Offsets are stored halved and sizes less one: a stored x of 2 is pixel 4, and a stored width
  // of 1 is 2 pixels. The frame's own chunks start after this 16-byte header.
  f.x = int64_t(le24(body, 0)) * 2, f.y = int64_t(le24(body, 3)) * 2;
  f.w = int64_t(le24(body, 6)) + 1, f.h = int64_t(le24(body, 9)) + 1;
  std::string_view alpha, image, imageKind;
  eachChunk(body, 16, [&](std::string_view kind, std::string_view data) {
    if (kind == "ALPH" && alpha.empty()) alpha = data;
    if (kind == "VP8 " || kind == "VP8L") imageKind = kind, image = data;
    // Stops at the first picture chunk, so an ALPH chunk counts only when it comes before it.
    return !image.empty();
  });
  if (image.empty()) return base::Fail(broken("WebP", "frame without a picture"));
  auto chunk = [&](std::string_view fourcc, std::string_view data) {
    f.still += fourcc;
    // The size field leaves out the padding byte that an odd payload gets below.
    putLE(f.still, uint32_t(data.size()), 4);
    f.still += data;
    if (data.size() & 1) f.still += '\0';
  };
  f.still = "WEBP";
  // A lossy picture keeps alpha in a separate chunk, which needs a VP8X header to announce it. A
  // lossless one carries alpha itself, so its single chunk is enough.
  if (!alpha.empty() && imageKind == "VP8 ") {
    std::string head;
    head += char(0x10);  // alpha
    putLE(head, 0, 3);
    putLE(head, uint32_t(f.w - 1), 3);
    putLE(head, uint32_t(f.h - 1), 3);
    chunk("VP8X", head);
    chunk("ALPH", alpha);
  }
  chunk(imageKind, image);
  std::string riff = "RIFF";
  // The RIFF size covers "WEBP" and the chunks but not these first eight bytes, so it is taken
  // before they are put in front.
  putLE(riff, uint32_t(f.still.size()), 4);
  f.still = riff + f.still;
  return f;
}

base::Result<size2> tiffSize(std::string_view b) {
  if (b.size() < 8) return base::Fail(broken("TIFF", "truncated header"));
  bool little = b[0] == 'I';
  auto u16 = [&](size_t at) { return little ? le16(b, at) : be16(b, at); };
  auto u32 = [&](size_t at) { return little ? le32(b, at) : be32(b, at); };
  // 64 bits keep the sums with the directory offset from wrapping, even for an offset near 4 GiB.
  uint64_t dir = u32(4);
  if (dir < 8 || dir + 2 > b.size()) return base::Fail(broken("TIFF", "bad directory offset"));
  int64_t w = -1, h = -1;
  uint64_t n = u16(size_t(dir));
  // Stops at the end of the data even if the directory claims more entries, so a cut directory
  // still works when both size tags come early enough.
  for (uint64_t i = 0; i < n && dir + 2 + 12 * (i + 1) <= b.size(); ++i) {
    size_t e = size_t(dir + 2 + 12 * i);
    uint32_t tag = u16(e), type = u16(e + 2);
    // Type 3 is a 16-bit value and type 4 a 32-bit one, both stored in the entry at offset 8. A
    // 16-bit value fills the first two bytes, so it must be read as such in either byte order.
    // Another type gives -1, which ends as "no size".
    int64_t v = type == 3 ? int64_t(u16(e + 8)) : type == 4 ? int64_t(u32(e + 8)) : -1;
    if (tag == 256) w = v;
    if (tag == 257) h = v;
  }
  if (w < 0 || h < 0) return base::Fail(broken("TIFF", "no size"));
  return size2{w, h};
}

// BMP ---------------------------------------------------------------------------------------

struct bmpMasks {
  uint32_t m[4] = {};
};

// The 8-bit value of a field under a mask.
uint8_t channel(uint32_t v, uint32_t mask) {
  // Without this the loop below would not end, as a zero mask has no set bit to find.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  // Scales the field to the full range: mask 0x03E0 and value 0x0200 give 16 of 31, which becomes
  // 131, while 31 becomes 255.
  uint32_t f = (v >> shift) & mask;
  return uint8_t(uint64_t(f) * 255 / mask);
}

base::Result<RGBA> decodeBMP(std::string_view b) {
  if (b.size() < 26) return base::Fail(broken("BMP", "truncated header"));
  uint32_t pixOff = le32(b, 10), hdr = le32(b, 14);
  int64_t w, h;
  uint32_t bpp, comp = 0, colors = 0;
  // The 12-byte header has 16-bit sizes and no compression or colour count, so those keep their
  // zeros.
  if (hdr == 12) {
    w = le16(b, 18), h = int16_t(le16(b, 20));
    bpp = le16(b, 24);
  } else if (hdr >= 40 && b.size() >= 54) {
    w = int32_t(le32(b, 18)), h = int32_t(le32(b, 22));
    bpp = le16(b, 28), comp = le32(b, 30), colors = le32(b, 46);
  } else {
    return base::Fail(broken("BMP", "unknown header"));
  }
  // A negative height means that the rows are stored from the top down.
  bool topDown = h < 0;
  if (topDown) h = -h;
  // Must come before the stride and buffer arithmetic, which multiplies these sizes.
  TRY(CheckSize(w, h));
  bmpMasks masks;
  if (comp == 3 || comp == 6) {  // bit fields, after the header or inside a larger one
    if (b.size() < 66) return base::Fail(broken("BMP", "truncated masks"));
    // Offset 54 is where a 40-byte header ends after the 14-byte file header; larger headers hold
    // their masks at the same place.
    for (int i = 0; i < 3; ++i) masks.m[i] = le32(b, 54 + 4 * size_t(i));
    masks.m[3] = (comp == 6 || hdr >= 56) && b.size() >= 70 ? le32(b, 66) : 0;
  } else if (comp != 0) {
    return base::Fail(broken("BMP", "compressed pictures are not supported"));
  } else if (bpp == 16) {
    // Without masks in the file, 16-bit pixels are five bits a channel with the top bit unused.
    masks.m[0] = 0x7C00, masks.m[1] = 0x03E0, masks.m[2] = 0x001F;
  } else if (bpp == 32) {
    masks.m[0] = 0xFF0000, masks.m[1] = 0xFF00, masks.m[2] = 0xFF;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    return base::Fail(broken("BMP", "unsupported bit depth"));
  }
  std::vector<std::array<uint8_t, 4>> palette;
  if (bpp <= 8) {
    size_t entry = hdr == 12 ? 3 : 4, at = 14 + size_t(hdr);
    // A count of zero, or one larger than the depth can index, means the full table: 256 entries
    // at 8 bits.
    size_t n = colors == 0 || colors > (1u << bpp) ? size_t(1) << bpp : colors;
    // A table cut off by the end of the file just yields fewer colours. Entries are stored blue,
    // green, red.
    for (size_t i = 0; i < n && at + entry * (i + 1) <= b.size(); ++i) {
      size_t e = at + entry * i;
      palette.push_back({uint8_t(b[e + 2]), uint8_t(b[e + 1]), uint8_t(b[e]), 255});
    }
    if (palette.empty()) return base::Fail(broken("BMP", "no palette"));
  }
  // Rows are padded to four bytes: 3 pixels of 24 bits are 9 bytes and take 12.
  uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
  // This one check covers all the pixel reads in the loops below. The offset is tested first so
  // that the subtraction cannot wrap.
  if (pixOff > b.size() || stride * uint64_t(h) > b.size() - pixOff) {
    return base::Fail(broken("BMP", "truncated pixels"));
  }
  RGBA img;
  img.Width = w, img.Height = h;
  img.Pix.resize(size_t(w * h * 4));
  for (int64_t y = 0; y < h; ++y) {
    // In a bottom-up picture the first output row is the last stored one.
    size_t row = pixOff + size_t(stride) * size_t(topDown ? y : h - 1 - y);
    uint8_t* out = img.Pix.data() + size_t(y * w * 4);
    for (int64_t x = 0; x < w; ++x, out += 4) {
      if (bpp <= 8) {
        size_t bit = size_t(x) * bpp;
        // The leftmost pixel is in the high bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0
        // within the same byte.
        uint32_t v = (uint8_t(b[row + bit / 8]) >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // An index past the table falls back to entry 0, which exists because an empty palette was
        // refused.
        const auto& c = palette[v < palette.size() ? v : 0];
        std::memcpy(out, c.data(), 4);
      } else if (bpp == 24) {
        size_t p = row + size_t(x) * 3;
        out[0] = uint8_t(b[p + 2]), out[1] = uint8_t(b[p + 1]), out[2] = uint8_t(b[p]), out[3] = 255;
      } else {
        uint32_t v = bpp == 16 ? le16(b, row + size_t(x) * 2) : le32(b, row + size_t(x) * 4);
        for (int c = 0; c < 3; ++c) out[c] = channel(v, masks.m[c]);
        // Without an alpha mask the fourth byte has no meaning, so the pixel is opaque.
        out[3] = masks.m[3] ? channel(v, masks.m[3]) : 255;
      }
    }
  }
  return img;
}

}  // namespace

Format Sniff(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return Format::PNG;
  if (b.starts_with("\xFF\xD8\xFF")) return Format::JPEG;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return Format::GIF;
  if (b.starts_with("BM")) return Format::BMP;
  // The explicit length is needed: as a plain C string the signature would end at its zero byte.
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4))) {
    return Format::TIFF;
  }
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return Format::WebP;
  return Format::Unknown;
}

// The format is taken from the caller, so f should come from Sniff; several branches check the
// length but not the signature. Sizes are as the file states them, and limiting them is left to
// CheckSize.
base::Result<std::pair<int64_t, int64_t>> HeaderSize(Format f, std::string_view b) {
  switch (f) {
    case Format::PNG:
      if (b.size() < 24 || b.substr(12, 4) != "IHDR") return base::Fail(broken("PNG", "no header"));
      return size2{be32(b, 16), be32(b, 20)};
    case Format::JPEG:
      return jpegSize(b);
    case Format::GIF:
      if (b.size() < 10) return base::Fail(broken("GIF", "truncated header"));
      return size2{le16(b, 6), le16(b, 8)};
    case Format::BMP:
      if (b.size() < 26) return base::Fail(broken("BMP", "truncated header"));
      if (le32(b, 14) == 12) return size2{le16(b, 18), std::abs(int16_t(le16(b, 20)))};
      // Widening to 64 bits before abs matters for the lowest 32-bit height, whose positive value
      // does not fit in 32 bits.
      return size2{int32_t(le32(b, 18)), std::abs(int64_t(int32_t(le32(b, 22))))};
    case Format::TIFF:
      return tiffSize(b);
    case Format::WebP:
      return webpSize(b);
    case Format::Unknown:
      break;
  }
  return base::Fail(base::NewError("image: not a picture in a known format"));
}

base::Result<RGBA> DecodeAs(Format f, std::string_view b) {
  if (f == Format::PNG) return DecodePNG(b);
  if (f == Format::Unknown) return base::Fail(base::NewError("image: not a picture in a known format"));
  // The size is read and checked before any decoder here runs. PNG has already left through
  // DecodePNG.
  auto [w, h] = TRY(HeaderSize(f, b));
  TRY(CheckSize(w, h));
  if (f == Format::BMP) return decodeBMP(b);
  if (f == Format::WebP && animatedWebP(b)) {
    webpFrame frame = TRY(firstWebPFrame(b));
    // The copy below relies on the frame lying wholly on the canvas.
    if (frame.x + frame.w > w || frame.y + frame.h > h) {
      return base::Fail(broken("WebP", "frame outside the picture"));
    }
    RGBA pic = TRY(detail::decodeOther(f, frame.still));
    // The frame header and the picture inside it state the size separately. They have to agree, as
    // the copy reads rows of frame.w pixels from pic.
    if (pic.Width != frame.w || pic.Height != frame.h) return base::Fail(broken("WebP", "bad frame size"));
    if (frame.w == w && frame.h == h) return pic;
    RGBA img;
    img.Width = w, img.Height = h, img.Premultiplied = pic.Premultiplied;
    // resize fills with zeros, so the canvas is transparent outside the frame.
    img.Pix.resize(size_t(w * h * 4));
    for (int64_t y = 0; y < frame.h; ++y) {
      // On a canvas 8 wide, a frame at x = 4, y = 2 has its first row copied to byte (2 * 8 + 4) *
      // 4 = 80.
      std::memcpy(img.Pix.data() + size_t(((frame.y + y) * w + frame.x) * 4),
                  pic.Pix.data() + size_t(y * frame.w * 4), size_t(frame.w * 4));
    }
    return img;
  }
  return detail::decodeOther(f, b);
}

base::Result<RGBA> Decode(std::string_view b) { return DecodeAs(Sniff(b), b); }

}  // namespace vexo::image

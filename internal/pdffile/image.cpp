// Image XObjects from PNG files: the samples as a Flate stream, transparency as a soft mask
// (alpha channels and palette transparency) or a colour-key mask (one transparent colour).
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "internal/pdffile/internal.h"

namespace plenith::pdffile {

using vexo::base::Errorf;
using vexo::base::Fail;

namespace images {

// The most pixels an image may have.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// The casts keep a signed char from spilling sign bits into the higher bytes; the caller makes
// sure that four bytes exist.
uint32_t be32(std::string_view s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

// Idat is still compressed. What Trns means depends on Type: an alpha per palette entry for type
// 3, one sample value per channel for types 0 and 2.
struct Png {
  uint32_t Width = 0, Height = 0;
  int Depth = 0, Type = 0, Interlace = 0;
  std::string Palette, Trns, Idat;
};

// Walks the chunks, checking each CRC, until IEND or until fewer than 12 bytes are left; other
// kinds of chunk are skipped. Whether the header's values make sense is left to AddImagePNG.
Result<Png> chunks(std::string_view b) {
  static constexpr std::string_view sig("\x89PNG\r\n\x1a\n", 8);
  if (b.substr(0, 8) != sig) return Fail(Errorf("pdffile: not a PNG image"));
  Png p;
  bool header = false, end = false;
  for (size_t at = 8; at + 12 <= b.size() && !end;) {
    uint32_t len = be32(b, at);
    // A chunk is its data plus 12 bytes: length, type and CRC of 4 each. The loop's condition
    // keeps this subtraction from wrapping.
    if (len > b.size() - at - 12) return Fail(Errorf("pdffile: a PNG chunk runs past the end"));
    std::string_view type = b.substr(at + 4, 4), data = b.substr(at + 8, len);
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data() + at + 4), len + 4));
    if (crc != be32(b, at + 8 + len)) return Fail(Errorf("pdffile: a damaged PNG chunk"));
    if (type == "IHDR" && len == 13) {
      p.Width = be32(data, 0);
      p.Height = be32(data, 4);
      p.Depth = uint8_t(data[8]);
      p.Type = uint8_t(data[9]);
      p.Interlace = uint8_t(data[12]);
      header = true;
    } else if (type == "PLTE") {
      p.Palette = data;
    } else if (type == "tRNS") {
      p.Trns = data;
    } else if (type == "IDAT") {
      // One zlib stream may be split between IDAT chunks at any byte, so they are joined before
      // inflating.
      p.Idat += data;
    } else if (type == "IEND") {
      end = true;
    }
    at += 12 + len;
  }
  if (!header || p.Idat.empty()) return Fail(Errorf("pdffile: a PNG image without its header or data"));
  return p;
}

}  // namespace images

// Checks the PNG, undoes its row filters, separates or works out the alpha, and compresses the
// samples again without a predictor. The mask is added before the image, which needs its
// reference; a refusal before that leaves the document unchanged.
Result<Object> Document::AddImagePNG(std::string_view png) {
  using images::Png;
  Png p = TRY(images::chunks(png));
  int channels = 0;
  switch (p.Type) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return Fail(Errorf("pdffile: PNG colour type {} is unknown", p.Type));
  }
  bool depthOK = p.Type == 3 ? (p.Depth == 1 || p.Depth == 2 || p.Depth == 4 || p.Depth == 8)
                 : p.Type == 0 ? (p.Depth == 1 || p.Depth == 2 || p.Depth == 4 || p.Depth == 8 || p.Depth == 16)
                               : (p.Depth == 8 || p.Depth == 16);
  if (!depthOK) return Fail(Errorf("pdffile: a PNG image of {} bits per sample", p.Depth));
  if (p.Interlace != 0) return Fail(Errorf("pdffile: interlaced PNG images are not supported"));
  // Widened before multiplying, because 100000 × 100000 would wrap in 32 bits. 8192 × 8192 is
  // exactly the limit and passes.
  if (p.Width == 0 || p.Height == 0 || uint64_t(p.Width) * p.Height > images::kMaxPixels) {
    return Fail(Errorf("pdffile: a PNG image of {} × {} pixels", p.Width, p.Height));
  }
  if (p.Type == 3 && (p.Palette.empty() || p.Palette.size() % 3 != 0 || p.Palette.size() > 768)) {
    return Fail(Errorf("pdffile: a PNG image with a damaged palette"));
  }
  size_t bitsPerPixel = size_t(channels * p.Depth);
  // Rows are padded to whole bytes: 3 pixels of 2 bits take 6 bits, so row is 1.
  size_t row = (size_t(p.Width) * bitsPerPixel + 7) / 8;
  size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
  // The exact size, with one filter byte ahead of each row: output beyond it stops the inflating,
  // and the check below catches less.
  detail::Budget budget{.PerStream = (row + 1) * p.Height, .Left = (row + 1) * p.Height};
  std::string raw = TRY(detail::Inflate(p.Idat, budget));
  if (raw.size() < (row + 1) * p.Height) return Fail(Errorf("pdffile: a PNG image's data is cut short"));
  // Undo the row filters.
  std::string pix(row * p.Height, '\0');
  for (size_t y = 0; y < p.Height; ++y) {
    int type = uint8_t(raw[y * (row + 1)]);
    auto* cur = reinterpret_cast<uint8_t*>(pix.data() + y * row);
    std::copy_n(raw.data() + y * (row + 1) + 1, row, pix.data() + y * row);
    // Rows go top down, because the row at cur - row must already be undone.
    TRY(detail::UnfilterPNGRow(type, cur, y > 0 ? cur - row : nullptr, row, bpp));
  }
  std::string colour, alpha;
  size_t bytesPerSample = size_t(p.Depth) / 8;
  if (p.Type == 4 || p.Type == 6) {
    size_t colourBytes = size_t(channels - 1) * bytesPerSample;
    size_t n = size_t(p.Width) * p.Height;
    colour.reserve(n * colourBytes);
    alpha.reserve(n * bytesPerSample);
    for (size_t i = 0; i < n; ++i) {
      // Types 4 and 6 have only depths 8 and 16 here, so samples are whole bytes: a 16-bit RGBA
      // pixel is 6 bytes of colour and 2 of alpha.
      const char* px = pix.data() + i * (colourBytes + bytesPerSample);
      colour.append(px, colourBytes);
      alpha.append(px + colourBytes, bytesPerSample);
    }
  } else {
    colour = std::move(pix);
  }
  Stream img;
  img.Head.Set("Type", NameObject("XObject"));
  img.Head.Set("Subtype", NameObject("Image"));
  img.Head.Set("Width", Object(int64_t(p.Width)));
  img.Head.Set("Height", Object(int64_t(p.Height)));
  img.Head.Set("BitsPerComponent", Object(int64_t(p.Depth)));
  img.Head.Set("Filter", NameObject("FlateDecode"));
  if (p.Type == 3) {
    // Indexed takes the highest index, not the count: a palette of 9 bytes has 3 entries and gives
    // 2.
    img.Head.Set("ColorSpace", Object(Array{NameObject("Indexed"), NameObject("DeviceRGB"),
                                            Object(int64_t(p.Palette.size() / 3 - 1)),
                                            Object(String{p.Palette})}));
    if (!p.Trns.empty()) {
      // Palette transparency: the alpha of every pixel's entry.
      alpha.resize(size_t(p.Width) * p.Height);
      const auto* src = reinterpret_cast<const uint8_t*>(colour.data());
      for (size_t y = 0, k = 0; y < p.Height; ++y) {
        for (size_t x = 0; x < p.Width; ++x, ++k) {
          size_t bit = x * size_t(p.Depth);
          // The leftmost pixel sits in the high bits: at depth 2, pixel 1 of byte 0x1b is shifted
          // right by 4 and masked with 3, giving index 1.
          int index = (src[y * row + bit / 8] >> (8 - p.Depth - bit % 8)) & ((1 << p.Depth) - 1);
          // tRNS may be shorter than the palette; entries past its end are opaque.
          alpha[k] = size_t(index) < p.Trns.size() ? p.Trns[size_t(index)] : char(255);
        }
      }
    }
  } else {
    img.Head.Set("ColorSpace", NameObject(p.Type == 0 || p.Type == 4 ? "DeviceGray" : "DeviceRGB"));
    // One transparent colour: a colour-key mask.
    if (!p.Trns.empty() && (p.Type == 0 || p.Type == 2) && p.Trns.size() >= size_t(p.Type == 0 ? 2 : 6)) {
      Array key;
      for (size_t i = 0; i < (p.Type == 0 ? 1u : 3u); ++i) {
        // tRNS holds 16 bits per sample, high byte first, at every depth. The mask takes a lowest
        // and a highest value per channel, so v goes in twice.
        int64_t v = int64_t(uint8_t(p.Trns[2 * i])) << 8 | uint8_t(p.Trns[2 * i + 1]);
        key.push_back(Object(v));
        key.push_back(Object(v));
      }
      img.Head.Set("Mask", Object(std::move(key)));
    }
  }
  if (!alpha.empty()) {
    Stream mask;
    mask.Head.Set("Type", NameObject("XObject"));
    mask.Head.Set("Subtype", NameObject("Image"));
    mask.Head.Set("Width", Object(int64_t(p.Width)));
    mask.Head.Set("Height", Object(int64_t(p.Height)));
    // Palette alpha was expanded to a byte per pixel; an alpha channel keeps the image's depth.
    mask.Head.Set("BitsPerComponent", Object(int64_t(p.Type == 3 ? 8 : p.Depth)));
    mask.Head.Set("ColorSpace", NameObject("DeviceGray"));
    mask.Head.Set("Filter", NameObject("FlateDecode"));
    mask.Data = detail::Deflate(alpha);
    mask.Head.Set("Length", Object(int64_t(mask.Data.size())));
    // Asks for room for two numbers, so that no mask is added whose image could not follow.
    if (nextNum_ > MaxObjectNumber - 1) return Fail(Errorf("pdffile: no object number is left"));
    img.Head.Set("SMask", Object(Add(Object(std::move(mask)))));
  }
  img.Data = detail::Deflate(colour);
  img.Head.Set("Length", Object(int64_t(img.Data.size())));
  if (nextNum_ > MaxObjectNumber) return Fail(Errorf("pdffile: no object number is left"));
  return Object(Add(Object(std::move(img))));
}

}  // namespace plenith::pdffile

// Pictures as RGBA pixels, decoded from PNG, JPEG, GIF, BMP, TIFF or WebP, and encoded as PNG.
// Sizes are read from the header and checked before any pixel memory is taken, so a damaged or
// hostile header cannot make the program allocate without bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::image {

// Rows top to bottom, 4 bytes a pixel (R, G, B, A), no padding between rows.
struct RGBA {
  int64_t Width = 0;
  int64_t Height = 0;
  std::vector<uint8_t> Pix;
  bool Premultiplied = false;  // colour already multiplied by alpha
};

// The largest side and pixel count accepted, in both directions.
inline constexpr int64_t kMaxSide = 1 << 15;
inline constexpr int64_t kMaxPixels = int64_t{1} << 27;

inline const base::Error& ErrTooLarge = base::NewSentinel("image: picture too large");

// Checks a size before pixel memory for it is taken.
base::Result<> CheckSize(int64_t width, int64_t height);

// PNG bytes with straight (not premultiplied) colour.
base::Result<std::string> EncodePNG(const RGBA& img);
// Straight RGBA pixels.
base::Result<RGBA> DecodePNG(std::string_view png);

// The picture formats Decode recognises by their first bytes.
enum class Format : uint8_t { Unknown, PNG, JPEG, GIF, BMP, TIFF, WebP };
Format Sniff(std::string_view b);
// Width and height as the header states them, read without decoding anything.
base::Result<std::pair<int64_t, int64_t>> HeaderSize(Format f, std::string_view b);
// The first frame of a picture in any recognised format; colour straight unless the result
// says Premultiplied.
base::Result<RGBA> Decode(std::string_view b);
// The same for bytes taken to be of format f.
base::Result<RGBA> DecodeAs(Format f, std::string_view b);

// Straight colour from premultiplied pixels, in place.
void Unpremultiply(std::vector<uint8_t>& pix);

}  // namespace vexo::image

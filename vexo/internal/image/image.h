// Pictures as RGBA pixels and their PNG form. Sizes are checked before any pixel memory is
// taken, so a damaged or hostile header cannot make the program allocate without bound.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

inline const base::Error ErrTooLarge = base::NewError("image: picture too large");

// Checks a size before pixel memory for it is taken.
base::Result<> CheckSize(int64_t width, int64_t height);

// PNG bytes with straight (not premultiplied) colour.
base::Result<std::string> EncodePNG(const RGBA& img);
// Straight RGBA pixels.
base::Result<RGBA> DecodePNG(std::string_view png);

// Straight colour from premultiplied pixels, in place.
void Unpremultiply(std::vector<uint8_t>& pix);

}  // namespace vexo::image

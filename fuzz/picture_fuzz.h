// The body shared by the picture decoders' fuzz targets: a picture that decodes must have the
// size it says, and the size check must have held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/image/image.h"

namespace vexo::image::fuzz {

// Larger pictures are refused before decoding by the size check, which the unit tests cover;
// decoding them here would only make each run slow.
inline constexpr int64_t kMaxFuzzPixels = 1 << 20;

inline int decodeOne(Format f, const uint8_t* data, size_t size) {
  std::string_view b(reinterpret_cast<const char*>(data), size);
  auto header = HeaderSize(f, b);
  // In floating point: a header's sides can be near 2^32 each.
  if (header && double(header->first) * double(header->second) > double(kMaxFuzzPixels)) return 0;
  auto img = DecodeAs(f, b);
  if (!img) return 0;
  if (img->Width <= 0 || img->Height <= 0 || img->Width > kMaxSide || img->Height > kMaxSide ||
      img->Pix.size() != size_t(img->Width * img->Height * 4)) {
    std::fprintf(stderr, "picture_fuzz: a decoded picture is inconsistent\n");
    std::abort();
  }
  return 0;
}

}  // namespace vexo::image::fuzz

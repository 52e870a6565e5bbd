/*
 * Guards the PNG codec and converts premultiplied colour to straight. DecodePNG and EncodePNG
 * validate sizes and buffers here, then hand over to detail::decode and detail::encode, which each
 * platform implements. The encoder behind them expects straight colour, so EncodePNG converts a
 * copy and leaves the caller's picture untouched.
 */
#include "vexo/internal/image/image.h"

namespace vexo::image {

base::Result<> CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) {
    return base::Fail(base::Errorf("image: invalid size {}x{}", width, height));
  }
  // The sides are tested before the product, so it is computed only for sides up to 2^15 and
  // cannot overflow, even when a caller passes 2^62 twice.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    return base::Fail(
        base::WrapWhole(ErrTooLarge, fmt::format("image: picture too large: {}x{}", width, height)));
  }
  return {};
}

void Unpremultiply(std::vector<uint8_t>& pix) {
  for (size_t i = 0; i + 3 < pix.size(); i += 4) {
    uint32_t a = pix[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Colour
      // above its alpha would exceed 255 and is clamped.
      uint32_t v = a == 0 ? 0 : (pix[i + c] * 255u + a / 2) / a;
      pix[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

namespace detail {
base::Result<std::string> encode(const RGBA& straight);
base::Result<RGBA> decode(std::string_view png);
}  // namespace detail

base::Result<RGBA> DecodePNG(std::string_view png) {
  static constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  if (!png.starts_with(signature)) return base::Fail(base::NewError("image: not a PNG picture"));
  // The size comes from the first chunk, which must be the header: checked here, before a
  // decoder sees it.
  if (png.size() < 24 || png.substr(12, 4) != "IHDR") {
    return base::Fail(base::NewError("image: decoding PNG: no header"));
  }
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(png[at + i]);
    return v;
  };
  // Width and height follow the 8-byte signature and the chunk's 4-byte length and 4-byte type,
  // hence offsets 16 and 20.
  TRY(CheckSize(be32(16), be32(20)));
  return detail::decode(png);
}

base::Result<std::string> EncodePNG(const RGBA& img) {
  TRY(CheckSize(img.Width, img.Height));
  if (img.Pix.size() != static_cast<size_t>(img.Width * img.Height * 4)) {
    return base::Fail(base::Errorf("image: {} bytes of pixels for a {}x{} picture",
                                   img.Pix.size(), img.Width, img.Height));
  }
  if (!img.Premultiplied) return detail::encode(img);
  RGBA straight = img;
  Unpremultiply(straight.Pix);
  straight.Premultiplied = false;
  return detail::encode(straight);
}

}  // namespace vexo::image

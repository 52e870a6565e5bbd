// The picture wrapper's own checks, without the system's decoders: recognising a format, reading
// the size from every format's header and checking it; each header is read as every format, so
// no reader may trust what another format's signature promised. BMP, which the wrapper decodes
// itself, must decode to the size its header states.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/image/image.h"

namespace image = vexo::image;

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "image_header_fuzz: %s\n", why);
  std::abort();
}

constexpr int64_t kMaxFuzzPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view b(reinterpret_cast<const char*>(data), size);
  (void)image::Sniff(b);
  using enum image::Format;
  for (image::Format f : {PNG, JPEG, GIF, BMP, TIFF, WebP}) {
    auto header = image::HeaderSize(f, b);
    if (!header) continue;
    auto [w, h] = *header;
    if (!image::CheckSize(w, h) || f != BMP || w * h > kMaxFuzzPixels) continue;
    auto img = image::DecodeAs(BMP, b);
    if (img && (img->Width != w || img->Height != h || img->Pix.size() != size_t(w * h * 4))) {
      fail("a BMP decodes to another size than its header states");
    }
  }
  return 0;
}

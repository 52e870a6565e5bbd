// Decodes arbitrary bytes as PNG; a picture that decodes must have the size it says and encode
// again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto img = vexo::image::DecodePNG(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!img) return 0;
  if (img->Pix.size() != static_cast<size_t>(img->Width * img->Height * 4) ||
      !vexo::image::EncodePNG(*img)) {
    std::fprintf(stderr, "png_fuzz: a decoded picture is inconsistent\n");
    std::abort();
  }
  return 0;
}

// Decodes arbitrary bytes as an animated GIF, every frame: the decoder must stay inside its
// limits, and every frame it returns must be whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/image/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view b(reinterpret_cast<const char*>(data), size);
  auto g = vexo::image::DecodeGIF(b, {.Frames = 64, .Bytes = int64_t{1} << 24});
  if (!g) return 0;
  for (const auto& f : g->Frames) {
    if (f.Index.size() != size_t(f.W * f.H)) std::abort();
    if (f.Transparent >= 256 || f.Palette.size() > 256) std::abort();
  }
  return 0;
}

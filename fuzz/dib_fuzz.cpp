// Clipboard bitmaps from other programs: the reader never reads beyond the data, never makes a
// picture above 64 MiB, and what it accepts comes back unchanged through the writer.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/windows/clipformats.h"

using namespace vexo::windows::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view dib(reinterpret_cast<const char*>(data), size);
  auto img = dibToImage(dib);
  if (!img) return 0;
  if (img->Width <= 0 || img->Height <= 0 || img->Width * img->Height * 4 > maxRepresentation ||
      img->Pix.size() != static_cast<size_t>(img->Width * img->Height * 4))
    std::abort();
  auto back = dibToImage(imageToDIB(*img));
  if (!back || back->Width != img->Width || back->Height != img->Height) std::abort();
  for (size_t i = 0; i < img->Pix.size(); ++i)
    if (i % 4 != 3 && back->Pix[i] != img->Pix[i]) std::abort();
  return 0;
}

// Reads arbitrary bytes as the head of a JPEG picture and as a bare TIFF directory, for the
// orientation a picture is turned by: it must be 0 (none) or one of the eight orientations, and
// turning a small picture by it must move every pixel exactly once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "vexo/ui/bitmap.h"

namespace ui = vexo::ui;

namespace {

void fail(const char* why) {
  std::fprintf(stderr, "exif_fuzz: %s\n", why);
  std::abort();
}

void turn(int o) {
  if (o < 0 || o > 8) fail("an orientation out of range");
  if (o <= 1) return;
  auto src = vexo::scene::NewImageRGBA(3, 2);
  for (size_t i = 0; i < src->Pix->size(); ++i) (*src->Pix)[i] = uint8_t(i / 4);
  auto out = ui::detail::orient(*src, o);
  bool swap = o >= 5;
  if (out->W != (swap ? 2 : 3) || out->H != (swap ? 3 : 2)) fail("a turned picture's size");
  std::vector<uint8_t> seen(out->Pix->begin(), out->Pix->end());
  std::sort(seen.begin(), seen.end());
  if (seen != *src->Pix) fail("turning lost or repeated a pixel");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> b(data, size);
  turn(ui::detail::exifOrientation(b));
  turn(ui::detail::tiffOrientation(b));
  return 0;
}

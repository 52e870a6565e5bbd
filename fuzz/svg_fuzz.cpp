// SVG files come from icon sets, pictures and pasted data: parsing and drawing must never
// crash, run away in time or memory, or write outside the destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vexo/internal/svg/doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto doc = vexo::svg::Parse(in);
  if (!doc) {
    if (doc.error().Message().rfind("svg: ", 0) != 0) std::abort();
    return 0;
  }
  auto [w, h] = doc->Size();
  if (!(w >= 0) || !(h >= 0)) std::abort();
  // A draw either succeeds or ends for too much work; nothing else is reported.
  auto check = [](const vexo::base::Result<void>& r) {
    if (!r && !vexo::base::Is(r.error(), vexo::svg::ErrTooMuchWork)) std::abort();
  };
  // Icon size, where most drawing happens, and a picture size, where work and memory show.
  for (int64_t side : {24, 256}) {
    // A guard band around the destination catches writes outside its rectangle.
    const int64_t stride = (side + 2) * 4;
    std::vector<uint8_t> pix(size_t(stride * (side + 2)), 0x5a);
    vexo::svg::Target t{pix.data() + stride + 4, stride, {0, 0, side, side}};
    check(doc->Draw(t, {200, 30, 40, 255}, false));
    if (side == 24) {
      check(doc->Draw(t, {0, 0, 0, 128}, true));
      check(doc->DrawRotated(t, {1, 2, 3, 255}, 20, 14, 33));
    }
    for (int64_t y = 0; y < side + 2; y++) {
      for (int64_t x = 0; x < side + 2; x++) {
        bool inside = y >= 1 && y <= side && x >= 1 && x <= side;
        if (inside) continue;
        for (int c = 0; c < 4; c++)
          if (pix[size_t(y * stride + x * 4 + c)] != 0x5a) std::abort();
      }
    }
  }
  return 0;
}

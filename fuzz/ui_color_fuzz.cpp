// Colour texts come from settings and documents: parsing must never crash, what parses must
// survive a round trip through its eight-digit form, and the arithmetic and theme following
// over the parsed colour must stay in range whatever the factors.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "vexo/base/format.h"
#include "vexo/ui/color.h"
#include "vexo/ui/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexo::ui;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto c = parseHex(in);
  if (!c) {
    if (c.error().Message() != "ui: invalid color " + vexo::base::Quote(in)) std::abort();
    return 0;
  }
  auto again = parseHex(fmt::format("#{:02x}{:02x}{:02x}{:02x}", c->R, c->G, c->B, c->A));
  if (!again || *again != *c) std::abort();

  float f = 0;
  if (size >= 4) std::memcpy(&f, data, 4);
  Color m = c->Mix(RGB(255, 255, 255), f).Alpha(f).Over(*c);
  if (m.wide.ok()) std::abort();
  Theme t = (size % 2) ? DarkTheme() : LightTheme();
  t.follow({.Accent = *c, .HighContrast = (size % 3) == 0, .TextScale = std::fabs(f)});
  if (t.Accent.A != 255 && c->A != 0) std::abort();
  return 0;
}

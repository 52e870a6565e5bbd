// Typesetting any formula the TeX reader accepts, in the shipped math font: no crash, no
// undefined behaviour, and a box whose measures and marks are finite numbers. The first byte
// chooses the size, the style and the width limit; the rest is the source.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/layout.h"

namespace {

using namespace vexo::texmath;

const Typesetter& typesetter() {
  static const Typesetter ts = [] {
    auto bytes = vexo::base::ReadFile(vexo::base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
    if (!bytes) std::abort();
    auto font = LoadMathFont(*bytes);
    if (!font) std::abort();
    return Typesetter(*font);
  }();
  return ts;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  typesetter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto f = Parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!f) return 0;
  TypesetOptions o;
  o.Size = 8.0f + float(data[0] & 7) * 6;
  o.Display = (data[0] & 8) == 0;
  o.Center = (data[0] & 16) == 0;
  o.MaxWidth = (data[0] & 32) ? 40.0f + float(data[0] >> 6) * 150 : 0;
  MathBox b = typesetter().Typeset(*f, o);
  if (!finite(b.Width) || !finite(b.Ascent) || !finite(b.Descent) || !finite(b.Overflow)) std::abort();
  if (b.Width < 0 || b.Ascent < 0 || b.Descent < 0 || b.Overflow < 0) std::abort();
  for (const MathItem& it : b.Items) {
    if (!finite(it.X) || !finite(it.Y) || !finite(it.W) || !finite(it.H)) std::abort();
    if (it.Kind == MathItem::Glyph && !(it.Size > 0)) std::abort();
  }
  return 0;
}

// The math font reader on mutated fonts and tables: no crash, no read out of bounds, no
// undefined behaviour, bounded work. The first byte chooses what the rest is:
//   0: a whole font file, queried everywhere once it loads;
//   1: a MATH table; 2: a cmap table; 3: a CFF table, every charstring run;
//   4: one charstring, run with the subroutines of the shipped font.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/texmath/font.h"
#include "vexo/internal/texmath/internal.h"

namespace {

using namespace vexo::texmath;

constexpr int kGlyphs = 5000;

void queryAll(const Font& f) {
  volatile int64_t sink = 0;
  for (int g = 0; g < f.NumGlyphs() + 2; ++g) {
    GlyphID id = GlyphID(g);
    sink = sink + f.Advance(id) + f.LeftSideBearing(id) + f.ItalicsCorrection(id) +
           f.TopAccentAttachment(id).value_or(0) + f.IsExtendedShape(id);
    for (int c = 0; c < 4; ++c) sink = sink + f.Kern(id, KernCorner(c), g * 7 - 500);
    for (bool v : {true, false}) {
      if (const GlyphConstruction* k = f.Construction(id, v)) sink = sink + int64_t(k->Variants.size() + k->Parts.size());
    }
    Box b = f.Bounds(id);
    if (b.XMin > b.XMax || b.YMin > b.YMax) std::abort();
  }
  for (int c = 0; c < kMathConstantCount; ++c) sink = sink + f.Constant(MathConstant(c));
  for (auto [c, g] : f.CharMap()) {
    if (f.Glyph(c) != g || g >= f.NumGlyphs()) std::abort();
  }
}

const detail::CffData* shippedCff() {
  static const std::string bytes = [] {
    auto b = vexo::base::ReadFile(vexo::base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
    return b ? *b : std::string();
  }();
  static const auto font = LoadMathFont(bytes);
  if (!font) std::abort();
  // The CFF of the shipped font, read again: the font keeps its tables private.
  static const auto cff = [] {
    bool bad = false;
    detail::Span s(bytes, &bad);
    for (int i = 0; i < s.U16(4); ++i) {
      if (bytes.compare(12 + size_t(i) * 16, 4, "CFF ") == 0) {
        return detail::readCff(std::string_view(bytes).substr(s.U32(20 + size_t(i) * 16), s.U32(24 + size_t(i) * 16)));
      }
    }
    std::abort();
  }();
  if (!cff) std::abort();
  return &*cff;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  shippedCff();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      if (auto f = LoadMathFont(in)) queryAll(**f);
      break;
    case 1:
      (void)detail::readMath(in, kGlyphs);
      break;
    case 2:
      if (auto m = detail::readCmap(in, kGlyphs)) {
        for (auto [c, g] : *m) {
          if (g == 0 || g >= kGlyphs || c > 0x10FFFF) std::abort();
        }
      }
      break;
    case 3:
      if (auto cff = detail::readCff(in)) {
        for (size_t g = 0; g < cff->CharStrings.size() && g < 64; ++g) (void)detail::runCharString(*cff, GlyphID(g));
      }
      break;
    case 4: {
      static detail::CffData one = *shippedCff();
      one.CharStrings.assign(1, in);
      one.FDOfGlyph.clear();
      (void)detail::runCharString(one, 0);
      break;
    }
  }
  return 0;
}

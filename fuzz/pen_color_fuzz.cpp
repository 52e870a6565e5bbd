// Pen colour texts come from settings and documents: parsing must never crash, only the four
// hexadecimal forms parse, what parses survives a round trip through its canonical text, and
// normalising and painting with the text stay well defined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ink/color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plenith::ink;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto [c, ok] = parsePenColor(in);
  if (ok) {
    if (in[0] != '#' || (size != 4 && size != 5 && size != 7 && size != 9)) std::abort();
    const std::string hex = penColorHex(c);
    auto [again, ok2] = parsePenColor(hex);
    if (!ok2 || again != c || penColorHex(again) != hex) std::abort();
    if (hex.size() != (c.A == 255 ? 7u : 9u)) std::abort();
  }
  const std::vector<std::string> texts{std::string(in)};
  const auto norm = normalizePenColors(texts);
  if (norm.size() > 1 || (ok && norm.size() != 1)) std::abort();
  for (const std::string& t : norm) {
    if (!parsePenColor(t).second || penColorHex(parsePenColor(t).first) != t) std::abort();
  }
  vexo::ui::Theme theme;
  theme.Text = vexo::ui::RGB(1, 2, 3);
  for (const auto& pen : {plenith::doc::PenKind::Plain, plenith::doc::PenKind::Marker}) {
    const Color s = strokeColor(theme, in, pen);
    if (pen == plenith::doc::PenKind::Marker && s.A == 255) std::abort();
    if (penSwatchColor(theme, in, pen).A != 255 && !ok) std::abort();
  }
  return 0;
}

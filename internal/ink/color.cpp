/*
 * Turns the colour texts of strokes and pens into colours to paint with, and hex colours back into
 * one uniform spelling. A text is tried as hex first, then as a name, and ends in a default, so
 * painting gets a colour for any text. strokeColor picks the palette by pen, and penSwatchColor
 * builds on it. No function keeps state.
 */
#include "internal/ink/color.h"

#include <algorithm>

#include <fmt/format.h>

#include "vexo/base/strings.h"
#include "vexo/base/url.h"

namespace plenith::ink {

using vexo::ui::RGB;
using vexo::ui::RGBA;

// Surrounding blanks are not trimmed here, and a length such as the five digits of "#12345" is
// refused.
std::pair<Color, bool> parsePenColor(std::string_view text) {
  if (text.size() < 2 || text[0] != '#') return {{}, false};
  const size_t n = text.size() - 1;
  if (n != 3 && n != 4 && n != 6 && n != 8) return {{}, false};
  for (char c : text.substr(1)) {
    if (vexo::base::HexDigit(c) < 0) return {{}, false};
  }
  // The toolkit's parser reads the four forms exactly so; it cannot fail after these checks.
  auto c = vexo::ui::parseHex(text);
  return c ? std::pair{*c, true} : std::pair{Color{}, false};
}

// Alpha is written only below 255: opaque red is "#ff0000", with alpha 128 "#ff000080".
std::string penColorHex(Color c) {
  if (c.A == 255) return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B);
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.R, c.G, c.B, c.A);
}

std::vector<std::string> normalizePenColors(std::span<const std::string> texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    auto [c, ok] = parsePenColor(vexo::base::TrimSpace(t));
    if (!ok) continue;
    std::string hex = penColorHex(c);
    // Compared after rewriting, so two spellings of one colour count as a repeat; the first keeps
    // its place.
    if (std::find(out.begin(), out.end(), hex) == out.end()) out.push_back(std::move(hex));
  }
  return out;
}

Color inkColor(const vexo::ui::Theme& t, std::string_view text) {
  if (auto [c, ok] = parsePenColor(text); ok) return c;
  if (text == "red") return RGB(0xe0, 0x31, 0x31);
  if (text == "blue") return RGB(0x19, 0x71, 0xc2);
  if (text == "green") return RGB(0x2f, 0x9e, 0x44);
  if (text == "orange") return RGB(0xf0, 0x8c, 0x00);
  if (text == "purple") return RGB(0x9c, 0x36, 0xb5);
  return t.Text;
}

Color paperInk(const vexo::ui::Theme& t, std::string_view text) {
  // The default ink on paper ignores the theme; an unknown name still ends in the theme's text
  // colour.
  if (text.empty() || text == "ink") return paperInkColor;
  return inkColor(t, text);
}

Color highlightColor(std::string_view text) {
  if (auto [c, ok] = parsePenColor(text); ok) return c.Alpha(0.38f);
  if (text == "blue") return RGBA(80, 160, 255, 89);
  if (text == "pink") return RGBA(255, 90, 170, 84);
  if (text == "green") return RGBA(80, 220, 100, 97);
  if (text == "orange") return RGBA(255, 150, 40, 97);
  return RGBA(255, 214, 0, 107);
}

Color strokeColor(const vexo::ui::Theme& t, std::string_view text, const doc::PenKind& pen) {
  if (pen != doc::PenKind::Marker) return inkColor(t, text);
  // highlightColor answers unknown names with yellow, so without this check a "red" marker would
  // paint yellow.
  const bool named = std::find(highlightColorNames.begin(), highlightColorNames.end(), text) !=
                     highlightColorNames.end();
  if (named || parsePenColor(text).second) return highlightColor(text);
  return paperInk(t, text).Alpha(0.38f);
}

Color penSwatchColor(const vexo::ui::Theme& t, std::string_view text, const doc::PenKind& pen) {
  if (pen != doc::PenKind::Marker) return inkColor(t, text);
  Color c = strokeColor(t, text, pen);
  c.A = 255;
  return c;
}

std::string penColorName(const penColorMap& colors, const doc::PenKind& pen) {
  // An empty entry counts as none.
  auto it = colors.find(pen);
  return it != colors.end() && !it->second.empty() ? it->second : std::string("ink");
}

penColorMap setPenColor(const penColorMap& colors, const doc::PenKind& pen, std::string text) {
  penColorMap out = colors;
  out[pen] = std::move(text);
  return out;
}

}  // namespace plenith::ink

// Pen colour texts and the colours they paint in. A colour text is a hexadecimal colour
// ("#rgb", "#rgba", "#rrggbb", "#rrggbbaa", nothing else inside) or a colour name; "ink" is the
// theme's text colour. Hexadecimal colours are stored in canonical form: lower case, #rrggbb
// when opaque, else #rrggbbaa.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/doc/types.h"
#include "vexo/ui/color.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

using vexo::ui::Color;

// The ink colour names in order; "ink" follows the theme.
inline constexpr std::array<std::string_view, 6> inkColorNames{"ink",  "red",  "orange",
                                                               "green", "blue", "purple"};
// The highlight colour names in order; the first is the default highlight colour. The marker
// takes them too.
inline constexpr std::array<std::string_view, 5> highlightColorNames{"yellow", "green", "blue",
                                                                     "pink", "orange"};
// What "ink" means on paper that stays light in every theme.
inline constexpr Color paperInkColor = vexo::ui::RGB(0x20, 0x22, 0x28);

// The colour of a hexadecimal colour text, and whether the text is one.
std::pair<Color, bool> parsePenColor(std::string_view text);
// The canonical text of a colour (its wide-gamut part ignored).
std::string penColorHex(Color c);
// The canonical texts of the hexadecimal colours of the list, trimmed, in order of first
// occurrence, without repeats; names and bad texts are dropped.
std::vector<std::string> normalizePenColors(std::span<const std::string> texts);

// The colour of a colour text: a hexadecimal colour, one of the named ink colours, or (for
// "ink", the empty text and any unknown name, "Red" included) the theme's text colour.
Color inkColor(const vexo::ui::Theme& t, std::string_view text);
// The ink colour on paper: #202228 for the empty text and "ink", else inkColor.
Color paperInk(const vexo::ui::Theme& t, std::string_view text);
// The translucent highlight colour of a text: a hexadecimal colour at 0.38 of its alpha, the
// named highlight colours, and yellow for anything else.
Color highlightColor(std::string_view text);
// The colour a stroke of that pen paints with: the marker is translucent (a highlight colour,
// else the paper ink at 0.38 of its alpha), every other pen takes inkColor.
Color strokeColor(const vexo::ui::Theme& t, std::string_view text, const doc::PenKind& pen);
// The colour of a pen's swatch: the marker's stroke colour opaque, else inkColor.
Color penSwatchColor(const vexo::ui::Theme& t, std::string_view text, const doc::PenKind& pen);

// The per-pen colour preference ("penColors").
using penColorMap = std::unordered_map<doc::PenKind, std::string>;
// The pen's entry when present and not empty, else "ink".
std::string penColorName(const penColorMap& colors, const doc::PenKind& pen);
// A copy of colors with the pen's entry set (the map in use is never changed in place); the
// caller stores it and saves the preferences. The text is stored as given.
penColorMap setPenColor(const penColorMap& colors, const doc::PenKind& pen, std::string text);

}  // namespace plenith::ink

// Constant tables of the canvas view, its cards and its pens, made once and only read:
// single colours, the two diagram themes, the mind-map branch colours and topic markers, the
// Markdown list-prefix matcher and unescaper, the default slots of the preset palettes, and the
// application icon of the About page.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vexo/ui/bitmap.h"
#include "vexo/ui/color.h"

namespace plenith::ink {

using vexo::ui::Color;

inline constexpr Color mapMutedColor = vexo::ui::RGB(0x8c, 0x8f, 0x98);
inline constexpr Color rulingBlue = vexo::ui::RGB(0x78, 0xa5, 0xd7);
inline constexpr Color rulingRed = vexo::ui::RGB(0xe1, 0x5f, 0x5f);
inline constexpr Color rulingGrey = vexo::ui::RGB(0x78, 0x82, 0x96);
inline constexpr Color paperWhite = vexo::ui::RGB(0xff, 0xff, 0xff);

// A theme of the diagram renderer, its fields in the renderer's order.
struct diagramTheme {
  Color background, foreground, muted, line, surface, alternateSurface, border, accent, critical;
  std::array<Color, 8> series;
  float cornerRadius = 4;
  float strokeWidth = 1;
};
const diagramTheme& mermaidLightTheme();
const diagramTheme& mermaidDarkTheme();

// The mind-map branch colours, in order.
std::span<const Color> branchColors();

struct topicMarker {
  std::string_view id;
  std::string_view icon;   // empty for the three priority markers
  std::string_view label;  // catalog key
  Color color;
};
// The eleven mind-map topic markers, in order.
std::span<const topicMarker> topicMarkers();

// The default slots of the preset palettes: the ink colour names and two more, the highlight
// colour names and three more.
std::span<const std::string_view> inkPaletteDefaults();
std::span<const std::string_view> highlightPaletteDefaults();

// The list prefix of a Markdown line: the indentation (white space) and, when present, a
// heading mark of 1 to 6 "#", a quote mark, a task-list item, a bullet or an ordered-list
// number with "." or ")", each with the white space after it. White space is ASCII: space,
// tab, line feed, form feed and carriage return; digits are 0 to 9, whatever the locale.
struct listPrefix {
  size_t indent = 0;  // bytes of indentation at the start
  size_t mark = 0;    // bytes of the mark after it; 0 when there is none
};
listPrefix listPrefixPattern(std::string_view line);

// Backslash escapes of card labels undone in one left-to-right pass: "\\" and a backslash
// before one of * _ ` [ ] < ~ & give the character, two line feeds give one.
std::string markdownUnescape(std::string_view text);

// The application icon for the About page, 152 pixels square (76 points at twice the pixels):
// decoded at its first use, exactly once even when several threads ask at once; null when the
// built-in picture does not decode.
std::shared_ptr<vexo::ui::Bitmap> aboutIcon();

namespace detail {
// The icon from bytes; null when they do not decode.
std::shared_ptr<vexo::ui::Bitmap> decodeAboutIcon(std::string_view png);
}  // namespace detail

}  // namespace plenith::ink

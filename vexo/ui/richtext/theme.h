// The rich-text editor's look: colours, the code font, block geometry and heading styles, most
// sizes as factors of the editor's base font size. DefaultTheme derives it from the window's ui
// Theme; a host overrides fields through EditorOptions::Theme and resolve fills the rest.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vexo/ui/color.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/span.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::richtext {

struct HeadingStyle {
  float Size = 0;  // factor of the base size
  int64_t Weight = 0;
  ui::Color Color;  // used only when it differs from the theme's Text
  float Top = 0;     // space above, factor of the heading's own size
  float Bottom = 0;  // space below, factor of the base size
  bool operator==(const HeadingStyle&) const = default;
};

struct Theme {
  ui::Color Text;
  ui::Color Muted;
  ui::Color Link;
  ui::Color Caret;
  ui::Color Selection;
  std::string CodeFont;
  float CodeSize = 0;
  ui::Color Code;
  ui::Color CodeBackground;
  ui::Color CodeBlockBackground;
  float CodeBlockRadius = 0;
  std::array<float, 2> CodeBlockPadding{};  // horizontal, vertical
  std::array<HeadingStyle, 6> Headings{};
  float FirstLineIndent = 0;
  float ParagraphSpacing = 0;
  float Indent = 0;
  ui::Color Marker;
  ui::Color Checkbox;
  ui::Color Checkmark;
  ui::Color QuoteBar;
  ui::Color QuoteText;
  float QuoteBarWidth = 0;  // layout units
  std::array<float, 2> Padding{};  // layout units: horizontal, vertical

  bool operator==(const Theme&) const = default;
  // The style of a heading level; levels above 6 use 6.
  const HeadingStyle& heading(int64_t level) const;
};

// The defaults for a window's ui Theme (the light theme when none).
Theme DefaultTheme(const ui::Theme* ui);

namespace detail {

Theme defaultTheme(const ui::Theme* ui);
// t with every zero field taken from the defaults; no t gives the defaults.
Theme resolve(const Theme* t, const Theme& defaults);

using tagStyler = std::function<void(const std::string&, ui::Span*)>;

// The resolved look of one editor, rebuilt every frame.
struct look : Theme {
  float size = 0;    // base font size
  float indent = 0;  // size × Indent
  ui::Color border;  // the ui Theme's, for attachment placeholders
  float width = 0;   // wrap width of the paragraph being laid out
  tagStyler tagStyle;
};

// What the laid-out paragraphs were made with.
struct lookKey {
  ui::Font base;
  Theme theme;
  bool tags = false;
  bool operator==(const lookKey& o) const;
};

}  // namespace detail

}  // namespace vexo::ui::richtext

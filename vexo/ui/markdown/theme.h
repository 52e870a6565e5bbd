// The look of the Markdown view: sizes, weights, colours and spacings of every kind of block
// and span. A host passes its own Theme; the fields it leaves at zero (a zero number, an empty
// text, a null reference, a colour whose bytes are all zero) are filled from DefaultTheme,
// which follows the window's ui Theme.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "vexo/ui/color.h"
#include "vexo/ui/editor/theme.h"
#include "vexo/ui/element.h"
#include "vexo/ui/icon.h"
#include "vexo/ui/span.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::markdown {

struct HeadingStyle {
  float Size = 0;   // em
  int Weight = 0;
  ui::Color Color;
  float Top = 0;     // em: the least space above the heading
  float Bottom = 0;  // em: the space between the heading and the next block
  bool Rule = false; // a 1 px rule under the heading
  bool operator==(const HeadingStyle&) const = default;
};

// Lengths marked em are multiples of FontSize; px lengths are scaled by Zoom when it is above 0.
struct Theme {
  float FontSize = 0;
  std::string Font;
  std::string CodeFont;
  float LineHeight = 0;      // multiple of the font size
  float CodeLineHeight = 0;  // code block bodies
  ui::Color Text;
  ui::Color Muted;  // list markers, footnotes, raw HTML and math source
  ui::Color Link;
  ui::Color Strong;
  int StrongWeight = 0;  // strong text and table header cells
  int LinkWeight = 0;    // least weight of link text; 0: none
  ui::Color Code;
  ui::Color CodeBackground;
  float CodeSize = 0;      // em
  float BlockSpacing = 0;  // em
  float ItemSpacing = 0;   // em: tight lists
  std::array<HeadingStyle, 6> Headings{};  // levels 1 to 6
  float ListIndent = 0;  // em: least width of the marker column
  ui::Color QuoteBar;
  ui::Color QuoteText;
  float QuoteBarWidth = 0;  // px
  ui::Color Rule;
  ui::Color CodeBlockBackground;
  ui::Color CodeBlockBorder;
  float CodeBlockRadius = 0;   // px
  float CodeBlockPadding = 0;  // em
  std::shared_ptr<const vexo::editor::Theme> CodeColors;
  ui::Color TableBorder;
  ui::Color TableHeader;
  ui::Color TableStripe;  // zero: no stripes
  std::array<float, 2> TableCellPadding{};  // em, horizontal then vertical
  float TableMaxColumn = 0;  // em
  bool TableFill = false;
  ui::Color Mark;
  ui::Color Checkbox;
  float Zoom = 0;  // scale of px sizes and optical scale of text; 0: none

  float em(float x) const { return x * FontSize; }
  float px(float x) const { return Zoom > 0 ? x * Zoom : x; }
  bool operator==(const Theme&) const = default;
};

// A new theme with the defaults derived from the window theme u.
std::shared_ptr<Theme> DefaultTheme(const ui::Theme& u);

// The host's theme (null: none) completed from def.
Theme resolve(const Theme* host, const Theme& def);

// The width of the spans laid out on one line in th's font.
float measure(Context& c, const Theme& th, const std::vector<Span>& spans);

// The copy button's two drawings, made once.
const std::shared_ptr<const SVG>& copyIcon();
const std::shared_ptr<const SVG>& checkIcon();

}  // namespace vexo::ui::markdown

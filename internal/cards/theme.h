// The looks cards draw their text with: Markdown, sticky-note, rich-text and code themes derived
// from the window's UI theme and scaled by the canvas zoom, kept in one cache that is rebuilt
// only when the zoom or the light/dark choice changes.
//
// markdownTheme and richTheme stand in for the Markdown view's and the rich-text editor's own
// themes until those components land; they hold the fields the canvas sets and reads.
#pragma once

#include <array>
#include <utility>

#include "internal/doc/canvas.h"

#include "vexo/ui/color.h"
#include "vexo/ui/editor/theme.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {

struct headingStyle {
  float Size = 1;  // factor of the font size
  float Weight = 600;
  float Top = 0, Bottom = 0;  // spacing in font sizes
  vexo::ui::Color Color;      // zero: Text
};

// The look of Markdown on a card. Sizes and spacings are factors of FontSize.
struct markdownTheme {
  float FontSize = 14;
  double Zoom = 1;
  float LineHeight = 1.5f;
  bool TableFill = false;
  float BlockSpacing = 1;
  float ItemSpacing = 0.25f;
  std::array<headingStyle, 6> Headings{};
  vexo::ui::Color Text, Strong, Code, Muted, Accent;
  vexo::ui::Color QuoteBar;
  float QuoteBarWidth = 4;
  vexo::ui::Color CodeBlockBorder;
  float CodeBlockRadius = 4;
  float CodeBlockPadding = 1;
  vexo::ui::Color CodeBackground;
  vexo::ui::Color TableHeader, TableStripe, TableBorder;
  float TableCellPaddingX = 0.5f, TableCellPaddingY = 0.25f;
  bool operator==(const markdownTheme&) const = default;
};

// The look of a text label's rich text.
struct richTheme {
  vexo::ui::Color Text;
  std::array<vexo::ui::Color, 6> Headings{};
  bool operator==(const richTheme&) const = default;
};

// The Markdown look of a UI theme before the canvas styles it.
markdownTheme defaultMarkdownTheme(const vexo::ui::Theme& u);
richTheme defaultRichTheme(const vexo::ui::Theme& u);

// The canvas look of Markdown, in place: spacing, headings, quotes, code blocks and tables.
void styleMarkdown(markdownTheme& m, const vexo::ui::Theme& u);

// The theme cache of a canvas view: the themes the cards are drawn with at one zoom.
struct themeFrame {
  double zoom = 0;  // 0: not built yet
  float base = 14;  // the UI theme's font size, 14 when it has none
  markdownTheme md;
  markdownTheme card;  // sticky notes: md with dark text on their light fill
  richTheme rt;
  vexo::editor::Theme code;
  bool dark = false;
};

// The themes of a text label: the Markdown theme scaled by its text size, both themes in its
// colour when it has one.
std::pair<markdownTheme, richTheme> textThemes(const doc::Node& n, const themeFrame& f,
                                               const vexo::ui::Theme& u);

// Brings the cache to zoom z and UI theme u; false when it was current already.
bool buildThemes(themeFrame& f, double z, const vexo::ui::Theme& u);

}  // namespace plenith::cards

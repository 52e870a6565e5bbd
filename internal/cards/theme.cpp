/*
 * Turns the window's UI theme into the looks cards are drawn with, in layers: plain defaults,
 * canvas styling over them, then copies recoloured for sticky notes or a single label. buildThemes
 * fills a themeFrame for one zoom, and textThemes derives a label's pair from that frame, so the
 * frame has to be built first. Heading sizes are factors of FontSize, so scaling that one value
 * scales them too.
 */
#include "internal/cards/theme.h"

#include "internal/cards/cards.h"
#include "internal/ink/color.h"

namespace plenith::cards {

using vexo::ui::Color;

markdownTheme defaultMarkdownTheme(const vexo::ui::Theme& u) {
  markdownTheme m;
  m.FontSize = u.FontSize > 0 ? u.FontSize : 14;
  m.Text = m.Strong = u.Text;
  m.Code = u.Text;
  m.Muted = u.TextMuted;
  m.Accent = u.Accent;
  m.QuoteBar = u.Border;
  m.CodeBlockBorder = u.Border;
  m.CodeBackground = u.Text.Alpha(0.05f);
  m.TableBorder = u.Border;
  constexpr std::array<float, 6> sizes = {2, 1.5f, 1.25f, 1, 0.875f, 0.85f};
  for (size_t i = 0; i < 6; ++i) m.Headings[i].Size = sizes[i];
  return m;
}

richTheme defaultRichTheme(const vexo::ui::Theme& u) { return {.Text = u.Text}; }

// Overwrites only part of m, so m must already hold the defaults: the text colours, Accent,
// FontSize and Zoom keep the values they came with.
void styleMarkdown(markdownTheme& m, const vexo::ui::Theme& u) {
  constexpr std::array<float, 6> sizes = {1.7f, 1.35f, 1.15f, 1.02f, 1.0f, 0.95f};
  constexpr std::array<float, 6> weights = {700, 700, 650, 600, 600, 600};
  m.LineHeight = 1.65f;
  m.TableFill = true;
  m.BlockSpacing = 0.9f;
  m.ItemSpacing = 0.3f;
  for (size_t i = 0; i < 6; ++i) {
    m.Headings[i].Size = sizes[i];
    m.Headings[i].Weight = weights[i];
    m.Headings[i].Top = 1.25f;
    m.Headings[i].Bottom = 0.45f;
  }
  m.QuoteBar = u.Accent.Alpha(0.5f);
  m.QuoteBarWidth = 3;
  m.CodeBlockBorder = Color{};
  m.CodeBlockRadius = 4 + u.Radius;
  m.CodeBlockPadding = 0.95f;
  m.CodeBackground = u.Text.Alpha(0.06f);
  m.TableHeader = u.Text.Alpha(0.055f);
  m.TableStripe = u.Text.Alpha(0.022f);
  m.TableBorder = u.Border.Alpha(0.8f);
  m.TableCellPaddingX = 0.75f;
  m.TableCellPaddingY = 0.45f;
}

bool buildThemes(themeFrame& f, double z, const vexo::ui::Theme& u) {
  const float base = u.FontSize > 0 ? u.FontSize : 14;
  // The base follows the system's text size, which may change while the cache is current.
  if (z == f.zoom && u.Dark == f.dark && base == f.base) return false;
  // Built apart and moved in whole, so nothing from the previous zoom or theme lingers in f.
  themeFrame n;
  n.zoom = z;
  n.dark = u.Dark;
  n.base = base;
  n.md = defaultMarkdownTheme(u);
  // At base 14 and zoom 1.5 this gives 21, and a level-1 heading at factor 1.7 comes to 35.7.
  n.md.FontSize = float(n.base * z);
  n.md.Zoom = z;
  styleMarkdown(n.md, u);
  n.rt = defaultRichTheme(u);
  n.code = vexo::editor::DefaultTheme(u);
  n.code.Background = u.Dark ? u.Surface : u.Background;
  // Copied after styleMarkdown, so sticky notes share its spacing and the zoomed size; only text
  // colours differ.
  n.card = n.md;
  n.card.Text = n.card.Strong = n.card.Code = cardColor;
  n.card.Muted = cardColor.Alpha(0.6f);
  f = std::move(n);
  return true;
}

std::pair<markdownTheme, richTheme> textThemes(const doc::Node& n, const themeFrame& f,
                                               const vexo::ui::Theme& u) {
  std::pair<markdownTheme, richTheme> out{f.md, f.rt};
  auto& [md, rt] = out;
  // f.md is already zoomed, so the label's size multiplies on top: 21 at size 2 gives 42. Zero or
  // less counts as 1.
  md.FontSize *= float(n.Size() > 0 ? n.Size() : 1);
  if (!n.Color().empty()) {
    Color c = ink::inkColor(u, n.Color());
    md.Text = md.Strong = c;
    rt.Text = c;
    for (auto& h : md.Headings) h.Color = c;
    for (auto& h : rt.Headings) h = c;
  }
  return out;
}

}  // namespace plenith::cards

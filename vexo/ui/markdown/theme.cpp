/*
 * Supplies the look of rendered Markdown and two icons. DefaultTheme derives a complete theme from
 * the surrounding UI theme, and resolve lays a host's partly filled theme over such defaults,
 * reading zero values as unset. Many lengths are factors of the font size, so they follow it when
 * it changes. measure gives the width of styled spans under a theme, which table uses to size its
 * columns.
 */
#include "vexo/ui/markdown/theme.h"

#include "vexo/ui/painter.h"
#include "vexo/ui/text_layout.h"

namespace vexo::ui::markdown {

std::shared_ptr<Theme> DefaultTheme(const ui::Theme& u) {
  auto t = std::make_shared<Theme>();
  t->FontSize = u.FontSize > 0 ? u.FontSize : 14;
  t->Font = u.Font;
  t->CodeFont = "monospace";
  t->LineHeight = 1.5f;
  t->CodeLineHeight = 1.4f;
  t->Text = u.Text;
  t->Muted = u.TextMuted;
  t->Link = u.Accent;
  // Equal to Text, so by default the span builder gives strong text no color of its own, just
  // weight.
  t->Strong = u.Text;
  t->StrongWeight = 600;
  t->Code = u.Text;
  t->CodeBackground = u.Text.Alpha(0.07f);
  t->CodeSize = 0.875f;
  t->BlockSpacing = 0.75f;
  t->ItemSpacing = 0.25f;
  const float sizes[6] = {1.6f, 1.35f, 1.15f, 1.0f, 0.95f, 0.9f};
  const int weights[6] = {700, 650, 600, 600, 600, 600};
  for (int i = 0; i < 6; ++i) {
    t->Headings[size_t(i)] = {.Size = sizes[i],
                              .Weight = weights[i],
                              .Color = i == 5 ? u.TextMuted : u.Text,
                              .Top = 1.4f,
                              .Bottom = 0.55f};
  }
  t->ListIndent = 1.6f;
  t->QuoteBar = u.Border;
  t->QuoteText = u.TextMuted;
  t->QuoteBarWidth = 3;
  t->Rule = u.Border;
  t->CodeBlockBackground = u.Text.Alpha(0.04f);
  t->CodeBlockBorder = u.Border;
  t->CodeBlockRadius = u.Radius + 2;
  t->CodeBlockPadding = 0.85f;
  t->CodeColors = std::make_shared<const editor::Theme>(editor::DefaultTheme(u));
  t->TableBorder = u.Border;
  t->TableHeader = u.Text.Alpha(0.04f);
  // Horizontal, then vertical, in multiples of the font size: at 14 that is 8.4 and 5.6 on each
  // side.
  t->TableCellPadding = {0.6f, 0.4f};
  // Also a multiple of the font size: at 14 a column's text is capped at 336.
  t->TableMaxColumn = 24;
  t->Mark = ui::Color{.R = 250, .G = 204, .B = 21, .A = 89};
  t->Checkbox = u.Accent;
  return t;
}

namespace {
// A value equal to its type's zero counts as unset, so a host cannot ask for zero in the fields
// passed here: an ItemSpacing of 0 becomes the default's.
template <typename T>
void orDefault(T& v, const T& d) {
  if (v == T{}) v = d;
}
}  // namespace

// A null host gives the defaults unchanged. Fields not handled below, such as TableFill and
// TableStripe, keep the host's value even when it is zero.
Theme resolve(const Theme* host, const Theme& def) {
  if (host == nullptr) return def;
  Theme r = *host;
  for (auto f : {&Theme::FontSize, &Theme::LineHeight, &Theme::CodeLineHeight, &Theme::CodeSize,
                 &Theme::BlockSpacing, &Theme::ItemSpacing, &Theme::ListIndent,
                 &Theme::QuoteBarWidth, &Theme::CodeBlockRadius, &Theme::CodeBlockPadding,
                 &Theme::TableMaxColumn}) {
    orDefault(r.*f, def.*f);
  }
  orDefault(r.StrongWeight, def.StrongWeight);
  orDefault(r.TableCellPadding[0], def.TableCellPadding[0]);
  orDefault(r.TableCellPadding[1], def.TableCellPadding[1]);
  orDefault(r.Font, def.Font);
  orDefault(r.CodeFont, def.CodeFont);
  orDefault(r.CodeColors, def.CodeColors);
  for (auto f : {&Theme::Text, &Theme::Muted, &Theme::Link, &Theme::CodeBackground,
                 &Theme::QuoteBar, &Theme::Rule, &Theme::CodeBlockBackground,
                 &Theme::CodeBlockBorder, &Theme::TableBorder, &Theme::TableHeader, &Theme::Mark,
                 &Theme::Checkbox}) {
    orDefault(r.*f, def.*f);
  }
  // These fall back to the theme's own resolved colors, not to def, so a host that sets only Text
  // gets matching strong text and code. They must come after the loop that fills in Text and
  // Muted.
  orDefault(r.Strong, r.Text);
  orDefault(r.Code, r.Text);
  orDefault(r.QuoteText, r.Muted);
  for (size_t i = 0; i < 6; ++i) {
    HeadingStyle& h = r.Headings[i];
    const HeadingStyle& d = def.Headings[i];
    // The smallest heading follows Muted and the others Text, again from the resolved theme.
    orDefault(h.Color, i == 5 ? r.Muted : r.Text);
    orDefault(h.Size, d.Size);
    orDefault(h.Weight, d.Weight);
    orDefault(h.Top, d.Top);
    orDefault(h.Bottom, d.Bottom);
  }
  return r;
}

// With a zoom other than 1 the spans are shaped here, so that the optical scale takes part in the
// width. A zoom of 0 counts as none, and a failed layout gives width 0.
float measure(Context& c, const Theme& th, const std::vector<Span>& spans) {
  if (th.Zoom > 0 && th.Zoom != 1) {
    Font f{.Family = th.Font, .Size = th.FontSize, .OpticalScale = th.Zoom};
    std::shared_ptr<const TextLayout> l = ShapeRichText(spans, 0, f);
    return l ? l->Size().first : 0;
  }
  return c.MeasureText(0, spans).first;
}

// Parsed once, on the first call, and shared from then on. Strokes use currentColor, so the icon
// takes the color it is drawn with.
const std::shared_ptr<const SVG>& copyIcon() {
  static const std::shared_ptr<const SVG> icon = MustParseSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" )"
      R"(stroke="currentColor" stroke-width="1.3"><rect x="5.5" y="5.5" width="8" height="8" )"
      R"(rx="1.6"/><path d="M10.5 3.6V3.2A1.7 1.7 0 0 0 8.8 1.5H4.2A1.7 1.7 0 0 0 2.5 3.2v4.6)"
      R"(a1.7 1.7 0 0 0 1.7 1.7h.4"/></svg>)");
  return icon;
}

const std::shared_ptr<const SVG>& checkIcon() {
  static const std::shared_ptr<const SVG> icon = MustParseSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" )"
      R"(stroke="currentColor" stroke-width="1.5" stroke-linecap="round" )"
      R"(stroke-linejoin="round"><path d="M3.5 8.5l3 3 6-7"/></svg>)");
  return icon;
}

}  // namespace vexo::ui::markdown

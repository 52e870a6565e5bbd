/*
 * Checks the editor's look: DefaultTheme derives a Theme from a ui Theme, and resolve completes a
 * partly filled one from such defaults. The tests set single fields and read back both those and
 * the ones that follow from them. Zero means unset throughout, so a negative value is how a host
 * asks for something at or below nothing.
 */
#include "vexo/ui/richtext/theme.h"

#include <gtest/gtest.h>

namespace vexo::ui::richtext {
namespace {

using detail::defaultTheme;
using detail::resolve;

TEST(Theme, DefaultsFollowTheUITheme) {
  ui::Theme u = ui::DarkTheme();
  u.Spacing = 8;
  Theme t = DefaultTheme(&u);
  EXPECT_EQ(t.Text, u.Text);
  EXPECT_EQ(t.Link, u.Accent);
  EXPECT_EQ(t.QuoteBar, u.Border);
  EXPECT_EQ(t.CodeFont, "monospace");
  EXPECT_EQ(t.CodeBackground, u.Text.Alpha(0.07f));
  EXPECT_EQ(t.CodeBackground.R, u.Text.R);
  EXPECT_EQ(t.Checkmark, ui::RGBA(255, 255, 255, 255));
  // Padding scales with Spacing, here 3 × 8 = 24 and 2.5 × 8 = 20. A Spacing of 0 does not
  // collapse it: it falls back to 12 and 10.
  EXPECT_EQ(t.Padding, (std::array<float, 2>{24, 20}));
  EXPECT_FLOAT_EQ(t.Headings[0].Size, 1.8f);
  EXPECT_FLOAT_EQ(t.Headings[5].Size, 0.9f);
  EXPECT_EQ(t.heading(9).Size, t.Headings[5].Size);
  u.Spacing = 0;
  EXPECT_EQ(DefaultTheme(&u).Padding, (std::array<float, 2>{12, 10}));
  // The alpha factor rounds as the colour arithmetic does: 255 × 0.07 = 17.85.
  ui::Theme opaque;
  opaque.Text = ui::RGBA(10, 20, 30, 255);
  EXPECT_EQ(DefaultTheme(&opaque).CodeBlockBackground, ui::RGBA(10, 20, 30, 18));
}

TEST(Theme, ResolveFillsZeroFields) {
  const ui::Theme u = ui::LightTheme();
  const Theme d = defaultTheme(&u);
  EXPECT_EQ(resolve(nullptr, d), d);
  EXPECT_EQ(resolve(&d, d), d);

  Theme only;
  only.Text = ui::RGB(1, 2, 3);
  Theme r = resolve(&only, d);
  EXPECT_EQ(r.Text, ui::RGB(1, 2, 3));
  // Unset Code, Marker and heading colours follow the overridden Text, not the defaults' Text;
  // QuoteText follows Muted in the same way.
  EXPECT_EQ(r.Code, ui::RGB(1, 2, 3));
  EXPECT_EQ(r.Marker, ui::RGB(1, 2, 3));
  for (const HeadingStyle& h : r.Headings) EXPECT_EQ(h.Color, ui::RGB(1, 2, 3));
  EXPECT_EQ(r.QuoteText, d.Muted);
  EXPECT_EQ(r.Muted, d.Muted);
  EXPECT_EQ(r.Headings, [&] {
    auto hs = d.Headings;
    for (HeadingStyle& h : hs) h.Color = ui::RGB(1, 2, 3);
    return hs;
  }());

  Theme negative;
  negative.Indent = -1;
  negative.CodeBlockPadding = {-2, 0};
  negative.FirstLineIndent = 0;
  negative.Headings[2].Top = -0.5f;
  r = resolve(&negative, d);
  EXPECT_EQ(r.Indent, -1);
  // Arrays are filled element by element, so -2 stays while the 0 beside it becomes the default
  // 0.5.
  EXPECT_EQ(r.CodeBlockPadding, (std::array<float, 2>{-2, 0.5f}));
  EXPECT_EQ(r.Headings[2].Top, -0.5f);
  EXPECT_EQ(r.Headings[2].Weight, 700);
  EXPECT_EQ(r.FirstLineIndent, 0);
  negative.Indent = 0;
  EXPECT_FLOAT_EQ(resolve(&negative, d).Indent, 1.7f);

  Theme muted;
  muted.Muted = ui::RGB(9, 9, 9);
  EXPECT_EQ(resolve(&muted, d).QuoteText, ui::RGB(9, 9, 9));
}

}  // namespace
}  // namespace vexo::ui::richtext

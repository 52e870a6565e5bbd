/*
 * Pins down when buildThemes rebuilds a themeFrame and which colours and sizes the card, code and
 * Markdown themes receive. Each test feeds it or styleMarkdown a small UI theme from uiTheme,
 * whose colours the expectations refer back to. Calls that share one frame must stay in order,
 * because whether a call rebuilds depends on the zoom and darkness left by the one before.
 */
#include "internal/cards/theme.h"

#include <gtest/gtest.h>

#include "internal/cards/cards.h"

namespace plenith::cards {
namespace {

vexo::ui::Theme uiTheme(bool dark, float size) {
  vexo::ui::Theme t;
  t.Dark = dark;
  t.FontSize = size;
  t.Text = dark ? vexo::ui::RGB(240, 240, 240) : vexo::ui::RGB(20, 20, 20);
  // The odd alpha makes half of it fall between two integers, so the quote bar check below shows
  // how rounding goes.
  t.Accent = vexo::ui::RGBA(0, 100, 200, 201);
  t.Border = vexo::ui::RGB(200, 200, 200);
  t.Surface = vexo::ui::RGB(30, 30, 30);
  t.Background = vexo::ui::RGB(10, 10, 10);
  t.Radius = 6;
  return t;
}

TEST(ThemeTest, RebuildsOnZoomOrDarknessOnly) {
  themeFrame f;
  auto light = uiTheme(false, 0);
  EXPECT_TRUE(buildThemes(f, 1, light));
  EXPECT_EQ(f.base, 14);  // font size 0 gives 14
  EXPECT_FALSE(buildThemes(f, 1, light));
  EXPECT_TRUE(buildThemes(f, 2, light));
  // Base size 14 times zoom 2.
  EXPECT_FLOAT_EQ(f.md.FontSize, 28);
  EXPECT_DOUBLE_EQ(f.md.Zoom, 2);
  EXPECT_FALSE(buildThemes(f, 2, light));
  EXPECT_TRUE(buildThemes(f, 2, uiTheme(true, 0)));
  EXPECT_TRUE(f.dark);
}

TEST(ThemeTest, StickyTextIsDarkAndCodeTakesTheCardFill) {
  themeFrame f;
  auto dark = uiTheme(true, 16);
  buildThemes(f, 1, dark);
  EXPECT_EQ(f.card.Text, cardColor);
  EXPECT_EQ(f.card.Strong, cardColor);
  EXPECT_EQ(f.card.Muted, cardColor.Alpha(0.6f));
  EXPECT_EQ(f.md.Text, dark.Text);
  EXPECT_EQ(f.code.Background, dark.Surface);
  // The zoom stays at 1, so the change of darkness alone has to bring the new code fill: Surface
  // in a dark theme, Background in a light one.
  buildThemes(f, 1, uiTheme(false, 16));
  EXPECT_EQ(f.code.Background, uiTheme(false, 16).Background);
}

TEST(ThemeTest, StyleMarkdown) {
  auto u = uiTheme(false, 14);
  markdownTheme m = defaultMarkdownTheme(u);
  styleMarkdown(m, u);
  EXPECT_FLOAT_EQ(m.LineHeight, 1.65f);
  EXPECT_TRUE(m.TableFill);
  EXPECT_FLOAT_EQ(m.Headings[0].Size, 1.7f);
  EXPECT_FLOAT_EQ(m.Headings[2].Weight, 650);
  EXPECT_FLOAT_EQ(m.Headings[5].Bottom, 0.45f);
  EXPECT_EQ(m.QuoteBar.A, 101);  // 201 × 50 % = 100.5, halves up
  EXPECT_EQ(m.CodeBlockBorder.A, 0);
  EXPECT_FLOAT_EQ(m.CodeBlockRadius, 10);
  EXPECT_EQ(m.TableHeader.A, 14);  // 255 × 5.5 % = 14.025
  EXPECT_EQ(m.TableStripe.A, 6);   // 255 × 2.2 % = 5.61
  EXPECT_EQ(m.TableBorder.A, 204);
}

}  // namespace
}  // namespace plenith::cards

#include "vexo/ui/editor/theme.h"

#include <gtest/gtest.h>

namespace vexo::editor {
namespace {

constexpr ui::Color hex(uint32_t rgb, uint8_t a = 255) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb), a};
}

TEST(Theme, DefaultFollowsTheWindowTheme) {
  ui::Theme light = ui::LightTheme(), dark = ui::DarkTheme();
  Theme l = DefaultTheme(light), d = DefaultTheme(dark);
  EXPECT_EQ(d.Background, dark.Background);
  EXPECT_EQ(l.Cursor, light.Accent);
  EXPECT_EQ(l.LineNumber.A, static_cast<uint8_t>(light.TextMuted.A * 0.75f + 0.5f));
  EXPECT_EQ(l.LineNumber.R, light.TextMuted.R);
  EXPECT_EQ(d.Tokens[TokenKeyword].Color, hex(0xff7b72));
  EXPECT_EQ(l.Tokens[TokenKeyword].Color, hex(0xcf222e));
  EXPECT_EQ(d.ActiveLine, hex(0xffffff, 11));
  EXPECT_EQ(l.CurrentMatch, hex(0xff8c00, 115));
  EXPECT_EQ(d.Modified, hex(0x69b1ff));
  EXPECT_EQ(l.Tokens[TokenInvalid].Color, hex(0xd1242f));

  // Only the fixed colours follow the dark flag; everything derived follows the ui theme.
  ui::Theme flipped = light;
  flipped.Dark = true;
  Theme f = DefaultTheme(flipped);
  EXPECT_EQ(f.Background, l.Background);
  EXPECT_EQ(f.InactiveSelection, l.InactiveSelection);
  EXPECT_EQ(f.Whitespace, l.Whitespace);
  EXPECT_EQ(f.Error, d.Error);
  EXPECT_EQ(f.Tokens, d.Tokens);
}

TEST(Theme, TokenColorsAndStyles) {
  Theme t = DefaultTheme(ui::DarkTheme());
  for (int k : {0, 4, 13, 18, 19}) EXPECT_EQ(t.TokenColor(k), t.Text) << k;
  EXPECT_TRUE(t.Tokens[TokenEmphasis].Italic);
  EXPECT_TRUE(t.Tokens[TokenStrong].Bold);
  EXPECT_TRUE(t.Tokens[TokenHeading].Bold);
  EXPECT_EQ(t.TokenColor(TokenString), hex(0xa5d6ff));
  // Hosts pass kinds through: past the table is plain text, not a read beyond it.
  EXPECT_EQ(t.TokenColor(25), t.Text);
  EXPECT_EQ(t.TokenColor(255), t.Text);
  EXPECT_EQ(t.TokenColor(-1), t.Text);
  EXPECT_EQ(t.SeverityColor(1), t.Warning);
  EXPECT_EQ(t.SeverityColor(2), t.Info);
  EXPECT_EQ(t.SeverityColor(3), t.Hint);
  EXPECT_EQ(t.SeverityColor(0), t.Error);
  EXPECT_EQ(t.SeverityColor(9), t.Error);
}

TEST(Theme, ResolveCompletesAHostTheme) {
  ui::Theme u = ui::DarkTheme();
  Theme d = DefaultTheme(u);
  EXPECT_EQ(resolve(nullptr, u), d);

  Theme host;
  host.Background = hex(0x123456);
  host.Cursor = hex(0xff0000, 0);  // alpha 0 with colour: set, paints nothing
  host.Tokens[TokenComment].Color = hex(0x00ff00, 0);
  host.Tokens[TokenKeyword].Bold = true;
  Theme r = resolve(&host, u);
  EXPECT_EQ(r.Background, hex(0x123456));
  EXPECT_EQ(r.Cursor, hex(0xff0000, 0));
  EXPECT_EQ(r.Text, d.Text);
  EXPECT_EQ(r.Modified, d.Modified);
  EXPECT_EQ(r.Tokens[TokenKeyword].Color, d.Tokens[TokenKeyword].Color);
  EXPECT_TRUE(r.Tokens[TokenKeyword].Bold);
  EXPECT_EQ(r.TokenColor(TokenComment), r.Text);
  // The host's flags are its own: no default bold or italic comes with the colours.
  EXPECT_FALSE(r.Tokens[TokenHeading].Bold);
  EXPECT_FALSE(r.Tokens[TokenEmphasis].Italic);
  EXPECT_EQ(host.Text, ui::Color{});  // the host's theme is left as it was
}

}  // namespace
}  // namespace vexo::editor

/*
 * Pins colour and theme arithmetic to exact bytes, so a change in rounding or in a mixing weight
 * shows up as a failed comparison. Parsing is checked for its results and its error text. The wide
 * colour case uses channels outside 0 to 1, and the theme cases apply follow to a fresh theme for
 * each set of preferences.
 */
#include "vexo/ui/color.h"

#include <gtest/gtest.h>

#include "vexo/ui/theme.h"

namespace vexo::ui {
namespace {

TEST(Color, ParseHex) {
  struct Case {
    std::string in;
    Color want;
  } ok[] = {
      {"#FFF", RGB(255, 255, 255)},
      {"fff", RGB(255, 255, 255)},
      {" \n#fff\t ", RGB(255, 255, 255)},
      {"#0000", RGBA(0, 0, 0, 0)},
      {"#aabbccdd", RGBA(0xaa, 0xbb, 0xcc, 0xdd)},
      {"#18181b", RGB(0x18, 0x18, 0x1b)},
      {"8888", RGBA(136, 136, 136, 136)},
  };
  for (const auto& c : ok) {
    auto got = parseHex(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  // "##fff" loses one # and still has a legal length of four, so it fails on the digit; " xyz "
  // fails there too after trimming.
  for (std::string bad : {"", "#", "#ff", "#fffff", "#fffffffff", "##fff", "ggg", " xyz "}) {
    auto got = parseHex(bad);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), "ui: invalid color \"" + bad + "\"");
  }
  auto e = parseHex("a\"\n");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Message(), R"(ui: invalid color "a\"\n")");
  EXPECT_EQ(base::CatchFatal([] { Hex("nope"); }), "ui: invalid color \"nope\"");
}

TEST(Color, Arithmetic) {
  Color red = RGB(255, 0, 0);
  EXPECT_EQ(red.Alpha(0.5f).A, 128);
  EXPECT_EQ(red.Alpha(0).A, 0);
  EXPECT_EQ(red.Alpha(3).A, 255);
  EXPECT_EQ(RGBA(1, 2, 3, 0).Alpha(9).A, 0);

  Color black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  EXPECT_EQ(black.Mix(white, 0.5f), RGB(128, 128, 128));
  EXPECT_EQ(black.Mix(white, 0), black);
  EXPECT_EQ(black.Mix(white, 1), white);
  EXPECT_EQ(black.Mix(white, -2), black);
  EXPECT_EQ(black.Mix(white, 7), white);

  EXPECT_EQ(RGBA(255, 0, 0, 128).Over(white), RGB(255, 127, 127));
  // Alpha 0 gives a weight of 1: the background comes out whole, its alpha of 40 included.
  EXPECT_EQ(RGBA(9, 9, 9, 0).Over(RGBA(1, 2, 3, 40)), RGBA(1, 2, 3, 40));
  EXPECT_EQ(RGB(0, 255, 0).gray(), RGB(182, 182, 182));
  EXPECT_EQ(alphaByte(0.5f), 128);
}

TEST(Color, WideMixKeepsTheWidePart) {
  Color wide = RGB(255, 0, 0);
  wide.wide.v = {int16_t(1.2f * wideUnit), int16_t(-0.1f * wideUnit), 0};
  // A weight of 0 still goes through mixWide, since one side is wide, and must not lose the wide
  // part.
  Color got = wide.Mix(RGB(255, 0, 0), 0);
  EXPECT_TRUE(got.wide.ok());
  // The fallback is the gamut-mapped colour, not the channels clamped.
  Color mapped = fromWide(1.2f, -0.1f, 0);
  EXPECT_EQ(got.SRGB(), mapped.SRGB());
  // Weight 1 lands on black, inside 0 to 1, where fromWide returns a plain colour.
  Color inside = wide.Mix(RGB(0, 0, 0), 1);
  EXPECT_FALSE(inside.wide.ok());
  EXPECT_EQ(wide.SRGB().wide, wideRGB{});
}

TEST(Theme, MetricsAndInverse) {
  Theme t;
  EXPECT_EQ(t.Space(2), 8);
  t.FontSize = -1;
  // A font size of -1 falls back to 14, and 1.5 * 14 = 21.
  EXPECT_EQ(t.Rem(1.5f), 21);
  EXPECT_EQ(t.scrollbarWidth(), 6);
  auto [bg, fg] = LightTheme().inverse();
  EXPECT_EQ(bg, Hex("#18181b"));
  EXPECT_EQ(fg, Hex("#ffffff"));
  auto [dbg, dfg] = DarkTheme().inverse();
  EXPECT_EQ(dbg, Hex("#f4f4f5"));
  EXPECT_EQ(dfg, Hex("#18181b"));
  EXPECT_EQ(LightTheme().Selection, RGBA(0x25, 0x63, 0xeb, 64));
}

TEST(Theme, FollowsPreferences) {
  Preferences blue{.Accent = RGB(0, 120, 215), .TextScale = 1};
  Theme dark = DarkTheme();
  dark.follow(blue);
  // A fifth of the way to white: 120 * 0.8 + 51 = 147. Pressed is 15% towards black: 120 * 0.85 =
  // 102.
  EXPECT_EQ(dark.AccentHover, RGB(51, 147, 223));
  EXPECT_EQ(dark.AccentPressed, RGB(0, 102, 183));
  EXPECT_EQ(dark.AccentText, RGB(255, 255, 255));
  EXPECT_EQ(dark.Selection.A, 102);
  EXPECT_EQ(dark.Focus.A, 153);

  Theme light = LightTheme();
  light.follow(blue);
  EXPECT_EQ(light.AccentHover, RGB(0, 106, 189));
  EXPECT_EQ(light.AccentPressed, RGB(0, 90, 161));
  EXPECT_EQ(light.Focus, RGBA(0, 120, 215, 140));

  Theme yellow = LightTheme();
  yellow.follow({.Accent = RGBA(255, 221, 0, 128), .TextScale = 1});
  // The accent's alpha of 128 is dropped, and this light accent gets dark text.
  EXPECT_EQ(yellow.Accent, RGB(255, 221, 0));
  EXPECT_EQ(yellow.AccentText, RGB(24, 24, 27));

  // No accent: the accent colours stay, contrast still applies.
  Theme hc = LightTheme();
  hc.follow({.HighContrast = true, .TextScale = 1});
  Theme base = LightTheme();
  EXPECT_EQ(hc.Accent, base.Accent);
  EXPECT_EQ(hc.Selection, base.Selection);
  // With the focus alpha at 140, this factor brings it to 255.
  EXPECT_EQ(hc.Focus, base.Focus.Alpha(255.0f / 140));
  EXPECT_EQ(hc.Focus.A, 255);
  EXPECT_EQ(hc.Border, base.Border.Mix(base.Text, 0.45f));
  EXPECT_EQ(hc.Scrollbar.A, 131);

  Theme both = LightTheme();
  both.follow({.Accent = RGB(0, 120, 215), .HighContrast = true, .TextScale = 1.5f});
  EXPECT_EQ(both.Focus, RGB(0, 120, 215));
  EXPECT_EQ(both.FontSize, 21);

  platform::Preferences zero;
  // Text scales of 0 and below are read as 1.
  zero.TextScale = 0;
  EXPECT_EQ(preferencesFrom(zero).TextScale, 1);
  zero.TextScale = -3;
  EXPECT_EQ(preferencesFrom(zero).TextScale, 1);
}

}  // namespace
}  // namespace vexo::ui

/*
 * Checks that the Markdown defaults follow a window theme, that a host's partly filled theme is
 * completed from them, and that the unit helpers and icons behave. The resolve cases form a table:
 * one function sets fields on an empty host theme, the other edits a copy of the defaults into the
 * expected result. Whole themes are compared, so a field that changes unasked fails its case too.
 */
#include "vexo/ui/markdown/theme.h"

#include <gtest/gtest.h>

#include <functional>

namespace vexo::ui::markdown {
namespace {

ui::Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {.R = r, .G = g, .B = b, .A = a}; }

TEST(ThemeTest, DefaultsFollowTheWindowTheme) {
  ui::Theme u = LightTheme();
  u.FontSize = 0;
  u.Radius = 6;
  u.Text = rgba(10, 20, 30, 255);
  std::shared_ptr<Theme> d = DefaultTheme(u);
  EXPECT_EQ(d->FontSize, 14);
  EXPECT_EQ(d->CodeBlockRadius, 8);
  EXPECT_EQ(d->CodeBackground.A, 18);  // 17.85 + 0.5
  EXPECT_EQ(d->CodeBlockBackground.A, 10);
  EXPECT_EQ(d->TableHeader.A, 10);
  EXPECT_EQ(d->Headings[5].Color, u.TextMuted);
  EXPECT_EQ(d->Headings[0].Weight, 700);
  EXPECT_EQ(d->Mark, rgba(250, 204, 21, 89));
  EXPECT_EQ(*d->CodeColors, editor::DefaultTheme(u));
  u.FontSize = 16;
  // The tints scale with the alpha of the text colour: at about half of 255 the expected 18
  // becomes 9 and 10 becomes 5.
  u.Text.A = 128;
  d = DefaultTheme(u);
  EXPECT_EQ(d->FontSize, 16);
  EXPECT_EQ(d->CodeBackground.A, 9);
  EXPECT_EQ(d->CodeBlockBackground.A, 5);
}

TEST(ThemeTest, ResolveFillsZeroFieldsFromTheDefault) {
  const Theme def = *DefaultTheme(LightTheme());
  const ui::Color red = rgba(200, 0, 0, 255), blue = rgba(0, 0, 200, 255);
  struct Case {
    const char* name;
    std::function<void(Theme&)> host;  // the host's fields
    std::function<void(Theme&)> want;  // what differs from the default in the result
  };
  const Case cases[] = {
      {"nothing set", [](Theme&) {}, [](Theme&) {}},
      {"text colours strong, code and headings 1 to 5", [&](Theme& t) { t.Text = red; },
       [&](Theme& t) {
         // The loop stops before index 5 because the sixth heading follows Muted, which the next
         // case covers.
         t.Text = t.Strong = t.Code = red;
         for (int i = 0; i < 5; ++i) t.Headings[size_t(i)].Color = red;
       }},
      {"muted colours quotes and heading 6", [&](Theme& t) { t.Muted = blue; },
       [&](Theme& t) { t.Muted = t.QuoteText = t.Headings[5].Color = blue; }},
      {"transparent black is unset", [&](Theme& t) { t.Text = ui::Color{}; }, [](Theme&) {}},
      {"own numbers stay", [](Theme& t) { t.FontSize = 20, t.TableCellPadding = {0, 1}; },
       [](Theme& t) { t.FontSize = 20, t.TableCellPadding[1] = 1; }},
      {"heading fields one by one", [](Theme& t) { t.Headings[2].Size = 3, t.Headings[2].Rule = true; },
       [](Theme& t) { t.Headings[2].Size = 3, t.Headings[2].Rule = true; }},
      {"never replaced", [](Theme& t) { t.LinkWeight = 0, t.TableFill = false, t.Zoom = 0; },
       [](Theme& t) { t.LinkWeight = 0, t.TableStripe = {}, t.TableFill = false, t.Zoom = 0; }},
      {"kept when set", [&](Theme& t) { t.LinkWeight = 500, t.TableStripe = red, t.Zoom = 2; },
       [&](Theme& t) { t.LinkWeight = 500, t.TableStripe = red, t.Zoom = 2; }},
      {"own code colours", [](Theme& t) { t.CodeColors = std::make_shared<editor::Theme>(); },
       [](Theme& t) { t.CodeColors = nullptr; }},
  };
  for (const Case& k : cases) {
    Theme host;
    k.host(host);
    Theme got = resolve(&host, def);
    Theme want = def;
    k.want(want);
    // A null CodeColors in want stands for the host's own object, which the case function cannot
    // reach. Shared pointers compare by address, so an equal copy would not pass.
    if (want.CodeColors == nullptr) want.CodeColors = host.CodeColors;
    EXPECT_TRUE(got == want) << k.name;
  }
}

TEST(ThemeTest, ResolveWithoutHostIsACopy) {
  std::shared_ptr<Theme> def = DefaultTheme(DarkTheme());
  Theme got = resolve(nullptr, *def);
  EXPECT_TRUE(got == *def);
  // Changing the result must leave the shared default as it was, since other views may be resolved
  // from it.
  got.FontSize = 99;
  EXPECT_NE(def->FontSize, 99);
}

TEST(ThemeTest, UnitsAndIcons) {
  Theme t{.FontSize = 10};
  EXPECT_EQ(t.em(1.5f), 15);
  EXPECT_EQ(t.px(3), 3);
  t.Zoom = 2;
  EXPECT_EQ(t.px(3), 6);
  EXPECT_NE(copyIcon(), nullptr);
  EXPECT_NE(checkIcon(), nullptr);
  // Equal pointers show that the second call returned the same drawing.
  EXPECT_EQ(copyIcon(), copyIcon());
}

}  // namespace
}  // namespace vexo::ui::markdown

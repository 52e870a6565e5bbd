/*
 * Checks the JSON form of the theme preferences, then the life of the theme source and the
 * preference cache in a running application on the headless back end. The second test collects
 * notices in one vector, so it also fixes which changes are announced and in what order.
 */
#include "vexo/modules/theme.h"

#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"

namespace vexo::modules {
namespace {

TEST(ThemeTest, PreferencesJSON) {
  ThemePreferences p{.Accent = {255, 0, 0, 255}, .ReduceMotion = true, .TextScale = 1.25};
  EXPECT_EQ(WriteThemePreferences(p),
            R"({"accent":"#ff0000","reduceMotion":true,"reduceTransparency":false,)"
            R"("highContrast":false,"textScale":1.25})");
  p.Accent.A = 128;
  EXPECT_TRUE(WriteThemePreferences(p).starts_with(R"({"accent":"#ff000080",)"));
  p.Accent.A = 0;
  EXPECT_TRUE(WriteThemePreferences(p).starts_with(R"({"accent":null,)"));

  // The short form doubles each digit, so "#ABC" is aa, bb, cc with full alpha.
  auto back = ReadThemePreferences(R"({"accent":"#ABC","highContrast":true,"textScale":2})");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (ThemePreferences{.Accent = {0xaa, 0xbb, 0xcc, 0xff},
                                     .HighContrast = true,
                                     .TextScale = 2}));
  back = ReadThemePreferences(R"({"accent":null,"reduceMotion":true})");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Accent, (platform::Color{0, 0, 0, 0}));
  EXPECT_TRUE(back->ReduceMotion);

  auto bad = ReadThemePreferences(R"({"accent":"#12"})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexo: invalid color \"#12\"");
  // The object is cut off after the comma, so the JSON itself is invalid although the colour is
  // good.
  EXPECT_FALSE(ReadThemePreferences(R"({"accent":"#fff",)"));
  EXPECT_FALSE(ReadThemePreferences(R"({"textScale":"big"})"));
}

TEST(ThemeTest, SourceAppliesOnceRunningAndPreferencesCacheUntilChanged) {
  base::FakeClock clock;
  headless::Options o;
  // A scale of 0 is not usable and must be reported as 1 below.
  o.Preferences.TextScale = 0;
  auto backend = headless::New(o);
  app::Application app(app::Options{
      .Backend = backend, .Clock = &clock, .Exit = [](int) {}, .Launch = launch::Process{}});
  ThemeModule theme(app);
  theme.Install();
  std::vector<std::string> steps;
  app.OnAppearanceChanged([&] { steps.push_back("backgrounds"); });
  app.OnAppearanceChanged([&] { steps.push_back("content"); });
  theme.OnUpdated([&] { steps.push_back("updated"); });

  theme.SetSource(platform::ThemeSource::Dark);
  // Before Run the choice is only stored: the back end still has its default, and no redraw is
  // announced.
  EXPECT_EQ(backend->HeadlessTheme().Source(), platform::ThemeSource::System);
  EXPECT_TRUE(steps.empty());
  app.WhenReady([&] {
    // Run applied the source set before it.
    EXPECT_EQ(backend->HeadlessTheme().Source(), platform::ThemeSource::Dark);
    theme.SetSource(platform::ThemeSource(""));
    EXPECT_EQ(theme.Source(), platform::ThemeSource::System);
    EXPECT_EQ(backend->HeadlessTheme().Source(), platform::ThemeSource::System);
    // One pair only: Run's own application of Dark announced nothing, and the change to System
    // announced once.
    EXPECT_EQ(steps, (std::vector<std::string>{"backgrounds", "content"}));
    steps.clear();

    EXPECT_EQ(theme.Preferences().TextScale, 1);
    backend->HeadlessTheme().SetPreferences({.HighContrast = true, .TextScale = 1.5});
    // Cached until the system's notice arrives.
    EXPECT_FALSE(theme.Preferences().HighContrast);
    // Runs in a later turn of the loop, by which time the notice of the change has emptied the
    // cache.
    backend->Post([&] {
      EXPECT_TRUE(theme.Preferences().HighContrast);
      EXPECT_EQ(theme.Preferences().TextScale, 1.5);
      app.Quit();
    });
  });
  ASSERT_TRUE(app.Run());
  // The vector was cleared above, so these three come from the system's change alone; the redraw
  // listeners run before the theme's own.
  EXPECT_EQ(steps, (std::vector<std::string>{"backgrounds", "content", "updated"}));
}

}  // namespace
}  // namespace vexo::modules

#include "internal/settings/settings.h"

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "internal/settings/page_test.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

std::vector<std::string> tabNames(const SyncSettings& sync) {
  std::vector<std::string> out;
  for (const settingsTab& t : settingsTabList(sync)) out.push_back(t.name);
  return out;
}

TEST(SettingsTest, TheShippedWindowHasFourTabs) {
  EXPECT_EQ(tabNames({.Disabled = true}),
            (std::vector<std::string>{"General", "Defaults", "Shortcuts", "About"}));
  EXPECT_EQ(tabNames({}),
            (std::vector<std::string>{"General", "Defaults", "Shortcuts", "Sync", "About"}));
  ASSERT_FALSE(languageOptions().empty());
  EXPECT_EQ(languageOptions().front().name, "");
}

// The settings window over the page's folder, recording what it applies.
struct settingsWindow : testing::settingsPage {
  std::vector<std::string> themes, languages;

  explicit settingsWindow(std::string tab) {
    start(SettingsView(dir, {.Disabled = true, .InitialTab = std::move(tab)}, {},
                       {.theme = [this](std::string_view s) { themes.emplace_back(s); },
                        .language = [this](std::string_view s) { languages.emplace_back(s); }}),
          560, 4000);
  }
};

TEST(SettingsTest, InitialTabPicksThePage) {
  EXPECT_NE(settingsWindow("About").node("Contact"), nullptr);
  EXPECT_NE(settingsWindow("Sync").node("Appearance"), nullptr) << "no Sync tab: General";
  EXPECT_NE(settingsWindow("").node("Appearance"), nullptr);
}

TEST(SettingsTest, TheAboutPageShowsTheIcon) {
  settingsWindow w("About");
  bool icon = false;
  for (const auto& n : w.t->Host().access.Nodes) {
    icon = icon || (n.Label == "Vellumor" && n.Bounds.W == 76 && n.Bounds.H == 76);
  }
  EXPECT_TRUE(icon);
}

TEST(SettingsTest, GeneralAppliesThemeAndLanguageAndSaves) {
  settingsWindow w("General");
  ASSERT_TRUE(w.choose("Appearance", 2));
  EXPECT_EQ(prefs::Current().Theme, "dark");
  EXPECT_EQ(w.themes, std::vector<std::string>{"dark"});
  EXPECT_NE(w.file().find("\"theme\": \"dark\""), std::string::npos) << w.file();
  ASSERT_TRUE(w.choose("Appearance", 2));
  EXPECT_EQ(w.themes.size(), 1u) << "the current theme applies nothing";
  ASSERT_TRUE(w.choose("Language", 1));
  EXPECT_EQ(prefs::Current().Language, languageOptions()[1].name);
  EXPECT_EQ(w.languages, std::vector<std::string>{languageOptions()[1].name});
  ASSERT_TRUE(w.click("Show grid"));
  EXPECT_FALSE(prefs::Current().Grid);
  EXPECT_NE(w.file().find("\"grid\": false"), std::string::npos);
  ASSERT_TRUE(w.click("Enable Code Block"));
  EXPECT_TRUE(prefs::Current().Blocks.Code);
  ASSERT_TRUE(w.click("Shortcuts"));
  EXPECT_NE(w.node("New Code Block"), nullptr);
}

TEST(SettingsTest, ThePaletteEditorTakesTheDefaultsPlaceAndComesBack) {
  settingsWindow w("Defaults");
  ASSERT_TRUE(w.click("Edit Preset Colors"));
  EXPECT_EQ(w.node("Edit Preset Colors"), nullptr);
  ASSERT_TRUE(w.click("Shortcuts"));
  ASSERT_TRUE(w.click("Defaults"));
  EXPECT_EQ(w.node("Edit Preset Colors"), nullptr) << "the editor stays open";
  ASSERT_TRUE(w.click("Back to Defaults"));
  EXPECT_NE(w.node("Edit Preset Colors"), nullptr);
}

}  // namespace
}  // namespace plenith::settings

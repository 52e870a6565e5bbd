/*
 * Drives the settings blocks through a small page with a menu, two kinds of switch and a button,
 * clicking them by label and then looking at the bound values, the preferences record and the
 * saved file. The menu is bound to a plain string with a counter as its callback, which separates
 * storing a value from saving it. The switches act on the real record, so their effect is checked
 * both in memory and on disk.
 */
#include "internal/settings/blocks.h"

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "internal/settings/page_test.h"
#include "vexo/ui/api.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

// A page of blocks over the record; saves land in the page's folder.
struct blocksPage : testing::settingsPage {
  // Matches neither option, so the first choice counts as a change whichever option is picked.
  std::string value = "nope";
  int changed = 0;
  int clicks = 0;

  blocksPage() {
    start(
        [this](ui::Context& c) {
          ui::Column(c).Children([&] {
            settingsSection(c, "Section",
                            {[&] {
                               settingsRow(c, "Appearance", [&] {
                                 settingsMenu(c, "Theme", value,
                                              {{"system", "System"}, {"dark", "Dark"}},
                                              [&] { ++changed; });
                               });
                             },
                             [&] { settingsRow(c, "Cards", [&] { settingsBlockSwitch(c, "code", "Code"); }); },
                             [&] {
                               settingsRow(c, "Markdown", [&] {
                                 settingsVisibilitySwitch(c, "Toolbar",
                                                          prefs::Current().MarkdownToolbarHidden);
                               });
                             },
                             [&] {
                               // The button's bool adds 1 in a frame that sees the click and 0
                               // otherwise, so the total counts clicks rather than frames.
                               settingsRow(c, "Actions", [&] { clicks += settingsButton(c, "Reset"); });
                             }});
          });
        },
        600, 400);
  }
};

// A value that matches no option shows no label, and any choice stores it; choosing the
// current option stores and saves nothing.
TEST(SettingsBlocks, MenuStoresOnlyAChange) {
  blocksPage p;
  ASSERT_TRUE(p.choose("Theme", 0));
  EXPECT_EQ(p.value, "system");
  EXPECT_EQ(p.changed, 1);
  // The value is already "system", so this second choice must leave the counter at 1.
  ASSERT_TRUE(p.choose("Theme", 0));
  EXPECT_EQ(p.changed, 1) << "the current option changes nothing";
  ASSERT_TRUE(p.choose("Theme", 1));
  EXPECT_EQ(p.value, "dark");
  EXPECT_EQ(p.changed, 2);
  EXPECT_FALSE(p.saved()) << "the menu leaves saving to its caller";
}

TEST(SettingsBlocks, SwitchesStoreAndSaveAndTheButtonReportsItsClick) {
  blocksPage p;
  ASSERT_TRUE(p.click("Enable Code"));
  EXPECT_TRUE(prefs::Current().Blocks.Code);
  // Checks that the kind "code" reaches its own field and does not spill into a neighbouring one.
  EXPECT_FALSE(prefs::Current().Blocks.Formula);
  ASSERT_TRUE(p.saved());
  EXPECT_NE(p.file().find("\"code\": true"),
            std::string::npos);
  ASSERT_TRUE(p.click("Toolbar"));
  EXPECT_TRUE(prefs::Current().MarkdownToolbarHidden) << "the switch showed the toolbar";
  EXPECT_NE(p.file().find("\"markdownToolbarHidden\": true"),
            std::string::npos);
  ASSERT_TRUE(p.click("Reset"));
  EXPECT_EQ(p.clicks, 1);
}

}  // namespace
}  // namespace plenith::settings

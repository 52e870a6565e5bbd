#include "internal/settings/defaults.h"

#include <gtest/gtest.h>

#include "internal/locale/locale.h"
#include "internal/prefs/prefs.h"
#include "internal/settings/blocks.h"
#include "internal/settings/page_test.h"
#include "vexo/ui/api.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

// The Defaults page over the current record, saving into the page's folder.
struct defaultsPage : testing::settingsPage {
  ink::paletteEditor editor;
  ink::penPrefs pr{prefs::Current(), [] { savePreferences(); }};

  defaultsPage() {
    start(
        [this](ui::Context& c) {
          ui::Scroll(c).Grow(1).Children([&] { settingsDefaults(c, c.Theme(), editor, pr); });
        },
        700, 2000);
  }
};

// The pen row's title is one of the few Chinese catalog keys: every language has it, so that no
// page shows the key itself.
TEST(SettingsDefaults, ThePenRowTitleIsTranslated) {
  for (const std::string& tag : locale::Languages()) {
    SCOPED_TRACE(tag);
    if (tag != "zh-Hans") {
      EXPECT_NE(locale::In(tag, "笔型"), "笔型");
    }
  }
  EXPECT_EQ(locale::In("en", "笔型"), "Pen type");
}

TEST(SettingsDefaults, SwatchesSwitchesAndTheSpacingRow) {
  defaultsPage d;
  ASSERT_NE(d.node("Line spacing"), nullptr);
  ASSERT_TRUE(d.click("Grey"));
  EXPECT_EQ(prefs::Current().NoteColor, "grey");
  EXPECT_NE(d.file().find("\"noteColor\": \"grey\""), std::string::npos) << d.file();
  ASSERT_TRUE(d.click("Show PDF Tools"));
  EXPECT_TRUE(prefs::Current().PDFTools);
  ASSERT_TRUE(d.click("Show Notebook Tools"));
  EXPECT_TRUE(prefs::Current().NotebookToolsHidden);
  ASSERT_TRUE(d.click("Immersive Markdown editing"));
  EXPECT_NE(d.file().find("\"markdownImmersive\": true"), std::string::npos) << d.file();

  prefs::Current().NotebookRuling = "blank";
  d.t->Frame();
  EXPECT_EQ(d.node("Line spacing"), nullptr) << "blank paper has no line spacing";

  ASSERT_TRUE(d.click("Edit Preset Colors"));
  EXPECT_TRUE(d.editor.open);
}

}  // namespace
}  // namespace plenith::settings

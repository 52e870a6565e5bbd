#include "internal/settings/blocks.h"

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "vexo/base/file.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

// A settings folder and a page of blocks over its record; saves land in the folder's file.
struct blocksPage {
  std::string dir = vexo::base::MkdirTemp("", "settings-blocks-").value();
  std::string path = vexo::base::JoinPath(dir, prefs::kFileName);
  std::string value = "nope";
  int changed = 0;
  int clicks = 0;
  std::unique_ptr<ui::Tester> t;

  blocksPage() {
    prefs::Current() = {};
    EXPECT_TRUE(prefs::LoadPreferences(dir));
    t = std::make_unique<ui::Tester>(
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
                               settingsRow(c, "Actions", [&] { clicks += settingsButton(c, "Reset"); });
                             }});
          });
        },
        600, 400);
    t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    t->Frame();
  }
  ~blocksPage() {
    (void)prefs::LoadPreferences("");
    prefs::Current() = {};
    (void)vexo::base::RemoveAll(dir);
  }
  const vexo::platform::AccessNode* node(std::string_view label) {
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) return &n;
    }
    return nullptr;
  }
  bool click(std::string_view label) {
    const auto* n = node(label);
    if (!n) return false;
    t->Click(float(n->Bounds.X + n->Bounds.W / 2), float(n->Bounds.Y + n->Bounds.H / 2));
    t->Frame();
    return true;
  }
  // Opens the menu and picks its item at index.
  bool choose(size_t index) {
    t->Host().menu = nullptr;
    if (!click("Theme")) return false;
    auto menu = t->Host().menu;
    if (!menu || menu->Items.size() <= index) return false;
    t->Host().chosen(menu->Items[index]->ID);
    t->Frame();
    return true;
  }
  bool saved() { return vexo::base::Exists(path).value_or(false); }
};

// A value that matches no option shows no label, and any choice stores it; choosing the
// current option stores and saves nothing.
TEST(SettingsBlocks, MenuStoresOnlyAChange) {
  blocksPage p;
  ASSERT_TRUE(p.choose(0));
  EXPECT_EQ(p.value, "system");
  EXPECT_EQ(p.changed, 1);
  ASSERT_TRUE(p.choose(0));
  EXPECT_EQ(p.changed, 1) << "the current option changes nothing";
  ASSERT_TRUE(p.choose(1));
  EXPECT_EQ(p.value, "dark");
  EXPECT_EQ(p.changed, 2);
  EXPECT_FALSE(p.saved()) << "the menu leaves saving to its caller";
}

TEST(SettingsBlocks, SwitchesStoreAndSaveAndTheButtonReportsItsClick) {
  blocksPage p;
  ASSERT_TRUE(p.click("Enable Code"));
  EXPECT_TRUE(prefs::Current().Blocks.Code);
  EXPECT_FALSE(prefs::Current().Blocks.Formula);
  ASSERT_TRUE(p.saved());
  EXPECT_NE(vexo::base::ReadFile(p.path, 1 << 20).value().find("\"code\": true"),
            std::string::npos);
  ASSERT_TRUE(p.click("Toolbar"));
  EXPECT_TRUE(prefs::Current().MarkdownToolbarHidden) << "the switch showed the toolbar";
  EXPECT_NE(vexo::base::ReadFile(p.path, 1 << 20).value().find("\"markdownToolbarHidden\": true"),
            std::string::npos);
  ASSERT_TRUE(p.click("Reset"));
  EXPECT_EQ(p.clicks, 1);
}

}  // namespace
}  // namespace plenith::settings

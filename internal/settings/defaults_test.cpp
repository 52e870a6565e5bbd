#include "internal/settings/defaults.h"

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "internal/settings/blocks.h"
#include "vexo/base/file.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::settings {
namespace {

namespace ui = vexo::ui;

// The Defaults page over the current record, saving into a folder of its own.
struct defaultsPage {
  std::string dir = vexo::base::MkdirTemp("", "settings-defaults-").value();
  std::string path = vexo::base::JoinPath(dir, prefs::kFileName);
  ink::paletteEditor editor;
  ink::penPrefs pr{prefs::Current(), [] { savePreferences(); }};
  std::unique_ptr<ui::Tester> t;

  defaultsPage() {
    prefs::Current() = {};
    EXPECT_TRUE(prefs::LoadPreferences(dir));
    t = std::make_unique<ui::Tester>(
        [this](ui::Context& c) {
          ui::Scroll(c).Grow(1).Children([&] { settingsDefaults(c, c.Theme(), editor, pr); });
        },
        700, 2000);
    t->Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    t->Frame();
  }
  ~defaultsPage() {
    (void)prefs::LoadPreferences("");
    prefs::Current() = {};
    (void)vexo::base::RemoveAll(dir);
  }
  // The last node labelled label: a switch comes after its row's title.
  const vexo::platform::AccessNode* node(std::string_view label) {
    const vexo::platform::AccessNode* found = nullptr;
    for (const auto& n : t->Host().access.Nodes) {
      if (n.Label == label) found = &n;
    }
    return found;
  }
  bool click(std::string_view label) {
    const auto* n = node(label);
    if (!n) return false;
    t->Click(float(n->Bounds.X + n->Bounds.W / 2), float(n->Bounds.Y + n->Bounds.H / 2));
    t->Frame();
    return true;
  }
  std::string file() { return vexo::base::ReadFile(path, 1 << 20).value_or(""); }
};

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

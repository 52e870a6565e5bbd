/*
 * Checks the label texts for both key styles directly, then draws the page without a window and
 * looks up its labels among the accessibility nodes to see which rows are present.
 */
#include "internal/settings/shortcuts.h"

#include <gtest/gtest.h>

#include "internal/prefs/prefs.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::settings {
namespace {

TEST(SettingsShortcuts, Labels) {
  struct row {
    std::string_view keys;
    bool commandKey;
    std::string_view want;
  };
  for (const row& r : std::vector<row>{
           {"CmdOrCtrl+Shift+P", false, "Ctrl+Shift+P"},
           {"Cmd+Alt+G", false, "Ctrl+Alt+G"},
           {"Shift+1", false, "Shift+1"},
           {"→", false, "→"},
           {"CmdOrCtrl+Shift+P", true, "⇧⌘P"},
           {"Cmd+Alt+]", true, "⌥⌘]"},
           {"Enter", true, "↩"},
           {"Cmd+Shift+E", true, "⇧⌘E"},
           {"Shift+Alt+X", true, "⌥⇧X"},
           {"Tab", true, "⇥"},
           {"F2", true, "F2"},
           {"Delete", true, "⌦"},
           {"Backspace", true, "⌫"},
       }) {
    // The keys text is printed on failure, since the loop gives the cases no names of their own.
    EXPECT_EQ(settingsShortcutLabel(r.keys, r.commandKey), r.want) << r.keys;
  }
}

// Rows of switched-off card kinds are hidden, and come back in their place when switched on.
TEST(SettingsShortcuts, SwitchedOffKindsAreHidden) {
  namespace ui = vexo::ui;
  // The preferences are shared by the whole process, so the test starts from the defaults, where
  // the three switchable kinds are off.
  prefs::Current() = {};
  ui::Tester t([](ui::Context& c) { settingsShortcuts(c, c.Theme()); }, 700, 4000);
  // Sent before the first frame because the lookup below reads the accessibility nodes.
  t.Send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  t.Frame();
  auto has = [&t](std::string_view label) {
    for (const auto& n : t.Host().access.Nodes) {
      if (n.Label == label) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("New Markdown Block"));
  // The two alternatives of Redo are separate labels.
  EXPECT_TRUE(has("Ctrl+Shift+Z"));
  EXPECT_TRUE(has("Ctrl+Y"));
  EXPECT_FALSE(has("New Diagram"));
  EXPECT_FALSE(has("New Code Block"));
  EXPECT_FALSE(has("New Formula"));
  prefs::Current().Blocks.Diagram = true;
  t.Frame();
  EXPECT_TRUE(has("New Diagram"));
  EXPECT_FALSE(has("New Formula"));
  // Puts the defaults back for tests that run later.
  prefs::Current() = {};
}

}  // namespace
}  // namespace plenith::settings

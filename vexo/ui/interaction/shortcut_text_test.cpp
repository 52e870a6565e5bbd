/*
 * Runs two tables of cases: one turns a modifier mask and a key into accelerator text, the other
 * turns such text into its display form. Accelerator text has lower-case letters and says Super,
 * where the display form has capitals and Win.
 */
#include "vexo/ui/shortcut_text.h"

#include <gtest/gtest.h>

namespace vexo::ui {
namespace {

using platform::Key;
using platform::Modifiers;

// The row with mask 15 sets all four modifiers at once, which pins their order in the text.
TEST(ShortcutText, Accelerator) {
  struct row {
    Modifiers mods;
    Key key;
    std::string want;
  } rows[] = {
      {platform::ModCtrl | platform::ModShift, Key::Z, "Ctrl+Shift+z"},
      {platform::ModSuper | platform::ModAlt, platform::KeyF(5), "Super+Alt+F5"},
      {0, Key::Delete, "Delete"},
      {platform::ModShift, Key::F12, "Shift+F12"},
      {platform::ModCtrl, Key::Digit0, "Ctrl+0"},
      {0, Key::F1, "F1"},
      {platform::ModCtrl, Key::Backslash, "Ctrl+\\"},
      {platform::ModCtrl, Key::Grave, "Ctrl+`"},
      {15, Key::PageDown, "Super+Ctrl+Alt+Shift+PageDown"},
      // Keys without a name give no text, whatever the modifiers.
      {platform::ModCtrl, Key::ContextMenu, ""},
      {platform::ModAlt, Key::BrowserBack, ""},
      {0, Key::BrowserForward, ""},
      {platform::ModCtrl, Key::None, ""},
      {platform::ModCtrl, static_cast<Key>(78), ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(accelerator(r.mods, r.key), r.want) << int(r.key);
  }
}

TEST(ShortcutText, DisplayForm) {
  struct row {
    std::string in, want;
  } rows[] = {
      {"", ""},
      {"Super+Ctrl+k", "Win+Ctrl+K"},
      {"Alt+a", "Alt+A"},
      {"Shift+F10", "Shift+F10"},
      {"Ctrl+-", "Ctrl+-"},
      {"Enter", "Enter"},
      {"PageUp", "PageUp"},
      {"Ctrl+", "Ctrl+"},
      {"Ctrl+\\", "Ctrl+\\"},
  };
  // An empty string, a trailing plus and a minus as the key must come back unchanged.
  for (const row& r : rows) EXPECT_EQ(shortcutText(r.in), r.want) << r.in;
}

}  // namespace
}  // namespace vexo::ui

// The Shortcuts page of the settings window: the program's keyboard shortcuts by area, from a
// fixed table that documents the bindings implemented elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/element.h"

namespace plenith::settings {

struct shortcutRow {
  std::string_view label;  // English, translated when shown
  std::string_view keys;   // alternatives separated by " / "
  std::string_view kind;   // the card kind the row creates; empty for most
};

struct shortcutSection {
  std::string_view name;
  std::vector<shortcutRow> rows;
};

// The table in page order.
const std::vector<shortcutSection>& shortcutTable();

// One alternative of a keys text as shown: "Ctrl+" for "Cmd+" and "CmdOrCtrl+", or with the
// command-key flag the symbols of the command-key platforms ("⇧⌘P").
std::string settingsShortcutLabel(std::string_view keys, bool commandKey);

// The page.
void settingsShortcuts(vexo::ui::Context& c, const vexo::ui::Theme& t);

}  // namespace plenith::settings

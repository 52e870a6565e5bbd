// The blocks every settings page is built from: titled sections of rows, a row with a title and
// a control, a menu over a text preference, switches over bool preferences and a small button.
// A control that changes a preference stores it and saves the settings at once. UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/ui/element.h"

namespace plenith::settings {

// One choice of a menu: the stored value and its English label.
struct settingsOption {
  std::string name;
  std::string label;
};

using settingsBuilder = std::function<void()>;

// A titled box of rows with dividers between them; action, when given, builds the element(s) at
// the end of the title.
void settingsSectionAction(vexo::ui::Context& c, std::string_view title,
                           const std::optional<settingsBuilder>& action,
                           const std::vector<settingsBuilder>& rows);
void settingsSection(vexo::ui::Context& c, std::string_view title,
                     const std::vector<settingsBuilder>& rows);

// A row: the translated title, then the control at the end.
void settingsRow(vexo::ui::Context& c, std::string_view title, const settingsBuilder& control);

// A menu button over value; choosing another option stores it, then calls changed (which
// saves, where the caller wants it to).
void settingsMenu(vexo::ui::Context& c, std::string_view title, std::string& value,
                  const std::vector<settingsOption>& options,
                  const std::function<void()>& changed);

// A switch bound to value, saving when the user flips it.
void settingsSwitch(vexo::ui::Context& c, std::string_view title, bool& value);
// A switch showing the negation of hidden, saving when the user flips it.
void settingsVisibilitySwitch(vexo::ui::Context& c, std::string_view title, bool& hidden);
// The switch that lets cards of kind ("formula", "code", "diagram") be created.
void settingsBlockSwitch(vexo::ui::Context& c, std::string_view kind, std::string_view label);

// A small push button; whether it was clicked in this frame.
bool settingsButton(vexo::ui::Context& c, std::string_view label);

// Saves the settings, logging a failure: the change stays in memory for the run.
void savePreferences();

}  // namespace plenith::settings

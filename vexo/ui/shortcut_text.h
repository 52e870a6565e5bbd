// The one text form of a keyboard shortcut that menus carry ("Ctrl+Shift+z"), and the display
// form that drawn menus show beside an item ("Ctrl+Shift+Z").
#pragma once

#include <string>
#include <string_view>

#include "vexo/internal/platform/surface.h"

namespace vexo::ui {

// The key's name, or empty for a key that has none (the context-menu key, browser keys).
std::string keyName(platform::Key key);
// Super, Ctrl, Alt and Shift in that order, then the key's name; empty when the key has no
// name, whatever the modifiers.
std::string accelerator(platform::Modifiers mods, platform::Key key);
// The display form: a one-byte key upper-cased, Super shown as Win.
std::string shortcutText(std::string_view accelerator);

}  // namespace vexo::ui

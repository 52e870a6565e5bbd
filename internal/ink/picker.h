// The pen-kind menu button: the default pen with its icon and name, and a menu of the pen
// choices with a check on the current one. The settings window shows it as "Default pen type".
#pragma once

#include <functional>
#include <string_view>

#include "internal/doc/types.h"
#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// The button keyed by key, labelled label (a catalog key) for accessibility, showing the pen
// that the "inkPen" preference names. chosen gets the kind picked in its menu; the caller sets
// the preference, saves it and tells whom it concerns.
vexo::ui::Element inkPenPicker(vexo::ui::Context& c, const vexo::ui::Theme& t,
                               std::string_view key, std::string_view label,
                               std::string_view inkPenPreference,
                               const std::function<void(const doc::PenKind&)>& chosen);

}  // namespace plenith::ink

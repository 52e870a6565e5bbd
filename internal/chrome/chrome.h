// Pieces shared by the application's windows: the built-in icon set.
#pragma once

#include <memory>
#include <string_view>

#include "vexo/ui/icon.h"

namespace plenith::chrome {

// The icon of the built-in set with that name ("plus", "chevron-down"), or null when the set
// has no such icon; drawn in one colour, the element's text colour. The set is read once, on
// the first call. Any thread.
std::shared_ptr<const vexo::ui::SVG> icon(std::string_view name);

}  // namespace plenith::chrome

// Text sizes of the application's bars, panels and windows, given as they stand at the
// system's normal text size, grown with the user's text size as the theme's base size is.
#pragma once

#include "vexo/ui/element.h"
#include "vexo/ui/theme.h"

namespace plenith::chrome {

// size (DIPs at 100 % text size) scaled by the theme's base font size against its 14 DIPs.
inline float textSize(const vexo::ui::Theme& t, float size) {
  return t.FontSize > 0 ? size * (t.FontSize / 14) : size;
}
inline float textSize(const vexo::ui::Context& c, float size) { return textSize(c.Theme(), size); }

}  // namespace plenith::chrome

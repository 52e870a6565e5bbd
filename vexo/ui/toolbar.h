// Toolbars: a row of controls whose last child is an overflow button. The layout takes the
// items that do not fit out of the row, and the button offers them in a menu; while
// everything fits the button is hidden.
#pragma once

#include "vexo/ui/element.h"

namespace vexo::ui {

// A toolbar of the controls that build makes, followed by its overflow button.
Element Toolbar(Context& c, FuncRef build);

}  // namespace vexo::ui

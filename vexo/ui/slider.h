// The unstyled slider: the value rules and input of the slider body (value.h) with the
// accessibility of a slider and the widget name that Step and Vertical look for.
#pragma once

#include "vexo/ui/element.h"

namespace vexo::ui {

// A slider over [lo, hi] that paints nothing; Step and Vertical chained on it count from the
// next build.
Element SliderBase(Context& c, double& value, double lo, double hi);

}  // namespace vexo::ui

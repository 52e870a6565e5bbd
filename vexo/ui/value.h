// Value controls bound to application variables by reference: the user's input between frames
// is applied as the control's constructor returns, so the view code after it in the same pass
// sees the new value, and the element's Changed reads true for the rest of that pass.
#pragma once

#include "vexo/ui/element.h"

namespace vexo::ui {

// A toggle: a click inverts the variable.
Element Toggle(Context& c, bool& value);
// The body of every slider (slider.h): the held pointer sets the value along its box, the arrow
// keys, Page Up and Down, Home and End move it while it has focus; step 0 keeps drags
// continuous and keys on hundredths of the range. A range or value that is not finite takes no
// input. The element's Step and Vertical options, given after the constructor, count from the
// next build. It paints nothing and is named "Slider" for Step.
Element sliderBase(Context& c, double& value, double lo, double hi, double step = 0,
                   bool vertical = false);
// A radio: a click stores this radio's value into the shared choice.
Element Radio(Context& c, int64_t& choice, int64_t value);

}  // namespace vexo::ui

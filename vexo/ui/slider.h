// Sliders over a caller's value: the unstyled base that paints nothing (and may stand
// vertically), and the styled slider with its drawn track, tick marks and a knob that lifts
// and grows while it is held. Both follow the value rules and input of sliderBase (value.h).
#pragma once

#include "vexo/ui/element.h"
#include "vexo/ui/painter.h"

namespace vexo::ui {

// A slider over [lo, hi] that paints nothing; Step and Vertical chained on it count from the
// next build.
Element SliderBase(Context& c, double& value, double lo, double hi);

// The styled slider: always horizontal, 5 units high. With a step it snaps to it and, when the
// range holds at most 61 steps, draws a tick at each and grows to 7 units; a step given later
// with Step snaps and moves the keys but draws no ticks.
Element Slider(Context& c, double& value, double lo, double hi);
Element Slider(Context& c, double& value, double lo, double hi, double step);

// The number of ticks the styled slider draws for a step: 0 without one or above 61.
int sliderTicks(double lo, double hi, double step);

// The styled slider's knob in rect r: held from 0 (resting) to 1 (lifted), with the focus ring
// when ring is set.
void paintKnob(Painter& p, Rect r, float held, bool ring, bool dark);

}  // namespace vexo::ui

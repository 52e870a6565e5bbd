// The size controls of pen trays and the settings: a styled slider with its value beside it,
// which also takes the mouse wheel and touchpad scrolling, used for pen widths (0.5 to 32 pt
// in steps of 0.1) and eraser sizes (4 to 64 pt in steps of 1).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vexo/ui/element.h"
#include "vexo/ui/input.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

inline constexpr double kPenWidthMin = 0.5, kPenWidthMax = 32, kPenWidthStep = 0.1;
inline constexpr double kEraserSizeMin = 4, kEraserSizeMax = 64, kEraserSizeStep = 1;

// A stored pen width made usable: 2 when not a positive finite number, else clamped to
// 0.5..32 and rounded to a tenth (halves away from zero).
double normalizePenWidth(double w);

// The value a size control commits for v: v rounded to the step (halves away from zero),
// then clamped to lo..hi.
double commitToolSize(double v, double lo, double hi, double step);

// What a wheel event does to a size control whose value is value: momentum is ignored; a
// notch moves one step, precise scrolling one step per 8 units, collecting the rest in
// remainder. Calls commit with the new value when it moved. Whether the event is consumed.
bool toolSizeWheel(const vexo::ui::InputEvent& e, double& remainder, double value, double lo,
                   double hi, double step, const std::function<void(double)>& commit);

// The slider keyed key over *value, labelled label (a catalog key) for accessibility, with
// text(value) beside it. change gets every committed value after it is written to *value.
// *value must outlive the frame: the wheel writes it between frames.
void toolSizeSlider(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& key,
                    std::string_view label, double* value,
                    const std::function<void(double)>& change,
                    const std::function<std::string(double)>& text, double lo, double hi,
                    double step);

// toolSizeSlider for pen widths ("Pen width slider", "%.1f pt") and eraser sizes ("Eraser size
// slider", "%.0f pt").
void penWidthSlider(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& key,
                    double* value, const std::function<void(double)>& change);
void eraserSizeSlider(vexo::ui::Context& c, const vexo::ui::Theme& t, const std::string& key,
                      double* value, const std::function<void(double)>& change);

}  // namespace plenith::ink

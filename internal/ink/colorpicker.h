// The inline colour picker of the pen colour popover and the palette editor: a saturation and
// brightness field, hue and opacity channels, a preview over a checkerboard and a hexadecimal
// field. It edits a colour the caller owns and writes every change into it at once.
#pragma once

#include <functional>
#include <string>

#include "vexo/ui/color.h"
#include "vexo/ui/element.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/theme.h"

namespace plenith::ink {

// The picker's state, kept per picker element.
struct penColorPickerState {
  double hue = 0;         // degrees, 0 to 360
  double saturation = 0;  // 0 to 1
  double value = 0;       // brightness, 0 to 1
  double opacity = 0;     // 0 to 1
  vexo::ui::Color last;   // the colour last loaded or produced
  std::string hex;        // the hexadecimal field's text
  bool dragging = false;  // a primary press in the field is being dragged

  // Sets the state from c; a grey keeps the hue.
  void load(vexo::ui::Color c);
  // The field that drags saturation and brightness; apply writes the caller's colour.
  vexo::ui::Element saturationField(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                    const std::function<void()>& apply, float width);
};

// v raised to 0, then lowered to 1 (a NaN stays NaN).
double clampColorChannel(double v);

// The colour of hue h (degrees), saturation s, value v and alpha a; halves away from zero.
vexo::ui::Color colorFromHSV(double h, double s, double v, double a);

// The picker column, width wide, editing *color; the caller labels the element. *color must
// outlive the frame: the field's input writes it between frames.
vexo::ui::Element penColorPicker(vexo::ui::Context& c, const vexo::ui::Theme& t,
                                 vexo::ui::Color* color, float width);

// A channel slider labelled label (a catalog key) over *value from 0 to max, its strip painted
// by track; whether the user changed it in this build.
bool penColorChannel(vexo::ui::Context& c, const vexo::ui::Theme& t, std::string_view label,
                     double* value, const std::function<void(vexo::ui::Painter&, vexo::ui::Rect)>& track,
                     double max);

// White with #d7d7d7 squares of 5 units, the odd rows shifted by 5.
void paintColorChecks(vexo::ui::Painter& p, float x, float y, float w, float h);

}  // namespace plenith::ink

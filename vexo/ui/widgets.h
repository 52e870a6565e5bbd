// Styled controls: buttons, check boxes, switches and progress bars drawn from the theme's
// roles, with sizes in spacing units. The unstyled bases are in controls.h; Button,
// PrimaryButton, Spacer and Divider are declared with the other constructors in api.h.
#pragma once

#include <memory>

#include "vexo/ui/bitmap.h"
#include "vexo/ui/element.h"
#include "vexo/ui/path.h"

namespace vexo::ui {

// How a container asks for the buttons built inside it to look.
using ButtonStyle = uint8_t;
inline constexpr ButtonStyle ButtonDefault = 0, ButtonPlain = 1, ButtonSegment = 2;
// Runs fn with the button style in force for the buttons it builds (primary buttons keep
// theirs).
void WithButtonStyle(Context& c, ButtonStyle style, FuncRef fn);

// A check box: a 4-unit box with a check mark, then the label when there is one.
Element Checkbox(Context& c, bool& checked, std::string_view label);
// A switch: a track with a knob that slides to the end side when on.
Element Switch(Context& c, bool& on);
// A progress bar: value 0 to 1 fills from the start edge (above 1 fills it all); a negative
// value or NaN sweeps as an indeterminate bar and keeps the window repainting.
Element Progress(Context& c, double value);

// A picture element: a Bitmap's pixels or an SVG document, fitted into the box as Fit says;
// its aspect ratio is the picture's own, and its natural size the picture's size.
Element Image(Context& c, std::shared_ptr<const ImageSource> source);

// The check mark of a box at (x, y) of w by h, open.
Path checkPath(float x, float y, float w, float h);
// The disclosure chevron of a box, open: at angle 0 it points to the end side (mirrored right
// to left), at 90 degrees down.
Path disclosurePath(bool rtl, float x, float y, float w, float h, float angle);

}  // namespace vexo::ui

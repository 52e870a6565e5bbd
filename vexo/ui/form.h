// Forms and fields: a form's labels share the width of the widest one, a form field holds its
// control with description and error lines under it, a text-field frame shows focus and
// errors in its border, the search field, and rows whose children sit on one text baseline.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vexo/ui/element.h"

namespace vexo::ui {

// A column of fields: the labels of the fields built inside it take the width of the widest
// label that is shown.
Element Form(Context& c, FuncRef build);

// A labelled field: the label, then a column with the control that control() builds and the
// lines that Description and Error on the returned element add under it. The label names the
// control for assistive technology, and their text baselines meet.
Element FormField(Context& c, std::string_view label, const std::function<Element()>& control);

// A row whose children sit on the first text line of the first of them that has one: texts
// and fields on their baselines, other boxes centred on that line.
Element BaselineRow(Context& c);

// A text-field frame around the control that build returns: a click on the frame focuses the
// control, and the border turns the danger colour while the control is invalid, else the
// accent colour while it has the focus, else darker while the frame is hovered.
struct FieldFrame {
  Element Frame, Control;
};
FieldFrame Field(Context& c, const std::function<Element()>& build);

// A search field bound to text: a magnifier, the input with the "Search" placeholder, and
// while text is not empty a clear button; the button or Escape in the input empties the text
// and keeps the focus in the input. Changed and Submitted read on the returned frame.
Element SearchField(Context& c, std::string& text);

}  // namespace vexo::ui

// Private to the text fields and the widgets above them: what a field's context menu and its
// frame need of each other.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// A secondary press on a text: it takes the focus, and the caret moves to the press unless
// the press lands inside the selection (text_field.cpp).
void fieldMenuPress(engine& e, state& st);
// The bottom-left corner of the text's caret in window coordinates, when it has one.
std::optional<Point> caretCorner(const state& st);

// Filled by the widgets (edit_menu.cpp, form.cpp): whether the edit command applies to the
// text now, and the style function of a text field's frame (the border shows an invalid
// control, else its focus, else the frame's hover).
bool editCommandOn(const state& s, std::string_view name);
std::function<void(node&)> inputBorder(const Theme& th, node* control);

}  // namespace vexo::ui::detail

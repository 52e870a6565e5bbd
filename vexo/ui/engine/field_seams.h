// Private to the package: the text fields' seams in the engine's passes, what input, layout
// and paint call of the fields part.
#pragma once

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// Text fields (text_field.cpp): the value a user action (assistive technology) gives a
// field, as one user edit; the layout's seams for a field's height and placement; and its
// painting.
void setFieldValue(engine& e, state& st, std::string_view text);
// A pointer press on a text field, in the pointer handling; the release ends its drag.
void fieldPress(engine& e, state& st, int64_t button, int64_t clicks, platform::Modifiers mods);
float fieldHeight(engine& e, node* n, float innerW);
void layoutField(engine& e, node* n, float innerW, float innerH);
void paintField(Painter& p, engine& e, node* n);

}  // namespace vexo::ui::detail

// Private to the package: the selection of static text as the passes and the pointer handling
// drive it.
#pragma once

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// Selectable text (text_select.cpp), the window's one selection of static text across the
// texts of a selectable box, as the passes and the pointer handling drive it.
// An element was made selectable in this build pass.
void askSelectable(engine& e);
// A state that leaves: it no longer counts as a member of a scope.
void forgetSelectable(engine& e, const state& st);
// After each build pass: joins texts to scopes and keeps their editors loaded.
void prepareSelectable(engine& e, node* root);
// After commit: collects the selectable texts of the frame, then shows the selection in them.
void collectSelectable(engine& e, node* root);
void syncTextSelection(engine& e);
// At the frame's start: scrolls while a selecting drag holds the pointer near an edge.
void scrollTextSelection(engine& e);
// A left press on st at the pointer; the text the press chose in *text. Then the pointer's
// moves while it is held, including the one of its release.
bool pressTextSelection(engine& e, state& st, platform::Modifiers mods, int64_t clicks,
                        uint64_t* text);
void moveTextSelection(engine& e, float x, float y);
// Whether a selecting drag holds the pointer, and its end.
bool selectingDrag(const engine& e);
void endSelectingDrag(engine& e);
// A secondary press with the hit chain at the pointer, innermost first: the selectable text
// whose menu it would ask for (the member text at the point for a scope box) gets
// textSelectionMenu.
void secondaryTextPress(engine& e, const std::vector<uint64_t>& chain);
// The selected parts of the scope's texts; empty unless it holds a non-empty selection.
std::vector<SelectedText> selectedTexts(engine& e, uint64_t scope);

}  // namespace vexo::ui::detail

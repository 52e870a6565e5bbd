// The cards of a space built as elements of the canvas surface.
//
// A stand-in until the issue "Cards by kind" draws every kind by its own rules: here cards get
// their box (place, radius, fill, border, selection ring) and their text as plain clipped
// lines; frames a tinted box with their title; ink cards their stroke; other kinds a
// placeholder labelled with the kind.
#pragma once

#include <unordered_map>

#include "internal/cards/cards.h"
#include "internal/ink/cache.h"
#include "internal/ink/paint.h"
#include "vexo/ui/element.h"
#include "vexo/ui/focus.h"

namespace plenith::cards {

// What drawing the cards reads and keeps of the canvas view.
struct BlockView {
  editor::Editor& ed;
  // The base text size of cards in canvas units.
  float base = 14;
  // The handle of each card's outer element, made on first drawing.
  std::unordered_map<doc::ID, vexo::ui::Handle>& handles;
  // Set to whether the card drawn last was hovered.
  bool& hover;
  // The shapes of ink cards and the scratch storage of their painting, owned by the view.
  ink::inkShapeCache& inkShapes;
  ink::inkPaintBuffers& inkPaint;
};

// Builds the cards of the editor's current space, in stacking order with frames under every
// other card, as absolutely placed children of the element being built. Cards outside the
// view (with a margin) are not built.
void blocks(vexo::ui::Context& c, const BlockView& v);

}  // namespace plenith::cards

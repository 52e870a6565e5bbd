// Private to the text fields: the window's one selection of static text across the texts of a
// selectable box (its scope). Each member text shows its share through its own read-only
// editor, whose caret and anchor are set from here every frame. The scope that holds the
// selection is the engine's textScope; 0 means no selection.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// A rune offset in a member text.
struct textPoint {
  uint64_t id = 0;
  int64_t at = 0;
  bool operator==(const textPoint&) const = default;
};

struct textSelect {
  textPoint anchor, caret;
  std::array<textPoint, 2> start{};  // the unit a press by words or lines chose
  int unit = 0;                      // 1 characters, 2 words, 3 laid-out lines
  bool dragging = false;             // the pointer that made it is still down
  float desiredX = 0;                // the column vertical key moves keep
  bool hasDesired = false;
  std::vector<stateRef> texts;  // the collected selectable texts of this frame, in tree order
  // So that a tree without selectable text is not walked: the build pass in which an element
  // was last made selectable, the live states that belong to a scope, and whether the last
  // walk met a selectable text (the exits of a transition carry their flags without asking).
  uint64_t askedEpoch = 0;
  int64_t scoped = 0;
  bool met = true;
};


textSelect& selectionOf(engine& e);


// A key the focused member text's editor wants; an edit command sent to it.
bool textSelectionKey(engine& e, state& st, platform::Modifiers mods, platform::Key key);
bool textSelectionCommand(engine& e, state& st, std::string_view name);
// A secondary press on st at (x, y): keeps a shown selection it falls in, else collapses
// the selection there.
bool textSelectionMenu(engine& e, state& st, float x, float y);
// The member text of scope at a window point, and its offset; (0, 0) for none.
textPoint textSelectionAt(engine& e, uint64_t scope, float x, float y);
// Whether the selection of the element's scope is not empty.
bool textSelectionShown(engine& e, uint64_t scope);
void clearTextSelection(engine& e);

// The clipboard, pointer and submit surroundings of an element's editor (text_field.cpp),
// and the key side of text fields that routing hands selectable texts too.
editorEnv fieldEnv(engine& e, state& st);
fieldKeys* editorKeys();

}  // namespace vexo::ui::detail

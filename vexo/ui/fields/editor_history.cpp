// The editor's undo history: steps of changes, typing grouped on the injected clock.
#include <algorithm>
#include <chrono>

#include "vexo/base/utf8.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui::detail {

namespace {

// record() renews lastEdit on each edit, so this bounds the pause between edits, not the length of
// a step: typing at 0, 0.9 and 1.8 seconds can share one step.
constexpr auto groupWindow = std::chrono::seconds(1);

// Walks from the start, so the cost grows with the position. In "héllo" rune 2 is byte 3; a rune
// past the end gives s.size().
size_t byteOfRune(std::string_view s, int64_t rune) {
  size_t b = 0;
  for (int64_t i = 0; i < rune && b < s.size(); i++) b += base::DecodeRune(s.substr(b)).size;
  return b;
}

void zeroString(std::string& s) {
  // clear() alone resets the length and would leave the characters in the string's storage.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

std::string undoStep::before(std::string text) const {
  // An app change holds the whole earlier text, so changes that joined the step after it need not
  // be undone first.
  if (!changes.empty() && changes.front().app) return changes.front().removed;
  // Each position refers to the text as the changes before it left it, hence the backward walk:
  // with "a" put at 0 and "b" at 1, "ab" becomes "a", then "".
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    size_t at = byteOfRune(text, it->at);
    text.replace(at, std::min(it->inserted.size(), text.size() - at), it->removed);
  }
  return text;
}

void editor::record(bool coalescible) {
  if (password) {
    // A password field keeps no steps: they would hold copies of the secret.
    coalesce = false;
    return;
  }
  Time t = now();
  bool join = coalescible && coalesce && t - lastEdit < groupWindow && !undo.empty();
  if (!join) {
    undoStep step;
    step.caret = step.caretAfter = sel.caret;
    step.anchor = step.anchorAfter = sel.anchor;
    step.selectionBefore = step.selectionAfter = sel;
    undo.push_back(std::move(step));
    if (undo.size() > maxUndoSteps) undo.erase(undo.begin());
    redo.clear();
    // takeBack() resets this flag, so the first edit after an undo opens a new step, and opening
    // one is what clears redo.
    coalesce = coalescible;
  }
  lastEdit = t;
}

void editor::setText(std::string_view text) {
  compositionActive = false;
  if (!undo.empty()) {
    undoStep& step = undo.back();
    // The earlier text is rebuilt from the buffer and the step's changes, so this has to run
    // before either is replaced.
    std::string removed = step.before(String());
    step.changes.clear();
    step.changes.push_back(
        change{0, std::move(removed), std::string(text), true, base::RuneCount(text)});
  }
  redo.clear();
  buf.set(text);
  sel.visualSelection = false;
  sel.selected.clear();
  sel.caret = std::min(sel.caret, len());
  sel.anchor = std::min(sel.anchor, len());
  if (!undo.empty()) {
    undoStep& step = undo.back();
    step.caretAfter = sel.caret;
    step.anchorAfter = sel.anchor;
    step.selectionAfter = sel;
  }
}

void editor::adoptValue(std::string_view text, bool pending) {
  compose.clear();
  composeCaret = 0;
  if (text == String()) return;
  if (pending && !password) {
    // The user's unwritten text gets a step of its own, so that undo brings it back.
    record(false);
    // Fills the step just opened: its removed text is the user's, its inserted text the
    // application's.
    setText(text);
    coalesce = false;
    return;
  }
  // Within the window the replacement folds into the last step instead: if "d" typed after "abc"
  // is answered with "ABCD", one undo gives "abc".
  if (undo.empty() || now() - lastEdit >= groupWindow) dropHistory();
  setText(text);
}

void editor::takeBack(bool isRedo) {
  std::vector<undoStep>& from = isRedo ? redo : undo;
  std::vector<undoStep>& to = isRedo ? undo : redo;
  if (from.empty()) return;
  undoStep step = std::move(from.back());
  from.pop_back();
  if (isRedo) {
    for (const change& c : step.changes)
      edit(c.at, c.at + base::RuneCount(c.removed), c.inserted);
    sel = step.selectionAfter;
  } else {
    // Last change first, because later positions count on earlier insertions; redo above runs
    // forward for the same reason.
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
      edit(it->at, it->at + it->insertedRunes, it->removed);
    sel = step.selectionBefore;
  }
  sel.caret = std::clamp<int64_t>(sel.caret, 0, len());
  sel.anchor = std::clamp<int64_t>(sel.anchor, 0, len());
  to.push_back(std::move(step));
  coalesce = false;
  reveal();
}

void editor::dropHistory() {
  for (auto* list : {&undo, &redo}) {
    for (undoStep& s : *list)
      for (change& c : s.changes) {
        zeroString(c.removed);
        zeroString(c.inserted);
      }
    list->clear();
  }
  coalesce = false;
}

}  // namespace vexo::ui::detail

// Property test of Document against a plain history of values: random insertions, deletions,
// character and paragraph commands, undo, redo and caret moves. Undo and redo must give back
// the very values the edits made, a command that changes nothing must leave no step and no
// version, and a caret must move as plain string editing moves it.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/richtext/document.h"

namespace vexo::ui::richtext {
namespace {

struct Step {
  Text before, after;
  std::pair<int64_t, int64_t> selBefore, selAfter;
};

RC_GTEST_PROP(DocumentModel, UndoRedoAndCarets, ()) {
  auto d = NewDocument(NewText(*rc::gen::element<std::string>("", "ab\ncd", "hello\n\nworld")));
  std::vector<Step> undo, redo;
  int steps = *rc::gen::inRange(1, 40);
  for (int s = 0; s < steps; s++) {
    Text before = d->Text();
    auto selBefore = d->Selection();
    uint64_t version = d->Version();
    int64_t len = before.Len();
    int op = *rc::gen::inRange(0, 9);
    if (op == 0) {  // caret move
      int64_t c = *rc::gen::inRange<int64_t>(0, len + 1);
      d->SetSelection(c, c);
      continue;
    }
    if (op == 1 && !undo.empty()) {
      d->Undo();
      RC_ASSERT(d->Text().Same(undo.back().before));
      RC_ASSERT(d->Selection() == undo.back().selBefore);
      redo.push_back(undo.back());
      undo.pop_back();
      continue;
    }
    if (op == 2 && !redo.empty()) {
      d->Redo();
      RC_ASSERT(d->Text().Same(redo.back().after));
      RC_ASSERT(d->Selection() == redo.back().selAfter);
      undo.push_back(redo.back());
      redo.pop_back();
      continue;
    }
    int64_t caret = selBefore.second;
    if (op == 3 || op == 4) {  // insertion or deletion elsewhere: the caret moves as in a string
      int64_t a = *rc::gen::inRange<int64_t>(0, len + 1);
      int64_t b = op == 3 ? a : *rc::gen::inRange<int64_t>(a, len + 1);
      std::string ins = op == 3 ? *rc::gen::element<std::string>("x", "yz", "\n", "p\nq") : "";
      int64_t k = static_cast<int64_t>(Text().ReplaceString(0, 0, ins, {}).Len());
      d->SetSelection(caret, caret);
      d->Edit([&](Edit& e) { e.ReplaceString(a, b, ins, {}); });
      int64_t want = caret < a ? caret : caret < b ? a : caret - (b - a) + k;
      if (a == b && caret == a) want = caret + k;
      RC_ASSERT(d->Selection() == std::make_pair(want, want));
      selBefore = {caret, caret};
    } else {
      int64_t a = *rc::gen::inRange<int64_t>(0, len + 1);
      int64_t b = *rc::gen::inRange<int64_t>(0, len + 1);
      d->SetSelection(a, b);
      selBefore = {a, b};
      version = d->Version();
      switch (op) {
        case 5: d->ToggleBold(); break;
        case 6: d->SetHeading(*rc::gen::inRange(0, 3)); break;
        case 7: d->Indent(*rc::gen::element(-1, 1)); break;
        default: d->ToggleList(ListTask); break;
      }
      // A command keeps the selection.
      RC_ASSERT(d->Selection() == selBefore);
    }
    Text after = d->Text();
    if (after.Same(before)) {
      RC_ASSERT(d->Version() == version);
      continue;
    }
    RC_ASSERT(d->Version() == version + 1);
    RC_ASSERT(d->CanUndo());
    RC_ASSERT(!d->CanRedo());
    undo.push_back({before, after, selBefore, d->Selection()});
    redo.clear();
  }
}

}  // namespace
}  // namespace vexo::ui::richtext

// The editor's keys, edit commands, caret movement in text of either direction, vertical
// movement that keeps its column, and pointer selection by character, word and line.
#include <algorithm>
#include <cmath>
#include <new>

#include "vexo/base/utf8.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/text_area.h"

namespace vexo::ui::detail {

namespace {

using platform::Key;
// Compared for equality once Shift is masked out, so Ctrl+Alt+C is no command. Ctrl is also the
// word modifier in key(), where just its bit is tested.
constexpr platform::Modifiers commandModifier = platform::ModCtrl;

bool isLetter(Key k, char c) { return k == platform::KeyLetter(c); }

// Compares enum values, so it relies on F1 to F12 being numbered consecutively.
bool isFunctionKey(Key k) {
  auto v = static_cast<uint16_t>(k);
  return v >= static_cast<uint16_t>(platform::KeyF(1)) && v <= static_cast<uint16_t>(Key::F12);
}

}  // namespace

int64_t editor::composeRunes() const { return compose.empty() ? 0 : base::RuneCount(compose); }

// The layout shows the composition inserted at the caret, so positions after the caret move right
// by its length. With the caret at 3 and two runes composed, 4 becomes 6 while 3 stays 3.
int64_t editor::displayIndex(int64_t i) const {
  return !compose.empty() && i > sel.caret ? i + composeRunes() : i;
}

// The inverse of displayIndex. Positions inside the composition have no place in the text and
// collapse to the caret: with the caret at 3 and two runes composed, 4 and 5 give 3, and 6 gives
// 4.
int64_t editor::textIndex(int64_t d) const {
  int64_t k = composeRunes();
  if (d > sel.caret + k) return d - k;
  if (d > sel.caret) return sel.caret;
  return std::min(d, len());
}

bool editor::laidOut() const { return layout != nullptr || (area && area->line > 0); }

float editor::lineHeight() const {
  if (area && area->line > 0) return area->line;
  if (layout && !layout->Lines.empty()) return layout->Lines[0].Height;
  return 18;
}

// ============================================================================================
// Keys and commands
// ============================================================================================

bool editor::wants(platform::Modifiers mods, Key k) const {
  bool shift = (mods & platform::ModShift) != 0;
  // Shift is masked out because it merely extends a selection or types a capital; the tests on m
  // below hold with or without it.
  platform::Modifiers m = mods & ~platform::ModShift;
  bool letterCmd = isLetter(k, 'A') || isLetter(k, 'C');
  // A read-only field claims navigation keys just when Shift extends the selection, leaving plain
  // arrows to others. The letters compare mods itself, so Ctrl+Shift+C is not claimed.
  if (readOnly) {
    switch (k) {
      case Key::Home: case Key::End: case Key::Left: case Key::Right: case Key::Up: case Key::Down:
        return shift;
      default:
        return letterCmd && mods == commandModifier;
    }
  }
  switch (k) {
    case Key::Escape: case Key::Tab: case Key::BrowserBack: case Key::BrowserForward:
      return false;
    case Key::Backspace: case Key::Delete: case Key::Home: case Key::End:
      return true;
    case Key::PageUp: case Key::PageDown: case Key::Up: case Key::Down:
      // In a single-line field plain Up and Down stay free for the surroundings, although key()
      // would move to the start or end.
      return multiline || m != 0;
    case Key::Left: case Key::Right:
      // Alt alone with an arrow is left unclaimed; Ctrl+Alt with an arrow is claimed.
      return m != platform::ModAlt;
    default:
      break;
  }
  if (isFunctionKey(k)) return false;
  if (letterCmd || isLetter(k, 'V') || isLetter(k, 'X') || isLetter(k, 'Y') || isLetter(k, 'Z'))
    return m == commandModifier || m == 0;
  // Remaining keys are claimed as typing, with or without Shift; combinations such as Ctrl+S pass
  // by.
  return m == 0;
}

void editor::key(editorEnv& env, platform::Modifiers mods, Key k) {
  auto [s, e] = selection();
  bool empty = s == e;
  bool extend = (mods & platform::ModShift) != 0;
  bool word = (mods & platform::ModCtrl) != 0;
  bool cmd = (mods & ~platform::ModShift) == commandModifier;
  int64_t n = len();
  switch (k) {
    case Key::Enter:
      if (readOnly) return;
      if (multiline) {
        insert("\n");
      } else if (env.submit) {
        env.submit(mods);
      }
      return;
    case Key::Backspace:
      if (readOnly) return;
      if (!empty) {
        // Inserting an empty string stands for deleting the selection, here and in cut and delete.
        insert("");
      } else if (word) {
        deleteRange(buf.prevWord(sel.caret), sel.caret);
      } else if (sel.caret > 0) {
        // Recorded before the replacement because the step stores the current selection for undo.
        // Passing true lets a run of backspaces join one step.
        record(true);
        // Steps back by a whole grapheme, which can be several runes, so no part of a combined
        // character stays behind.
        replace(graph.prev(buf, sel.caret), sel.caret, "");
      }
      hasDesired = false;
      return;
    case Key::Delete:
      if (readOnly) return;
      if (!empty) {
        insert("");
      } else if (word) {
        deleteRange(sel.caret, buf.nextWord(sel.caret));
      } else if (sel.caret < n) {
        deleteRange(sel.caret, graph.next(buf, sel.caret));
      }
      return;
    case Key::Home:
    case Key::End: {
      bool home = k == Key::Home;
      int64_t to = home ? 0 : n;
      // With Ctrl, or in a single line, the target stays the end of the whole text; otherwise it
      // becomes the edge of the caret's line.
      if (multiline && !word) {
        auto edges = lineEdges(sel.caret);
        to = home ? edges.first : edges.second;
      }
      move(std::clamp<int64_t>(to, 0, n), extend);
      return;
    }
    case Key::PageUp:
    case Key::PageDown: {
      // One line less than fits, so a line of context remains: height 100 with lines of 18 fits 5
      // and moves 4. The bounds keep the divisor at 1 or more and the step at least one line.
      int64_t lines = std::max<int64_t>(
          1, static_cast<int64_t>(std::floor(env.height / std::max(lineHeight(), 1.0f))) - 1);
      vertical(k == Key::PageUp ? -lines : lines, extend);
      return;
    }
    case Key::Up:
    case Key::Down:
      if (multiline) {
        vertical(k == Key::Up ? -1 : 1, extend);
      } else {
        move(k == Key::Up ? 0 : n, extend);
      }
      return;
    case Key::Left:
    case Key::Right: {
      bool right = k == Key::Right;
      hasDesired = false;
      if (word) {
        // Word steps follow text order while the arrows are visual, so in a right-to-left
        // paragraph Right goes to the previous word.
        bool forward = right != caretParagraphRTL();
        move(std::clamp<int64_t>(forward ? buf.nextWord(sel.caret) : buf.prevWord(sel.caret), 0, n),
             extend);
      } else if (!empty && !extend) {
        // An arrow without Shift first drops the selection, landing on its edge on that side
        // instead of moving on from the caret.
        text::CaretPosition p = collapseVisual(right ? 1 : -1);
        movePosition(p.Index, p.Affinity, false);
      } else {
        text::CaretPosition p = visualNext(right ? 1 : -1);
        movePosition(p.Index, p.Affinity, extend);
      }
      return;
    }
    default:
      break;
  }
  if (!cmd) return;
  if (isLetter(k, 'A')) {
    selectAll();
  } else if (isLetter(k, 'C')) {
    command(env, "copy");
  } else if (isLetter(k, 'X')) {
    command(env, "cut");
  } else if (isLetter(k, 'V')) {
    command(env, "paste");
  } else if (isLetter(k, 'Z')) {
    command(env, extend ? "redo" : "undo");
  } else if (isLetter(k, 'Y')) {
    command(env, "redo");
  }
}

void editor::command(editorEnv& env, std::string_view name) {
  if (readOnly && name != "copy" && name != "selectAll") return;
  auto [s, e] = selection();
  bool empty = s == e;
  if (name == "copy" || name == "cut") {
    // A password is never put on the clipboard; cut returns here too, so it does not delete text
    // that was not copied.
    if (empty || password) return;
    // Has to precede the deletion below, which takes away the selected text.
    if (env.writeClipboard) env.writeClipboard(selectedText());
    if (name == "cut") insert("");
  } else if (name == "paste" || name == "pasteAndMatchStyle") {
    std::string text;
    try {
      // A large clipboard can exhaust memory. The text is still untouched at this point, so noting
      // the failure is enough.
      if (env.readClipboard) text = env.readClipboard();
    } catch (const std::bad_alloc&) {
      note(fieldNotice::pasteNoMemory);
      return;
    }
    // The hook sees empty clipboard text as well, and the key counts as consumed whatever it
    // answers. Returning true means it handled the paste, and nothing is inserted.
    if (onPaste) {
      if (env.consume) env.consume();
      if (onPaste(text)) return;
    }
    if (!text.empty()) paste(std::move(text));
  } else if (name == "delete") {
    if (!empty) insert("");
  } else if (name == "selectAll") {
    selectAll();
  } else if (name == "undo") {
    takeBack(false);
  } else if (name == "redo") {
    takeBack(true);
  }
}

// ============================================================================================
// Caret movement
// ============================================================================================

std::pair<int64_t, int64_t> editor::lineEdges(int64_t i) {
  if (area) return area->lineEdges(*this, i);
  if (!layout || layout->Lines.empty()) return {0, len()};
  int64_t d = displayIndex(i);
  const auto& lines = layout->Lines;
  size_t k = 0;
  for (; k < lines.size(); k++) {
    bool lastLine = k + 1 == lines.size();
    if (lines[k].End > d) break;
    if (lines[k].End == d && (lastLine || lines[k + 1].Start > d)) break;
  }
  // An index beyond the last line counts as being on it.
  if (k == lines.size()) k--;
  return {textIndex(lines[k].Start), textIndex(lines[k].End)};
}

void editor::vertical(int64_t lines, bool extend) {
  text::CaretBox c;
  double total = 0;
  if (area) {
    c = area->caretAt(*this, sel.caret, 0);
    total = area->hs.top(area->blockCount(*this));
  } else if (layout) {
    c = layout->CaretAt({sel.caret, sel.caretAffinity});
    total = layout->Height;
  } else {
    return;
  }
  // The column is taken once and kept over a run of vertical moves, so crossing a short line does
  // not lose it. Left, Right and a press drop it.
  if (!hasDesired) {
    desiredX = c.X;
    hasDesired = true;
  }
  // Aims at the middle of the wanted line, assuming lines as high as the caret's: from top 36 with
  // height 18, one line up gives 36 + 9 - 18 = 27, inside the line from 18 to 36.
  double target = c.Top + 0.5 * c.Height + static_cast<double>(lines) * c.Height;
  if (target < 0) {
    move(0, extend);
  } else if (target > total) {
    move(len(), extend);
  } else if (area) {
    text::CaretPosition p = area->hitPosition(*this, false, desiredX, target);
    movePosition(p.Index, p.Affinity, extend);
  } else {
    text::CaretPosition p = layout->PositionAt(desiredX, static_cast<float>(target));
    movePosition(textIndex(p.Index), p.Affinity, extend);
  }
}

void editor::movePosition(int64_t pos, text::Affinity affinity, bool extend) {
  pos = std::clamp<int64_t>(pos, 0, len());
  if (extend) {
    sel.caret = pos;
    sel.caretAffinity = affinity;
    sel.visualSelection = true;
    // Reads the caret and its affinity from sel, so both must be set before this call.
    sel.selected = visualRanges();
    coalesce = false;
    reveal();
    return;
  }
  move(pos, false);
  // Set after move(), which is given no affinity. Both ends get the same one, as they are one
  // position.
  sel.caretAffinity = sel.anchorAffinity = affinity;
}

std::vector<text::Range> editor::visualRanges() {
  if (!area) {
    if (!layout) return {};
    return layout->SelectionRanges({sel.anchor, sel.anchorAffinity},
                                   {sel.caret, sel.caretAffinity});
  }
  text::CaretPosition a{sel.anchor, sel.anchorAffinity}, c{sel.caret, sel.caretAffinity};
  int64_t ba = area->blockAt(*this, a.Index, a.Affinity);
  int64_t bc = area->blockAt(*this, c.Index, c.Affinity);
  text::CaretPosition early = a, late = c;
  // Puts the ends in block order, so a selection dragged backwards is walked from its first block
  // too. Within one block the order is left to SelectionRanges.
  if (bc < ba) std::swap(early, late);
  int64_t first = std::min(ba, bc), last = std::max(ba, bc);
  std::vector<text::Range> out;
  for (int64_t i = first; i <= last; i++) {
    int64_t end = area->blockEnd(*this, i);
    if (i != first && i != last && area->ref(*this, i).piece >= 0) {
      // A piece between the ends is selected whole; laying it out would say no more.
      out.push_back({area->blockStart(*this, i), end});
      continue;
    }
    auto l = area->blockLayout(*this, i);
    // Covers the block from start to end; the next lines narrow it in the blocks that hold an end
    // of the selection.
    text::CaretPosition from{0, text::Downstream};
    text::CaretPosition to{static_cast<int64_t>(l->Runes.size()), text::Upstream};
    if (i == first) from = {area->local(*this, i, early.Index), early.Affinity};
    if (i == last) to = {area->local(*this, i, late.Index), late.Affinity};
    for (text::Range r : l->SelectionRanges(from, to))
      out.push_back({area->global(*this, i, r.Start), area->global(*this, i, r.End)});
    // The paragraph's break lies in no block's layout, so its one rune is added here; without it
    // the merged selection would have a gap at each line break.
    if (i != last && area->endsParagraph(*this, i)) out.push_back({end, end + 1});
  }
  // In mixed-direction text the ranges need not come in text order. Sorting and joining those that
  // touch turns 4-6, 0-2, 2-4 into the single range 0-6, while real gaps remain.
  std::sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.Start < y.Start; });
  std::vector<text::Range> merged;
  for (const text::Range& r : out) {
    if (r.Start >= r.End) continue;
    if (!merged.empty() && r.Start <= merged.back().End) {
      merged.back().End = std::max(merged.back().End, r.End);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

text::CaretPosition editor::visualNext(int dir) {
  text::CaretPosition here{sel.caret, sel.caretAffinity};
  if (area) {
    int64_t b = area->caretBlock(*this);
    auto l = area->blockLayout(*this, b);
    text::CaretPosition loc{area->local(*this, b, sel.caret), sel.caretAffinity};
    text::CaretPosition m = l->MoveCaret(loc, dir);
    // An unchanged position means the caret stood at the block's visual edge, and the step has to
    // cross into a neighbouring block.
    if (!(m == loc)) return {area->global(*this, b, m.Index), m.Affinity};
    // Blocks are numbered in text order, so in a right-to-left paragraph moving left leads to the
    // next block and moving right to the previous one.
    if (!l->Lines.empty() && l->Lines[0].RTL) dir = -dir;
    int64_t q = b + dir;
    if (q < 0 || q >= area->blockCount(*this)) return here;
    if (dir > 0) return {area->blockStart(*this, q), text::Downstream};
    return {area->blockEnd(*this, q), text::Upstream};
  }
  if (layout) {
    text::CaretPosition m = layout->MoveCaret({displayIndex(sel.caret), sel.caretAffinity}, dir);
    return {textIndex(m.Index), m.Affinity};
  }
  // Without a layout there is no visual order to follow, so the step goes by grapheme in text
  // order.
  return {dir < 0 ? graph.prev(buf, sel.caret) : graph.next(buf, sel.caret), sel.caretAffinity};
}

text::CaretPosition editor::collapseVisual(int dir) {
  text::CaretPosition a{sel.anchor, sel.anchorAffinity}, c{sel.caret, sel.caretAffinity};
  std::shared_ptr<const text::Layout> l = layout;
  int64_t la = a.Index, lc = c.Index;
  if (area) {
    int64_t ba = area->blockAt(*this, a.Index, a.Affinity);
    int64_t bc = area->blockAt(*this, c.Index, c.Affinity);
    // X values of different blocks cannot be compared, so text order decides: left takes the
    // earlier end, right the later.
    if (ba != bc) {
      bool anchorFirst = a.Index < c.Index;
      return (dir < 0) == anchorFirst ? a : c;
    }
    l = area->blockLayout(*this, bc);
    la = area->local(*this, bc, a.Index);
    lc = area->local(*this, bc, c.Index);
  }
  if (!l) return c;
  // Inside one block the sides are judged by where the ends are drawn; in right-to-left text the
  // left edge can be the later index.
  float xa = l->CaretAt({la, a.Affinity}).X, xc = l->CaretAt({lc, c.Affinity}).X;
  if (xa == xc) return dir < 0 ? c : a;
  if (dir < 0) return xa < xc ? a : c;
  return xa > xc ? a : c;
}

bool editor::caretParagraphRTL() {
  std::shared_ptr<const text::Layout> l = layout;
  if (area) l = area->blockLayout(*this, area->caretBlock(*this));
  return l && !l->Lines.empty() && l->Lines[0].RTL;
}

// ============================================================================================
// Pointer
// ============================================================================================

text::CaretPosition editor::hitPosition(float x, float y) {
  // Coordinates come in relative to the element. A text area scrolls vertically and adds its
  // scroll to y; a single line scrolls sideways and adds scrollX to x.
  if (area) return area->hitPosition(*this, false, x - originX, y - originY + area->scroll);
  if (!layout) return {};
  text::CaretPosition p = layout->PositionAt(x - originX + scrollX, y - originY);
  return {textIndex(p.Index), p.Affinity};
}

void editor::press(int64_t clicks, int64_t button, float x, float y) {
  if (button != 0 || !laidOut()) return;
  commitCompose();
  text::CaretPosition p = hitPosition(x, y);
  dragging = true;
  hasDesired = false;
  // Further clicks act like a third, and a count below one like a single click.
  dragUnit = static_cast<int>(std::min<int64_t>(std::max<int64_t>(clicks, 1), 3));
  if (clicks != 1) {
    sel.visualSelection = false;
    sel.selected.clear();
  }
  if (dragUnit == 1) {
    movePosition(p.Index, p.Affinity, (pressMods & platform::ModShift) != 0);
  } else if (dragUnit == 2) {
    auto [ws, we] = buf.wordAt(p.Index);
    sel.anchor = ws;
    sel.caret = we;
  } else if (multiline) {
    auto [ls, le] = lineEdges(p.Index);
    sel.anchor = ls;
    sel.caret = le;
  } else {
    selectAll();
  }
  // drag() measures against this first selection, since sel itself changes while dragging.
  dragStart = {sel.anchor, sel.caret};
  reveal();
}

void editor::drag(float x, float y) {
  text::CaretPosition p = hitPosition(x, y);
  if (dragUnit == 2) {
    auto [ws, we] = buf.wordAt(p.Index);
    // The word first pressed stays selected either way. Starting on 4-7, dragging back to the word
    // 0-3 gives anchor 7 and caret 0; dragging on to 8-11 gives anchor 4 and caret 11.
    if (p.Index < dragStart[0]) {
      sel.anchor = dragStart[1];
      sel.caret = ws;
    } else {
      sel.anchor = dragStart[0];
      sel.caret = std::max(we, dragStart[1]);
    }
  } else if (dragUnit == 1) {
    movePosition(p.Index, p.Affinity, true);
  }
  reveal();
}

}  // namespace vexo::ui::detail

/*
 * Turns key, text, pointer and wheel events into commands, edits, selections and scrolling. An
 * event goes to the host first, then to dispatch inside retry, which repeats the handler when the
 * buffer has moved on since the last sync. A press sets up the gesture or scrollbar state that
 * later moves follow and the release ends. Pointer positions arrive in view coordinates; handlers
 * add the scroll offset, and for x also take off textX, before looking up text.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/diffside.h"
#include "vexo/ui/editor/edit_internal.h"

// The editor's input layer. Sections: entry and retry; keys; pointer presses; movement and
// the wheel; scrollbars; the gutter; folds.

namespace vexo::editor {

namespace {

// Attempts made without holding the buffer's lock; after these, one more runs under it.
constexpr int kAttempts = 4;

// Editing commands a read-only editor leaves to others.
bool editsText(Command c) {
  // Depends on the order of the Command enumerators: moving a command into or out of these two
  // runs changes what a read-only editor accepts from the keyboard. Copy must stay outside them.
  return (c >= CmdUndo && c <= CmdCut) || (c >= CmdPaste && c <= CmdTrimTrailingWhitespace) ||
         c == CmdRevertHunk;
}

// Names must match exactly; an unknown one gives CmdNone, and dispatch then leaves the event
// unconsumed.
Command editCommand(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Command>, 8> table{{
      {"copy", CmdCopy},
      {"cut", CmdCut},
      {"paste", CmdPaste},
      {"pasteAndMatchStyle", CmdPaste},
      {"selectAll", CmdSelectAll},
      {"undo", CmdUndo},
      {"redo", CmdRedo},
      {"delete", CmdBackspace},
  }};
  for (const auto& [n, c] : table) {
    if (n == name) return c;
  }
  return CmdNone;
}

}  // namespace

// --- Entry and retry ----------------------------------------------------------------------

bool editor::input(const ui::InputEvent& ev) {
  // The second stroke of a chord skips the host, which could otherwise consume it and leave the
  // chord pending.
  bool chordWaits = chord && ev.Kind == ui::InputKeyDown;
  if (!chordWaits && o.onInput && o.onInput(ev)) return true;
  return offer([&] { return dispatch(ev); });
}

// Way in for edits that are not input events, such as the input method's, with the same retrying.
bool editor::offer(const std::function<bool()>& fn) { return retry(fn); }

// Runs fn against a freshly synced view and returns the first result that did not go stale. As fn
// can run up to five times, it must read its offsets from the view on each run and not carry them
// over.
bool editor::retry(const std::function<bool()>& fn) {
  for (int i = 0; i < kAttempts; i++) {
    sync();
    stale = false;
    bool out = fn();
    if (!stale) return out;
  }
  // Another writer moved the Buffer between catching up and editing every time. Typed text
  // must not be lost: catch up and edit under one hold of the Buffer's lock, which other
  // writers then wait for.
  if (!view.buf) return false;
  std::lock_guard hold(view.buf->mutex());
  heldRetries++;
  sync();
  stale = false;
  return fn();
}

bool editor::dispatch(const ui::InputEvent& ev) {
  // Events without a time leave the last known one in place.
  if (ev.Time != base::Clock::Time{}) frameNow = ev.Time;
  switch (ev.Kind) {
    case ui::InputKeyDown:
      return key(ev);
    case ui::InputText:
      if (o.readOnly) return false;
      insert(ev.Text);
      return true;
    case ui::InputCommand: {
      Command c = editCommand(ev.Text);
      if (c == CmdNone) return false;
      run(c);
      return true;
    }
    case ui::InputPointerDown:
      return pointerDown(ev);
    case ui::InputPointerUp: {
      // A release is consumed only if a press started a gesture or a scrollbar drag.
      bool was = gesture.active || scrollbar.active;
      if (!was) return false;
      gesture.active = false;
      scrollbar.active = false;
      endGroup();
      return true;
    }
    case ui::InputPointerMove:
      return pointerMove(ev);
    case ui::InputScroll:
      return wheel(ev);
    default:
      return false;
  }
}

// --- Keys ---------------------------------------------------------------------------------

bool editor::key(const ui::InputEvent& ev) {
  static const std::vector<Binding> defaults = DefaultBindings();
  // Taking the chord out at once means that any second stroke ends it, whether it matches or not.
  std::optional<Binding> pending = std::exchange(chord, std::nullopt);
  keymap km{&o.bindings, &defaults};
  auto [b, prefix] = km.lookup(pending ? &*pending : nullptr, ev.Mods, ev.Key);
  // The second stroke is swallowed even when nothing matches, so it does not act as a key of its
  // own.
  if (pending) {
    if (b && b->Command != CmdNone) run(b->Command);
    return true;
  }
  if (!b) {
    if (!prefix) return false;
    // The stroke only begins a longer binding: remember it and wait for the next key.
    chord = Binding{.Mods = ev.Mods, .Key = ev.Key};
    return true;
  }
  Command c = b->Command;
  // An unconsumed key stays available to others. Since host bindings are found before the
  // defaults, binding a key to CmdNone releases it.
  if (c == CmdNone || (o.readOnly && editsText(c))) return false;
  bool done = run(c);
  // These commands pass the key on when they had nothing to do; all others consume it regardless.
  if (c == CmdCancel || c == CmdTab || c == CmdBacktab || c == CmdGoToDefinition) return done;
  return true;
}

// --- Pointer presses ----------------------------------------------------------------------

pointerRegion editor::regionAt(float x, float y) {
  // The scrollbars are tested first, so they win where their 10-pixel strips overlap the gutter or
  // the text.
  auto [v, h] = scrollbars();
  if (v && x >= r.W - 10) return regionVBar;
  if (h && hbarY <= y && y < hbarY + 10) return regionHBar;
  if (x < gutterW) return regionGutter;
  return regionText;
}

// Offers the press to its possible takers in a fixed order: gutter or scrollbar, decoration block,
// fold marker and last the text. Only a press on text starts a new gesture here.
bool editor::pointerDown(const ui::InputEvent& ev) {
  pointer = {ev.X, ev.Y};
  pointerIn = true;
  region = regionAt(ev.X, ev.Y);
  closeHover();
  if (ev.Button != 0 && ev.Button != 1) return false;
  float cx = ev.X - textX + scrollX;
  double cy = ev.Y + scrollY;
  if (ev.Button == 1) {
    int64_t f = offsetAt(cx, cy);
    // Both ends count as inside, so a secondary click at the edge of a selection keeps it. The
    // event is never consumed.
    bool inside = std::any_of(sels.begin(), sels.end(),
                              [f](const sel& s) { return s.start() <= f && f <= s.end(); });
    if (!inside) setSels({{f, f, -1, nextID++}}, revealNone);
    return false;
  }
  if (region == regionGutter) return gutterPress(ev);
  if (region == regionVBar || region == regionHBar) return scrollbarPress(region == regionHBar, ev);
  if (o.decor) {
    if (auto [b, rc] = blockAt(cy); b && o.decor->blockInput(*this, b, ev, rc)) return true;
  }
  if (auto [line, hit] = foldPlaceholderAt(cx, static_cast<float>(cy)); hit) {
    toggleFoldLine(line);
    return true;
  }
  int64_t f = offsetAt(cx, cy);
  // Typing after the click must not join the undo step of the typing before it.
  endGroup();
  wholeWord = false;
  gesture = {};
  gesture.active = true;
  gesture.origin = {f, f, -1, nextID++};
  bool alt = ev.Mods & platform::ModAlt, shift = ev.Mods & platform::ModShift;
  if (alt && shift && ev.Clicks == 1) {
    // Modes: 1 extends by words, 2 by lines and 3 selects a column. The corner is kept in content
    // coordinates, so it stays on its text while the view scrolls.
    gesture.mode = 3;
    gesture.colStart = {cx, static_cast<float>(cy)};
    columnSelect(cx, static_cast<float>(cy));
    return true;
  }
  // The modifiers must match exactly: with Shift held as well, this is an ordinary click.
  if (ev.Mods == kPrimaryModifier && o.onDefinition && ev.Clicks == 1) {
    // Without an active gesture, moving the pointer before the release selects nothing.
    gesture.active = false;
    setSels({{f, f, -1, nextID++}}, revealNone);
    o.onDefinition(f);
    return true;
  }
  if (alt) {
    gesture.add = true;
    gesture.others = sels;
    // A caret is taken away only while another remains, because the editor needs at least one
    // cursor.
    if (ev.Clicks == 1 && sels.size() > 1) {
      auto it = std::find_if(sels.begin(), sels.end(),
                             [f](const sel& s) { return s.empty() && s.head == f; });
      if (it != sels.end()) {
        sels.erase(it);
        gesture.active = false;
        return true;
      }
    }
  } else if (shift && ev.Clicks == 1) {
    const sel p = primary();
    // The origin collapses to the old anchor, so a following drag extends from there. With 22–32
    // selected, a Shift+click at 5 gives anchor 22 and head 5.
    gesture.origin = {p.anchor, p.anchor, -1, p.id};
    setSels({{p.anchor, f, -1, p.id}}, revealNone);
    return true;
  }
  const rope::Text& t = view.text;
  if (ev.Clicks == 2) {
    gesture.mode = 1;
    auto [ws, we] = wordAt(t, f, wordChars());
    gesture.origin.anchor = ws;
    gesture.origin.head = we;
  } else if (ev.Clicks >= 3) {
    gesture.mode = 2;
    int64_t line = t.LineOf(f);
    gesture.origin.anchor = t.LineStart(line);
    // A line is selected with its line break; the last line has none and ends with the text.
    gesture.origin.head = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
  }
  extendGesture(f);
  return true;
}

// --- Movement and the wheel ---------------------------------------------------------------

bool editor::pointerMove(const ui::InputEvent& ev) {
  pointer = {ev.X, ev.Y};
  pointerIn = ev.X >= 0 && ev.Y >= 0 && ev.X < r.W && ev.Y < viewH;
  if (scrollbar.active) {
    dragScrollbar(ev);
    return true;
  }
  if (gesture.active && ev.Button == 0) {
    followPointer(ev.X, ev.Y);
    return true;
  }
  pointerRegion at = regionAt(ev.X, ev.Y);
  bool changed = at != region;
  region = at;
  // The line is tracked only in the gutter or with decorations; elsewhere -1 keeps moves between
  // lines from counting as a change.
  int64_t line = at == regionGutter || o.decor ? view.heights.lineAt(ev.Y + scrollY) : -1;
  changed |= line != hoverLine;
  hoverLine = line;
  // hoverRest can set or clear the hide time, so its state before the call is kept for the
  // comparison below.
  bool planned = hover.hideAt != base::Clock::Time{};
  hoverRest(ev.X, ev.Y);
  // A rest or a hide needs a frame to be timed from.
  return changed || hover.pending || (hover.hideAt != base::Clock::Time{}) != planned;
}

bool editor::wheel(const ui::InputEvent& ev) {
  closeHover();
  bool changed = false;
  if (ev.DY != 0 && !o.fitContent) {
    double was = scrollY;
    setScrollShared(scrollY + ev.DY);
    // Comparing positions leaves the event unconsumed when the view is already at its limit and
    // did not move.
    changed |= scrollY != was;
  }
  if (ev.DX != 0 && !wrapOn()) {
    float was = scrollX;
    setScrollX(scrollX + ev.DX);
    changed |= scrollX != was;
  }
  // The content moved under a resting pointer, so the selection has to be worked out again at the
  // same spot.
  if (changed && gesture.active) followPointer(pointer.X, pointer.Y);
  return changed;
}

// --- Scrollbars ---------------------------------------------------------------------------

bool editor::scrollbarPress(bool horizontal, const ui::InputEvent& ev) {
  auto [start, length] = bar(horizontal).Thumb();
  float pos = horizontal ? ev.X : ev.Y;
  scrollbar = {.active = true, .horizontal = horizontal, .grab = 0};
  if (start <= pos && pos <= start + length) {
    scrollbar.grab = pos - start;
  } else {
    // A press on the track grabs the thumb by its middle and moves it there at once: a 40-pixel
    // thumb pressed at 250 would start at 230.
    scrollbar.grab = length / 2;
    dragScrollbar(ev);
  }
  return true;
}

void editor::dragScrollbar(const ui::InputEvent& ev) {
  ui::Scrollbar b = bar(scrollbar.horizontal);
  if (scrollbar.horizontal) {
    // Taking off the grab distance turns the pointer's position into the thumb's start, which
    // OffsetAt maps to a scroll offset.
    setScrollX(b.OffsetAt(ev.X - scrollbar.grab));
  } else {
    setScrollShared(b.OffsetAt(ev.Y - scrollbar.grab));
  }
}

// Finds the block at content height cy and its rectangle in view coordinates, or null between
// blocks. The binary search needs the blocks sorted by line, and the returned pointer is valid
// only until that list changes.
std::pair<const block*, ui::Rect> editor::blockAt(double cy) {
  int64_t line = view.heights.lineAt(cy);
  const std::vector<block>& all = view.heights.blocks;
  auto byLine = [](const block& b, int64_t l) { return b.line < l; };
  auto it = std::lower_bound(all.begin(), all.end(), line, byLine);
  // The line's own blocks, then the sticky ones of the hidden lines right after it.
  for (int64_t n = line; it != all.end() && (n == line || (it->line == n && view.heights.isHidden(n)));) {
    lineGeometry g = view.heights.geometry(n);
    double above = g.top, below = g.textBottom;
    for (; it != all.end() && it->line == n; ++it) {
      // Skipped blocks add nothing to the running position, as they take up no height.
      if (g.hidden && !it->sticky) continue;
      // Blocks above and below the text stack separately. With textBottom at 100, two lower blocks
      // of heights 20 and 30 cover 100 to 120 and 120 to 150.
      double& y = it->below ? below : above;
      if (cy >= y && cy < y + it->height) return {&*it, {0, static_cast<float>(y - scrollY), r.W, it->height}};
      y += it->height;
    }
    if (it == all.end()) break;
    n = it->line;
  }
  return {nullptr, {}};
}

// --- The gutter ---------------------------------------------------------------------------

bool editor::gutterPress(const ui::InputEvent& ev) {
  double cy = ev.Y + scrollY;
  int64_t line = view.heights.lineAt(cy);
  lineGeometry g = view.heights.geometry(line);
  // Beside the line's blocks, not its text: the press belongs to a block or to nobody.
  if (cy < g.textTop || cy >= g.textBottom) {
    if (!o.decor) return false;
    auto [b, rc] = blockAt(cy);
    return b && o.decor->blockInput(*this, b, ev, rc);
  }
  // A null block tells the decorations that the press is on the line's own gutter cell.
  if (o.decor && o.decor->blockInput(*this, nullptr, ev,
                                     {0, static_cast<float>(g.textTop - scrollY), gutterW, view.lineHeight})) {
    return true;
  }
  bool foldsAt = startsFold(line);
  // Only the right edge of the gutter folds: at a line height of 30 that is its last 28 pixels.
  if (o.folding && !o.decor && ev.X >= gutterW - 0.8f * view.lineHeight - 4 &&
      (foldsAt || foldable(line))) {
    toggleFoldLine(line);
    return true;
  }
  if (o.onGutterClick) {
    o.onGutterClick(line);
    return true;
  }
  const rope::Text& t = view.text;
  // No one else took the press, so it starts a selection by whole lines that a drag can extend.
  gesture = {};
  gesture.active = true;
  gesture.mode = 2;
  gesture.origin.anchor = t.LineStart(line);
  gesture.origin.head = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
  gesture.origin.id = nextID++;
  if (ev.Mods & platform::ModShift) {
    int64_t a = primary().anchor;
    // With Shift the lines are added from the primary selection's anchor, so the origin collapses
    // to it.
    gesture.origin.anchor = gesture.origin.head = a;
  }
  extendGesture(t.LineStart(line));
  return true;
}

// --- Folds --------------------------------------------------------------------------------

std::pair<int64_t, bool> editor::foldPlaceholderAt(float cx, float cy) {
  int64_t line = view.heights.lineAt(cy);
  if (!startsFold(line)) {
    return {line, false};
  }
  lineLayout& l = view.line(line);
  // The marker follows the last wrapped row, so all rows must be laid out before back is read.
  view.allRows(l);
  const rowLayout& last = l.rows.back();
  float e = last.indent + last.width;
  double top = view.heights.geometry(line).textTop;
  // The marker starts 4 pixels after the text and is three characters plus 8 pixels wide: for text
  // ending at 100 with 10-pixel characters it spans 104 to 142.
  bool hit = cy >= top + static_cast<double>(l.rows.size() - 1) * view.lineHeight && cx >= e + 4 &&
             cx <= e + 4 + 3 * view.charWidth + 8;
  return {line, hit};
}


}  // namespace vexo::editor

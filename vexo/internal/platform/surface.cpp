/*
 * Holds the lookups that turn scan codes, cursor codes and edit command names into the types of
 * the header, plus the hit test for web views and the click counter. The lookups are stateless and
 * answer unknown input with a fallback, not an error. Only the click counter keeps state, from one
 * press to the next.
 */
#include "vexo/internal/platform/surface.h"

#include <array>
#include <cmath>

namespace vexo::platform {

// Compares the whole name, case included. A command added to EditCommand must also join this list
// to be recognised.
bool IsEditCommand(std::string_view name) {
  for (const auto* c : {&EditCommand::Undo, &EditCommand::Redo, &EditCommand::Cut,
                        &EditCommand::Copy, &EditCommand::Paste, &EditCommand::PasteAndMatchStyle,
                        &EditCommand::Delete, &EditCommand::SelectAll}) {
    if (c->str() == name) return true;
  }
  return false;
}

Key KeyForScancode(uint32_t sc) {
  // The digit row starts with 1, so code 2 gives digit 1 and code 10 gives digit 9; 0 comes last,
  // at 11, and is left to the switch.
  if (sc >= 2 && sc <= 10) return KeyDigit(static_cast<int>(sc) - 1);
  static constexpr std::array<std::pair<uint32_t, char>, 26> letters = {{
      {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'},
      {24, 'O'}, {25, 'P'}, {30, 'A'}, {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'},
      {36, 'J'}, {37, 'K'}, {38, 'L'}, {44, 'Z'}, {45, 'X'}, {46, 'C'}, {47, 'V'}, {48, 'B'},
      {49, 'N'}, {50, 'M'},
  }};
  for (const auto& [code, c] : letters) {
    if (code == sc) return KeyLetter(c);
  }
  switch (sc) {
    case 11: return Key::Digit0;
    case 12: return Key::Minus;
    case 13: return Key::Equals;
    case 26: return Key::LeftBracket;
    case 27: return Key::RightBracket;
    case 39: return Key::Semicolon;
    case 40: return Key::Apostrophe;
    case 41: return Key::Grave;
    case 43: return Key::Backslash;
    case 51: return Key::Comma;
    case 52: return Key::Period;
    case 53: return Key::Slash;
    default: return Key::None;
  }
}

Key KeyByPosition(Key key, Key physical, Modifiers mods) {
  // Shift alone does not count, so a key the layout leaves unnamed stays None unless a shortcut
  // modifier is held.
  if (key == Key::None && (mods & (ModCtrl | ModAlt | ModSuper)) != 0) return physical;
  return key;
}

SystemCursor CursorShape(Cursor c) {
  switch (c) {
    case 0: return SystemCursor::Arrow;
    case 1: case 10: return SystemCursor::Hand;
    case 2: case 18: return SystemCursor::IBeam;
    case 3: case 11: return SystemCursor::SizeAll;
    case 4: case 13: case 15: case 16: return SystemCursor::SizeWE;
    case 5: case 12: case 14: case 17: return SystemCursor::SizeNS;
    case 6: return SystemCursor::SizeNWSE;
    case 7: return SystemCursor::SizeNESW;
    case 8: return SystemCursor::No;
    case 9: return SystemCursor::Cross;
    case 22: return SystemCursor::None;
    // Unlisted codes show the arrow; only 22 yields None.
    default: return SystemCursor::Arrow;
  }
}

bool Ranged(AccessRole role) { return role == 7 || role == 8 || role == 34 || role == 35; }

// Frame plays no part here: only the clip and the covers decide.
bool WebViewPlacement::At(double x, double y) const {
  if (!Clip.Contains(x, y)) return false;
  for (const auto& c : Covers) {
    if (c.Contains(x, y)) return false;
  }
  return true;
}

int64_t ClickCounter::Press(int64_t button, double x, double y, uint32_t ms,
                            const DoubleClick& dc) {
  // A negative time would turn into a huge unsigned limit and join presses however far apart, so
  // it counts as 0.
  auto limit = static_cast<uint64_t>(std::max<int64_t>(0, dc.Time.count()));
  // The unsigned difference stays right when the clock wraps. The count check keeps the first
  // press from matching the zeroed fields.
  if (count_ > 0 && button == button_ && static_cast<uint32_t>(ms - ms_) <= limit &&
      std::abs(x - x_) <= dc.DX && std::abs(y - y_) <= dc.DY) {
    ++count_;
  } else {
    count_ = 1;
  }
  // Stored on every press, so the next one is measured against this one and not against the start
  // of the series.
  ms_ = ms;
  x_ = x;
  y_ = y;
  button_ = button;
  return count_;
}

}  // namespace vexo::platform

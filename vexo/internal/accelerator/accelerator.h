// Keyboard accelerators of menu items and hotkeys ("CmdOrCtrl+N", "F11", "Alt+Shift+Left"),
// parsed into modifier bits and one canonical key name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexo/base/error.h"

namespace vexo::accelerator {

// Accelerator modifiers, in their own bit order: never mix them with the UI's key modifiers
// (Shift 1, Ctrl 2, Alt 4, Super 8) without converting.
using Modifiers = uint8_t;
inline constexpr Modifiers Meta = 1;  // the Windows key here, Command on Apple systems
inline constexpr Modifiers Ctrl = 2;
inline constexpr Modifiers Alt = 4;
inline constexpr Modifiers Shift = 8;

struct Accelerator {
  accelerator::Modifiers Modifiers = 0;
  // A lower-case character, a named key ("Enter", "PageUp", "MediaStop"), "F1" … "F24" or
  // "Num0" … "Num9".
  std::string Key;

  bool Has(accelerator::Modifiers m) const { return (Modifiers & m) != 0; }
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses text; platform is the system's name ("windows", "darwin"), which decides only what
// "CmdOrCtrl" means.
base::Result<Accelerator> Parse(std::string_view text, std::string_view platform);

}  // namespace vexo::accelerator

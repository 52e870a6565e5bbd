// Raw input as an element's handler receives it (Element::HandleInput): one record per event,
// with the pointer in the receiving element's own coordinates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vexo/base/clock.h"
#include "vexo/internal/platform/surface.h"

namespace vexo::ui {

using InputKind = uint8_t;
inline constexpr InputKind InputKeyDown = 1, InputKeyUp = 2, InputText = 3,
                           InputComposition = 4, InputCommand = 5, InputPointerDown = 6,
                           InputPointerUp = 7, InputPointerMove = 8, InputScroll = 9,
                           InputSetSelection = 10, InputZoom = 11;

struct InputEvent {
  InputKind Kind = 0;
  platform::Key Key = platform::Key::None;
  platform::Key PhysicalKey = platform::Key::None;
  platform::Modifiers Mods = 0;
  bool Repeat = false;
  std::string Text;
  int64_t Caret = 0;
  float X = 0, Y = 0;      // the pointer, local
  int64_t Button = -1;     // 0 primary, 1 secondary, 2 middle, -1 none
  int64_t Clicks = 0;
  float DX = 0, DY = 0;
  bool Precise = false, Momentum = false;
  float Scale = 0;
  int64_t Start = 0, End = 0;
  base::Clock::Time Time{};  // the engine clock when delivered
};

// A handler takes an event by returning true.
using InputHandler = std::function<bool(const InputEvent&)>;

}  // namespace vexo::ui

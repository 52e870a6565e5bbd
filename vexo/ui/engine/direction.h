// The window's base direction as the process forces it: VEXO_DIRECTION, read once, goes ahead
// of what the host says, in windows, offscreen hosts and the tester alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexo::ui::detail {

inline constexpr uint8_t forcedLeftToRight = 1, forcedRightToLeft = 2;

// Exactly "ltr" or "rtl" forces that direction (0 otherwise: nothing forced).
uint8_t directionFrom(const std::optional<std::string>& value);
// The process's forced direction, read from the environment on first use; tests set it.
uint8_t& forcedDirection();

}  // namespace vexo::ui::detail

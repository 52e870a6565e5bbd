// Colours written as short CSS-like strings: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// "rgb(…)", "rgba(…)", "transparent", and "light-dark(a, b)" for backgrounds.
#pragma once

#include <cstdint>
#include <string_view>

#include "vexo/base/error.h"
#include "vexo/internal/platform/geometry.h"

namespace vexo::platform {

base::Result<Color> ParseColor(std::string_view text);

struct LightDark {
  Color Light;
  Color Dark;
};

// One colour for both appearances, or a light-dark pair.
base::Result<LightDark> ParseBackground(std::string_view text);

// One number of the functional form: 0 … 255, a percentage, or with alpha a fraction 0 … 1.
base::Result<uint8_t> ColorComponent(std::string_view text, bool alpha);

}  // namespace vexo::platform

// Styled controls built on the element constructors.
#pragma once

#include <string>
#include <string_view>

#include "vexo/ui/element.h"

namespace vexo::ui {

// A link: accent-coloured text, underlined while hovered; a click opens the address when it is
// an http, https or mailto address, and refuses (with a log line) anything else.
Element Link(Context& c, std::string_view text, std::string url);

// Whether a link may open the address: its scheme is http, https or mailto, in any case.
bool LinkOpens(std::string_view url);

}  // namespace vexo::ui

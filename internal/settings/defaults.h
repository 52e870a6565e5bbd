// The Defaults page of the settings window: how new notes, pens, highlights, erasers, PDF cards,
// Markdown cards and notebooks start. Every control stores its preference and saves at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ink/presets.h"
#include "vexo/ui/element.h"

namespace plenith::settings {

// A row of round colour swatches keyed prefix-name; the current name carries an accent ring.
void settingsColors(vexo::ui::Context& c, std::string_view prefix,
                    const std::vector<std::string>& names, std::string_view current,
                    const std::function<vexo::ui::Color(std::string_view)>& display,
                    const std::function<void(const std::string&)>& choose);

// The default pen width slider.
void settingsWidths(vexo::ui::Context& c, const vexo::ui::Theme& t, const ink::penPrefs& pr);

// The page; "Edit Preset Colors" opens editor, which the window then shows in its place.
void settingsDefaults(vexo::ui::Context& c, const vexo::ui::Theme& t, ink::paletteEditor& editor,
                      const ink::penPrefs& pr);

}  // namespace plenith::settings

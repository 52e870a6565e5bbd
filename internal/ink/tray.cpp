#include "internal/ink/tray.h"

#include "internal/chrome/chrome.h"
#include "internal/ink/color.h"
#include "internal/locale/locale.h"
#include "vexo/ui/api.h"

namespace plenith::ink {

namespace ui = vexo::ui;
using locale::tr;

void penTrayState::newColor(std::string_view text, ui::Color fallback) {
  editColor.clear();
  editPreset = -1;
  const auto [parsed, hex] = parsePenColor(text);
  if (hex) {
    color = parsed;
  } else {
    color = fallback.SRGB();
    color.A = 255;
  }
}

std::string normalizePenToolbarPosition(std::string_view preference) {
  if (preference == "left" || preference == "right" || preference == "bottom") {
    return std::string(preference);
  }
  return "top";
}

void stylePenPopover(ui::Context& c, const ui::Theme& t, ui::Element popover, ui::Element anchor,
                     bool vertical, std::string_view label, const penTrayPlace& place) {
  chrome::glass(popover.Padding(12).Gap(8).Radius(16), t).Border(1, t.Border).Label(tr(c, label));
  if (vertical) {
    if (place.position == "right") {
      popover.AttachTo(anchor, ui::AnchorLeft, ui::AnchorRight).Margin(0, 12, 0, 0);
    } else {
      popover.AttachTo(anchor, ui::AnchorRight, ui::AnchorLeft).Margin(0, 0, 0, 12);
    }
    return;
  }
  const ui::Rect a = anchor.Bounds();
  if (place.position == "bottom" || a.Y > place.VH / 2) {
    popover.AttachTo(anchor, ui::AnchorTop, ui::AnchorBottom).Margin(0, 0, 12, 0);
  } else {
    popover.AttachTo(anchor, ui::AnchorBottom, ui::AnchorTop).Margin(12, 0, 0, 0);
  }
}

}  // namespace plenith::ink

// Floating surfaces over the window's overlay layer: a popover hung below an anchor element and
// a modal dialog over a backdrop. Neither paints; the caller styles the panel (and the dialog's
// backdrop) through the handles it gets. Overlay itself is declared in api.h.
#pragma once

#include <functional>

#include "vexo/ui/element.h"

namespace vexo::ui {

// While open is true: a panel whose top-start corner sits on the anchor's bottom-start corner,
// built by build. Escape or a press outside the panel and its anchor sets open to false and
// makes the panel's Dismissed true for that frame. The panel, or the zero Element when closed.
Element PopoverBase(Context& c, Element anchor, bool& open,
                    const std::function<void(Element panel)>& build);
// While open is true: a modal backdrop over the window with the panel centred in it. A click on
// the backdrop or Escape sets open to false (Dismissed on the panel). The panel, or the zero
// Element when closed.
Element DialogBase(Context& c, bool& open,
                   const std::function<void(Element backdrop, Element panel)>& build);

namespace detail {
// The popover body; with a backdrop a press outside lands on the backdrop, which dismisses.
Element popover(Context& c, Element anchor, bool& open, bool backdrop,
                const std::function<void(Element panel)>& build);
}  // namespace detail

}  // namespace vexo::ui

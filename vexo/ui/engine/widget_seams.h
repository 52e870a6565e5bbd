// Private to the package: the widgets' seams in the engine's passes (tooltips, toasts, menus
// and forms).
#pragma once

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// Tooltips (tooltip.cpp): the request of Element::Tooltip for a text that is not empty.
void requestTooltip(node& n, const std::string& text);
// Toasts (toast.cpp): built once per pass after the view; a replaced toast's time starts
// again.
void buildToasts(engine& e);
void restartToast(engine& e, uint64_t key);
// Menus (menu.cpp): the menu side of the input layer, the end of a pass (drops requests and
// choices no owner took) and the end of a frame (hands the collected menu to the host).
menuKeys& menuLayer();
void resolveMenu(engine& e);
void showMenu(engine& e);

// Forms (form.cpp): Description and Error of an element, on a form field a line under its
// control too; and what a calendar keeps in its state: browsing asked for in this build
// (Browse) and in the previous one, and its cursor and chosen dates, made zero on first use
// (none without state).
void fieldText(node& n, const std::string& text, bool error);
struct calendarSettings {
  bool now = false, shown = false;
  Time cursor{}, date{};
};
calendarSettings* calendarOf(node& n);

}  // namespace vexo::ui::detail

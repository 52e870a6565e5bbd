// Private to the widgets: what forms, form fields and toolbars keep on their nodes for one
// build pass (form.cpp, toolbar.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

struct layouter;

// A form container: the label nodes of its fields in order, sized once per build.
struct formBuild {
  std::vector<node*> labels;
  bool aligned = false;
};

// A form field: its label, the column under it that holds the control and its texts, the
// control, and the errors given to it.
struct fieldParts {
  node* label = nullptr;
  node* content = nullptr;
  node* control = nullptr;
  std::vector<std::string> errors;
};

// One control that a toolbar's layout took out, for the overflow button's menu.
struct toolbarItem {
  uint64_t id = 0;
  std::string label;
  bool toggle = false, checked = false, menu = false, disabled = false, startsGroup = false;
};
struct toolbarList {
  std::vector<toolbarItem> items;
};


// The pointer over an element as the painter sees it: input may have moved since the build
// (widgets_controls.cpp).
bool pressedNow(const node& n);
bool hoveredNow(const node& n);

// Once per build of a calendar, before Browse can be chained on it: what was asked for in the
// previous build becomes shown, and this build asks afresh.
void shiftCalendar(node& n);

// Brings back what a toolbar's layout took out, and returns its overflow button (none
// without children).
node* restoreToolbar(node* n);
// Appends the entries an overflowed child contributes.
void appendToolbarItems(std::vector<toolbarItem>& list, const node* n);

// The element whose tooltip shows in this pass (0 for none), computed once per pass
// (tooltip.cpp).
uint64_t showTooltip(engine& e);

}  // namespace vexo::ui::detail

// Private to the package: what forms, form fields and toolbars keep on their nodes for one
// build pass, and the layout steps that read it (form.cpp, baseline.cpp, toolbar.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "vexo/ui/internal.h"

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

// Gives every label of the form the width of the widest shown one; once per build.
void alignLabels(layouter& l, node* form);
// Description and Error of an element: on a form field, a line under its control too.
void fieldText(node& n, const std::string& text, bool error);

// The style function of a text field's frame: the border shows an invalid control, else its
// focus, else the frame's hover.
std::function<void(node&)> inputBorder(const Theme& th, node* control);

// The pointer over an element as the painter sees it: input may have moved since the build
// (widgets_controls.cpp).
bool pressedNow(const node& n);
bool hoveredNow(const node& n);

// What a calendar keeps in its state: browsing asked for in this build (Browse) and in the
// previous one, and its cursor and chosen dates.
struct calendarSettings {
  bool now = false, shown = false;
  Time cursor{}, date{};
};
// The calendar's settings, made zero on first use; none without state.
calendarSettings* calendarOf(node& n);
// Once per build of a calendar, before Browse can be chained on it: what was asked for in the
// previous build becomes shown, and this build asks afresh.
void shiftCalendar(node& n);

// Puts the anchor lines of a baseline row's children on the lowest of them.
void alignBaselines(node* n);
// The first baseline of a node from its top, when it has one.
std::pair<bool, float> firstBaseline(const node* n);

// Takes the items that do not fit in the width out of the toolbar and lists them; restores
// what the previous layout took out first.
void layoutToolbar(layouter& l, node* n, float width);
// Brings back what a toolbar's layout took out, and returns its overflow button (none
// without children).
node* restoreToolbar(node* n);
// Appends the entries an overflowed child contributes.
void appendToolbarItems(std::vector<toolbarItem>& list, const node* n);

}  // namespace vexo::ui::detail

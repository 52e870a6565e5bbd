/*
 * Answers UI Automation queries from a single accessibility node, keeping no state between calls.
 * The role number indexes a fixed table for the control type, and together with the node's state
 * and action bits it decides which interface slots the element offers. Pattern identifiers map to
 * those same slots, so a pattern request can be resolved to a slot and then tested for support.
 * Property gathers the table, the state bits and the numeric fields into one variant, where the
 * empty alternative means the node has no answer.
 */
#include "vexo/internal/uia/model.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vexo::uia {

namespace {

using namespace platform;

// An empty Localized means the role adds no wording of its own. The views point at string
// literals, so they stay valid for the whole run.
struct RoleInfo {
  int32_t ControlType;
  std::string_view Localized;
};

// Indexed by role.
constexpr std::array<RoleInfo, 44> kRoles = {{
    {50026, ""},              // 0 group
    {50020, ""},              // 1 text
    {50000, ""},              // 2 button
    {50005, ""},              // 3 link
    {50002, ""},              // 4 check box
    {50013, ""},              // 5 radio button
    {50000, "toggle switch"},  // 6
    {50015, ""},              // 7 slider
    {50012, ""},              // 8 progress bar
    {50004, ""},              // 9 text field
    {50006, ""},              // 10 image
    {50008, ""},              // 11 list
    {50033, ""},              // 12 pane
    {50033, "dialog"},        // 13
    {50033, "popup"},         // 14
    {50022, ""},              // 15 tooltip
    {50003, ""},              // 16 combo box
    {50018, ""},              // 17 tab list
    {50019, ""},              // 18 tab
    {50038, ""},              // 19 separator
    {50017, ""},              // 20 status
    {50036, ""},              // 21 table
    {50029, ""},              // 22 row
    {50025, ""},              // 23 custom
    {50035, ""},              // 24 column header
    {50023, ""},              // 25 tree
    {50024, ""},              // 26 tree item
    {50007, ""},              // 27 list item
    {50000, "menu button"},   // 28
    {50021, ""},              // 29 toolbar
    {50026, "radio group"},   // 30
    {50000, ""},              // 31 toggle button
    {50003, ""},              // 32 search field
    {50000, ""},              // 33 disclosure
    {50012, ""},              // 34 meter
    {50016, ""},              // 35 spinner
    {50000, ""},              // 36 colour well
    {50033, "alert dialog"},  // 37
    {50009, ""},              // 38 menu
    {50010, ""},              // 39 menu bar
    {50011, ""},              // 40 menu item
    {50011, ""},              // 41 checkable menu item
    {50011, ""},              // 42 radio menu item
    {50020, "heading"},       // 43
}};

bool has(const AccessNode& n, AccessStates bit) { return (n.States & bit) != 0; }

bool oneOf(AccessRole r, std::initializer_list<AccessRole> roles) {
  return std::find(roles.begin(), roles.end(), r) != roles.end();
}

// Turns an empty string into the empty Value, so that a missing label or description reads as no
// answer instead of as a blank string.
Value nonEmpty(const std::string& s) {
  if (s.empty()) return {};
  return s;
}

// Counts and levels start at 1, so 0 and negative numbers mean unset and give the empty Value.
// Larger ones are capped at INT32_MAX before the cast, which would otherwise wrap.
Value positive(int64_t v) {
  if (v < 1) return {};
  return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
}

}  // namespace

// The alternative is compared first, so int32 1 never equals bool true. Comparing doubles by bits
// makes a NaN equal to an identical NaN, which == would deny, and keeps 0.0 apart from -0.0.
bool Same(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b));
  }
  return a == b;
}

// Role 1 makes the node plain text whose name is the announcement. Its live setting comes from the
// reserved ID, which Property tests, since role 1 alone has none.
AccessNode AnnouncementNode(std::string text) {
  AccessNode n;
  n.ID = kAnnouncementID;
  n.Parent = -1;
  n.Role = 1;
  n.Bounds = {0, 0, 1, 1};
  n.Label = std::move(text);
  return n;
}

int32_t ControlType(AccessRole role) { return role < kRoles.size() ? kRoles[role].ControlType : 0; }

std::string_view LocalizedControlType(AccessRole role) {
  return role < kRoles.size() ? kRoles[role].Localized : std::string_view{};
}

// The root is decided before the node is looked at, so its role, states and actions play no part.
// For other nodes a slot may depend on the role, on a state or action bit, or on both.
bool Supports(const AccessNode& n, Slot slot, bool root) {
  if (root) return slot == Slot::Simple || slot == Slot::Fragment || slot == Slot::FragmentRoot ||
                   slot == Slot::HwndOverride;
  const AccessRole r = n.Role;
  const bool selectable = has(n, AccessSelectable);
  switch (slot) {
    case Slot::Simple:
    case Slot::Fragment:
      return true;
    case Slot::FragmentRoot:
    case Slot::HwndOverride:
      return false;
    case Slot::Invoke:
      // The excluded roles act through another pattern: 4, 6 and 31 toggle, 5 and 18 are selection
      // items, and 16, 28 and 33 expand. Roles 41 and 42 are left in, so a checkable menu item
      // with the action offers both Invoke and Toggle.
      return (n.Actions & AccessInvoke) != 0 && !oneOf(r, {4, 5, 6, 16, 18, 28, 31, 33});
    case Slot::Toggle:
      return oneOf(r, {4, 6, 31, 41, 42});
    case Slot::SelectionItem:
      // Radio buttons, tabs and tree items are selection items regardless of state; rows and list
      // items only when the node carries the selectable bit.
      return oneOf(r, {5, 18, 26}) || (selectable && oneOf(r, {22, 27}));
    case Slot::RangeValue:
      return oneOf(r, {7, 8, 34, 35});
    case Slot::Value:
      return oneOf(r, {9, 16, 32, 36});
    case Slot::ExpandCollapse:
      return oneOf(r, {16, 26, 28, 32, 33});
    case Slot::Selection:
      return selectable && oneOf(r, {11, 21, 25});
    case Slot::ScrollItem:
      return (n.Actions & AccessScrollIntoView) != 0;
    case Slot::Text:
      // A password field keeps its Value slot but offers no Text slot.
      return r == 9 && !has(n, AccessPassword);
  }
  return false;
}

// Slots that are plain interfaces, such as Simple and FragmentRoot, have no pattern number and are
// never returned. A result says only which slot to ask about; Supports decides whether the node
// has it.
std::optional<Slot> PatternSlot(int32_t pattern) {
  switch (pattern) {
    case 10000: return Slot::Invoke;
    case 10001: return Slot::Selection;
    case 10002: return Slot::Value;
    case 10003: return Slot::RangeValue;
    case 10005: return Slot::ExpandCollapse;
    case 10010: return Slot::SelectionItem;
    case 10014: return Slot::Text;
    case 10015: return Slot::Toggle;
    case 10017: return Slot::ScrollItem;
    default: return std::nullopt;
  }
}

// Mixed is tested first, so a node with both the mixed and checked bits reports 2.
int32_t ToggleState(const AccessNode& n) {
  if (has(n, AccessMixed)) return 2;
  return has(n, AccessChecked) ? 1 : 0;
}

// Only a tree item (26) can be a leaf. An expanded one reports 1 even without the expandable bit,
// because that test comes first; a closed combo box reports 0.
int32_t ExpandCollapseState(const AccessNode& n) {
  if (has(n, AccessExpanded)) return 1;
  if (n.Role == 26 && !has(n, AccessExpandable)) return 3;
  return 0;
}

// Both NaN tests come before std::max, whose result depends on argument order when one side is
// NaN: with Now 5 and Min NaN it would return 5.
double RangeValue(const AccessNode& n) {
  if (std::isnan(n.Now) || std::isnan(n.Min)) return std::nan("");
  return std::max(n.Now, n.Min);
}

// Without a positive step, one hundredth of the range is used: 10 to 60 gives 0.5.
double SmallChange(const AccessNode& n) { return n.Step > 0 ? n.Step : (n.Max - n.Min) / 100; }

// A tenth of the range, but never less than the small change: over 10 to 60 that is 5, while a
// step of 7 raises it to 7.
double LargeChange(const AccessNode& n) { return std::max(SmallChange(n), (n.Max - n.Min) / 10); }

// State properties answer true or false for every node, while optional ones return the empty Value
// when the node has nothing to report. The caller passes focused in; it is not read from the node.
Value Property(const AccessNode& n, int32_t property, bool focused) {
  switch (property) {
    case id::ControlTypeProperty:
      return ControlType(n.Role);
    case id::LocalizedControlTypeProperty:
      if (auto s = LocalizedControlType(n.Role); !s.empty()) return std::string(s);
      return {};
    case id::NameProperty:
      return nonEmpty(n.Label);
    case id::HasKeyboardFocusProperty:
      return focused;
    case id::IsKeyboardFocusableProperty:
      return has(n, AccessFocusable);
    case id::IsEnabledProperty:
      return !has(n, AccessDisabled);
    case id::HelpTextProperty:
      // The placeholder hides the description here, but the description can still be read through
      // FullDescriptionProperty.
      return nonEmpty(n.Placeholder.empty() ? n.Description : n.Placeholder);
    case id::IsPasswordProperty:
      return has(n, AccessPassword);
    case id::IsOffscreenProperty:
      return has(n, AccessOffScreen);
    case id::OrientationProperty:
      // Orientation is reported for sliders (role 7) alone: 2 with the vertical bit, otherwise 1.
      if (n.Role != 7) return {};
      return int32_t{has(n, AccessVertical) ? 2 : 1};
    case id::FrameworkIdProperty:
      return std::string("Vexo");
    case id::ItemStatusProperty:
      if (has(n, AccessSortedAscending)) return std::string("ascending");
      if (has(n, AccessSortedDescending)) return std::string("descending");
      return {};
    case id::IsDataValidForFormProperty:
      return !has(n, AccessInvalid);
    case id::LiveSettingProperty:
      if (n.Role == 20 || n.ID == kAnnouncementID) return int32_t{1};
      return {};
    case id::PositionInSetProperty:
      return positive(n.PosInSet);
    case id::SizeOfSetProperty:
      return positive(n.SetSize);
    case id::LevelProperty:
      // A heading reports its level through HeadingLevelProperty instead, so the plain level stays
      // empty.
      if (n.Role == 43) return {};
      return positive(n.Level);
    case id::FullDescriptionProperty:
      return nonEmpty(n.Description);
    case id::HeadingLevelProperty:
      if (n.Role != 43 || n.Level < 1) return {};
      // Levels 1 to 9 map to 80051 to 80059, and deeper ones stay at 80059, so level 12 gives
      // 80059.
      return static_cast<int32_t>(80050 + std::min<int64_t>(n.Level, 9));
    case id::IsDialogProperty:
      return n.Role == 13 || n.Role == 37;
    default:
      return {};
  }
}

// The casts through uint32_t keep exactly 32 bits of each half, so no part of the ID is lost. The
// announcement ID, all ones, becomes {3, -1, -1}.
std::array<int32_t, 3> RuntimeID(uint64_t id) {
  return {3, static_cast<int32_t>(static_cast<uint32_t>(id)),
          static_cast<int32_t>(static_cast<uint32_t>(id >> 32))};
}

}  // namespace vexo::uia

// What a UI Automation element answers from its accessibility node: the control type of each
// role, which control patterns a node supports, the values derived from its states, and its
// property values. Portable: the Windows provider turns these answers into VARIANTs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vexo/internal/platform/surface.h"

namespace vexo::uia {

using platform::AccessNode;
using platform::AccessRole;

// An interface slot of an element; the index of its interface record.
enum class Slot : uint8_t {
  Simple = 0,
  Fragment = 1,
  FragmentRoot = 2,
  Invoke = 3,
  Toggle = 4,
  SelectionItem = 5,
  RangeValue = 6,
  Value = 7,
  ExpandCollapse = 8,
  Selection = 9,
  ScrollItem = 10,
  HwndOverride = 11,
  Text = 12,
};
inline constexpr int kSlots = 13;

// The system's reserved values of a text attribute.
struct NotSupported {
  friend bool operator==(NotSupported, NotSupported) = default;
};
struct Mixed {
  friend bool operator==(Mixed, Mixed) = default;
};

// A property or attribute value: empty, VT_BOOL, VT_I4, VT_R8, VT_BSTR, or a reserved value.
using Value = std::variant<std::monostate, bool, int32_t, double, std::string, NotSupported, Mixed>;

// Equal types and equal values; doubles compare by their bits, as the system compares VARIANTs.
bool Same(const Value& a, const Value& b);

// The node ID of the element that carries announcements.
inline constexpr uint64_t kAnnouncementID = ~uint64_t{0};

// The node the announcement element stands for.
AccessNode AnnouncementNode(std::string text);

// The UI Automation control type of a role; 0 outside the table.
int32_t ControlType(AccessRole role);

// The localized control type a role reports instead of its control type's; empty for none.
std::string_view LocalizedControlType(AccessRole role);

// Whether an element with this node supports the interface slot; the root supports only its
// fragment slots.
bool Supports(const AccessNode& n, Slot slot, bool root = false);

// The slot of a control pattern identifier; none for a pattern outside the table.
std::optional<Slot> PatternSlot(int32_t pattern);

// 2 indeterminate, 1 on, 0 off.
int32_t ToggleState(const AccessNode& n);
// 1 expanded, 3 leaf node, 0 collapsed.
int32_t ExpandCollapseState(const AccessNode& n);
// Now, raised to Min; NaN when either is.
double RangeValue(const AccessNode& n);
double SmallChange(const AccessNode& n);
double LargeChange(const AccessNode& n);

// The value of a property of a node element; focused says whether the node has the tree's focus.
Value Property(const AccessNode& n, int32_t property, bool focused);

// The runtime identifier: the system's append marker, then the node ID's low and high halves.
std::array<int32_t, 3> RuntimeID(uint64_t id);

// Identifiers of the properties, patterns and events the model answers or raises.
namespace id {
inline constexpr int32_t ControlTypeProperty = 30003;
inline constexpr int32_t LocalizedControlTypeProperty = 30004;
inline constexpr int32_t NameProperty = 30005;
inline constexpr int32_t HasKeyboardFocusProperty = 30008;
inline constexpr int32_t IsKeyboardFocusableProperty = 30009;
inline constexpr int32_t IsEnabledProperty = 30010;
inline constexpr int32_t HelpTextProperty = 30013;
inline constexpr int32_t IsPasswordProperty = 30019;
inline constexpr int32_t IsOffscreenProperty = 30022;
inline constexpr int32_t OrientationProperty = 30023;
inline constexpr int32_t FrameworkIdProperty = 30024;
inline constexpr int32_t ItemStatusProperty = 30026;
inline constexpr int32_t ValueValueProperty = 30045;
inline constexpr int32_t RangeValueValueProperty = 30047;
inline constexpr int32_t ExpandCollapseStateProperty = 30070;
inline constexpr int32_t SelectionItemIsSelectedProperty = 30079;
inline constexpr int32_t ToggleStateProperty = 30086;
inline constexpr int32_t IsDataValidForFormProperty = 30103;
inline constexpr int32_t LiveSettingProperty = 30135;
inline constexpr int32_t PositionInSetProperty = 30152;
inline constexpr int32_t SizeOfSetProperty = 30153;
inline constexpr int32_t LevelProperty = 30154;
inline constexpr int32_t FullDescriptionProperty = 30159;
inline constexpr int32_t HeadingLevelProperty = 30173;
inline constexpr int32_t IsDialogProperty = 30174;

inline constexpr int32_t FocusChangedEvent = 20005;
inline constexpr int32_t SelectionItemAddedEvent = 20010;
inline constexpr int32_t SelectionItemRemovedEvent = 20011;
inline constexpr int32_t SelectionItemSelectedEvent = 20012;
inline constexpr int32_t TextSelectionChangedEvent = 20014;
inline constexpr int32_t TextChangedEvent = 20015;
inline constexpr int32_t LiveRegionChangedEvent = 20024;
}  // namespace id

}  // namespace vexo::uia

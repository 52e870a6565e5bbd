/*
 * Checks the node model with tables of small hand-built nodes, comparing each answer with a
 * literal expected value. The first test covers which slots a node supports, the second the
 * numbers derived from states and ranges, and the third the property values. Table rows carry a
 * name that is printed on failure, so a new case normally needs only a new row.
 */
#include "vexo/internal/uia/model.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vexo::uia {
namespace {

using namespace platform;

// Builds a node with just the fields the slot rules read; the rest keep their defaults. ID 7 is
// arbitrary, but must differ from kAnnouncementID, which would change the live setting.
AccessNode node(AccessRole role, AccessStates states = 0, AccessActions actions = 0) {
  AccessNode n;
  n.ID = 7;
  n.Role = role;
  n.States = states;
  n.Actions = actions;
  return n;
}

// Every case is tried against all the slots, so a slot offered by mistake fails just as a missing
// one does.
TEST(UIAModel, PatternsFollowRoleStatesAndActions) {
  struct Case {
    const char* name;
    AccessNode n;
    std::vector<Slot> supported;  // beyond Simple and Fragment
  };
  // Several rows come in pairs that differ in one bit, such as the list with and without
  // AccessSelectable, to show that this bit alone brings the slot.
  const std::vector<Case> cases = {
      {"button without the click action", node(2), {}},
      {"button", node(2, 0, AccessInvoke), {Slot::Invoke}},
      {"check box: toggle, never invoke", node(4, 0, AccessInvoke), {Slot::Toggle}},
      {"radio button", node(5, 0, AccessInvoke), {Slot::SelectionItem}},
      {"slider", node(7), {Slot::RangeValue}},
      {"text field", node(9), {Slot::Value, Slot::Text}},
      {"password field: no text", node(9, AccessPassword), {Slot::Value}},
      {"list", node(11), {}},
      {"choosing list", node(11, AccessSelectable), {Slot::Selection}},
      {"list item", node(27), {}},
      {"choosable list item", node(27, AccessSelectable), {Slot::SelectionItem}},
      {"combo box", node(16, 0, AccessInvoke), {Slot::Value, Slot::ExpandCollapse}},
      {"tree item", node(26), {Slot::SelectionItem, Slot::ExpandCollapse}},
      {"scrollable text", node(1, 0, AccessScrollIntoView), {Slot::ScrollItem}},
      {"checkable menu item", node(41, 0, AccessInvoke), {Slot::Invoke, Slot::Toggle}},
      {"role outside the table", node(200, 0, AccessInvoke), {Slot::Invoke}},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < kSlots; ++s) {
      const Slot slot = static_cast<Slot>(s);
      // Simple and Fragment are expected for every node that is not the root, so the rows leave
      // them out.
      const bool want = slot == Slot::Simple || slot == Slot::Fragment ||
                        std::find(c.supported.begin(), c.supported.end(), slot) != c.supported.end();
      EXPECT_EQ(Supports(c.n, slot), want) << c.name << ", slot " << s;
    }
  }
  // Role 9 would offer Value and Text on an ordinary node; as the root it must lose both and gain
  // FragmentRoot and HwndOverride.
  for (int s = 0; s < kSlots; ++s) {
    const Slot slot = static_cast<Slot>(s);
    const bool want = slot == Slot::Simple || slot == Slot::Fragment ||
                      slot == Slot::FragmentRoot || slot == Slot::HwndOverride;
    EXPECT_EQ(Supports(node(9), slot, true), want) << "root, slot " << s;
  }
  EXPECT_EQ(PatternSlot(10014), Slot::Text);
  // 10004 lies between two mapped identifiers, so this shows that gaps in the numbering give no
  // slot.
  EXPECT_EQ(PatternSlot(10004), std::nullopt);
}

TEST(UIAModel, DerivedValues) {
  // With both bits set, mixed must win over checked.
  EXPECT_EQ(ToggleState(node(4, AccessChecked | AccessMixed)), 2);
  EXPECT_EQ(ToggleState(node(4, AccessChecked)), 1);
  EXPECT_EQ(ToggleState(node(4)), 0);
  // A tree item without the expandable bit is a leaf (3); with the bit, the next line expects
  // collapsed (0).
  EXPECT_EQ(ExpandCollapseState(node(26)), 3);
  EXPECT_EQ(ExpandCollapseState(node(26, AccessExpandable)), 0);
  EXPECT_EQ(ExpandCollapseState(node(16, AccessExpanded)), 1);
  AccessNode slider = node(7);
  slider.Min = 10;
  slider.Max = 60;
  // Now lies below Min, so RangeValue must raise it to 10.
  slider.Now = 4;
  EXPECT_EQ(RangeValue(slider), 10);
  // No step has been set yet, so the small change is (60 - 10) / 100 and the large change (60 -
  // 10) / 10.
  EXPECT_EQ(SmallChange(slider), 0.5);
  EXPECT_EQ(LargeChange(slider), 5);
  // A step larger than a tenth of the range becomes the large change too.
  slider.Step = 7;
  EXPECT_EQ(LargeChange(slider), 7);
  slider.Now = std::nan("");
  EXPECT_TRUE(std::isnan(RangeValue(slider)));
  // The low half comes first. 0x90ABCDEF has its top bit set, so it must come through the cast as
  // a negative number with the same bits.
  EXPECT_EQ(RuntimeID(0x1234567890ABCDEFull),
            (std::array<int32_t, 3>{3, static_cast<int32_t>(0x90ABCDEF), 0x12345678}));
}

// Nodes that need more than a role and states are prepared first, then shared by several rows.
TEST(UIAModel, Properties) {
  AccessNode heading = node(43);
  // Above the highest heading level, to reach the cap: 80050 + 9 = 80059.
  heading.Level = 12;
  // Its Level is left at the default, which must be below 1 for the row that expects no heading
  // level.
  AccessNode plainHeading = node(43);
  AccessNode item = node(27);
  item.Level = 2;
  item.PosInSet = 3;
  // Zero stands for an unknown set size and must give the empty Value, while position 3 in the
  // same node is still reported.
  item.SetSize = 0;
  // The empty placeholder makes the help text fall back to the description.
  item.Placeholder = "";
  item.Description = "more";
  AccessNode field = node(9, AccessFocusable | AccessDisabled | AccessPassword | AccessInvalid);
  field.Label = "Secret";
  field.Placeholder = "type here";
  const AccessNode announcer = AnnouncementNode("Saved");
  struct Case {
    const char* name;
    AccessNode n;
    int32_t property;
    // Written as {} in a row, this is the empty alternative: the property has no answer.
    Value want;
  };
  const std::vector<Case> cases = {
      {"heading level capped", heading, id::HeadingLevelProperty, int32_t{80059}},
      {"heading has no plain level", heading, id::LevelProperty, {}},
      {"heading of level 0", plainHeading, id::HeadingLevelProperty, {}},
      {"heading's localized type", heading, id::LocalizedControlTypeProperty, std::string("heading")},
      {"item level", item, id::LevelProperty, int32_t{2}},
      {"item position", item, id::PositionInSetProperty, int32_t{3}},
      {"unset set size", item, id::SizeOfSetProperty, {}},
      {"help text falls back to the description", item, id::HelpTextProperty, std::string("more")},
      {"full description", item, id::FullDescriptionProperty, std::string("more")},
      {"no name", item, id::NameProperty, {}},
      {"name", field, id::NameProperty, std::string("Secret")},
      {"placeholder first", field, id::HelpTextProperty, std::string("type here")},
      {"disabled", field, id::IsEnabledProperty, false},
      {"password", field, id::IsPasswordProperty, true},
      {"invalid", field, id::IsDataValidForFormProperty, false},
      {"focusable", field, id::IsKeyboardFocusableProperty, true},
      {"vertical slider", node(7, AccessVertical), id::OrientationProperty, int32_t{2}},
      {"orientation of a button", node(2), id::OrientationProperty, {}},
      {"sorted", node(24, AccessSortedDescending), id::ItemStatusProperty, std::string("descending")},
      {"dialog", node(37), id::IsDialogProperty, true},
      {"status is polite", node(20), id::LiveSettingProperty, int32_t{1}},
      {"announcement is polite", announcer, id::LiveSettingProperty, int32_t{1}},
      {"announcement is text", announcer, id::ControlTypeProperty, int32_t{50020}},
      {"announcement's name", announcer, id::NameProperty, std::string("Saved")},
      {"framework", node(0), id::FrameworkIdProperty, std::string("Vexo")},
      {"unknown property", node(0), 39999, {}},
  };
  for (const Case& c : cases) {
    // Same also compares the type, so a bool returned where an int32 is expected fails. Focus is
    // false throughout the table and is tried separately below.
    EXPECT_TRUE(Same(Property(c.n, c.property, false), c.want)) << c.name;
  }
  EXPECT_TRUE(Same(Property(node(2), id::HasKeyboardFocusProperty, true), true));
  EXPECT_FALSE(Same(std::nan(""), 0.0));
  // Two NaNs with the same bits count as equal, unlike with ==, so an unchanged NaN value does not
  // look like a change.
  EXPECT_TRUE(Same(std::nan(""), std::nan("")));
  EXPECT_FALSE(Same(int32_t{1}, true));
}

}  // namespace
}  // namespace vexo::uia

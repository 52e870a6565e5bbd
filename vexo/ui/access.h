// Element roles for Element::Role: RoleAuto derives the role from what the element is,
// RoleNone hides the element itself (its children stay), and every other value is the
// platform's accessibility role shifted by two.
#pragma once

#include <cstdint>

namespace vexo::ui {

// These two have no platform counterpart. Code that turns a role into the platform's number must
// deal with them first, because subtracting 2 from either falls below zero.
inline constexpr uint8_t RoleAuto = 0, RoleNone = 1;
// Platform role 0. From here on the value minus 2 is the platform's number, so a role cannot be
// renumbered or inserted for the sake of a tidier order.
inline constexpr uint8_t RoleGroup = 2;
inline constexpr uint8_t RoleText = 3;
inline constexpr uint8_t RoleButton = 4;
// controls.cpp repeats this value in a constant of its own, linkRole, so the two must stay equal.
inline constexpr uint8_t RoleLink = 5;
inline constexpr uint8_t RoleCheckbox = 6;
inline constexpr uint8_t RoleRadio = 7;
inline constexpr uint8_t RoleSwitch = 8;
inline constexpr uint8_t RoleSlider = 9;
inline constexpr uint8_t RoleProgress = 10;
inline constexpr uint8_t RoleTextField = 11;
inline constexpr uint8_t RoleImage = 12;
inline constexpr uint8_t RoleList = 13;
inline constexpr uint8_t RoleScrollArea = 14;
inline constexpr uint8_t RoleDialog = 15;
inline constexpr uint8_t RolePopup = 16;
inline constexpr uint8_t RoleTooltip = 17;
inline constexpr uint8_t RoleComboBox = 18;
inline constexpr uint8_t RoleTabList = 19;
inline constexpr uint8_t RoleTab = 20;
inline constexpr uint8_t RoleSeparator = 21;
inline constexpr uint8_t RoleStatus = 22;
inline constexpr uint8_t RoleTable = 23;
inline constexpr uint8_t RoleRow = 24;
inline constexpr uint8_t RoleCustom = 25;
// Related roles are not always adjacent: RoleTable and RoleRow are 23 and 24, this one 26. Compare
// against single roles, not ranges.
inline constexpr uint8_t RoleColumnHeader = 26;
inline constexpr uint8_t RoleTree = 27;
inline constexpr uint8_t RoleTreeItem = 28;
inline constexpr uint8_t RoleListItem = 29;
inline constexpr uint8_t RoleMenuButton = 30;
inline constexpr uint8_t RoleToolbar = 31;
inline constexpr uint8_t RoleRadioGroup = 32;
inline constexpr uint8_t RoleToggleButton = 33;
inline constexpr uint8_t RoleEditableComboBox = 34;
inline constexpr uint8_t RoleDisclosure = 35;
inline constexpr uint8_t RoleMeter = 36;
inline constexpr uint8_t RoleSpinButton = 37;
inline constexpr uint8_t RoleValueButton = 38;
inline constexpr uint8_t RoleAlertDialog = 39;
inline constexpr uint8_t RoleMenu = 40;
inline constexpr uint8_t RoleMenuBar = 41;
inline constexpr uint8_t RoleMenuItem = 42;
inline constexpr uint8_t RoleMenuItemCheckbox = 43;
inline constexpr uint8_t RoleMenuItemRadio = 44;
// Platform role 43, as 45 - 2.
inline constexpr uint8_t RoleHeading = 45;

}  // namespace vexo::ui

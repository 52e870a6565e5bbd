// The editor's commands by number, and the key bindings that reach them: the Binding record,
// the Mac and PC default tables and the lookup of a stroke, chords included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/internal/platform/surface.h"

namespace vexo::editor {

// The numbering is kept by hosts in their own bindings: never renumber.
using Command = uint16_t;
// The default of a Binding's command, and a value for which editor::run does nothing and returns
// false.
inline constexpr Command CmdNone = 0;
// The moving commands fill 1 to 17, and their order is part of the contract: editor::run finds the
// twin of a selecting command by subtracting 17. A motion added at the end of the numbering would
// fall outside the range test and the subtraction, and would need its own handling there.
inline constexpr Command CmdMoveLeft = 1;
inline constexpr Command CmdMoveRight = 2;
inline constexpr Command CmdMoveUp = 3;
inline constexpr Command CmdMoveDown = 4;
inline constexpr Command CmdMoveWordLeft = 5;
inline constexpr Command CmdMoveWordRight = 6;
inline constexpr Command CmdMoveSubwordLeft = 7;
inline constexpr Command CmdMoveSubwordRight = 8;
inline constexpr Command CmdMoveLineStart = 9;
inline constexpr Command CmdMoveLineEnd = 10;
inline constexpr Command CmdMoveDocStart = 11;
inline constexpr Command CmdMoveDocEnd = 12;
inline constexpr Command CmdMoveParagraphUp = 13;
inline constexpr Command CmdMoveParagraphDown = 14;
inline constexpr Command CmdMovePageUp = 15;
inline constexpr Command CmdMovePageDown = 16;
inline constexpr Command CmdMoveToBracket = 17;
// The first selecting command, and the border editor::run tests to decide whether a motion extends
// the selection. From here to CmdSelectToBracket the order repeats that of 1 to 17: 18 pairs with
// 1, 34 with 17.
inline constexpr Command CmdSelectLeft = 18;
inline constexpr Command CmdSelectRight = 19;
inline constexpr Command CmdSelectUp = 20;
inline constexpr Command CmdSelectDown = 21;
inline constexpr Command CmdSelectWordLeft = 22;
inline constexpr Command CmdSelectWordRight = 23;
inline constexpr Command CmdSelectSubwordLeft = 24;
inline constexpr Command CmdSelectSubwordRight = 25;
inline constexpr Command CmdSelectLineStart = 26;
inline constexpr Command CmdSelectLineEnd = 27;
inline constexpr Command CmdSelectDocStart = 28;
inline constexpr Command CmdSelectDocEnd = 29;
inline constexpr Command CmdSelectParagraphUp = 30;
inline constexpr Command CmdSelectParagraphDown = 31;
inline constexpr Command CmdSelectPageUp = 32;
inline constexpr Command CmdSelectPageDown = 33;
inline constexpr Command CmdSelectToBracket = 34;
// From here on the numbers lie outside the motion range. These commands have no twin and are
// handled one by one, so their order matters only where a comment says so.
inline constexpr Command CmdSelectAll = 35;
inline constexpr Command CmdSelectLine = 36;
inline constexpr Command CmdSelectNext = 37;
inline constexpr Command CmdSelectPrevious = 38;
inline constexpr Command CmdSelectAllMatches = 39;
inline constexpr Command CmdAddCursorAbove = 40;
inline constexpr Command CmdAddCursorBelow = 41;
inline constexpr Command CmdSelectLarger = 42;
inline constexpr Command CmdSelectSmaller = 43;
inline constexpr Command CmdUndoSelection = 44;
inline constexpr Command CmdRedoSelection = 45;
inline constexpr Command CmdSplitSelectionIntoLines = 46;
inline constexpr Command CmdCancel = 47;
inline constexpr Command CmdUndo = 48;
inline constexpr Command CmdRedo = 49;
inline constexpr Command CmdCut = 50;
inline constexpr Command CmdCopy = 51;
inline constexpr Command CmdPaste = 52;
inline constexpr Command CmdBackspace = 53;
inline constexpr Command CmdDelete = 54;
inline constexpr Command CmdDeleteWordLeft = 55;
inline constexpr Command CmdDeleteWordRight = 56;
inline constexpr Command CmdDeleteSubwordLeft = 57;
inline constexpr Command CmdDeleteSubwordRight = 58;
inline constexpr Command CmdDeleteToLineStart = 59;
inline constexpr Command CmdDeleteToLineEnd = 60;
inline constexpr Command CmdCutToLineEnd = 61;
inline constexpr Command CmdDeleteLine = 62;
inline constexpr Command CmdNewline = 63;
inline constexpr Command CmdNewlineAbove = 64;
inline constexpr Command CmdNewlineBelow = 65;
inline constexpr Command CmdMoveLinesUp = 66;
inline constexpr Command CmdMoveLinesDown = 67;
inline constexpr Command CmdDuplicateLinesUp = 68;
inline constexpr Command CmdDuplicateLinesDown = 69;
inline constexpr Command CmdDuplicateSelection = 70;
inline constexpr Command CmdJoinLines = 71;
inline constexpr Command CmdTranspose = 72;
inline constexpr Command CmdIndent = 73;
inline constexpr Command CmdOutdent = 74;
inline constexpr Command CmdTab = 75;
inline constexpr Command CmdBacktab = 76;
inline constexpr Command CmdToggleComment = 77;
inline constexpr Command CmdToggleBlockComment = 78;
inline constexpr Command CmdSortLines = 79;
inline constexpr Command CmdSortLinesCaseInsensitive = 80;
inline constexpr Command CmdReverseLines = 81;
inline constexpr Command CmdUniqueLines = 82;
inline constexpr Command CmdUppercase = 83;
inline constexpr Command CmdLowercase = 84;
inline constexpr Command CmdTitleCase = 85;
inline constexpr Command CmdSnakeCase = 86;
inline constexpr Command CmdKebabCase = 87;
inline constexpr Command CmdCamelCase = 88;
inline constexpr Command CmdPascalCase = 89;
inline constexpr Command CmdTrimTrailingWhitespace = 90;
inline constexpr Command CmdFold = 91;
inline constexpr Command CmdUnfold = 92;
inline constexpr Command CmdToggleFold = 93;
inline constexpr Command CmdFoldAll = 94;
inline constexpr Command CmdUnfoldAll = 95;
inline constexpr Command CmdFoldRecursive = 96;
inline constexpr Command CmdUnfoldRecursive = 97;
inline constexpr Command CmdFoldSelection = 98;
// The nine levels must stay consecutive and ascending, because the level is computed as the
// distance from this number plus 1: CmdFoldLevel9 gives 107 - 99 + 1 = 9.
inline constexpr Command CmdFoldLevel1 = 99;
inline constexpr Command CmdFoldLevel2 = 100;
inline constexpr Command CmdFoldLevel3 = 101;
inline constexpr Command CmdFoldLevel4 = 102;
inline constexpr Command CmdFoldLevel5 = 103;
inline constexpr Command CmdFoldLevel6 = 104;
inline constexpr Command CmdFoldLevel7 = 105;
inline constexpr Command CmdFoldLevel8 = 106;
inline constexpr Command CmdFoldLevel9 = 107;
inline constexpr Command CmdFind = 108;
inline constexpr Command CmdFindReplace = 109;
inline constexpr Command CmdFindNext = 110;
inline constexpr Command CmdFindPrevious = 111;
inline constexpr Command CmdUseSelectionForFind = 112;
inline constexpr Command CmdFindInSelection = 113;
inline constexpr Command CmdGoToLine = 114;
inline constexpr Command CmdScrollCursorCenter = 115;
inline constexpr Command CmdScrollLineUp = 116;
inline constexpr Command CmdScrollLineDown = 117;
inline constexpr Command CmdGoToDefinition = 118;
inline constexpr Command CmdShowCompletions = 119;
inline constexpr Command CmdShowHover = 120;
inline constexpr Command CmdNextHunk = 121;
inline constexpr Command CmdPreviousHunk = 122;
inline constexpr Command CmdRevertHunk = 123;
inline constexpr Command CmdToggleSoftWrap = 124;
inline constexpr Command CmdToggleLineNumbers = 125;
// One past the highest number, with CmdNone counted as well: 0 to 125 makes 126. As existing
// numbers are fixed, a new command takes the present count as its number and the count goes up by
// one.
inline constexpr Command kCommandCount = 126;
// The command's name; "unknown" past the last one.
std::string_view String(Command c);

// One stroke, or a chord of two strokes (ThenKey set), and its command; none binds the stroke
// to nothing.
struct Binding {
  // Zero stands for a first stroke without modifiers.
  platform::Modifiers Mods = 0;
  platform::Key Key = platform::Key::None;
  // Has a meaning only when ThenKey is set. A chord of Ctrl+K followed by Ctrl+C has ModCtrl in
  // both modifier fields, K in Key and C in ThenKey.
  platform::Modifiers ThenMods = 0;
  // None here marks a binding of a single stroke.
  platform::Key ThenKey = platform::Key::None;
  // The type is written with its full namespace because the field has the same name; inside the
  // struct, plain Command would clash with the field itself.
  vexo::editor::Command Command = CmdNone;
  // Compares all fields, the command included, so two bindings of one stroke to different commands
  // are not equal. To find a clash of strokes, compare the key and modifier fields alone.
  friend bool operator==(const Binding&, const Binding&) = default;
};

// The modifier of shortcuts: Ctrl on this toolkit's platforms.
inline constexpr platform::Modifiers kPrimaryModifier = platform::ModCtrl;
// The modifier is the only input, and a call without an argument asks about kPrimaryModifier,
// which is ModCtrl.
bool isMac(platform::Modifiers primary = kPrimaryModifier);
// Both tables are returned by value, so a caller can change its list without affecting anyone
// else's. A keymap stores only pointers, so the result must be kept in a variable that lives at
// least as long as the keymap using it.
std::vector<Binding> macCodeBindings();
std::vector<Binding> pcCodeBindings();
// A new list each call: the Mac table when the primary modifier is Super, else the PC table.
std::vector<Binding> DefaultBindings(platform::Modifiers primary = kPrimaryModifier);

// The host's list searched before the default list.
struct keymap {
  // Not owned; null stands for no host list. Since lookup returns pointers to Binding records and
  // takes the pending stroke as one, a list must not be changed or destroyed while such a pointer
  // is held between the two strokes of a chord: growing a vector may move its elements.
  const std::vector<Binding>* host = nullptr;
  // Not owned either. Being searched second, it lets a host entry take the place of a default one,
  // and a host entry with CmdNone switch a default stroke off.
  const std::vector<Binding>* defaults = nullptr;
  // With a pending first stroke, the chord it completes; else the stroke's binding, or the
  // prefix flag when the stroke only begins chords.
  std::pair<const Binding*, bool> lookup(const Binding* pending, platform::Modifiers mods,
                                         platform::Key key) const;
};

}  // namespace vexo::editor

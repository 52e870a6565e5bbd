/*
 * Turns key strokes into editor commands through tables of bindings, one for a Super-key primary
 * modifier and one for the rest. Each row holds a first stroke, an optional second stroke and a
 * command number that is also the index of the command's name in kNames. DefaultBindings picks and
 * builds a table, and keymap::lookup searches the host's list before the defaults. A two-stroke
 * binding takes two lookups: the first reports that a chord has begun, and the caller passes that
 * stroke back as pending with the next key. Lookup keeps no state between calls.
 */
#include <algorithm>

#include "vexo/ui/editor/commands.h"

namespace vexo::editor {

namespace {

using K = platform::Key;
// Short names for the masks in the tables below. Lookup compares masks for equality, so C | S
// matches Ctrl and Shift together and nothing more or less; a stroke that should work with and
// without Shift needs two rows.
constexpr platform::Modifiers S = platform::ModShift, C = platform::ModCtrl, A = platform::ModAlt,
                              M = platform::ModSuper;

// Indexed by command number, so the order here must stay that of the Command values: moveLeft is
// 1, fold is 91, toggleLineNumbers is 125. A name inserted or removed in the middle shifts the
// ones after it away from their commands. A surplus name fails to compile, but a missing one does
// not: the last entries are then empty views.
constexpr std::string_view kNames[kCommandCount] = {
"none",
"moveLeft",
"moveRight",
"moveUp",
"moveDown",
"moveWordLeft",
"moveWordRight",
"moveSubwordLeft",
"moveSubwordRight",
"moveLineStart",
"moveLineEnd",
"moveDocStart",
"moveDocEnd",
"moveParagraphUp",
"moveParagraphDown",
"movePageUp",
"movePageDown",
"moveToBracket",
"selectLeft",
"selectRight",
"selectUp",
"selectDown",
"selectWordLeft",
"selectWordRight",
"selectSubwordLeft",
"selectSubwordRight",
"selectLineStart",
"selectLineEnd",
"selectDocStart",
"selectDocEnd",
"selectParagraphUp",
"selectParagraphDown",
"selectPageUp",
"selectPageDown",
"selectToBracket",
"selectAll",
"selectLine",
"selectNext",
"selectPrevious",
"selectAllMatches",
"addCursorAbove",
"addCursorBelow",
"selectLarger",
"selectSmaller",
"undoSelection",
"redoSelection",
"splitSelectionIntoLines",
"cancel",
"undo",
"redo",
"cut",
"copy",
"paste",
"backspace",
"delete",
"deleteWordLeft",
"deleteWordRight",
"deleteSubwordLeft",
"deleteSubwordRight",
"deleteToLineStart",
"deleteToLineEnd",
"cutToLineEnd",
"deleteLine",
"newline",
"newlineAbove",
"newlineBelow",
"moveLinesUp",
"moveLinesDown",
"duplicateLinesUp",
"duplicateLinesDown",
"duplicateSelection",
"joinLines",
"transpose",
"indent",
"outdent",
"tab",
"backtab",
"toggleComment",
"toggleBlockComment",
"sortLines",
"sortLinesCaseInsensitive",
"reverseLines",
"uniqueLines",
"uppercase",
"lowercase",
"titleCase",
"snakeCase",
"kebabCase",
"camelCase",
"pascalCase",
"trimTrailingWhitespace",
"fold",
"unfold",
"toggleFold",
"foldAll",
"unfoldAll",
"foldRecursive",
"unfoldRecursive",
"foldSelection",
"foldLevel1",
"foldLevel2",
"foldLevel3",
"foldLevel4",
"foldLevel5",
"foldLevel6",
"foldLevel7",
"foldLevel8",
"foldLevel9",
"find",
"findReplace",
"findNext",
"findPrevious",
"useSelectionForFind",
"findInSelection",
"goToLine",
"scrollCursorCenter",
"scrollLineUp",
"scrollLineDown",
"goToDefinition",
"showCompletions",
"showHover",
"nextHunk",
"previousHunk",
"revertHunk",
"toggleSoftWrap",
"toggleLineNumbers"};

// Primary+K then primary+digit n folds to level n.
void addFoldLevels(std::vector<Binding>& out, platform::Modifiers primary) {
  // Starts at 1 because digit 0 after the same first stroke belongs to foldAll, which the tables
  // bind themselves.
  for (int n = 1; n <= 9; n++) {
    // Relies on the nine fold-level commands following CmdFoldSelection without a gap. In kNames
    // foldSelection has index 98, so n = 3 gives 101, foldLevel3, and n = 9 gives 107, the last
    // before find at 108. The primary modifier is required on both strokes: the digit pressed
    // without it does not match.
    out.push_back({primary, platform::KeyLetter('K'), primary, platform::KeyDigit(n),
                   static_cast<Command>(CmdFoldSelection + n)});
  }
}

}  // namespace

// The bound check keeps kCommandCount itself and larger values from reading past the table; they
// come back as "unknown". The views point at string literals, so callers may keep them.
std::string_view String(Command c) { return c < kCommandCount ? kNames[c] : "unknown"; }

// An exact comparison: Super combined with another modifier counts as not Mac and selects the
// other table.
bool isMac(platform::Modifiers primary) { return primary == platform::ModSuper; }

// Defaults for Super as the primary modifier, with Ctrl+letter rows beside them such as Ctrl+A for
// line start and Ctrl+K for cutToLineEnd. Row fields are first modifiers, first key, second
// modifiers, second key, command; K::None as the second key marks a single stroke. The commands
// are plain numbers, so renumbering Command means changing both tables as well as kNames. Some
// commands, such as sortLines (79), have no row in either table.
std::vector<Binding> macCodeBindings() {
  // One command may have several rows, as moveLeft has for the arrow and for Ctrl+B.
  // Shift+Backspace and Shift+Enter have rows of their own because exact modifier matching would
  // otherwise leave them unbound. Super+K appears only as the first half of chords; a
  // single-stroke row for it would win in lookup and make those chords unreachable. The second
  // stroke's modifiers count too: toggleSoftWrap is Super+K and then a plain Z, not Super+Z.
  std::vector<Binding> out = {
      {0, K::Left, 0, K::None, 1},  // moveLeft
      {C, platform::KeyLetter('B'), 0, K::None, 1},  // moveLeft
      {0, K::Right, 0, K::None, 2},  // moveRight
      {C, platform::KeyLetter('F'), 0, K::None, 2},  // moveRight
      {0, K::Up, 0, K::None, 3},  // moveUp
      {C, platform::KeyLetter('P'), 0, K::None, 3},  // moveUp
      {0, K::Down, 0, K::None, 4},  // moveDown
      {C, platform::KeyLetter('N'), 0, K::None, 4},  // moveDown
      {A, K::Left, 0, K::None, 5},  // moveWordLeft
      {A, K::Right, 0, K::None, 6},  // moveWordRight
      {C | A, K::Left, 0, K::None, 7},  // moveSubwordLeft
      {C | A, K::Right, 0, K::None, 8},  // moveSubwordRight
      {M, K::Left, 0, K::None, 9},  // moveLineStart
      {0, K::Home, 0, K::None, 9},  // moveLineStart
      {C, platform::KeyLetter('A'), 0, K::None, 9},  // moveLineStart
      {M, K::Right, 0, K::None, 10},  // moveLineEnd
      {0, K::End, 0, K::None, 10},  // moveLineEnd
      {C, platform::KeyLetter('E'), 0, K::None, 10},  // moveLineEnd
      {M, K::Up, 0, K::None, 11},  // moveDocStart
      {M, K::Home, 0, K::None, 11},  // moveDocStart
      {M, K::Down, 0, K::None, 12},  // moveDocEnd
      {M, K::End, 0, K::None, 12},  // moveDocEnd
      {C, K::Up, 0, K::None, 13},  // moveParagraphUp
      {C, K::Down, 0, K::None, 14},  // moveParagraphDown
      {0, K::PageUp, 0, K::None, 15},  // movePageUp
      {0, K::PageDown, 0, K::None, 16},  // movePageDown
      {S | M, K::Backslash, 0, K::None, 17},  // moveToBracket
      {C, platform::KeyLetter('M'), 0, K::None, 17},  // moveToBracket
      {S, K::Left, 0, K::None, 18},  // selectLeft
      {S, K::Right, 0, K::None, 19},  // selectRight
      {S, K::Up, 0, K::None, 20},  // selectUp
      {S, K::Down, 0, K::None, 21},  // selectDown
      {A | S, K::Left, 0, K::None, 22},  // selectWordLeft
      {A | S, K::Right, 0, K::None, 23},  // selectWordRight
      {C | A | S, K::Left, 0, K::None, 24},  // selectSubwordLeft
      {C | A | S, K::Right, 0, K::None, 25},  // selectSubwordRight
      {S | M, K::Left, 0, K::None, 26},  // selectLineStart
      {S, K::Home, 0, K::None, 26},  // selectLineStart
      {S | M, K::Right, 0, K::None, 27},  // selectLineEnd
      {S, K::End, 0, K::None, 27},  // selectLineEnd
      {S | M, K::Up, 0, K::None, 28},  // selectDocStart
      {S | M, K::Home, 0, K::None, 28},  // selectDocStart
      {S | M, K::Down, 0, K::None, 29},  // selectDocEnd
      {S | M, K::End, 0, K::None, 29},  // selectDocEnd
      {C | S, K::Up, 0, K::None, 30},  // selectParagraphUp
      {C | S, K::Down, 0, K::None, 31},  // selectParagraphDown
      {S, K::PageUp, 0, K::None, 32},  // selectPageUp
      {S, K::PageDown, 0, K::None, 33},  // selectPageDown
      {M, platform::KeyLetter('A'), 0, K::None, 35},  // selectAll
      {M, platform::KeyLetter('L'), 0, K::None, 36},  // selectLine
      {M, platform::KeyLetter('D'), 0, K::None, 37},  // selectNext
      {C | M, platform::KeyLetter('D'), 0, K::None, 38},  // selectPrevious
      {S | M, platform::KeyLetter('L'), 0, K::None, 39},  // selectAllMatches
      {M, platform::KeyF(2), 0, K::None, 39},  // selectAllMatches
      {A | M, K::Up, 0, K::None, 40},  // addCursorAbove
      {A | M, K::Down, 0, K::None, 41},  // addCursorBelow
      {C | S, K::Right, 0, K::None, 42},  // selectLarger
      {C | M, K::Right, 0, K::None, 42},  // selectLarger
      {C | S, K::Left, 0, K::None, 43},  // selectSmaller
      {C | M, K::Left, 0, K::None, 43},  // selectSmaller
      {M, platform::KeyLetter('U'), 0, K::None, 44},  // undoSelection
      {S | M, platform::KeyLetter('U'), 0, K::None, 45},  // redoSelection
      {0, K::Escape, 0, K::None, 47},  // cancel
      {M, platform::KeyLetter('Z'), 0, K::None, 48},  // undo
      {S | M, platform::KeyLetter('Z'), 0, K::None, 49},  // redo
      {M, platform::KeyLetter('X'), 0, K::None, 50},  // cut
      {M, platform::KeyLetter('C'), 0, K::None, 51},  // copy
      {M, platform::KeyLetter('V'), 0, K::None, 52},  // paste
      {0, K::Backspace, 0, K::None, 53},  // backspace
      {S, K::Backspace, 0, K::None, 53},  // backspace
      {C, platform::KeyLetter('H'), 0, K::None, 53},  // backspace
      {0, K::Delete, 0, K::None, 54},  // delete
      {C, platform::KeyLetter('D'), 0, K::None, 54},  // delete
      {A, K::Backspace, 0, K::None, 55},  // deleteWordLeft
      {C, platform::KeyLetter('W'), 0, K::None, 55},  // deleteWordLeft
      {A, K::Delete, 0, K::None, 56},  // deleteWordRight
      {C | A, K::Backspace, 0, K::None, 57},  // deleteSubwordLeft
      {C | A, K::Delete, 0, K::None, 58},  // deleteSubwordRight
      {M, K::Backspace, 0, K::None, 59},  // deleteToLineStart
      {M, K::Delete, 0, K::None, 60},  // deleteToLineEnd
      {C, platform::KeyLetter('K'), 0, K::None, 61},  // cutToLineEnd
      {S | M, platform::KeyLetter('K'), 0, K::None, 62},  // deleteLine
      {0, K::Enter, 0, K::None, 63},  // newline
      {S, K::Enter, 0, K::None, 63},  // newline
      {S | M, K::Enter, 0, K::None, 64},  // newlineAbove
      {M, K::Enter, 0, K::None, 65},  // newlineBelow
      {A, K::Up, 0, K::None, 66},  // moveLinesUp
      {A, K::Down, 0, K::None, 67},  // moveLinesDown
      {A | S, K::Up, 0, K::None, 68},  // duplicateLinesUp
      {A | S, K::Down, 0, K::None, 69},  // duplicateLinesDown
      {C, platform::KeyLetter('J'), 0, K::None, 71},  // joinLines
      {C, platform::KeyLetter('T'), 0, K::None, 72},  // transpose
      {M, K::RightBracket, 0, K::None, 73},  // indent
      {M, K::LeftBracket, 0, K::None, 74},  // outdent
      {0, K::Tab, 0, K::None, 75},  // tab
      {S, K::Tab, 0, K::None, 76},  // backtab
      {M, K::Slash, 0, K::None, 77},  // toggleComment
      {M, platform::KeyLetter('K'), M, K::Slash, 78},  // toggleBlockComment
      {A | M, K::LeftBracket, 0, K::None, 91},  // fold
      {A | M, K::RightBracket, 0, K::None, 92},  // unfold
      {M, platform::KeyLetter('K'), M, platform::KeyLetter('L'), 93},  // toggleFold
      {M, platform::KeyLetter('K'), M, platform::KeyDigit(0), 94},  // foldAll
      {M, platform::KeyLetter('K'), M, platform::KeyLetter('J'), 95},  // unfoldAll
      {M, platform::KeyLetter('K'), M, K::LeftBracket, 96},  // foldRecursive
      {M, platform::KeyLetter('K'), M, K::RightBracket, 97},  // unfoldRecursive
      {M, platform::KeyLetter('F'), 0, K::None, 108},  // find
      {A | M, platform::KeyLetter('F'), 0, K::None, 109},  // findReplace
      {S | M, platform::KeyLetter('H'), 0, K::None, 109},  // findReplace
      {M, platform::KeyLetter('G'), 0, K::None, 110},  // findNext
      {S | M, platform::KeyLetter('G'), 0, K::None, 111},  // findPrevious
      {M, platform::KeyLetter('E'), 0, K::None, 112},  // useSelectionForFind
      {A | M, platform::KeyLetter('L'), 0, K::None, 113},  // findInSelection
      {C, platform::KeyLetter('G'), 0, K::None, 114},  // goToLine
      {C, platform::KeyLetter('L'), 0, K::None, 115},  // scrollCursorCenter
      {C, K::PageUp, 0, K::None, 116},  // scrollLineUp
      {C, K::PageDown, 0, K::None, 117},  // scrollLineDown
      {0, platform::KeyF(12), 0, K::None, 118},  // goToDefinition
      {C, K::Space, 0, K::None, 119},  // showCompletions
      {M, platform::KeyLetter('K'), M, platform::KeyLetter('I'), 120},  // showHover
      {M, platform::KeyF(8), 0, K::None, 121},  // nextHunk
      {S | M, platform::KeyF(8), 0, K::None, 122},  // previousHunk
      {A | M, platform::KeyLetter('Z'), 0, K::None, 123},  // revertHunk
      {M, platform::KeyLetter('K'), 0, platform::KeyLetter('Z'), 124},  // toggleSoftWrap
      {M, K::Semicolon, 0, K::None, 125},  // toggleLineNumbers
  };
  // Adds nine more chords under Super+K, the same first stroke as the chord rows above, so any
  // change of that prefix must be made in both places.
  addFoldLevels(out, M);
  return out;
}

// Defaults for any other primary modifier. The rows name Ctrl outright, so the primary passed to
// DefaultBindings does not alter them. The table is not a copy of the Mac one with Ctrl for Super:
// Ctrl+D is selectNext here but delete there, Ctrl+Up scrolls here but moves by paragraph there,
// and a few commands, such as transpose, the paragraph moves and toggleLineNumbers, have no key
// here.
std::vector<Binding> pcCodeBindings() {
  // Alt+arrows move by subword, but with Shift added they shrink or grow the selection (43 and
  // 42), so selecting by subword has no row. Cut, copy and paste each have a second row on Delete
  // or Insert. Ctrl+K must stay free of a single-stroke row, since it opens the fold and hover
  // chords; toggleBlockComment and toggleSoftWrap are single strokes here, unlike in the Mac
  // table.
  std::vector<Binding> out = {
      {0, K::Left, 0, K::None, 1},  // moveLeft
      {0, K::Right, 0, K::None, 2},  // moveRight
      {0, K::Up, 0, K::None, 3},  // moveUp
      {0, K::Down, 0, K::None, 4},  // moveDown
      {C, K::Left, 0, K::None, 5},  // moveWordLeft
      {C, K::Right, 0, K::None, 6},  // moveWordRight
      {A, K::Left, 0, K::None, 7},  // moveSubwordLeft
      {A, K::Right, 0, K::None, 8},  // moveSubwordRight
      {0, K::Home, 0, K::None, 9},  // moveLineStart
      {0, K::End, 0, K::None, 10},  // moveLineEnd
      {C, K::Home, 0, K::None, 11},  // moveDocStart
      {C, K::End, 0, K::None, 12},  // moveDocEnd
      {0, K::PageUp, 0, K::None, 15},  // movePageUp
      {0, K::PageDown, 0, K::None, 16},  // movePageDown
      {C | S, K::Backslash, 0, K::None, 17},  // moveToBracket
      {S, K::Left, 0, K::None, 18},  // selectLeft
      {S, K::Right, 0, K::None, 19},  // selectRight
      {S, K::Up, 0, K::None, 20},  // selectUp
      {S, K::Down, 0, K::None, 21},  // selectDown
      {C | S, K::Left, 0, K::None, 22},  // selectWordLeft
      {C | S, K::Right, 0, K::None, 23},  // selectWordRight
      {A | S, K::Left, 0, K::None, 43},  // selectSmaller
      {A | S, K::Right, 0, K::None, 42},  // selectLarger
      {S, K::Home, 0, K::None, 26},  // selectLineStart
      {S, K::End, 0, K::None, 27},  // selectLineEnd
      {C | S, K::Home, 0, K::None, 28},  // selectDocStart
      {C | S, K::End, 0, K::None, 29},  // selectDocEnd
      {S, K::PageUp, 0, K::None, 32},  // selectPageUp
      {S, K::PageDown, 0, K::None, 33},  // selectPageDown
      {C, platform::KeyLetter('A'), 0, K::None, 35},  // selectAll
      {C, platform::KeyLetter('L'), 0, K::None, 36},  // selectLine
      {C, platform::KeyLetter('D'), 0, K::None, 37},  // selectNext
      {C | S, platform::KeyLetter('L'), 0, K::None, 39},  // selectAllMatches
      {C | A, K::Up, 0, K::None, 40},  // addCursorAbove
      {C | A, K::Down, 0, K::None, 41},  // addCursorBelow
      {C, platform::KeyLetter('U'), 0, K::None, 44},  // undoSelection
      {C | S, platform::KeyLetter('U'), 0, K::None, 45},  // redoSelection
      {0, K::Escape, 0, K::None, 47},  // cancel
      {C, platform::KeyLetter('Z'), 0, K::None, 48},  // undo
      {C | S, platform::KeyLetter('Z'), 0, K::None, 49},  // redo
      {C, platform::KeyLetter('Y'), 0, K::None, 49},  // redo
      {C, platform::KeyLetter('X'), 0, K::None, 50},  // cut
      {C, platform::KeyLetter('C'), 0, K::None, 51},  // copy
      {C, platform::KeyLetter('V'), 0, K::None, 52},  // paste
      {S, K::Delete, 0, K::None, 50},  // cut
      {C, K::Insert, 0, K::None, 51},  // copy
      {S, K::Insert, 0, K::None, 52},  // paste
      {0, K::Backspace, 0, K::None, 53},  // backspace
      {S, K::Backspace, 0, K::None, 53},  // backspace
      {0, K::Delete, 0, K::None, 54},  // delete
      {C, K::Backspace, 0, K::None, 55},  // deleteWordLeft
      {C, K::Delete, 0, K::None, 56},  // deleteWordRight
      {A, K::Backspace, 0, K::None, 57},  // deleteSubwordLeft
      {A, K::Delete, 0, K::None, 58},  // deleteSubwordRight
      {C | S, K::Backspace, 0, K::None, 59},  // deleteToLineStart
      {C | S, K::Delete, 0, K::None, 60},  // deleteToLineEnd
      {C | S, platform::KeyLetter('K'), 0, K::None, 62},  // deleteLine
      {0, K::Enter, 0, K::None, 63},  // newline
      {S, K::Enter, 0, K::None, 63},  // newline
      {C, K::Enter, 0, K::None, 65},  // newlineBelow
      {C | S, K::Enter, 0, K::None, 64},  // newlineAbove
      {A, K::Up, 0, K::None, 66},  // moveLinesUp
      {A, K::Down, 0, K::None, 67},  // moveLinesDown
      {A | S, K::Up, 0, K::None, 68},  // duplicateLinesUp
      {A | S, K::Down, 0, K::None, 69},  // duplicateLinesDown
      {C, platform::KeyLetter('J'), 0, K::None, 71},  // joinLines
      {C, K::RightBracket, 0, K::None, 73},  // indent
      {C, K::LeftBracket, 0, K::None, 74},  // outdent
      {0, K::Tab, 0, K::None, 75},  // tab
      {S, K::Tab, 0, K::None, 76},  // backtab
      {C, K::Slash, 0, K::None, 77},  // toggleComment
      {C | S, platform::KeyLetter('A'), 0, K::None, 78},  // toggleBlockComment
      {C | S, K::LeftBracket, 0, K::None, 91},  // fold
      {C | S, K::RightBracket, 0, K::None, 92},  // unfold
      {C, platform::KeyLetter('K'), C, platform::KeyLetter('L'), 93},  // toggleFold
      {C, platform::KeyLetter('K'), C, platform::KeyDigit(0), 94},  // foldAll
      {C, platform::KeyLetter('K'), C, platform::KeyLetter('J'), 95},  // unfoldAll
      {C, platform::KeyLetter('K'), C, K::LeftBracket, 96},  // foldRecursive
      {C, platform::KeyLetter('K'), C, K::RightBracket, 97},  // unfoldRecursive
      {C, platform::KeyLetter('F'), 0, K::None, 108},  // find
      {C, platform::KeyLetter('H'), 0, K::None, 109},  // findReplace
      {0, platform::KeyF(3), 0, K::None, 110},  // findNext
      {S, platform::KeyF(3), 0, K::None, 111},  // findPrevious
      {C, platform::KeyLetter('E'), 0, K::None, 112},  // useSelectionForFind
      {C | A, platform::KeyLetter('L'), 0, K::None, 113},  // findInSelection
      {C, platform::KeyLetter('G'), 0, K::None, 114},  // goToLine
      {C, K::Up, 0, K::None, 116},  // scrollLineUp
      {C, K::Down, 0, K::None, 117},  // scrollLineDown
      {0, platform::KeyF(12), 0, K::None, 118},  // goToDefinition
      {C, K::Space, 0, K::None, 119},  // showCompletions
      {C, platform::KeyLetter('K'), C, platform::KeyLetter('I'), 120},  // showHover
      {A, platform::KeyF(5), 0, K::None, 121},  // nextHunk
      {A | S, platform::KeyF(5), 0, K::None, 122},  // previousHunk
      {C | A, platform::KeyLetter('Z'), 0, K::None, 123},  // revertHunk
      {A, platform::KeyLetter('Z'), 0, K::None, 124},  // toggleSoftWrap
  };
  // Ctrl+K then Ctrl+1 to Ctrl+9, which completes the digits begun by the foldAll row for Ctrl+0.
  addFoldLevels(out, C);
  return out;
}

// Builds a new vector on each call. A keymap refers to its lists by pointer and lookup returns
// pointers into them, so the result has to be stored somewhere that outlives both.
std::vector<Binding> DefaultBindings(platform::Modifiers primary) {
  return isMac(primary) ? macCodeBindings() : pcCodeBindings();
}

// Gives one of three answers: a binding and false for a match, null and true when the stroke opens
// a chord, null and false when nothing fits. With the Mac defaults and no host list, Super+K first
// gives null and true; called again with that stroke as pending, Super+0 gives the foldAll row,
// while Escape gives null and false, even though Escape alone is bound to cancel. The returned
// pointer holds only while its list is unchanged.
std::pair<const Binding*, bool> keymap::lookup(const Binding* pending, platform::Modifiers mods,
                                               platform::Key key) const {
  // Stays false while a stroke is pending, so a chord never runs to a third stroke.
  bool prefix = false;
  // The host's list comes first, so its binding hides a default on the same stroke. The command is
  // not looked at, so a host row hides the default whatever command it carries.
  for (const std::vector<Binding>* list : {host, defaults}) {
    // Either list may be null and is then skipped; with both null the answer is null and false.
    if (!list) continue;
    for (const Binding& b : *list) {
      // Only the modifiers and key of pending are read, so the caller can fill a Binding with just
      // the first stroke; a first lookup that finds a prefix returns no row to reuse.
      if (pending) {
        // The K::None test keeps single-stroke rows out: their second stroke is no modifiers and
        // K::None, which an event with those values would otherwise match. Both lists are searched
        // here, so a host chord under Ctrl+K adds to the default chords with that prefix, and
        // replaces one only where the second stroke is equal too.
        if (b.ThenKey != K::None && b.Mods == pending->Mods && b.Key == pending->Key &&
            b.ThenMods == mods && b.ThenKey == key) {
          return {&b, false};
        }
      } else if (b.Mods == mods && b.Key == key) {
        // Returns at once even when a chord row with this stroke came earlier, so within one list
        // a single stroke beats a chord whatever their order. Among equal single strokes the
        // earlier row wins.
        if (b.ThenKey == K::None) return {&b, false};
        // Only noted, not returned, because a later row of the same list may still bind the stroke
        // by itself.
        prefix = true;
      }
    }
    // Checked after the whole list, so a chord prefix in the host's list hides a single-stroke
    // default on the same keys. Without this stop, a host chord starting with Ctrl+F would never
    // begin, as the default find would be returned instead.
    if (prefix) break;
  }
  return {nullptr, prefix};
}

}  // namespace vexo::editor

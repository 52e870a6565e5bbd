// The controller of one code editor: binds a State to its shared Buffer through its text
// view, owns the selections and their history, folds, the scroll position with its anchor
// line and the transient state of the editor's parts. Sections: records; options; editor.
//
// Every Part of the editor's behaviour works on the record editor; this file holds the core
// that all of them rest on: binding and resetting, catching up with other writers, replacing
// the selections, caret geometry and hits, vertical motion, scrolling and reveal, the gutter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/l10n/catalog_gen.h"
#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/editor/bars.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/commands.h"
#include "vexo/ui/editor/diagnostic.h"
#include "vexo/ui/editor/diffmodel.h"
#include "vexo/ui/editor/find.h"
#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/hooks.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/offsetmap.h"
#include "vexo/ui/editor/popups.h"
#include "vexo/ui/editor/selection.h"
#include "vexo/ui/editor/theme.h"
#include "vexo/ui/editor/token.h"
#include "vexo/ui/editor/view.h"
#include "vexo/ui/element.h"
#include "vexo/ui/input.h"
#include "vexo/ui/painter.h"
#include "vexo/ui/scrollbar.h"

namespace vexo::editor {

// --- Records ------------------------------------------------------------------------------

// Lines start + 1 … end are hidden; start stays visible.
struct fold {
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const fold&, const fold&) = default;
};

// A closer inserted automatically for the caret of selection sel.
struct autoclose {
  int64_t sel = 0;
  int64_t at = 0;
  std::string close;
};

// The last answer of enclosingBrackets, for the text version, highlighter generation and
// offset it was asked for.
struct bracketCache {
  uint64_t version = 0;
  int64_t hlGen = 0;
  int64_t at = 0;
  Range open, close;
  bool ok = false;
  bool valid = false;
};

// A pending reveal of the primary caret.
using revealLevel = uint8_t;
inline constexpr revealLevel revealNone = 0, revealKeep = 1, revealCentre = 2;

// The completion menu: the host's items, those that match the typed prefix (best first) and
// the highlighted one.
struct completions {
  bool shown = false;
  int64_t at = 0;  // where the completed word starts
  std::vector<Completion> items;
  std::vector<int64_t> filtered;
  std::vector<int64_t> scores;
  int64_t selected = 0;
  std::string prefix;
  uint64_t version = 0;
  bool request = false;  // a request to the host is outstanding
  bool scrollTo = false;
  void filter(std::string_view typed);
  void close();
};

// The hover card and the pointer rest that opens it.
struct hover {
  bool shown = false;
  int64_t start = 0, end = 0;
  std::function<void(ui::Context&)> build;
  std::string text;
  int64_t asked = -1;
  base::Clock::Time restAt{};
  int64_t restOff = -1;
  bool pending = false;
  std::vector<Diagnostic> diags;
  bool over = false;
  bool byPointer = false;
  base::Clock::Time hideAt{};  // zero: no hide planned
  bool focused = false;
  void close();
};

// The selection history, with the controller's change count at which each entry was taken:
// an entry is moved through later edits only when it is taken back out.
struct selEntry {
  std::vector<sel> sels;
  uint64_t at = 0;
  bool wide = false;  // some selection is not empty: mapping it needs the before bias
};

// The selections an undo step keeps: each one as its anchor's gap from the one before, its
// head, id and goal, 16 bytes instead of 32, when every one fits and they come in order of
// their anchors; otherwise the selections themselves.
struct packedSels {
  struct record {
    uint32_t gap = 0;
    int32_t head = 0;  // from the anchor
    int32_t id = 0;    // from the id before
    float goal = -1;
  };
  std::vector<record> narrow;
  std::vector<sel> full;
  size_t count = 0;
};

struct editor;
class decor;
struct lineLook;

// The structure of one copy, recognised again when the clipboard still holds its text.
struct clipboard {
  std::string text;
  std::vector<std::string> pieces;
  std::vector<bool> lines;  // per piece: a whole line copied from a caret
};

// A target of a motion: where a selection's head goes.
using target = std::function<int64_t(const sel&)>;
// Maps an offset from before an edit to after it: with after, behind inserted text.
using mapFn = std::function<int64_t(int64_t, bool)>;
// Places the selections after an edit; none keeps the mapped ones.
using afterFn = std::function<std::optional<std::vector<sel>>(const mapFn&)>;

// The vertical scroll that the editors of one diff view share.
struct sharedScroll {
  double y = 0;
  std::vector<editor*> eds;
  // Clamped to the largest scroll limit among the members; anchors stay.
  void set(double to);
  // Each member clamped to its own widest line.
  void setX(float x);
};

// --- Options ------------------------------------------------------------------------------

using IndentStyle = uint8_t;
using CursorShape = uint8_t;
inline constexpr CursorShape CursorBar = 0, CursorBlock = 1, CursorUnderline = 2;
using Whitespace = uint8_t;
inline constexpr Whitespace WhitespaceSelection = 0, WhitespaceNone = 1, WhitespaceAll = 2,
                            WhitespaceTrailing = 3, WhitespaceBoundary = 4;
using LineNumbers = uint8_t;
inline constexpr LineNumbers LineNumbersOn = 0, LineNumbersRelative = 1, LineNumbersOff = 2;

struct GutterMark {
  int64_t Line = 0;
  ui::Color Color;
};

struct LineBackground {
  int64_t First = 0;
  int64_t Last = 0;
  ui::Color Color;
};

struct TextBackground {
  int64_t Start = 0;
  int64_t End = 0;
  ui::Color Color;
};

// The settings a controller works from, derived from its State every frame.
struct options {
  int8_t diffSide = 0;
  bool readOnly = false;
  ui::Font font;
  float lineHeight = 0;
  int64_t tabSize = 0;
  IndentStyle indent = 0;
  bool wrap = false;
  int64_t wrapColumn = 0;
  vexo::editor::LineNumbers lineNumbers = LineNumbersOn;
  vexo::editor::Whitespace whitespace = WhitespaceSelection;
  std::shared_ptr<const std::vector<int64_t>> wrapGuides;
  bool indentGuides = false;
  bool scrollPastEnd = false;
  bool autoClose = false;
  bool folding = false;
  bool activeLine = false;
  vexo::editor::CursorShape cursorShape = CursorBar;
  bool fitContent = false;
  std::string placeholder;
  std::string label;
  std::shared_ptr<const Theme> theme;
  std::vector<Binding> bindings;
  std::vector<GutterMark> gutterMarks;
  std::vector<LineBackground> backgrounds;
  std::vector<TextBackground> textBgs;
  std::shared_ptr<Buffer> diffBase;
  std::function<void(int64_t)> onDefinition;
  std::function<void(int64_t)> onGutterClick;
  std::function<void(const std::vector<std::string>&, int64_t)> onDropFiles;
  std::function<bool(const ui::InputEvent&)> onInput;
  std::function<void(ui::Menu&)> contextMenu;
  std::function<void(const CompletionRequest&)> onCompletion;
  std::function<void(const HoverRequest&)> onHover;
  CompletionsFunc renderCompletions;
  HoverFunc renderHover;
  FindBarFunc renderFindBar;
  GoToLineFunc renderGoToLine;
  bool noInputMethod = false;
  vexo::editor::decor* decor = nullptr;  // a diff side dresses the editor
  bool noScrollbar = false;
  int64_t minDigits = 3;
  std::shared_ptr<vexo::editor::sharedScroll> sharedScroll;
  bool signs = false;
};

// --- Input and painting records ----------------------------------------------------------

// The pointer gesture in progress: mode 0 character, 1 word, 2 line, 3 column.
struct pointerGesture {
  bool active = false;
  int mode = 0;
  sel origin;  // the unit the press chose; its id is the id of the selection produced
  bool add = false;  // adds to others (Alt) instead of replacing them
  std::vector<sel> others;
  ui::Point colStart;  // content position of a column gesture's press
};

// A drag of a scrollbar thumb.
struct scrollbarDrag {
  bool active = false;
  bool horizontal = false;
  float grab = 0;  // from the thumb's start to where it was grabbed
};

// The part of the element under the pointer.
using pointerRegion = uint8_t;
inline constexpr pointerRegion regionText = 0, regionGutter = 1, regionVBar = 2, regionHBar = 3;

// What one paint reads again and again: the visible lines, the highlights in them, the
// carets' phase and the scratch lists reused for every row.
struct paintFrame {
  int64_t first = 0, last = 0;
  std::vector<Range> matches;  // find matches touching the visible lines
  Range current;
  std::vector<const TextBackground*> textBgs;
  std::string occurrence;
  std::array<Range, 2> brackets{};
  bool bracketsFound = false;
  bool caretOn = false;
  std::vector<int64_t> caretLines;  // sorted
  int64_t guideLevel = -1, guideFrom = 0, guideTo = 0;
  runColors runs;
  std::vector<ui::Rect> rects;
  bool caretLine(int64_t n) const;
};

// --- Editor -------------------------------------------------------------------------------

struct editor {
  vexo::editor::view view;
  options o;
  int64_t dropAt = -1;
  Theme theme;
  std::vector<sel> sels;
  int64_t nextID = 0;
  std::vector<int64_t> addStack;
  int64_t addDir = 0;
  std::vector<selEntry> selUndo;
  std::vector<selEntry> selRedo;
  std::vector<fold> folds;
  finder find;
  vexo::editor::goToLine goTo;
  std::vector<Range> marked;
  bool markedActive = false;
  std::vector<autoclose> autoclosed;
  double scrollY = 0;
  float scrollX = 0;
  int64_t anchorLine = 0;
  double anchorOff = 0;
  revealLevel reveal = revealNone;
  ui::Rect r;
  float gutterW = 0;
  float textX = 0;
  float viewH = 0;
  float hbarY = 0;
  std::array<int64_t, 2> shown{};
  bool focused = false;
  base::Clock::Time blinkStart{};
  ui::Services services;
  base::Clock::Time frameNow{};
  bool stale = false;
  bool refocus = false;
  bool wholeWord = false;
  std::vector<sel> larged;
  bool toggledWrap = false;
  bool toggledNumbers = false;
  std::string suggestion;
  completions complete;
  vexo::editor::hover hover;
  std::vector<Diagnostic> diags;
  // Input (input.cpp).
  pointerGesture gesture;
  scrollbarDrag scrollbar;
  ui::Point pointer;
  bool pointerIn = false;
  pointerRegion region = regionText;
  int64_t hoverLine = -1;
  std::optional<Binding> chord;
  // Inputs that met a Buffer moved by another writer on every attempt, and were then made
  // while holding its lock (see retry).
  int64_t heldRetries = 0;
  // The text-input client over this controller (ime.cpp), made on first use. It refers to
  // this record, which the host keeps at a stable place.
  std::shared_ptr<platform::TextInputClient> ime;
  std::shared_ptr<platform::TextInputClient> textInput();
  // The element (element.cpp).
  l10n::Messages texts;
  // The accessible value and what it was made of: the Buffer, its version and, for a text
  // shown in part, the first line.
  struct accessKey {
    const Buffer* buf = nullptr;
    uint64_t version = 0;
    int64_t line = 0;
    friend bool operator==(const accessKey&, const accessKey&) = default;
  };
  accessKey accessFor;
  std::shared_ptr<const std::string> accessValue;
  ui::Element build(ui::Context& c, std::shared_ptr<Buffer> b, const options& opts);
  void accessibility(platform::AccessNode& a);
  void menu(ui::Menu& m);
  void dropFiles(ui::Element root);
  bracketCache brackets;

  // What this controller replayed since the oldest selection-history entry, one offset map
  // per stretch of lists between entries, so that an entry is mapped only when it is taken
  // back (see takeSels). Past replayLimit the oldest stretches are joined, the entries
  // between them brought forward: a map holds a piece per place edited, not per list.
  struct replaySpan {
    offsetMap map;
    uint64_t from = 0, to = 0;  // the counts of its first list and of the one after its last
    // Some entry it serves had a selection that was not empty when the span began; without,
    // the map has no before bias, which only the far ends of selections use.
    bool before = true;
  };
  std::vector<replaySpan> replayed;
  bool spanShut = true;     // an entry was taken at changeCount: the next list starts a span
  uint64_t changeCount = 0;  // lists replayed since the controller was made
  offsetMap mapScratch, listScratch;

  // Entries, and the selections they hold together, the oldest dropped first: a thousand
  // carets moved a thousand times would otherwise keep 32 MB per thousand.
  static constexpr size_t kSelHistory = 1024;
  static constexpr int64_t kSelHistoryBytes = int64_t{32} << 20;
  static constexpr int64_t kReplayBytes = int64_t{32} << 20;
  int64_t selHistoryLimit = kSelHistoryBytes;  // lowered by tests
  int64_t replayLimit = kReplayBytes;
  // What the selection history and its maps hold.
  int64_t selHistoryBytes() const;

  void init(std::shared_ptr<Buffer> b, const ui::Theme& ui, const options& opts);
  void resetForBuffer();
  void sync();
  void setSels(std::vector<sel> list, revealLevel level);
  // A history entry as it stands now, mapped through the edits made since it was taken.
  std::vector<sel> takeSels(const selEntry& e) const;
  int64_t tabSize() const;
  std::vector<lineSpan> hiddenSpans() const;
  std::pair<ui::Rect, bool> caretRect(int64_t offset);
  int64_t offsetAt(float x, double y);
  std::pair<int64_t, float> verticalMove(int64_t offset, int64_t rows, float goal);
  double scrollMax();
  void setScroll(double y);
  void restoreScroll();
  void doReveal();
  void unfoldLine(int64_t line);
  float gutterWidth() const;
  std::pair<int64_t, int64_t> visibleLines(double top, double bottom);
  std::string selectedText() const;
  bool wrapOn() const { return o.wrap != toggledWrap; }
  bool numbersOn() const { return (o.lineNumbers != LineNumbersOff) != toggledNumbers; }
  const sel& primary() const;
  void closeHover();
  bool hardTabs() const;
  std::string wordChars() const;
  const Language* language() const;

  // Painting (paint.cpp, gutter.cpp).
  void paint(ui::Painter& p, float X, float Y, float W, float H);
  void layout(float W, float H, float scale);
  // Folded lines, and a diff side's collapsed ones, into the heights.
  void setHiddenLines();
  void prepare(paintFrame& f);
  void paintLines(ui::Painter& p, paintFrame& f, float X, float Y, float W);
  // A decoration bar: solid, or striped in content coordinates so the stripes scroll along.
  void paintBar(ui::Painter& p, float x, float y, float w, float h, const lineLook& look);
  // The decoration's inline blocks of the visible lines.
  void paintBlocks(ui::Painter& p, const paintFrame& f, float X, float Y, float W);
  void paintLine(ui::Painter& p, paintFrame& f, int64_t n, const lineGeometry& g, float X,
                 float Y, float W);
  float caretWidth(lineLayout& l, rowLayout& row, int64_t head, float x);
  void fillRange(ui::Painter& p, paintFrame& f, lineLayout& l, rowLayout& row, int64_t from,
                 int64_t to, float x, float y, float radius, ui::Color c);
  void paintGuides(ui::Painter& p, const paintFrame& f, int64_t line, int64_t rows, float x,
                   float y);
  void paintWhitespace(ui::Painter& p, lineLayout& l, rowLayout& row, float x, float y);
  // The text offsets of the row's pieces in view when the row starts at x.
  std::pair<int64_t, int64_t> textInView(ui::Painter& p, lineLayout& l, const rowLayout& row, float x);
  void paintOccurrences(ui::Painter& p, paintFrame& f, lineLayout& l, rowLayout& row, float x, float y);
  void activeGuide(paintFrame& f, int64_t line);
  int64_t lineIndent(int64_t line);
  void paintGutter(ui::Painter& p, const paintFrame& f, float X, float Y, float W, float H);
  void paintScrollbars(ui::Painter& p, const paintFrame& f, float X, float Y, float W, float H);

  // Input (input.cpp).
  bool input(const ui::InputEvent& ev);
  bool offer(const std::function<bool()>& fn);
  bool retry(const std::function<bool()>& fn);
  bool dispatch(const ui::InputEvent& ev);
  bool key(const ui::InputEvent& ev);
  pointerRegion regionAt(float x, float y);
  bool pointerDown(const ui::InputEvent& ev);
  void extendGesture(int64_t p);
  void columnSelect(float x, float y);
  bool pointerMove(const ui::InputEvent& ev);
  bool wheel(const ui::InputEvent& ev);
  std::pair<bool, bool> scrollbars();
  ui::Scrollbar bar(bool horizontal);
  bool scrollbarPress(bool horizontal, const ui::InputEvent& ev);
  void dragScrollbar(const ui::InputEvent& ev);
  void setScrollShared(double y);
  void setScrollX(float x);
  bool gutterPress(const ui::InputEvent& ev);
  // The inline block at content y and its rectangle in element coordinates.
  std::pair<const block*, ui::Rect> blockAt(double cy);
  std::pair<int64_t, bool> foldPlaceholderAt(float cx, float cy);
  bool autoscroll();
  float hScrollMax() const;
  float stripWidth() const;
  // Follows the pointer with the gesture at the element point (x, y).
  void followPointer(float x, float y);

  // Editing (edit.cpp): every change to the Buffer goes through apply.
  bool apply(std::vector<Edit> edits, uint8_t kind, const afterFn& after = nullptr);
  // The selections as the undo history last stored them; the next step shares them when they
  // are still the same.
  std::shared_ptr<const packedSels> selStored;
  // Storage of the last edit list and of the selections replaced, handed to the next keystroke:
  // with thousands of carets, fresh lists of that size cost a page fault every few dozen carets.
  std::vector<Edit> editSpare;
  std::vector<sel> selSpare;
  std::vector<int64_t> lenSpare;
  std::vector<rope::Splice> rangeSpare;
  std::string byteSpare;
  bool replaceEach(uint8_t kind, bool selectResult,
                   const std::function<std::string(size_t, const sel&)>& textFor);
  void insert(std::string_view typed);
  bool autoPair(std::string_view typed);
  TokenKind tokenAt(int64_t offset);
  void afterTyping(std::string_view typed);
  std::string indentUnit() const;
  void outdentTyped(std::string_view typed);
  std::pair<std::string, bool> closedIndent(int64_t line, int64_t first, std::string_view lineText,
                                            int64_t col, std::string_view typed);
  bool newline();
  int64_t indentAfter(int64_t offset, std::string_view before);
  bool increasesIndent(std::string_view line) const;
  bool closesBefore(std::string_view before, std::string_view after) const;
  bool newlineAround(bool above);
  bool backspace();
  bool deleteMove(const target& motion);
  // Clipboard and Buffer undo.
  void copy(bool cut);
  bool paste(std::string_view text);
  bool undo(bool redo);
  void endGroup();

  // Brackets (brackets.cpp).
  // The single-byte pairs of the language: openers and closers, the i-th matching the i-th.
  std::pair<std::string, std::string> bracketPairs() const;
  // The partner of the bracket byte at the offset: (open, close, found).
  std::tuple<int64_t, int64_t, bool> matchBracket(int64_t offset);
  // The partner byte from start on in the direction, nesting on own bytes.
  std::pair<int64_t, bool> scanBracket(int64_t start, int dir, char own, char partner);
  std::tuple<int64_t, int64_t, bool> enclosingBracketsOf(int64_t from, int64_t to);
  // The nearest opener at or before the offset not closed before it: (offset, pair, found).
  std::tuple<int64_t, size_t, bool> unmatchedOpener(int64_t offset, std::string_view openers,
                                                    std::string_view closers);
  // The host highlighter's pair when it matches brackets itself, else the built-in rule.
  BracketMatcher::Pair bracketsAround(int64_t from, int64_t to);
  // bracketsAround of the caret at the offset, remembered for one offset.
  BracketMatcher::Pair enclosingBrackets(int64_t offset);

  // Multiple cursors and selection growth (multicursor.cpp).
  static std::vector<sel>::iterator byID(std::vector<sel>& list, int64_t id);
  // Adds the next (or previous) occurrence of the primary selection; a caret first becomes
  // the word around it.
  bool selectNext(bool backward);
  bool selectAllMatches();
  bool addCursor(int64_t dir);
  // The next larger unit around a..b: syntax node, word, string, brackets, lines, text.
  std::pair<int64_t, int64_t> larger(int64_t a, int64_t b);
  // The inside of the string literal holding a..b on one line.
  std::tuple<int64_t, int64_t, bool> stringAround(int64_t a, int64_t b);
  bool selectLarger();
  bool selectSmaller();

  // Find and go to line (find.cpp): closing a bar gives the focus back to the text, and the
  // go-to-line bar returns to the scroll position it opened at.
  void closeFind();
  void closeGoTo();
  // The bars over the text (bars.cpp); the go-to-line bar scrolls each new target line to
  // the middle of the view, once per line.
  void buildFindBar(ui::Context& c);
  void buildGoToLine(ui::Context& c);
  void previewGoTo();

  // Host hooks (hooks.cpp): completions, hover, the inline suggestion and inlay hints.
  int64_t wordStartBefore(int64_t p);
  bool requestCompletions(bool explicitly);
  void showCompletions(int64_t offset, std::vector<Completion> items);
  bool acceptCompletion();
  // Moves the highlight of a shown menu; false when it shows nothing.
  bool moveCompletion(int64_t by);
  bool requestHover(int64_t p);
  void setSuggestion(int64_t offset, std::string_view text);
  bool acceptSuggestion();
  // Any edit or selection change drops the suggestion and its ghost text.
  void withdrawSuggestion();
  void setInlays(const std::vector<Inlay>& list);
  // Starts, restarts or cancels the pointer's rest over text and plans or cancels the card's
  // hide, for a pointer at the element point (x, y).
  void hoverRest(float x, float y);
  // The popups (popups.cpp), attached to anchor boxes at a caret offset; no anchor when the
  // offset is folded away.
  ui::Element caretAnchor(ui::Context& c, const char* key, int64_t offset);
  void buildCompletions(ui::Context& c, ui::Element anchor);
  void buildHover(ui::Context& c, ui::Element anchor);

  // The gutter diff against the host's base (diffmodel.cpp); none without a base.
  std::unique_ptr<gitDiff> git;
  void syncGitDiff();
  // The hunks the commands work on: the gutter diff's, else those of the diff view this
  // editor is a side of, and whether it is the old side.
  std::pair<diffModel*, bool> hunkModel();
  bool gotoHunk(int dir);
  // Reverts every hunk touching the selected lines as one undo step.
  bool revertHunks();

  // Folding (folding.cpp).
  Folder* folder() const;
  bool startsFold(int64_t line) const;
  int64_t indentWidth(int64_t line) const;
  // The last line a fold starting at the line would hide.
  std::pair<int64_t, bool> foldEnd(int64_t line);
  // Whether a fold could start at the line, cheaply (gutter chevrons): no bracket rule.
  bool foldable(int64_t line);
  // The end of an import block that starts at the line.
  std::pair<int64_t, bool> importsEnd(int64_t line);
  bool isImport(const Language& lang, int64_t line);
  int64_t importEnd(int64_t line);
  // The column of an opening bracket that ends the line, a line comment aside.
  std::pair<int64_t, bool> trailingOpener(int64_t line, std::string_view text);
  bool foldAt(int64_t offset);
  void afterFold(int64_t line);
  bool unfoldAt(int64_t offset, bool recursive);
  // Every foldable range in line order, with its nesting level from 1.
  std::pair<std::vector<fold>, std::vector<int64_t>> foldRanges();
  bool foldLevel(int64_t level);
  bool foldRecursive(int64_t offset);
  void moveOutOfFolds();
  // Removes the folds that start at the line, or folds there.
  void toggleFoldLine(int64_t line);
  bool foldSelections();
  // The first import line of the text, or -1.
  int64_t firstImport();
  void caretsOutOfFolds(const std::function<int64_t(int64_t)>& to, bool mergeAlways);

  // Line operations (lines.cpp).
  std::pair<int64_t, int64_t> lineSpanOf(const sel& s) const;
  std::vector<lineSpan> selLines() const;
  bool deleteLines();
  bool moveLines(int64_t dir);
  bool duplicateLines(bool up);
  bool joinLines();
  bool transpose();
  bool indentLines(int64_t dir);
  bool tab();
  bool toggleComment();
  bool toggleBlockComment();
  bool manipulateLines(uint16_t command);
  bool convertCase(uint16_t command);

  // Commands and motions (commands.cpp).
  bool run(uint16_t command);
  bool move(bool extend, const target& t);
  bool vertical(int64_t rows, bool extend);
  int64_t smartHome(int64_t offset);
  int64_t rowEnd(int64_t offset);
  int64_t paragraph(int64_t offset, int64_t dir) const;
  int64_t overFolds(int64_t oldHead, int64_t to) const;

 private:
  void onChanges(const changes& shared);
  void trimReplayed();
  void boundReplay();
  // An entry was pushed: the history kept within its bound and the replay maps to it.
  void historyPushed();
};

sel mapSel(const sel& s, const changeList& list);
// Every selection of a list, in one walk over the changes when the list is sorted.
void mapSels(std::vector<sel>& list, const changeList& changes);
// Sorted by from, each span merged into the one before when it starts at most one line after
// its end; reuses the list.
std::vector<lineSpan> mergeSpans(std::vector<lineSpan> spans);
// The stripes (2 px painted, 2 px apart) of a bar from y to y + h, anchored at phase.
void barStripes(const std::function<void(float, float, float, float)>& fn, float x, float y, float w,
                float h, double phase);
// A wavy underline from (x, y), w wide.
void squiggle(ui::Painter& p, float x, float y, float w, ui::Color c);
int64_t mapLine(int64_t line, const changeList& list);
// No word character touches start..end.
bool isWholeWord(std::string_view text, int64_t start, int64_t end, std::string_view chars);
// The first occurrence at or after from that accept takes, wrapping to the start; -1: none.
int64_t searchFwd(std::string_view text, std::string_view needle, int64_t from, bool whole,
                  std::string_view chars, const std::function<bool(int64_t)>& accept);
// The last occurrence starting before from that accept takes, wrapping to the end; -1: none.
int64_t searchBack(std::string_view text, std::string_view needle, int64_t from, bool whole,
                   std::string_view chars, const std::function<bool(int64_t)>& accept);
// Whether a byte of the text is in either set.
bool hasAnyByte(std::string_view text, std::string_view set1, std::string_view set2);

}  // namespace vexo::editor

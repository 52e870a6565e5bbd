// The records of a two-buffer diff view and the parts it puts over its editors: DiffState
// compares an Old and a New Buffer and shows them through one editor per side, each dressed
// by its diffSide through the decor interface; the hunk action bar ("Revert", "Keep"), the
// gutter button and the host's annotations float over the sides. DiffView assembles them: both
// sides next to each other, or the new side alone with the removed lines as blocks between its
// lines; unchanged runs collapse behind separators that expand on request.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

#include "vexo/ui/editor/diffmodel.h"
#include "vexo/ui/editor/state.h"

namespace vexo::editor {

using DiffSide = uint8_t;
inline constexpr DiffSide DiffSideOld = 0, DiffSideNew = 1;
using DiffLayout = uint8_t;
inline constexpr DiffLayout DiffSideBySide = 0, DiffUnified = 1;
// What of a changed line is marked: its changed words, its changed characters, nothing.
using DiffInline = uint8_t;
inline constexpr DiffInline DiffInlineWords = 0, DiffInlineChars = 1, DiffInlineNone = 2;
// How a changed line shows besides its colour: a bar in the gutter, a "+" or "-" sign before
// its text, or neither.
using DiffIndicators = uint8_t;
inline constexpr DiffIndicators DiffIndicatorsBars = 0, DiffIndicatorsSigns = 1, DiffIndicatorsNone = 2;

struct DiffHunk {
  int64_t OldStart = 0, OldEnd = 0, NewStart = 0, NewEnd = 0;
  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

struct DiffLineRange {
  DiffSide Side = DiffSideOld;
  int64_t Start = 0, End = 0;
  friend bool operator==(const DiffLineRange&, const DiffLineRange&) = default;
};

// A host's box under a line of one side; Key is printed into the box's element key.
struct DiffAnnotation {
  DiffSide Side = DiffSideOld;
  int64_t Line = 0;
  float Height = 0;
  std::string Key;
};

class DiffState;
struct diffGap;

// What a separator part is given: a run of Lines unchanged lines collapsed away. Above a
// chunk of a patch: its Header, the Lines of the file skipped before it, nothing to expand
// (a is −1).
struct DiffSeparator {
  int64_t Lines = 0;
  int64_t Step = 0;  // lines an expand up or down reveals
  bool First = false, Last = false;  // the run starts the texts, ends them
  std::string Header;
  DiffState* d = nullptr;
  int64_t a = 0;  // the gap's index in the state's gap list
  const vexo::editor::Theme* theme = nullptr;
  ui::Font font;
  // Reveal Step lines at the run's bottom (next to the change below it), at its top, or all.
  void ExpandUp();
  void ExpandDown();
  void ExpandAll();
  ui::Font Font() const { return font; }
  const vexo::editor::Theme& Theme() const { return *theme; }

 private:
  const diffGap* gap() const;
};

struct DiffHunkActions {
  int64_t Index = 0;
  DiffHunk Hunk;
  DiffState& d;
  void Revert();
  void Keep();
};

// What one line of a side looks like; a colour counts only when its alpha is not 0.
struct lineLook {
  ui::Color bg, gutter, number, bar;
  bool stripes = false;
  std::string sign;
};

// How a diff side dresses its editor: the editor's painting and input ask it.
class decor {
 public:
  virtual ~decor() = default;
  // A press on an inline block or in the gutter, offered first; true consumes it.
  virtual bool blockInput(editor& ed, const block* b, const ui::InputEvent& ev, ui::Rect r) = 0;
  virtual lineLook lineStyle(int64_t line) = 0;
  // The number shown for the line; below 0 shows none.
  virtual int64_t number(int64_t line) = 0;
  virtual void paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double y) = 0;
  virtual std::vector<Range> words(int64_t line) = 0;
};

// The decoration of one side's editor.
class diffSide final : public decor {
 public:
  DiffState* d = nullptr;
  bool old = false;
  bool unified = false;
  std::vector<lineSpan> hide;  // lines collapsed away
  std::vector<block> blks;

  bool blockInput(editor& ed, const block* b, const ui::InputEvent& ev, ui::Rect r) override;
  lineLook lineStyle(int64_t line) override;
  int64_t number(int64_t line) override;
  void paintBlock(ui::Painter& p, editor& ed, const block& b, ui::Rect r, double y) override;
  std::vector<Range> words(int64_t line) override;

  // The hunk whose lines on this side hold the line, or −1.
  int64_t hunkOf(int64_t line) const;
  void paintSign(ui::Painter& p, editor& ed, const std::string& text, float x, float y, ui::Color c);
  // The colours and indicator of a changed line: removed (old) or added.
  void changedLook(lineLook& look, const vexo::editor::Theme& th, bool removed) const;
  // The side's overlays of one frame: annotations, the hunk action bar, the gutter button.
  void buildBlocks(ui::Context& c, editor& ed);
};

// Block kinds of a side: removed old lines inside the unified new side, a separator over a
// collapsed run, room under a line for annotations, and the filler that keeps the two sides of
// a side-by-side layout level where one has more lines than the other.
inline constexpr uint8_t kBlockRemoved = 1, kBlockSeparator = 2, kBlockAnnotations = 3, kBlockFiller = 4;
// The header above a chunk of a patch; its hunk field is the chunk's index.
inline constexpr uint8_t kBlockHeader = 5;

// A run of unchanged lines, old lines a … a + n − 1 and new lines b … b + n − 1, of which
// hidden lines from hideA (old) and hideB (new) are collapsed away. before: no change above the
// run; after: none below it. A run that the user partly revealed gives one gap per hidden part.
struct diffGap {
  int64_t a = 0, b = 0, n = 0, hideA = 0, hideB = 0, hidden = 0;
  bool before = false, after = false;
  friend bool operator==(const diffGap&, const diffGap&) = default;
};

// One row of a layout: an old line, a new line or both (−1 for none); a hunk's rows carry its
// index, a gap's row its index in the gap list (its lines are the gap's hidden ones).
struct diffRow {
  int64_t old = -1, now = -1;
  int64_t hunk = -1, gap = -1;
  friend bool operator==(const diffRow&, const diffRow&) = default;
};

// The collapsed runs: context lines kept next to every change, runs shorter than two lines and
// the revealed old spans shown. nOld and nNew count the texts' lines (0 for an empty text).
std::vector<diffGap> diffGaps(const std::vector<diff::Hunk>& hunks, int64_t nOld, int64_t nNew,
                              int64_t context, bool expandAll, const std::vector<lineSpan>& revealed);
// The rows of a layout. Side by side, a hunk's old and new lines pair up row by row; unified,
// its removed lines come first, then its added ones.
std::vector<diffRow> diffRows(const std::vector<diff::Hunk>& hunks, int64_t nOld, int64_t nNew,
                              const std::vector<diffGap>& gaps, DiffLayout layout);

// The changed parts of a hunk's lines, line-relative byte ranges keyed by line number.
struct hunkWords {
  int64_t offset = 0;  // the hunk's first new line
  std::map<int64_t, std::vector<Range>> oldWords, newWords;
};
// Old lines against new lines token by token (words, blank runs, single other characters;
// single characters in DiffInlineChars). Ranges of one line that only blanks part are joined.
hunkWords wordDiff(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines,
                   int64_t a0, int64_t b0, DiffInline mode);

using HunkActionsFunc = std::function<void(ui::Context&, ui::Element, DiffHunkActions&)>;
using GutterButtonFunc = std::function<void(ui::Context&, ui::Element, DiffLineRange)>;
void DefaultHunkActions(ui::Context& c, ui::Element e, DiffHunkActions& a);
void DefaultGutterButton(ui::Context& c, ui::Element e, DiffLineRange r);
using SeparatorFunc = std::function<void(ui::Context&, ui::Element, DiffSeparator&)>;
// The collapsed run's count ("12 unmodified lines") between its expand buttons.
void DefaultSeparator(ui::Context& c, ui::Element e, DiffSeparator& s);

// The inputs a layout was made from: when they move, the sides' blocks are made again.
struct diffPrepared {
  uint64_t version = 0;
  int64_t expandV = 0;
  DiffLayout layout = DiffSideBySide;
  int64_t context = 0;
  uint64_t anns = 0;
  uint64_t wrapsA = 0, wrapsB = 0;
  float lh = 0;
  bool wrap = false, expAll = false;
  DiffInline inlineMode = DiffInlineWords;
  int64_t nOld = 0, nNew = 0;
  bool made = false;
  friend bool operator==(const diffPrepared&, const diffPrepared&) = default;
};

struct DiffStats {
  int64_t Hunks = 0, Added = 0, Removed = 0;
  friend bool operator==(const DiffStats&, const DiffStats&) = default;
};

// A patch shown in place of two whole texts. Chunk k (a hunk of the patch) starts at buffer line
// oldStarts[k] of old and newStarts[k] of new, and its first line is line oldFile[k] (newFile[k])
// of the patched file, from 0; headers[k] is shown above it, with the skipped[k] lines of the new
// file left out before it. hunks are the patch's own changes in buffer lines.
struct diffPartial {
  std::vector<int64_t> oldStarts, newStarts, oldFile, newFile, skipped;
  std::vector<std::string> headers;
  std::shared_ptr<Buffer> old, now;
  std::vector<diff::Hunk> hunks;
};
// Reads a unified patch into the texts of its hunks; errors name the patch line (from 1).
base::Result<diffPartial> readPatch(std::string_view patch);
// The line of the patched file that a buffer line shows, by the chunks' starts.
int64_t patchLine(const std::vector<int64_t>& starts, const std::vector<int64_t>& file, int64_t line);

class DiffState {
 public:
  std::shared_ptr<Buffer> Old, New;  // created empty when absent
  DiffLayout Layout = DiffSideBySide;
  bool Editable = false;
  DiffInline Inline = DiffInlineWords;
  DiffIndicators Indicators = DiffIndicatorsBars;
  int64_t ContextLines = 3;
  int64_t ExpansionLines = 20;
  bool ExpandUnchanged = false;
  bool NoBackground = false, NoLineNumbers = false, Wrap = false, FitContent = false;
  ui::Font Font;
  float LineHeight = 0;
  int64_t TabSize = 0;
  std::shared_ptr<const vexo::editor::Theme> Theme;
  std::vector<Binding> Bindings;
  bool HunkActions = false;
  bool LineSelection = false;
  std::function<void(DiffLineRange)> OnLineSelection;
  std::function<void(DiffLineRange)> OnGutterButton;  // its presence shows the button
  std::vector<DiffAnnotation> Annotations;
  std::function<void(ui::Context&, const DiffAnnotation&)> RenderAnnotation;
  SeparatorFunc RenderSeparator;
  HunkActionsFunc RenderHunkActions;
  GutterButtonFunc RenderGutterButton;
  FindBarFunc RenderFindBar;
  GoToLineFunc RenderGoToLine;

  // Default buffers, the model attached and up to date, the revealed spans kept.
  void ensure();
  // The new buffer takes the hunk's old lines; the old buffer its new lines. Out of range:
  // nothing.
  void Revert(int64_t index);
  void Accept(int64_t index);
  // The hunk under the pointer, else at the new side's caret; −1 for none.
  int64_t activeHunk();
  // The selected line range, when there is one.
  std::optional<DiffLineRange> SelectedLines() const;
  void SetSelectedLines(std::optional<DiffLineRange> r);
  // Shows every collapsed line; CollapseAll forgets what was revealed.
  void ExpandAll();
  void CollapseAll();
  // The side the user last worked in: always the new one in the unified layout.
  DiffSide ActiveSide() const;
  // The hunks of Old against New, up to date.
  std::vector<DiffHunk> Hunks();
  // The hunk at the active side's caret, −1 for none.
  int64_t CurrentHunk();
  // Hunks and the lines they add and remove.
  DiffStats Stats();
  // One caret at the hunk's first line on the active side, shown; false out of range.
  bool GoToHunk(int64_t index);
  // The caret of the active side: its offset and its line and column.
  int64_t Cursor();
  Pos CursorPos();
  // Opens find on the active side with the query and selects the next match; a collapsed
  // line that holds it is shown.
  void Find(std::string_view query);
  // Runs the command in the active side's editor; whether it did anything.
  bool Run(Command c);
  // Shows a unified patch (one file or several): the lines of its hunks only, each hunk under
  // a header, numbered as in the patched files. An unreadable patch is refused with the line
  // that is wrong and changes nothing. The view leaves the patch when Old or New is replaced.
  base::Result<void> SetPatch(std::string_view patch);
  // The gaps and rows for the current hunks and settings, and the sides' hidden lines and
  // blocks from them; true when they were made again.
  bool prepare();
  // Reveals old lines from … to of a collapsed run.
  void reveal(int64_t from, int64_t to);
  // Reveals the collapsed line of a side with context lines around it; false when it is not
  // collapsed.
  bool showLine(bool old, int64_t line);
  // The editor settings of side i (0 old, 1 new) with its decoration and shared scroll.
  options sideOptions(size_t i);
  // The editor of side i with those settings, caught up with its buffer.
  editor& sideEditor(size_t i);
  // The new line that shows an old line in the unified layout, −1 for a removed one.
  int64_t newLineOf(int64_t oldLine) const;
  // From the top of a block of removed lines starting at old line from to the top of old line
  // n: the lines between (their wrapped rows in the unified layout) and the room of their
  // annotations.
  double removedOffset(int64_t from, int64_t n, float lh) const;
  // The rows of old lines a … b − 1 as the unified side shows them: 1 a line until measured.
  int64_t oldRows(int64_t a, int64_t b) const;
  // The line of its file that a line of a side shows: itself, or in a patch where its chunk
  // begins.
  int64_t lineNumber(bool old, int64_t line) const;
  // The largest line number a side shows.
  int64_t largestNumber(bool old) const;
  // The changed ranges of a line of one side, made once per hunk and mode.
  const std::vector<Range>& wordsOf(bool old, int64_t line);

  diffModel model;
  std::array<State, 2> eds;  // the old side's editor, then the new side's
  std::array<diffSide, 2> sides;
  std::shared_ptr<view> oldView;  // measures and paints old lines inside the unified new side
  std::shared_ptr<sharedScroll> scroll;
  std::vector<lineSpan> revealed;  // old-text spans the user expanded
  uint64_t revealedVer = 0;
  std::shared_ptr<Buffer> revealedOf;
  int64_t expandV = 0;
  DiffLineRange selected;
  bool hasSel = false;
  bool oldActive = false;
  diffPrepared prepared;
  int64_t blocksV = 0;
  std::vector<diffGap> gapList;
  std::vector<diffRow> rows;
  std::map<int64_t, float> oldAnnotations, newAnnotations;  // their heights by line
  // Word ranges by hunk, dropped whenever the hunks or the mode change.
  std::map<std::array<int64_t, 5>, hunkWords> words;
  uint64_t wordsVer = 0;  // the model version and mode the words were made for
  DiffInline wordsMode = DiffInlineWords;
  std::shared_ptr<diffPartial> partial;  // the patch shown, when one is
  std::array<uint64_t, 2> partialVer{};  // the versions of Old and New its starts refer to
};

// Both sides next to each other, or the new side alone with the removed lines between its own
// (Layout); the hunk parts over the new side.
ui::Element DiffView(ui::Context& c, DiffState& d);

}  // namespace vexo::editor

// The text view of one code editor: its own snapshot of the shared Buffer, caught up through
// the change log once per build, and everything that turns that text into laid-out,
// measurable and paintable lines: the line cache, the shape cache, advance tables per face,
// the vertical geometry and the inlays. Sections: records of a line; caches; view (view.cpp:
// setters, sync, line cache, faces, widths, colours, painting; wrap.cpp: display text, rows,
// soft wrap, background measuring, caret x and hits).
//
// Offsets: buffer offsets; text offsets into a line's text (buffer offset − its start); and
// display offsets into its display text, where tabs are spaces and inlays are spliced in.
// Everything runs on the UI thread; the Buffer is read only through its locked operations.
//
// A wrapped line longer than kLongLine display bytes is laid out only from its start to the
// rows asked for (the visible ones, a caret's), each with the same breaks as a whole walk;
// its row count in the geometry is the rows laid out plus an estimate for the rest, from the
// bytes per row so far, and is corrected as more rows are laid out. So positions below such
// a line, and its own height, are estimates until it has been walked to its end (reaching
// the line's last row, an End or an Up from the line below, does so). Background measuring
// estimates a long line from its first kLongLine bytes alone. Such a line's layout reads its
// text (and its display text, made again each time) only as far as its rows go, doubling;
// lines that long are plain text to the highlighter. An edit inside such a line that adds no
// line feed keeps its rows and text up to where the walk last stopped before the edit (it
// stops every 16 KB), so a keystroke costs the rows from there to the view, not from the
// line's start; with tabs or inlays its display text is made again up to there.
//
// An unwrapped line longer than kLongLine without tabs or inlays, plain to its token source,
// is windowed: its one row's pieces span the whole line, but its text holds only a window of
// it, read from the Buffer's text where asked (what is painted, a caret). Its pieces are made
// once from the text read slice by slice, and kept through edits inside the line: those from
// the edit on are cut again on the same grid, measured by arithmetic where they hold the same
// ASCII text as before in a monospaced face, else read. So positions equal a whole layout's.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/internal/rope/text.h"
#include "vexo/internal/text/system.h"
#include "vexo/internal/text/text.h"
#include "vexo/ui/color.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/heights.h"
#include "vexo/ui/editor/theme.h"
#include "vexo/ui/editor/token.h"
#include "vexo/ui/painter.h"

namespace vexo::editor {

class Highlighter;

// --- Records of a line ---------------------------------------------------------------------

// One token of a line: it ends at a byte offset of the line's text.
struct lineToken {
  int64_t end = 0;
  TokenKind kind = TokenText;
  friend bool operator==(const lineToken&, const lineToken&) = default;
};

// The tokens of one line, and whether they come from an up-to-date highlighter state.
using tokenSource = std::function<bool(int64_t line, std::string_view text,
                                       std::vector<lineToken>& out)>;

// An inlay hint of the host (kind 0) or the ghost text of an inline suggestion (kind 1).
struct inlay {
  int64_t at = 0;  // buffer offset
  std::string text;
  int64_t kind = 0;
  friend bool operator==(const inlay&, const inlay&) = default;
};

enum : uint8_t { segPlain = 0, segTab = 1, segInlay = 2 };

// Display bytes past which a wrapped line is laid out in part (see above).
inline constexpr int64_t kLongLine = 64 * 1024;

// One segment of a line's display text.
struct dispSeg {
  int64_t disp = 0;  // where its display bytes start
  int64_t from = 0;  // the text offsets it stands for; equal for an inlay
  int64_t to = 0;
  uint8_t kind = segPlain;
  int64_t inlay = 0;  // an inlay's index among the line's inlays
  bool ghost = false;
  friend bool operator==(const dispSeg&, const dispSeg&) = default;
};

// A part of a row shaped on its own: at most 2,048 display bytes.
struct rowPiece {
  int64_t from = 0;  // display offsets
  int64_t to = 0;
  float x = 0;  // from the row's indent
  std::shared_ptr<const text::Layout> l;  // none until needed
  bool ascii = false;
  float width = 0;
};

struct rowLayout {
  int64_t from = 0;  // display offsets
  int64_t to = 0;
  float indent = 0;
  std::vector<rowPiece> pieces;
  float width = 0;  // the pieces', indent not included
};

// Display text from the previous run's end up to end has the face: 1 bold, 2 italic, 3 both.
struct faceRun {
  int64_t end = 0;
  uint8_t face = 0;
  friend bool operator==(const faceRun&, const faceRun&) = default;
};

// Where soft wrap stands inside a line's display text, so that a walk can stop and go on
// later with the same rows as one walk to the end.
struct wrapWalk {
  int64_t p = 0;          // the next display offset
  int64_t rowStart = 0;   // the current row's start
  int64_t lastBreak = -1; // the last place the current row may end, if any
  int64_t rows = 1;       // rows so far, the current one included
  float x = 0;            // the current row's width so far, in unzoomed units
  float indent = 0;
  bool indented = false;
  bool hasPrev = false;
  char32_t prev = 0;
  size_t run = 0;  // the face run of p
};

struct lineLayout {
  int64_t n = 0;
  int64_t start = 0;
  int64_t len = 0;   // the line's bytes, without its "\n"
  std::string text;  // the line's text, or (a long wrapped line) the part of it read so far
  std::string disp;  // empty while segs is: the display text is text then
  std::vector<dispSeg> segs;
  std::vector<rowLayout> rows;
  std::vector<lineToken> toks;
  bool exact = true;
  std::vector<faceRun> faces;
  float width = 0;  // largest row indent plus row width
  uint64_t used = 0;
  // A long wrapped line has rows only from its start to as far as they were asked for; walk
  // is where wrapping stopped.
  bool partial = false;
  wrapWalk walk;
  // The walk as it stood before each slice, with the rows finished by then: an edit inside the
  // line goes back to the last one before it instead of to the line's start.
  std::vector<std::pair<wrapWalk, size_t>> marks;
  // The text's size when its reading last started over (0, or where an edit cut it): reads
  // double what came since, not the whole prefix, so a caret past an edit deep in the line
  // reads on from the edit by little.
  int64_t readFrom = 0;
  // A windowed line (see above): text holds the line's text from textFrom on. After edits its
  // pieces from dirtyFrom on are stale; the text from dirtyTo on is the text the pieces were
  // made from, moved by shift bytes.
  bool windowed = false;
  int64_t textFrom = 0;
  int64_t dirtyFrom = -1;
  int64_t dirtyTo = 0;
  int64_t shift = 0;

  const std::string& display() const { return segs.empty() ? text : disp; }
  // The text offsets the layout stands for: all of a windowed line, else what was read.
  int64_t have() const { return windowed ? len : static_cast<int64_t>(text.size()); }
  int64_t dispLen() const { return windowed ? len : static_cast<int64_t>(display().size()); }
  // With after, an offset at an inlay at the line's end maps behind the hint's text (never
  // behind ghost text); offsets past the text map to the display length.
  int64_t toDisp(int64_t off, bool after) const;
  int64_t fromDisp(int64_t d) const;
  // The row the display offset belongs to; a row boundary belongs to the later row.
  size_t rowOf(int64_t d) const;
};

// --- Caches -------------------------------------------------------------------------------

struct lineCache {
  std::unordered_map<int64_t, lineLayout> m;
  uint64_t frame = 0;  // painted frames
};

struct shapeKey {
  std::string text;
  std::string spans;
  friend bool operator==(const shapeKey&, const shapeKey&) = default;
};

struct shapeKeyHash {
  size_t operator()(const shapeKey& k) const;
};

// Layouts of printable ASCII in one face, made without shaping: each character's glyph is
// taken from a shaped sample that holds every pair of such characters, its x is the sum of the
// advances before it. Used only when rebuilding the sample this way gives the engine's layout
// exactly (no kerning, no ligatures, no contextual forms between two characters). The sample
// is shaped once a face has shaped kAfter bytes of such text, so short-lived faces (a zoom
// going on) never pay for it, and in kParts parts, one a frame, so no frame pays for all.
struct asciiShaper {
  static constexpr int64_t kAfter = 32 * 1024;
  static constexpr size_t kParts = 8;
  text::Style style;
  const text::System* of = nullptr;
  uint64_t gen = 0;  // of that text system
  int64_t slow = 0;  // bytes shaped by the engine so far
  int8_t state = 0;  // 0 not known yet, 1 usable, -1 not
  size_t part = 0;  // parts of the sample learnt
  bool stepped = false;  // a part was learnt in this frame
  std::array<bool, 95> seen{};
  std::shared_ptr<const text::Layout> sample;  // what layouts take from it: no glyphs, no text
  std::array<text::Glyph, 95> glyphs{};

  // The layout of s without shaping, or none (not printable ASCII, or not known to be equal).
  std::shared_ptr<const text::Layout> shape(text::System& sys, const std::string& s,
                                            const text::Style& st);
  // The next part of the sample; false when it does not rebuild exactly.
  bool learn(text::System& sys);
  void endFrame() { stepped = false; }
  // s (printable ASCII) laid out from the sample's glyphs.
  std::shared_ptr<text::Layout> build(const std::string& s) const;
};

// Whether two layouts hold the same text, lines and glyphs (the caret caches aside).
bool sameLayout(const text::Layout& a, const text::Layout& b);

// Shaped texts by content, in two generations: what the current frame used and what the one
// before used.
struct shapeCache {
  text::Style style;
  std::unordered_map<shapeKey, std::shared_ptr<const text::Layout>, shapeKeyHash> prev, cur;
  asciiShaper ascii;

  std::shared_ptr<const text::Layout> getSpans(text::System& sys, const std::string& s,
                                               const std::string& spans, const text::Style& st);
  std::shared_ptr<const text::Layout> get(text::System& sys, const std::string& s,
                                          const text::Style& st) {
    return getSpans(sys, s, {}, st);
  }
  void endFrame();
};

// Advances of one face without shaping: a table for ASCII, a bounded map for the rest.
struct charWidths {
  static constexpr size_t kOtherMax = 4096;
  text::Style style;
  std::array<float, 128> ascii{};
  std::unordered_map<int32_t, float> other;
  bool measured = false;  // reset ran for style
  float mono = 0;  // the common advance of printable ASCII in a monospaced face, else 0
  text::System* sys = nullptr;

  void reset(text::System& s, const text::Style& st);
  float of(char32_t r);
  float width(std::string_view s);
};

// Text colours of a line by display offset; alpha 0 stands for the default colour.
struct runColors {
  std::vector<int64_t> ends;
  std::vector<ui::Color> colors;
  void overlay(int64_t from, int64_t to, ui::Color c);
  ui::Color at(int64_t offset, ui::Color def) const;
};

// The runs with display from … to regular, touching runs of one face joined.
std::vector<faceRun> regularFaces(const std::vector<faceRun>& runs, int64_t from, int64_t to);
// Sorted by x; rectangles at most 0.5 apart joined.
std::vector<ui::Rect> mergeRects(std::vector<ui::Rect> list);
bool isWordRune(char32_t r);
// x / zoom to the nearest 1/10,000: the units in which soft wrap compares widths.
float unzoomed(float x, float zoom);
bool isCJK(char32_t r);
// Whether a row may start at r when a precedes it.
bool canBreak(char32_t a, char32_t r);

// --- View ---------------------------------------------------------------------------------

struct view {
  std::shared_ptr<Buffer> buf;
  rope::Text text;
  uint64_t version = 0;
  tokenSource hl;  // none: every line is plain text
  int64_t hlGen = 0;
  std::shared_ptr<Highlighter> syntax;  // the Buffer's highlighter behind hl, when it is one
  bool readOnly = false;
  ui::Font font;
  text::Style style;
  float lineHeight = 0;
  float ascent = 0;
  float descent = 0;
  float charWidth = 0;
  int64_t tabSize = 4;
  bool wrap = false;
  float wrapWidth = 0;
  float wrapUnits = 0;  // wrapWidth in unzoomed units
  float scale = 1;
  const Theme* theme = nullptr;
  std::array<uint8_t, kTokenKinds> faces{};
  bool styled = false;
  vexo::editor::heights heights;
  std::vector<inlay> inlays;
  lineCache lines;
  shapeCache shaped;
  charWidths widths;
  float maxLine = 0;
  int64_t wrapAt = 0;
  bool approx = false;
  std::vector<lineToken> tokScratch;
  std::vector<faceRun> faceScratch;
  std::vector<text::Span> spanScratch;
  std::array<charWidths, 4> faceWidths;

  // Where shaping and metrics come from, and the clock that budgets background measuring.
  text::System* sys = &text::Shared();
  base::Clock* clock = &base::SystemClock();
  // Unzoomed ASCII advances per face, as soft wrap compares them; made again after setStyle.
  std::array<std::array<float, 128>, 4> asciiUnits{};
  std::array<bool, 4> unitsReady{};
  // Lines laid out since the view was made, for tests and benchmarks.
  int64_t laidOut = 0;
  // Whether the token source leaves lines over its limit plain (the Buffer's own highlighter,
  // or none), so that a long line may be windowed.
  bool plainLong = true;
  // Bytes read from the Buffer's text for windowed lines, for tests.
  int64_t windowRead = 0;

  // --- view.cpp
  void setStyle(int64_t tab, float factor, float deviceScale, ui::Font f);
  void setWrap(bool on, float width);
  void setTheme(const Theme* t);
  void setBuffer(std::shared_ptr<Buffer> b);
  // Catches up with the Buffer; false when the log no longer reached back and a line diff
  // had to stand in. fn sees every change list replayed (the Buffer's own, not a copy).
  bool sync(const std::function<void(const changes&)>& fn = nullptr);
  void setTokens(tokenSource src);
  // Takes the Buffer's highlighter as the token source when it is another one than before.
  void followHighlighter();
  // Lets the highlighter work up to the line for about the budget; true when done.
  bool advanceSyntax(int64_t last, int64_t budgetNs);
  // Whether the highlighter is known to have passed the line (or there is none).
  bool syntaxDoneTo(int64_t line);
  // The line's tokens into out; whether they are exact.
  bool tokens(int64_t line, std::string_view s, std::vector<lineToken>& out);
  // The tokens that tell strings and comments apart in the line (brackets.cpp): the cached
  // layout's, else none where none can be open, else the highlighter's in tokScratch (valid
  // until the next call). len: the line's length when text is only a part of it.
  const std::vector<lineToken>& lineTokens(int64_t line, std::string_view text, int64_t len = -1);
  int64_t lineCount() const { return text.LineCount(); }
  lineLayout& line(int64_t n);
  void endFrame();
  const std::vector<faceRun>& facesOf(const lineLayout& l, std::vector<faceRun>& out) const;
  std::string spansOf(const lineLayout& l, int64_t from, int64_t to);
  charWidths& widthsOf(uint8_t face);
  float runsWidth(std::string_view disp, const std::vector<faceRun>& runs, int64_t from,
                  int64_t to);
  void colorsOf(const lineLayout& l, runColors& out) const;
  // Rectangles of pieces that reach into x0 … x1 (from the row's start) only.
  void rangeRects(lineLayout& l, rowLayout& row, int64_t from, int64_t to,
                  std::vector<ui::Rect>& out, float x0 = -INFINITY, float x1 = INFINITY);
  // The row's text from (x, y), each glyph in its run colour, or in what override makes of
  // it given its display offset.
  void paintRow(ui::Painter& p, lineLayout& l, rowLayout& row, const runColors& colors,
                const std::function<ui::Color(int64_t, ui::Color)>& override, float x, float y);
  // One shaped row of a single colour with its top at y.
  void paintText(ui::Painter& p, const text::Layout& l, float x, float y, ui::Color c) const;
  float baseline(float top) const { return top + ascent + (lineHeight - (ascent + descent)) * 0.5f; }
  float opticalZoom() const;
  void dropLines() { lines.m.clear(); }

  // --- wrap.cpp
  void display(lineLayout& l) const;
  std::pair<size_t, size_t> inlaysIn(int64_t from, int64_t to) const;
  void layoutRows(lineLayout& l);
  // A long line's rows laid out on until there are at least count of them and one holds the
  // display offset d (pass −1 for none); all of them with count and d at their largest.
  void moreRows(lineLayout& l, int64_t count, int64_t d);
  void allRows(lineLayout& l) { moreRows(l, INT64_MAX, INT64_MAX); }
  // A line's text offset as a display offset, its text read that far first.
  int64_t toDisp(lineLayout& l, int64_t off, bool after) {
    readMore(l, off);
    return l.toDisp(off, after);
  }
  // Reads a long line's text on past off (a text offset), whole code points.
  void readMore(lineLayout& l, int64_t off);
  // bytes from start, moved on to the end of a code point.
  int64_t runeEnd(int64_t start, int64_t bytes) const;
  // The row that holds display offset d, laid out first when it is not yet.
  size_t rowFor(lineLayout& l, int64_t d) {
    moreRows(l, 0, d);
    return l.rowOf(d);
  }
  void shapeRow(lineLayout& l, rowLayout& row, bool wrapped);
  const text::Layout& piece(lineLayout& l, rowPiece& p);
  // The display text from … to: of a windowed line read into its window first, valid until
  // the window moves.
  std::string_view dispText(lineLayout& l, int64_t from, int64_t to);
  // Code points from the piece's start to display offset d.
  int64_t indexIn(lineLayout& l, const rowPiece& p, int64_t d);
  // The pieces of the row that reach into x0 … x1 (from the row's indent), as indexes.
  std::pair<size_t, size_t> piecesIn(const rowLayout& row, float x0, float x1) const;
  std::vector<int64_t> wrapBreaks(std::string_view disp, const std::vector<faceRun>& runs);
  // Wraps on from w up to the display offset until, adding each row start to breaks.
  void walkWraps(std::string_view disp, const std::vector<faceRun>& runs, wrapWalk& w,
                 int64_t until, std::vector<int64_t>* breaks);
  float wrapIndent(std::string_view disp);
  // Row counts of unmeasured lines around the anchor, then onwards from wrapAt, for about
  // budget; true when every line is measured.
  bool measureWraps(int64_t anchor, int64_t budgetNs);
  // The rows of the lines from … to − 1 measured, for about the budget; true when all are.
  bool measureLines(int64_t from, int64_t to, int64_t budgetNs);
  float xOf(lineLayout& l, rowLayout& row, int64_t d);
  int64_t dispAt(lineLayout& l, rowLayout& row, float x);

 private:
  void resetWraps();
  // Whether every advance measured so far is the same in unzoomed units under next.
  bool sameUnits(const text::Style& next);
  void keepLines(const changeList& list);
  // Keeps what a long line's layout holds before the changes first..last, all inside it and
  // none adding or removing a line feed; false when it must be built again.
  bool keepLong(lineLayout& l, changeList::const_iterator first, changeList::const_iterator last);
  // Whether the line is to be windowed, and its pieces made from its start; false (nothing
  // changed) when a tab turned up.
  bool windowable(const lineLayout& l) const;
  bool buildWindowed(lineLayout& l);
  // The row's pieces cut from display offset at on, x at its x; old: the pieces before the
  // edits, whose text the line holds from clean on, moved by shift. False at a tab.
  bool cutPieces(lineLayout& l, int64_t at, float x, const std::vector<rowPiece>* old,
                 int64_t clean, int64_t shift);
  // A windowed line's stale pieces cut again; false when it must be built again.
  bool recut(lineLayout& l);
  void measureLine(int64_t n, std::string& scratch);
};

}  // namespace vexo::editor

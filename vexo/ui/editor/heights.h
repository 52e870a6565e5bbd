// Vertical geometry of one editor: where every line starts and which line lies at a y, with
// wrapped rows, folded lines and inline blocks, in logarithmic time and without laying lines
// out. Sections: wrap rows; blocks and spans; heights.
//
// y positions are float64 layout units from the top of the content, line 0 at 0. Lines whose
// rows are not measured yet count one row, so positions below them are estimates until the
// view's background measuring reaches them; a long wrapped line counts an estimate of its
// rows until it is laid out to its end (view.h says when).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vexo/ui/element_key.h"

namespace vexo::editor {

// --- Wrap rows ----------------------------------------------------------------------------

// Row counts per line as far as they are measured, with prefix sums over them. Counts are
// 16-bit; the rare line of 65,535 rows or more keeps its exact count in a side list. Lines are
// held in chunks of about kChunk, each with a prefix-sum (Fenwick) tree of its own, under two
// trees over the chunks' line counts and row sums: an edit that adds or removes lines
// rewrites one chunk, not a table of every line.
struct wrapRows {
  static constexpr uint16_t kUnmeasured = 0xFFFF;
  static constexpr uint16_t kWide = 0xFFFE;  // the count is in wide
  static constexpr size_t kChunk = 1024;

  struct chunk {
    std::vector<uint16_t> extra;  // per line: rows − 1, kWide or kUnmeasured
    std::vector<int64_t> tree;    // Fenwick tree over the extra rows, unmeasured counting 0
    int64_t sum = 0;
  };

  bool on = false;
  uint64_t version = 0;  // raised by every change of a count, every splice and every reset
  std::vector<chunk> chunks;
  std::vector<std::pair<int64_t, int64_t>> wide;  // (line, rows − 1) by line, for kWide
  // Fenwick trees over the chunks' line counts and row sums, made again when stale.
  mutable std::vector<int64_t> lenTree;
  mutable std::vector<int64_t> sumTree;
  int64_t count = 0;  // lines
  mutable bool stale = false;
  int64_t known = 0;   // measured lines

  void reset(int64_t lines, bool on);
  // Ignored while off or for a line outside the table.
  void set(int64_t line, int64_t rows);
  void build() const;
  // The extra rows of the lines before line.
  int64_t before(int64_t line);
  // Removes remove entries at at and inserts insert unmeasured ones there.
  void splice(int64_t at, int64_t remove, int64_t insert);
  int64_t rows(int64_t line) const;
  bool measured(int64_t line) const;
  bool complete() const { return !on || known == count; }

 private:
  // The chunk holding the line and the line's index in it; the line must be in the table.
  std::pair<size_t, size_t> locate(int64_t line) const;
  uint16_t code(int64_t line) const;
  int64_t wideOf(int64_t line) const;
  // Drops the wide counts of lines at … end − 1 and moves those after by shift.
  void moveWide(int64_t at, int64_t end, int64_t shift);
  // Rebuilds a chunk's tree; first is its first line.
  void rebuildChunk(chunk& c, int64_t first);
  void addTo(size_t c, size_t i, int64_t delta);
};

// --- Blocks and spans ----------------------------------------------------------------------

// Lines from … to, both included.
struct lineSpan {
  int64_t from = 0;
  int64_t to = 0;
  friend bool operator==(const lineSpan&, const lineSpan&) = default;
};

// An inline block above or below a line's text; kind, from, to, id and hunk belong to the
// block's maker and are only carried here.
struct block {
  int64_t line = 0;
  bool below = false;
  float height = 0;
  uint8_t kind = 0;
  int64_t from = 0;
  int64_t to = 0;
  ui::ElementKey id;
  int64_t hunk = 0;
  bool sticky = false;  // shown even while its line is folded away
  friend bool operator==(const block&, const block&) = default;
};

struct heightEntry {
  int64_t line = 0;
  float extra = 0;
};

// The vertical layout of one line.
struct lineGeometry {
  bool hidden = false;
  double top = 0;
  double textTop = 0;
  double textBottom = 0;
  double bottom = 0;
};

// --- Heights -------------------------------------------------------------------------------

struct heights {
  float lh = 0;  // one row
  int64_t n = 1;
  std::vector<lineSpan> hidden;  // sorted, apart
  std::vector<block> blocks;     // by line, above-blocks first
  std::vector<heightEntry> entries;
  std::vector<double> prefix;
  std::vector<int64_t> hiddenRows;
  wrapRows wraps;
  uint64_t wrapsSeen = 0;
  bool dirty = true;
  const block* src = nullptr;  // the list last given to setBlocks, to recognise it again
  size_t srcLen = 0;
  std::vector<block> scratch;

  void setLines(int64_t count);
  void setHidden(const std::vector<lineSpan>& spans);
  void setBlocks(const std::vector<block>& list);
  // The next setBlocks compares its list again: its maker changed it in place.
  void forgetBlocks() {
    src = nullptr;
    srcLen = 0;
  }
  bool isHidden(int64_t line) const;
  void update();
  // Visual rows of the lines a … b − 1, hidden ones included.
  int64_t rowsOf(int64_t a, int64_t b);
  double extraBefore(int64_t line) const;
  int64_t hiddenBefore(int64_t line);
  // Where the line's slot begins, above its blocks.
  double top(int64_t line);
  double total() { return top(n); }
  // The visible line at y; a y inside a fold gives the fold's first line.
  int64_t lineAt(double y);
  // Above- and below-blocks of the line; only sticky ones for a hidden line.
  std::pair<std::vector<block>, std::vector<block>> blocksOf(int64_t line) const;
  lineGeometry geometry(int64_t line);
};

}  // namespace vexo::editor

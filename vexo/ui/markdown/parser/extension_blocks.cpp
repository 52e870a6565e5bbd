// The blocks beyond CommonMark, each behind an extension bit: pipe tables, task list items,
// math blocks and footnote definitions. They hook into the block parser's loop.
#include <algorithm>

#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {
// An empty string counts as blank too, which the math code relies on when nothing follows a
// closer.
bool blanksOnly(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }
}  // namespace

// ===== tables ==============================================================================

bool BlockParser::tableStart(int64_t& container) {
  // A delimiter row's first cell begins with "-" or ":", after a "|" at most: most lines of a
  // paragraph are turned away by their first byte.
  const char first = peek(firstNonspace);
  if (first != '|' && first != '-' && first != ':') return false;
  Block& p = blk(container);
  // Without a line already in the paragraph there is nothing that could be the header.
  if (p.parse.tableTried || p.segA == p.segB) return false;
  auto [aligns, ok] = scanDelimiterRow(line.substr(static_cast<size_t>(firstNonspace)));
  if (!ok) return false;
  // The header is the paragraph's latest line, the one right above the delimiter row.
  const Seg header = DocAccess::segs(doc)[static_cast<size_t>(p.segB - 1)];
  if (header.pad != 0) return false;
  const std::string_view headerText =
      doc.Source().substr(static_cast<size_t>(header.start), static_cast<size_t>(header.end - header.start));
  const std::vector<CellRange> cells = splitRow(headerText);
  if (cells.size() != aligns.size()) {
    // Turns away the paragraph's later lines at the check above, so one paragraph has its header
    // split at most once.
    p.parse.tableTried = true;
    return false;
  }
  int64_t table;
  if (p.segB - p.segA > 1) {
    // Copied before finalize, which may remove the paragraph and with it the block that p refers
    // to.
    const int32_t firstLine = p.parse.firstLine;
    // The header line leaves the paragraph before it is finalized, so that it is not also kept as
    // text.
    p.segB--;
    p.dropText();
    const int64_t para = container;
    const int64_t parent = finalize(para);
    // Finalize drops a paragraph that held only link definitions. The block count tells: with para
    // at 3, a count of 4 means it is still there and 3 that it is gone.
    const bool kept = static_cast<int64_t>(blocks.size()) > para;
    tip = parent;
    table = addChild(parent, KindTable, header.start);
    Block& t = blk(table);
    t.parse.firstLine = firstLine;
    t.parse.quiet = false;
    // 0 is the root's index, so it can stand for no paragraph.
    t.parse.joined = kept ? static_cast<int32_t>(para) : 0;
  } else {
    // The header was the only line, so the paragraph turns into the table in place and keeps its
    // index. Its line range is emptied because rows keep their text as cells.
    table = container;
    p.Kind = KindTable;
    p.segB = p.segA;
    p.dropText();
    p.Start = header.start;
  }
  Block& t = blk(table);
  t.cold.make().align = aligns;
  t.parse.columns = static_cast<int32_t>(aligns.size());
  addCells(table, header.start, cells, static_cast<int64_t>(aligns.size()));
  // The cells reach only to the end of the header, so the end is moved on to cover the delimiter
  // row.
  blk(table).End = lineEnd();
  advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
  // The caller's container has to name the table as well, since it may have been the paragraph
  // until now.
  tip = lastMatched = container = table;
  return true;
}

void BlockParser::tableRow(int64_t table) {
  // Cell ranges are relative to the first nonblank byte, and this base turns them into source
  // offsets.
  const int64_t base = lineStart + firstNonspace;
  const std::string_view text = line.substr(static_cast<size_t>(firstNonspace));
  addCells(table, base, splitRow(text), blk(table).parse.columns);
  advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
}

// A row keeps the cells it has, up to the header's count: those it lacks are implied empty, so
// a wide header over short rows costs nothing per missing cell. The row and its cells are
// records beside the blocks.
void BlockParser::addCells(int64_t table, int64_t base, const std::vector<CellRange>& cells, int64_t n) {
  // With two columns, a row of three cells keeps two and a row of one keeps one.
  const int64_t have = std::min(n, static_cast<int64_t>(cells.size()));
  ChunkArray<Cell>& all = DocAccess::cells(doc);
  // The first cell's index is taken before any cell is added, and the end begins at the start, so
  // a row without cells is an empty range.
  Row row{static_cast<int32_t>(table), static_cast<int32_t>(all.size()), static_cast<int32_t>(base),
          static_cast<int32_t>(base)};
  for (int64_t i = 0; i < have; i++) {
    const CellRange& r = cells[static_cast<size_t>(i)];
    Cell& c = all.emplace_back();
    c.start = static_cast<int32_t>(base + r.start);
    // Keeps an end that lies before its start from giving a negative length.
    c.end = static_cast<int32_t>(base + std::max(r.start, r.end));
    row.end = std::max(row.end, c.end);
  }
  Block& t = blk(table);
  t.End = std::max<int64_t>(t.End, row.end);
  DocAccess::rows(doc).push_back(row);
}

// ===== task items ==========================================================================

void BlockParser::taskMarker(int64_t item) {
  if (partialTab) return;
  const char state = peek(offset + 1);
  if (peek(offset) != '[' || (state != ' ' && state != 'x' && state != 'X') || peek(offset + 2) != ']' ||
      !isSpaceOrTab(peek(offset + 3)) || offset + 3 >= static_cast<int64_t>(line.size()))
    return;
  int64_t k = offset + 4;
  while (isSpaceOrTab(peek(k))) k++;
  // With only blanks after it, "[x]" is the item's text and not a marker.
  if (isLineEnd(peek(k))) return;
  blk(item).Task = state == ' ' ? TaskUnchecked : TaskChecked;
  // Four covers the brackets, the state between them and one blank, so any further indent is left
  // for the item's content.
  advanceOffset(4, true);
}

// ===== math blocks =========================================================================

bool BlockParser::mathStart(int64_t& container) {
  const std::string_view rest = line.substr(static_cast<size_t>(firstNonspace));
  bool bracket;
  if (rest.starts_with("$$")) bracket = false;
  else if (rest.starts_with("\\[")) bracket = true;
  else return false;
  const std::string_view closer = bracket ? "\\]" : "$$";
  // The search starts after the opener, which for "$$" would otherwise be found as its own closer.
  const size_t f = rest.find(closer, 2);
  const bool done = f != std::string_view::npos;
  // Text after the closer leaves the line to the paragraph, where "$$ E $$ more" can still be read
  // as inline math.
  if (done && !blanksOnly(rest.substr(f + 2))) return false;
  const int64_t at = lineStart + firstNonspace;
  container = addChild(container, KindMathBlock, at);
  Block& b = blk(container);
  b.parse.mathBracket = bracket;
  b.parse.mathDone = done;
  // Trims the text between the delimiters: in "$$ E $$" the closer is at 5, so 2 to 5 shrinks to 3
  // to 4. An opener with nothing after it adds no line.
  int64_t a = 2, e = done ? static_cast<int64_t>(f) : static_cast<int64_t>(rest.size());
  while (a < e && isSpaceOrTab(rest[static_cast<size_t>(a)])) a++;
  while (e > a && isSpaceOrTab(rest[static_cast<size_t>(e - 1)])) e--;
  if (e > a) DocAccess::appendSeg(doc, container, Seg{static_cast<int32_t>(at + a), static_cast<int32_t>(at + e), 0});
  blk(container).End = lineEnd();
  advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
  return true;
}

void BlockParser::mathLine(int64_t i) {
  Block& b = blk(i);
  // The opening line was already taken by mathStart, and adding it here would put the opener into
  // the content.
  if (b.parse.startLine == lineNumber) return;
  const std::string_view closer = b.parse.mathBracket ? "\\]" : "$$";
  // The offset is held to the line's length, as substr throws when it starts past the end.
  const std::string_view rest = line.substr(static_cast<size_t>(std::min<int64_t>(offset, static_cast<int64_t>(line.size()))));
  // The last closer counts here, so in "a $$ b $$" the text up to the second one belongs to the
  // block.
  const size_t f = rest.rfind(closer);
  if (f != std::string_view::npos && blanksOnly(rest.substr(f + 2))) {
    // A closer on its own line ends the block without adding an empty line.
    if (!blanksOnly(rest.substr(0, f))) {
      DocAccess::appendSeg(doc, i, Seg{static_cast<int32_t>(lineStart + offset), static_cast<int32_t>(lineStart + offset + static_cast<int64_t>(f)), 0});
    }
    Block& m = blk(i);
    m.parse.mathDone = true;
    m.End = lineEnd();
    return;
  }
  addLine(i);
}

// ===== footnote definitions ================================================================

bool BlockParser::footnoteStart(int64_t& container) {
  // The length of the marker, with 0 for a line that has none.
  const int64_t n = scanFootnoteDef(line, firstNonspace);
  if (n == 0) return false;
  const std::string_view rest = line.substr(static_cast<size_t>(firstNonspace + 2));
  const std::string label(rest.substr(0, rest.find(']')));
  const int64_t at = lineStart + firstNonspace;
  // The marker is consumed first, so what is left of the line is parsed as the note's own content.
  advanceOffset(firstNonspace + n - offset, false);
  container = addChild(container, KindFootnoteDefinition, at);
  blk(container).cold.make().info = label;
  // The first definition of a label wins, as try_emplace leaves an existing entry alone. A later
  // one still becomes a block, but no reference leads to it.
  DocAccess::notes(doc).try_emplace(normalizeLabel(label), container);
  return true;
}

}  // namespace vexo::ui::markdown::parser::detail

// The block parser: CommonMark's line-by-line algorithm over the flat block array. For each
// line the open containers are matched against its prefixes, new blocks are opened, and the
// rest of the line goes to the block that takes text. No recursion: every walk is a loop over
// indices.
//
// Sections: run · one line · matching · opening · text · closing · definitions.
#include <algorithm>
#include <cstring>

#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser::detail {

namespace {
bool acceptsLines(const Block& b) {
  switch (b.Kind) {
    case KindParagraph:
    case KindHeading:
    case KindCodeBlock: return true;
    case KindMathBlock: return !DocAccess::stateOf(b).mathDone;
    default: return false;
  }
}

// Decides how far addChild climbs: an item fits in a list and nowhere else, and leaf blocks such
// as paragraphs hold nothing, so a new block after them goes to an ancestor. The root takes every
// kind but an item, which ends the climb.
bool canContain(Kind parent, Kind child) {
  switch (parent) {
    case KindRoot:
    case KindQuote:
    case KindItem:
    case KindFootnoteDefinition: return child != KindItem;
    case KindList: return child == KindItem;
    default: return false;
  }
}
}  // namespace

BlockParser::BlockParser(Document& d) : doc(d), blocks(DocAccess::blocks(d)), ext(d.Extensions()) {}

// ===== run =================================================================================

bool BlockParser::parse(int64_t start, int64_t end, const std::function<bool(int64_t)>& stop, bool resumed) {
  DocAccess::tail(doc) = -1;
  Resume& r = DocAccess::resume(doc);
  if (resumed) {
    DocAccess::restart(doc) = r.restart;
    DocAccess::restartAt(doc) = r.restartAt;
    tip = r.tip;
    lastMatched = r.lastMatched;
    lineNumber = r.lineNumber;
  } else {
    DocAccess::restart(doc) = start;
    DocAccess::restartAt(doc) = static_cast<int64_t>(blocks.size());
    tip = lastMatched = 0;
  }
  // Cleared once its fields have been read. A run that stop ends leaves it at -1, as a point is
  // kept just before an incomplete last line or at the end.
  r.at = -1;
  bool kept = false;
  const std::string_view src = doc.Source();
  runText = src.substr(0, static_cast<size_t>(end));
  int64_t nextLF = -1, nextCR = -1;
  for (int64_t c = start; c < end;) {
    if (nextLF < c) {
      const size_t f = runText.find('\n', static_cast<size_t>(c));
      nextLF = f == std::string_view::npos ? end : static_cast<int64_t>(f);
    }
    if (nextCR < c) {
      const size_t f = runText.find('\r', static_cast<size_t>(c));
      nextCR = f == std::string_view::npos ? end : static_cast<int64_t>(f);
    }
    const int64_t e = std::min(nextLF, nextCR);
    int64_t next = e;
    bool complete = false;
    if (e < end) {
      complete = true;
      next = e + 1;
      // "\r\n" is one terminator. A "\r" as the last byte of the source leaves the line
      // incomplete, because a "\n" appended later would belong to it.
      if (runText[static_cast<size_t>(e)] == '\r') {
        if (e + 1 < end && runText[static_cast<size_t>(e + 1)] == '\n') next = e + 2;
        else if (e + 1 == static_cast<int64_t>(src.size())) complete = false;
      }
    }
    if (stop) {
      // stop is asked between top-level blocks: with none yet, after a closed one, or after a
      // heading, which may still be marked open but matches no further line.
      const Block& root = blk(0);
      const int32_t lc = root.parse.lastChild;
      if ((lc < 0 || !blk(lc).parse.open || blk(lc).Kind == KindHeading) && stop(c)) {
        while (tip > 0) tip = blk(tip).parse.open ? finalize(tip) : blk(tip).Parent;
        blk(0).Next = static_cast<int64_t>(blocks.size());
        return true;
      }
    }
    if (!complete) {
      // The line may grow when text is appended, so the state before it is kept, and the line is
      // parsed anyway for what it shows now. With "a\nb" the point is at 2, the paragraph still
      // open; after "c" is added, "bc" can be read as one line.
      keepResumePoint(c);
      kept = true;
    }
    processLine(c, e);
    if (complete) noteRestart();
    c = next;
  }
  // This has to come before the closing below, which would otherwise be saved as part of the
  // state.
  if (!kept) keepResumePoint(end);
  const int64_t tipBefore = tip;
  // Close what is still open, deepest first: the tip and its ancestors.
  for (int64_t t = tip; t > 0;) {
    Block& b = blk(t);
    if (!b.parse.open) {
      t = b.Parent;
      continue;
    }
    // Set before finalize, which removes a paragraph made up of definitions.
    b.Open = !(b.Kind == KindMathBlock && b.parse.mathDone);
    t = finalize(t);
  }
  tip = 0;
  int64_t tail = -1;
  // A paragraph of nothing but definitions is gone by now, which the size test notices. For a
  // table that is the last block the tail is the last cell, numbered from CellIds.
  if (tipBefore > 0 && tipBefore < static_cast<int64_t>(blocks.size())) {
    const Kind k = blk(tipBefore).Kind;
    if (k == KindParagraph || k == KindHeading) tail = tipBefore;
    else if (k == KindTable && tipBefore + 1 == static_cast<int64_t>(blocks.size()) && !DocAccess::cells(doc).empty())
      tail = CellIds + static_cast<int64_t>(DocAccess::cells(doc).size()) - 1;
  }
  DocAccess::tail(doc) = tail;
  blk(0).Next = static_cast<int64_t>(blocks.size());
  return false;
}

// Whether a new top-level block could start here without cutting off an open one. processLine asks
// before matching, as matching and opening change the answer, and addChild marks the top-level
// blocks of that line with it.
bool BlockParser::quietNow() {
  const int32_t lc = blk(0).parse.lastChild;
  return lc < 0 || !blk(lc).parse.open || blk(lc).Kind == KindHeading;
}

// After a complete line, notes where a later parse can begin afresh: at the first line of the
// top-level block still open, since more lines may change it, or past this line when that block is
// closed. restartAt is the index of the first block to be made again.
void BlockParser::noteRestart() {
  const int32_t lc = blk(0).parse.lastChild;
  if (lc >= 0 && blk(lc).parse.open) {
    const Block& b = blk(lc);
    if (b.parse.joined > 0) {
      DocAccess::restartAt(doc) = b.parse.joined;
      DocAccess::restart(doc) = blk(b.parse.joined).parse.firstLine;
    } else {
      DocAccess::restartAt(doc) = lc;
      DocAccess::restart(doc) = b.parse.firstLine;
    }
  } else {
    DocAccess::restart(doc) = lineEnd();
    // The start of the next line: past the terminator.
    int64_t n = lineEnd();
    if (n < static_cast<int64_t>(runText.size()) && runText[static_cast<size_t>(n)] == '\r') n++;
    if (n < static_cast<int64_t>(runText.size()) && runText[static_cast<size_t>(n)] == '\n') n++;
    DocAccess::restart(doc) = n;
    DocAccess::restartAt(doc) = static_cast<int64_t>(blocks.size());
  }
}

// Keeps what an append needs to go on from line start at instead of parsing the open blocks
// again: their records, and what the rest of the run may change in closed blocks.
void BlockParser::keepResumePoint(int64_t at) {
  Resume& r = DocAccess::resume(doc);
  const auto& segs = DocAccess::segs(doc);
  r.at = at;
  r.lineNumber = lineNumber;
  r.tip = tip;
  r.lastMatched = lastMatched;
  r.restart = DocAccess::restart(doc);
  r.restartAt = DocAccess::restartAt(doc);
  r.blocks = blocks.size();
  r.segs = segs.size();
  r.rows = DocAccess::rows(doc).size();
  r.cells = DocAccess::cells(doc).size();
  r.defs = DocAccess::defs(doc).size();
  r.open.clear();
  r.last.clear();
  r.lines.clear();
  r.memo.clear();
  for (int64_t i = 0;;) {
    const Block& b = blk(i);
    r.open.emplace_back(i, b);
    // Closing a paragraph that begins with a definition takes the definition off its lines.
    if (b.Kind == KindParagraph && b.segA < b.segB && segs[static_cast<size_t>(b.segA)].pad == 0 &&
        doc.Source().substr(static_cast<size_t>(segs[static_cast<size_t>(b.segA)].start)).starts_with('['))
      for (int32_t k = b.segA; k < b.segB; k++) r.lines.emplace_back(k, segs[static_cast<size_t>(k)]);
    const int32_t lc = b.parse.lastChild;
    if (lc < 0) break;
    if (!blk(lc).parse.open) {
      // A blank line marks the last child of the block it reaches, open or not.
      r.last.emplace_back(lc, blk(lc).parse);
      break;
    }
    i = lc;
  }
  // From here on endsWithBlankLine lists the blocks whose answer it stores, as lines and closings
  // after this point are provisional.
  logMemo = true;
}

// ===== one line ============================================================================

void BlockParser::processLine(int64_t start, int64_t end) {
  lineStart = start;
  line = runText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  offset = column = firstNonspace = firstNonspaceColumn = indent = 0;
  blank = partialTab = false;
  breakScanFrom = 0;
  // A byte order mark is passed by bytes alone: column stays 0, so indentation and tab stops on
  // the first line are not shifted.
  if (start == 0 && line.starts_with("\xEF\xBB\xBF")) offset = 3;
  lineNumber++;
  lineQuiet = quietNow();
  auto [container, goOn] = checkOpenBlocks();
  if (!goOn) return;
  // Taken before new blocks are opened: addTextToContainer compares container and tip with it to
  // tell a lazy continuation from a line that opened something.
  lastMatched = container;
  openNewBlocks(container);
  addTextToContainer(container);
}

void BlockParser::findFirstNonspace() {
  // When firstNonspace is already past offset, just spaces or tabs were consumed since the last
  // call and the position still holds; indent is then recomputed from the column, which may have
  // moved within a tab.
  if (firstNonspace <= offset) {
    firstNonspace = offset;
    firstNonspaceColumn = column;
    int64_t toTab = 4 - column % 4;
    while (firstNonspace < static_cast<int64_t>(line.size())) {
      const char c = line[static_cast<size_t>(firstNonspace)];
      if (c == ' ') {
        firstNonspace++;
        firstNonspaceColumn++;
        if (--toTab == 0) toTab = 4;
      } else if (c == '\t') {
        firstNonspace++;
        firstNonspaceColumn += toTab;
        toTab = 4;
      } else {
        break;
      }
    }
  }
  indent = firstNonspaceColumn - column;
  blank = isLineEnd(peek(firstNonspace));
}

// Moves past count columns or, with columns false, count bytes. A tab runs to the next multiple of
// four and can be passed in part by columns: partialTab is then set and offset stays on the tab.
// At column 1, a count of 1 gives toTab = 3, column 2 and two columns of the tab left.
void BlockParser::advanceOffset(int64_t count, bool columns) {
  const auto n = static_cast<int64_t>(line.size());
  while (count > 0 && offset < n) {
    // Bytes before the next tab move offset and column alike: a fence or a break line is
    // passed over in one step instead of byte by byte.
    const int64_t most = std::min(count, n - offset);
    const char* const from = line.data() + offset;
    int64_t plain = 0;
    if (most <= 8) {
      while (plain < most && from[plain] != '\t') plain++;
    } else {
      const auto* tab = static_cast<const char*>(std::memchr(from, '\t', static_cast<size_t>(most)));
      plain = tab ? tab - from : most;
    }
    if (plain > 0) {
      partialTab = false;
      offset += plain;
      column += plain;
      count -= plain;
      continue;
    }
    const int64_t toTab = 4 - column % 4;
    if (columns) {
      partialTab = toTab > count;
      const int64_t adv = std::min(count, toTab);
      column += adv;
      if (!partialTab) offset++;
      count -= adv;
    } else {
      partialTab = false;
      column += toTab;
      offset++;
      count--;
    }
  }
}

// ===== matching ============================================================================

std::pair<int64_t, bool> BlockParser::checkOpenBlocks() {
  int64_t container = 0;
  allMatched = false;
  while (true) {
    const int32_t lc = blk(container).parse.lastChild;
    if (lc < 0 || !blk(lc).parse.open) break;
    Block& b = blk(lc);
    findFirstNonspace();
    bool match = true;
    switch (b.Kind) {
      case KindParagraph: match = !blank; break;
      case KindHeading: match = false; break;
      case KindCodeBlock:
        if (b.Fenced) {
          if (indent <= 3 && peek(firstNonspace) == b.parse.fenceChar) {
            const int64_t n = scanCloseFence(line, firstNonspace);
            if (n >= b.parse.fenceLength) {
              advanceOffset(firstNonspace + n - offset, false);
              b.End = lineEnd();
              tip = finalize(lc);
              // The closing fence belongs to the block: its parent ends no earlier.
              blk(lc).End = lineEnd();
              blk(tip).End = std::max(blk(tip).End, lineEnd());
              return {container, false};
            }
          }
          for (int64_t i = b.parse.fenceOffset; i > 0 && isSpaceOrTab(peek(offset)); i--) advanceOffset(1, true);
        } else if (indent >= 4) {
          advanceOffset(4, true);
        } else if (blank) {
          advanceOffset(firstNonspace - offset, false);
        } else {
          match = false;
        }
        break;
      // Types 1 to 5 run to their own end mark, which addTextToContainer looks for, even across
      // blank lines; the others end at a blank line.
      case KindHTMLBlock: match = b.parse.htmlType <= 5 || !blank; break;
      case KindQuote: match = blockQuotePrefix(); break;
      case KindItem:
        // For "- a" markerOffset is 0 and padding 2, so a line with an indent of 2 or more belongs
        // to the item. A blank line is let through once the item has a child, so an item that
        // begins empty ends at the next blank line.
        if (indent >= b.parse.markerOffset + b.parse.padding) {
          advanceOffset(b.parse.markerOffset + b.parse.padding, true);
        } else if (blank && b.parse.lastChild >= 0) {
          advanceOffset(firstNonspace - offset, false);
        } else {
          match = false;
        }
        break;
      case KindTable:
        match = !blank && rowHasCells(line.substr(static_cast<size_t>(firstNonspace)));
        break;
      case KindFootnoteDefinition:
        if (indent >= 4) advanceOffset(4, true);
        else if (blank) advanceOffset(firstNonspace - offset, false);
        else match = false;
        break;
      default: break;  // thematic break, list, table row and cell, math block
    }
    if (!match) return {container, true};
    container = lc;
  }
  allMatched = true;
  return {container, true};
}

// Takes ">" and one optional column after it. Both steps count columns, so of the tab in ">\tx"
// one column goes and the two left count as indentation of the content.
bool BlockParser::blockQuotePrefix() {
  if (indent > 3 || peek(firstNonspace) != '>') return false;
  advanceOffset(indent + 1, true);
  if (isSpaceOrTab(peek(offset))) advanceOffset(1, true);
  return true;
}

// ===== opening =============================================================================

void BlockParser::openNewBlocks(int64_t& container) {
  // An indented line cannot interrupt a paragraph, so while the tip is one no code block is
  // opened; once a container was opened on this line the question is settled and maybeLazy is
  // dropped.
  bool maybeLazy = blk(tip).Kind == KindParagraph;
  // A pass tries one construct and the next looks again at what follows it, as in "> - # a".
  // Quotes, footnotes and items are refused from pass 100 on, which bounds the nesting one line
  // can create.
  for (int pass = 1;; pass++) {
    {
      const Block& c = blk(container);
      if (c.Kind == KindCodeBlock || c.Kind == KindHTMLBlock || (c.Kind == KindMathBlock && !c.parse.mathDone)) break;
    }
    findFirstNonspace();
    const char ch = peek(firstNonspace);
    const bool indented = indent >= 4;
    const Kind ck = blk(container).Kind;
    const int64_t at = lineStart + firstNonspace;
    int64_t n = 0;
    int lvl = 0;
    // The order of the tests decides between readings: under a paragraph "---" is a heading
    // underline before it is a break, and "* * *" is a break before it is a list item.
    if (!indented && ch == '>' && pass < 100) {
      advanceOffset(firstNonspace + 1 - offset, false);
      if (isSpaceOrTab(peek(offset))) advanceOffset(1, true);
      container = addChild(container, KindQuote, at);
    } else if (!indented && ch == '#' && (n = scanATXStart(line, firstNonspace)) > 0) {
      int64_t hashes = 0;
      while (peek(firstNonspace + hashes) == '#') hashes++;
      advanceOffset(firstNonspace + n - offset, false);
      container = addChild(container, KindHeading, at);
      blk(container).Level = hashes;
    } else if (!indented && (ch == '`' || ch == '~') && (n = scanOpenFence(line, firstNonspace)) > 0) {
      const int64_t fenceOffset = firstNonspace - offset;
      std::string_view info = line.substr(static_cast<size_t>(firstNonspace + n));
      while (!info.empty() && isSpaceOrTab(info.front())) info.remove_prefix(1);
      while (!info.empty() && isSpaceOrTab(info.back())) info.remove_suffix(1);
      container = addChild(container, KindCodeBlock, at);
      Block& b = blk(container);
      b.Fenced = true;
      b.parse.fenceChar = ch;
      b.parse.fenceLength = static_cast<int32_t>(n);
      b.parse.fenceOffset = static_cast<int8_t>(fenceOffset);
      if (!info.empty()) b.cold.make().info = unescapeString(info);
      b.End = lineEnd();
      advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
    } else if (!indented && ch == '<' &&
               ((lvl = scanHTMLBlockStart(line, firstNonspace)) > 0 ||
                (ck != KindParagraph && !(!allMatched && blk(tip).Kind == KindParagraph) &&
                 (lvl = scanHTMLBlockStart7(line, firstNonspace)) > 0))) {
      // The offset is not moved: the line that opens an HTML block is part of its content and is
      // added by addTextToContainer. Type 7 is tried just where no paragraph could go on, since it
      // may not interrupt one.
      container = addChild(container, KindHTMLBlock, at);
      blk(container).parse.htmlType = static_cast<int8_t>(lvl);
    } else if (!indented && ck == KindParagraph && (ch == '=' || ch == '-') &&
               (lvl = scanSetextLine(line, firstNonspace)) > 0) {
      // Definitions at the start are taken off first, as they are not heading text. If nothing is
      // left there is no heading, and the underline becomes ordinary text of the paragraph.
      if (resolveDefinitionsOpen(container)) {
        Block& b = blk(container);
        b.Kind = KindHeading;
        b.Level = lvl;
        advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
      }
    } else if (!indented && !(ck == KindParagraph && !allMatched) && firstNonspace >= breakScanFrom &&
               (n = scanThematicBreak(firstNonspace)) > 0) {
      container = addChild(container, KindThematicBreak, at);
      blk(container).End = lineEnd();
      advanceOffset(static_cast<int64_t>(line.size()) - offset, false);
    } else if (!indented && (ch == '$' || ch == '\\') && (ext & ExtMath) && mathStart(container)) {
    } else if (!indented && ch == '[' && (ext & ExtFootnotes) && pass < 100 && footnoteStart(container)) {
    } else if (!indented && pass < 100 && listItemStart(container)) {
    } else if (indented && !maybeLazy && !blank) {
      advanceOffset(4, true);
      container = addChild(container, KindCodeBlock, lineStart + offset);
    } else if (!indented && ck == KindParagraph && (ext & ExtTables) && tableStart(container)) {
    } else if (!indented && ck == KindTable && !blank && (ext & ExtTables)) {
      tableRow(container);
    } else {
      break;
    }
    const Block& c = blk(container);
    if (acceptsLines(c) || c.Kind == KindTable) break;
    maybeLazy = false;
  }
}

// Returns a positive number for three or more equal marks with nothing but spaces or tabs between.
// On failure breakScanFrom is where the scan stopped, and a start before that would stop there
// too: after "- - x" fails at 4, the pass at 2 does not scan again. Without it a line of nested
// markers would be read over from marker after marker.
int64_t BlockParser::scanThematicBreak(int64_t p) {
  const char c = peek(p);
  if (c != '*' && c != '-' && c != '_') {
    breakScanFrom = p;
    return 0;
  }
  int64_t count = 0, i = p;
  const auto n = static_cast<int64_t>(line.size());
  for (; i < n; i++) {
    const char b = line[static_cast<size_t>(i)];
    if (b == c) count++;
    else if (!isSpaceOrTab(b)) break;
  }
  if (count >= 3 && i == n) return n - p + 1;
  breakScanFrom = i;
  return 0;
}

bool BlockParser::listItemStart(int64_t& container) {
  const int64_t p = firstNonspace;
  const char ch = peek(p);
  bool ordered = false;
  int64_t width = 0, number = 0;
  char marker = 0;
  if (ch == '*' || ch == '-' || ch == '+') {
    width = 1;
    marker = ch;
  } else if (isASCIIDigit(ch)) {
    int64_t digits = 0;
    while (digits < 10 && isASCIIDigit(peek(p + digits))) {
      number = number * 10 + (peek(p + digits) - '0');
      digits++;
    }
    if (digits > 9) return false;
    const char delim = peek(p + digits);
    if (delim != '.' && delim != ')') return false;
    ordered = true;
    marker = delim;
    width = digits + 1;
  } else {
    return false;
  }
  const char after = peek(p + width);
  if (!isSpaceOrTab(after) && !isLineEnd(after)) return false;
  // Inside a paragraph an empty item, or an ordered one that does not start at 1, is taken as
  // text, so a wrapped line beginning with "14." does not open a list.
  if (blk(container).Kind == KindParagraph) {
    int64_t k = p + width;
    while (isSpaceOrTab(peek(k))) k++;
    if (isLineEnd(peek(k))) return false;
    if (ordered && number != 1) return false;
  }
  const int64_t markerOffset = indent;
  advanceOffset(p + width - offset, false);
  const int64_t saveOffset = offset, saveColumn = column;
  const bool saveTab = partialTab;
  while (column - saveColumn <= 5 && isSpaceOrTab(peek(offset))) advanceOffset(1, true);
  const int64_t s = column - saveColumn;
  int64_t padding;
  // Up to four columns after the marker belong to it: "-   x" has s = 3 and padding 4. With five
  // or more the content is indented code, and an empty item has no content to measure, so the
  // position goes back and one column counts: for six spaces after "-" the padding is 2 and five
  // columns remain.
  if (s >= 5 || s < 1 || isLineEnd(peek(offset))) {
    padding = width + 1;
    offset = saveOffset;
    column = saveColumn;
    partialTab = saveTab;
    if (s > 0) advanceOffset(1, true);
  } else {
    padding = width + s;
  }
  const int64_t at = lineStart + p;
  {
    const Block& c = blk(container);
    // A change of bullet, of delimiter or between ordered and not starts a new list, so "- a"
    // followed by "+ b" makes two. addChild closes the old one, as a list cannot hold a list.
    if (c.Kind != KindList || c.Ordered != ordered || c.Marker != static_cast<uint8_t>(marker)) {
      container = addChild(container, KindList, at);
      Block& l = blk(container);
      l.Ordered = ordered;
      l.Marker = static_cast<uint8_t>(marker);
      l.Number = number;
      l.parse.markerOffset = static_cast<int8_t>(markerOffset);
      l.parse.padding = static_cast<int8_t>(padding);
    }
  }
  container = addChild(container, KindItem, at);
  Block& item = blk(container);
  item.Ordered = ordered;
  item.Marker = static_cast<uint8_t>(marker);
  item.Number = ordered ? number : 0;
  item.parse.markerOffset = static_cast<int8_t>(markerOffset);
  item.parse.padding = static_cast<int8_t>(padding);
  item.End = lineStart + offset;
  if (ext & ExtTaskLists) taskMarker(container);
  return true;
}

// Opens a block at the end of the array and returns its index. Blocks below parent that the line
// did not match are closed first, then parents that cannot hold the kind. References from blk()
// taken before the call may dangle when the array grows, so callers look their blocks up again.
int64_t BlockParser::addChild(int64_t parent, Kind kind, int64_t start) {
  while (blk(tip).parse.open && tip != parent && isBelow(tip, parent)) tip = finalize(tip);
  while (!canContain(blk(parent).Kind, kind)) parent = finalize(parent);
  // The previous item is judged now, while it is still the last child. The answer is kept in
  // loose, and computeTight later has just the last item to ask.
  if (kind == KindItem && blk(parent).parse.lastChild >= 0 && !blk(parent).parse.loose &&
      itemLoosens(blk(parent).parse.lastChild, true))
    blk(parent).parse.loose = true;
  const auto idx = static_cast<int64_t>(blocks.size());
  const int32_t prev = blk(parent).parse.lastChild;
  Block& b = blocks.emplace_back();
  b.Kind = kind;
  b.Parent = parent;
  b.Start = b.End = start;
  b.Next = idx + 1;
  b.segA = b.segB = b.segMark = static_cast<int32_t>(DocAccess::segs(doc).size());
  b.textS = -1;
  b.parse.open = true;
  b.parse.lastChild = -1;
  b.parse.startLine = static_cast<int32_t>(lineNumber);
  b.parse.firstLine = static_cast<int32_t>(lineStart);
  b.parse.prev = prev;
  if (parent == 0 && lineQuiet) b.parse.quiet = true;
  blk(parent).parse.lastChild = static_cast<int32_t>(idx);
  return idx;
}

bool BlockParser::isBelow(int64_t i, int64_t ancestor) {
  for (int64_t p = blk(i).Parent; p >= 0; p = blk(p).Parent)
    if (p == ancestor) return true;
  return false;
}

// ===== text ================================================================================

void BlockParser::addTextToContainer(int64_t container) {
  findFirstNonspace();
  Block& c = blk(container);
  if (blank && c.parse.lastChild >= 0) blk(c.parse.lastChild).parse.lastLineBlank = true;
  {
    const Kind k = c.Kind;
    // These keep the flag off: a blank line after ">" or in a fence is content and not a gap
    // between blocks, and neither is the empty first line of an item.
    const bool noBlank = k == KindQuote || k == KindHeading || k == KindThematicBreak ||
                         (k == KindCodeBlock && c.Fenced) || k == KindMathBlock ||
                         (k == KindItem && c.parse.lastChild < 0 && c.parse.startLine == lineNumber);
    c.parse.lastLineBlank = blank && !noBlank;
  }
  for (int64_t p = c.Parent; p >= 0; p = blk(p).Parent) blk(p).parse.lastLineBlank = false;

  // Lazy continuation: the line failed to match some container and opened no block, but the
  // paragraph at the tip is open and takes it. In "> a\nb" the "b" joins the paragraph in the
  // quote. Otherwise the unmatched blocks are closed next.
  if (tip != lastMatched && container == lastMatched && !blank && blk(tip).Kind == KindParagraph) {
    addLine(tip);
    return;
  }
  while (tip != lastMatched && tip > 0) tip = blk(tip).parse.open ? finalize(tip) : blk(tip).Parent;

  Block& b = blk(container);
  switch (b.Kind) {
    case KindCodeBlock:
      if (!(b.Fenced && b.parse.startLine == lineNumber)) addLine(container);
      break;
    case KindMathBlock:
      if (!b.parse.mathDone) {
        mathLine(container);
        break;
      }
      if (blank) break;
      // A closed math block holds nothing more: the text goes to a paragraph beside it.
      container = addChild(container, KindParagraph, lineStart + firstNonspace);
      advanceOffset(firstNonspace - offset, false);
      addLine(container);
      break;
    case KindHTMLBlock:
      addLine(container);
      if (htmlBlockEnds(b.parse.htmlType, line.substr(static_cast<size_t>(firstNonspace)))) {
        tip = finalize(container);
        return;
      }
      break;
    default:
      if (blank) break;
      if (b.Kind == KindParagraph) {
        advanceOffset(firstNonspace - offset, false);
        addLine(container);
      } else if (b.Kind == KindHeading) {
        if (b.parse.startLine == lineNumber) addHeadingText(container);
      } else {
        container = addChild(container, KindParagraph, lineStart + firstNonspace);
        advanceOffset(firstNonspace - offset, false);
        addLine(container);
      }
  }
  tip = container;
}

void BlockParser::addLine(int64_t i) {
  int8_t pad = 0;
  if (partialTab) {
    offset++;
    // The rest of a tab that was passed in part becomes pad spaces: at column 2 that is 2.
    pad = static_cast<int8_t>(4 - column % 4);
  }
  const int64_t start = std::min(lineStart + offset, lineEnd());
  DocAccess::appendSeg(doc, i, Seg{static_cast<int32_t>(start), static_cast<int32_t>(lineEnd()), pad});
  blk(i).End = lineEnd();
}

void BlockParser::addHeadingText(int64_t i) {
  advanceOffset(firstNonspace - offset, false);
  int64_t e = static_cast<int64_t>(line.size());
  while (e > offset && isSpaceOrTab(line[static_cast<size_t>(e - 1)])) e--;
  int64_t h = e;
  while (h > offset && line[static_cast<size_t>(h - 1)] == '#') h--;
  // Closing marks count when a space or tab stands before them: "# foo ##" has offset 2, e = 8 and
  // h = 6, and e goes back to 5. "# foo#" keeps its mark, and a heading of marks alone is empty.
  if (h == offset) {
    e = offset;
  } else if (h < e && isSpaceOrTab(line[static_cast<size_t>(h - 1)])) {
    e = h;
    while (e > offset && isSpaceOrTab(line[static_cast<size_t>(e - 1)])) e--;
  }
  DocAccess::appendSeg(doc, i, Seg{static_cast<int32_t>(lineStart + offset), static_cast<int32_t>(lineStart + e), 0});
  blk(i).End = lineStart + e;
}

// ===== closing =============================================================================

int64_t BlockParser::finalize(int64_t i) {
  Block& b = blk(i);
  b.parse.open = false;
  b.Next = static_cast<int64_t>(blocks.size());
  const auto& segs = DocAccess::segs(doc);
  if (b.segB > b.segA) b.End = segs[static_cast<size_t>(b.segB - 1)].end;
  else if (b.parse.lastChild >= 0) b.End = std::max(b.End, blk(b.parse.lastChild).End);
  const int64_t parent = b.Parent;
  switch (b.Kind) {
    case KindParagraph:
      if (!resolveDefinitions(i)) {
        // The paragraph held definitions and nothing else. It has no children and is the last
        // block, so cutting the array at i removes it alone; b is not valid after that.
        blk(parent).parse.lastChild = blk(i).parse.prev;
        blocks.resize(static_cast<size_t>(i));
        return parent;
      }
      break;
    case KindCodeBlock:
      if (!b.Fenced) {
        const std::string_view src = doc.Source();
        while (b.segB > b.segA) {
          const Seg& s = segs[static_cast<size_t>(b.segB - 1)];
          std::string_view t = src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start));
          if (t.find_first_not_of(" \t") != std::string_view::npos) break;
          b.segB--;
        }
        if (b.segB > b.segA) b.End = segs[static_cast<size_t>(b.segB - 1)].end;
      }
      break;
    case KindList: b.Tight = computeTight(i); break;
    case KindItem:
      if (b.parse.lastChild < 0) b.End = b.Start + 1;
      break;
    default: break;
  }
  Block& p = blk(parent);
  p.End = std::max(p.End, blk(i).End);
  return parent;
}

int64_t BlockParser::nextSibling(int64_t c) {
  const int64_t n = blk(c).Next;
  if (n < static_cast<int64_t>(blocks.size()) && blk(n).Parent == blk(c).Parent) return n;
  return -1;
}

// Whether the block's last line, or that of its last descendant through lists and items, was
// blank. Every block on the way keeps the answer, so that an outer list asking again gets the
// same one (keeping only that it was asked would answer with the block's own flag).
bool BlockParser::endsWithBlankLine(int64_t i) {
  bool r = false;
  int64_t c = i;
  while (true) {
    const Block& b = blk(c);
    if (b.parse.lineChecked) {
      r = b.parse.endsBlank;
      break;
    }
    if ((b.Kind == KindList || b.Kind == KindItem) && b.parse.lastChild >= 0) {
      c = b.parse.lastChild;
      continue;
    }
    r = b.parse.lastLineBlank;
    break;
  }
  for (int64_t k = i;; k = blk(k).parse.lastChild) {
    Block& b = blk(k);
    if (b.parse.lineChecked) break;
    b.parse.lineChecked = true;
    if (logMemo) DocAccess::resume(doc).memo.push_back(k);
    b.parse.endsBlank = r;
    if (k == c) break;
  }
  return r;
}

// The items before the last were asked as the next one began (a closed item no longer
// changes), so that a long list being streamed is not walked again at each append.
bool BlockParser::computeTight(int64_t list) {
  const Block& l = blk(list);
  return !l.parse.loose && (l.parse.lastChild < 0 || !itemLoosens(l.parse.lastChild, false));
}

// itemNext says that another item follows. Blank lines between children of the item loosen the
// list in either case, those at its end only when an item comes after: "- a\n\n- b" is loose, "-
// a\n- b\n\n" is tight.
bool BlockParser::itemLoosens(int64_t item, bool itemNext) {
  if (blk(item).parse.lastLineBlank && itemNext) return true;
  for (int64_t sub = blk(item).parse.lastChild >= 0 ? item + 1 : -1; sub >= 0; sub = nextSibling(sub))
    if (endsWithBlankLine(sub) && (itemNext || nextSibling(sub) >= 0)) return true;
  return false;
}

// ===== definitions =========================================================================

bool BlockParser::resolveDefinitions(int64_t para) {
  Block& b = blk(para);
  auto& segs = DocAccess::segs(doc);
  if (b.segA == b.segB) return false;
  const Seg& first = segs[static_cast<size_t>(b.segA)];
  if (first.pad != 0 || doc.Source().substr(static_cast<size_t>(first.start)).substr(0, 1) != "[") return true;
  auto [text, textS] = DocAccess::contentOf(doc, para);
  const std::string content(text);
  const SourceMap map = DocAccess::sourceMap(doc, para);
  int64_t q = 0;
  while (q < static_cast<int64_t>(content.size()) && content[static_cast<size_t>(q)] == '[') {
    const int64_t n = DocAccess::inline_(doc).parseReference(std::string_view(content).substr(static_cast<size_t>(q)), map.source(q));
    if (n <= 0) break;
    q += n;
  }
  if (q == 0) return true;
  Block& p = blk(para);
  // q counts bytes of the joined text and is turned back into lines here, a line being its pad,
  // its bytes and one newline. With q = 8 and a first line "[a]: /b", l is 7 + 1 = 8, so that line
  // goes whole and the next one is kept as it is.
  int64_t consumed = q;
  int32_t k = p.segA;
  while (k < p.segB) {
    Seg& s = segs[static_cast<size_t>(k)];
    const int64_t l = s.end - s.start + s.pad + 1;
    if (consumed >= l) {
      consumed -= l;
      k++;
      continue;
    }
    if (consumed > 0) {
      s.start += static_cast<int32_t>(std::max<int64_t>(0, consumed - s.pad));
      s.pad = 0;
    }
    break;
  }
  p.segA = k;
  p.dropText();
  p.textS = -1;
  const std::string_view src = doc.Source();
  for (int32_t j = p.segA; j < p.segB; j++) {
    const Seg& s = segs[static_cast<size_t>(j)];
    if (src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)).find_first_not_of(" \t") !=
        std::string_view::npos) {
      p.Start = segs[static_cast<size_t>(p.segA)].start;
      return true;
    }
  }
  p.segA = p.segB;
  return false;
}

bool BlockParser::resolveDefinitionsOpen(int64_t para) {
  const Block& b = blk(para);
  if (b.segA == b.segB) return false;
  const Seg& first = DocAccess::segs(doc)[static_cast<size_t>(b.segA)];
  if (doc.Source().substr(static_cast<size_t>(first.start), 1) == "[") return resolveDefinitions(para);
  return true;
}

}  // namespace vexo::ui::markdown::parser::detail

// Package-private parts of the Markdown parser: character classes, scanners, entity references,
// the document's internal operations, and the block and inline parsers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/ui/markdown/parser/document.h"

namespace vexo::ui::markdown::parser::detail {

// The length of s as the document counts offsets.
inline int64_t len(std::string_view s) { return static_cast<int64_t>(s.size()); }

// ---------------------------------------------------------------------------------------------
// Character classes: one table lookup each; bytes from 0x80 belong to none.

inline bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
inline bool isASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isASCIIAlnum(char c) { return isASCIILetter(c) || isASCIIDigit(c); }
inline bool isEscapable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}
inline char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

struct ByteTable {
  std::array<bool, 256> on{};
  bool operator[](char c) const { return on[static_cast<unsigned char>(c)]; }
};
const ByteTable& inlineStarts();
const ByteTable& hrefSafe();

// Unicode classes of the delimiter rules.
bool isUnicodeSpace(char32_t r);
bool isPunct(char32_t r);
bool isAlnum(char32_t r);

// ---------------------------------------------------------------------------------------------
// Scanners: a length (0 is no match) or a small code, never a failure.

int64_t scanATXStart(std::string_view line, int64_t i);
int64_t scanOpenFence(std::string_view line, int64_t i);
int64_t scanCloseFence(std::string_view line, int64_t i);
int scanSetextLine(std::string_view line, int64_t i);
int64_t scanFootnoteDef(std::string_view line, int64_t i);
int scanHTMLBlockStart(std::string_view line, int64_t i);
int scanHTMLBlockStart7(std::string_view line, int64_t i);
bool htmlBlockEnds(int kind, std::string_view line);
bool isHTMLBlockTag(std::string_view lowerName);

struct CellRange {
  int64_t start = 0, end = 0;
};
std::pair<std::vector<Align>, bool> scanDelimiterRow(std::string_view row);
std::vector<CellRange> splitRow(std::string_view row);
bool rowHasCells(std::string_view row);

int64_t skipTagSpace(std::string_view s, int64_t i);
int64_t scanTagName(std::string_view s, int64_t i);
int64_t scanOpenTag(std::string_view s, int64_t i);
int64_t scanClosingTag(std::string_view s, int64_t i);

// Failed searches for raw HTML closers: a search from p or later for that closer is known to
// fail once p is recorded, so many openers without a closer cost one search in all.
struct HTMLMemo {
  int64_t pi = -1, comment = -1, cdata = -1, decl = -1;
  void reset() { pi = comment = cdata = decl = -1; }
  int64_t until(std::string_view s, int64_t i, int64_t skip, std::string_view closer, int64_t& field);
};
int64_t scanHTMLTag(std::string_view s, int64_t i, HTMLMemo& memo);

// The reference at i ("&" there): its length through ";" and the decoded text, or 0.
int64_t scanEntity(std::string_view s, int64_t i, std::string* decoded);
// s with backslash escapes and references resolved; s itself (no copy) when there are none.
std::string unescapeString(std::string_view s);
bool needsUnescape(std::string_view s);
// The offset in src of offset n of lit, the unescaped form of src.
int64_t literalToSource(std::string_view src, std::string_view lit, int64_t n);
// The same for increasing offsets, walking both texts once in all.
struct LiteralMap {
  std::string_view src, lit;
  int64_t i = 0, j = 0;
  int8_t same = -1;  // src == lit, compared on first use only
  int64_t source(int64_t n);
};
bool hasPrefixFold(std::string_view s, std::string_view prefix);

// ---------------------------------------------------------------------------------------------
// The document's internal operations.

// Maps positions in a block's content text back to the source.
struct SourceMap {
  const Document* d = nullptr;
  int64_t block = 0;
  int64_t textS = -1;
  int64_t source(int64_t pos) const;
};

class InlineParser;

struct DocAccess {
  static BlockArray& blocks(Document& d) { return d.blocks; }
  static std::vector<Seg>& segs(Document& d) { return d.segs; }
  static const std::vector<Seg>& segs(const Document& d) { return d.segs; }
  static ChunkArray<Row>& rows(Document& d) { return d.rows; }
  static ChunkArray<Cell>& cells(Document& d) { return d.cells; }
  static const Cell& cell(const Document& d, int64_t id) { return d.cell(id); }
  static const ChunkArray<Row>& rows(const Document& d) { return d.rows; }
  static const std::vector<int64_t>& marks(const Document& d) { return d.marks; }
  static const BlockState& stateOf(const Block& b) { return b.parse; }
  static int64_t& tail(Document& d) { return d.tail; }
  static int64_t& restart(Document& d) { return d.restart; }
  static int64_t& restartAt(Document& d) { return d.restartAt; }
  static InlineParser& inline_(Document& d);
  static Pieces& pieces(Document& d) { return d.pieces; }
  static Resume& resume(Document& d) { return d.resume; }
  static std::unordered_map<std::string, LinkRef>& refs(Document& d) { return d.refs; }
  static std::unordered_map<std::string, int64_t>& notes(Document& d) { return d.notes; }
  static std::vector<Definition>& defs(Document& d) { return d.defs; }
  static void appendSeg(Document& d, int64_t i, Seg s);
  // Line k of block i as it lies in the source, with the pad spaces owed in front of it.
  static std::pair<int64_t, std::string_view> lineText(const Document& d, int64_t i, int64_t k) {
    const Seg& g = d.segs[static_cast<size_t>(d.blocks[static_cast<size_t>(i)].segA + k)];
    return {g.pad, std::string_view(d.src).substr(static_cast<size_t>(g.start), static_cast<size_t>(g.end - g.start))};
  }
  // The block's content text and the source offset where it begins (-1 when built).
  static std::pair<std::string_view, int64_t> contentOf(Document& d, int64_t i);
  static SourceMap sourceMap(Document& d, int64_t i);
  static void define(Document& d, Definition def);
};

// ---------------------------------------------------------------------------------------------
// The block parser: one run over a stretch of lines, appending to the document's block array.

class BlockParser {
 public:
  explicit BlockParser(Document& doc);
  // Parses the lines from start (a line start) to end; stop, when given, is asked at line
  // starts whether the rest may be left alone. True when stop ended the run. Resumed: the
  // document was put back to its resume point and the run goes on from there.
  bool parse(int64_t start, int64_t end, const std::function<bool(int64_t)>& stop = {}, bool resumed = false);

 private:
  Block& blk(int64_t i) { return blocks[static_cast<size_t>(i)]; }
  char peek(int64_t i) const { return i < static_cast<int64_t>(line.size()) ? line[static_cast<size_t>(i)] : '\n'; }
  int64_t lineEnd() const { return lineStart + static_cast<int64_t>(line.size()); }
  void processLine(int64_t start, int64_t end);
  std::pair<int64_t, bool> checkOpenBlocks();
  void openNewBlocks(int64_t& container);
  void addTextToContainer(int64_t container);
  int64_t addChild(int64_t parent, Kind kind, int64_t start);
  int64_t finalize(int64_t i);
  void addLine(int64_t i);
  void addHeadingText(int64_t i);
  void findFirstNonspace();
  void advanceOffset(int64_t count, bool columns);
  bool blockQuotePrefix();
  bool listItemStart(int64_t& container);
  int64_t scanThematicBreak(int64_t p);
  bool resolveDefinitions(int64_t para);
  bool resolveDefinitionsOpen(int64_t para);
  bool isBelow(int64_t i, int64_t ancestor);
  bool endsWithBlankLine(int64_t i);
  int64_t nextSibling(int64_t c);
  bool computeTight(int64_t list);
  bool itemLoosens(int64_t item, bool itemNext);
  bool quietNow();
  void noteRestart();
  void keepResumePoint(int64_t at);
  // Extension blocks.
  bool tableStart(int64_t& container);
  void tableRow(int64_t table);
  void addCells(int64_t table, int64_t base, const std::vector<CellRange>& cells, int64_t n);
  void taskMarker(int64_t item);
  bool mathStart(int64_t& container);
  void mathLine(int64_t block);
  bool footnoteStart(int64_t& container);

  Document& doc;
  BlockArray& blocks;
  std::string_view runText;
  Extensions ext;
  std::string_view line;
  int64_t lineStart = 0;
  int64_t lineNumber = 0;
  int64_t offset = 0;
  int64_t column = 0;
  int64_t firstNonspace = 0;
  int64_t firstNonspaceColumn = 0;
  int64_t indent = 0;
  bool blank = false;
  bool partialTab = false;
  bool allMatched = false;
  int64_t breakScanFrom = 0;
  int64_t tip = 0;
  int64_t lastMatched = 0;
  bool lineQuiet = false;
  bool logMemo = false;  // past the resume point: the ends-blank memos set are noted
};

// ---------------------------------------------------------------------------------------------
// The inline parser (one per document, reused for every block).

// Offsets are 32-bit: a block the parser reads is far below the offset limit. A node's texts are
// slices of the run or of the parser's text buffer, so that a node owns no allocation of its
// own: a long block makes millions of them, and a node is 32 bytes. A delimiter run is a node
// too, whose text is the run's bytes [start, end) and whose two words link the runs still open.
struct INode {
  InlineKind kind = InlineKindText;
  bool run : 1 = false;    // leaf: the text is the run's bytes [u, v); else the buffer's
  bool box : 1 = false;    // has children: u is the first (-1: none), v the link record (-1: none)
  bool delim : 1 = false;  // a delimiter run: u and v are the previous and next open runs
  bool canOpen : 1 = false, canClose : 1 = false;
  bool autoLink : 1 = false, display : 1 = false, plain : 1 = false;
  char c = 0;         // a delimiter run's character
  uint8_t orig3 = 0;  // a delimiter run's first length, modulo 3
  int32_t start = 0, end = 0;
  int32_t parent = -1, prev = -1, next = -1;
  int32_t u = 0, v = 0;
};
static_assert(sizeof(INode) == 32);

// A link's or image's destination and title: slices of the parser's text buffer.
struct LinkRec {
  int32_t da = 0, db = 0, ia = 0, ib = 0;
};

// A delimiter run left open at the end of a run, as it was written (healing reads them).
struct Leftover {
  char c = 0;
  int32_t at = 0, orig = 0, n = 0;
};

// An array that grows by chunks of a fixed count: growing never copies what is there, so a long
// block's records never exist twice, and chunks past the first few go once a run is over.
template <class T>
class chunked {
 public:
  static constexpr size_t kShift = 12, kChunk = size_t{1} << kShift;
  size_t size() const { return n; }
  T& operator[](size_t i) { return chunks[i >> kShift][i & (kChunk - 1)]; }
  const T& operator[](size_t i) const { return chunks[i >> kShift][i & (kChunk - 1)]; }
  T& back() { return (*this)[n - 1]; }
  T& emplace_back() {
    if (n == chunks.size() * kChunk) chunks.push_back(std::make_unique<T[]>(kChunk));
    T& x = (*this)[n++];
    x = T{};
    return x;
  }
  void push_back(const T& v) { emplace_back() = v; }
  void clear() { n = 0; }
  // Keeps the room of at most `keep` chunks.
  void trim(size_t keep) {
    if (chunks.size() > keep) chunks.resize(keep);
    n = std::min(n, chunks.size() * kChunk);
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks;
  size_t n = 0;
};

struct Bracket {
  int32_t node = -1;
  int32_t prev = -1;
  int32_t index = 0;
  bool image = false;
  bool bracketAfter = false;
};
static_assert(sizeof(Bracket) == 16);

class InlineParser {
 public:
  InlineParser() { backticks.fill(-1); }
  // The calling thread's parser, bound to doc. Everything it holds is one parse's scratch, so
  // every document parsed on a thread shares it: a small document keeps none of its chunks.
  static InlineParser& Of(Document& doc);
  // Parses block i's content into its flat inline list and the labels it looked up; healed:
  // the block is the streaming tail, parsed as if its open constructs were closed.
  void parse(int64_t block, InlineList& out, Bytes& bytes,
             std::vector<std::string>& labels, bool healed = false);
  // One link reference definition at the start of text (offset: its source offset); the bytes
  // it spans, 0 when there is none.
  int64_t parseReference(std::string_view text, int64_t offset);

 private:
  void run(std::string_view text);
  // Healing (heal.cpp): runs healText, built from t; when done is false healText was extended
  // by closers and must run once more. real is the length of t's unsynthesised part.
  struct Healed {
    int64_t real = 0;
    bool done = true;
  };
  Healed heal(std::string_view t);
  void flatten(int64_t block, int64_t lead, int64_t len, InlineList& out, Bytes& bytes);

  // Tree. The root's last child is kept apart: no other box is appended to but when it is made.
  int32_t newNode(InlineKind k, int64_t start, int64_t end);
  void freeNode(int32_t n);  // unlinked and referred to by nothing: reused by newNode
  INode& at(int32_t n) { return nodes[static_cast<size_t>(n)]; }
  const INode& at(int32_t n) const { return nodes[static_cast<size_t>(n)]; }
  static int32_t firstOf(const INode& x) { return x.box ? x.u : -1; }
  void appendChild(int32_t parent, int32_t child);
  void unlink(int32_t n);
  void insertAfter(int32_t n, int32_t after);
  void addText(int64_t a, int64_t b);
  int32_t addLiteral(std::string_view text, int64_t a, int64_t b);
  int32_t lastRootChild() const { return rootLast; }
  // A node's texts.
  std::string_view textOf(const INode& x) const {
    if (x.box) return {};
    if (x.delim) return s.substr(static_cast<size_t>(x.start), static_cast<size_t>(x.end - x.start));
    const std::string_view from = x.run ? s : std::string_view(buf);
    return from.substr(static_cast<size_t>(x.u), static_cast<size_t>(x.v - x.u));
  }
  const LinkRec* linkOf(const INode& x) const { return x.box && x.v >= 0 ? &links[static_cast<size_t>(x.v)] : nullptr; }
  std::string_view destOf(const INode& x) const {
    const LinkRec* l = linkOf(x);
    return l ? std::string_view(buf).substr(static_cast<size_t>(l->da), static_cast<size_t>(l->db - l->da)) : std::string_view();
  }
  std::string_view titleOf(const INode& x) const {
    const LinkRec* l = linkOf(x);
    return l ? std::string_view(buf).substr(static_cast<size_t>(l->ia), static_cast<size_t>(l->ib - l->ia)) : std::string_view();
  }
  // t copied to the end of the buffer (t may view the buffer): its slice there.
  std::pair<int32_t, int32_t> put(std::string_view t) {
    buf.append(t);
    return {static_cast<int32_t>(buf.size() - t.size()), static_cast<int32_t>(buf.size())};
  }
  // A leaf's text from the buffer (a delimiter run's node turns into plain text).
  void setText(int32_t n, std::string_view t) {
    auto [a, b] = put(t);
    INode& x = at(n);
    x.run = x.delim = false;
    x.u = a;
    x.v = b;
  }
  void setDest(int32_t n, std::string_view t) {
    auto [a, b] = put(t);
    links[static_cast<size_t>(at(n).v)].da = a;
    links[static_cast<size_t>(at(n).v)].db = b;
  }
  void setTitle(int32_t n, std::string_view t) {
    auto [a, b] = put(t);
    links[static_cast<size_t>(at(n).v)].ia = a;
    links[static_cast<size_t>(at(n).v)].ib = b;
  }

  // Dispatch.
  void lineBreak();
  void backslash();
  void codeSpan();
  bool dollarMath();
  void angle();
  void plainRun();
  void handleDelim(char c);
  void joinTexts();

  // Emphasis.
  void removeDelim(int32_t i);
  Leftover leftoverOf(const INode& x) const;
  void processEmphasis(int64_t bottom, bool keepLeftovers);
  int32_t emphasisStep(int32_t opener, int32_t closer);
  int32_t strikeStep(int32_t opener, int32_t closer);
  void moveBetween(int32_t from, int32_t to, int32_t into);

  // Links.
  void addBracket(int32_t node, int64_t index, bool image);
  void popBracket();
  void closeBracket();
  int64_t parseLinkLabel();
  bool parseLinkDestination(std::string& dest);
  bool parseLinkTitle(std::string& title);
  void spnl();
  void noteLabel(std::string label);

  // Extended autolinks.
  bool wwwLink();
  bool urlLink();
  void emailLinks(int32_t node);
  int32_t splitEmails(int32_t node);  // the node after the last address
  void addAutolink(int64_t from, int64_t to, std::string dest);

  Document* d = nullptr;
  Extensions ext = 0;
  std::string_view s;
  int64_t pos = 0;
  chunked<INode> nodes;  // the first `used` are this run's
  size_t used = 0;
  int32_t freed = -1;     // nodes to reuse, linked by next
  int32_t rootLast = -1;
  chunked<LinkRec> links;
  std::string buf;       // the nodes' texts that are not slices of the run
  int32_t last = -1;  // the last open delimiter run
  std::vector<Bracket> br;
  int32_t lastB = -1;
  int32_t linked = 0;
  std::array<int64_t, 1001> backticks{};
  bool scannedBackticks = false;
  HTMLMemo html;
  int64_t noMath = -1, noDollar = -1, noParen = -1, noBracket = -1;
  int64_t openMath = -1, openDollar = -1, hide = -1;
  std::vector<std::string> labels;
  std::vector<Leftover> leftover;
  std::string healText;
  std::vector<int64_t> touchedBackticks;  // entries of backticks to clear at the next run
  static constexpr size_t kPieceMin = 256, kPieceMax = 16384, kPieceList = 1024;
  static constexpr size_t kKeepScratch = size_t{1} << 20;
};

inline InlineParser& DocAccess::inline_(Document& d) { return InlineParser::Of(d); }

std::string normalizeLabel(std::string_view label);

// Healing of the streaming tail (heal.cpp).
std::string_view trimTrailingMarkers(std::string_view t);
std::string pendingLink(std::string_view t);
int64_t openCodeSpan(std::string_view t);
bool closesSpan(std::string_view t, int64_t run);
bool wordInside(std::string_view t, int64_t at, int64_t n);

// The offset limit of the 32-bit fields; a test lowers it to check what lies beyond.
int64_t& offsetLimit();

}  // namespace vexo::ui::markdown::parser::detail

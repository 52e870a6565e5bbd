// The parsed form of one Markdown source text: a flat array of blocks in document order, the
// source lines of each leaf block, the link reference and footnote definitions, and per-block
// caches of inline nodes parsed on first request. Every reader of Markdown in the toolkit walks
// this one model; the HTML writer turns it into an HTML fragment.
//
// Offsets are byte offsets into the UTF-8 source. Blocks and inline nodes link to each other by
// index (-1 is none) and are stored in pre-order: the descendants of node i are i+1 up to its
// Next. A Document is used by one thread at a time: its readers fill caches.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexo::ui::markdown::parser {

// Extension bits, fixed when a document is made.
using Extensions = uint32_t;
inline constexpr Extensions ExtTables = 1;          // pipe tables
inline constexpr Extensions ExtTaskLists = 2;       // "[ ]", "[x]" after a list marker
inline constexpr Extensions ExtStrikethrough = 4;   // "~" and "~~" runs
inline constexpr Extensions ExtAutolinks = 8;       // www., http(s)/ftp URLs, e-mail addresses
inline constexpr Extensions ExtFootnotes = 16;      // footnote definitions and references
inline constexpr Extensions ExtMath = 32;           // "$$", "\[" blocks; "$$", "\(", "\[" inline
inline constexpr Extensions ExtDollarMath = 64;     // "$…$" inline math; only with ExtMath

enum Kind : uint8_t {
  KindRoot,
  KindParagraph,
  KindHeading,
  KindThematicBreak,
  KindCodeBlock,
  KindHTMLBlock,
  KindQuote,
  KindList,
  KindItem,
  KindTable,
  KindTableRow,   // rows and cells are kept beside the blocks, never in the array
  KindTableCell,
  KindFootnoteDefinition,
  KindMathBlock,
};
std::string_view String(Kind k);  // "paragraph"; "unknown" past the list

enum InlineKind : uint8_t {
  InlineKindText,
  InlineKindSoftBreak,
  InlineKindLineBreak,
  InlineKindCode,
  InlineKindEmphasis,
  InlineKindStrong,
  InlineKindStrikethrough,
  InlineKindLink,
  InlineKindImage,
  InlineKindHTML,
  InlineKindMath,
  InlineKindFootnoteReference,
};
std::string_view String(InlineKind k);  // "soft break"; "unknown" past the list

// A block whose inline content is longer than this is not parsed for inline constructs: its
// inline list is one text node, its content as written. Parsing holds at most about 32 bytes of
// working memory per content byte beyond the list it keeps; past this size the block is shown as
// plain text.
inline constexpr int64_t InlineTextLimit = int64_t{16} << 20;

enum Task : uint8_t { TaskNone, TaskUnchecked, TaskChecked };
enum Align : uint8_t { AlignNone, AlignLeft, AlignCenter, AlignRight };

class Document;
namespace detail {
class BlockParser;
class InlineParser;
struct DocAccess;
struct SourceMap;
}  // namespace detail

// The block parser's state for one block; only the parser reads it. Kept small: a long document
// has one per block, and the array's first touch is much of a parse's cost.
struct BlockState {
  int32_t firstLine = 0;   // source offset of the line the block began on
  int32_t joined = 0;      // table split off a paragraph: the paragraph's index
  int32_t lastChild = -1;
  int32_t prev = -1;       // previous sibling
  int32_t startLine = 0;   // line number within the parse run
  union {                  // by kind: a fenced code block's, a table's
    int32_t fenceLength = 0;
    int32_t columns;
  };
  int8_t markerOffset = 0;  // list item: below 4 columns
  int8_t padding = 0;       // list item: marker width and spaces, at most 15
  int8_t fenceOffset = 0;   // below 4 columns
  char fenceChar = 0;
  int8_t htmlType = 0;
  bool open : 1 = false;
  bool lastLineBlank : 1 = false;
  bool lineChecked : 1 = false;
  bool endsBlank : 1 = false;  // the memo's answer once lineChecked is set
  bool quiet : 1 = false;
  bool tableTried : 1 = false;
  bool mathBracket : 1 = false;
  bool mathDone : 1 = false;
  bool loose : 1 = false;  // list: an item before its last one makes it loose
};

namespace detail {
// What few blocks need: a code block's info string or a footnote's label, content text built
// from separate lines, the labels an inline list looked up, a table's alignments. Allocated on
// first use.
struct BlockCold {
  std::string info;
  std::vector<Align> align;
  std::string text;
  std::vector<std::string> labels;
};
// Owns a T allocated on first use and copies it with the block.
template <class T>
class Owned {
 public:
  Owned() = default;
  Owned(Owned&&) noexcept = default;
  Owned& operator=(Owned&&) noexcept = default;
  Owned(const Owned& o) : p(o.p ? std::make_unique<T>(*o.p) : nullptr) {}
  Owned& operator=(const Owned& o) {
    if (this != &o) p = o.p ? std::make_unique<T>(*o.p) : nullptr;
    return *this;
  }
  T* get() const { return p.get(); }
  T& make() {
    if (!p) p = std::make_unique<T>();
    return *p;
  }
  void reset() { p.reset(); }

 private:
  std::unique_ptr<T> p;
};

// Shared ownership of a run of bytes that inline lists' texts view, in one word where a shared
// pointer takes two: every block has one. Copies share the bytes; the last one frees them.
class Bytes {
 public:
  Bytes() = default;
  // Room for n bytes; throws std::bad_alloc as new does.
  static Bytes make(size_t n) {
    Bytes b;
    b.h = ::new (::operator new(sizeof(Head) + n)) Head{};
    return b;
  }
  Bytes(const Bytes& o) noexcept : h(o.h) {
    if (h) h->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Bytes(Bytes&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
  Bytes& operator=(Bytes o) noexcept {
    std::swap(h, o.h);
    return *this;
  }
  ~Bytes() { reset(); }
  void reset() noexcept {
    if (h && h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      h->~Head();
      ::operator delete(h);
    }
    h = nullptr;
  }
  char* data() const { return h ? reinterpret_cast<char*>(h + 1) : nullptr; }

 private:
  struct Head {
    std::atomic<size_t> refs{1};
  };
  Head* h = nullptr;
};

// The piece a document's small inline lists take their bytes from, in turn.
struct Pieces {
  Bytes piece;
  size_t size = 0, used = 0;
};
}  // namespace detail

// One inline node. Start and End cover the whole construct, delimiters included. The texts view
// bytes that the block keeps with its inline list, so they are valid as long as the list is
// (until the document next changes); a copy of the node shares that lifetime. The destination
// and title follow the text in those bytes and are kept as lengths: a table cell or a short
// paragraph is often one node, and most nodes have neither.
struct Inline {
  InlineKind Kind = InlineKindText;
  bool Auto = false;     // link: an autolink
  bool Display = false;  // math: display math
  bool Pending = false;  // link or image whose closing part has not arrived (streaming)
  int32_t Next = 0;      // index just past the node and its descendants
  std::string_view Text;   // text, code, HTML, math; a footnote reference's label
  int64_t Start = 0;
  int64_t End = 0;

  // Link or image destination.
  std::string_view Dest() const { return {Text.data() + Text.size(), destLen}; }
  // Link or image title.
  std::string_view Title() const { return {Text.data() + Text.size() + destLen, titleLen}; }
  // Text, destination and title from bytes laid out in that order; the text's view may be empty
  // but must point at the start of the destination.
  void SetTexts(std::string_view text, size_t dest, size_t title) {
    Text = text;
    destLen = static_cast<uint32_t>(dest);
    titleLen = static_cast<uint32_t>(title);
  }

 private:
  uint32_t destLen = 0, titleLen = 0;
};

namespace detail {
// Arrays of nodes come from operator new, as a vector's do, so that whatever replaces it (a test
// program's counting, say) sees them.
struct FreeNodes {
  void operator()(Inline* p) const { ::operator delete(p); }
};
using NodeArray = std::unique_ptr<Inline[], FreeNodes>;
inline NodeArray newNodes(size_t k) {
  if (k == 0) return nullptr;
  auto* p = static_cast<Inline*>(::operator new(k * sizeof(Inline)));
  std::uninitialized_default_construct_n(p, k);
  return NodeArray(p);
}

// A block's inline nodes in an array of their own count, copied with the block: two words where
// a vector takes three.
class InlineList {
 public:
  InlineList() = default;
  InlineList(const InlineList& o) { assign(o.data(), o.size()); }
  InlineList(InlineList&& o) noexcept : p(std::move(o.p)), n(std::exchange(o.n, 0)) {}
  InlineList& operator=(InlineList o) noexcept {
    std::swap(p, o.p);
    std::swap(n, o.n);
    return *this;
  }
  // Takes k nodes written to the front of an array of at least k.
  void adopt(NodeArray a, size_t k) {
    p = std::move(a);
    n = static_cast<uint32_t>(k);
  }
  void assign(const Inline* from, size_t k) {
    NodeArray a = newNodes(k);
    std::copy_n(from, k, a.get());
    adopt(std::move(a), k);
  }
  void clear() { adopt(nullptr, 0); }
  std::pair<NodeArray, size_t> release() { return {std::move(p), std::exchange(n, 0)}; }
  size_t size() const { return n; }
  Inline* data() { return p.get(); }
  const Inline* data() const { return p.get(); }
  Inline* begin() { return p.get(); }
  Inline* end() { return p.get() + n; }

 private:
  NodeArray p;
  uint32_t n = 0;
};
}  // namespace detail

struct Block {
  parser::Kind Kind = KindRoot;
  bool Open = false;     // still open when the parsed text ended
  bool Ordered = false;  // list or item
  uint8_t Marker = 0;    // bullet byte, or "." or ")" for ordered lists
  bool Tight = false;    // list
  parser::Task Task = TaskNone;
  bool Fenced = false;   // code block
  // Indices and numbers in 32 bits, as the blocks' lines are: a long document has many blocks.
  int32_t Parent = -1;
  int32_t Next = 0;      // index just past the subtree
  int64_t Start = 0;
  int64_t End = 0;
  int32_t Level = 0;     // heading level 1 to 6
  int32_t Number = 0;    // item: its number; list: the start number (at most 9 digits)

  // Table: one per column; empty otherwise.
  const std::vector<parser::Align>& Align() const;

  // Code block: the info string, escapes and entity references resolved; empty otherwise.
  std::string_view Info() const;
  // Footnote definition: the label as written; empty otherwise.
  std::string_view Label() const;
  // Code block: the info string up to its first space or tab.
  std::string_view Language() const;
  uint32_t Revision() const { return rev; }
  bool Healed() const { return healed; }
  // The inline list is the content as plain text: past InlineTextLimit, or the memory for
  // parsing it could not be had.
  bool Plain() const { return plain; }

 private:
  friend class Document;
  friend class detail::BlockParser;
  friend class detail::InlineParser;
  friend struct detail::DocAccess;
  friend struct detail::SourceMap;

  std::string_view info() const { return cold.get() ? std::string_view(cold.get()->info) : std::string_view(); }
  const std::vector<std::string>& labels() const;
  void setLabels(std::vector<std::string> l);
  std::vector<std::string> takeLabels();
  void dropInlines() {
    inl.clear();
    inlBytes.reset();
    setLabels({});
    inlOK = false;
    healed = false;
    plain = false;
    rev++;
  }
  void dropText() {
    textBuilt = false;
    if (cold.get()) cold.get()->text.clear();
  }

  BlockState parse;
  int32_t segA = 0, segB = 0;  // the block's lines: segs[segA, segB)
  int32_t segMark = 0;
  int32_t textS = -1;          // source offset of the content when it is one piece of the source
  uint32_t rev = 0;
  bool textBuilt : 1 = false;  // cold->text holds the content
  bool inlOK : 1 = false;
  bool healed : 1 = false;
  bool literal : 1 = false;    // the text past the offset limit, kept unparsed
  bool plain : 1 = false;
  detail::InlineList inl;
  // The bytes inl's texts view: one allocation per list instead of one per text, never changed
  // once written, shared by copies of the block (the resume point keeps some).
  detail::Bytes inlBytes;
  detail::Owned<detail::BlockCold> cold;
};

// One content line of a leaf block.
struct Seg {
  int32_t start = 0;  // first byte after container markers and removed indentation
  int32_t end = 0;    // just past the last byte; the terminator is never included
  int8_t pad = 0;     // spaces owed in front: the rest of a tab a container prefix took in part
  bool operator==(const Seg&) const = default;
};

// Table cells are not blocks: a wide table has many, and a cell keeps a few words where a block
// takes a hundred bytes. Their ids lie at CellIds and above, apart from block indices; Inlines,
// Lines, LineCount and Line take them as they take block indices, and Cell gives the rest.
inline constexpr int64_t CellIds = int64_t{1} << 40;
inline constexpr bool IsCell(int64_t id) { return id >= CellIds; }

// One row of a table. Rows are not blocks: row k's cells are the cell ids First up to Last. A
// row lacks the cells past its own, which are implied empty.
struct TableRow {
  int64_t Start = 0;  // the row's first non-blank byte
  int64_t End = 0;    // the end of its last cell's text, or Start
  int64_t First = 0, Last = 0;
  bool Header = false;
};

// One table cell.
struct TableCell {
  int64_t Start = 0;  // its text's first byte
  int64_t End = 0;    // just past its text, or Start when it is empty
  int64_t Table = 0;  // its table's block
  uint32_t Revision = 0;  // as Block::Revision
  bool Healed = false;    // as Block::Healed
};

struct LinkRef {
  std::string dest;
  std::string title;
  int64_t at = 0;
};

struct Definition {
  std::string key;  // the normalised label
  LinkRef ref;
};

namespace detail {
// A table row as the document keeps it: rows of all tables in document order, each table's a
// contiguous run, so that a row costs a few words instead of a block.
struct Row {
  int32_t table = 0;  // the table's block
  int32_t first = 0;  // its first cell: rows' cells are one run in the cell array, in order
  int32_t start = 0, end = 0;
  bool operator==(const Row&) const = default;
};

// A table cell as the document keeps it: its one line is its text's extent, and its inline
// list is held as a block's is.
struct Cell {
  int32_t start = 0, end = 0;  // the text, trimmed; end == start when empty
  uint32_t rev = 0;
  uint32_t count : 28 = 0;  // nodes in the list; a longer one is kept as plain text
  uint32_t ok : 1 = 0;      // the list is parsed
  uint32_t healed : 1 = 0;
  uint32_t plain : 1 = 0;
  uint32_t labels : 1 = 0;  // the parse looked labels up: a change of definitions drops it
  NodeArray nodes;
  Bytes bytes;
  std::span<const Inline> list() const { return {nodes.get(), count}; }
  void drop() {
    nodes.reset();
    bytes.reset();
    count = ok = healed = plain = labels = 0;
  }
};
static_assert(sizeof(Cell) == 32);

// The inline list of a block that a re-parse removed, kept so that the same block re-created
// unchanged at the same place takes it back with its revision.
struct OldInline {
  int64_t at = -1;  // source offset of the block's first line; -1 once taken or unusable
  bool cell = false;
  uint32_t rev = 0;
  std::string text;
  std::vector<Seg> segs;
  InlineList inl;
  Bytes bytes;
  std::vector<std::string> labels;
  bool healed = false;
};
// Where an append may go on parsing: the block parser's state after the last complete line of
// the last run, before that run parsed the incomplete line after it and closed what was open.
// Closing changes the open blocks (and a paragraph's lines and the definitions in it), so they
// are kept as they were; the closed blocks before them are final and stay in the array.
struct Resume {
  int64_t at = -1;          // line start to go on from; -1 when there is no such point
  int64_t lineNumber = 0;
  int64_t tip = 0, lastMatched = 0;
  int64_t restart = 0, restartAt = 1;
  size_t blocks = 0, segs = 0, defs = 0, rows = 0, cells = 0;
  std::vector<std::pair<int64_t, Block>> open;         // the open blocks, root first
  std::vector<std::pair<int64_t, BlockState>> last;   // the deepest open block's closed last child
  std::vector<std::pair<int32_t, Seg>> lines;         // lines the closing may shorten
  std::vector<int64_t> memo;  // blocks whose ends-blank memo the closing set
};
}  // namespace detail

namespace detail {
// The document's blocks (and its rows and cells) in chunks of a fixed count: growing never moves
// a block or asks for more than one chunk at a time, and chunks a parse frees are heap memory
// that the next one takes again, where one large array was fresh pages touched block by block
// (their faults were most of a long parse's time). The first chunk grows as a small array does,
// so that a short text keeps a short array; past it, the room unused is less than a chunk.
template <class T>
class ChunkArray {
 public:
  static constexpr size_t kShift = 8, kChunk = size_t{1} << kShift;

  ChunkArray() = default;
  ChunkArray(const ChunkArray&) = delete;
  ChunkArray& operator=(const ChunkArray&) = delete;
  ~ChunkArray() { resize(0); }

  size_t size() const { return n; }
  size_t capacity() const { return chunks.empty() ? 0 : first + (chunks.size() - 1) * kChunk; }
  T& operator[](size_t i) { return *slot(i); }
  const T& operator[](size_t i) const { return *slot(i); }
  T& back() { return *slot(n - 1); }
  const T& back() const { return *slot(n - 1); }
  template <class... A>
  T& emplace_back(A&&... a) {
    if (n == capacity()) grow();
    T* b = ::new (static_cast<void*>(raw(n))) T(std::forward<A>(a)...);
    n++;
    return *b;
  }
  void push_back(T&& b) { emplace_back(std::move(b)); }
  void push_back(const T& b) { emplace_back(b); }
  void pop_back() { slot(--n)->~T(); }
  bool empty() const { return n == 0; }
  // Destroys the blocks from k on, or adds empty ones up to k; chunks stay for later blocks.
  void resize(size_t k) {
    while (n > k) slot(--n)->~T();
    while (n < k) emplace_back();
  }
  void clear() { resize(0); }
  // Moves the blocks from k on to the end of to, each left destroyed as it goes: one pass over
  // them instead of a move and a destruction.
  void moveTail(size_t k, ChunkArray& to) {
    for (size_t j = k; j < n; j++) {
      to.emplace_back(std::move(*slot(j)));
      slot(j)->~T();
    }
    n = std::min(n, k);
  }
  // Moves block i of from to the end; from's block i is destroyed at once, and from is then
  // cut back with forget.
  T& moveFrom(ChunkArray& from, size_t i) {
    T& b = emplace_back(std::move(*from.slot(i)));
    from.slot(i)->~T();
    return b;
  }
  // Cuts the array back to k, its blocks from k on already destroyed by moveFrom.
  void forget(size_t k) { n = std::min(n, k); }

  template <class B, class D>
  class iter {
   public:
    B& operator*() const { return (*d)[i]; }
    iter& operator++() {
      i++;
      return *this;
    }
    bool operator!=(const iter& o) const { return i != o.i; }
    D* d;
    size_t i;
  };
  iter<T, ChunkArray> begin() { return {this, 0}; }
  iter<T, ChunkArray> end() { return {this, n}; }
  iter<const T, const ChunkArray> begin() const { return {this, 0}; }
  iter<const T, const ChunkArray> end() const { return {this, n}; }

 private:
  struct alignas(T) Slot {
    unsigned char bytes[sizeof(T)];
  };
  Slot* raw(size_t i) const { return &chunks[i >> kShift][i & (kChunk - 1)]; }
  T* slot(size_t i) const { return std::launder(reinterpret_cast<T*>(raw(i))); }
  void grow() {
    if (chunks.size() == 1 && first < kChunk) {
      // The first chunk grows as an array does, moving its elements.
      const size_t room = std::min(kChunk, std::max<size_t>(8, first * 2));
      auto c = std::make_unique_for_overwrite<Slot[]>(room);
      for (size_t i = 0; i < n; i++) {
        ::new (static_cast<void*>(&c[i])) T(std::move(*slot(i)));
        slot(i)->~T();
      }
      chunks[0] = std::move(c);
      first = room;
      return;
    }
    if (chunks.empty()) first = 8;
    chunks.push_back(std::make_unique_for_overwrite<Slot[]>(chunks.empty() ? first : kChunk));
  }

  std::vector<std::unique_ptr<Slot[]>> chunks;
  size_t first = 0;  // the first chunk's room, kChunk once there is a second
  size_t n = 0;
};
using BlockArray = ChunkArray<Block>;
}  // namespace detail

class Document {
 public:
  static std::unique_ptr<Document> New(Extensions ext);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::string_view Source() const { return src; }
  std::string_view String() const { return src; }
  parser::Extensions Extensions() const { return ext; }
  int64_t Len() const { return static_cast<int64_t>(blocks.size()); }
  // Block i; valid until the document next changes.
  const parser::Block& Block(int64_t i) const { return blocks[static_cast<size_t>(i)]; }

  // The direct children of block i in order: for (int64_t c : doc.Children(i)).
  class ChildRange {
   public:
    class iterator {
     public:
      int64_t operator*() const { return j; }
      iterator& operator++() {
        j = d->blocks[static_cast<size_t>(j)].Next;
        return *this;
      }
      bool operator!=(const iterator& o) const { return j < o.j; }
      const Document* d;
      int64_t j;
    };
    iterator begin() const { return {d, first}; }
    iterator end() const { return {d, last}; }
    const Document* d;
    int64_t first, last;
  };
  ChildRange Children(int64_t i) const { return {this, i + 1, blocks[static_cast<size_t>(i)].Next}; }

  // The rows of table t in order: for (const TableRow& r : doc.Rows(t)).
  class RowRange {
   public:
    class iterator {
     public:
      TableRow operator*() const { return d->row(k); }
      iterator& operator++() {
        k++;
        return *this;
      }
      bool operator!=(const iterator& o) const { return k != o.k; }
      const Document* d;
      size_t k;
    };
    iterator begin() const { return {d, first}; }
    iterator end() const { return {d, last}; }
    size_t size() const { return last - first; }
    const Document* d;
    size_t first, last;
  };
  RowRange Rows(int64_t t) const;
  // The row that table cell c belongs to.
  TableRow RowOf(int64_t c) const;
  // Table cell c; HasCell says whether c is one of this document's.
  TableCell Cell(int64_t c) const;
  bool HasCell(int64_t c) const;

  // The block of the first footnote definition of the label, compared after normalisation.
  std::optional<int64_t> Footnote(std::string_view label) const;

  bool Streaming() const { return streaming; }
  void SetStreaming(bool on);
  void Set(std::string_view text);
  void Append(std::string_view text);
  void Edit(int64_t start, int64_t end, std::string_view text);

  // The block's or cell's content lines, each followed by "\n", pad spaces in front.
  std::string Lines(int64_t i) const;
  int64_t LineCount(int64_t i) const;
  // Line k of block i with its pad spaces in front, and the source offset of its start.
  std::pair<std::string, int64_t> Line(int64_t i, int64_t k) const;
  // The block's or cell's inline nodes, parsed on first request; empty for blocks without inline
  // content.
  // Valid until the document next changes.
  std::span<const Inline> Inlines(int64_t i);
  // The document as an HTML fragment.
  std::string HTML();

 private:
  friend class detail::BlockParser;
  friend class detail::InlineParser;
  friend struct detail::DocAccess;
  explicit Document(parser::Extensions ext);

  // Definitions a re-parse removed: link labels with their reference, "^label" for footnotes.
  using Removed = std::unordered_map<std::string, LinkRef>;

  void reset();
  void reparse();
  bool wholeParse() const;
  void reserve(std::string_view added);
  void trimLines();
  // Incremental re-parsing (document.cpp, incremental section).
  void parseTail();
  void edit(int64_t start, int64_t end, std::string_view text);
  void saveInlines(int64_t k, int64_t end);
  Removed truncate(int64_t k, int64_t at, detail::BlockArray* keep = nullptr);
  void refsChanged(const Removed& removed, int64_t k, int64_t at);
  bool parseShown(const std::function<bool(int64_t)>& stop, bool resumed = false);
  int64_t displayCut() const;
  int64_t heldTableRow(int64_t c) const;
  void unheal();
  std::pair<int64_t, int64_t> restartOf(int64_t i) const;
  bool takeBack(int64_t i);
  void saveInline(size_t i);
  void plainInlines(parser::Block& b, std::string_view text);
  bool resumeTail();
  TableRow row(size_t k) const;
  size_t rowOfCell(int64_t c) const;  // the index of the last row whose first cell is at most c
  detail::Cell& cell(int64_t id) { return cells[static_cast<size_t>(id - CellIds)]; }
  const detail::Cell& cell(int64_t id) const { return cells[static_cast<size_t>(id - CellIds)]; }
  std::span<const Inline> cellInlines(int64_t id);
  void saveCellInline(size_t k);
  bool takeBackCell(int64_t id);

  std::string src;
  parser::Extensions ext = 0;
  detail::BlockArray blocks;
  std::vector<Seg> segs;
  detail::ChunkArray<detail::Row> rows;
  detail::ChunkArray<detail::Cell> cells;
  std::string cellText;  // a cell's content with its escaped bars resolved, last asked for
  std::unordered_map<std::string, LinkRef> refs;  // first definition of each label
  std::vector<Definition> defs;                   // every definition in source order
  std::unordered_map<std::string, int64_t> notes; // footnote label to block
  int64_t restart = 0;
  int64_t restartAt = 1;
  bool streaming = false;
  int64_t tail = -1;  // the streaming tail: a block, or a cell id
  int64_t cut = 0;
  int64_t healedAt = -1;
  std::vector<detail::OldInline> oldInl;
  std::unordered_map<int64_t, size_t> oldAt;  // oldInl by `at`, the first entry of each
  uint32_t revs = 0;
  detail::Pieces pieces;
  detail::Resume resume;
  std::vector<int64_t> marks;  // scratch of the last source map
};

// The text of a list of inline nodes: texts, code, HTML and math as written, a space for each
// break, "[^label]" for a footnote reference.
std::string PlainText(std::span<const Inline> list);

// The normalised form of a link or footnote label: blanks collapsed and trimmed, case folded.
std::string NormalizeLabel(std::string_view label);

// The reference at the start of s ("&amp;", "&#35;"): its length and decoded text, or 0.
std::pair<int64_t, std::string> Entity(std::string_view s);

}  // namespace vexo::ui::markdown::parser

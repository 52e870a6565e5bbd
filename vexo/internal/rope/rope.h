// An immutable, height-balanced tree of UTF-8 leaves with byte, rune, UTF-16 unit and newline
// counts per subtree. Every edit builds a new root that shares the untouched subtrees, so a
// root is a snapshot of the text. Positions are byte offsets unless a name says otherwise;
// lines end at "\n" alone. Arguments are clamped, never reported.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::rope {

// Leaves made by Build hold at least this many bytes (except the last) and at most three
// more; Join merges two leaves that together hold no more.
inline constexpr int64_t kLeafBytes = 4096;

struct Summary {
  int64_t Bytes = 0;
  int64_t Runes = 0;  // code points; an invalid byte is one
  int64_t Units = 0;  // UTF-16 code units; an invalid byte is one
  int64_t Lines = 0;  // "\n" bytes: a text has Lines + 1 lines

  Summary& operator+=(const Summary& o) {
    Bytes += o.Bytes;
    Runes += o.Runes;
    Units += o.Units;
    Lines += o.Lines;
    return *this;
  }
  friend Summary operator+(Summary a, const Summary& b) { return a += b; }
  friend Summary operator-(Summary a, const Summary& b) {
    a.Bytes -= b.Bytes;
    a.Runes -= b.Runes;
    a.Units -= b.Units;
    a.Lines -= b.Lines;
    return a;
  }
  friend bool operator==(const Summary&, const Summary&) = default;
};

// Leaves count the "\n" bytes up to the end of each block of this many bytes, so that a line
// lookup reads one block of the leaf instead of scanning it.
inline constexpr int64_t kLineBlockBytes = 128;
inline constexpr int64_t kLineBlocks = (kLeafBytes + 3 + kLineBlockBytes - 1) / kLineBlockBytes;

struct Node;
// The empty rope is the null root.
using NodePtr = std::shared_ptr<const Node>;

// A leaf (no children, non-empty text, height 1) or a branch (both children, no text).
// Never changed after construction. A branch holds its left child's summary as well, next to
// the child pointers, so that a descent reads one node per level instead of two, and its
// children's height difference, so that copying the path of an edit never reads the child
// that it keeps. A leaf is an OwnLeaf or a SharedLeaf.
struct Node {
  // What a descent and a path copy read comes first, in as few cache lines as it fits.
  Summary leftSum;  // zero in a leaf
  NodePtr left;
  NodePtr right;
  Summary sum;
  int32_t height = 0;
  int32_t tilt = 0;  // right height − left height; zero in a leaf
  // In a leaf: its sum.Bytes bytes, which the leaf keeps alive.
  const char* bytes = nullptr;
  bool shared = false;  // a SharedLeaf

  bool Leaf() const { return left == nullptr; }
  std::string_view Text() const { return {bytes, static_cast<size_t>(sum.Bytes)}; }
};

// A leaf with bytes of its own, made by an edit: it counts its "\n" bytes by block, so that a
// line lookup reads one block of it.
struct OwnLeaf : Node {
  std::string own;
  // The "\n" bytes up to the end of block b (the first b + 1 blocks) at [b].
  std::array<uint16_t, kLineBlocks> lineBlocks{};
};

// Text as it was built: one immutable run of bytes that many leaves point into, with its "\n"
// bytes counted per block, so that an edit of a leaf cuts it into leaves that point into the
// run as well instead of copying it. A run pins its bytes while any leaf points into it.
struct Block {
  std::string bytes;
  // The "\n" bytes among the first i × kLineBlockBytes bytes at [i].
  std::vector<uint32_t> lines;
  // When every byte 0x80–0xBF ends a valid sequence and none is four bytes long, the runes
  // (and units) of a piece that starts and ends at rune starts are its bytes less those: then
  // the bytes 0x80–0xBF among the first i × kLineBlockBytes bytes at [i], else empty.
  std::vector<uint32_t> tails;
};

struct SharedLeaf : Node {
  std::shared_ptr<const Block> block;
  // The block's counts before the leaf's first byte and (bytes 0x80–0xBF) before its end, and
  // the runes that those counts miss at either end where a cut split a sequence: a cut of the
  // leaf then reads the block only where it cuts. The bytes 0x80–0xBF only when the block has
  // their counts.
  uint32_t linesAt = 0;
  uint32_t tailsAt = 0;
  uint32_t tailsEnd = 0;
  uint8_t headExtra = 0;
  uint8_t tailExtra = 0;
};

// Writes one piece; answers the number of bytes written.
using Writer = std::function<base::Result<int64_t>(std::string_view)>;

struct WriteResult {
  int64_t Written = 0;
  base::Result<> Err;
};

// A writer that took fewer bytes than offered without an error.
inline const base::Error& ErrShortWrite = base::NewSentinel("rope: short write");

Summary Summarize(std::string_view s);
inline Summary Sum(const NodePtr& n) { return n ? n->sum : Summary{}; }
inline int32_t Height(const NodePtr& n) { return n ? n->height : 0; }

NodePtr Join(const NodePtr& a, const NodePtr& b);
NodePtr Build(std::string_view s);
// Build, keeping s as the bytes that the leaves point into instead of copying them.
NodePtr Adopt(std::string&& s);
// The "\n" bytes among a leaf's first `at` bytes.
int64_t LeafLinesBefore(const Node& leaf, int64_t at);
// The bytes before and from the offset. The offset is not moved to a rune boundary.
std::pair<NodePtr, NodePtr> Split(const NodePtr& n, int64_t at);
// With end < start nothing is removed and s is inserted at start.
NodePtr ReplaceBytes(const NodePtr& n, int64_t start, int64_t end, std::string_view s);
// One byte range of the old text and what replaces it.
struct Splice {
  int64_t Start = 0;
  int64_t End = 0;
  std::string_view Text;
};
// Several replacements at once, sorted by Start, apart (an insertion may touch the range
// before it) and within the text: each leaf they touch is copied once, untouched subtrees are
// kept, so that thousands of carets cost the leaves they share instead of a path each. With
// room for two per edit, lines gets the old text's LinesBefore of each edit's Start and End;
// removed, when given, has the bytes the edits replace appended, as ReadMany would.
NodePtr ReplaceMany(const NodePtr& n, std::span<const Splice> edits, std::span<int64_t> lines = {},
                    std::string* removed = nullptr);
// A rune range, put in order and clamped.
NodePtr Replace(const NodePtr& n, int64_t start, int64_t end, std::string_view s);

int64_t ByteOfRune(const NodePtr& n, int64_t rune);
// A unit inside a surrogate pair gives the rune that the pair encodes.
int64_t RuneOfUnit(const NodePtr& n, int64_t unit);
// A unit inside a surrogate pair gives the start of that code point.
int64_t ByteOfUnit(const NodePtr& n, int64_t unit);
// The summary of the first `at` bytes.
Summary Prefix(const NodePtr& n, int64_t at);
// The "\n" bytes among the first `at` bytes (Prefix(n, at).Lines): the index of the line that
// holds byte `at`. Reads the leaf's line counts, never decodes it.
int64_t LinesBefore(const NodePtr& n, int64_t at);
// LinesBefore of every offset of a sorted list into out (as long), each node read once.
void LinesBeforeMany(const NodePtr& n, std::span<const int64_t> at, std::span<int64_t> out);
// The offset after the line-th "\n"; 0 for line ≤ 0 and Bytes past the last line.
int64_t LineStart(const NodePtr& n, int64_t line);

// Appends [start, end) to out; 0 ≤ start ≤ end ≤ Bytes is the caller's to ensure.
void Read(const NodePtr& n, int64_t start, int64_t end, std::string& out);
// Appends the bytes of every range in turn; the ranges are sorted, apart (one may touch the
// next) and within the text, as a Splice list's are. Each node is read once, so that the
// ranges of thousands of carets cost one walk instead of a descent each.
void ReadMany(const NodePtr& n, std::span<const Splice> ranges, std::string& out);
// Calls fn with the leaf pieces covering [start, end) in order until it answers false.
// start ≤ end is the caller's to ensure.
void Chunks(const NodePtr& n, int64_t start, int64_t end,
            const std::function<bool(std::string_view)>& fn);
// Writes the whole text piece by piece; the first error stops it.
WriteResult WriteTo(const NodePtr& n, const Writer& w);

// The bytes that the ropes keep alive together: their nodes, the text of their own leaves, and
// each block that a leaf points into, once and whole, however little of it the leaves show.
// Walks every node.
int64_t HeldBytes(std::span<const NodePtr> roots);

}  // namespace vexo::rope

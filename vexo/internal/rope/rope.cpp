#include "vexo/internal/rope/rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vexo/base/sanitizers.h"
#include "vexo/base/utf8.h"

namespace vexo::rope {

namespace {

Summary summarizeRunes(std::string_view s);
size_t leafEnd(std::string_view s, size_t start);
bool continuation(unsigned char c);

// The bytes of the rune at p (left > 0 bytes on), as base::DecodeRune reads it: an invalid or
// truncated sequence is one byte. Counting calls it for every rune past ASCII, and a call of
// the decoder cost more than the counting around it.
inline int runeSize(const unsigned char* p, size_t left) {
  unsigned c0 = p[0];
  auto tail = [](unsigned c) { return (c & 0xC0) == 0x80; };
  if (c0 < 0xC2) return 1;
  if (c0 <= 0xDF) return left >= 2 && tail(p[1]) ? 2 : 1;
  if (c0 <= 0xEF) {
    unsigned lo = c0 == 0xE0 ? 0xA0 : 0x80, hi = c0 == 0xED ? 0x9F : 0xBF;
    return left >= 3 && p[1] >= lo && p[1] <= hi && tail(p[2]) ? 3 : 1;
  }
  if (c0 <= 0xF4) {
    unsigned lo = c0 == 0xF0 ? 0x90 : 0x80, hi = c0 == 0xF4 ? 0x8F : 0xBF;
    return left >= 4 && p[1] >= lo && p[1] <= hi && tail(p[2]) && tail(p[3]) ? 4 : 1;
  }
  return 1;
}

// The "\n" bytes of the 64 bytes at p, one bit each.
uint64_t newlineMask(const char* p) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  uint64_t m = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl)))) << (16 * i);
  }
  return m;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= uint64_t(p[i] == '\n') << i;
  return m;
#endif
}

// The bytes 0x80–0xBF of the 64 bytes at p, one bit each: as signed bytes, those below −64.
uint64_t tailMask(const char* p) {
#if defined(__SSE2__)
  const __m128i edge = _mm_set1_epi8(-64);
  uint64_t m = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    m |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(v, edge)))) << (16 * i);
  }
  return m;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i) m |= uint64_t((static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) << i;
  return m;
#endif
}

// Without a population-count instruction in the baseline x86-64 set, std::popcount is a
// library call; this is a few shifts.
int bits(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

constexpr size_t kBlock = static_cast<size_t>(kLineBlockBytes);

#if defined(__SSE2__)
// The bytes of the kBlock (128) bytes at p whose lane `match` sets to all ones. Each match
// subtracts -1 from its lane; eight loads cannot overflow a byte.
template <class Match>
int64_t countInBlock(const char* p, Match match) {
  __m128i acc = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    acc = _mm_sub_epi8(acc, match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i))));
  }
  __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// The "\n" bytes of the kBlock (128) bytes at p.
int64_t blockNewlines(const char* p) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  return countInBlock(p, [nl](__m128i v) { return _mm_cmpeq_epi8(v, nl); });
#else
  return bits(newlineMask(p)) + bits(newlineMask(p + 64));
#endif
}

// The bytes 0x80–0xBF of the kBlock (128) bytes at p: as signed bytes, those below −64.
int64_t blockTails(const char* p) {
#if defined(__SSE2__)
  const __m128i edge = _mm_set1_epi8(-64);
  return countInBlock(p, [edge](__m128i v) { return _mm_cmplt_epi8(v, edge); });
#else
  int64_t count = 0;
  for (size_t i = 0; i < kBlock; ++i) count += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  return count;
#endif
}

// Lines are short: one search per "\n" costs more than a block scan that counts them.
int64_t countNewlines(std::string_view s) {
  int64_t count = 0;
  size_t i = 0, n = s.size();
  for (; i + kBlock <= n; i += kBlock) count += blockNewlines(s.data() + i);
  for (; i < n; ++i) count += s[i] == '\n';
  return count;
}

// The bytes that `mask` marks among s's first len bytes. Lookups land anywhere in a block, so
// the part block is counted by 64-byte masks cut at len, reading on into s where it has the
// bytes.
template <uint64_t (*Mask)(const char*)>
int64_t countBefore(std::string_view s, size_t len) {
  int64_t count = 0;
  size_t i = 0;
  for (; i + 64 <= len; i += 64) count += bits(Mask(s.data() + i));
  if (i == len) return count;
  if (i + 64 <= s.size()) return count + bits(Mask(s.data() + i) & ((uint64_t{1} << (len - i)) - 1));
  char last[64] = {};
  std::memcpy(last, s.data() + i, len - i);
  return count + bits(Mask(last) & ((uint64_t{1} << (len - i)) - 1));
}

int64_t newlinesBefore(std::string_view s, size_t len) { return countBefore<newlineMask>(s, len); }

// The offset just past the k-th "\n" of s (k ≥ 1); s's length when it holds fewer.
size_t afterNewline(std::string_view s, int64_t k) {
  size_t i = 0, n = s.size();
  for (; i + 64 <= n; i += 64) {
    uint64_t m = newlineMask(s.data() + i);
    if (m == 0) continue;
    int c = bits(m);
    if (c >= k) {
      for (; k > 1; --k) m &= m - 1;
      return i + static_cast<size_t>(std::countr_zero(m)) + 1;
    }
    k -= c;
  }
  for (; i < n; ++i) {
    if (s[i] == '\n' && --k == 0) return i + 1;
  }
  return n;
}

// Nodes come from a cache per thread of the nodes of their kind that the thread freed: an edit
// frees the path that it replaced and makes as many nodes again, and the general heap spent
// more instructions on those than the edit itself did. A thread keeps at most kCachedNodes of
// each kind. The sanitizers see every node come from the heap, and Windows has no cache: its
// heap serves small blocks from lists of their own, and its thread-local storage costs a call.
#if defined(_WIN32)
constexpr bool kNodeCache = false;
#else
constexpr bool kNodeCache = !base::AddressSanitized && !base::ThreadSanitized;
#endif
constexpr uint32_t kCachedNodes = 512;

template <size_t Size>
struct nodeCache {
  struct freed {
    freed* next;
  };
  static inline thread_local freed* head = nullptr;
  static inline thread_local uint32_t count = 0;
  // Set when the thread's cache was emptied at its exit: what it frees later goes to the heap.
  static inline thread_local bool closed = false;

  struct closer {
    ~closer() {
      closed = true;
      while (freed* f = head) {
        head = f->next;
        ::operator delete(f, Size);
      }
      count = 0;
    }
  };

  static void* take() {
    freed* f = head;
    if (f == nullptr) return ::operator new(Size);
    head = f->next;
    --count;
    return f;
  }
  static void give(void* p) {
    if (count >= kCachedNodes || closed) {
      ::operator delete(p, Size);
      return;
    }
    if (head == nullptr) {
      // Registers the emptying at the thread's exit, once.
      static thread_local closer c;
      (void)c;
    }
    auto* f = static_cast<freed*>(p);
    f->next = head;
    head = f;
    ++count;
  }
};

template <class T>
struct nodeAlloc {
  using value_type = T;
  nodeAlloc() = default;
  template <class U>
  nodeAlloc(const nodeAlloc<U>&) {}
  T* allocate(size_t n) {
    if constexpr (kNodeCache) {
      if (n == 1) return static_cast<T*>(nodeCache<sizeof(T)>::take());
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if constexpr (kNodeCache) {
      if (n == 1) return nodeCache<sizeof(T)>::give(p);
    }
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const nodeAlloc&, const nodeAlloc&) { return true; }
};

template <class T, class... Args>
std::shared_ptr<T> makeNode(Args&&... args) {
  return std::allocate_shared<T>(nodeAlloc<T>(), std::forward<Args>(args)...);
}

// Pieces of a shared leaf up to this size are copied into a leaf of their own: a long run of
// tiny leaves would cost more to walk than the copies, and pin whole blocks.
constexpr size_t kCopyBytes = 256;
// A shared leaf up to this size, what is left of one after edits, is copied whole by the next
// edit, as a leaf of its own is: edits in one place then grow one leaf instead of cutting
// the text into ever more of them.
constexpr int64_t kOwnBytes = 1024;
// Build copies a text into blocks of this many leaves (about 64 KiB), so that a leaf pins at
// most that much, and so that a block comes from the heap that freed blocks went back to
// rather than from fresh pages of the system.
constexpr size_t kBlockLeaves = 16;

const OwnLeaf* asOwn(const Node* n) {
  return n != nullptr && !n->shared ? static_cast<const OwnLeaf*>(n) : nullptr;
}

// The "\n" bytes among a block's first x bytes: the count of the blocks before, then the rest
// of its line block.
int64_t blockLinesBefore(const Block& b, size_t x) {
  size_t i = x / kBlock;
  return b.lines[i] + newlinesBefore(std::string_view(b.bytes).substr(i * kBlock), x - i * kBlock);
}

size_t offsetIn(const SharedLeaf& n) { return static_cast<size_t>(n.bytes - n.block->bytes.data()); }

// The bytes 0x80–0xBF among a block's first x bytes, from its counts.
int64_t blockTailsBefore(const Block& b, size_t x) {
  size_t i = x / kBlock;
  return b.tails[i] + countBefore<tailMask>(std::string_view(b.bytes).substr(i * kBlock), x - i * kBlock);
}

// A block's counts before byte x (its bytes 0x80–0xBF when it counts them) and the runes that
// they miss at x: those of a piece that starts at x, whose bytes 0x80–0xBF there are runes of
// their own, or of one that ends at x, where the bytes of the sequence that x cuts are. In a
// block that counts its bytes 0x80–0xBF every sequence is valid and at most three bytes long.
struct blockEdge {
  uint32_t lines = 0;
  uint32_t tails = 0;
  uint8_t extra = 0;
};

blockEdge edgeAt(const Block& b, size_t x, bool start) {
  blockEdge e;
  e.lines = static_cast<uint32_t>(blockLinesBefore(b, x));
  if (b.tails.empty()) return e;
  e.tails = static_cast<uint32_t>(blockTailsBefore(b, x));
  auto cont = [&](size_t i) { return i < b.bytes.size() && continuation(static_cast<unsigned char>(b.bytes[i])); };
  if (start) {
    while (cont(x + e.extra)) ++e.extra;
  } else if (cont(x)) {
    size_t lead = x - 1;
    while (cont(lead)) --lead;
    e.extra = static_cast<uint8_t>(x - lead - 1);
  }
  return e;
}

// The runes (and units) of bytes x … y of a block that counts its bytes 0x80–0xBF.
int64_t runesBetween(size_t x, size_t y, const blockEdge& from, const blockEdge& to) {
  auto len = static_cast<int64_t>(y - x);
  // Nothing but bytes 0x80–0xBF: each a rune, and no sequence that the end cuts.
  if (from.extra >= len) return len;
  return len - (int64_t{to.tails} - from.tails) + from.extra + to.extra;
}

blockEdge startOf(const SharedLeaf& n) { return {n.linesAt, n.tailsAt, n.headExtra}; }

blockEdge endOf(const SharedLeaf& n) {
  return {static_cast<uint32_t>(n.linesAt + n.sum.Lines), n.tailsEnd, n.tailExtra};
}

std::shared_ptr<Block> makeBlock(std::string bytes) {
  auto b = std::make_shared<Block>();
  b->bytes = std::move(bytes);
  size_t blocks = b->bytes.size() / kBlock;
  b->lines.resize(blocks + 1);
  uint32_t count = 0;
  for (size_t i = 0; i < blocks; ++i) {
    count += static_cast<uint32_t>(blockNewlines(b->bytes.data() + i * kBlock));
    b->lines[i + 1] = count;
  }
  return b;
}

// Sets a block's counts of bytes 0x80–0xBF when decoding found as many runes as it has
// bytes of other kinds (each byte 0x80–0xBF then ends a valid sequence) and no four-byte one.
void countTails(Block& b, int64_t runes, int64_t units) {
  if (runes != units) return;
  size_t blocks = b.bytes.size() / kBlock;
  std::vector<uint32_t> tails(blocks + 1);
  uint32_t count = 0;
  for (size_t i = 0; i < blocks; ++i) {
    count += static_cast<uint32_t>(blockTails(b.bytes.data() + i * kBlock));
    tails[i + 1] = count;
  }
  for (size_t j = blocks * kBlock; j < b.bytes.size(); ++j) count += continuation(static_cast<unsigned char>(b.bytes[j]));
  if (static_cast<int64_t>(b.bytes.size()) - count == runes) b.tails = std::move(tails);
}

// The offset just past the k-th "\n" of a leaf (1 ≤ k ≤ its lines): the block counts name
// the block that holds it, and only that block is read.
size_t leafLineStart(const Node& n, int64_t k) {
  if (n.shared) {
    const auto& sl = static_cast<const SharedLeaf&>(n);
    const Block& b = *sl.block;
    size_t off = offsetIn(sl);
    int64_t target = sl.linesAt + k;
    auto j = static_cast<size_t>(std::lower_bound(b.lines.begin(), b.lines.end(), target) - b.lines.begin()) - 1;
    size_t from = j * kBlock;
    return from + afterNewline(std::string_view(b.bytes).substr(from), target - b.lines[j]) - off;
  }
  const auto& nl = static_cast<const OwnLeaf&>(n).lineBlocks;
  auto b = static_cast<size_t>(std::lower_bound(nl.begin(), nl.end(), k) - nl.begin());
  std::string_view s = n.Text();
  if (b == nl.size()) {
    size_t from = nl.size() * kBlock;
    return from + afterNewline(s.substr(from), k - nl.back());
  }
  size_t from = b * kBlock;
  int64_t before = b == 0 ? 0 : nl[b - 1];
  return from + afterNewline(s.substr(from, kBlock), k - before);
}

// Counts a leaf's "\n" bytes per block from block `from` on, the blocks before it being
// those of `same`, a leaf with the same bytes there. A leaf longer than the blocks reach (none
// that this file makes) is scanned past them at a lookup.
void indexLines(OwnLeaf& n, const OwnLeaf* same = nullptr, size_t from = 0) {
  auto& nl = n.lineBlocks;
  std::string_view s = n.own;
  if (same == nullptr) from = 0;
  if (from > 0) std::copy_n(same->lineBlocks.begin(), from, nl.begin());
  size_t i = from * kBlock;
  int64_t count = from > 0 ? nl[from - 1] : 0;
  for (size_t b = from; b < nl.size(); ++b, i += kBlock) {
    if (i + kBlock <= s.size()) {
      count += blockNewlines(s.data() + i);
    } else {
      for (size_t j = i; j < s.size(); ++j) count += s[j] == '\n';
      std::fill(nl.begin() + std::ptrdiff_t(b), nl.end(), static_cast<uint16_t>(count));
      return;
    }
    nl[b] = static_cast<uint16_t>(count);
  }
}

// The blocks that lie wholly before byte `at`.
size_t blocksBefore(int64_t at) { return static_cast<size_t>(at / kLineBlockBytes); }

// The "\n" bytes among a leaf's first `at` bytes: the count of the blocks wholly before it,
// then the rest of its block.
int64_t leafLinesBefore(const Node& n, int64_t at) {
  if (n.shared) {
    const auto& sl = static_cast<const SharedLeaf&>(n);
    size_t off = offsetIn(sl);
    return blockLinesBefore(*sl.block, off + static_cast<size_t>(at)) - sl.linesAt;
  }
  const auto& nl = static_cast<const OwnLeaf&>(n).lineBlocks;
  size_t b = std::min(blocksBefore(at), nl.size());
  int64_t before = b == 0 ? 0 : nl[b - 1];
  std::string_view rest = n.Text().substr(b * kBlock);
  return before + newlinesBefore(rest, static_cast<size_t>(at) - b * kBlock);
}

std::shared_ptr<OwnLeaf> ownLeaf(std::string s) {
  auto n = makeNode<OwnLeaf>();
  n->own = std::move(s);
  n->bytes = n->own.data();
  n->height = 1;
  return n;
}

NodePtr leaf(std::string s) {
  if (s.empty()) return nullptr;
  auto n = ownLeaf(std::move(s));
  indexLines(*n);
  // The blocks have counted the lines already.
  std::string_view t = n->own;
  size_t counted = std::min(t.size(), n->lineBlocks.size() * kBlock);
  n->sum = summarizeRunes(t);
  n->sum.Lines = n->lineBlocks.back() + countNewlines(t.substr(counted));
  return n;
}

NodePtr leaf(std::string_view s) { return leaf(std::string(s)); }

// A leaf whose summary is already known; s is not empty.
NodePtr leafWithSum(std::string s, const Summary& sum, const Node* same = nullptr,
                    size_t from = 0) {
  auto n = ownLeaf(std::move(s));
  n->sum = sum;
  indexLines(*n, asOwn(same), from);
  return n;
}

// Bytes off … off + len of a block as a leaf, between the block's edges `from` and `to` there,
// its runes and units counted unless `runes` holds them or the block's counts tell them.
NodePtr sharedLeaf(const std::shared_ptr<const Block>& b, size_t off, size_t len, const blockEdge& from,
                   const blockEdge& to, const Summary* runes = nullptr) {
  auto n = makeNode<SharedLeaf>();
  n->block = b;
  n->bytes = b->bytes.data() + off;
  n->shared = true;
  n->height = 1;
  if (runes != nullptr) {
    n->sum = *runes;
  } else if (!b->tails.empty()) {
    n->sum.Runes = n->sum.Units = runesBetween(off, off + len, from, to);
  } else {
    n->sum = summarizeRunes(std::string_view(n->bytes, len));
  }
  n->sum.Bytes = static_cast<int64_t>(len);
  n->sum.Lines = int64_t{to.lines} - from.lines;
  n->linesAt = from.lines;
  n->tailsAt = from.tails;
  n->tailsEnd = to.tails;
  n->headExtra = from.extra;
  n->tailExtra = to.extra;
  return n;
}

// Bytes from … to of a shared leaf: pointing into its block, or copied when short. `runes`
// holds their runes and units when the caller knows them. The block is read only at the cuts.
NodePtr piece(const Node& n, size_t from, size_t to, const Summary* runes = nullptr) {
  if (from == to) return nullptr;
  if (to - from <= kCopyBytes) return leaf(n.Text().substr(from, to - from));
  const auto& sl = static_cast<const SharedLeaf&>(n);
  // A leaf whose runes are all single bytes has no other kind in any piece of it.
  Summary known;
  size_t off = offsetIn(sl);
  if (runes == nullptr && n.sum.Runes == n.sum.Bytes) {
    known.Runes = known.Units = static_cast<int64_t>(to - from);
    runes = &known;
  }
  const Block& b = *sl.block;
  blockEdge head = from == 0 ? startOf(sl) : edgeAt(b, off + from, true);
  blockEdge tail = to == n.Text().size() ? endOf(sl) : edgeAt(b, off + to, false);
  return sharedLeaf(sl.block, off + from, to - from, head, tail, runes);
}

// The runes and units of bytes 0 … a and b … end of a leaf that is not all single-byte runes,
// in a block without counts of its bytes 0x80–0xBF, when a and b begin runes: the shorter side
// is counted and the other is what is left, as the whole decodes as its parts do. False where
// piece needs no help.
bool sidesOf(const Node& n, size_t a, size_t b, Summary& head, Summary& tail) {
  std::string_view t = n.Text();
  if (n.sum.Runes == n.sum.Bytes || !static_cast<const SharedLeaf&>(n).block->tails.empty()) return false;
  if ((a < t.size() && continuation(static_cast<unsigned char>(t[a]))) ||
      (b < t.size() && continuation(static_cast<unsigned char>(t[b])))) {
    return false;
  }
  Summary gone = summarizeRunes(t.substr(a, b - a));
  if (a <= t.size() - b) {
    head = summarizeRunes(t.substr(0, a));
    tail = n.sum - head - gone;
  } else {
    tail = summarizeRunes(t.substr(b));
    head = n.sum - tail - gone;
  }
  return true;
}

// The leaves over a whole block, as Build cuts a text.
void leavesOf(const std::shared_ptr<Block>& b, std::vector<NodePtr>& out) {
  std::string_view s = b->bytes;
  Summary all;
  // Leaves end at rune starts, so that each one's bytes 0x80–0xBF are its bytes less its runes
  // when the block turns out to count those.
  blockEdge at;
  for (size_t start = 0; start < s.size();) {
    size_t end = leafEnd(s, start);
    Summary runes = summarizeRunes(s.substr(start, end - start));
    blockEdge next{static_cast<uint32_t>(blockLinesBefore(*b, end)),
                   static_cast<uint32_t>(at.tails + runes.Bytes - runes.Runes), 0};
    out.push_back(sharedLeaf(b, start, end - start, at, next, &runes));
    all += out.back()->sum;
    at = next;
    start = end;
  }
  countTails(*b, all.Runes, all.Units);
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

NodePtr balance(const NodePtr& n);

NodePtr branch(const NodePtr& a, const NodePtr& b) {
  if (!a) return b;
  if (!b) return a;
  auto n = makeNode<Node>();
  n->leftSum = a->sum;
  n->left = a;
  n->right = b;
  n->sum = a->sum + b->sum;
  n->height = 1 + std::max(a->height, b->height);
  n->tilt = b->height - a->height;
  return n;
}

// Branch n with one child replaced (the left one when `left`). The kept child's summary and
// height come from n itself, so that it is not read: on a large text every node read on the
// way down is a cache miss. Rebalanced when the new child is two levels off.
NodePtr withChild(const NodePtr& n, NodePtr child, bool left) {
  int32_t hl = n->height - 1 - std::max(n->tilt, 0);
  int32_t hr = n->height - 1 + std::min(n->tilt, 0);
  (left ? hl : hr) = child->height;
  if (hl - hr > 1 || hr - hl > 1) {
    return balance(left ? branch(child, n->right) : branch(n->left, child));
  }
  auto b = makeNode<Node>();
  if (left) {
    b->leftSum = child->sum;
    b->sum = child->sum + (n->sum - n->leftSum);
    b->left = std::move(child);
    b->right = n->right;
  } else {
    b->leftSum = n->leftSum;
    b->sum = n->leftSum + child->sum;
    b->left = n->left;
    b->right = std::move(child);
  }
  b->height = 1 + std::max(hl, hr);
  b->tilt = hr - hl;
  return b;
}

// Restores AVL balance at a branch whose children differ in height by at most 2.
NodePtr balance(const NodePtr& n) {
  if (!n || n->Leaf()) return n;
  int32_t hl = Height(n->left), hr = Height(n->right);
  if (hl - hr > 1) {
    NodePtr l = n->left;
    if (Height(l->left) < Height(l->right)) {
      l = branch(branch(l->left, l->right->left), l->right->right);
    }
    return branch(l->left, branch(l->right, n->right));
  }
  if (hr - hl >= 2) {
    NodePtr r = n->right;
    if (Height(r->right) < Height(r->left)) {
      r = branch(r->left->left, branch(r->left->right, r->right));
    }
    return branch(branch(n->left, r->left), r->right);
  }
  return n;
}

NodePtr buildRange(const std::vector<NodePtr>& leaves, size_t lo, size_t hi) {
  if (lo == hi) return nullptr;
  if (hi - lo == 1) return leaves[lo];
  size_t mid = (lo + hi) / 2;
  return branch(buildRange(leaves, lo, mid), buildRange(leaves, mid, hi));
}

// The end of the leaf that starts at start: whole runes are added while the leaf is shorter
// than kLeafBytes, so a sequence that begins just below the limit is kept whole.
size_t leafEnd(std::string_view s, size_t start) {
  if (s.size() - start <= static_cast<size_t>(kLeafBytes)) return s.size();
  // Start decoding at a rune boundary near the limit instead of from the leaf's start. A byte
  // that is not a continuation byte always begins a rune; a continuation byte with three
  // continuation bytes before it belongs to no valid sequence and is a rune of its own.
  size_t last = start + static_cast<size_t>(kLeafBytes) - 1;
  size_t end = last;
  size_t floor = last >= start + 3 ? last - 3 : start;
  while (end > floor && continuation(static_cast<unsigned char>(s[end]))) --end;
  if (end == floor && continuation(static_cast<unsigned char>(s[end])) && floor != start) {
    end = last;
  }
  while (end < s.size() && end - start < static_cast<size_t>(kLeafBytes)) {
    auto c = static_cast<unsigned char>(s[end]);
    end += c < 0x80 ? 1 : static_cast<size_t>(base::DecodeRune(s.substr(end)).size);
  }
  return end;
}

// Walks the runes of a leaf, adding each to bytes, runes and units, until stop(runes so far,
// units so far, units of the next rune) is true.
template <typename Stop>
void walkLeaf(std::string_view s, int64_t& bytes, int64_t& runes, int64_t& units, Stop stop) {
  for (auto it = base::Runes(s).begin(), end = base::Runes(s).end(); it != end; ++it) {
    auto d = *it;
    int64_t w = d.rune > 0xFFFF ? 2 : 1;
    if (stop(runes, units, w)) return;
    bytes += d.size;
    runes += 1;
    units += w;
  }
}

}  // namespace

Summary Summarize(std::string_view s) {
  Summary sum = summarizeRunes(s);
  sum.Lines = countNewlines(s);
  return sum;
}

namespace {

Summary summarizeRunes(std::string_view s) {
  Summary sum;
  sum.Bytes = static_cast<int64_t>(s.size());
  // Every byte counts as a rune until a sequence of several is found, which takes its other
  // bytes off. ASCII is skipped eight bytes at a time, up to the first byte that is not.
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  int64_t extra = 0, astral = 0;
  while (p < end) {
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      uint64_t high = w & 0x8080808080808080ull;
      if (high == 0) {
        p += 8;
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        p += std::countr_zero(high) / 8;
      } else {
        while (*p < 0x80) ++p;
      }
    } else if (*p < 0x80) {
      ++p;
      continue;
    }
    int n = runeSize(p, static_cast<size_t>(end - p));
    extra += n - 1;
    astral += n == 4;
    p += n;
  }
  sum.Runes = sum.Bytes - extra;
  sum.Units = sum.Runes + astral;
  return sum;
}

}  // namespace

NodePtr Join(const NodePtr& a, const NodePtr& b) {
  if (!a) return b;
  if (!b) return a;
  if (a->Leaf() && b->Leaf() && a->sum.Bytes + b->sum.Bytes < kLeafBytes + 1) {
    // Stray bytes on both sides of the seam may form one code point: then count afresh.
    bool seam = continuation(static_cast<unsigned char>(b->Text()[0]));
    if (a->shared && b->shared && a->bytes + a->sum.Bytes == b->bytes &&
        static_cast<const SharedLeaf&>(*a).block == static_cast<const SharedLeaf&>(*b).block) {
      const auto& sa = static_cast<const SharedLeaf&>(*a);
      auto n = makeNode<SharedLeaf>(sa);
      n->sum = a->sum + b->sum;
      const auto& sb = static_cast<const SharedLeaf&>(*b);
      n->tailsEnd = sb.tailsEnd;
      n->tailExtra = sb.tailExtra;
      if (seam) {
        n->sum = summarizeRunes(n->Text().substr(0, static_cast<size_t>(n->sum.Bytes)));
        n->sum.Lines = a->sum.Lines + b->sum.Lines;
      }
      return n;
    }
    std::string joined;
    joined.reserve(static_cast<size_t>(a->sum.Bytes + b->sum.Bytes));
    joined += a->Text();
    joined += b->Text();
    if (seam) return leaf(std::move(joined));
    return leafWithSum(std::move(joined), a->sum + b->sum);
  }
  if (b->height + 1 < a->height) return balance(branch(a->left, Join(a->right, b)));
  if (a->height + 1 < b->height) return balance(branch(Join(a, b->left), b->right));
  return branch(a, b);
}

NodePtr Build(std::string_view s) {
  if (s.size() <= static_cast<size_t>(kLeafBytes)) return leaf(s);
  std::vector<NodePtr> leaves;
  leaves.reserve(s.size() / static_cast<size_t>(kLeafBytes) + 1);
  for (size_t start = 0; start < s.size();) {
    // The block ends where its last leaf would: the same cuts as one pass over s.
    size_t end = start;
    for (size_t i = 0; i < kBlockLeaves && end < s.size(); ++i) end = leafEnd(s, end);
    leavesOf(makeBlock(std::string(s.substr(start, end - start))), leaves);
    start = end;
  }
  return buildRange(leaves, 0, leaves.size());
}

NodePtr Adopt(std::string&& s) {
  // The block's line counts are 32-bit.
  if (s.size() <= static_cast<size_t>(kLeafBytes) || s.size() > UINT32_MAX) return Build(s);
  std::vector<NodePtr> leaves;
  leaves.reserve(s.size() / static_cast<size_t>(kLeafBytes) + 1);
  leavesOf(makeBlock(std::move(s)), leaves);
  return buildRange(leaves, 0, leaves.size());
}

std::pair<NodePtr, NodePtr> Split(const NodePtr& n, int64_t at) {
  if (!n) return {nullptr, nullptr};
  if (at <= 0) return {nullptr, n};
  if (at >= n->sum.Bytes) return {n, nullptr};
  if (n->Leaf()) {
    std::string_view t = n->Text();
    auto cut = static_cast<size_t>(at);
    if (n->shared) {
      Summary head, tail;
      bool known = sidesOf(*n, cut, cut, head, tail);
      return {piece(*n, 0, cut, known ? &head : nullptr),
              piece(*n, cut, t.size(), known ? &tail : nullptr)};
    }
    if (continuation(static_cast<unsigned char>(t[cut]))) {
      return {leaf(t.substr(0, cut)), leaf(t.substr(cut))};
    }
    // A cut before a byte that begins a rune leaves both halves counting as the whole did:
    // only the shorter half is counted.
    if (cut <= t.size() / 2) {
      Summary head = Summarize(t.substr(0, cut));
      return {leafWithSum(std::string(t.substr(0, cut)), head, n.get(), blocksBefore(at)),
              leafWithSum(std::string(t.substr(cut)), n->sum - head)};
    }
    Summary tail = Summarize(t.substr(cut));
    return {leafWithSum(std::string(t.substr(0, cut)), n->sum - tail, n.get(), blocksBefore(at)),
            leafWithSum(std::string(t.substr(cut)), tail)};
  }
  int64_t l = n->leftSum.Bytes;
  if (at < l) {
    auto [x, y] = Split(n->left, at);
    return {std::move(x), Join(y, n->right)};
  }
  auto [x, y] = Split(n->right, at - l);
  return {Join(n->left, x), std::move(y)};
}

namespace {

// The path copy of an edit takes a reference to the child it keeps at every level, and each
// is a cache miss on a large text: asked for on the way down, they load beside the path.
void prefetchCount(const Node* n) {
  // allocate_shared puts the counts just before the node.
  __builtin_prefetch(reinterpret_cast<const char*>(n) - sizeof(long), 1);
}

// The descent reads the first fields of the next node, and the path copy its summary and
// height on the way back, on the node's last cache line: asked for together, they load at once.
void prefetchPath(const Node* n) {
  __builtin_prefetch(&n->sum);
  __builtin_prefetch(&n->height);
}

// An edit inside one leaf copies only the path to that leaf: the same text as splitting and
// joining, with O(height) new nodes and no walks down the seams. A leaf that would outgrow
// kLeafBytes is cut at the edit and joined with the new bytes as Split and Join do, and the
// path is rebalanced on the way up. Null when the edit spans leaves, empties the leaf or
// inserts more than a leaf's worth.
//
// A leaf that points into a block is not copied: the bytes before and after the edit stay
// in the block as leaves of their own, and only the new bytes (with a short piece beside
// them) are copied. On a large text most edits touch a leaf that the saved text still holds,
// and a copy of it would be fresh memory for every edit.
NodePtr replaceWithin(const NodePtr& n, int64_t start, int64_t end, std::string_view s) {
  if (n->Leaf()) {
    int64_t size = n->sum.Bytes - (end - start) + static_cast<int64_t>(s.size());
    if (size == 0) return nullptr;
    if (n->shared && n->sum.Bytes > kOwnBytes) {
      std::string_view t = n->Text();
      auto a = static_cast<size_t>(start), b = static_cast<size_t>(end);
      bool head = a > kCopyBytes, tail = t.size() - b > kCopyBytes;
      std::string mid;
      mid.reserve((head ? 0 : a) + s.size() + (tail ? 0 : t.size() - b));
      if (!head) mid.append(t.substr(0, a));
      mid.append(s);
      if (!tail) mid.append(t.substr(b));
      if (mid.size() > static_cast<size_t>(kLeafBytes)) return nullptr;
      // At most three leaves, of height 3: the leaf's sibling is at least a leaf, so the
      // parent is at most two levels off and grows by one at most, as balance allows.
      Summary hs, ts;
      bool known = (head || tail) && sidesOf(*n, a, b, hs, ts);
      return branch(branch(head ? piece(*n, 0, a, known ? &hs : nullptr) : nullptr, leaf(std::move(mid))),
                    tail ? piece(*n, b, t.size(), known ? &ts : nullptr) : nullptr);
    }
    if (size > kLeafBytes) {
      if (static_cast<int64_t>(s.size()) > kLeafBytes) return nullptr;
      auto [head, rest] = Split(n, start);
      NodePtr cut = Join(Join(head, Build(s)), Split(rest, end - start).second);
      // Growing by more than one level would break balance's precondition above.
      return cut->height <= 2 ? cut : nullptr;
    }
    std::string_view t = n->Text();
    auto a = static_cast<size_t>(start), b = static_cast<size_t>(end);
    std::string text;
    text.reserve(static_cast<size_t>(size));
    text.append(t.substr(0, a)).append(s).append(t.substr(b));
    // With every seam before a byte that begins a rune, the counts of the parts add up.
    bool seams = (b == t.size() || !continuation(static_cast<unsigned char>(t[b]))) &&
                 (a == t.size() || !continuation(static_cast<unsigned char>(t[a]))) &&
                 (s.empty() || !continuation(static_cast<unsigned char>(s[0])));
    if (!seams) return leaf(std::move(text));
    return leafWithSum(std::move(text), n->sum - Summarize(t.substr(a, b - a)) + Summarize(s),
                       n.get(), blocksBefore(start));
  }
  int64_t l = n->leftSum.Bytes;
  if (start < l && end <= l) {
    prefetchCount(n->right.get());
    prefetchPath(n->left.get());
    NodePtr left = replaceWithin(n->left, start, end, s);
    return left ? withChild(n, std::move(left), true) : nullptr;
  }
  if (start >= l) {
    prefetchCount(n->left.get());
    prefetchPath(n->right.get());
    NodePtr right = replaceWithin(n->right, start - l, end - l, s);
    return right ? withChild(n, std::move(right), false) : nullptr;
  }
  return nullptr;
}

}  // namespace

NodePtr ReplaceBytes(const NodePtr& n, int64_t start, int64_t end, std::string_view s) {
  int64_t size = Sum(n).Bytes;
  start = std::clamp<int64_t>(start, 0, size);
  end = std::max(start, std::clamp<int64_t>(end, 0, size));  // reversed: insert only
  if (n) {
    if (NodePtr edited = replaceWithin(n, start, end, s)) return edited;
  }
  auto [head, rest] = Split(n, start);
  NodePtr tail = Split(rest, end - start).second;
  return Join(Join(head, Build(s)), tail);
}

namespace {

// Summarize for the few bytes that an edit removes or inserts: ASCII is counted inline.
Summary pieceSummary(std::string_view s) {
  Summary sum;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return Summarize(s);
    sum.Lines += c == '\n';
  }
  sum.Bytes = sum.Runes = sum.Units = static_cast<int64_t>(s.size());
  return sum;
}

// n covers the bytes base … base + its length of the old text; every edit lies within them (an
// insertion may sit at the end).
// With lines, each edit's start and end line in the old text as well (baseLines before n),
// and with removed the bytes the edits replace, appended in turn: the leaves are read for the
// copy anyway.
NodePtr replaceMany(const NodePtr& n, int64_t base, int64_t baseLines, std::span<const Splice> edits,
                    int64_t* lines, std::string* removed) {
  if (edits.empty()) return n;
  if (edits.size() == 1) {
    const Splice e{edits[0].Start - base, edits[0].End - base, edits[0].Text};
    if (lines != nullptr) {
      lines[0] = baseLines + LinesBefore(n, e.Start);
      lines[1] = baseLines + LinesBefore(n, e.End);
    }
    if (removed != nullptr) ReadMany(n, std::span(&e, 1), *removed);
    return ReplaceBytes(n, e.Start, e.End, e.Text);
  }
  if (!n || n->Leaf()) {
    std::string_view t = n ? n->Text() : std::string_view();
    // Made at its size and handed to the leaf: each of thousands of leaves is copied once.
    auto size = static_cast<int64_t>(t.size());
    for (const Splice& e : edits) size += static_cast<int64_t>(e.Text.size()) - (e.End - e.Start);
    std::string text;
    text.reserve(static_cast<size_t>(size));
    size_t at = 0, counted = 0;
    int64_t count = baseLines;
    auto linesTo = [&](size_t x) {
      if (x - counted <= 8) {
        for (; counted < x; counted++) count += t[counted] == '\n';
      } else {
        count += newlinesBefore(t.substr(counted), x - counted);
        counted = x;
      }
      return count;
    };
    // With every seam before a byte that begins a rune, the counts of the parts add up: the
    // leaf's less what goes plus what comes, and the leaf is not counted again.
    bool seams = n != nullptr;
    Summary gone, added;
    auto starts = [](std::string_view s, size_t i) {
      return i >= s.size() || !continuation(static_cast<unsigned char>(s[i]));
    };
    for (size_t i = 0; i < edits.size(); i++) {
      const Splice& e = edits[i];
      auto a = static_cast<size_t>(e.Start - base), b = static_cast<size_t>(e.End - base);
      text.append(t.substr(at, a - at)).append(e.Text);
      if (removed != nullptr && b > a) removed->append(t.substr(a, b - a));
      if (lines != nullptr) {
        lines[2 * i] = linesTo(a);
        lines[2 * i + 1] = linesTo(b);
      }
      seams = seams && starts(t, a) && starts(t, b) && starts(e.Text, 0);
      if (seams) {
        gone += pieceSummary(t.substr(a, b - a));
        added += pieceSummary(e.Text);
      }
      at = b;
    }
    text.append(t.substr(at));
    if (text.empty()) return nullptr;
    if (size <= kLeafBytes) {
      if (!seams) return leaf(std::move(text));
      return leafWithSum(std::move(text), n->sum - gone + added, n.get(), blocksBefore(edits.front().Start - base));
    }
    return Adopt(std::move(text));
  }
  int64_t seam = base + n->leftSum.Bytes, seamLines = baseLines + n->leftSum.Lines;
  // Edits that end by the seam go left (an insertion at the seam too), the others right; one
  // across the seam is cut in two there.
  auto split = std::partition_point(edits.begin(), edits.end(), [seam](const Splice& e) {
    return e.End < seam || (e.End == seam && e.Start < seam) || (e.Start == seam && e.End == seam);
  });
  size_t k = static_cast<size_t>(split - edits.begin());
  NodePtr a, b;
  if (k < edits.size() && edits[k].Start < seam) {
    std::vector<Splice> cut(edits.begin(), edits.end());
    cut.insert(cut.begin() + static_cast<ptrdiff_t>(k) + 1, {seam, cut[k].End, {}});
    cut[k].End = seam;
    std::vector<int64_t> cutLines(lines != nullptr ? 2 * cut.size() : 0);
    int64_t* l = lines != nullptr ? cutLines.data() : nullptr;
    a = replaceMany(n->left, base, baseLines, std::span(cut).subspan(0, k + 1), l, removed);
    b = replaceMany(n->right, seam, seamLines, std::span(cut).subspan(k + 1), l ? l + 2 * (k + 1) : nullptr,
                    removed);
    if (lines != nullptr) {
      // The cut edit starts in the left part and ends in the right one.
      std::copy_n(cutLines.begin(), 2 * k + 1, lines);
      lines[2 * k + 1] = cutLines[2 * k + 3];
      std::copy(cutLines.begin() + static_cast<ptrdiff_t>(2 * k + 4), cutLines.end(), lines + 2 * k + 2);
    }
  } else {
    a = replaceMany(n->left, base, baseLines, edits.subspan(0, k), lines, removed);
    b = replaceMany(n->right, seam, seamLines, edits.subspan(k), lines ? lines + 2 * k : nullptr, removed);
  }
  if (a == n->left && b == n->right) return n;
  return Join(a, b);
}

}  // namespace

NodePtr ReplaceMany(const NodePtr& n, std::span<const Splice> edits, std::span<int64_t> lines,
                    std::string* removed) {
  return replaceMany(n, 0, 0, edits, lines.size() >= 2 * edits.size() && !edits.empty() ? lines.data() : nullptr,
                     removed);
}

NodePtr Replace(const NodePtr& n, int64_t start, int64_t end, std::string_view s) {
  int64_t runes = Sum(n).Runes;
  int64_t lo = std::clamp<int64_t>(std::min(start, end), 0, runes);
  int64_t hi = std::clamp<int64_t>(std::max(start, end), 0, runes);
  return ReplaceBytes(n, ByteOfRune(n, lo), ByteOfRune(n, hi), s);
}

namespace {

// Descends to the leaf holding position key of the count `by` (left when key is below the
// left child's count), taking the left children's counts off key and adding their
// summaries to acc. n is not empty and key is below its count.
const Node* descend(const Node* n, int64_t Summary::*by, int64_t& key, Summary& acc) {
  while (!n->Leaf()) {
    const Summary& l = n->leftSum;
    if (key < l.*by) {
      n = n->left.get();
    } else {
      key -= l.*by;
      acc += l;
      n = n->right.get();
    }
  }
  return n;
}

}  // namespace

int64_t ByteOfRune(const NodePtr& root, int64_t r) {
  Summary all = Sum(root);
  if (r <= 0) return 0;
  if (r >= all.Runes) return all.Bytes;
  Summary acc;
  const Node* n = descend(root.get(), &Summary::Runes, r, acc);
  if (n->sum.Bytes == n->sum.Runes) return acc.Bytes + r;
  int64_t bytes = acc.Bytes, runes = 0, units = 0;
  walkLeaf(n->Text(), bytes, runes, units, [&](int64_t rs, int64_t, int64_t) { return rs == r; });
  return bytes;
}

namespace {

// The rune index and the byte offset of a unit offset.
std::pair<int64_t, int64_t> ofUnit(const NodePtr& root, int64_t u) {
  Summary all = Sum(root);
  if (u <= 0) return {0, 0};
  if (u >= all.Units) return {all.Runes, all.Bytes};
  Summary acc;
  const Node* n = descend(root.get(), &Summary::Units, u, acc);
  if (n->sum.Bytes == n->sum.Units) return {acc.Runes + u, acc.Bytes + u};
  int64_t bytes = acc.Bytes, runes = acc.Runes, units = 0;
  walkLeaf(n->Text(), bytes, runes, units,
           [&](int64_t, int64_t us, int64_t w) { return us + w > u; });
  return {runes, bytes};
}

}  // namespace

int64_t RuneOfUnit(const NodePtr& root, int64_t u) { return ofUnit(root, u).first; }

int64_t ByteOfUnit(const NodePtr& root, int64_t u) { return ofUnit(root, u).second; }

namespace {

// The leaf that holds byte `at` (0 < at < Bytes), the summary of all before that leaf, and
// `at` within it.
struct leafAt {
  Summary before;
  const Node* leaf;
  int64_t at;
};

leafAt descendTo(const NodePtr& root, int64_t at) {
  Summary acc;
  const Node* n = root.get();
  while (!n->Leaf()) {
    const Summary& l = n->leftSum;
    if (l.Bytes >= at) {
      n = n->left.get();
    } else {
      acc += l;
      at -= l.Bytes;
      n = n->right.get();
    }
  }
  return {acc, n, at};
}

}  // namespace

Summary Prefix(const NodePtr& root, int64_t at) {
  Summary all = Sum(root);
  if (at <= 0) return {};
  if (at >= all.Bytes) return all;
  leafAt d = descendTo(root, at);
  return d.before + Summarize(d.leaf->Text().substr(0, static_cast<size_t>(d.at)));
}

int64_t LeafLinesBefore(const Node& leaf, int64_t at) {
  return leafLinesBefore(leaf, std::clamp<int64_t>(at, 0, leaf.sum.Bytes));
}

int64_t LinesBefore(const NodePtr& root, int64_t at) {
  Summary all = Sum(root);
  if (at <= 0) return 0;
  if (at >= all.Bytes) return all.Lines;
  leafAt d = descendTo(root, at);
  return d.before.Lines + leafLinesBefore(*d.leaf, d.at);
}

namespace {

void linesBeforeMany(const Node* n, int64_t base, int64_t lines, std::span<const int64_t> at,
                     int64_t* out) {
  if (at.empty()) return;
  if (n->Leaf()) {
    // An offset close behind the one before (the far end of a short range) counts only the
    // bytes between them.
    std::string_view t = n->Text();
    int64_t last = -1, count = 0;
    for (size_t i = 0; i < at.size(); i++) {
      int64_t x = at[i] - base;
      if (last >= 0 && x - last <= 8) {
        for (int64_t j = last; j < x; j++) count += t[static_cast<size_t>(j)] == '\n';
      } else if (last >= 0 && x - last < kLineBlockBytes) {
        count += newlinesBefore(t.substr(static_cast<size_t>(last)), static_cast<size_t>(x - last));
      } else {
        count = leafLinesBefore(*n, x);
      }
      last = x;
      out[i] = lines + count;
    }
    return;
  }
  // As descendTo goes: an offset at the seam belongs to the left.
  int64_t seam = base + n->leftSum.Bytes;
  size_t k = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), seam) - at.begin());
  linesBeforeMany(n->left.get(), base, lines, at.subspan(0, k), out);
  linesBeforeMany(n->right.get(), seam, lines + n->leftSum.Lines, at.subspan(k), out + k);
}

}  // namespace

void LinesBeforeMany(const NodePtr& root, std::span<const int64_t> at, std::span<int64_t> out) {
  Summary all = Sum(root);
  size_t lo = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), 0) - at.begin());
  size_t hi = static_cast<size_t>(std::lower_bound(at.begin(), at.end(), all.Bytes) - at.begin());
  std::fill(out.begin(), out.begin() + static_cast<ptrdiff_t>(lo), 0);
  std::fill(out.begin() + static_cast<ptrdiff_t>(std::max(lo, hi)), out.begin() + static_cast<ptrdiff_t>(at.size()), all.Lines);
  if (lo < hi) linesBeforeMany(root.get(), 0, 0, at.subspan(lo, hi - lo), out.data() + lo);
}

int64_t LineStart(const NodePtr& root, int64_t k) {
  Summary all = Sum(root);
  if (k <= 0) return 0;
  if (k > all.Lines) return all.Bytes;
  int64_t bytes = 0;
  const Node* n = root.get();
  while (!n->Leaf()) {
    const Summary& l = n->leftSum;
    if (l.Lines < k) {
      k -= l.Lines;
      bytes += l.Bytes;
      n = n->right.get();
    } else {
      n = n->left.get();
    }
  }
  return bytes + static_cast<int64_t>(leafLineStart(*n, k));
}

void Read(const NodePtr& root, int64_t start, int64_t end, std::string& out) {
  const Node* n = root.get();
  // Only the one side that overlaps is entered, so the walk is a loop except where the range
  // spans both children.
  while (n && start < end) {
    if (n->Leaf()) {
      out.append(n->Text().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
      return;
    }
    int64_t l = n->leftSum.Bytes;
    if (end <= l) {
      n = n->left.get();
    } else if (start >= l) {
      start -= l;
      end -= l;
      n = n->right.get();
    } else {
      Read(n->left, start, l, out);
      start = 0;
      end -= l;
      n = n->right.get();
    }
  }
}

namespace {

// The ranges (clipped to this node's bytes, base … base + its length) in order: those that
// begin before the seam go left, those that end after it go right; one range can go both ways.
void readMany(const Node* n, int64_t base, std::span<const Splice> ranges, std::string& out) {
  if (ranges.empty()) return;
  if (n->Leaf()) {
    std::string_view text = n->Text();
    int64_t len = static_cast<int64_t>(text.size());
    for (const Splice& r : ranges) {
      int64_t s = std::max(r.Start - base, int64_t{0}), e = std::min(r.End - base, len);
      if (s < e) out.append(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
    }
    return;
  }
  int64_t seam = base + n->leftSum.Bytes;
  auto left = std::partition_point(ranges.begin(), ranges.end(), [&](const Splice& r) { return r.Start < seam; });
  auto right = std::partition_point(ranges.begin(), ranges.end(), [&](const Splice& r) { return r.End <= seam; });
  readMany(n->left.get(), base, {ranges.begin(), left}, out);
  readMany(n->right.get(), seam, {right, ranges.end()}, out);
}

bool chunksFrom(const Node* n, int64_t off, int64_t start, int64_t end,
                const std::function<bool(std::string_view)>& fn) {
  if (!n || off >= end || start >= off + n->sum.Bytes) return true;
  if (n->Leaf()) {
    int64_t a = std::max<int64_t>(start - off, 0);
    int64_t b = std::min<int64_t>(end - off, n->sum.Bytes);
    return fn(n->Text().substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  }
  if (!chunksFrom(n->left.get(), off, start, end, fn)) return false;
  return chunksFrom(n->right.get(), off + n->leftSum.Bytes, start, end, fn);
}

}  // namespace

void ReadMany(const NodePtr& root, std::span<const Splice> ranges, std::string& out) {
  // Only insertions: nothing to read, and no walk.
  if (!root || std::none_of(ranges.begin(), ranges.end(), [](const Splice& r) { return r.Start < r.End; })) return;
  readMany(root.get(), 0, ranges, out);
}

void Chunks(const NodePtr& n, int64_t start, int64_t end,
            const std::function<bool(std::string_view)>& fn) {
  start = std::max<int64_t>(start, 0);
  end = std::min(end, Sum(n).Bytes);
  chunksFrom(n.get(), 0, start, end, fn);
}

WriteResult WriteTo(const NodePtr& n, const Writer& w) {
  WriteResult res;
  Chunks(n, 0, Sum(n).Bytes, [&](std::string_view piece) {
    base::Result<int64_t> wrote = w(piece);
    if (!wrote) {
      res.Err = base::Fail(wrote.error());
      return false;
    }
    res.Written += *wrote;
    if (*wrote < static_cast<int64_t>(piece.size())) {
      res.Err = base::Fail(ErrShortWrite);
      return false;
    }
    return true;
  });
  return res;
}

namespace {

void held(const Node* n, int64_t& bytes, std::vector<const Block*>& blocks) {
  for (; n != nullptr; n = n->right.get()) {
    if (n->Leaf()) {
      if (n->shared) {
        bytes += static_cast<int64_t>(sizeof(SharedLeaf));
        const Block* b = static_cast<const SharedLeaf*>(n)->block.get();
        // Neighbours mostly point into the same block.
        if (blocks.empty() || blocks.back() != b) blocks.push_back(b);
      } else {
        bytes += static_cast<int64_t>(sizeof(OwnLeaf) + static_cast<const OwnLeaf*>(n)->own.capacity());
      }
      return;
    }
    bytes += static_cast<int64_t>(sizeof(Node));
    held(n->left.get(), bytes, blocks);
  }
}

}  // namespace

int64_t HeldBytes(std::span<const NodePtr> roots) {
  int64_t bytes = 0;
  std::vector<const Block*> blocks;
  for (const NodePtr& r : roots) held(r.get(), bytes, blocks);
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  for (const Block* b : blocks) {
    bytes += static_cast<int64_t>(sizeof(Block) + b->bytes.capacity() +
                                 (b->lines.capacity() + b->tails.capacity()) * sizeof(uint32_t));
  }
  return bytes;
}

}  // namespace vexo::rope

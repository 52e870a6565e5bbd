// The regex package's private pieces: rune sets, the syntax tree, the program and the VM.
#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/base/utf8.h"
#include "vexo/internal/regex/regex.h"

namespace vexo::regex::detail {

// \w, \b and \B: ASCII word characters, as RE2 has them.
inline bool IsWordRune(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

inline constexpr char32_t kNone = 0xFFFFFFFF;  // before the start or past the end of the text

// The bytes that a sequence starting with b takes when it is valid.
inline int SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// Completes a rune cut between two pieces: bytes move from the start of s to carry until its
// first rune is whole, and each whole rune goes to rune(r, size). False when rune answers
// false; true with s empty when the rune is still cut.
template <typename F>
bool FeedCarry(std::string& carry, std::string_view& s, F rune) {
  while (!carry.empty()) {
    size_t need = static_cast<size_t>(SequenceLength(static_cast<unsigned char>(carry[0])));
    if (carry.size() >= need) {
      auto d = base::DecodeRune(carry);
      carry.erase(0, static_cast<size_t>(d.size));
      if (!rune(d.rune, d.size)) return false;
      continue;
    }
    if (s.empty()) return true;
    carry.push_back(s[0]);
    s.remove_prefix(1);
  }
  return true;
}

// Reads the rune above ASCII at s[i]: one cut by the end of the piece goes to carry (i to
// the end), any other to rune(r, size), i past it. False when rune answers false.
template <typename F>
bool ReadWideRune(std::string_view s, size_t& i, std::string& carry, F rune) {
  if (s.size() - i < static_cast<size_t>(SequenceLength(static_cast<unsigned char>(s[i])))) {
    carry.assign(s.substr(i));
    i = s.size();
    return true;
  }
  auto d = base::DecodeRune(s.substr(i));
  if (!rune(d.rune, d.size)) return false;
  i += static_cast<size_t>(d.size);
  return true;
}

// The end of the text: what is left of a cut rune is invalid bytes, a rune each.
template <typename F>
bool FlushCarry(std::string& carry, F rune) {
  while (!carry.empty()) {
    auto d = base::DecodeRune(carry);
    carry.erase(0, static_cast<size_t>(d.size));
    if (!rune(d.rune, d.size)) return false;
  }
  return true;
}

// The rune before offset from (kNone at 0).
char32_t RuneBefore(const Chunked& t, int64_t from);
char32_t RuneBefore(std::string_view s, int64_t from);

// A rune that stands for the one ending with byte b in what the assertions ask of it: a
// byte above ASCII ends a rune that is neither a word character nor a newline.
inline char32_t PrevRuneKind(char b) { return static_cast<unsigned char>(b) < 0x80 ? static_cast<unsigned char>(b) : 0xFFFD; }

// --- Rune sets ---------------------------------------------------------------------------

// A set of runes as sorted, disjoint, non-adjacent ranges, with an ASCII bitmap for the
// common case.
class RuneSet {
 public:
  void Add(char32_t lo, char32_t hi);
  void Add(const RuneSet& o);
  // Adds every rune that simple case folding makes equal to a member.
  void Fold();
  void Negate();
  // Sorts and merges the ranges and fills the bitmap; call once after the last change.
  void Finish();
  bool Has(char32_t r) const {
    if (r < 128) return (ascii_[r >> 6] >> (r & 63)) & 1;
    size_t lo = 0, hi = ranges_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (r < ranges_[mid].first) hi = mid;
      else if (r > ranges_[mid].second) lo = mid + 1;
      else return true;
    }
    return false;
  }
  const std::vector<std::pair<char32_t, char32_t>>& Ranges() const { return ranges_; }

 private:
  std::vector<std::pair<char32_t, char32_t>> ranges_;
  uint64_t ascii_[2] = {0, 0};
};

// The runes of a Unicode general category ("L", "Lu"), a script ("Greek") or "Any"; false
// for an unknown name. Built once per name and kept.
bool UnicodeSet(std::string_view name, RuneSet& out);

// --- Syntax tree -------------------------------------------------------------------------

enum class AssertKind : uint8_t { BeginText, EndText, BeginLine, EndLine, WordBoundary, NotWordBoundary };

struct Node {
  enum class Kind : uint8_t { Empty, Rune, Set, Assert, Concat, Alternate, Repeat, Capture };
  Kind kind = Kind::Empty;
  char32_t rune = 0;     // Rune
  int set = 0;           // Set: index into Tree::sets
  AssertKind assert = AssertKind::BeginText;
  int min = 0, max = 0;  // Repeat; max −1 for no bound
  bool greedy = true;    // Repeat
  int cap = 0;           // Capture: group index
  int64_t product = 1;   // Repeat: its count times the largest count nested inside it
  std::vector<Node> subs;
};

struct Tree {
  Node root;
  std::vector<RuneSet> sets;
  std::vector<std::string> names;  // per group, [0] for the whole match
};

base::Result<Tree> Parse(std::string_view pattern);
// The tree of the pattern read backwards: concatenations in reverse, the assertions at either
// end swapped, no groups. Its longest match ending at a place is the match that starts the
// earliest there.
Tree Reversed(const Tree& t);

// Whether the assertion holds between prev and cur (kNone at either end of the text).
inline bool AssertHolds(AssertKind k, char32_t prev, char32_t cur) {
  switch (k) {
    case AssertKind::BeginText: return prev == kNone;
    case AssertKind::EndText: return cur == kNone;
    case AssertKind::BeginLine: return prev == kNone || prev == '\n';
    case AssertKind::EndLine: return cur == kNone || cur == '\n';
    case AssertKind::WordBoundary: return IsWordRune(prev) != IsWordRune(cur);
    case AssertKind::NotWordBoundary: return IsWordRune(prev) == IsWordRune(cur);
  }
  return false;
}

// --- Program -----------------------------------------------------------------------------

enum class Op : uint8_t { Rune, Set, Split, Jmp, Save, Assert, Match };

// Split tries x before y; Save stores the position in slot x; Rune and Set consume a rune.
struct Inst {
  Op op = Op::Match;
  AssertKind assert = AssertKind::BeginText;
  uint32_t x = 0;  // the rune, the set, the slot or the first target
  uint32_t y = 0;  // Split's second target
};

// Every match starts with a byte of first followed, when second is not empty, by a byte of
// second (up to four bytes each). A search with no thread alive jumps to the next such place.
struct Prefilter {
  std::string first, second;
  // Every match starts with these bytes, when there are two or more: the scan looks for
  // lit[0] and lit[pairAt] (the rarer of the others) together and compares the rest.
  std::string lit;
  size_t pairAt = 0;
  bool On() const { return !first.empty(); }
  // The first offset at or after at where a match may start; s.size() when there is none.
  // The last byte of s may start one whatever follows it.
  size_t Next(std::string_view s, size_t at) const;
};

// The lazy DFA's states and transitions, built as searches need them.
struct DfaCache;
std::shared_ptr<DfaCache> NewDfaCache();

struct Prog {
  std::string pattern;
  std::vector<Inst> insts;
  std::vector<RuneSet> sets;
  std::vector<std::string> names;
  bool anchored = false;  // starts with \A: tried at offset 0 only
  bool emptyStart = false;  // a match may be empty: Match is reached before any rune
  bool readsPrev = false;  // an assertion looks at the rune before (^ in multi-line mode, \A, \b, \B)
  // ASCII bytes that no match can start with; none when a match may be empty. While no
  // thread is alive the VM skips them without a step.
  std::array<bool, 128> skip{};
  // Bit a·128+b: whether a match can start with ASCII a followed by ASCII b; a byte whose
  // pair with the next is unset is passed the same way.
  std::array<uint64_t, 128 * 128 / 64> pairs{};
  bool HasPair(unsigned char a, unsigned char b) const {
    uint32_t i = uint32_t{a} * 128 + b;
    return (pairs[i >> 6] >> (i & 63)) & 1;
  }
  Prefilter prefilter;
  // ASCII bytes in classes that no instruction or assertion tells apart: the DFA's table has
  // a column per class (and one for the end of the text), not per byte.
  std::array<uint8_t, 128> byteClass{};
  int numClasses = 1;

  std::shared_ptr<DfaCache> dfa = NewDfaCache();  // states found so far, shared by searches
  // The reversed program, read backwards from a match's end to find its start (none when it
  // could not be built); it takes the longest match, not the first, and starts threads once.
  std::shared_ptr<const Prog> reverse;
  bool longest = false;
};

base::Result<Prog> CompileTree(Tree t);

// Runs the program from `from` and fills caps (ncap slots: 0 for a yes/no answer, 2 for the
// whole match, 2·groups otherwise) with the leftmost-first match. steps, when given, adds
// the VM's work: bounded by a small multiple of program size times runes.
bool Search(const Prog& p, const Chunked& t, int64_t from, int ncap, std::vector<int64_t>& caps,
            int64_t* steps = nullptr);
bool Search(const Prog& p, std::string_view s, int64_t from, int ncap, std::vector<int64_t>& caps,
            int64_t* steps = nullptr);

// The lazy DFA: the program's threads without their slots, one state per set of them. It
// answers whether there is a match and where the leftmost-first one ends, and a place at or
// before its start where no thread was alive, from which the VM finds the start and the groups.
struct DfaAnswer {
  enum { NoMatch, Matched, GaveUp } result = GaveUp;  // GaveUp: the cache filled or is busy
  int64_t end = -1;
  int64_t restart = -1;
  // The text ran out at `to` while the answer still depended on what follows: a match seen
  // may grow, and matches may start from restart on.
  bool cut = false;
};
// Leftmost: the leftmost-first match's end; Earliest: stop at the first match seen, for a
// yes/no answer; Anchored: whether a match starts at from; Longest: the end of the longest
// match starting at from (the reversed program's, by MatchStart). The text is read up to `to` (−1:
// its end), and its end is seen only when that is the text's end.
enum class DfaMode { Leftmost, Earliest, Anchored, Longest };
DfaAnswer SearchDfa(const Prog& p, const Chunked& t, int64_t from, DfaMode mode, int64_t to = -1,
                    int64_t* steps = nullptr);
DfaAnswer SearchDfa(const Prog& p, std::string_view s, int64_t from, DfaMode mode, int64_t to = -1,
                    int64_t* steps = nullptr);
// The start of the leftmost match that ends at end, no match starting before lo (a place the
// forward search found no thread alive at): p.reverse run backwards from end. −1 when the DFA
// gave up.
int64_t MatchStart(const Prog& p, const Chunked& t, int64_t lo, int64_t end);
int64_t MatchStart(const Prog& p, std::string_view s, int64_t lo, int64_t end);

}  // namespace vexo::regex::detail

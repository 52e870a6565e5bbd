#include "vexo/internal/segment/segment.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "vexo/base/unicode.h"

// Each segmenter walks the runes once, looking every rune up once in the packed break table,
// and carries the little context that the rules need (the class before ignored or attached
// runes, regional indicators in a row, a number in progress) instead of per-rune arrays.

namespace vexo::segment {

namespace {

using base::BreakPropertiesOf;
using G = base::GraphemeBreak;
using W = base::WordBreak;
using L = base::LineBreak;

// Classes as bit sets, so that a rule tests membership with one mask.
template <class E>
constexpr uint64_t set(std::initializer_list<E> items) {
  uint64_t m = 0;
  for (E e : items) m |= uint64_t{1} << static_cast<int>(e);
  return m;
}
template <class E>
constexpr bool in(E c, uint64_t s) {
  return (s >> static_cast<int>(c)) & 1;
}

// Grapheme classes: the Grapheme_Cluster_Break values and, after them, Extended_Pictographic
// (whose runes are all Other).
constexpr int kPict = base::kGraphemeBreakCount;
constexpr int kGraphemeClasses = kPict + 1;

// What the rules say for a pair of classes when they need no more context.
enum : uint8_t { kBreak, kKeep, kAfterPictJoiner, kRegionalPair };

constexpr auto kGraphemePairs = [] {
  std::array<std::array<uint8_t, kGraphemeClasses>, kGraphemeClasses> t{};
  auto g = [](int c) { return static_cast<G>(c); };
  for (int p = 0; p < kGraphemeClasses; p++) {
    for (int c = 0; c < kGraphemeClasses; c++) {
      const G a = g(p), b = g(c);
      uint8_t r = kBreak;
      if (a == G::CR && b == G::LF) {
        r = kKeep;
      } else if (a == G::Control || a == G::CR || a == G::LF || b == G::Control || b == G::CR || b == G::LF) {
        r = kBreak;
      } else if (a == G::L && (b == G::L || b == G::V || b == G::LV || b == G::LVT)) {
        r = kKeep;
      } else if ((a == G::LV || a == G::V) && (b == G::V || b == G::T)) {
        r = kKeep;
      } else if ((a == G::LVT || a == G::T) && b == G::T) {
        r = kKeep;
      } else if (b == G::Extend || b == G::ZWJ || b == G::SpacingMark || a == G::Prepend) {
        r = kKeep;
      } else if (a == G::ZWJ && c == kPict) {
        r = kAfterPictJoiner;
      } else if (a == G::RegionalIndicator && b == G::RegionalIndicator) {
        r = kRegionalPair;
      }
      t[p][c] = r;
    }
  }
  return t;
}();

int graphemeClass(char32_t r) {
  const base::BreakProperties p = BreakPropertiesOf(r);
  return p.ExtendedPictographic() ? kPict : static_cast<int>(p.Grapheme());
}

}  // namespace

void Graphemes(std::span<const char32_t> runes, std::vector<int>& out) {
  out.clear();
  out.push_back(0);
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  int prev = graphemeClass(runes[0]);
  // 1 after a pictograph and its extenders, 2 once a joiner follows them.
  int pict = prev == kPict ? 1 : 0;
  int ri = prev == static_cast<int>(G::RegionalIndicator) ? 1 : 0;
  for (int i = 1; i < n; i++) {
    const int cur = graphemeClass(runes[i]);
    const uint8_t rule = kGraphemePairs[prev][cur];
    if (rule == kBreak || (rule == kAfterPictJoiner && pict != 2) || (rule == kRegionalPair && ri % 2 == 0)) {
      out.push_back(i);
    }
    if (cur == kPict) {
      pict = 1;
    } else if (pict == 1 && cur == static_cast<int>(G::ZWJ)) {
      pict = 2;
    } else if (pict != 1 || cur != static_cast<int>(G::Extend)) {
      pict = 0;
    }
    ri = cur == static_cast<int>(G::RegionalIndicator) ? ri + 1 : 0;
    prev = cur;
  }
  out.push_back(n);
}

namespace {

constexpr uint64_t kIgnorable = set({W::Extend, W::Format, W::ZWJ});
constexpr uint64_t kNewline = set({W::CR, W::LF, W::Newline});
constexpr uint64_t kAHLetter = set({W::ALetter, W::HebrewLetter});
constexpr uint64_t kMidLetterQ = set({W::MidLetter, W::MidNumLet, W::SingleQuote});
constexpr uint64_t kMidNumQ = set({W::MidNum, W::MidNumLet, W::SingleQuote});
constexpr uint64_t kWordLike = kAHLetter | set({W::Numeric});

// The first class after i that the ignore rule does not absorb; Other at the end.
W nextWordClass(std::span<const char32_t> runes, int i) {
  for (int k = i + 1; k < static_cast<int>(runes.size()); k++) {
    const W w = BreakPropertiesOf(runes[k]).Word();
    if (!in(w, kIgnorable)) return w;
  }
  return W::Other;
}

}  // namespace

void Words(std::span<const char32_t> runes, std::vector<int>& out) {
  out.clear();
  out.push_back(0);
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  W a = BreakPropertiesOf(runes[0]).Word();
  // A: the class standing for the text before the boundary once extenders are absorbed; Z the
  // one before it; ri: regional indicators in a row ending at A.
  W A = a, Z = W::Other;
  int ri = A == W::RegionalIndicator ? 1 : 0;
  for (int i = 1; i < n; i++) {
    const base::BreakProperties p = BreakPropertiesOf(runes[i]);
    const W b = p.Word();
    bool brk = true;
    if (a == W::CR && b == W::LF) {
      brk = false;
    } else if (in(a, kNewline) || in(b, kNewline)) {
      brk = true;
    } else if (a == W::ZWJ && p.ExtendedPictographic()) {
      brk = false;
    } else if (a == W::WSegSpace && b == W::WSegSpace) {
      brk = false;
    } else if (in(b, kIgnorable)) {
      brk = false;
    } else if (in(A, kAHLetter) && in(b, kAHLetter)) {
      brk = false;
    } else if (in(A, kAHLetter) && in(b, kMidLetterQ) && in(nextWordClass(runes, i), kAHLetter)) {
      brk = false;
    } else if (in(Z, kAHLetter) && in(A, kMidLetterQ) && in(b, kAHLetter)) {
      brk = false;
    } else if (A == W::HebrewLetter && b == W::SingleQuote) {
      brk = false;
    } else if (A == W::HebrewLetter && b == W::DoubleQuote && nextWordClass(runes, i) == W::HebrewLetter) {
      brk = false;
    } else if (Z == W::HebrewLetter && A == W::DoubleQuote && b == W::HebrewLetter) {
      brk = false;
    } else if (in(A, kWordLike) && in(b, kWordLike)) {
      brk = false;
    } else if (Z == W::Numeric && in(A, kMidNumQ) && b == W::Numeric) {
      brk = false;
    } else if (A == W::Numeric && in(b, kMidNumQ) && nextWordClass(runes, i) == W::Numeric) {
      brk = false;
    } else if (A == W::Katakana && b == W::Katakana) {
      brk = false;
    } else if (in(A, kWordLike | set({W::Katakana, W::ExtendNumLet})) && b == W::ExtendNumLet) {
      brk = false;
    } else if (A == W::ExtendNumLet && in(b, kWordLike | set({W::Katakana}))) {
      brk = false;
    } else if (A == W::RegionalIndicator && b == W::RegionalIndicator && ri % 2 == 1) {
      brk = false;
    }
    if (brk) out.push_back(i);
    // Extenders after anything but a line break are absorbed into what they follow.
    if (!in(b, kIgnorable) || in(A, kNewline)) {
      ri = b == W::RegionalIndicator ? (A == W::RegionalIndicator ? ri + 1 : 1) : 0;
      Z = A;
      A = b;
    }
    a = b;
  }
  out.push_back(n);
}

namespace {

constexpr uint64_t kHard = set({L::BK, L::CR, L::LF, L::NL});
constexpr uint64_t kMarks = set({L::CM, L::ZWJ});
constexpr uint64_t kALHL = set({L::AL, L::HL});
constexpr uint64_t kPRPO = set({L::PR, L::PO});
constexpr uint64_t kCLCP = set({L::CL, L::CP});
constexpr uint64_t kIDEBEM = set({L::ID, L::EB, L::EM});
constexpr uint64_t kHangul = set({L::JL, L::JV, L::JT, L::H2, L::H3});

// The class of the rune after i and the marks attached to it; XX at the end.
L nextLineClass(std::span<const char32_t> runes, int i) {
  for (int k = i + 1; k < static_cast<int>(runes.size()); k++) {
    const L c = BreakPropertiesOf(runes[k]).LineResolved();
    if (!in(c, kMarks)) return c;
  }
  return L::XX;
}

// The entity that the text before a boundary ends in: a rune with the combining marks
// attached to it, with what the rules ask of it.
struct Entity {
  L cls = L::XX;      // its class once marks are attached (a lone mark is alphabetic)
  L own = L::XX;      // the class of its first rune, which decides whether marks attach
  base::BreakProperties first;  // of its first rune
  // Its first rune is East Asian wide, full-width or half-width.
  constexpr bool wide() const { return first.Wide(); }
  // Its first rune is an unassigned pictographic code point.
  constexpr bool emojiSlot() const { return first.ExtendedPictographic() && first.Unassigned(); }
  bool number = false;     // the text ends in NU (NU | SY | IS)*
  int ri = 0;              // regional indicators in a row ending here
};

// The rules for the boundary between a rune of class a and one of class b (b already
// resolved: a lone mark is alphabetic), after the entity cur (before it: before), with S the
// class before any spaces that end the text. next gives the class after b's entity.
template <class Next>
[[gnu::noinline]] constexpr int lineRule(L a, L b, bool attaches, Entity cur, Entity before, L S, bool wideB,
                       Next next) {
  const L A = cur.cls;
  int brk = 1;  // 0 no, 1 allowed, 2 mandatory
  if (a == L::BK) {
    brk = 2;
  } else if (a == L::CR && b == L::LF) {
    brk = 0;
  } else if (in(a, set({L::CR, L::LF, L::NL}))) {
    brk = 2;
  } else if (in(b, kHard | set({L::SP, L::ZW}))) {
    brk = 0;
  } else if (S == L::ZW) {
    brk = 1;
  } else if (a == L::ZWJ) {
    brk = 0;
  } else if (attaches) {
    brk = 0;
  } else if (A == L::WJ || b == L::WJ || A == L::GL) {
    brk = 0;
  } else if (b == L::GL && !in(A, set({L::SP, L::BA, L::HY}))) {
    brk = 0;
  } else if (in(b, set({L::CL, L::CP, L::EX, L::IS, L::SY}))) {
    brk = 0;
  } else if (S == L::OP) {
    brk = 0;
  } else if (S == L::QU && b == L::OP) {
    brk = 0;
  } else if (in(S, kCLCP) && b == L::NS) {
    brk = 0;
  } else if (S == L::B2 && b == L::B2) {
    brk = 0;
  } else if (A == L::SP) {
    brk = 1;
  } else if (b == L::QU || A == L::QU) {
    brk = 0;
  } else if (b == L::CB || A == L::CB) {
    brk = 1;
  } else if (in(b, set({L::BA, L::HY, L::NS})) || A == L::BB) {
    brk = 0;
  } else if (in(A, set({L::HY, L::BA})) && before.cls == L::HL) {
    brk = 0;
  } else if (A == L::SY && b == L::HL) {
    brk = 0;
  } else if (b == L::IN) {
    brk = 0;
  } else if ((in(A, kALHL) && b == L::NU) || (A == L::NU && in(b, kALHL))) {
    brk = 0;
  } else if ((A == L::PR && in(b, kIDEBEM)) || (in(A, kIDEBEM) && b == L::PO)) {
    brk = 0;
  } else if ((in(A, kPRPO) && in(b, kALHL)) || (in(A, kALHL) && in(b, kPRPO))) {
    brk = 0;
  } else if (in(A, kPRPO) && b == L::NU) {
    brk = 0;
  } else if (in(A, kPRPO) && in(b, set({L::OP, L::HY})) && next() == L::NU) {
    brk = 0;
  } else if (in(A, set({L::OP, L::HY})) && b == L::NU) {
    brk = 0;
  } else if (cur.number && in(b, set({L::NU, L::SY, L::IS, L::CL, L::CP}))) {
    brk = 0;
  } else if (in(b, kPRPO) && (cur.number || (in(A, kCLCP) && before.number))) {
    brk = 0;
  } else if ((A == L::JL && in(b, set({L::JL, L::JV, L::H2, L::H3}))) ||
             (in(A, set({L::JV, L::H2})) && in(b, set({L::JV, L::JT}))) ||
             (in(A, set({L::JT, L::H3})) && b == L::JT)) {
    brk = 0;
  } else if ((in(A, kHangul) && b == L::PO) || (A == L::PR && in(b, kHangul))) {
    brk = 0;
  } else if (in(A, kALHL) && in(b, kALHL)) {
    brk = 0;
  } else if (A == L::IS && in(b, kALHL)) {
    brk = 0;
  } else if ((in(A, kALHL | set({L::NU})) && b == L::OP && !wideB) ||
             (A == L::CP && !cur.wide() && in(b, kALHL | set({L::NU})))) {
    brk = 0;
  } else if (A == L::RI && b == L::RI && cur.ri % 2 == 1) {
    brk = 0;
  } else if (b == L::EM && (A == L::EB || cur.emojiSlot())) {
    brk = 0;
  }
  return brk;
}

// Pairs whose outcome depends on more than the two classes (a run of numbers, a hyphen after
// a Hebrew letter, a look-ahead, East Asian width, regional indicators in a row, emoji).
constexpr bool needsContext(L A, L b) {
  constexpr uint64_t numberish = set({L::NU, L::SY, L::IS, L::CL, L::CP, L::PR, L::PO});
  return in(A, set({L::HY, L::BA})) || (in(A, kPRPO) && in(b, set({L::OP, L::HY}))) ||
         (in(A, set({L::NU, L::SY, L::IS})) && in(b, numberish)) || (in(A, kCLCP) && in(b, kPRPO)) ||
         (in(A, kALHL | set({L::NU})) && b == L::OP) || (A == L::CP && in(b, kALHL | set({L::NU}))) ||
         (A == L::RI && b == L::RI) || b == L::EM;
}

// BreakPropertiesOf without its branch for Latin-1, which text of other scripts takes and
// leaves at every space: the two stages hold those runes too.
inline uint32_t breakBits(char32_t r) {
  namespace d = base::detail;
  r = std::min<char32_t>(r, 0x10FFFF);
  const uint32_t block = d::kBreakBlocks[r >> base::kBreakBlockShift];
  return d::kBreakValues[d::kBreakIndexes[(block << base::kBreakBlockShift) | (r & ((1u << base::kBreakBlockShift) - 1))]];
}

constexpr int kContext = 3;
constexpr uint64_t kCounted = set({L::NU, L::SY, L::IS, L::RI, L::CM, L::ZWJ});
constexpr int kClasses = base::kLineBreakCount;

// Rows of what the rules say before each class b, by what precedes: row A for a lone rune of
// class A (or one with combining marks) and no spaces; row kClasses + S for spaces after S;
// the last row, all kContext, for anything else.
constexpr int kAfterSpaces = kClasses, kOtherLeft = 2 * kClasses;
constexpr auto kLinePairs = [] {
  std::array<std::array<uint8_t, kClasses>, kOtherLeft + 1> t{};
  auto none = [] { return L::XX; };
  for (int x = 0; x < kClasses; x++) {
    for (int y = 0; y < kClasses; y++) {
      // A mark reaching the table attaches to nothing and counts as alphabetic.
      const L X = static_cast<L>(x), b = in(static_cast<L>(y), kMarks) ? L::AL : static_cast<L>(y);
      Entity e;
      e.cls = e.own = X;
      t[x][y] = needsContext(X, b) ? kContext : lineRule(X, b, false, e, Entity{}, X, false, none);
      Entity sp;
      sp.cls = sp.own = L::SP;
      t[kAfterSpaces + x][y] = lineRule(L::SP, b, false, sp, e, X, false, none);
      t[kOtherLeft][y] = kContext;
    }
  }
  return t;
}();

}  // namespace

void LineBreaks(std::span<const char32_t> runes, std::vector<Break>& out) {
  out.clear();
  const int n = static_cast<int>(runes.size());
  if (n == 0) return;
  Entity cur, before;  // the entity ending at the boundary and the one before it
  L nonSpace = L::XX;  // the class of the last entity that is not a space
  L a = L::XX;         // the class of the rune before the boundary
  int left = kOtherLeft;
  bool takesMarks = false;
  auto start = [&](L own, base::BreakProperties p) {
    before = cur;
    a = cur.own = own;
    cur.cls = in(own, kMarks) ? L::AL : own;
    cur.first = p;
    cur.ri = cur.cls == L::RI ? (before.cls == L::RI ? before.ri + 1 : 1) : 0;
    cur.number = cur.cls == L::NU || (in(cur.cls, set({L::SY, L::IS})) && before.number);
    // Spaces come and go every few runes: select rather than branch.
    const bool space = cur.cls == L::SP;
    const int alone = own == L::ZWJ ? kOtherLeft : static_cast<int>(cur.cls);
    left = space ? kAfterSpaces + static_cast<int>(nonSpace) : alone;
    nonSpace = space ? nonSpace : cur.cls;
    takesMarks = !in(own, kHard | set({L::SP, L::ZW}));
  };
  {
    const base::BreakProperties p = BreakPropertiesOf(runes[0]);
    start(p.LineResolved(), p);
  }
  // The look-ups of a chunk go first, free of the rules' branches, and its breaks are stored
  // unconditionally and appended together.
  constexpr int kChunk = 256;
  uint32_t bits[kChunk];
  Break found[kChunk];
  for (int from = 1; from < n; from += kChunk) {
    const int to = std::min(n, from + kChunk);
    int count = 0;
    char32_t any = 0;
    for (int i = from; i < to; i++) any |= runes[i];
    if (any < 0x100) {
      for (int i = from; i < to; i++) bits[i - from] = base::detail::kBreakLatin1[runes[i]];
    } else {
      for (int i = from; i < to; i++) bits[i - from] = breakBits(runes[i]);
    }
    for (int i = from; i < to; i++) {
      const base::BreakProperties p{bits[i - from]};
      const L b = p.LineResolved();
      if (in(b, kMarks) && takesMarks) {
        a = b;  // attached: no break, and the entity goes on
        if (b == L::ZWJ) left = kOtherLeft;
        continue;
      }
      int brk = kLinePairs[left][static_cast<int>(b)];
      if (brk == kContext) {
        brk = lineRule(a, in(b, kMarks) ? L::AL : b, false, cur, before, nonSpace, p.Wide(),
                       [runes, i] { return nextLineClass(runes, i); });
      }
      found[count] = {i, brk == 2};
      count += brk != 0;
      start(b, p);
      // More runes of a class that counts nothing (as numbers and regional indicators do)
      // repeat this step: the same answer, and the state as it is. Combining marks between
      // them attach and change nothing either (as in scripts that write vowels as marks).
      if (in(b, kCounted)) continue;
      const int same = kLinePairs[left][static_cast<int>(b)];
      if (same == kContext) continue;
      const int first = i;
      int last = i;
      while (i + 1 < to) {
        const L next = base::BreakProperties{bits[i + 1 - from]}.LineResolved();
        if (next == b) {
          last = ++i;
          found[count] = {i, same == 2};
          count += same != 0;
        } else if (next == L::CM && takesMarks) {
          i++;
        } else {
          break;
        }
      }
      a = i == last ? b : L::CM;
      if (last != first) {
        before = cur;
        cur.first = base::BreakProperties{bits[last - from]};
      }
    }
    out.insert(out.end(), found, found + count);
  }
  out.push_back({n, true});
}

}  // namespace vexo::segment

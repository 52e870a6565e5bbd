/*
 * Finds code point properties by binary search in sorted generated tables, with direct indexing
 * below U+0100 for the byte-sized ones. Category, script, width, White_Space and the pattern
 * properties go through lookup, while the break classes come from BreakPropertiesOf. Folding tries
 * a list of exceptions first and falls back on the case mappings of toCase. The string functions
 * decode UTF-8 and apply the rune functions, and nothing here keeps state between calls.
 */
#include "vexo/base/unicode.h"

#include <algorithm>

#include "vexo/base/unicode_tables.h"
#include "vexo/base/utf8.h"

namespace vexo::base {

namespace {

using detail::PropertyTable;

// Entries are start << 8 | value, so the key r << 8 | 0xFF sorts at or after an entry that starts
// at r, whatever its value; the entry before the bound is the run holding r. For U+3000 the key is
// 0x3000FF. Values above kMaxRune leave first, as the shift could overflow 32 bits.
uint8_t lookup(const PropertyTable& t, char32_t r) {
  if (r < 0x100) return t.latin1[r];
  if (r > kMaxRune) return 0;
  auto it = std::upper_bound(t.ranges.begin(), t.ranges.end(), (static_cast<uint32_t>(r) << 8) | 0xFF);
  return static_cast<uint8_t>(*(it - 1) & 0xFF);
}

// Needs the enumerators of a major class to be adjacent, since Lu to Lo has to mean the letters
// and nothing else.
bool in(GeneralCategory c, GeneralCategory lo, GeneralCategory hi) { return c >= lo && c <= hi; }

template <class E>
std::string_view nameOf(std::span<const std::string_view> names, E v) {
  auto i = static_cast<size_t>(v);
  return i < names.size() ? names[i] : std::string_view();
}

// Which delta of a CaseRange.
enum { kUpper = 0, kLower = 1, kTitle = 2 };

char32_t toCase(int which, char32_t r) {
  if (r < 0x80) {
    if (which == kLower) return r >= 'A' && r <= 'Z' ? r + 32 : r;
    return r >= 'a' && r <= 'z' ? r - 32 : r;
  }
  auto ranges = detail::kCaseRanges;
  auto it = std::upper_bound(ranges.begin(), ranges.end(), r,
                             [](char32_t x, const detail::CaseRange& c) { return x < c.lo; });
  if (it == ranges.begin()) return r;
  const detail::CaseRange& c = *(it - 1);
  if (r > c.hi) return r;
  int32_t d = c.delta[which];
  // Even offsets from lo are upper case, odd ones lower. With lo 0x0100, U+0101 has offset 1:
  // clearing the low bit gives U+0100, setting it U+0101. Counting from lo lets a run start at an
  // odd code point.
  if (d == detail::kUpperLower) return c.lo + (((r - c.lo) & ~1u) | (which == kLower ? 1u : 0u));
  return static_cast<char32_t>(static_cast<int32_t>(r) + d);
}

const detail::RunePair* findPair(std::span<const detail::RunePair> pairs, char32_t r) {
  auto it = std::lower_bound(pairs.begin(), pairs.end(), r,
                             [](const detail::RunePair& p, char32_t x) { return p.from < x; });
  return it != pairs.end() && it->from == r ? &*it : nullptr;
}

template <class F>
std::string mapRunes(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    DecodedRune d = DecodeRune(s.substr(i));
    // Size 1 marks an invalid byte, copied as it is. A U+FFFD properly encoded in s has size 3 and
    // goes through f.
    if (d.rune == kRuneError && d.size == 1) {
      out.push_back(s[i]);
    } else {
      AppendRune(out, f(d.rune));
    }
    i += static_cast<size_t>(d.size);
  }
  return out;
}

}  // namespace

GeneralCategory Category(char32_t r) { return static_cast<GeneralCategory>(lookup(detail::kCategoryTable, r)); }
std::string_view CategoryName(GeneralCategory c) { return nameOf(detail::kCategoryNames, c); }

using GC = GeneralCategory;

bool IsLetter(char32_t r) { return in(Category(r), GC::Lu, GC::Lo); }
bool IsDigit(char32_t r) { return r < 0x80 ? r >= '0' && r <= '9' : Category(r) == GC::Nd; }
bool IsNumber(char32_t r) { return in(Category(r), GC::Nd, GC::No); }
bool IsSpace(char32_t r) { return lookup(detail::kWhiteSpaceTable, r) != 0; }
bool IsPunct(char32_t r) { return in(Category(r), GC::Pc, GC::Po); }
bool IsSymbol(char32_t r) { return in(Category(r), GC::Sm, GC::So); }
bool IsMark(char32_t r) { return in(Category(r), GC::Mn, GC::Me); }
bool IsGraphic(char32_t r) { return in(Category(r), GC::Lu, GC::Zs); }
bool IsControl(char32_t r) { return Category(r) == GC::Cc; }
bool IsUpper(char32_t r) { return Category(r) == GC::Lu; }
bool IsLower(char32_t r) { return Category(r) == GC::Ll; }
bool IsTitle(char32_t r) { return Category(r) == GC::Lt; }
// The range stops before the space separators, so U+0020 is let in by hand and U+00A0 stays out.
bool IsPrint(char32_t r) { return r == ' ' || in(Category(r), GC::Lu, GC::So); }

bool IsPatternSyntax(char32_t r) { return lookup(detail::kPatternSyntaxTable, r) != 0; }
bool IsPatternWhiteSpace(char32_t r) { return lookup(detail::kPatternWhiteSpaceTable, r) != 0; }
bool IsExtendedPictographic(char32_t r) { return BreakPropertiesOf(r).ExtendedPictographic(); }

char32_t ToUpper(char32_t r) { return toCase(kUpper, r); }
char32_t ToLower(char32_t r) { return toCase(kLower, r); }
char32_t ToTitle(char32_t r) { return toCase(kTitle, r); }

char32_t FoldCase(char32_t r) {
  if (r < 0x80) return toCase(kLower, r);
  if (const detail::RunePair* p = findPair(detail::kFoldExceptions, r)) return p->to;
  return toCase(kLower, r);
}

char32_t SimpleFold(char32_t r) {
  // The exceptions cover what the mappings can't give, such as 'k' to U+212A or U+00DF to U+1E9E.
  // Otherwise the class is r and at most one partner, found by whichever mapping changes r.
  if (const detail::RunePair* p = findPair(detail::kOrbitExceptions, r)) return p->to;
  char32_t l = ToLower(r);
  return l != r ? l : ToUpper(r);
}

std::string ToUpper(std::string_view s) { return mapRunes(s, [](char32_t r) { return ToUpper(r); }); }
std::string ToLower(std::string_view s) { return mapRunes(s, [](char32_t r) { return ToLower(r); }); }
std::string FoldCase(std::string_view s) { return mapRunes(s, [](char32_t r) { return FoldCase(r); }); }

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x < 0x80 && y < 0x80) {
      if (x != y && toCase(kLower, x) != toCase(kLower, y)) return false;
      ++i, ++j;
      continue;
    }
    // Reached too when one side is ASCII: "K" equals U+212A, one byte against three, so i and j
    // advance separately and the lengths can't be compared beforehand.
    DecodedRune p = DecodeRune(a.substr(i)), q = DecodeRune(b.substr(j));
    if (p.rune != q.rune && FoldCase(p.rune) != FoldCase(q.rune)) return false;
    i += static_cast<size_t>(p.size);
    j += static_cast<size_t>(q.size);
  }
  return i == a.size() && j == b.size();
}

int DigitValue(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9' ? static_cast<int>(r - '0') : -1;
  // Nd ensures that a zero lies at most nine below r; without this check a letter would give its
  // distance to some earlier zero. For U+0669 the result is 0x0669 - 0x0660 = 9.
  if (Category(r) != GC::Nd) return -1;
  auto zeros = detail::kDigitZeros;
  auto it = std::upper_bound(zeros.begin(), zeros.end(), static_cast<uint32_t>(r));
  return static_cast<int>(r - *(it - 1));
}

Script ScriptOf(char32_t r) { return static_cast<Script>(lookup(detail::kScriptTable, r)); }
std::string_view ScriptName(Script s) { return nameOf(detail::kScriptNames, s); }
std::string_view ScriptCode(Script s) { return nameOf(detail::kScriptCodes, s); }

std::span<const Script> ScriptExtensionsOf(char32_t r) {
  uint32_t set = 0;
  if (r <= kMaxRune) {
    auto ranges = detail::kScriptExtensionTable;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), (static_cast<uint32_t>(r) << 8) | 0xFF);
    set = *(it - 1) & 0xFF;
  }
  // Set 0, which values above kMaxRune get as well, means the rune's own script, given as a
  // one-element view into a table so that nothing is allocated.
  if (set == 0) return detail::kEachScript.subspan(static_cast<size_t>(ScriptOf(r)), 1);
  // Sets are numbered from 1, so the starts need one entry more than there are sets.
  size_t from = detail::kScriptSetStarts[set - 1], to = detail::kScriptSetStarts[set];
  return detail::kScriptSetMembers.subspan(from, to - from);
}

bool InScript(char32_t r, Script s) {
  auto scripts = ScriptExtensionsOf(r);
  return std::find(scripts.begin(), scripts.end(), s) != scripts.end();
}

EastAsianWidth EastAsianWidthOf(char32_t r) {
  return static_cast<EastAsianWidth>(lookup(detail::kEastAsianWidthTable, r));
}
GraphemeBreak GraphemeBreakOf(char32_t r) { return BreakPropertiesOf(r).Grapheme(); }
WordBreak WordBreakOf(char32_t r) { return BreakPropertiesOf(r).Word(); }
LineBreak LineBreakOf(char32_t r) { return BreakPropertiesOf(r).Line(); }

std::string_view EastAsianWidthName(EastAsianWidth v) { return nameOf(detail::kEastAsianWidthNames, v); }
std::string_view GraphemeBreakName(GraphemeBreak v) { return nameOf(detail::kGraphemeBreakNames, v); }
std::string_view WordBreakName(WordBreak v) { return nameOf(detail::kWordBreakNames, v); }
std::string_view LineBreakName(LineBreak v) { return nameOf(detail::kLineBreakNames, v); }

}  // namespace vexo::base

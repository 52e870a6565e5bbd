/*
 * Implements text ranges over an array of code points, with positions counted in code points and
 * spans that exclude their End. IsBoundary defines where units begin; NextBoundary and
 * PrevBoundary walk to those places, and moving and expanding a span are built on the two.
 * Formatting comes from runs found by binary search, so the runs must be in ascending order
 * without overlap; positions between runs get default formatting. The functions that read
 * characters index the text directly, so their spans must already lie inside it, which Clamp
 * ensures.
 */
#include "vexo/internal/uia/text.h"

#include <algorithm>

#include "vexo/base/unicode.h"

namespace vexo::uia {

namespace {

using platform::AccessTextRun;

// The first run whose End is at least p, or above p when strictly.
const AccessTextRun* runEndingFrom(const Text& t, int64_t p, bool strictly) {
  // With runs 0 to 5 and 5 to 9, position 5 finds the first run when not strict and the second
  // when strict. The result points into t.Runs and is null past the last run.
  auto it = strictly ? std::upper_bound(t.Runs.begin(), t.Runs.end(), p,
                                        [](int64_t v, const AccessTextRun& r) { return v < r.End; })
                     : std::lower_bound(t.Runs.begin(), t.Runs.end(), p,
                                        [](const AccessTextRun& r, int64_t v) { return r.End < v; });
  return it == t.Runs.end() ? nullptr : &*it;
}

// Page and any unit after it in the enum are treated as the whole document, so this depends on the
// order of the enumerators.
TextUnit effective(TextUnit unit) {
  return static_cast<int32_t>(unit) >= static_cast<int32_t>(TextUnit::Page) ? TextUnit::Document
                                                                              : unit;
}

// Red goes in the low byte and alpha is dropped: R 0x11, G 0x22, B 0x33 gives 0x332211.
int32_t colorRef(platform::Color c) { return c.R | (c.G << 8) | (c.B << 16); }

// The run at a position: an all-zero run where none covers it.
const AccessTextRun& runAt(const Text& t, int64_t p) {
  // Static, because the function returns a reference that must outlive the call.
  static const AccessTextRun none;
  // The strict search gives a position shared by two runs to the later one, whose first character
  // it is.
  const AccessTextRun* r = runEndingFrom(t, p, true);
  return r != nullptr && r->Start <= p ? *r : none;
}

// Fields that are unset in the run get a default, so uncovered text reads as Segoe UI, 10.5 and
// weight 400. Each attribute keeps to one value type apart from NotSupported, which lets Same
// compare results between runs.
Value formatValue(const Text& t, const AccessTextRun& r, int32_t attribute) {
  switch (attribute) {
    case id::BackgroundColorAttribute:
      if (r.Background.A == 0) return NotSupported{};
      return colorRef(r.Background);
    case id::ForegroundColorAttribute:
      if (r.Color.A == 0) return NotSupported{};
      return colorRef(r.Color);
    case id::FontNameAttribute:
      if (r.Family.empty() || r.Family == "system-ui") return std::string("Segoe UI");
      return r.Family;
    case id::FontSizeAttribute:
      // Scales pixels to points at 96 pixels per inch: 16 becomes 12, and the default 14 becomes
      // 10.5.
      return (r.Size > 0 ? static_cast<double>(r.Size) : 14.0) * 0.75;
    case id::FontWeightAttribute:
      return static_cast<int32_t>(r.Weight > 0 ? std::min<int64_t>(r.Weight, INT32_MAX) : 400);
    case id::IsItalicAttribute:
      return r.Italic;
    case id::IsReadOnlyAttribute:
      // Read from the text and not from the run, so this attribute can't be mixed within a range.
      return t.ReadOnly;
    case id::StrikethroughStyleAttribute:
      return int32_t{r.Strikethrough ? 1 : 0};
    case id::UnderlineStyleAttribute:
      return int32_t{r.Underline ? 1 : 0};
    case id::StyleIdAttribute:
      // Text outside a heading gets 70012; headings get 70001 to 70009, with deeper levels held at
      // 70009.
      if (r.Heading <= 0) return int32_t{70012};
      return static_cast<int32_t>(70000 + std::min<int64_t>(r.Heading, 9));
    default:
      return NotSupported{};
  }
}

}  // namespace

// End is raised to the clamped Start, so a reversed span becomes empty: {8, 3} in a text of 5
// gives {5, 5}.
Span Clamp(const Text& t, Span s) {
  const int64_t n = t.Size();
  s.Start = std::max<int64_t>(std::min(s.Start, n), 0);
  s.End = std::max(std::max<int64_t>(std::min(s.End, n), 0), s.Start);
  return s;
}

// Returns 1 for word characters, 0 for space and 2 for everything else, such as punctuation.
// Neighbours of different classes are what splits words.
int WordClass(char32_t c) {
  if (base::IsLetter(c) || base::IsDigit(c) || c == U'_') return 1;
  if (base::IsSpace(c)) return 0;
  return 2;
}

bool IsBoundary(const Text& t, int64_t p, TextUnit unit) {
  const int64_t n = t.Size();
  // Both ends of the text are boundaries for every unit. Returning here also keeps the reads of p
  // and p - 1 below in range.
  if (p <= 0 || p >= n) return true;
  const char32_t c = t.Runes[p], b = t.Runes[p - 1];
  switch (unit) {
    case TextUnit::Character:
      return true;
    case TextUnit::Format: {
      // The search is not strict, so a run that ends exactly at p is found and its End is seen as
      // a boundary.
      const AccessTextRun* r = runEndingFrom(t, p, false);
      return r != nullptr && (p == r->Start || p == r->End);
    }
    case TextUnit::Word:
      // Spaces stay with the word before them, except after a newline, where they start a new
      // unit. In "ab cd" the word boundaries are 0, 3 and 5.
      if (base::IsSpace(c)) return b == U'\n';
      return base::IsSpace(b) || WordClass(b) != WordClass(c);
    case TextUnit::Line:
    case TextUnit::Paragraph:
      // Lines and paragraphs both start just after a newline, so the newline belongs to the unit
      // it closes.
      return b == U'\n';
    default:
      return false;
  }
}

// Returns the first boundary after p, or the text's size when there is none.
int64_t NextBoundary(const Text& t, int64_t p, TextUnit unit) {
  const int64_t n = t.Size();
  if (unit == TextUnit::Format) {
    const AccessTextRun* r = runEndingFrom(t, p, true);
    if (r == nullptr) return n;
    // Before the run's Start, p lies in a gap, which ends where the run begins.
    return std::min(n, p < r->Start ? r->Start : r->End);
  }
  int64_t q = std::max<int64_t>(p + 1, 1);
  while (q < n && !IsBoundary(t, q, unit)) ++q;
  return std::min(q, std::max<int64_t>(n, 0));
}

// Returns the last boundary before p, or 0 when there is none. A position beyond the text first
// comes back to its end.
int64_t PrevBoundary(const Text& t, int64_t p, TextUnit unit) {
  if (unit == TextUnit::Format) {
    auto k = std::lower_bound(t.Runs.begin(), t.Runs.end(), p,
                              [](const AccessTextRun& r, int64_t v) { return r.Start < v; }) -
             t.Runs.begin();
    if (k == 0) return 0;
    const AccessTextRun& r = t.Runs[static_cast<size_t>(k - 1)];
    // This run is the last to start before p. If it also ends before p, then p follows a gap, and
    // the gap's beginning is the boundary.
    return r.End < p ? r.End : r.Start;
  }
  if (p <= 0) return 0;
  if (p > t.Size()) return t.Size();
  int64_t q = p - 1;
  while (q > 0 && !IsBoundary(t, q, unit)) --q;
  return std::max<int64_t>(q, 0);
}

// Moves one end by up to count units and returns the signed number of steps made, which is smaller
// when the text runs out: in "ab cd", 5 words forward from 0 stops at 5 and returns 2.
int64_t MoveEndpoint(const Text& t, Span& s, Endpoint end, TextUnit unit, int64_t count) {
  unit = effective(unit);
  const int64_t n = t.Size();
  int64_t q = end == Endpoint::End ? s.End : s.Start;
  int64_t moved = 0;
  while (count > 0 && q < n) {
    q = NextBoundary(t, q, unit);
    --count;
    ++moved;
  }
  while (count < 0 && q > 0) {
    q = PrevBoundary(t, q, unit);
    ++count;
    --moved;
  }
  // The other end is dragged along when the moved one passes it, so Start never exceeds End.
  if (end == Endpoint::End) {
    s.End = q;
    s.Start = std::min(s.Start, q);
  } else {
    s.Start = q;
    s.End = std::max(s.End, q);
  }
  return moved;
}

// Replaces the span with the unit that holds its Start; the old End is ignored. In "ab cd", a
// Start of 4 gives the word {3, 5}.
void ExpandToEnclosingUnit(const Text& t, Span& s, TextUnit unit) {
  const int64_t n = t.Size();
  if (static_cast<int32_t>(unit) > static_cast<int32_t>(TextUnit::Paragraph)) {
    s = {0, n};
    return;
  }
  int64_t q = s.Start;
  // The end of the text holds no character, so it counts as part of the last unit.
  if (q >= n && n > 0) q = n - 1;
  if (!IsBoundary(t, q, unit)) q = PrevBoundary(t, q, unit);
  s = {q, NextBoundary(t, q, unit)};
}

// An empty span moves like a caret and stays empty. Any other span is first aligned to its unit's
// start, which isn't counted, then moved and made to cover one whole unit.
int64_t Move(const Text& t, Span& s, TextUnit unit, int64_t count) {
  if (count == 0) return 0;
  const int64_t n = t.Size();
  if (s.Start == s.End) {
    int64_t moved = MoveEndpoint(t, s, Endpoint::Start, unit, count);
    // Needed when moving back, since MoveEndpoint leaves End behind.
    s.End = s.Start;
    return moved;
  }
  unit = effective(unit);
  // A document has no neighbour to move to, so the span just grows to the whole text and no
  // movement is reported.
  if (unit == TextUnit::Document) {
    s = {0, n};
    return 0;
  }
  int64_t q = s.Start, moved = 0;
  if (q < n && !IsBoundary(t, q, unit)) q = PrevBoundary(t, q, unit);
  if (count > 0) {
    for (int64_t i = 0; i < count; ++i) {
      int64_t next = NextBoundary(t, q, unit);
      // Stops on the last unit instead of at the text's end, where the span would be empty. From
      // the first word of "ab cd", 5 words forward gives {3, 5} and returns 1.
      if (next >= n || next == q) break;
      q = next;
      ++moved;
    }
  } else {
    while (moved > count && q > 0) {
      q = PrevBoundary(t, q, unit);
      --moved;
    }
  }
  s = {q, NextBoundary(t, q, unit)};
  return moved;
}

// A negative maxLength means no limit. Otherwise it counts UTF-16 units, not code points.
std::u16string GetText(const Text& t, Span s, int32_t maxLength) {
  std::u16string out;
  for (int64_t i = s.Start; i < s.End; ++i) {
    char32_t c = t.Runes[static_cast<size_t>(i)];
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, which splits into
      // 0xD83D and 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      // A lone surrogate is not a valid character and becomes U+FFFD.
      out += static_cast<char16_t>(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
    }
    // Leaves only once the limit is exceeded, so the check below can tell that the text was cut.
    if (maxLength >= 0 && out.size() > static_cast<size_t>(maxLength)) break;
  }
  if (maxLength >= 0 && out.size() > static_cast<size_t>(maxLength)) {
    out.resize(static_cast<size_t>(maxLength));
    // The cut may fall inside a pair; the high half left at the end is replaced, keeping the
    // output valid UTF-16.
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.back() = 0xFFFD;
  }
  return out;
}

// Returns the value shared by the whole span, or Mixed at the first difference. Formatting changes
// only at run edges, so one position in each stretch is enough.
Value Attribute(const Text& t, Span s, int32_t attribute) {
  const int64_t n = t.Size();
  int64_t d = s.Start;
  // An empty span at the end of the text takes the formatting of the last character.
  if (s.Start == s.End && n > 0 && s.Start == n) d = s.Start - 1;
  const int64_t limit = s.Start == s.End ? std::min(n, s.Start + 1) : s.End;
  Value first = formatValue(t, runAt(t, d), attribute);
  for (d = NextBoundary(t, d, TextUnit::Format); d < limit;
       d = NextBoundary(t, d, TextUnit::Format)) {
    if (!Same(first, formatValue(t, runAt(t, d), attribute))) return Mixed{};
  }
  return first;
}

// A match must lie entirely within the span, and an empty needle finds nothing. Backward returns
// the last match instead of the first.
std::optional<Span> FindText(const Text& t, Span s, std::u32string_view needle, bool backward,
                             bool ignoreCase) {
  if (needle.empty()) return std::nullopt;
  std::u32string hay(t.Runes.substr(static_cast<size_t>(s.Start),
                                    static_cast<size_t>(s.End - s.Start)));
  std::u32string want(needle);
  if (ignoreCase) {
    // Lower-casing maps one code point to one, so offsets in the copy remain valid in the text.
    for (char32_t& c : hay) c = base::ToLower(c);
    for (char32_t& c : want) c = base::ToLower(c);
  }
  size_t at = backward ? hay.rfind(want) : hay.find(want);
  if (at == std::u32string::npos) return std::nullopt;
  // The match offset is relative to the span, so Start is added: in "ab cd" searched from 1, "cd"
  // is found at 2 and gives {3, 5}.
  int64_t start = s.Start + static_cast<int64_t>(at);
  return Span{start, start + static_cast<int64_t>(want.size())};
}

// Cuts the span into stretches of uniform formatting, gaps included, and returns the first whose
// value matches, clipped to the span.
std::optional<Span> FindAttribute(const Text& t, Span s, int32_t attribute, const Value& value,
                                  bool backward) {
  std::vector<Span> pieces;
  for (int64_t p = s.Start; p < s.End;) {
    int64_t end = std::min(s.End, NextBoundary(t, p, TextUnit::Format));
    // Guarantees progress: if the boundary doesn't advance, the rest of the span becomes one piece
    // and the loop ends.
    if (end <= p) end = s.End;
    pieces.push_back({p, end});
    p = end;
  }
  if (backward) std::reverse(pieces.begin(), pieces.end());
  for (const Span& piece : pieces) {
    Value v = formatValue(t, runAt(t, piece.Start), attribute);
    // Unsupported values never match, even when the value sought is itself NotSupported.
    if (!std::holds_alternative<NotSupported>(v) && Same(v, value)) return piece;
  }
  return std::nullopt;
}

}  // namespace vexo::uia

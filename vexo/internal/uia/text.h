// The text of an editable field as UI Automation reads it: code-point positions, the text units
// and their boundaries, moving and expanding ranges, formatting attributes over runs, and
// search. Portable: the Windows text pattern wraps these in COM text ranges.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vexo/internal/uia/model.h"

namespace vexo::uia {

enum class TextUnit : int32_t {
  Character = 0,
  Format = 1,
  Word = 2,
  Line = 3,
  Paragraph = 4,
  Page = 5,
  Document = 6,
};

enum class Endpoint : int32_t { Start = 0, End = 1 };

// The text a range reads: the node's Value as code points, its formatting runs (sorted, not
// overlapping, gaps allowed) and whether the field is read-only.
struct Text {
  std::u32string_view Runes;
  std::span<const platform::AccessTextRun> Runs;
  bool ReadOnly = false;

  int64_t Size() const { return static_cast<int64_t>(Runes.size()); }
};

// A range from Start up to, not including, End.
struct Span {
  int64_t Start = 0;
  int64_t End = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// Limits both ends to the text, with End at least Start.
Span Clamp(const Text& t, Span s);

// 1 a letter, a decimal digit or "_"; 0 white space; 2 anything else.
int WordClass(char32_t c);

bool IsBoundary(const Text& t, int64_t p, TextUnit unit);
int64_t NextBoundary(const Text& t, int64_t p, TextUnit unit);
int64_t PrevBoundary(const Text& t, int64_t p, TextUnit unit);

// Moves one end by count units; the other end follows when passed. The units moved, signed.
int64_t MoveEndpoint(const Text& t, Span& s, Endpoint end, TextUnit unit, int64_t count);
void ExpandToEnclosingUnit(const Text& t, Span& s, TextUnit unit);
// Moves the range by count units; the units moved, signed.
int64_t Move(const Text& t, Span& s, TextUnit unit, int64_t count);

// The range's text in UTF-16, cut to maxLength code units when maxLength is 0 or more; a pair
// cut in half reads as U+FFFD.
std::u16string GetText(const Text& t, Span s, int32_t maxLength);

// The attribute's value over the range: its value, NotSupported, or Mixed when it changes.
Value Attribute(const Text& t, Span s, int32_t attribute);

std::optional<Span> FindText(const Text& t, Span s, std::u32string_view needle, bool backward,
                             bool ignoreCase);
std::optional<Span> FindAttribute(const Text& t, Span s, int32_t attribute, const Value& value,
                                  bool backward);

namespace id {
inline constexpr int32_t BackgroundColorAttribute = 40001;
inline constexpr int32_t FontNameAttribute = 40005;
inline constexpr int32_t FontSizeAttribute = 40006;
inline constexpr int32_t FontWeightAttribute = 40007;
inline constexpr int32_t ForegroundColorAttribute = 40008;
inline constexpr int32_t IsItalicAttribute = 40014;
inline constexpr int32_t IsReadOnlyAttribute = 40015;
inline constexpr int32_t StrikethroughStyleAttribute = 40026;
inline constexpr int32_t UnderlineStyleAttribute = 40030;
inline constexpr int32_t StyleIdAttribute = 40034;
}  // namespace id

}  // namespace vexo::uia

// Unicode text segmentation on the base library's property tables: extended grapheme
// clusters and words (UAX #29) and line-break opportunities (UAX #14, with the numeric
// tailoring that the Unicode conformance data uses). Positions are rune indexes; a position k
// lies before rune k.
#pragma once

#include <span>
#include <vector>

namespace vexo::segment {

// Fills out with the start of every grapheme cluster followed by the rune count; an empty
// input gives the single value 0. The vector keeps its storage between calls.
void Graphemes(std::span<const char32_t> runes, std::vector<int>& out);

// Fills out with every word boundary: 0, each inner boundary and the rune count (the single
// value 0 for an empty input).
void Words(std::span<const char32_t> runes, std::vector<int>& out);

struct Break {
  int Pos = 0;             // a line may end before rune Pos (Pos is never 0)
  bool Mandatory = false;  // after a hard line break, or the end of the text
  bool operator==(const Break&) const = default;
};

// Fills out with the line-break opportunities in ascending order; the rune count comes last
// for a non-empty input.
void LineBreaks(std::span<const char32_t> runes, std::vector<Break>& out);

}  // namespace vexo::segment

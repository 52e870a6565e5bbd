// Markdown formatting commands of the full view's toolbar and shortcuts: each takes the source
// text and a selection (byte offsets, start ≤ end) and answers one replacement and the selection
// to set after it. They change nothing themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace plenith::cards {

// Replace From … To of the text by Text, then select Anchor … Head of the text after the edit.
struct mdEdit {
  int64_t From = 0;
  int64_t To = 0;
  std::string Text;
  int64_t Anchor = 0;
  int64_t Head = 0;
  friend bool operator==(const mdEdit&, const mdEdit&) = default;
};

// The text with the edit's replacement made.
std::string appliedTo(std::string_view text, const mdEdit& e);

// The line kinds of setLines.
namespace lineKind {
inline constexpr std::string_view H1 = "h1";
inline constexpr std::string_view H2 = "h2";
inline constexpr std::string_view H3 = "h3";
inline constexpr std::string_view Quote = "quote";
inline constexpr std::string_view Bullet = "bullet";
inline constexpr std::string_view Ordered = "ordered";
inline constexpr std::string_view Task = "task";
}  // namespace lineKind

// The pattern of a line's indentation (group 1) and block marker with its spaces (group 2).
inline constexpr std::string_view mdMarkerPattern =
    R"(^(\s*)(#{1,6}\s+|>\s?|[-*+]\s+\[[ xX]\]\s+|[-*+]\s+|\d+[.)]\s+)?)";

// Toggles an inline marker ("**", "*", "~~", "`") around the selection.
mdEdit wrapInline(std::string_view text, int64_t start, int64_t end, std::string_view marker);
// Makes the selection a link to "https://", or inserts a link with the word text.
mdEdit mdLink(std::string_view text, int64_t start, int64_t end);
// Toggles a line kind on every line of the selection, replacing another kind's marker.
mdEdit setLines(std::string_view text, int64_t start, int64_t end, std::string_view kind);
// Puts the selected lines in a code fence, or inserts an empty fence at the caret.
mdEdit codeFence(std::string_view text, int64_t start, int64_t end);
// Inserts a two-column table after the line holding start, selecting the first heading.
mdEdit mdTable(std::string_view text, int64_t start);
// Replaces the selection by a block on lines of its own, with the caret after it.
mdEdit mdBlock(std::string_view text, int64_t start, int64_t end, std::string_view block);

// The start of the selection's first line and the end of its last; a selection ending just
// after a line break does not take in the line that follows.
std::pair<int64_t, int64_t> linesOf(std::string_view text, int64_t start, int64_t end);
// The marker written for a line kind on line number n (from 1); "" for an unknown kind.
std::string lineMark(std::string_view kind, int64_t n);
// Whether a line's marker, trimmed, marks it with the kind.
bool isMark(std::string_view kind, std::string_view marker);

}  // namespace plenith::cards

// Rich text as HTML: the fragment a copy puts on the clipboard (Text::HTML) and the reader of
// pasted HTML (ParseHTML), with the link filter and the CSS colour forms that the other
// converters share. Both directions are pure and never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vexo/ui/color.h"
#include "vexo/ui/richtext/text.h"

namespace vexo::html {
class Tree;
}

namespace vexo::ui::richtext {

// Pasted HTML larger than this is read as plain text.
inline constexpr int64_t kMaxHTMLBytes = int64_t{64} << 20;
// Elements nested deeper than this make the paste plain text.
inline constexpr int64_t kMaxHTMLDepth = 1024;
// "data:" pictures with more pixels than this stay undecoded.
inline constexpr int64_t kMaxPicturePixels = 33554432;

// The text of an HTML document or fragment. Markup that cannot be read is dropped; input over
// the size or depth cap becomes plain text.
Text ParseHTML(std::string_view src);

// The link with blanks and control characters trimmed, or "" for script and data links.
std::string safeLink(std::string_view link);
// "#rrggbb" for opaque colours, else "rgba(r,g,b,a)".
std::string cssColor(ui::Color c);
// Hex and rgb()/rgba() colours; none for anything else and for transparent ones.
std::optional<ui::Color> parseCSSColor(std::string_view text);

namespace detail {
// The text of a parsed document.
Text readTree(const vexo::html::Tree& tree);
// The paragraphs of a parsed document, gathered into a Text as the walk goes.
textBuilder walkTree(const vexo::html::Tree& tree);
// Reads the tree while it is parsed, after about every readEvery nodes made, freeing what it
// has read.
Text parseHTML(std::string_view src, int64_t maxBytes, int64_t maxDepth, int64_t readEvery = 1024);
// The family as a CSS string in single quotes, escaped.
std::string cssFamily(std::string_view family);
}  // namespace detail

}  // namespace vexo::ui::richtext

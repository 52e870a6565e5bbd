// Text labels ("text" cards): their math between "$$" delimiters kept byte for byte through the
// rich-text reading and writing, and the choice of editor that keeps a card's Markdown whole.
//
// Rich text cannot express everything Markdown can (tables, footnotes, fence languages, empty
// paragraphs, list starts, link titles, HTML blocks): a card whose Markdown does not come back
// unchanged from reading and writing is edited as Markdown source instead, so that opening an
// editor never rewrites a card.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/doc/canvas.h"

namespace plenith::cards {

// Replaces the inside of every "$$" math span of text by fn's result; the delimiters and
// everything outside stay as they are.
std::string rewriteLabelMath(std::string_view text,
                             const std::function<std::string(std::string_view)>& fn);

// Before reading: every character inside math becomes a numeric character reference, a line
// feed a hard line break, so that no character is taken as Markdown syntax.
std::string protectLabelMath(std::string_view text);
// After writing: inside math, the writer's escapes (a backslash before ASCII punctuation or a
// line feed) are removed and two line feeds become one.
std::string restoreLabelMath(std::string_view markdown);

// The rich-text reading and writing of a label's Markdown; both are absent until the rich-text
// Markdown reader and writer land.
struct labelConverter {
  // Markdown to Markdown through rich text: read, then written back.
  std::function<std::string(std::string_view)> roundTrip;
};

// Whether a label's text may be edited as rich text: its Markdown comes back unchanged. Without
// a converter, never.
bool editsAsRichText(std::string_view text, const labelConverter& conv);

// A label's text size factor f: its width scales with its text.
void setLabelSize(doc::Node& n, double f);
// A label's colour by name; "ink", the default, is stored as none.
void setLabelColor(doc::Node& n, std::string_view name);

}  // namespace plenith::cards

// Text labels ("text" cards): their math between "$$" delimiters kept byte for byte through the
// rich-text reading and writing, and the choice of editor that keeps a card's Markdown whole.
//
// Rich text cannot express everything Markdown can (tables, footnotes, fence languages, empty
// paragraphs, list starts, link titles, HTML blocks): a card whose Markdown does not come back
// unchanged from reading and writing is edited as Markdown source instead, so that opening an
// editor never rewrites a card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/doc/canvas.h"
#include "vexo/ui/richtext/document.h"
#include "vexo/ui/richtext/text.h"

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

// A label's Markdown read into rich text, its math kept literal.
vexo::ui::richtext::Text parseLabelText(std::string_view markdown);
// Rich text written back as a label's Markdown, its math as it was typed.
std::string labelMarkdown(const vexo::ui::richtext::Text& t);

// Whether a label's text may be edited as rich text: its Markdown comes back unchanged.
bool editsAsRichText(std::string_view text);

// The rich-text document of a label edited in place, made when its edit starts.
struct labelDoc {
  int64_t key = -1;  // the edit it was made for
  std::unique_ptr<vexo::ui::richtext::Document> doc;  // none: the label is edited as source
  uint64_t written = 0;  // the document's version last written to the card
  std::string text;      // the card's text the document holds
};
// The label's document for the edit key, made afresh for a new edit, and read again when the
// card's text changed outside the editor.
labelDoc& labelDocOf(std::unordered_map<doc::ID, labelDoc>& docs, const doc::Node& n,
                     int64_t key);

// A label's text size factor f: its width scales with its text.
void setLabelSize(doc::Node& n, double f);
// A label's colour by name; "ink", the default, is stored as none.
void setLabelColor(doc::Node& n, std::string_view name);

}  // namespace plenith::cards

// Rich text as Markdown: the reader of text cards and pasted "text/markdown" (ParseMarkdown),
// and the writer that text cards keep their content in (Text::Markdown). The dialect is
// CommonMark with tables, task lists, strikethrough, extended autolinks and footnotes. Both
// directions are pure and never fail; what one side cannot hold is dropped.
#pragma once

#include <string_view>

#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext {

// The text of a Markdown source. Thematic breaks, math, link titles, code-block languages,
// list start numbers, table alignments and unknown inline HTML are dropped; links and picture
// addresses pass safeLink. Deep nesting reads without recursion.
Text ParseMarkdown(std::string_view source);

}  // namespace vexo::ui::richtext

// Code blocks of the Markdown view: what a host's code block renderer receives, and the pieces
// of the default rendering (a framed, highlighted body with a copy button) for reuse.
#pragma once

#include <cstdint>
#include <string>

#include "vexo/ui/element.h"

namespace vexo::ui::markdown {

namespace detail {
struct viewState;
}

struct CodeBlockView {
  std::string Language;  // first word of the fence's info string; empty when none
  std::string Info;      // the whole info string
  bool Open = false;     // still streaming: the closing fence has not arrived
  int64_t Index = 0;     // the block's index in the view's Document
  detail::viewState* st = nullptr;

  // The block's text: every line followed by a line feed.
  std::string Code() const;
  // The copy button of the default frame.
  Element CopyButton(Context& c) const;
  // The highlighted body, in chunks of 32 lines.
  Element Body(Context& c) const;
};

// The default rendering: a framed column with the language and copy button above the body.
Element DefaultCodeBlock(Context& c, const CodeBlockView& v);

}  // namespace vexo::ui::markdown

// Package-private helpers of the code editor.
#pragma once

#include <cstdint>
#include <string_view>

#include "vexo/internal/rope/text.h"
#include "vexo/ui/editor/buffer.h"

namespace vexo::editor::detail {

// The text with "\r\n" turned into "\n", built piece by piece; crlf tells whether any came.
rope::Text buildLF(std::string_view s, bool& crlf);
// About what a change list keeps alive in the text before it and after it: the bytes it
// replaced and inserted, and the leaves and nodes its edit copied.
int64_t pinnedBytes(const changeList& list);

}  // namespace vexo::editor::detail

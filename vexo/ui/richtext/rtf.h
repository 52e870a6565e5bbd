// The RTF reader for pasted "text/rtf": a forgiving single pass that keeps paragraphs, bold,
// italic, underline, strike-through, alignment, list items with their level, hyperlinks from
// fields and the characters, and skips everything else. It never fails. Bytes above 127 read
// in the code page of the current font's character set (\fcharset), else in the document's
// (\ansicpg): the Windows single-byte pages 874 and 1250–1258 and the double-byte pages 932,
// 936, 949 and 950; Windows-1252 for any other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vexo/ui/richtext/text.h"

namespace vexo::ui::richtext {

// Groups nested deeper than this are read as if their braces were not there.
inline constexpr int64_t kMaxRTFDepth = 512;

Text ParseRTF(std::string_view rtf);

namespace detail {
// The target of a HYPERLINK field instruction ("#name" for a bookmark), or "".
std::string hyperlink(std::string_view instruction);
}  // namespace detail

}  // namespace vexo::ui::richtext

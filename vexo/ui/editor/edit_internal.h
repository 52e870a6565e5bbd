// Text helpers shared by the controller's editing, line and command code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/rope/text.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/controller.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor {

bool isBlank(char c);
std::string_view leadingBlanks(std::string_view s);
std::string_view trimRight(std::string_view s);
// Empty after trimming all white space.
bool blankLine(std::string_view s);
// Sorted by start; overlapping or touching pure deletions fused.
std::vector<Edit> mergeEdits(std::vector<Edit> edits);
// One level less: a trailing tab, or trailing spaces back to a tab stop.
std::string outdentOnce(std::string_view indent, int64_t tabSize);
int64_t visualWidth(std::string_view s, int64_t tabSize);
// The text converted by a case command; any other command leaves it.
std::string convertCase(std::string_view text, uint16_t command);
// Every end clamped to the text, then merged: a remembered list put back.
void clampMerge(std::vector<sel>& list, int64_t len);
// The lines sorted, reversed or made unique by a line command; false for any other command.
// compared, when given, counts the comparisons (or look-ups) made.
bool rewriteLines(std::vector<std::string_view>& lines, uint16_t command,
                  int64_t* compared = nullptr);
// Exact both ways.
std::shared_ptr<const packedSels> packSels(const std::vector<sel>& list);
void unpackSels(const packedSels& p, std::vector<sel>& out);
bool sameSels(const packedSels& p, const std::vector<sel>& list);
// The structure of the process's last copy.
clipboard& lastCopy();

}  // namespace vexo::editor

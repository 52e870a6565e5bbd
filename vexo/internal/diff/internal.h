// Package-private steps of the line diff, open to its tests.
#pragma once

#include <string_view>

namespace vexo::diff::detail {

// Columns of leading blanks (a tab to the next multiple of 8), at most 200; −1 for a line of
// blanks only.
int indentOf(std::string_view line);

}  // namespace vexo::diff::detail

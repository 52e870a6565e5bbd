// Checks that a diff is one: hunks in order, never empty, apart by an unchanged line, and the
// lines between them equal on both sides, so that applying them to the old lines gives the new.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/diff/diff.h"

namespace vexo::diff {

// Empty when the hunks turn old into new; otherwise what is wrong.
std::string CheckHunks(std::span<const std::string_view> oldLines,
                       std::span<const std::string_view> newLines, const std::vector<Hunk>& hs);

}  // namespace vexo::diff

// Line diff: which runs of old lines are replaced by which runs of new lines. A histogram diff
// anchored on rare lines, a cost-limited linear-space Myers diff where the histogram gives up,
// then each changed run slid to where its indentation reads best. No state between calls: any
// thread may call, several at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexo::diff {

// Old lines A0 … A1 − 1 are replaced by new lines B0 … B1 − 1 (zero-based). A0 = A1 is an
// insertion before old line A0, B0 = B1 a deletion before new line B0; never empty on both
// sides. The hunks of one answer increase on both sides with an unchanged line between two.
struct Hunk {
  int64_t A0 = 0;
  int64_t A1 = 0;
  int64_t B0 = 0;
  int64_t B1 = 0;
  friend bool operator==(const Hunk&, const Hunk&) = default;
};

// No hunks when nothing changed.
std::vector<Hunk> Lines(std::span<const std::string_view> oldLines,
                        std::span<const std::string_view> newLines);
std::vector<Hunk> Lines(const std::vector<std::string>& oldLines,
                        const std::vector<std::string>& newLines);

// Dense ids from 0 in order of first appearance, old lines first: equal texts, equal ids.
std::pair<std::vector<int32_t>, std::vector<int32_t>> Intern(
    std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines);

// The text's lines without their "\n": a text ending in "\n" ends with an empty line, the empty
// text is one empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace vexo::diff

/*
 * Rebuilds the new text from the old lines and the hunks and returns a message for the first rule
 * that fails; i and j are the first old and new line not yet covered by a hunk or a gap.
 */
#include "vexo/internal/diff/check_test.h"

#include <fmt/format.h>

namespace vexo::diff {

std::string CheckHunks(std::span<const std::string_view> oldLines,
                       std::span<const std::string_view> newLines, const std::vector<Hunk>& hs) {
  int64_t n = static_cast<int64_t>(oldLines.size()), m = static_cast<int64_t>(newLines.size());
  int64_t i = 0, j = 0;
  std::vector<std::string_view> applied;
  for (size_t k = 0; k < hs.size(); ++k) {
    const Hunk& h = hs[k];
    if (h.A0 > h.A1 || h.B0 > h.B1 || (h.A0 == h.A1 && h.B0 == h.B1))
      return fmt::format("hunk {} is empty or reversed", k);
    if (h.A0 < i || h.B0 < j || h.A1 > n || h.B1 > m)
      return fmt::format("hunk {} is out of order or range", k);
    if (k > 0 && (h.A0 == i || h.B0 == j))
      return fmt::format("hunk {} touches the one before", k);
    // An unchanged stretch must be equally long on both sides: a first hunk at A0 = 2, B0 = 3
    // fails here.
    if (h.A0 - i != h.B0 - j) return fmt::format("the lines before hunk {} differ in number", k);
    // Gaps are copied from the old lines, so the final comparison also catches a gap whose text
    // differs.
    for (; i < h.A0; ++i, ++j) applied.push_back(oldLines[i]);
    for (int64_t b = h.B0; b < h.B1; ++b) applied.push_back(newLines[b]);
    i = h.A1, j = h.B1;
  }
  if (n - i != m - j) return "the lines after the last hunk differ in number";
  for (; i < n; ++i) applied.push_back(oldLines[i]);
  if (applied.size() != newLines.size()) return "applied lines differ in number from the new";
  for (size_t k = 0; k < applied.size(); ++k) {
    if (applied[k] != newLines[k]) return fmt::format("applied line {} is not the new line", k);
  }
  return "";
}

}  // namespace vexo::diff

// The layout of two texts as one line of text per row, for the layout tables and properties.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vexo/internal/diff/diff.h"
#include "vexo/ui/editor/diffside.h"

namespace vexo::editor::testing {

// The lines as the diff model counts them: none for an empty text.
inline std::vector<std::string> linesOf(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  for (std::string_view l : diff::SplitLines(s)) out.emplace_back(l);
  return out;
}

// "=o/n" an unchanged line, "-o" removed, "+n" added, "o|n" a side-by-side pair ("." for no
// line), "…k@o/n" a run of k lines collapsed from old line o and new line n.
inline std::string layoutOf(const std::vector<std::string>& was, const std::vector<std::string>& now,
                            int64_t context, DiffLayout layout, const std::vector<lineSpan>& revealed) {
  std::vector<diff::Hunk> hs = diff::Lines(was, now);
  auto nOld = static_cast<int64_t>(was.size()), nNew = static_cast<int64_t>(now.size());
  std::vector<diffGap> gaps = diffGaps(hs, nOld, nNew, context, false, revealed);
  std::string out;
  for (const diffRow& r : diffRows(hs, nOld, nNew, gaps, layout)) {
    if (!out.empty()) out += ' ';
    auto num = [](int64_t n) { return n < 0 ? std::string(".") : std::to_string(n); };
    if (r.gap >= 0) {
      out += "…" + std::to_string(gaps[static_cast<size_t>(r.gap)].hidden) + "@" + num(r.old) + "/" + num(r.now);
    } else if (r.hunk < 0) {
      out += "=" + num(r.old) + "/" + num(r.now);
    } else if (layout == DiffSideBySide) {
      out += num(r.old) + "|" + num(r.now);
    } else {
      out += r.old >= 0 ? "-" + num(r.old) : "+" + num(r.now);
    }
  }
  return out;
}

}  // namespace vexo::editor::testing

// The check that a diff model's hunks are a correct diff of its two texts: in order, apart,
// and turning the old lines into the new ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/diffmodel.h"

namespace vexo::editor::testing {

// The old lines with every hunk's old lines replaced by its new lines; false on a malformed
// list.
inline bool applyHunks(const diffModel& m, std::vector<std::string>& out) {
  std::vector<std::string> a = ropeLines(m.oldText, 0, m.oldText.LineCount());
  std::vector<std::string> b = ropeLines(m.newText, 0, m.newText.LineCount());
  auto na = static_cast<int64_t>(a.size()), nb = static_cast<int64_t>(b.size());
  int64_t pa = 0, pb = 0;
  out.clear();
  for (const diff::Hunk& h : m.hunks) {
    if (h.A0 < pa || h.B0 < pb || h.A1 < h.A0 || h.B1 < h.B0 || h.A1 > na || h.B1 > nb) return false;
    if ((h.A0 == h.A1 && h.B0 == h.B1) || h.A0 - pa != h.B0 - pb) return false;
    if ((pa > 0 || pb > 0) && h.A0 == pa) return false;  // no unchanged line since the last
    for (int64_t i = pa; i < h.A0; i++) out.push_back(a[static_cast<size_t>(i)]);
    for (int64_t i = h.B0; i < h.B1; i++) out.push_back(b[static_cast<size_t>(i)]);
    pa = h.A1;
    pb = h.B1;
  }
  if (na - pa != nb - pb) return false;
  for (int64_t i = pa; i < na; i++) out.push_back(a[static_cast<size_t>(i)]);
  return out == b;
}

inline void expectValidHunks(const diffModel& m) {
  std::vector<std::string> out;
  EXPECT_TRUE(applyHunks(m, out));
}

}  // namespace vexo::editor::testing

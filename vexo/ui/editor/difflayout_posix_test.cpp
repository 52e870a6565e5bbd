// Property test of the diff layouts: the rows, with every collapsed run opened again, give back
// both texts line by line, and the lines a row pairs as unchanged are equal.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/difflayout_check_test.h"

namespace vexo::editor {
namespace {

rc::Gen<std::vector<std::string>> genLayoutLines() {
  return rc::gen::container<std::vector<std::string>>(rc::gen::element<std::string>("a", "b", "c", "", "{", "}"));
}

// A change of a few lines somewhere: at a fraction of the text, lines removed, lines put in.
struct lineEdit {
  int64_t at = 0, remove = 0;
  std::vector<std::string> insert;
};

RC_GTEST_PROP(DiffLayoutProperty, RowsReproduceBothTexts, ()) {
  // The new text is the old one with a few edits, so that long unchanged runs come up.
  std::vector<std::string> was = *genLayoutLines(), now = was;
  auto edits = *rc::gen::resize(
      6, rc::gen::container<std::vector<lineEdit>>(rc::gen::build<lineEdit>(
             rc::gen::set(&lineEdit::at, rc::gen::inRange<int64_t>(0, 1000)),
             rc::gen::set(&lineEdit::remove, rc::gen::inRange<int64_t>(0, 4)),
             rc::gen::set(&lineEdit::insert, rc::gen::resize(3, genLayoutLines())))));
  for (const lineEdit& e : edits) {
    auto n = static_cast<int64_t>(now.size());
    int64_t at = n == 0 ? 0 : e.at % (n + 1), end = std::min(n, at + e.remove);
    now.erase(now.begin() + at, now.begin() + end);
    now.insert(now.begin() + at, e.insert.begin(), e.insert.end());
  }
  int64_t context = *rc::gen::inRange<int64_t>(0, 4);
  auto revealed = *rc::gen::container<std::vector<lineSpan>>(rc::gen::apply(
      [](int64_t from, int64_t n) { return lineSpan{from, from + n}; }, rc::gen::inRange<int64_t>(0, 40),
      rc::gen::inRange<int64_t>(0, 6)));
  std::vector<diff::Hunk> hs = diff::Lines(was, now);
  auto nOld = static_cast<int64_t>(was.size()), nNew = static_cast<int64_t>(now.size());
  std::vector<diffGap> gaps = diffGaps(hs, nOld, nNew, context, false, revealed);
  for (DiffLayout layout : {DiffUnified, DiffSideBySide}) {
    std::vector<std::string> oldOut, newOut;
    for (const diffRow& r : diffRows(hs, nOld, nNew, gaps, layout)) {
      if (r.gap >= 0) {
        const diffGap& g = gaps[static_cast<size_t>(r.gap)];
        RC_ASSERT(g.hidden >= 2);
        RC_ASSERT(r.old == static_cast<int64_t>(oldOut.size()));
        RC_ASSERT(r.now == static_cast<int64_t>(newOut.size()));
        for (int64_t k = 0; k < g.hidden; k++) {
          RC_ASSERT(was[static_cast<size_t>(r.old + k)] == now[static_cast<size_t>(r.now + k)]);
          oldOut.push_back(was[static_cast<size_t>(r.old + k)]);
          newOut.push_back(now[static_cast<size_t>(r.now + k)]);
        }
        continue;
      }
      RC_ASSERT(r.old >= 0 || r.now >= 0);
      if (r.hunk < 0) RC_ASSERT(was[static_cast<size_t>(r.old)] == now[static_cast<size_t>(r.now)]);
      if (layout == DiffUnified) RC_ASSERT(r.hunk >= 0 || (r.old >= 0 && r.now >= 0));
      if (layout == DiffUnified && r.hunk >= 0) RC_ASSERT(r.old < 0 || r.now < 0);
      if (r.old >= 0) {
        RC_ASSERT(r.old == static_cast<int64_t>(oldOut.size()));
        oldOut.push_back(was[static_cast<size_t>(r.old)]);
      }
      if (r.now >= 0) {
        RC_ASSERT(r.now == static_cast<int64_t>(newOut.size()));
        newOut.push_back(now[static_cast<size_t>(r.now)]);
      }
    }
    RC_ASSERT(oldOut == was);
    RC_ASSERT(newOut == now);
  }
  // Lines next to a change are never collapsed.
  for (const diffGap& g : gaps) {
    for (const diff::Hunk& h : hs) {
      RC_ASSERT(g.hideA + g.hidden + context <= h.A0 || g.hideA >= h.A1 + context);
    }
  }
}

}  // namespace
}  // namespace vexo::editor

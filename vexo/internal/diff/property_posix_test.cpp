// Whatever the two line lists, the hunks turn the old lines into the new ones. Lines come from a
// small pool, so that repeats, frequent lines (the Myers fallback) and blank lines are common.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

#include "vexo/internal/diff/check_test.h"
#include "vexo/internal/diff/diff.h"

namespace vexo::diff {
namespace {

rc::Gen<std::vector<std::string>> genLines() {
  return rc::gen::container<std::vector<std::string>>(rc::gen::element<std::string>(
      "", "a", "b", "c", "  a", "\tb", "{", "}", "x y", "\r"));
}

RC_GTEST_PROP(LinesProperty, HunksTurnOldIntoNew, ()) {
  auto a = *genLines();
  auto b = *rc::gen::oneOf(genLines(), rc::gen::just(a));
  if (*rc::gen::arbitrary<bool>()) {
    // An edited copy as often as an unrelated list: most real pairs are near each other.
    b = a;
    auto ins = *genLines();
    size_t at = *rc::gen::inRange<size_t>(0, b.size() + 1);
    b.insert(b.begin() + at, ins.begin(), ins.end());
  }
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  auto hs = Lines(va, vb);
  RC_ASSERT(CheckHunks(va, vb, hs) == "");
  if (a == b) RC_ASSERT(hs.empty());
}

RC_GTEST_PROP(LinesProperty, FrequentLinesStayValid, ()) {
  // Long lists of two texts: every line occurs far more than 64 times.
  auto two = rc::gen::container<std::vector<std::string>>(
      *rc::gen::inRange<size_t>(100, 400), rc::gen::element<std::string>("x", "y"));
  auto a = *two, b = *two;
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  RC_ASSERT(CheckHunks(va, vb, Lines(va, vb)) == "");
}

}  // namespace
}  // namespace vexo::diff

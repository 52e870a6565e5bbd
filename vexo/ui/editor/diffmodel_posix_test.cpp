// Property test of the diff model: after every step of a random edit trace the hunks kept
// incrementally are a correct diff of the two texts. They need not equal a full diff line for
// line: an insertion into a run of equal lines is placed where it was typed, and hunks outside
// the re-diffed window are kept as they were, so a window may count a few more changed lines.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vexo/ui/editor/diffmodel_check_test.h"

namespace vexo::editor {
namespace {

rc::Gen<std::string> genLines() {
  auto line = rc::gen::element<std::string>("a", "b", "c", "", "  x", "{", "}", "dd");
  return rc::gen::map(rc::gen::container<std::vector<std::string>>(line), [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); i++) s += (i ? "\n" : "") + v[i];
    return s;
  });
}

struct step {
  bool old = false;  // edits the old buffer instead
  int64_t at = 0, len = 0;
  std::string text;
  bool update = true;
};

void showValue(const step& s, std::ostream& os) {
  os << "{old " << s.old << " at " << s.at << " len " << s.len << " text \"" << s.text << "\" update " << s.update << "}";
}

RC_GTEST_PROP(DiffModelProperty, IncrementalHunksStayACorrectDiff, ()) {
  std::string base = *genLines();
  auto oldBuf = NewBuffer(base), newBuf = NewBuffer(base);
  diffModel m;
  m.set(oldBuf, newBuf);
  m.update();
  auto steps = *rc::gen::resize(
      30, rc::gen::container<std::vector<step>>(rc::gen::build<step>(
              rc::gen::set(&step::old, rc::gen::weightedElement<bool>({{9, false}, {1, true}})),
              rc::gen::set(&step::at, rc::gen::inRange<int64_t>(0, 1000)),
              rc::gen::set(&step::len, rc::gen::inRange<int64_t>(0, 6)),
              rc::gen::set(&step::text, rc::gen::element<std::string>("", "a", "\n", "b\n", "\nc", "x\nx\n", "{\n}")),
              rc::gen::set(&step::update, rc::gen::weightedElement<bool>({{3, true}, {1, false}})))));
  for (const step& s : steps) {
    Buffer& b = s.old ? *oldBuf : *newBuf;
    int64_t len = b.Len();
    int64_t at = len == 0 ? 0 : s.at % (len + 1);
    b.Edit({{at, std::min(len, at + s.len), s.text}});
    if (!s.update) continue;
    m.update();
    RC_ASSERT(m.oldText.String() == oldBuf->String());
    RC_ASSERT(m.newText.String() == newBuf->String());
    std::vector<std::string> out;
    RC_ASSERT(testing::applyHunks(m, out));
  }
}

}  // namespace
}  // namespace vexo::editor

// What the view does with a paragraph too long to style, and when the memory for its spans
// runs out, with this test program's allocator counting and, where asked, failing as a machine
// out of memory does.
#include <gtest/gtest.h>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/markdown/view_fixture_test.h"

using vexo::base::alloctest::cap;
using vexo::base::alloctest::live;

namespace vexo::ui::markdown {
namespace {

using testing::viewFixture;

std::string oneLine(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "word *emph* `code` [link](http://x) **strong** _u_ ";
  return s;
}

const detail::para& paraAt(const viewFixture& f, size_t i) { return f.st->paras.at(i).p; }

// Past the stated size a paragraph is one span of its text as written; the blocks around it
// keep their styles.
TEST(MemoryTest, ParagraphPastTheLimitIsPlainText) {
  const std::string text = oneLine(static_cast<size_t>(detail::PlainParagraphBytes) + 1);
  viewFixture f("# head\n\n" + text + "\n\nafter *it*\n", 600, 800, false);
  const detail::para& p = paraAt(f, 2);
  ASSERT_EQ(p.pieces.size(), 1u);
  ASSERT_EQ(p.pieces[0].spans.size(), 1u);
  EXPECT_EQ(p.pieces[0].spans[0].Text, text.substr(0, text.size() - 1));  // the trailing space
  const detail::para& after = paraAt(f, 3);
  ASSERT_EQ(after.pieces.size(), 1u);
  ASSERT_EQ(after.pieces[0].spans.size(), 2u);
  EXPECT_TRUE(after.pieces[0].spans[1].Italic);
}

// Out of memory while the spans are built: the paragraph shows its text, in one span, instead
// of the program ending, and the source is untouched.
TEST(MemoryTest, OutOfMemoryForSpansLeavesThePlainText) {
  const std::string text = oneLine(200000);
  viewFixture f(text, 600, 800, false);
  size_t spans = 0;
  for (const detail::piece& pc : paraAt(f, 1).pieces) spans += pc.spans.size();
  ASSERT_GT(spans, 10000u);
  f.st->paras.clear();
  cap = live.load() + (size_t{2} << 20);  // the text's copies fit, its spans do not
  const detail::para* p = nullptr;
  EXPECT_NO_THROW(p = &f.st->paraOf(1, detail::spanStyle{}));
  cap = SIZE_MAX;
  ASSERT_EQ(p->pieces.size(), 1u);
  ASSERT_EQ(p->pieces[0].spans.size(), 1u);
  EXPECT_EQ(p->pieces[0].spans[0].Text, text.substr(0, text.size() - 1));
  EXPECT_EQ(f.st->doc->Source(), text);
}

}  // namespace
}  // namespace vexo::ui::markdown

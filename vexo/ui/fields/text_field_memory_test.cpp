// Running out of memory while pasting or laying a field out, made to happen by replacing the
// allocator of this test program: the field keeps a whole text and says what it could not do.
#include <gtest/gtest.h>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/base/scope.h"
#include "vexo/internal/text/testutil_test.h"
#include "vexo/ui/field_model.h"
#include "vexo/ui/text_area.h"
#include "vexo/ui/fields/text_field_paint.h"

namespace vexo::ui::detail {
namespace {

using base::alloctest::cap;
using base::alloctest::live;

// f with at most budget bytes more than are live now.
template <typename F>
void within(size_t budget, F&& f) {
  cap = live.load() + budget;
  base::ScopeExit lift([] { cap = SIZE_MAX; });
  f();
}

struct area {
  text::fakeSystem ts = text::newFakeSystem();
  editor ed;
  std::string clipboard;
  editorEnv env;

  explicit area(bool multiline) {
    ed.sys = ts.sys.get();
    ed.multiline = multiline;
    if (multiline) ed.area = std::make_unique<textArea>();
    ed.setText("kept");
    ed.move(ed.len(), false);
    env.readClipboard = [this] { return clipboard; };
  }
  void send(editEvent ev) {
    ed.queue.push_back(std::move(ev));
    ed.process(env);
  }
  void paste() { send({.kind = editCommand, .text = "paste"}); }
  void layOut() {
    if (ed.area) {
      ed.area->layout(ed, text::params(""), 300, 200, 0, 0, 0);
    } else {
      layoutInput(ed, text::params(""), {.w = 300, .h = 20, .focused = true});
    }
  }
};

// A paste that does not fit leaves the text and its history as they were; one whose layout
// does not fit stays whole in the field, which shows an empty line until its text changes.
TEST(TextFieldMemory, RunningOutIsSaidAndLosesNothing) {
  constexpr size_t pasted = 4 << 20;
  for (bool multiline : {true, false}) {
    SCOPED_TRACE(multiline ? "text area" : "single line");
    area a(multiline);
    a.layOut();
    a.clipboard.assign(pasted, 'x');
    // A single-line field keeps little of a paste, but reads it whole first.
    within(multiline ? 3 * pasted : pasted / 2, [&] { a.paste(); });
    EXPECT_TRUE(a.ed.String() == "kept");
    EXPECT_EQ(a.ed.noticeShown(), fieldNotice::pasteNoMemory);
    EXPECT_TRUE(a.ed.undo.empty());

    a.clipboard.assign(multiline ? pasted : 1000, 'y');
    within(16 * pasted, [&] { a.paste(); });
    // A text area lays a long paragraph out a piece at a time: a piece that does not fit is
    // what it says.
    within(multiline ? 256 << 10 : 16 * pasted, [&] { a.layOut(); });
    if (!multiline) {
      // A line this short is laid out whole.
      EXPECT_EQ(a.ed.noticeShown(), fieldNotice::none);
      continue;
    }
    EXPECT_EQ(a.ed.len(), static_cast<int64_t>(4 + pasted));
    EXPECT_EQ(a.ed.noticeShown(), fieldNotice::layoutNoMemory);
    a.ed.takeBack(false);
    a.layOut();
    EXPECT_TRUE(a.ed.String() == "kept");
    EXPECT_EQ(a.ed.noticeShown(), fieldNotice::none);
  }
}

// A keystroke, a deletion and caret steps in a long paragraph of a text area, each with its
// layout, hold memory for a few pieces of the paragraph at a time, not for all of it.
TEST(TextFieldMemory, EditsInALongParagraphStayLocal) {
  constexpr size_t pasted = 1 << 20;
  area a(true);
  a.layOut();
  while (a.clipboard.size() < pasted) a.clipboard += "lorem ipsum dolor sit amet, ";
  a.paste();
  a.layOut();
  a.send({.kind = editText, .text = "x"});  // the text's storage grows once
  a.layOut();
  using platform::Key;
  const editEvent steps[] = {{.kind = editText, .text = "y"},
                             {.kind = editKey, .key = Key::Backspace},
                             {.kind = editKey, .key = Key::Left},
                             {.kind = editKey, .key = Key::Right},
                             {.kind = editKey, .key = Key::Up}};
  // The layouts of a few pieces; laying the paragraph out whole takes a hundred times more.
  constexpr size_t fewPieces = 4 << 20;
  for (const editEvent& ev : steps) {
    size_t before = live.load();
    base::alloctest::peak = before;
    a.send(ev);
    a.layOut();
    EXPECT_LT(base::alloctest::peak.load() - before, fewPieces)
        << "key " << static_cast<int>(ev.key) << " text " << ev.text;
  }
  EXPECT_EQ(a.ed.noticeShown(), fieldNotice::none);
}

}  // namespace
}  // namespace vexo::ui::detail

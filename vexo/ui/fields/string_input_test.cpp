// The value step of text fields: input that arrived between frames meets the string the
// application holds when the field's constructor returns.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/text_field.h"

namespace vexo::ui {
namespace {

using platform::Key;
using K = platform::SurfaceEventKind;

using testing::typed;

platform::SurfaceEvent composed(std::string text) {
  platform::SurfaceEvent ev = typed(std::move(text));
  ev.Kind = K::Composition;
  ev.Caret = 1;
  return ev;
}

// Two fields in a form; the first has the focus. Between two frames the row's events arrive
// (no frame runs), then the application may replace the first field's string or disable the
// form; the next frame's value step decides what the first string holds.
TEST(StringInput, InputBetweenFramesMeetsTheApplicationsString) {
  struct row {
    const char* name;
    std::vector<platform::SurfaceEvent> between;
    std::optional<std::string> app;  // the application's replacement in that interval
    bool disable = false;
    std::string want;   // the bound string, as code after the constructor reads it
    std::string shown;  // the field's text after the frame
    bool changed = false;
    bool composing = false;
  };
  auto key = [](Key k) { return testing::keyDown(k); };
  auto at = [](K kind, float x, float y) { return testing::pointer(kind, x, y); };
  std::vector<row> rows = {
      {"an input-method edit is written back", {typed("c")}, {}, false, "abc", "abc", true},
      {"a composition stays open and is not written back yet",
       {composed("\u304b")},
       {},
       false,
       "ab",
       "ab\u304b",
       false,
       true},
      {"the application's string wins over an input-method edit",
       {typed("c")},
       "xyz",
       false,
       "xyz",
       "xyz",
       false},
      // The platform's next query makes the field take its queued keys at once,
      // so they are part of the user's edit and lose with it.
      {"keys taken in that interval lose with the edit",
       {typed("c"), key(Key::Backspace)},
       "xyz",
       false,
       "xyz",
       "xyz",
       false},
      {"a key queued before focus moved away still applies",
       {key(Key::Backspace), at(K::PointerDown, 50, 60), at(K::PointerUp, 50, 60)},
       {},
       false,
       "a",
       "a",
       true},
      {"a form disabled meanwhile reverts the edit", {typed("c")}, {}, true, "ab", "ab", false},
      {"a form disabled meanwhile drops an open composition",
       {composed("\u304b")},
       {},
       true,
       "ab",
       "ab",
       false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    std::string first = "ab", second;
    bool disabled = false, changed = false;
    std::string seen;
    detail::editor *ed = nullptr;
    auto t = testing::tester([&](Context &c) {
      Column(c).Disabled(disabled).Children([&] {
        Element f = TextInput(c, first).AutoFocus().Height(40);
        seen = first;
        changed = changed || f.Changed();
        ed = f.resolve()->st->editor.get();
        TextInput(c, second).Height(40);
      });
    });
    t->Frame();
    ASSERT_EQ(ed->String(), "ab");
    for (const auto &ev : r.between) t->runtime().surfaceEvent(ev);
    if (r.app) first = *r.app;
    disabled = r.disable;
    t->Frame();
    EXPECT_EQ(first, r.want);
    EXPECT_EQ(seen, r.want);
    EXPECT_EQ(ed->String() + ed->compose, r.shown);
    EXPECT_EQ(changed, r.changed);
    EXPECT_EQ(!ed->compose.empty(), r.composing);
    EXPECT_TRUE(ed->queue.empty());
  }
}

}  // namespace
}  // namespace vexo::ui

// Immersive writing in the Markdown full view, read from the tester's accessibility tree: the
// controls hide once the text changes and come back when the pointer returns to the top area
// after having left it, or when editing ends.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "internal/prefs/prefs.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

struct immersiveView {
  testing::prefsReset reset;
  std::shared_ptr<doc::Node> n;
  view v;

  immersiveView(bool on, const doc::Kind& kind = doc::Kind::Markdown)
      : n(card(kind, 100, 100, 300, 200, "Hello")), v(canvasOf({n})) {
    prefs::Current().MarkdownImmersive = on;
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    EXPECT_TRUE(v.app->openTextFull(n->ID, kind));
    v.app->editTextFull();
    v.t->Frame();
  }
  void type(std::string_view text) {
    v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(text)});
    v.t->Frame();
  }
  // The view's bar is on screen, and while Markdown is edited the formatting toolbar with it.
  bool controls() {
    bool bar = testing::accessNode(v, "Back") != nullptr;
    bool tools = testing::accessNode(v, "Formatting") != nullptr;
    if (v.app->mdEditing() && n->Kind == doc::Kind::Markdown) {
      EXPECT_EQ(bar, tools);
    }
    return bar;
  }
};

// Without a native window the pointer is the view's own; the top bar is 38 high here. Each
// script types with the pointer at one height, then moves it, the controls showing or not
// after each move.
TEST(ImmersiveTest, PointerScripts) {
  struct step {
    double y;
    bool shown;
  };
  struct script {
    const char* name;
    double from;
    uint8_t chrome;  // right after typing
    std::vector<step> moves;
  };
  for (const script& sc : {
           script{"over the text, then into the top bar", 400, 3, {{300, false}, {10, true}}},
           script{"resting in the top area: it must leave and come back",
                  10,
                  2,
                  {{12, false}, {200, false}, {12, true}}},
       }) {
    SCOPED_TRACE(sc.name);
    immersiveView s(true);
    s.v.move(500, sc.from);
    ASSERT_TRUE(s.controls());
    s.type("!");
    EXPECT_EQ(s.n->Text, "!Hello");
    EXPECT_FALSE(s.controls());
    EXPECT_EQ(s.v.app->md.chrome, sc.chrome);
    for (const step& m : sc.moves) {
      s.v.move(520, m.y);
      EXPECT_EQ(s.controls(), m.shown) << m.y;
    }
    EXPECT_EQ(s.v.app->md.chrome, 0);
    // Typing again hides them again.
    s.type("?");
    EXPECT_FALSE(s.controls());
  }
}

TEST(ImmersiveTest, EndingTheEditShowsEverything) {
  immersiveView s(true);
  s.v.move(500, 400);
  s.type("!");
  ASSERT_FALSE(s.controls());
  s.v.key(vexo::platform::Key::Escape);
  EXPECT_FALSE(s.v.app->mdEditing());
  EXPECT_EQ(s.v.app->md.chrome, 0);
  EXPECT_TRUE(s.controls());
}

// With the preference off, or on a diagram card, writing hides nothing.
TEST(ImmersiveTest, OffAndDiagramsNeverHide) {
  for (bool diagram : {false, true}) {
    SCOPED_TRACE(diagram);
    immersiveView s(diagram, diagram ? doc::Kind::Diagram : doc::Kind::Markdown);
    s.v.move(500, 400);
    s.type("x");
    EXPECT_EQ(s.n->Text, "xHello");
    EXPECT_TRUE(s.controls());
    EXPECT_EQ(s.v.app->md.chrome, 0);
  }
}

}  // namespace
}  // namespace plenith::app

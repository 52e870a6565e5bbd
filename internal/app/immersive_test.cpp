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
    if (v.app->mdEditing() && n->Kind == doc::Kind::Markdown) EXPECT_EQ(bar, tools);
    return bar;
  }
};

// Without a native window the pointer is the view's own; the top bar is 38 high here.
TEST(ImmersiveTest, PointerOverTheTextThenIntoTheTopBar) {
  immersiveView s(true);
  s.v.move(500, 400);
  ASSERT_TRUE(s.controls());
  s.type("!");
  EXPECT_EQ(s.n->Text, "!Hello");
  EXPECT_FALSE(s.controls());
  EXPECT_EQ(s.v.app->md.chrome, 3);
  s.v.move(500, 300);
  EXPECT_FALSE(s.controls());
  s.v.move(500, 10);
  EXPECT_TRUE(s.controls());
  EXPECT_EQ(s.v.app->md.chrome, 0);
}

TEST(ImmersiveTest, PointerRestingInTheTopAreaMustLeaveAndComeBack) {
  immersiveView s(true);
  s.v.move(500, 10);
  s.type("!");
  EXPECT_FALSE(s.controls());
  EXPECT_EQ(s.v.app->md.chrome, 2);
  s.v.move(520, 12);
  EXPECT_FALSE(s.controls());
  s.v.move(520, 200);
  EXPECT_FALSE(s.controls());
  s.v.move(520, 12);
  EXPECT_TRUE(s.controls());
  // Typing again hides them again.
  s.type("?");
  EXPECT_FALSE(s.controls());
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

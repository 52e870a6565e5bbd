// Web-view placement: snapping, clipping, inert notes, covers, the empty list after the last
// web view, the hole in the scene, and focus around presses and Tab.
#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

using K = platform::SurfaceEventKind;

using text::fakeText;

// Runs small element trees through a Tester with a fake text system and reads back what its host
// received: the web view list, the number of lists sent, the scene and the view last tabbed into.
// A pageView yields no platform view, so it serves as an identity compared by pointer. The tree
// builders run again on Frame, so a test changes a captured variable and calls Frame to see the
// next state.
struct pageView final : surface::WebView {
  std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn&) override { return nullptr; }
};

// Absolute boxes of fixed size let the expected rectangles be worked out from the numbers in the
// test.
Element at(Context& c, float x, float y, float w, float h) {
  return Box(c).Absolute().Left(x).Top(y).Size(w, h);
}

// Sets the flag on the node itself, so it is called while the tree is being built; an element that
// resolves to no node is left as it is.
void inert(Element el) {
  if (node* n = el.resolve()) n->flags |= flagInert;
}

TEST(WebViews, FrameSnapsToDevicePixelsAndThePageShowsThroughAHole) {
  auto page = std::make_shared<pageView>();
  auto t = NewTester([&](Context& c) { at(c, 10.1f, 20, 50, 30).WebView(page); }, 200, 100,
                     {.Text = &fakeText()});
  t->SetScale(1.5f);
  t->Frame();
  const auto& got = t->Host().webViews;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].View, page);
  EXPECT_FLOAT_EQ(float(got[0].Frame.X), 10) << "15.15 device pixels round to 15";
  EXPECT_FLOAT_EQ(float(got[0].Frame.Y), 20);
  EXPECT_FLOAT_EQ(float(got[0].Frame.W), 50);
  EXPECT_EQ(got[0].Clip, got[0].Frame);
  EXPECT_TRUE(got[0].Covers.empty());
  int holes = 0;
  for (const scene::Op& op : t->Scene().Ops) {
    if (op.Kind != scene::Kind::Hole) continue;
    ++holes;
    // The scene is in device pixels: the placed x of 10 and width of 50, times 1.5, give 15 and
    // 75, so the hole and the native page coincide.
    EXPECT_EQ(op.Rect.X, 15);
    EXPECT_EQ(op.Rect.W, 75);
  }
  EXPECT_EQ(holes, 1);
}

TEST(WebViews, NoPlacementOutsideTheClip) {
  auto page = std::make_shared<pageView>();
  float top = 10;
  auto t = NewTester(
      [&](Context& c) {
        at(c, 0, 0, 100, 50).Clip().Children([&] { at(c, 0, top, 100, 30).WebView(page); });
      },
      200, 100, {.Text = &fakeText()});
  t->Frame();
  ASSERT_EQ(t->Host().webViews.size(), 1u);
  EXPECT_EQ(t->Host().webViews[0].Clip, (base::RectD{0, 10, 100, 30}));
  top = 40;
  t->Frame();
  // The parent clips at 50, so a frame from 40 to 70 keeps a height of 10.
  EXPECT_EQ(t->Host().webViews[0].Clip, (base::RectD{0, 40, 100, 10}));
  top = 80;  // scrolled out entirely: no placement, not an empty clip
  t->Frame();
  EXPECT_TRUE(t->Host().webViews.empty());
}

TEST(WebViews, InertAndActiveNotesOfOneWebView) {
  auto page = std::make_shared<pageView>();
  bool inertFirst = true;
  auto t = NewTester(
      [&](Context& c) {
        Element a = at(c, 0, 0, 40, 40).WebView(page);
        Element b = at(c, 50, 0, 40, 40).WebView(page);
        inert(inertFirst ? a : b);
      },
      200, 100, {.Text = &fakeText()});
  t->Frame();
  // A reference to the host's list, so it shows the second frame's result without being fetched
  // again.
  auto& got = t->Host().webViews;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Frame.X, 50) << "the later active note wins over the earlier inert one";
  inertFirst = false;
  t->Frame();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Frame.X, 0) << "an active note keeps its place over a later inert one";
  // An inert view would report its whole clip here, so this also shows that the active note was
  // the one used.
  EXPECT_TRUE(got[0].Covers.empty());
}

TEST(WebViews, CoversOfLaterElements) {
  auto page = std::make_shared<pageView>();
  auto other = std::make_shared<pageView>();
  auto t = NewTester(
      [&](Context& c) {
        at(c, 0, 0, 100, 60).WebView(page);
        at(c, 10, 10, 40, 40);  // above the page
        at(c, 20, 20, 10, 10);  // inside the one before: no second cover
        at(c, 90, 50, 50, 50);  // sticks out of the clip
        inert(at(c, 120, 0, 50, 50).WebView(other));
      },
      200, 100, {.Text = &fakeText()});
  t->Frame();
  auto& got = t->Host().webViews;
  ASSERT_EQ(got.size(), 2u);
  // The last box spans 90 to 140 by 50 to 100 and the page ends at 100 by 60, which leaves 10 by
  // 10.
  EXPECT_EQ(got[0].Covers, (std::vector<base::RectD>{{10, 10, 40, 40}, {90, 50, 10, 10}}));
  EXPECT_EQ(got[1].Covers, (std::vector<base::RectD>{got[1].Clip})) << "inert: covered whole";
}

TEST(WebViews, TheLastOneGoneSendsOneEmptyList) {
  auto page = std::make_shared<pageView>();
  bool show = true;
  auto t = NewTester(
      [&](Context& c) {
        if (show) at(c, 0, 0, 10, 10).WebView(page);
      },
      200, 100, {.Text = &fakeText()});
  t->Frame();
  // The count is taken as a base, so the test does not depend on how many lists the first frame
  // sent.
  int64_t sent = t->Host().placements;
  EXPECT_GT(sent, 0);
  show = false;
  t->Frame();
  EXPECT_EQ(t->Host().placements, sent + 1);
  EXPECT_TRUE(t->Host().webViews.empty());
  // Two more frames without a web view show that the empty list is not repeated.
  t->Frame();
  t->Frame();
  EXPECT_EQ(t->Host().placements, sent + 1);
}

TEST(WebViews, PressesInsideAndTabOut) {
  auto page = std::make_shared<pageView>();
  uint64_t before = 0, holder = 0, after = 0;
  auto t = NewTester(
      [&](Context& c) {
        before = at(c, 0, 0, 20, 20).Focusable().ID();
        holder = at(c, 30, 0, 50, 50).Focusable().WebView(page).ID();
        after = at(c, 90, 0, 20, 20).Focusable().ID();
      },
      200, 100, {.Text = &fakeText()});
  t->Frame();
  engine& e = t->runtime();
  e.setFocus(before);
  // The point 40, 10 lies in the holder, which spans 30 to 80.
  t->Send({.Kind = K::WebViewPointerDown, .X = 40, .Y = 10, .Button = 2});
  EXPECT_EQ(e.focused, before) << "a secondary press keeps the UI's focus";
  t->Send({.Kind = K::WebViewPointerDown, .X = 40, .Y = 10, .Button = 0});
  EXPECT_EQ(e.focused, 0u);
  EXPECT_EQ(e.hover.front(), holder);
  // The press has cleared focus, so reaching the next element proves that the step started from
  // the page's holder.
  e.webViewTabOut(page, false);
  EXPECT_EQ(e.focused, after);
  // Focus is on the element after the page, yet the step back again starts from the holder and so
  // lands on the one before it.
  e.webViewTabOut(page, true);
  EXPECT_EQ(e.focused, before);
  // No element holds this new view, so focus steps from the first element to the holder.
  e.webViewTabOut(std::make_shared<pageView>(), false);
  EXPECT_EQ(e.focused, holder) << "an unknown web view moves on from where focus is";
  auto toldPage = [&] {
    // The pointer form of any_cast gives null for an empty value or another type, where the
    // reference form would throw.
    auto* v = std::any_cast<std::shared_ptr<surface::WebView>>(&t->Host().tabbedInto);
    return v != nullptr && *v == page;
  };
  EXPECT_TRUE(toldPage()) << "Tab onto the holder passes the keys into the page";
  EXPECT_FALSE(t->Host().tabbedBack);

  // By keys: from the element after it, Shift+Tab enters the page from its end.
  t->Host().tabbedInto.reset();
  e.setFocus(after);
  t->Send({.Kind = K::KeyDown, .Key = platform::Key::Tab, .Mods = platform::ModShift});
  EXPECT_EQ(e.focused, holder);
  EXPECT_TRUE(toldPage());
  EXPECT_TRUE(t->Host().tabbedBack);
  t->Host().tabbedInto.reset();
  t->Send({.Kind = K::KeyDown, .Key = platform::Key::Tab, .Mods = platform::ModShift});
  EXPECT_EQ(e.focused, before);
  EXPECT_FALSE(t->Host().tabbedInto.has_value()) << "only the holder enters the page";
}

}  // namespace
}  // namespace vexo::ui

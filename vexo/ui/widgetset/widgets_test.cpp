// Styled controls through the tester: hover and press looks, drawing and animation.
#include "vexo/ui/widgets.h"

#include <gtest/gtest.h>

#include <set>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/slider.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::pointer;
using testing::tester;

// The solid fills of one colour in the last frame.
std::vector<base::Rect> fills(const scene::Scene& s, Color c) {
  // The rectangles come in the order of the scene's operations, so back() is the fill drawn last.
  std::vector<base::Rect> out;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == scene::Kind::Fill && op.Paint == scene::Paint::Solid && op.Color == c.scene()) {
      out.push_back(op.Rect);
    }
  }
  return out;
}

// Handles live only inside a frame; the nodes of the last pass stay readable until the next.
node* nodeOf(Element el) { return el.resolve(); }
// A null node gives an empty colour or box, so a failed lookup shows as a failed comparison rather
// than a crash.
Color bgOf(node* n) { return n ? n->bg : Color{}; }
Rect boxOf(node* n) { return n ? Rect{n->x, n->y, n->w, n->h} : Rect{}; }

TEST(Button, HoverAndPressLooksLeaveAReplacedBackground) {
  const Theme th = LightTheme();
  Color own{1, 2, 3, 255};
  struct row {
    const char* what;
    bool primary, replaced, disabled;
    Color base, hover, pressed;
  } rows[] = {
      {"default", false, false, false, th.Surface, th.SurfaceHover, th.SurfacePressed},
      {"primary", true, false, false, th.Accent, th.AccentHover, th.AccentPressed},
      {"replaced", false, true, false, own, own, own},
      {"disabled", false, false, true, th.Surface, th.Surface, th.Surface},
  };
  for (const row& r : rows) {
    // b is set again in each build, so it points to a node of the latest pass when the checks read
    // it.
    node* b = nullptr;
    auto t = tester([&](Context& c) {
      Element el = r.primary ? PrimaryButton(c, "Go") : Button(c, "Go");
      el.Absolute().Left(0).Top(0).Size(60, 20);
      if (r.replaced) el.Background(own);
      if (r.disabled) el.Disabled(true);
      b = nodeOf(el);
    });
    t->Frame();
    EXPECT_EQ(bgOf(b), r.base) << r.what;
    // No Frame call follows the events, so Send itself has to bring the new look. For the replaced
    // row nothing changes, since the style function acts just when the background is still the
    // look's own base.
    t->Send(pointer(K::PointerMove, 10, 10));
    EXPECT_EQ(bgOf(b), r.hover) << r.what;
    t->Send(pointer(K::PointerDown, 10, 10));
    EXPECT_EQ(bgOf(b), r.pressed) << r.what;
  }
}

// The held pointer crossing the pressed button's edge repaints it at once, both ways.
TEST(Button, HeldPointerLeavingAndReturningRepaintsThePressedLook) {
  const Theme th = LightTheme();
  node* b = nullptr;
  auto t = tester([&](Context& c) { b = nodeOf(Button(c, "Go").Absolute().Size(60, 20)); });
  t->Frame();
  t->Send(pointer(K::PointerMove, 10, 10));
  t->Send(pointer(K::PointerDown, 10, 10));
  EXPECT_EQ(bgOf(b), th.SurfacePressed);
  t->Send(pointer(K::PointerMove, 150, 80));  // the press keeps it hovered, not pressed
  EXPECT_EQ(bgOf(b), th.SurfaceHover);
  t->Send(pointer(K::PointerMove, 12, 10));
  EXPECT_EQ(bgOf(b), th.SurfacePressed);
}

TEST(Button, BordersAndStyles) {
  const Theme th = LightTheme();
  node *plain = nullptr, *def = nullptr, *primary = nullptr, *segment = nullptr,
       *segmentPrimary = nullptr;
  auto t = tester([&](Context& c) {
    def = nodeOf(Button(c, "a"));
    WithButtonStyle(c, ButtonPlain, [&] {
      plain = nodeOf(Button(c, "c"));
      // A primary button keeps its own look inside a styled container.
      primary = nodeOf(PrimaryButton(c, "b"));
    });
    WithButtonStyle(c, ButtonSegment, [&] {
      segment = nodeOf(Button(c, "d"));
      segmentPrimary = nodeOf(PrimaryButton(c, "e"));
    });
  });
  t->Frame();
  EXPECT_EQ(def->ls().border, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(def->borderC, th.Border);
  // The primary look has a border colour with alpha 0, and styleButton sets no border then, so the
  // widths stay 0.
  EXPECT_EQ(primary->ls().border, (std::array<float, 4>{}));
  EXPECT_EQ(bgOf(primary), th.Accent);
  // The light theme's unit is 4: 1.5 and 3.5 units give 6 and 14. The plain style replaces 14 with
  // 2.5 units, 10, and a segment takes 1 and 3 units, 4 and 12.
  EXPECT_EQ(primary->ls().pad, (std::array<float, 4>{6, 14, 6, 14}));
  EXPECT_EQ(plain->ls().border, (std::array<float, 4>{}));
  EXPECT_EQ(bgOf(plain).A, 0);
  EXPECT_EQ(plain->ls().pad, (std::array<float, 4>{6, 10, 6, 10}));
  EXPECT_EQ(segment->ls().pad, (std::array<float, 4>{4, 12, 4, 12}));
  // Only segment-style buttons tell assistive technology they are segments.
  EXPECT_TRUE(segment->behave->am.segment);
  EXPECT_FALSE(segmentPrimary->behave->am.segment || plain->behave->am.segment ||
               def->behave->am.segment);
}

TEST(Checkbox, ClickDrawsTheNewStateAndHoverMarksOnlyAnEmptyBox) {
  const Theme th = LightTheme();
  bool checked = false;
  node* box = nullptr;
  auto t = tester([&](Context& c) {
    Element cb = Checkbox(c, checked, "Send").Absolute().Left(0).Top(0);
    box = nodeOf(cb)->first;
  });
  t->Frame();
  Color rest = th.Border.Mix(th.Text, 0.25f);
  EXPECT_EQ(box->borderC, rest);
  t->Send(pointer(K::PointerMove, 8, 8));
  EXPECT_EQ(box->borderC, th.Accent);
  t->Click(8, 8);
  EXPECT_TRUE(checked);
  EXPECT_EQ(bgOf(box), th.Accent);
  // A checked box is filled and sets no border, so hovering it has nothing to tint.
  EXPECT_EQ(box->ls().border, (std::array<float, 4>{}));
  t->Click(8, 8);
  EXPECT_FALSE(checked);
  EXPECT_EQ(bgOf(box), th.Background);
}

TEST(Switch, KnobSlidesToTheEndSideAndTheTrackFadesToAccent) {
  const Theme th = LightTheme();
  for (bool rtl : {false, true}) {
    bool on = false;
    node* sw = nullptr;
    auto t = tester([&](Context& c) {
      Element row = Row(c).Size(200, 40);
      // The direction is set on the row, so the switch has to take it from its parent.
      if (rtl) row.Direction(RightToLeft);
      row.Children([&] { sw = nodeOf(Switch(c, on)); });
    });
    t->Frame();
    Color off = th.Border.Mix(th.Text, 0.15f);
    EXPECT_EQ(bgOf(sw), off);
    Rect b = boxOf(sw);
    EXPECT_EQ(b.W, 36);
    EXPECT_EQ(b.H, 20);
    t->Click(b.X + 5, b.Y + 5);
    EXPECT_TRUE(on);
    // Animation frames come at the display's pace: each step asks for one.
    t->Advance(std::chrono::milliseconds(70));
    t->Frame();
    // Half of the 140 ms has passed. The checks ask just that the colour is at neither end, not
    // for an exact mix, so they do not depend on how the animation is eased.
    Color mid = bgOf(sw);
    EXPECT_NE(mid, off);
    EXPECT_NE(mid, th.Accent);
    t->Advance(std::chrono::milliseconds(80));
    t->Frame();
    EXPECT_EQ(bgOf(sw), th.Accent);
    auto knobs = fills(t->Scene(), Color{255, 255, 255, 255});
    ASSERT_FALSE(knobs.empty());
    // Margin 2 and a 16 knob: the end side when on.
    EXPECT_EQ(knobs.back().X, rtl ? b.X + 2 : b.X + b.W - 18) << rtl;
  }
}

TEST(Progress, FillsFromTheStartEdgeAndSweepsWhenIndeterminate) {
  const Theme th = LightTheme();
  struct row {
    double value;
    bool rtl;
    float x, w;
  } rows[] = {{0.4, false, 0, 40}, {0.4, true, 60, 40}, {1.7, false, 0, 100}, {0, false, 0, 0}};
  // A width of 100 makes the shares easy to read: 0.4 is 40 wide, and right to left it starts at
  // 100 - 40 = 60. 1.7 is held to the full 100.
  for (const row& r : rows) {
    auto t = tester([&](Context& c) {
      Element p = Progress(c, r.value).Absolute().Left(0).Top(0).Width(100);
      if (r.rtl) p.Direction(RightToLeft);
    });
    t->Frame();
    auto bars = fills(t->Scene(), th.Accent);
    // A share of 0 may leave no fill at all or one of width 0; both count as empty.
    if (r.w == 0) {
      EXPECT_TRUE(bars.empty() || bars[0].W == 0);
      continue;
    }
    ASSERT_EQ(bars.size(), 1u) << r.value;
    EXPECT_EQ(bars[0].X, r.x) << r.value << r.rtl;
    EXPECT_EQ(bars[0].W, r.w) << r.value << r.rtl;
  }
  auto t = tester([&](Context& c) { Progress(c, -1).Absolute().Left(0).Top(0).Width(100); });
  t->Frame();
  EXPECT_TRUE(t->FramePending());
  auto first = fills(t->Scene(), th.Accent);
  // 350 ms is a quarter of the 1400 ms sweep, so the piece moves 0.25 * 130 = 32.5, or jumps back
  // 97.5 if the sweep starts over; either way x differs. The starting place depends on the clock,
  // so it is not checked.
  t->Advance(std::chrono::milliseconds(350));
  t->Frame();
  auto later = fills(t->Scene(), th.Accent);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].W, 30);
  EXPECT_NE(first[0].X, later[0].X);
}

TEST(Layout, SpacerPushesAndDividerFollowsItsParent) {
  node *second = nullptr, *vline = nullptr, *hline = nullptr;
  auto t = tester([&](Context& c) {
    Row(c).Size(200, 20).Children([&] {
      Box(c).Size(10, 10);
      vline = nodeOf(Divider(c));
      Spacer(c);
      second = nodeOf(Box(c).Size(10, 10));
    });
    Column(c).Size(50, 20).Children([&] { hline = nodeOf(Divider(c)); });
  });
  t->Frame();
  // The spacer takes what is left of the row, so the box 10 wide ends at 200 and starts at 190. A
  // divider is 1 thick and runs across its parent's direction: upright in a row, level in a
  // column.
  EXPECT_EQ(boxOf(second).X, 190);
  EXPECT_EQ(boxOf(vline).W, 1);
  EXPECT_EQ(boxOf(vline).H, 20);
  EXPECT_EQ(boxOf(hline).W, 50);
  EXPECT_EQ(boxOf(hline).H, 1);
}

// The points a path passes through, in order.
std::vector<Point> points(const Path& p) {
  std::vector<Point> out;
  for (const pathCmd& cmd : p.cmds) {
    // n is the number of points taken from a command; the last pair is where it ends, so for n = 3
    // pts[4] and pts[5] are read. Commands with other codes add no point.
    int n = cmd.op <= 1 ? 1 : cmd.op == 2 ? 2 : cmd.op == 3 ? 3 : 0;
    if (n > 0) out.push_back({cmd.pts[size_t(2 * n - 2)], cmd.pts[size_t(2 * n - 1)]});
  }
  return out;
}

TEST(Shapes, DisclosureChevron) {
  struct row {
    bool rtl;
    float angle;
    std::vector<Point> want;
  } rows[] = {
      {false, 0, {{6, 4}, {10, 8}, {6, 12}}},
      {true, 0, {{10, 4}, {6, 8}, {10, 12}}},
      {false, 90, {{12, 6}, {8, 10}, {4, 6}}},
      {true, 90, {{4, 6}, {8, 10}, {12, 6}}},  // down in both directions
  };
  // Mirrored and turned by 90, the chevron passes the same three points in the opposite order,
  // because the mirror swaps its two arms.
  for (const row& r : rows) {
    std::vector<Point> got = points(disclosurePath(r.rtl, 0, 0, 16, 16, r.angle));
    ASSERT_EQ(got.size(), r.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // The computed cosine of 90 degrees is a tiny number, not exactly 0, so the points are
      // compared with a tolerance.
      EXPECT_NEAR(got[i].X, r.want[i].X, 1e-4) << r.rtl << " " << r.angle << " " << i;
      EXPECT_NEAR(got[i].Y, r.want[i].Y, 1e-4) << r.rtl << " " << r.angle << " " << i;
    }
  }
}

TEST(Shapes, CheckPath) {
  Path p = checkPath(0, 0, 100, 100);
  // x runs from 0.22 to 0.78 of the box and y from 0.31 to 0.71, hence 56 wide and 40 high.
  base::Rect b = p.Bounds();
  EXPECT_FLOAT_EQ(b.X, 22);
  EXPECT_FLOAT_EQ(b.Y, 31);
  EXPECT_FLOAT_EQ(b.W, 56);
  EXPECT_FLOAT_EQ(b.H, 40);
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using K = platform::SurfaceEventKind;

TEST(Access, ControlsExposeTheirRoles) {
  bool on = true, checked = false, open = false;
  double v = 0.25;
  auto t = testing::tester([&](Context& c) {
    Column(c).Children([&] {
      Checkbox(c, checked, "Wrap");
      Switch(c, on);
      Progress(c, 0.5).Width(50);
      Divider(c);
      Button(c, "Go");
    });
    DialogBase(c, open, [&](Element, Element panel) {
      panel.Children([&] { SliderBase(c, v, 0, 1).Size(80, 10); });
    });
  });
  t->Frame();
  platform::SurfaceEvent on_;
  on_.Kind = K::AccessConnected;
  // Reports an assistive client; the tree is read after the frame that follows.
  t->Send(on_);
  t->Frame();
  auto roles = [&] {
    // A multiset keeps repeats, so a control exposed twice would show as a count of 2.
    std::multiset<int64_t> out;
    for (const platform::AccessNode& a : t->Host().access.Nodes) out.insert(int64_t(a.Role));
    return out;
  };
  // The tree carries platform roles: the element roles less two.
  std::multiset<int64_t> got = roles();
  for (uint8_t r : {RoleCheckbox, RoleSwitch, RoleProgress, RoleButton}) {
    EXPECT_EQ(got.count(int64_t(r) - 2), 1u) << int(r);
  }
  EXPECT_EQ(got.count(int64_t(RoleSeparator) - 2), 0u);  // the divider is not exposed
  open = true;
  t->Frame();
  got = roles();  // a modal dialog limits the tree to itself
  // The exact comparison also proves that the check box, switch, progress bar and button outside
  // the dialog have gone from the tree.
  EXPECT_EQ(got, (std::multiset<int64_t>{RoleDialog - 2, RoleSlider - 2}));
}

}  // namespace
}  // namespace vexo::ui

// Styled controls through the tester: hover and press looks, drawing and animation.
#include "vexo/ui/widgets.h"

#include <gtest/gtest.h>

#include <set>

#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/overlay.h"
#include "vexo/ui/slider.h"
#include "vexo/ui/input_fixture.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::SurfaceEvent;
using K = platform::SurfaceEventKind;
using testing::tester;

// Clicks is 1 for every kind, moves included. Tests send these one by one rather than through the
// tester's Click, so they can look at the colours between the move, the press and the drag off.
SurfaceEvent pointer(K kind, float x, float y) {
  SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = 1;
  return ev;
}

// The solid fills of one colour in the last frame.
std::vector<base::Rect> fills(const scene::Scene& s, Color c) {
  std::vector<base::Rect> out;
  for (const scene::Op& op : s.Ops) {
    // Only solid Fill ops count, so text, strokes and other paints of the same colour are passed
    // over. The rectangles keep paint order, so back() is the one painted last.
    if (op.Kind == scene::Kind::Fill && op.Paint == scene::Paint::Solid && op.Color == c.scene()) {
      out.push_back(op.Rect);
    }
  }
  return out;
}

// The handle is resolved at the call, so after a rebuild that assigned the Element again this
// reads the newest node. With no node it returns a default Color, which can fail a comparison but
// does not crash.
Color bgOf(Element el) {
  node* n = el.resolve();
  return n ? n->bg : Color{};
}

// A replaced background must look the same at rest, hovered and pressed, which is why that row
// lists its own colour three times. The disabled row likewise keeps the resting surface
// throughout.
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
    Element b;
    // Each row gets a fresh tester, so the hover or held press left by one row does not reach the
    // next.
    auto t = tester([&](Context& c) {
      // The button covers x 0 to 60 and y 0 to 20: the pointer at (10, 10) is on it and the later
      // one at (150, 80) is off it.
      b = (r.primary ? PrimaryButton(c, "Go") : Button(c, "Go")).Absolute().Left(0).Top(0).Size(60, 20);
      // The override is applied after the constructor has returned, so this row checks that a
      // later Background also wins while the button is hovered or held.
      if (r.replaced) b.Background(own);
      if (r.disabled) b.Disabled(true);
    });
    t->Frame();
    EXPECT_EQ(bgOf(b), r.base) << r.what;
    t->Send(pointer(K::PointerMove, 10, 10));
    EXPECT_EQ(bgOf(b), r.hover) << r.what;
    t->Send(pointer(K::PointerDown, 10, 10));
    EXPECT_EQ(bgOf(b), r.pressed) << r.what;
    // Dragged off while held: neither looks applies.
    t->Send(pointer(K::PointerMove, 150, 80));
    EXPECT_EQ(bgOf(b), r.base) << r.what;
  }
}

TEST(Button, BordersAndStyles) {
  const Theme th = LightTheme();
  Element plain, def, primary, segment;
  auto t = tester([&](Context& c) {
    def = Button(c, "a");
    primary = PrimaryButton(c, "b");
    WithButtonStyle(c, ButtonPlain, [&] {
      plain = Button(c, "c");
      // A primary button keeps its own look inside a styled container.
      primary = PrimaryButton(c, "b");
    });
    WithButtonStyle(c, ButtonSegment, [&] { segment = Button(c, "d"); });
  });
  t->Frame();
  EXPECT_EQ(def.resolve()->ls.border, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(def.resolve()->borderC, th.Border);
  EXPECT_EQ(primary.resolve()->ls.border, (std::array<float, 4>{}));
  EXPECT_EQ(bgOf(primary), th.Accent);
  EXPECT_EQ(plain.resolve()->ls.border, (std::array<float, 4>{}));
  // Only the alpha is compared: a plain button at rest must be fully transparent, whatever its
  // other channels hold.
  EXPECT_EQ(bgOf(plain).A, 0);
  EXPECT_EQ(plain.resolve()->ls.pad, (std::array<float, 4>{6, 10, 6, 10}));
  EXPECT_EQ(segment.resolve()->ls.pad, (std::array<float, 4>{4, 12, 4, 12}));
}

TEST(Checkbox, ClickDrawsTheNewStateAndHoverMarksOnlyAnEmptyBox) {
  const Theme th = LightTheme();
  bool checked = false;
  Element box;
  auto t = tester([&](Context& c) {
    Element cb = Checkbox(c, checked, "Send").Absolute().Left(0).Top(0);
    // The box is the first child of the row that Checkbox returns. It is taken again in each
    // build, so the checks below see the current node.
    box = wrapElement(cb.resolve()->first);
  });
  t->Frame();
  Color rest = th.Border.Mix(th.Text, 0.25f);
  EXPECT_EQ(box.resolve()->borderC, rest);
  t->Send(pointer(K::PointerMove, 8, 8));
  EXPECT_EQ(box.resolve()->borderC, th.Accent);
  // The pointer stays on the box after the click. A checked box shows the accent fill and no
  // border even so; the accent border seen above belongs to the hovered empty box alone.
  t->Click(8, 8);
  EXPECT_TRUE(checked);
  EXPECT_EQ(bgOf(box), th.Accent);
  EXPECT_EQ(box.resolve()->ls.border, (std::array<float, 4>{}));
  t->Click(8, 8);
  EXPECT_FALSE(checked);
  EXPECT_EQ(bgOf(box), th.Background);
}

TEST(Switch, KnobSlidesToTheEndSideAndTheTrackFadesToAccent) {
  const Theme th = LightTheme();
  for (bool rtl : {false, true}) {
    bool on = false;
    Element sw;
    auto t = tester([&](Context& c) {
      // The row is far wider than the switch, so direction decides where the switch lands. The
      // click and the knob check therefore work from its Bounds rather than from fixed
      // coordinates.
      Element row = Row(c).Size(200, 40);
      if (rtl) row.Direction(RightToLeft);
      row.Children([&] { sw = Switch(c, on); });
    });
    t->Frame();
    Color off = th.Border.Mix(th.Text, 0.15f);
    EXPECT_EQ(bgOf(sw), off);
    Rect b = sw.Bounds();
    EXPECT_EQ(b.W, 36);
    EXPECT_EQ(b.H, 20);
    t->Click(b.X + 5, b.Y + 5);
    EXPECT_TRUE(on);
    // At 70 ms the track must be between its two colours, and 80 ms later, 150 ms in all, it must
    // have reached the accent. A longer fade fails the second check, and one finished by 70 ms
    // fails the first.
    t->Advance(std::chrono::milliseconds(70));
    Color mid = bgOf(sw);
    EXPECT_NE(mid, off);
    EXPECT_NE(mid, th.Accent);
    t->Advance(std::chrono::milliseconds(80));
    EXPECT_EQ(bgOf(sw), th.Accent);
    // Other white areas may be in the scene, so the knob is taken as the last white fill painted.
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
    // The expected x and w are for a bar 100 wide. A value of 0.4 fills 40, which starts at 100 -
    // 40 = 60 right to left, and 1.7 is held to the full 100.
    float x, w;
  } rows[] = {{0.4, false, 0, 40}, {0.4, true, 60, 40}, {1.7, false, 0, 100}, {0, false, 0, 0}};
  for (const row& r : rows) {
    auto t = tester([&](Context& c) {
      Element p = Progress(c, r.value).Absolute().Left(0).Top(0).Width(100);
      if (r.rtl) p.Direction(RightToLeft);
    });
    t->Frame();
    auto bars = fills(t->Scene(), th.Accent);
    if (r.w == 0) {
      // An empty bar may paint nothing or a fill of zero width; both are accepted.
      EXPECT_TRUE(bars.empty() || bars[0].W == 0);
      continue;
    }
    ASSERT_EQ(bars.size(), 1u) << r.value;
    EXPECT_EQ(bars[0].X, r.x) << r.value << r.rtl;
    EXPECT_EQ(bars[0].W, r.w) << r.value << r.rtl;
  }
  auto t = tester([&](Context& c) { Progress(c, -1).Absolute().Left(0).Top(0).Width(100); });
  t->Frame();
  // An indeterminate bar has to ask for its next frame itself, because no input arrives to cause
  // one.
  EXPECT_TRUE(t->FramePending());
  auto first = fills(t->Scene(), th.Accent);
  t->Advance(std::chrono::milliseconds(350));
  auto later = fills(t->Scene(), th.Accent);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(later.size(), 1u);
  // Only the later frame's width is fixed, at 30 of the 100. The first frame just has to paint one
  // bar at a different X, which shows that it moves.
  EXPECT_EQ(later[0].W, 30);
  EXPECT_NE(first[0].X, later[0].X);
}

TEST(Layout, SpacerPushesAndDividerFollowsItsParent) {
  Element second, vline, hline;
  auto t = tester([&](Context& c) {
    Row(c).Size(200, 20).Children([&] {
      Box(c).Size(10, 10);
      vline = Divider(c);
      Spacer(c);
      second = Box(c).Size(10, 10);
    });
    Column(c).Size(50, 20).Children([&] { hline = Divider(c); });
  });
  t->Frame();
  // The second box ends at the row's right edge: 200 - 10 = 190. The spacer takes the 179 left
  // over after the two boxes and the divider of 1.
  EXPECT_EQ(second.Bounds().X, 190);
  EXPECT_EQ(vline.Bounds().W, 1);
  EXPECT_EQ(vline.Bounds().H, 20);
  EXPECT_EQ(hline.Bounds().W, 50);
  EXPECT_EQ(hline.Bounds().H, 1);
}

// The points a path passes through, in order.
std::vector<Point> points(const Path& p) {
  std::vector<Point> out;
  for (const pathCmd& cmd : p.cmds) {
    // Ops 0 and 1 hold one point, op 2 two and op 3 three; the last of them is where the segment
    // ends. For op 3 that is pts[4] and pts[5]. Other ops give no point.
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
  for (const row& r : rows) {
    std::vector<Point> got = points(disclosurePath(r.rtl, 0, 0, 16, 16, r.angle));
    // The sizes must match before the loop, which indexes want by got's length.
    ASSERT_EQ(got.size(), r.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].X, r.want[i].X, 1e-4) << r.rtl << " " << r.angle << " " << i;
      EXPECT_NEAR(got[i].Y, r.want[i].Y, 1e-4) << r.rtl << " " << r.angle << " " << i;
    }
  }
}

TEST(Shapes, CheckPath) {
  // In this box the mark spans x 22 to 78 and y 31 to 71.
  Path p = checkPath(0, 0, 100, 100);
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
  bool on = true, checked = false, open = true;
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
      // The slider sits in the dialog's panel, so the role check also covers content built inside
      // an overlay.
      panel.Children([&] { SliderBase(c, v, 0, 1).Size(80, 10); });
    });
  });
  t->Frame();
  platform::SurfaceEvent on_;
  // The test announces an accessibility client and runs one more frame before it reads the tree
  // from the host.
  on_.Kind = K::AccessConnected;
  t->Send(on_);
  t->Frame();
  // A multiset keeps repeats, so the check for exactly one node also fails when a control is
  // exposed twice.
  std::multiset<int64_t> roles;
  for (const platform::AccessNode& a : t->Host().access.Nodes) roles.insert(int64_t(a.Role));
  // The tree carries platform roles: the element roles less two.
  for (uint8_t r : {RoleCheckbox, RoleSwitch, RoleProgress, RoleButton, RoleDialog, RoleSlider}) {
    EXPECT_EQ(roles.count(int64_t(r) - 2), 1u) << int(r);
  }
  EXPECT_EQ(roles.count(int64_t(RoleSeparator) - 2), 0u);  // the divider is not exposed
}

}  // namespace
}  // namespace vexo::ui

// Frames: the frame tool and commands, titles, the Frames list, the drop target, and the
// full-screen frame view.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "internal/app/view_fixture_test.h"
#include "internal/editor/connection.h"

namespace plenith::app {
namespace {

using testing::accessNode;
using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyDigit;

const doc::Node* lastFrame(view& v) {
  auto frames = v.ed().Frames();
  return frames.empty() ? nullptr : frames.back().get();
}

// A click with the frame tool makes an 800 × 500 frame centred on it; a drag of 10 × 3 makes
// one of at least 80 × 60. Each is one undo step, its title is edited at once, and a title left
// empty becomes "Frame".
TEST(FrameTest, FrameTool) {
  struct row {
    double x1, y1, x2, y2;
    editor::Box want;
  };
  for (const row& r : std::vector<row>{{300, 300, 305, 306, {-100, 50, 800, 500}},
                                       {300, 300, 310, 303, {300, 300, 80, 60}}}) {
    view v(canvasOf({}));
    v.app->currentTool = toolFrame;
    v.down(r.x1, r.y1);
    v.move(r.x2, r.y2);
    v.up(r.x2, r.y2);
    const doc::Node* f = lastFrame(v);
    ASSERT_NE(f, nullptr);
    editor::Box b = v.ed().Box(f->ID);
    doc::Camera cam = v.ed().Cam();
    EXPECT_EQ(b.X, r.want.X - cam.X);
    EXPECT_EQ(b.Y, r.want.Y - cam.Y);
    EXPECT_GE(b.W, r.want.W);
    EXPECT_GE(b.H, r.want.H);
    EXPECT_EQ(v.app->currentTool, toolSelect);
    EXPECT_EQ(v.ed().Editing, f->ID);
    v.app->frames.draft = "";
    v.t->Frame();
    EXPECT_EQ(f->Text, "");
    v.app->stopEditing();
    EXPECT_EQ(f->Text, "Frame");
    // The title edit, then the new frame.
    v.ed().Undo();
    EXPECT_EQ(v.ed().Frames().size(), 1u);
    v.ed().Undo();
    EXPECT_TRUE(v.ed().Frames().empty());
    EXPECT_FALSE(v.ed().CanUndo());
  }
}

// A frame asked for at a point (toolbar, menus, palette) is 800 × 500 centred on it, with the
// select tool back and its title edited; kept as it is, it is one undo step.
TEST(FrameTest, AddFrameAtAPoint) {
  view v(canvasOf({}));
  v.app->currentTool = toolPen;
  v.app->inkMenu = true;
  v.app->addFrame(500, 400);
  const doc::Node* f = lastFrame(v);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(v.ed().Box(f->ID), (editor::Box{100, 150, 800, 500}));
  EXPECT_EQ(v.app->currentTool, toolSelect);
  EXPECT_FALSE(v.app->inkMenu);
  EXPECT_EQ(v.ed().Editing, f->ID);
  v.t->Frame();
  v.app->stopEditing();
  EXPECT_FALSE(f->Text.empty());
  EXPECT_EQ(undoSteps(v.ed()), 1);
}

// Typing into the title field writes the title at once; a blank title reads "Untitled frame"
// in the Frames list, which follows the stacking order.
TEST(FrameTest, TitlesAndList) {
  auto a = card(doc::Kind::Frame, 0, 0, 400, 300, "Alpha");
  auto b = card(doc::Kind::Frame, 600, 0, 400, 300, "  ");
  view v(canvasOf({a, b}));
  v.t->Host().bar = {.Height = 38};
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  ASSERT_NE(accessNode(v, "Frames"), nullptr);
  v.app->edit(a->ID);
  v.t->Frame();
  EXPECT_EQ(v.app->frames.draft, "Alpha");
  ASSERT_NE(accessNode(v, "Frame title"), nullptr);
  v.app->frames.draft = "Plan";
  v.t->Frame();
  EXPECT_EQ(a->Text, "Plan");
  v.app->stopEditing();
  EXPECT_EQ(undoSteps(v.ed()), 1);
}

// The Frames list holds the frames in stacking order, a blank title as "Untitled frame", and
// choosing one brings that frame into view.
TEST(FrameTest, FramesListGoesToAFrame) {
  auto a = card(doc::Kind::Frame, 0, 0, 400, 300, "Alpha");
  auto b = card(doc::Kind::Frame, 4000, 3000, 400, 300, "  ");
  auto g = card(doc::Kind::Frame, -4000, 0, 400, 300, "Gamma");
  view v(canvasOf({a, b, g}));
  v.t->Host().bar = {.Height = 38};
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  const auto* button = accessNode(v, "Frames");
  ASSERT_NE(button, nullptr);
  v.t->Click(button->Bounds.X + button->Bounds.W / 2, button->Bounds.Y + button->Bounds.H / 2);
  v.t->Frame();
  std::vector<float> tops;
  for (const char* title : {"Alpha", "Untitled frame", "Gamma"}) {
    const auto* item = accessNode(v, title);
    ASSERT_NE(item, nullptr) << title;
    tops.push_back(item->Bounds.Y);
  }
  EXPECT_LT(tops[0], tops[1]);
  EXPECT_LT(tops[1], tops[2]);
  const auto* item = accessNode(v, "Untitled frame");
  v.t->Click(item->Bounds.X + item->Bounds.W / 2, item->Bounds.Y + item->Bounds.H / 2);
  v.t->Frame();
  vexo::ui::Rect r = v.app->screenRect(b->X, b->Y, b->W, b->H);
  EXPECT_GE(r.X, 0);
  EXPECT_GE(r.Y, 38);
  EXPECT_LE(r.X + r.W, 1000);
  EXPECT_LE(r.Y + r.H, 700);
}

// The measured width of a title replaces the estimate of 0.6·size per rune plus one.
TEST(FrameTest, TabWidth) {
  auto f = card(doc::Kind::Frame, 100, 100, 800, 400, "Quarter");
  view v(canvasOf({f}));
  v.app->frames.widths.clear();
  EXPECT_FLOAT_EQ(v.app->titleRect(*f).W, 0.6f * 13 * 8);
  v.app->frames.widths[f->ID] = 50;
  EXPECT_FLOAT_EQ(v.app->titleRect(*f).W, 50);
  // Far out the tab lies inside the corner and is clipped to the frame less 2·pad, never under 1.
  v.ed().SetCam({0, 0, 0.2});
  auto tiny = card(doc::Kind::Frame, 0, 0, 20, 10, "A long title");
  v.app->frames.widths.erase(f->ID);
  vexo::ui::Rect tab = v.app->titleRect(*tiny);
  // On screen 4 × 4.8 (a box is at least 24 high): pad 1.
  EXPECT_FLOAT_EQ(tab.W, 2);
  EXPECT_FLOAT_EQ(tab.H, 2.8f);
}

// Frame Selection and Delete with Contents are one step each; going to a frame fits it below
// the insets, and a number past the list does nothing.
TEST(FrameTest, Commands) {
  auto note = card(doc::Kind::Sticky, 100, 100, 200, 200);
  auto inner = card(doc::Kind::Sticky, 2100, 2100, 100, 100);
  auto big = card(doc::Kind::Frame, 2000, 2000, 400, 400, "Big");
  view v(canvasOf({big, note, inner}));
  v.ed().Select({note->ID});
  v.app->FrameSelection();
  const doc::Node* around = nullptr;
  for (const auto& f : v.ed().Frames()) {
    if (f->ID != big->ID) around = f.get();
  }
  ASSERT_NE(around, nullptr);
  EXPECT_EQ(v.ed().Box(around->ID).X, 60);
  EXPECT_EQ(v.ed().Editing, around->ID);
  v.app->stopEditing();
  v.ed().Select({big->ID});
  v.app->deleteWithContents();
  EXPECT_EQ(v.ed().Node(inner->ID), nullptr);
  EXPECT_EQ(v.ed().Node(big->ID), nullptr);
  EXPECT_EQ(undoSteps(v.ed()), 2);
  EXPECT_NE(v.ed().Node(inner->ID), nullptr);

  ASSERT_EQ(v.ed().Frames().size(), 1u);
  EXPECT_FALSE(v.app->goToFrame(1));
  v.key(KeyDigit(4), kPrimary);
  EXPECT_EQ(v.ed().Cam().X, 0);
  v.key(KeyDigit(1), kPrimary);
  editor::Insets in = v.ed().FitInsets;
  vexo::ui::Rect r = v.app->screenRect(2000, 2000, 400, 400);
  EXPECT_GE(r.Y, std::max(38.0, in.Top) + 48 - 0.01);
  EXPECT_LE(r.Y + r.H, 700 - in.Bottom - 48 + 0.01);
  EXPECT_GT(r.H, 300);
}

// Moving a card within its own frame highlights nothing; into another frame, that frame; a
// frame being moved is never a target.
TEST(FrameTest, DropTarget) {
  auto a = card(doc::Kind::Frame, 0, 0, 400, 400, "A");
  auto b = card(doc::Kind::Frame, 500, 0, 400, 400, "B");
  auto note = card(doc::Kind::Sticky, 50, 50, 100, 100);
  view v(canvasOf({a, b, note}));
  v.down(100, 100);
  v.move(150, 120);
  v.t->Frame();
  EXPECT_TRUE(v.app->frames.target.empty());
  v.move(600, 120);
  v.t->Frame();
  EXPECT_EQ(v.app->frames.target, b->ID);
  v.up(600, 120);
  v.t->Frame();
  EXPECT_TRUE(v.app->frames.target.empty());
  // The frame A dragged by its border over B: A is moved and has no target.
  v.down(2, 200);
  v.move(600, 200);
  v.t->Frame();
  EXPECT_TRUE(v.app->frames.target.empty());
}

// The expand button of a selected frame opens it full screen.
TEST(FrameTest, ExpandButtonOpensFullScreen) {
  auto f = card(doc::Kind::Frame, 100, 100, 600, 400, "Plan");
  view v(canvasOf({f}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.ed().Select({f->ID});
  v.t->Frame();
  const auto* b = accessNode(v, "Open Full Screen");
  ASSERT_NE(b, nullptr);
  v.t->Click(b->Bounds.X + b->Bounds.W / 2, b->Bounds.Y + b->Bounds.H / 2);
  v.t->Frame();
  EXPECT_TRUE(v.app->frameFullOpen());
  EXPECT_EQ(v.ed().Box(f->ID).X, 100);  // the press moved nothing
}

// ---- the full-screen frame ----

struct fullView : view {
  std::shared_ptr<doc::Node> frame = card(doc::Kind::Frame, 0, 0, 800, 500, "Plan");
  std::shared_ptr<doc::Node> in = card(doc::Kind::Sticky, 100, 100, 200, 200);
  std::shared_ptr<doc::Node> out = card(doc::Kind::Sticky, 1200, 100, 200, 200);
  fullView() : view(canvasOf({})) {
    ed().Doc->Nodes = {frame, in, out};
    ed().ClearScope();
    ed().SetCam({300, 200, 0.5});
    app->openFrameFull(frame->ID);
    t->Frame();
  }
  vexo::ui::Rect rect() { return app->screenRect(frame->X, frame->Y, frame->W, frame->H); }
};

// Opening fits the frame below the bar with a 48-px margin; the zoom never goes below that fit,
// and the floor keeps the frame's centre in place.
TEST(FrameFullTest, FitAndZoomFloor) {
  fullView v;
  ASSERT_TRUE(v.app->frameFullOpen());
  double z = v.ed().Cam().Z;
  EXPECT_EQ(v.app->frameFull.minZoom, z);
  vexo::ui::Rect r = v.rect();
  editor::Insets in = v.ed().FitInsets;
  double top = std::max(38.0, in.Top);
  bool wide = std::abs(r.X - (in.Left + 48)) < 0.01;
  bool tall = std::abs(r.Y - (top + 48)) < 0.01;
  EXPECT_TRUE(wide || tall) << r.X << "," << r.Y;
  v.key(Key::Minus, kPrimary);
  EXPECT_DOUBLE_EQ(v.ed().Cam().Z, z);
  v.ed().ZoomAt({900, 650}, 0.5);
  r = v.rect();
  float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  v.app->clampFrameFullZoom();
  EXPECT_DOUBLE_EQ(v.ed().Cam().Z, z);
  r = v.rect();
  EXPECT_NEAR(r.X + r.W / 2, cx, 0.01);
  EXPECT_NEAR(r.Y + r.H / 2, cy, 0.01);
  // A blank title shows "Untitled frame" in the bar.
  v.frame->Text = " ";
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  EXPECT_NE(accessNode(v, "Untitled frame"), nullptr);
}

// A frame with room to spare keeps 40 px from the left, right and bottom edges and from the bar.
TEST(FrameFullTest, PanLimits) {
  fullView v;
  // At half the fitted zoom the frame fits with room to spare.
  double z = v.ed().Cam().Z / 2;
  v.app->frameFull.minZoom = z;
  v.ed().SetCam({v.ed().Cam().X, v.ed().Cam().Y, z});
  for (auto [dx, dy] : std::vector<std::pair<double, double>>{{-5000, 0}, {5000, 0}, {0, -5000},
                                                              {0, 5000}}) {
    v.wheel(500, 400, dx, dy);
    v.t->Frame();
    vexo::ui::Rect r = v.rect();
    EXPECT_GE(r.X, 40 - 0.01) << dx << "," << dy;
    EXPECT_LE(r.X + r.W, 1000 - 40 + 0.01) << dx << "," << dy;
    EXPECT_GE(r.Y, 38 + 40 - 0.01) << dx << "," << dy;
    EXPECT_LE(r.Y + r.H, 700 - 40 + 0.01) << dx << "," << dy;
  }
}

// Cards dragged against the frame's right edge stop flush; a card wider than the frame takes
// its width; a sticky note taller than the frame its height, another card not.
TEST(FrameFullTest, MovedCardsStayInside) {
  fullView v;
  v.app->drag.orig = {{v.in->ID, {v.in->X, v.in->Y}}};
  v.in->X = 700;
  v.app->clampFrameFullMoved();
  EXPECT_EQ(v.in->X, 600);
  v.in->W = 900;
  v.in->H = 600;
  v.app->clampFrameFullMoved();
  EXPECT_EQ(v.in->W, 800);
  EXPECT_EQ(v.in->H, 500);
  EXPECT_EQ(v.in->X, 0);
  EXPECT_EQ(v.in->Y, 0);
  // Resizing stops at the frame's edges.
  editor::Vec p = v.app->clampFrameFullResize(editor::HandleBottomRight, {900, 900});
  EXPECT_EQ(p.X, 800);
  EXPECT_EQ(p.Y, 500);
  p = v.app->clampFrameFullResize(editor::HandleTop, {-50, -50});
  EXPECT_EQ(p.X, -50);
  EXPECT_EQ(p.Y, 0);
}

// Membership is fixed at opening, plus cards made in the view; a nested frame and its cards
// do not show.
TEST(FrameFullTest, Membership) {
  auto outer = card(doc::Kind::Frame, 0, 0, 1000, 800, "Outer");
  auto nested = card(doc::Kind::Frame, 500, 400, 300, 300, "Inner");
  auto inNested = card(doc::Kind::Sticky, 550, 450, 100, 100);
  auto inOuter = card(doc::Kind::Sticky, 50, 50, 100, 100);
  auto outside = card(doc::Kind::Sticky, 2000, 50, 100, 100);
  view v(canvasOf({outer, nested, inNested, inOuter, outside}));
  v.app->openFrameFull(outer->ID);
  v.t->Frame();
  EXPECT_TRUE(v.app->frameFullMember(inOuter->ID));
  EXPECT_FALSE(v.app->frameFullMember(outside->ID));
  EXPECT_FALSE(v.app->frameFullMember(nested->ID));
  EXPECT_FALSE(v.app->frameFullMember(inNested->ID));
  EXPECT_FALSE(v.app->frameFullMember(outer->ID));
  // A card made in the view stays shown even far outside the frame.
  doc::ID made = v.ed().Add(doc::Kind::Sticky, {5000, 5000});
  EXPECT_TRUE(v.app->frameFullMember(made));
  outside->X = 60;  // a card that was outside never shows, wherever it goes
  EXPECT_FALSE(v.app->frameFullMember(outside->ID));
  vexo::ui::Rect r = v.app->screenRect(60, 50, 1, 1);
  EXPECT_EQ(v.app->topmost(r.X + 2, r.Y + 2), inOuter->ID);
}

// A press outside the frame only ends editing; Escape with the pen returns to select, a second
// Escape closes the view and restores the camera.
TEST(FrameFullTest, PressOutsideAndEscape) {
  fullView v;
  v.app->edit(v.in->ID);
  ASSERT_EQ(v.ed().Editing, v.in->ID);
  size_t count = v.ed().Doc->Nodes.size();
  v.down(2, 690);
  v.up(2, 690);
  EXPECT_TRUE(v.ed().Editing.empty());
  EXPECT_EQ(v.ed().Doc->Nodes.size(), count);
  v.app->draw(toolPen);
  v.key(Key::Escape);
  EXPECT_TRUE(v.app->frameFullOpen());
  EXPECT_EQ(v.app->currentTool, toolSelect);
  v.key(Key::Escape);
  EXPECT_FALSE(v.app->frameFullOpen());
  doc::Camera cam = v.ed().Cam();
  EXPECT_EQ(cam.X, 300);
  EXPECT_EQ(cam.Y, 200);
  EXPECT_EQ(cam.Z, 0.5);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.frame->ID});
}

// Presses outside the frame do not reach connections: a line running out under the mask to a
// card made in the view is selected only where it lies inside.
TEST(FrameFullTest, ConnectionsOnlyInside) {
  fullView v;
  doc::ID made = v.ed().Add(doc::Kind::Sticky, {-600, 150});
  doc::ID e = v.ed().Connect({v.in->ID, doc::Side::Left}, {made, doc::Side::Right});
  ASSERT_FALSE(e.empty());
  v.t->Frame();
  auto r = v.app->connections.routes.find(e);
  ASSERT_NE(r, v.app->connections.routes.end());
  std::optional<editor::Vec> inside, outside;
  for (int i = 0; i <= 1000; ++i) {
    editor::Vec p = editor::PathPoint(r->second->points, i / 1000.0);
    if (p.X > 20 && p.X < 90) inside = p;
    if (p.X > -35 && p.X < -10) outside = p;
  }
  ASSERT_TRUE(inside && outside);
  editor::Vec out = v.ed().ToScreen(*outside), in = v.ed().ToScreen(*inside);
  ASSERT_GE(out.X, 0);
  EXPECT_EQ(v.app->connectionHit(out.X, out.Y), e);
  v.down(out.X, out.Y);
  v.up(out.X, out.Y);
  EXPECT_FALSE(v.app->connectionSelected());
  v.down(in.X, in.Y);
  v.up(in.X, in.Y);
  EXPECT_TRUE(v.app->connectionSelected());
}

// The view closes when its frame is deleted or undone away, and the camera comes back.
TEST(FrameFullTest, ClosesWhenTheFrameGoes) {
  {
    fullView v;
    v.ed().Remove({v.frame->ID});
    v.t->Frame();
    EXPECT_FALSE(v.app->frameFullOpen());
    EXPECT_EQ(v.ed().Cam().Z, 0.5);
  }
  {
    view v(canvasOf({}));
    doc::ID id = v.ed().AddFrame({0, 0, 400, 300}, "");
    v.ed().SetCam({10, 10, 2});
    v.app->openFrameFull(id);
    v.t->Frame();
    ASSERT_TRUE(v.app->frameFullOpen());
    v.ed().Undo();
    v.t->Frame();
    EXPECT_FALSE(v.app->frameFullOpen());
    EXPECT_EQ(v.ed().Cam().Z, 2);
  }
}

}  // namespace
}  // namespace plenith::app

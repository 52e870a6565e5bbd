// Layout transitions, entrances, colour cross-fades, poses and content transitions, on the
// tester's injected clock.
#include "vexo/ui/transition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/icon.h"

namespace vexo::ui {

using namespace detail;
namespace {

using namespace std::chrono_literals;

using text::fakeText;

// Builds a 400 by 300 tester with the fake text engine and draws a frame, so the view has already
// run when this returns. Variables the view captures by reference must have their starting values
// before the call. The preference is set before themeChanged and that frame, so the frame is drawn
// with it. Tests then change a captured variable, call Frame to start the motion, Advance the
// clock and call Frame again to read the result.
std::unique_ptr<Tester> transitionTester(ViewFunc view, bool reduce = false) {
  auto t = NewTester(std::move(view), 400, 300, {.Text = &fakeText()});
  t->Host().prefs.ReduceMotion = reduce;
  t->runtime().themeChanged();
  t->Frame();
  return t;
}

// The node an element had in the last build, read after the frame: its laid-out box in window
// space and what the transitions did to it.
struct probe {
  // Null until the view has run the probe; refreshed by each build that reaches it, so read it
  // after a frame that built the element.
  node* n = nullptr;
  // Hands the element back unchanged, so a probe can wrap it in the middle of a call chain.
  Element operator()(Element e) {
    n = e.resolve();
    return e;
  }
  Rect box() const { return {n->x, n->y, n->w, n->h}; }
  // A node without an opacity of its own counts as fully opaque.
  float alpha() const { return n->opacitySet ? n->opacity : 1; }
};

// The times follow a 200 ms ease-out, the default of Transition() here: 100 ms is progress 0.5 and
// 150 ms is 0.75.
TEST(LayoutTransition, PositionGlidesAndRetargetsFromWhereItIs) {
  float x = 0;
  probe p;
  bool moving = false;
  auto t = transitionTester([&](Context& c) {
    // Transitioning() is read while the view builds, before that frame's layout, so moving tells
    // how things stood after the frame before.
    Box(c).Children([&] { moving = p(Box(c).Size(20, 20).Absolute().Left(x).Transition()).Transitioning(); });
  });
  t->Frame();
  EXPECT_EQ(p.box().X, 0);
  x = 100;
  t->Frame();
  EXPECT_EQ(p.box().X, 0);  // the box stays where it was and sets off
  EXPECT_TRUE(t->FramePending());
  t->Advance(100ms);
  t->Frame();
  EXPECT_FLOAT_EQ(p.box().X, 100 * EaseOut(0.5f));
  EXPECT_TRUE(moving);
  // A new target halfway turns from the current place.
  x = 0;
  // The clock moves on before the new target is seen, so the frame that turns round still shows
  // the old glide at 150 ms.
  t->Advance(50ms);
  t->Frame();
  float at = 100 * EaseOut(0.75f);
  EXPECT_NEAR(p.box().X, at, 1e-3);
  t->Advance(100ms);
  t->Frame();
  // The way back gets a full duration of its own: 100 ms after the turn it is at progress 0.5,
  // measured from the turning point.
  EXPECT_NEAR(p.box().X, at * (1 - EaseOut(0.5f)), 1e-3);
  t->Advance(100ms);
  t->Frame();
  EXPECT_EQ(p.box().X, 0);
  // The box has arrived, but it takes one more build for moving to become false.
  t->Frame();
  EXPECT_FALSE(moving);
  EXPECT_FALSE(t->FramePending());
}

// Three independent reasons to skip the glide, each checked with a fresh tester: the box must be
// at its new place in the very frame that moves it.
TEST(LayoutTransition, ResizeInstantFrameAndReducedMotionSnap) {
  float x = 0;
  bool instant = false;
  probe p;
  auto view = [&](Context& c) {
    if (instant) c.DisableAnimations();
    Box(c).Children([&] { p(Box(c).Size(20, 20).Absolute().Left(x).Transition()); });
  };
  struct row {
    const char* name;
    bool reduce, resize, instant;
  } rows[] = {{"reduced motion", true, false, false},
              {"window resize", false, true, false},
              {"instant frame", false, false, true}};
  for (const row& r : rows) {
    // Both are reset before the tester is made, because its construction already runs the view.
    x = 0;
    instant = false;
    auto t = transitionTester(view, r.reduce);
    t->Frame();
    x = 100;
    instant = r.instant;
    // The host grows from 400 to 500 wide in the same frame as the move.
    if (r.resize) t->Host().w = 500;
    t->Frame();
    EXPECT_EQ(p.box().X, 100) << r.name;
  }
}

TEST(LayoutTransition, OnlyTheAnimatedPropertiesMove) {
  float w = 20;
  probe p;
  auto t = transitionTester([&](Context& c) {
    // Naming Position limits the transition to the place, so the width is not animated.
    Box(c).Children([&] { p(Box(c).Size(w, 20).Transition({.Duration = 100ms, .Position = true})); });
  });
  t->Frame();
  w = 60;
  t->Frame();
  EXPECT_EQ(p.box().W, 60);
  // A snapped size must not leave an animation behind that keeps asking for frames.
  EXPECT_FALSE(t->FramePending());
}

// Halfway from 100 to 200 the box is 150 wide. The growing child has the same width, which shows
// that the content is laid out at the in-between size and not just clipped or stretched.
TEST(LayoutTransition, SizeLaysTheContentOutAtEveryStep) {
  float w = 100;
  probe box, child;
  auto t = transitionTester([&](Context& c) {
    Box(c).Children([&] {
      box(Box(c).Size(w, 20).Transition({.Animation = tween(100ms, Linear)})).Children([&] {
        child(Box(c).Grow(1).Height(10));
      });
    });
  });
  t->Frame();
  w = 200;
  t->Frame();
  t->Advance(50ms);
  t->Frame();
  EXPECT_FLOAT_EQ(box.box().W, 150);
  EXPECT_FLOAT_EQ(child.box().W, 150);
}

TEST(LayoutTransition, OnlyTheTopOfANewSubtreeEnters) {
  bool show = false;
  probe outer, inner;
  auto t = transitionTester([&](Context& c) {
    Column(c).Children([&] {
      if (!show) return;
      // The entrance's starting values: 40 below the final place and fully transparent.
      Motion in{.Y = 40, .Opacity = 0};
      outer(Box(c).Size(50, 50).Transition({.Animation = tween(100ms, Linear), .Enter = in}))
          .Children([&] { inner(Box(c).Size(10, 10).Transition({.Enter = in})); });
    });
  });
  t->Frame();
  show = true;
  t->Frame();
  EXPECT_EQ(outer.box().Y, 40);
  EXPECT_EQ(outer.alpha(), 0);
  EXPECT_EQ(inner.box().Y, 40);  // the child rides along without an entrance of its own
  // The fade belongs to the outer node; the inner node's own opacity stays at 1.
  EXPECT_EQ(inner.alpha(), 1);
  t->Advance(50ms);
  t->Frame();
  // Halfway through 100 ms linear the offset is 40 * 0.5 = 20, for the child as well.
  EXPECT_FLOAT_EQ(outer.box().Y, 20);
  EXPECT_FLOAT_EQ(outer.alpha(), 0.5f);
  EXPECT_FLOAT_EQ(inner.box().Y, 20);
}

// With reduced motion the offset of 40 is dropped from the first frame on, while the opacity still
// runs from 0 to 1.
TEST(LayoutTransition, ReducedMotionEntrancesOnlyFade) {
  bool show = false;
  probe p;
  Motion enter{.Y = 40, .Opacity = 0};
  auto t = transitionTester(
      [&](Context& c) {
        Column(c).Children([&] {
          if (show) p(Box(c).Size(50, 50).Transition({.Animation = tween(100ms, Linear), .Enter = enter}));
        });
      },
      true);
  t->Frame();
  show = true;
  t->Frame();
  EXPECT_EQ(p.box().Y, 0);
  EXPECT_EQ(p.alpha(), 0);
  t->Advance(50ms);
  t->Frame();
  EXPECT_FLOAT_EQ(p.alpha(), 0.5f);

  // A collapsing entrance does not play at all.
  show = false;
  // The view reads enter by reference. The frame without the element comes first, so that its
  // return counts as a new entrance.
  enter = {.Opacity = 0, .Collapse = true};
  t->Frame();
  show = true;
  t->Frame();
  EXPECT_EQ(p.alpha(), 1);
  EXPECT_EQ(p.box().H, 50);
}

TEST(LayoutTransition, CollapsingEntranceClipsInsteadOfRelayingOut) {
  bool show = false;
  probe p;
  auto t = transitionTester([&](Context& c) {
    Column(c).Children([&] {
      if (show) {
        // Opacity 1 keeps the fade out of this test, leaving just the collapse.
        p(Box(c).Size(50, 40).Transition(
            {.Animation = tween(100ms, Linear), .Enter = Motion{.Opacity = 1, .Collapse = true}}));
      }
    });
  });
  t->Frame();
  show = true;
  t->Frame();
  t->Advance(25ms);
  t->Frame();
  // A quarter of the way the height is 40 * 0.25 = 10; the width is untouched and the content is
  // cut by the vertical clip.
  EXPECT_FLOAT_EQ(p.box().H, 10);
  EXPECT_EQ(p.box().W, 50);
  EXPECT_TRUE(p.n->flags & flagClipY);
}

// A column of keyed rows, each leaving with a motion; the ghosts of the last frame by key.
struct rows {
  std::vector<int> keys{0, 1, 2, 3};
  // False removes the whole column, not just its rows.
  bool parent = true;
  Motion exit{.Opacity = 0, .Collapse = true};
  std::unique_ptr<Tester> t;

  // The view captures this, so the object has to stay where it was constructed.
  explicit rows(bool reduce = false) {
    t = transitionTester(
        [this](Context& c) {
          if (!parent) return;
          Column(c).Children([&] {
            for (int k : keys) {
              // The key is stored in the red channel, 10 + k, so that painted() can tell the rows
              // apart in the scene.
              Box(c).Key(k).Size(100, 20).Background({uint8_t(10 + k), 0, 0, 255}).Transition(
                  {.Animation = tween(100ms, Linear), .Exit = exit});
            }
          });
        },
        reduce);
  }
  // Ghosts stay linked among the column's children and are told apart by the leaving mark. The
  // result is empty when there is no column.
  std::vector<node*> ghosts() {
    std::vector<node*> out;
    node* col = t->runtime().c.root->first;
    for (node* n = col ? col->first : nullptr; n; n = n->next) {
      if (n->mo->leaving) out.push_back(n);
    }
    return out;
  }
  // The red channel of the 100-wide fills in paint order: which rows were painted when.
  std::vector<int> painted() {
    std::vector<int> out;
    for (const scene::Op& op : t->Scene().Ops) {
      // The width picks out the row fills; taking 10 off the red channel gives the key back.
      if (op.Kind == scene::Kind::Fill && op.Rect.W == 100) out.push_back(op.Color.R - 10);
    }
    return out;
  }
};

TEST(ExitTransition, GhostFadesAndCollapsesBeneathTheRows) {
  rows r;
  r.keys = {0, 2, 3};
  r.t->Frame();
  auto g = r.ghosts();
  ASSERT_EQ(g.size(), 1u);
  // Row 1 sat below one row of 20, and its ghost starts from that box at full height.
  EXPECT_EQ(g[0]->y, 20);
  EXPECT_EQ(g[0]->h, 20);
  EXPECT_EQ(r.painted(), (std::vector<int>{1, 0, 2, 3}));  // the ghost goes first
  r.t->Advance(50ms);
  r.t->Frame();
  g = r.ghosts();
  ASSERT_EQ(g.size(), 1u);
  // Halfway through 100 ms both the height and the opacity are at half.
  EXPECT_FLOAT_EQ(g[0]->h, 10);
  EXPECT_FLOAT_EQ(g[0]->opacity, 0.5f);
  EXPECT_TRUE(g[0]->flags & flagClipY);
  // A leaving row is marked inert while it fades.
  EXPECT_TRUE(g[0]->flags & flagInert);
  // 110 ms in all, past the 100 ms exit: the ghost must be gone from the tree and the scene.
  r.t->Advance(60ms);
  r.t->Frame();
  EXPECT_TRUE(r.ghosts().empty());
  EXPECT_EQ(r.painted(), (std::vector<int>{0, 2, 3}));
  // The record of the removed row goes with its ghost, leaving those of the three live rows.
  EXPECT_TRUE(r.t->runtime().trans.recs.size() == 3);
}

TEST(ExitTransition, OrderReturnAndLostParents) {
  rows r;
  r.keys = {0, 3};
  r.t->Frame();
  auto g = r.ghosts();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(r.painted(), (std::vector<int>{1, 2, 0, 3}));  // in their former order

  // Back halfway: the row returns from its ghost's box.
  r.t->Advance(50ms);
  r.t->Frame();
  // Row 1 comes back 50 ms into its exit, while row 2 goes on leaving and remains the one ghost.
  r.keys = {0, 1, 3};
  r.t->Frame();
  ASSERT_EQ(r.ghosts().size(), 1u);
  // The column's second child, which is row 1 after row 0.
  node* back = r.t->runtime().c.root->first->first->next;
  // The returning row takes over the ghost's height of 10 and opacity of 0.5 instead of jumping to
  // full size.
  EXPECT_FLOAT_EQ(back->h, 10);
  EXPECT_FLOAT_EQ(back->opacity, 0.5f);

  // A parent removed in the same frame takes the exits with it.
  r.parent = false;
  r.t->Frame();
  // With the column gone no ghosts have a parent to live in, so no records may remain either.
  EXPECT_TRUE(r.t->runtime().trans.recs.empty());
}

// Without a collapse the exit keeps its fade and ignores the 30 offset; with one there is no exit
// at all and the row vanishes in the same frame.
TEST(ExitTransition, ReducedMotionOnlyFades) {
  for (bool collapse : {false, true}) {
    rows r(true);
    r.exit = {.Y = 30, .Opacity = 0, .Collapse = collapse};
    // The constructor already drew the rows with the default exit, so this frame declares the new
    // one before a row leaves.
    r.t->Frame();
    r.keys = {0, 2, 3};
    r.t->Frame();
    r.t->Advance(50ms);
    r.t->Frame();
    auto g = r.ghosts();
    if (collapse) {
      EXPECT_TRUE(g.empty());
      continue;
    }
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->y, 20);
    EXPECT_EQ(g[0]->h, 20);
    EXPECT_FLOAT_EQ(g[0]->opacity, 0.5f);
  }
}

// Opaque red to fully transparent blue. Halfway the alpha is 0.5, or 128, and the premultiplied
// red is also 0.5, which divides back to 255. Blue is weighted by its alpha of 0 and adds nothing.
TEST(ColorTransition, CrossFadesInPremultipliedAlpha) {
  Color bg{255, 0, 0, 255};
  ElementTransition opts{.Animation = tween(100ms, Linear)};
  auto t = transitionTester([&](Context& c) { Box(c).Children([&] { Box(c).Size(40, 40).Background(bg).Transition(opts); }); });
  // The colour of the first 40-wide fill, or the default colour if nothing was filled.
  auto fill = [&] {
    for (const scene::Op& op : t->Scene().Ops) {
      if (op.Kind == scene::Kind::Fill && op.Rect.W == 40) return op.Color;
    }
    return scene::Color{};
  };
  t->Frame();
  bg = {0, 0, 255, 0};
  t->Frame();
  t->Advance(50ms);
  t->Frame();
  scene::Color c = fill();
  EXPECT_EQ(c.R, 255);
  EXPECT_EQ(c.B, 0);  // the transparent colour lends no hue
  EXPECT_EQ(c.A, 128);

  // Declared for position only: colours change at once.
  opts.Position = true;
  // Changed in the middle of the running fade, which must be cut short: the new green shows in the
  // next frame without any time passing.
  bg = {0, 255, 0, 255};
  t->Frame();
  EXPECT_EQ(fill().G, 255);
}

// A thumbnail in one parent and its detail in another share the key "photo".
struct sharedPhoto {
  int shown = 0;  // 0 none, 1 the thumbnail, 2 the detail
  ElementTransition opts{.Animation = tween(100ms, Linear), .Match = ElementKey("photo")};
  probe detail;
  bool moving = false;
  std::unique_ptr<Tester> t;

  explicit sharedPhoto(bool reduce = false) {
    // The view captures this, so the object must not move after construction.
    t = transitionTester(
        [this](Context& c) {
          Box(c).Size(400, 300).Children([&] {
            // Two parents that are both present in every build give the thumbnail and the detail
            // different identities, so the shared key is what links them.
            Box(c).Absolute().Size(400, 300).Children([&] {
              if (shown != 1) return;
              Box(c).Absolute().Left(10).Top(10).Size(20, 20).Background({255, 0, 0, 255}).Transition(opts);
            });
            Box(c).Absolute().Size(400, 300).Children([&] {
              if (shown != 2) return;
              // Probed before the background and transition are set, which works because they are
              // applied to the same element.
              Element e = detail(Box(c).Absolute().Left(200).Top(100).Size(100, 60));
              moving = e.Background({0, 0, 255, 255}).Transition(opts).Transitioning();
            });
          });
        },
        reduce);
  }
  // Finds a fill by width, which tells the stage of the morph: 20 is the thumbnail, 60 halfway and
  // 100 the detail.
  scene::Color fill(float w) const {
    for (const scene::Op& op : t->Scene().Ops) {
      if (op.Kind == scene::Kind::Fill && op.Rect.W == w) return op.Color;
    }
    return {};
  }
};

TEST(SharedElement, MorphsFromTheBoxAndColoursItsKeyHadInTheLastFrame) {
  sharedPhoto s;
  s.shown = 1;
  s.t->Frame();
  s.shown = 2;
  s.t->Frame();
  // The detail's first frame stands exactly in the thumbnail's box.
  EXPECT_EQ(s.detail.box(), (Rect{10, 10, 20, 20}));
  EXPECT_TRUE(s.moving);
  s.t->Advance(50ms);
  s.t->Frame();
  // The midpoint of both boxes: x is (10 + 200) / 2 = 105, y (10 + 100) / 2 = 55, the width (20 +
  // 100) / 2 = 60 and the height (20 + 60) / 2 = 40.
  EXPECT_EQ(s.detail.box(), (Rect{105, 55, 60, 40}));
  scene::Color c = s.fill(60);
  EXPECT_EQ(c.R, 128);  // halfway from the thumbnail's red
  EXPECT_EQ(c.B, 128);
  s.t->Advance(60ms);
  s.t->Frame();
  EXPECT_EQ(s.detail.box(), (Rect{200, 100, 100, 60}));
  EXPECT_EQ(s.fill(100).B, 255);
  // One more build is needed before Transitioning() can report that the morph has ended.
  s.t->Frame();
  EXPECT_FALSE(s.moving);
  EXPECT_FALSE(s.t->FramePending());
}

// Both rows must show the detail in its own box and colour at once. animateMatches takes a box
// just from the frame directly before, and takes none under reduced motion.
TEST(SharedElement, NoMorphWithoutAKeyHeldInTheLastFrame) {
  struct row {
    const char* name;
    bool reduce, gap;
  } rows[] = {{"key seen two frames ago", false, true}, {"reduced motion", true, false}};
  for (const row& r : rows) {
    sharedPhoto s(r.reduce);
    s.shown = 1;
    s.t->Frame();
    // One frame with neither element puts the key's last box two frames back, which is too old to
    // start from.
    if (r.gap) {
      s.shown = 0;
      s.t->Frame();
    }
    s.shown = 2;
    s.t->Frame();
    EXPECT_EQ(s.detail.box(), (Rect{200, 100, 100, 60})) << r.name;
    EXPECT_EQ(s.fill(100).B, 255) << r.name;
  }
}

// A pose is applied when painting, so its animation has to advance through repaintFrame without
// running the view again; builds counts the runs to prove it.
TEST(Pose, ShowsAtOnceThenAnimatesWithoutRebuilding) {
  Pose pose{.X = 10};
  int builds = 0;
  auto t = transitionTester([&](Context& c) {
    ++builds;
    Box(c).Children([&] { Box(c).Size(20, 20).AnimatePose(pose, tween(100ms, Linear)); });
  });
  auto worldX = [&] {
    node* n = t->runtime().c.root->first->first;
    // No world transform set means no offset.
    return n->world.Set ? n->world.X : 0.0f;
  };
  EXPECT_EQ(worldX(), 10);
  pose.X = 50;
  t->Frame();
  int built = builds;
  // The frame that sets the new pose still shows the old offset, as the animation has just begun.
  EXPECT_EQ(worldX(), 10);
  EXPECT_TRUE(t->runtime().repainting);
  engine& e = t->runtime();
  t->Advance(50ms);
  // repaintFrame is called directly here, so the frame time has to be set by hand from the
  // tester's clock.
  e.frameAt = t->Now();
  e.repaintFrame(400, 300, 1);
  EXPECT_EQ(builds, built);
  // Halfway from 10 to 50.
  EXPECT_FLOAT_EQ(worldX(), 30);
  EXPECT_TRUE(e.inkStale);

  // Scale 0 is 1 and a fade beyond 1 hides the element.
  pose = {.Fade = 2};
  t->Frame();
  t->Advance(200ms);
  t->Frame();
  node* n = e.c.root->first->first;
  // The pose ends up as no transform at all: the offset is back to 0 and a scale of 0 is taken as
  // 1.
  EXPECT_FALSE(n->mo->poseM.Set);
  // The fade of 2 is held at 1, and a fully faded element leaves no 20-wide operation in the
  // scene.
  EXPECT_EQ(n->mo->poseFade, 1);
  for (const scene::Op& op : t->Scene().Ops) EXPECT_NE(op.Rect.W, 20);
}

TEST(Pose, ReducedMotionAndGaps) {
  Pose pose;
  bool posed = true;
  auto t = transitionTester(
      [&](Context& c) {
        Box(c).Children([&] {
          Element e = Box(c).Size(20, 20);
          if (posed) e.AnimatePose(pose, tween(100ms, Linear));
        });
      },
      true);
  engine& e = t->runtime();
  auto n = [&] { return e.c.root->first->first; };
  t->Frame();
  pose = {.X = 40, .Fade = 1};
  t->Frame();
  t->Advance(50ms);
  t->Frame();
  EXPECT_EQ(n()->world.X, 40);  // offsets jump
  EXPECT_FLOAT_EQ(n()->mo->poseFade, 0.5f);  // the fade still animates

  // After a frame without a pose the next one shows without motion.
  posed = false;
  t->Frame();
  posed = true;
  pose = {.X = 10};
  t->Frame();
  EXPECT_EQ(n()->world.X, 10);
  EXPECT_EQ(n()->mo->poseFade, 0);
}

// The element is removed while its pose is running. The engine must drop its entries for it, so
// that a later repaint has nothing left to animate and asks for no frame.
TEST(Pose, ElementsThatGoMidFlightEndCleanly) {
  bool show = true;
  Pose pose;
  bool moving = false;
  auto t = transitionTester([&](Context& c) {
    Box(c).Children([&] {
      if (!show) return;
      Element e = Box(c).Size(20, 20).AnimatePose(pose, tween(100ms, Linear));
      e.Transition({.Animation = tween(100ms, Linear)});
      moving = e.Transitioning();
    });
  });
  engine& e = t->runtime();
  pose.X = 40;
  t->Frame();
  // The first frame starts the motion; this second build is the one in which Transitioning() sees
  // it.
  t->Frame();
  EXPECT_TRUE(moving);
  EXPECT_TRUE(e.repainting);
  show = false;
  t->Frame();
  EXPECT_FALSE(e.repainting);
  EXPECT_TRUE(e.trans.posed.empty());
  EXPECT_TRUE(e.trans.recs.empty());
  t->Advance(50ms);
  e.frameAt = t->Now();
  // Repaints directly after the removal, when no entry may still refer to the node that is gone.
  e.repaintFrame(400, 300, 1);
  EXPECT_FALSE(t->FramePending());
}

// An infinite offset and a negative delay each stop the program with their own message.
TEST(PoseDeathTest, BadValuesStop) {
  auto run = [](Pose p, Animation a) {
    auto t = transitionTester([&](Context& c) { Box(c).AnimatePose(p, a); });
    t->Frame();
  };
  EXPECT_DEATH(run({.X = std::numeric_limits<float>::infinity()}, {}),
               "ui: transform values must be finite");
  EXPECT_DEATH(run({}, {.Delay = -1ms}), "ui: animation durations must not be negative");
}

// The glyph runs of the scene: opacity and the top of the first glyph.
struct glyphOp {
  float opacity, y;
};
std::vector<glyphOp> glyphs(const scene::Scene& s) {
  std::vector<glyphOp> out;
  for (const scene::Op& op : s.Ops) {
    // Empty runs are skipped, since they have no first glyph to read.
    if (op.Kind == scene::Kind::GlyphRun && op.End > op.Start) {
      out.push_back({op.Opacity, s.Glyphs[size_t(op.Start)].Y});
    }
  }
  return out;
}

// The horizontal bands of the clips pushed.
std::vector<std::pair<float, float>> bands(const scene::Scene& s) {
  std::vector<std::pair<float, float>> out;
  for (const scene::Op& op : s.Ops) {
    // Counts pushed clips. band() pushes one for each part of a rolling number and the cross-fade
    // pushes none, so the number of bands tells which of the two was drawn.
    if (op.Kind == scene::Kind::PushClip) out.push_back({op.Rect.X, op.Rect.X + op.Rect.W});
  }
  return out;
}

TEST(ContentTransition, TextCrossFades) {
  std::string label = "Save";
  bool instant = false;
  auto t = transitionTester([&](Context& c) {
    if (instant) c.DisableAnimations();
    Text(c, label).ContentTransition({.Animation = tween(100ms, Linear)});
  });
  t->Frame();
  // The number of runs for a label at rest, compared below with the counts during and after the
  // fade.
  size_t one = glyphs(t->Scene()).size();
  ASSERT_GT(one, 0u);
  label = "Saved";
  t->Frame();
  t->Advance(25ms);
  t->Frame();
  auto g = glyphs(t->Scene());
  ASSERT_GT(g.size(), one);
  // A quarter of the way through. The old text is drawn first and the new one last, so the front
  // run has opacity 0.75 and the back run 0.25.
  EXPECT_FLOAT_EQ(g.front().opacity, 0.75f);
  EXPECT_FLOAT_EQ(g.back().opacity, 0.25f);
  t->Advance(100ms);
  t->Frame();
  t->Frame();
  for (const glyphOp& o : glyphs(t->Scene())) EXPECT_EQ(o.opacity, 1);
  // Back to the count at rest: the old label is no longer drawn.
  EXPECT_EQ(glyphs(t->Scene()).size(), one);

  // A change in an instant frame shows at once.
  instant = true;
  label = "Saving";
  t->Frame();
  for (const glyphOp& o : glyphs(t->Scene())) EXPECT_EQ(o.opacity, 1);
}

// From 120 to 130 the 1 and the 0 are shared, which gives four bands. The other pairs have no
// common start or end, so the whole number rolls in two.
TEST(ContentTransition, NumbersRollTheChangedCharacters) {
  struct row {
    std::string from, to;
    size_t bands;  // prefix and suffix bands come on top of the two rolling ones
    bool prefix, suffix;
  } rows[] = {
      {"120", "130", 4, true, true},
      {"1999", "2000", 2, false, false},
      {"9", "10", 2, false, false},
      {"19", "20", 2, false, false},
  };
  for (const row& r : rows) {
    std::string label = r.from;
    bool down = false;
    auto t = transitionTester([&](Context& c) {
      Text(c, label).ContentTransition({.Numeric = true, .Down = down, .Animation = tween(100ms, Linear)});
    });
    // The resting height of the glyphs, taken before the label changes.
    float top = glyphs(t->Scene()).at(0).y;
    label = r.to;
    t->Frame();
    t->Advance(50ms);
    t->Frame();
    auto b = bands(t->Scene());
    // The order of drawing is prefix, suffix, old middle, new middle, so the last two entries are
    // the rolling ones.
    ASSERT_EQ(b.size(), r.bands) << r.from;
    auto g = glyphs(t->Scene());
    ASSERT_EQ(g.size(), r.bands) << r.from;
    // Old characters rise and fade, new ones rise in from below.
    const glyphOp &out = g[g.size() - 2], &in = g.back();
    EXPECT_FLOAT_EQ(out.opacity, 0.5f) << r.from;
    EXPECT_FLOAT_EQ(in.opacity, 0.5f) << r.from;
    EXPECT_LT(out.y, top) << r.from;
    EXPECT_GT(in.y, top) << r.from;
    // At the halfway point both have the same distance from the resting line, one above and one
    // below.
    EXPECT_NEAR(in.y - top, top - out.y, 1) << r.from;
    if (r.prefix) {
      EXPECT_EQ(g[0].opacity, 1);
      EXPECT_EQ(g[0].y, top);
      // The unchanged tail is equally wide before and after: it stays put.
      EXPECT_EQ(b[1].first, b[3].second) << r.from;
    }
  }
}

TEST(ContentTransition, IconsShrinkOutAndGrowIn) {
  auto a = MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
  auto b = MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><circle cx="5" cy="5" r="5"/></svg>)");
  // Opacity and scale of each icon drawn; the icon box is 14 square at the top left.
  auto icons = [](const scene::Scene& s) {
    std::vector<std::pair<float, float>> out;
    for (const scene::Op& op : s.Ops) {
      // The icons reach the scene as glyph runs; the scale is read from the transform, and a
      // missing transform counts as 1.
      if (op.Kind != scene::Kind::GlyphRun || op.End <= op.Start) continue;
      out.push_back({op.Opacity, op.Transform.Set ? op.Transform.A : 1.0f});
    }
    return out;
  };
  struct row {
    const char* name;
    bool fromNone, reduce;
    // The expected pairs of opacity and scale after 25 of 100 ms. The old icon has 1 - 0.25 = 0.75
    // and 1 - 0.5 * 0.25 = 0.875, the new one 0.25 and 0.5 + 0.5 * 0.25 = 0.625.
    std::vector<std::pair<float, float>> at25;
  } rows[] = {
      {"replaced", false, false, {{0.75f, 0.875f}, {0.25f, 0.625f}}},
      {"set where there was none", true, false, {{0.25f, 0.625f}}},
      {"reduced motion only fades", true, true, {{0.25f, 1}}},
  };
  for (const row& r : rows) {
    std::shared_ptr<const SVG> shown = r.fromNone ? nullptr : a;
    auto t = transitionTester([&](Context& c) { Icon(c, shown).ContentTransition({.Animation = tween(100ms, Linear)}); },
                    r.reduce);
    shown = b;
    t->Frame();
    t->Advance(25ms);
    t->Frame();
    EXPECT_EQ(icons(t->Scene()), r.at25) << r.name;
    t->Advance(100ms);
    t->Frame();
    t->Frame();
    // After the end a single icon remains, opaque and unscaled.
    EXPECT_EQ(icons(t->Scene()), (std::vector<std::pair<float, float>>{{1, 1}})) << r.name;
  }
}

// Two reasons for a numeric text not to roll: the long number wraps in a box 40 wide, and the
// short one fits on a line but motion is reduced.
TEST(ContentTransition, WrappedOrReducedNumbersCrossFade) {
  for (bool reduce : {false, true}) {
    std::string label = reduce ? "12" : "12 345 678 901";
    auto t = transitionTester(
        [&](Context& c) {
          Box(c).Width(40).Children([&] {
            Text(c, label).ContentTransition({.Numeric = true, .Animation = tween(100ms, Linear)});
          });
        },
        reduce);
    label = reduce ? "13" : "12 345 678 902";
    t->Frame();
    t->Advance(50ms);
    t->Frame();
    // No clip was pushed, so nothing rolled.
    EXPECT_TRUE(bands(t->Scene()).empty()) << reduce;
    auto g = glyphs(t->Scene());
    ASSERT_FALSE(g.empty());
    EXPECT_FLOAT_EQ(g.front().opacity, 0.5f);
    EXPECT_FLOAT_EQ(g.back().opacity, 0.5f);
  }
}

TEST(ContentTransition, PicturesCrossFadeAndSkippedPaintsShowAtOnce) {
  auto a = scene::NewImageRGBA(4, 4), b = scene::NewImageRGBA(8, 8);
  std::shared_ptr<scene::Image> pic = a;
  bool show = true;
  auto t = transitionTester([&](Context& c) {
    if (!show) return;
    Element e = Box(c).Size(40, 40).ContentTransition({.Animation = tween(100ms, Linear)});
    node* n = e.resolve();
    // Turns a plain box into an image node by hand, which gives the test direct control over the
    // picture, including none.
    n->kind = kindImage;
    n->paint.edit().picture = pic;
  });
  auto images = [&] {
    std::vector<float> out;
    for (const scene::Op& op : t->Scene().Ops) {
      if (op.Kind == scene::Kind::Image) out.push_back(op.Opacity);
    }
    return out;
  };
  // The first picture shows at full opacity, without a fade from nothing.
  EXPECT_EQ(images(), std::vector<float>{1});
  pic = b;
  t->Frame();
  t->Advance(75ms);
  t->Frame();
  // At 75 of 100 ms the old picture is down to 0.25 and the new one up to 0.75.
  EXPECT_EQ(images(), (std::vector<float>{0.25f, 0.75f}));
  // Removed: the old picture fades out alone.
  t->Advance(100ms);
  t->Frame();
  pic = nullptr;
  t->Frame();
  t->Advance(50ms);
  t->Frame();
  // The missing new picture draws nothing, so one image is left at half opacity.
  EXPECT_EQ(images(), std::vector<float>{0.5f});

  // A change while the element was not painted shows without a transition.
  t->Advance(100ms);
  t->Frame();
  // Leaves the element out for a whole frame. On its return there is no record from the paint
  // before, so contentStep starts at rest with the new picture.
  show = false;
  t->Frame();
  show = true;
  pic = a;
  t->Frame();
  EXPECT_EQ(images(), std::vector<float>{1});
}

}  // namespace
}  // namespace vexo::ui

#include <gtest/gtest.h>

#include <random>

#include "internal/app/view_fixture_test.h"
#include "internal/editor/ink.h"
#include "internal/ink/cache.h"
#include "internal/ink/card.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

// Below zoom 0.25 a frame's title tab wins over a card lying on it; above, the card on top.
TEST(HitTest, FrameTitlesFirstWhenFarOut) {
  auto frame = card(doc::Kind::Frame, 0, 0, 2000, 2000, "Plan");
  auto sticky = card(doc::Kind::Sticky, 0, 0, 400, 400);
  for (auto [z, wantFrame] : std::vector<std::pair<double, bool>>{{0.2, true}, {1, false}}) {
    view v(canvasOf({frame, sticky}, {0, 0, z}));
    // A point on the tab: inside the frame's corner far out, above it close up.
    vexo::ui::Rect tab = v.app->titleRect(*frame);
    double x = tab.X + 2, y = tab.Y + 2;
    if (!wantFrame) {
      x = 10;
      y = 10;
    }
    EXPECT_EQ(v.app->topmost(x, y), wantFrame ? frame->ID : sticky->ID) << z;
  }
}

// Frames are hit on their tab and within 6 of their border, inside only when small; other
// cards anywhere in their box, edges included.
TEST(HitTest, CardsAndFrameBorders) {
  auto frame = card(doc::Kind::Frame, 100, 100, 400, 300, "F");
  auto small = card(doc::Kind::Frame, 600, 100, 12, 30, "");
  auto note = card(doc::Kind::Sticky, 700, 300, 100, 100);
  view v(canvasOf({frame, small, note}));
  struct row {
    double x, y;
    doc::ID want;
  };
  for (const auto& r : std::vector<row>{
           {94, 200, frame->ID},   // 6 outside the left border
           {93.9, 200, {}},
           {105.9, 200, frame->ID},  // under 6 inside; the inner edge belongs to the inside
           {106, 200, {}},
           {300, 250, {}},         // deep inside
           {102, 90, frame->ID},   // on the tab above the corner
           {606, 115, small->ID},  // inside a frame 12 wide
           {700, 300, note->ID},   // the note's corner
           {800, 400, note->ID},   // its opposite corner
           {800.5, 400, {}},
       }) {
    EXPECT_EQ(v.app->topmost(r.x, r.y).str(), r.want.str()) << r.x << "," << r.y;
  }
}

// The boxes a hit test finds follow every way a card moves: a step, its undo and redo, a drag
// that writes positions inside its open transaction, and a card added on top.
TEST(HitTest, FollowsMovesEditsAndDrags) {
  auto a = card(doc::Kind::Sticky, 0, 0, 100, 100);
  auto b = card(doc::Kind::Sticky, 300, 0, 100, 100);
  view v(canvasOf({a, b}));
  editor::Editor& ed = v.ed();
  auto at = [&](double x, double y) { return std::string(v.app->topmost(x, y).str()); };
  EXPECT_EQ(at(50, 50), a->ID.str());
  ASSERT_TRUE(ed.Do([&] { ed.Node(a->ID)->X = 600; }));
  EXPECT_EQ(at(50, 50), "");
  EXPECT_EQ(at(650, 50), a->ID.str());
  ed.Undo();
  EXPECT_EQ(at(50, 50), a->ID.str());
  ed.Redo();
  EXPECT_EQ(at(650, 50), a->ID.str());
  ed.Begin();
  ed.Node(b->ID)->X = 600;  // over a, later in the stacking order
  EXPECT_EQ(at(650, 50), b->ID.str());
  ASSERT_TRUE(ed.Commit());
  EXPECT_EQ(at(350, 50), "");
  EXPECT_EQ(at(650, 50), b->ID.str());
  ed.Move({a->ID}, {-600, 0});
  EXPECT_EQ(at(50, 50), a->ID.str());
  ASSERT_TRUE(ed.Do([&] { ed.AddNode(card(doc::Kind::Code, 40, 40, 20, 20)); }));
  EXPECT_NE(at(50, 50), a->ID.str());
}

// The walk as it was before strokes had their boxes tested: every card from the top, an ink
// card by the distance to each of its segments.
doc::ID topmostByPath(App& a, double x, double y) {
  editor::Editor& ed = a.Editor();
  const auto& nodes = ed.Nodes();
  auto inside = [](const vexo::ui::Rect& r, double px, double py) {
    return r.X <= px && px <= r.X + r.W && r.Y <= py && py <= r.Y + r.H;
  };
  if (ed.Cam().Z < 0.25) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if ((*it)->Kind == doc::Kind::Frame && inside(a.titleRect(**it), x, y)) return (*it)->ID;
  }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    const doc::Node& n = **it;
    editor::Box b = ed.BoxForNode(&n);
    vexo::ui::Rect r = a.screenRect(b.X, b.Y, b.W, b.H);
    bool hit;
    if (n.Kind == doc::Kind::Frame) {
      hit = a.frameHit(n, x, y);
    } else if (n.Kind == doc::Kind::Ink) {
      const double z = ed.Cam().Z;
      const editor::Vec p{(x - r.X) / z, (y - r.Y) / z};
      hit = true;
      for (const doc::InkCut& c : n.InkCuts())
        if (ink::inkCutContains(p, 0, c)) hit = false;
      const double reach = 0.5 * std::max(doc::InkExtent(n.Pen(), n.Width()), 10 / z);
      std::vector<float> scratch;
      auto finite = ink::finiteInk(n.Points().Items(), scratch);
      hit = hit && editor::NearPath(std::vector<float>(finite.begin(), finite.end()), p, reach);
    } else {
      hit = inside(r, x, y);
    }
    if (hit) return n.ID;
  }
  return {};
}

// Random canvases of cards, frames and strokes that leave their boxes, at zooms far out and
// close up: the topmost card is the one the walk over every path finds, also after strokes
// change their points (a cached box must follow).
TEST(HitTest, InkAnswersAsTheWalkOverEveryPath) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  const doc::PenKind pens[] = {doc::PenKind::Plain, doc::PenKind::Fountain, doc::PenKind::Marker};
  auto stroke = [&](double w, double h) {
    std::vector<float> pts;
    double x = w * u(rng), y = h * u(rng);
    const int samples = 1 + int(u(rng) * 30);
    for (int i = 0; i < samples; ++i) {
      x += 40 * (u(rng) - 0.4);  // may leave the box
      y += 40 * (u(rng) - 0.5);
      pts.push_back(float(x));
      pts.push_back(float(y));
    }
    return doc::List<float>(pts);
  };
  int inkHits = 0;
  for (int round = 0; round < 12; ++round) {
    std::vector<std::shared_ptr<doc::Node>> nodes;
    for (int i = 0; i < 60; ++i) {
      const double x = 800 * u(rng), y = 600 * u(rng), w = 30 + 200 * u(rng), h = 30 + 200 * u(rng);
      if (i % 3 == 0) {
        auto n = card(doc::Kind::Ink, x, y, w, h);
        n->Set().Points = stroke(w, h);
        n->Set().Width = 1 + 6 * u(rng);
        n->Set().Pen = pens[i % 3 == 0 ? (i / 3) % 3 : 0];
        if (i % 7 == 0)
          n->Set().InkCuts = doc::List<doc::InkCut>({{{float(w / 2), 0}, {float(w / 2), float(h)}, {8, 8}}});
        nodes.push_back(std::move(n));
      } else {
        nodes.push_back(card(i % 11 == 0 ? doc::Kind::Frame : doc::Kind::Sticky, x, y, w, h, "F"));
      }
    }
    const double zooms[] = {0.2, 1, 2.5};
    view v(canvasOf(nodes, {0, 0, zooms[round % 3]}));
    App& a = *v.app;
    for (int pass = 0; pass < 2; ++pass) {
      for (int q = 0; q < 400; ++q) {
        const double x = 1200 * u(rng), y = 900 * u(rng);
        const doc::ID want = topmostByPath(a, x, y);
        ASSERT_EQ(a.topmost(x, y).str(), want.str()) << round << " " << pass << " " << x << "," << y;
        if (const doc::Node* n = a.Editor().Node(want); n && n->Kind == doc::Kind::Ink) inkHits++;
      }
      // New points for every stroke: the next pass must not answer from the old ones. Written
      // behind the editor's back, so told to it as such writes must be.
      for (const auto& n : a.Editor().Doc->Nodes)
        if (n->Kind == doc::Kind::Ink) n->Set().Points = stroke(n->W, n->H);
      a.Editor().Touch();
    }
  }
  EXPECT_GT(inkHits, 50);
}

// Handles: only for one selected card that is no mind map; a card under 32 high offers no
// top and bottom middles; the nearest within 8 wins, the lower number on a tie.
TEST(HitTest, ResizeHandles) {
  auto low = card(doc::Kind::Sticky, 100, 100, 200, 24);  // 24 high: the least box height
  auto big = card(doc::Kind::Sticky, 400, 100, 200, 200);
  auto map = card(doc::Kind::MindMap, 780, 112, 160, 24);
  auto tie = card(doc::Kind::Sticky, 100, 400, 32, 32);
  view v(canvasOf({low, big, map, tie}));
  auto target = [&](double x, double y) { return v.app->resizeTarget(x, y); };
  v.ed().Select({low->ID});
  EXPECT_FALSE(target(200, 100).found);  // top and bottom middles skipped
  EXPECT_FALSE(target(200, 124).found);
  EXPECT_EQ(target(104, 103).handle, editor::HandleTopLeft);
  EXPECT_EQ(target(300, 112).handle, editor::HandleRight);
  v.ed().Select({big->ID});
  EXPECT_EQ(target(500, 108).handle, editor::HandleTop);
  EXPECT_FALSE(target(500, 108.1).found);
  // The top-left corner (100, 400) and the left middle (100, 416) are both 8 away.
  v.ed().Select({tie->ID});
  EXPECT_EQ(target(100, 408).handle, editor::HandleTopLeft);
  v.ed().Select({big->ID, low->ID});
  EXPECT_FALSE(target(400, 100).found);
  v.ed().Select({map->ID});
  EXPECT_FALSE(target(700, 100).found);
}

TEST(HitTest, RectOfAndMarquee) {
  vexo::ui::Rect r = rectOf(10, 20, 4, 8);
  EXPECT_EQ(r, (vexo::ui::Rect{4, 8, 6, 12}));
  view v(canvasOf({card(doc::Kind::Sticky, 0, 0, 10, 10)}));
  dragState d{.from = {10, 20}, .cur = {4, 8}};
  EXPECT_EQ(v.app->marqueeBox(d), (editor::Box{4, 8, 6, 12}));
  v.ed().SetCam({-10, 5, 2});
  // Screen (4, 8) is canvas (12, -1); screen (10, 20) is (15, 5).
  EXPECT_EQ(v.app->marqueeBox(d), (editor::Box{12, -1, 3, 6}));
  EXPECT_EQ(v.app->screenRect(12, -1, 3, 6), (vexo::ui::Rect{4, 8, 6, 12}));
}

// The cursor by tool, gesture and handle.
TEST(HitTest, Cursor) {
  auto note = card(doc::Kind::Sticky, 100, 100, 200, 200);
  view v(canvasOf({note}));
  v.ed().Select({note->ID});
  struct row {
    const char* name;
    tool t;
    dragKind k;
    double x, y;
    vexo::platform::Cursor want;
  };
  for (const auto& r : std::vector<row>{
           {"arrow on a card", toolSelect, dragNone, 200, 200, 0},
           {"top-left handle", toolSelect, dragNone, 101, 101, 6},
           {"bottom-right handle", toolSelect, dragNone, 300, 300, 6},
           {"top middle", toolSelect, dragNone, 200, 100, 5},
           {"top-right", toolSelect, dragNone, 300, 100, 7},
           {"left middle", toolSelect, dragNone, 100, 200, 4},
           {"panning", toolSelect, dragPan, 101, 101, 10},
           {"hand", toolHand, dragNone, 101, 101, 10},
           {"pen", toolPen, dragNone, 200, 200, 9},
           {"frame tool", toolFrame, dragNone, 200, 200, 9},
           {"connect", toolConnect, dragNone, 200, 200, 9},
           {"eraser", toolEraser, dragNone, 200, 200, 22},
           {"eraser panning", toolEraser, dragPan, 200, 200, 10},
       }) {
    v.app->currentTool = r.t;
    v.app->drag.kind = r.k;
    EXPECT_EQ(v.app->cursor(r.x, r.y), r.want) << r.name;
  }
  v.app->drag = {};
  v.app->currentTool = toolSelect;
  // The surface shows the cursor for the pointer's place as soon as the pointer gets there.
  v.move(300, 300);
  EXPECT_EQ(v.t->Host().cursor, 6);
  v.move(200, 200);
  EXPECT_EQ(v.t->Host().cursor, 0);
}

}  // namespace
}  // namespace plenith::app

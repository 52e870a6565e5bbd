// Editing the active mind map: its keys, presses on topics and inline typing.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyDigit;
using vexo::platform::KeyLetter;
using vexo::platform::Modifiers;

constexpr Modifiers shift = vexo::platform::ModShift, alt = vexo::platform::ModAlt;

std::shared_ptr<doc::Node> editedMap(std::string text) {
  return card(doc::Kind::MindMap, 300, 300, 0, 0, std::move(text));
}

// A key press, or text typed into the focused field.
struct stroke {
  Key key = Key::None;
  Modifiers mods = 0;
  std::string text;
};

void typeInto(view& v, const std::vector<stroke>& keys) {
  for (const stroke& s : keys) {
    if (s.text.empty()) {
      v.key(s.key, s.mods);
    } else {
      v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = s.text});
    }
    v.t->Frame();
  }
}

// The selected center (root) of a map and its siblings' place depends on the layout, so
// every row starts from a laid-out map with the given topic selected.
TEST(MapEditTest, KeysOfTheActiveMap) {
  const std::string abc = "- r\n  - a\n  - b\n  - c";
  struct row {
    std::string name;
    std::string text;
    mindmap::Path sel;
    std::vector<stroke> keys;
    std::string want;
    mindmap::Path wantSel;
    int steps;
  };
  std::vector<row> rows = {
      {"alt down", abc, {0}, {{Key::Down, alt}}, "- r\n  - b\n  - a\n  - c", {1}, 1},
      {"alt up on a first child", abc, {0}, {{Key::Up, alt}}, abc, {0}, 0},
      {"alt down on a last child", abc, {2}, {{Key::Down, alt}}, abc, {2}, 0},
      {"arrow down", abc, {0}, {{Key::Down}}, abc, {1}, 0},
      {"arrow up from the first", abc, {0}, {{Key::Up}}, abc, {0}, 0},
      {"arrow left to the root", abc, {1}, {{Key::Left}}, abc, {}, 0},
      {"delete", abc, {1}, {{Key::Delete}}, "- r\n  - a\n  - c", {1}, 1},
      {"enter and space on the root", abc, {}, {{Key::Enter}, {Key::Space}}, abc, {}, 0},
      {"space folds", "- r\n  - a\n    - x", {0}, {{Key::Space}},
       "- r\n  - a <!-- folded -->\n    - x", {0}, 1},
      {"space on a leaf", abc, {0}, {{Key::Space}}, abc, {0}, 0},
      {"enter types a sibling", abc, {0}, {{Key::Enter}, {.text = "n"}, {Key::Enter}},
       "- r\n  - a\n  - n\n  - b\n  - c", {1}, 1},
      {"tab types a child", abc, {}, {{Key::Tab}, {.text = "n"}, {Key::Enter}},
       "- r\n  - a\n  - b\n  - c\n  - n", {3}, 1},
      {"escape drops a new topic", abc, {1}, {{Key::Insert}, {.text = "n"}, {Key::Escape}},
       abc, {1}, 0},
      {"tab while typing", abc, {0},
       {{Key::Enter}, {.text = "n"}, {Key::Tab}, {.text = "m"}, {Key::Enter}},
       "- r\n  - a\n  - n\n    - m\n  - b\n  - c", {1, 0}, 2},
      {"f2 retypes", abc, {2}, {{vexo::platform::KeyF(2)}, {.text = "x"}, {Key::Enter}},
       "- r\n  - a\n  - b\n  - cx", {2}, 1},
      {"escape keeps the old text", abc, {2}, {{vexo::platform::KeyF(2)}, {.text = "x"}, {Key::Escape}}, abc,
       {2}, 0},
      {"summary over one topic", abc, {1},
       {{Key::RightBracket, kPrimary}, {.text = "s"}, {Key::Enter}},
       "- r\n  - a\n  - b\n  - c\n  - s <!-- summary:1-1 -->", {3}, 1},
      {"summary over a run", abc, {0},
       {{Key::Down, shift}, {Key::Down, shift}, {Key::RightBracket, kPrimary}, {.text = "s"},
        {Key::Enter}},
       "- r\n  - a\n  - b\n  - c\n  - s <!-- summary:0-2 -->", {3}, 1},
      {"escape drops a new summary", abc, {1}, {{Key::RightBracket, kPrimary}, {Key::Escape}},
       abc, {1}, 0},
      {"icon on and off", abc, {0}, {{KeyDigit(1), kPrimary}}, "- r\n  - a <!-- icon:priority-1 -->\n  - b\n  - c", {0}, 1},
      {"same icon again", "- r\n  - a <!-- icon:priority-1 -->", {0}, {{KeyDigit(1), kPrimary}},
       "- r\n  - a", {0}, 1},
      {"undo and redo", abc, {0}, {{Key::Down, alt}, {KeyLetter('Z'), kPrimary},
       {KeyLetter('Y'), kPrimary}}, "- r\n  - b\n  - a\n  - c", {1}, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = editedMap(r.text);
    view v(canvasOf({m}));
    v.app->openMap(m->ID);
    v.app->maps.sel = r.sel;
    v.t->Frame();
    typeInto(v, r.keys);
    EXPECT_EQ(m->Text, r.want);
    EXPECT_EQ(v.app->maps.sel.Text(), r.wantSel.Text());
    EXPECT_FALSE(v.app->maps.editing);
    EXPECT_EQ(testing::undoSteps(v.ed()), r.steps);
  }
}

// A new mind map opens with its root being typed, so that the first keys name it, not make
// cards; the stand-in text of a new root is replaced, also when it is retyped later with F2.
TEST(MapEditTest, ANewMapIsReadyForTyping) {
  const std::vector<stroke> name = {{KeyLetter('M')}, {.text = "Map"}, {Key::Enter}};
  {
    view v(canvasOf({}));
    v.app->NewBlock(doc::Kind::MindMap);
    v.t->Frame();
    EXPECT_TRUE(v.app->maps.editing);
    typeInto(v, name);
    ASSERT_EQ(v.ed().Doc->Nodes.size(), 1u);
    EXPECT_EQ(v.ed().Doc->Nodes[0]->Kind, doc::Kind::MindMap);
    EXPECT_EQ(v.ed().Doc->Nodes[0]->Text, "- Map");
    EXPECT_FALSE(v.app->maps.editing);
  }
  {
    auto m = editedMap("- 中心主题\n  - a");
    view v(canvasOf({m}));
    v.app->openMap(m->ID);
    v.t->Frame();
    typeInto(v, {{vexo::platform::KeyF(2)}, {.text = "Map"}, {Key::Enter}});
    EXPECT_EQ(m->Text, "- Map\n  - a");
  }
}

TEST(MapEditTest, RootAndOtherTopicsTakeDifferentKeys) {
  auto m = editedMap("- r\n  - a");
  view v(canvasOf({m}));
  v.app->openMap(m->ID);
  v.app->maps.sel = {0};
  v.t->Frame();
  // With a topic selected the canvas's own shortcuts do not run.
  v.key(KeyLetter('P'));
  v.t->Frame();
  EXPECT_EQ(v.app->currentTool, toolSelect);
  v.app->maps.sel = {};
  v.key(KeyLetter('P'));
  v.t->Frame();
  EXPECT_EQ(v.app->currentTool, toolPen);
  v.app->currentTool = toolSelect;
  // Escape leaves the map; the card stays selected.
  v.app->openMap(m->ID);
  v.t->Frame();
  v.key(Key::Escape);
  v.t->Frame();
  EXPECT_TRUE(v.app->maps.id.empty());
  EXPECT_TRUE(v.ed().IsSelected(m->ID));
  // Delete with the root selected removes the card.
  v.app->openMap(m->ID);
  v.t->Frame();
  v.key(Key::Delete);
  v.t->Frame();
  EXPECT_TRUE(v.ed().Doc->Nodes.empty());
}

// The centre of a laid-out topic in window pixels.
std::pair<double, double> topicCentre(view& v, const doc::ID& id, const mindmap::Path& p) {
  const mindmap::Layout& l = v.app->maps.layouts.at(id)->l;
  const mindmap::Placed& t = l.Topics[size_t(l.Find(p))];
  editor::Box b = v.ed().Box(id);
  doc::Camera cam = v.ed().Cam();
  return {(b.X + t.X + t.W / 2 + cam.X) * cam.Z, (b.Y + t.Y + t.H / 2 + cam.Y) * cam.Z};
}

TEST(MapEditTest, PressesSelectTypeAndLeave) {
  auto m = editedMap("- r\n  - a\n  - b\n    - x");
  view v(canvasOf({m}));
  auto [rx, ry] = topicCentre(v, m->ID, {});
  auto [ax, ay] = topicCentre(v, m->ID, {0});
  auto [bx, by] = topicCentre(v, m->ID, {1});
  auto [xx, xy] = topicCentre(v, m->ID, {1, 0});
  // A press on a topic of an inactive map activates it and selects the topic.
  auto r = v.app->mapDown(1, 0, ax, ay);
  EXPECT_EQ(r, std::pair(true, false));
  EXPECT_EQ(v.app->maps.id, m->ID);
  EXPECT_EQ(v.app->maps.sel, (mindmap::Path{0}));
  // The root is left to the canvas, so that the card moves by it.
  EXPECT_EQ(v.app->mapDown(1, 0, rx, ry), std::pair(false, false));
  EXPECT_TRUE(v.app->maps.sel.empty());
  // Shift on a sibling selects the run; on a topic of another parent, that topic alone.
  v.app->mapDown(1, 0, ax, ay);
  EXPECT_EQ(v.app->mapDown(1, shift, bx, by), std::pair(true, false));
  EXPECT_TRUE(v.app->inSpan({0}) && v.app->inSpan({1}));
  v.app->mapDown(1, shift, xx, xy);
  EXPECT_EQ(v.app->maps.sel, (mindmap::Path{1, 0}));
  EXPECT_FALSE(v.app->maps.span.has_value());
  // A double click types the topic with its text; a press on it keeps typing.
  v.app->mapDown(2, 0, ax, ay);
  EXPECT_TRUE(v.app->maps.editing);
  EXPECT_EQ(v.app->maps.draft, "a");
  v.app->maps.draft = "  a2\r\nmore ";
  EXPECT_EQ(v.app->mapDown(1, 0, ax, ay), std::pair(false, true));
  EXPECT_TRUE(v.app->maps.editing);
  // A press on another topic writes the trimmed text first, as one step.
  v.app->mapDown(1, 0, bx, by);
  EXPECT_FALSE(v.app->maps.editing);
  EXPECT_EQ(v.app->maps.layouts.at(m->ID)->root->Text, "r");
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Text, "a2\nmore");
  EXPECT_EQ(v.app->maps.sel, (mindmap::Path{1}));
  // A press on empty canvas leaves the map to the canvas.
  EXPECT_EQ(v.app->mapDown(1, 0, 5, 5), std::pair(false, false));
  EXPECT_TRUE(v.app->maps.id.empty());
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
}

TEST(MapEditTest, MarqueeKeepsAMapOnlyWhenItTouchesATopic) {
  auto m = editedMap("- r\n  - a\n  - b\n  - c\n  - d");
  view v(canvasOf({m}));
  editor::Box b = v.ed().Box(m->ID);
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  const mindmap::Placed& a = l.Topics[size_t(l.Find({0}))];
  // The corner above the root's left is empty: children grow to the right.
  EXPECT_FALSE(v.app->mapTouches(m->ID, {b.X, b.Y, 2, 2}));
  EXPECT_TRUE(v.app->mapTouches(m->ID, {b.X + a.X + 1, b.Y + a.Y + 1, 2, 2}));
  // Edges only touching do not count.
  EXPECT_FALSE(v.app->mapTouches(m->ID, {b.X + a.X + a.W, b.Y + a.Y, 5, 5}));
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// A press on a topic, moves by (dx, dy) in steps, and the release; the target is a topic's
// centre moved by (dx, dy) when a path is given, else the press point moved by it.
struct dragScript {
  std::string name;
  std::string text;
  mindmap::Path from;
  std::optional<mindmap::Path> onto;
  double dx = 0, dy = 0;
  std::string want;
  mindmap::Path wantSel;
  int steps = 0;
};

void runDrag(view& v, const doc::ID& id, const dragScript& s,
             const std::function<void()>& during = {}) {
  auto [x0, y0] = topicCentre(v, id, s.from);
  double x1 = x0 + s.dx, y1 = y0 + s.dy;
  if (s.onto) {
    auto [tx, ty] = topicCentre(v, id, *s.onto);
    x1 = tx + s.dx;
    y1 = ty + s.dy;
  }
  v.down(x0, y0);
  v.t->Frame();
  // One move, so that no slot opened on the way shifts the topics below it.
  v.move(x1, y1);
  v.t->Frame();
  if (during) during();
  v.up(x1, y1);
  v.t->Frame();
}

TEST(MapEditTest, DraggingTopics) {
  const std::string abc = "- r\n  - a\n  - b\n  - c";
  std::vector<dragScript> rows = {
      {"under the threshold", abc, {0}, std::nullopt, 2.7, 2.7, abc, {0}, 0},
      {"onto a sibling", abc, {0}, mindmap::Path{1}, 0, 0,
       "- r\n  - b <!-- color:2 -->\n    - a <!-- color:1 -->\n  - c <!-- color:3 -->", {0, 0},
       1},
      {"far from every topic", abc, {0}, std::nullopt, 600, 300, abc, {0}, 0},
      {"back where it was", abc, {1}, mindmap::Path{1}, 0, 0, abc, {1}, 0},
      {"above its previous sibling", abc, {1}, mindmap::Path{0}, 0, -20,
       "- r\n  - b <!-- color:2 -->\n  - a <!-- color:1 -->\n  - c", {0}, 1},
      {"to the other side of the root", abc, {2}, mindmap::Path{}, -20, 0,
       "- r\n  - a\n  - b\n  - c <!-- left -->", {2}, 1},
      {"a deeper topic into a branch of its colour", "- r\n  - a\n    - x\n  - b <!-- color:1 -->",
       {0, 0}, mindmap::Path{1}, 0, 0, "- r\n  - a\n  - b <!-- color:1 -->\n    - x", {1, 0}, 1},
  };
  for (const dragScript& s : rows) {
    SCOPED_TRACE(s.name);
    auto m = editedMap(s.text);
    view v(canvasOf({m}));
    v.app->openMap(m->ID);
    v.t->Frame();
    runDrag(v, m->ID, s);
    EXPECT_EQ(m->Text, s.want);
    EXPECT_EQ(v.app->maps.sel.Text(), s.wantSel.Text());
    EXPECT_FALSE(v.app->topicDragging());
    EXPECT_EQ(testing::undoSteps(v.ed()), s.steps);
  }
}

// The map may change while a topic is dragged: the drop applies to the map as it is at the
// release, and a dragged topic that went meanwhile drops nothing.
TEST(MapEditTest, DropsApplyToTheMapAtTheRelease) {
  const std::string abc = "- r\n  - a\n  - b\n  - c";
  dragScript s{"onto b", abc, {0}, mindmap::Path{1}};
  {
    auto m = editedMap(abc);
    view v(canvasOf({m}));
    v.app->openMap(m->ID);
    v.t->Frame();
    runDrag(v, m->ID, s, [&] { m->Text = "- r\n  - a\n  - b\n  - c2"; });
    EXPECT_EQ(m->Text,
              "- r\n  - b <!-- color:2 -->\n    - a <!-- color:1 -->\n  - c2 <!-- color:3 -->");
  }
  {
    auto m = editedMap(abc);
    view v(canvasOf({m}));
    v.app->openMap(m->ID);
    v.t->Frame();
    runDrag(v, m->ID, s, [&] { m->Text = "- r\n  - b\n  - c"; });
    EXPECT_EQ(m->Text, "- r\n  - b\n  - c");
    EXPECT_FALSE(v.ed().CanUndo());
  }
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

TEST(MapEditTest, ADraggedTopicOpensASlot) {
  auto m = editedMap("- r\n  - a\n    - x\n    - y\n      - z\n  - b\n  - c");
  view v(canvasOf({m}));
  v.app->openMap(m->ID);
  v.t->Frame();
  auto [ax, ay] = topicCentre(v, m->ID, {0});
  auto [cx, cy] = topicCentre(v, m->ID, {2});
  v.down(ax, ay);
  v.t->Frame();
  v.move(cx, cy - 20);  // above c: between b and c
  v.t->Frame();
  EXPECT_TRUE(v.app->maps.drag.moved);
  const mapSlot& s = v.app->maps.drag.slot;
  ASSERT_TRUE(s.ok);
  EXPECT_FALSE(s.left);
  EXPECT_EQ(v.app->maps.drag.drop.index, 1);  // counted without a
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  EXPECT_EQ(v.app->dragPush(l, l.Find({2})), s.push);
  EXPECT_EQ(v.app->dragPush(l, l.Find({1})), 0);
  EXPECT_EQ(v.app->dragPush(l, 0), 0);
  v.up(cx, cy - 20);
  v.t->Frame();
  EXPECT_EQ(mindmap::Parse(m->Text)->Children[1]->Text, "a");
}

}  // namespace
}  // namespace plenith::app

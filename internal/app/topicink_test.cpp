// Handwriting topics: the pad driven by synthetic pen events on a headless window, its keys,
// undo of single strokes, its tray's place, storing as one step, and a pad whose topic moved
// away under it.
#include <gtest/gtest.h>

#include "internal/app/topic_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::handwritten;
using testing::selectTopic;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

std::shared_ptr<doc::Node> inkMap(std::string text, double x = 200, double y = 300) {
  return card(doc::Kind::MindMap, x, y, 0, 0, std::move(text));
}

vexo::platform::RectF padBox(view& v) {
  const vexo::platform::AccessNode* n = testing::accessNode(v, "Handwriting pad");
  EXPECT_NE(n, nullptr);
  return n ? n->Bounds : vexo::platform::RectF{};
}

// Opens the pad on the topic at path of the map.
void openPad(view& v, const doc::ID& id, mindmap::Path path) {
  selectTopic(v, id, std::move(path));
  v.app->openTopicHandwriting();
  v.t->Frame();
  v.t->Frame();
}

// A pen stroke through the points, in pixels relative to the pad's top-left corner.
void penStroke(view& v, std::vector<std::pair<double, double>> pts) {
  vexo::platform::RectF b = padBox(v);
  for (size_t i = 0; i < pts.size(); ++i) {
    double x = b.X + pts[i].first, y = b.Y + pts[i].second;
    v.t->Advance(std::chrono::milliseconds(8));
    if (i == 0) {
      v.down(x, y);
    } else {
      v.move(x, y);
    }
    if (i + 1 == pts.size()) v.up(x, y);
  }
  v.t->Frame();
}

mindmap::InkStroke storedStroke(const doc::Node& m, const mindmap::Path& p, size_t i) {
  auto root = mindmap::Parse(m.Text);
  const mindmap::Topic* t = root->At(p);
  if (t == nullptr || t->Strokes.size() <= i) return {};
  return t->Strokes[i];
}

TEST(TopicInkTest, PenStrokesAreClampedATapIsTwoPointsAndSavingIsOneStep) {
  auto m = inkMap(handwritten("- r\n  - a", {0}));
  view v(canvasOf({m}));
  openPad(v, m->ID, {0});
  ASSERT_TRUE(v.app->topicPadOpen());
  vexo::platform::RectF b = padBox(v);
  EXPECT_NEAR(b.W, 260, 0.5);
  EXPECT_NEAR(b.H, 140, 0.5);
  // Out past both corners.
  penStroke(v, {{20, 20}, {120, 70}, {b.W + 80, b.H + 90}, {-50, -40}});
  penStroke(v, {{30, 40}});
  ASSERT_EQ(v.app->maps.hand.strokes.size(), 3u);
  for (float f : v.app->maps.hand.strokes[1].Points) EXPECT_TRUE(f >= 0 && f <= 260) << f;
  const auto& drawn = v.app->maps.hand.strokes[1].Points.Items();
  for (size_t i = 1; i < drawn.size(); i += 2) EXPECT_LE(drawn[i], 140);
  const std::vector<float> tap = v.app->maps.hand.strokes[2].Points.Items();
  ASSERT_EQ(tap.size(), 4u);
  EXPECT_FLOAT_EQ(tap[2], tap[0] + 0.01f);
  EXPECT_FLOAT_EQ(tap[3], tap[1]);
  // Nothing is written while the pad is open.
  EXPECT_FALSE(v.ed().CanUndo());
  v.key(Key::Enter, kPrimary);
  v.t->Frame();
  EXPECT_FALSE(v.app->topicPadOpen());
  EXPECT_EQ(storedStroke(*m, {0}, 2).Points.Items(), tap);
  EXPECT_EQ(storedStroke(*m, {0}, 1).Width, 2);
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
}

TEST(TopicInkTest, StrokesUndoInsideThePad) {
  auto m = inkMap(handwritten("- r\n  - a", {0}));
  view v(canvasOf({m}));
  openPad(v, m->ID, {0});
  penStroke(v, {{20, 20}, {60, 60}});
  penStroke(v, {{100, 20}, {140, 60}});
  EXPECT_EQ(v.app->maps.hand.strokes.size(), 3u);
  v.key(KeyLetter('Z'), kPrimary);
  v.key(KeyLetter('Z'), kPrimary);
  EXPECT_EQ(v.app->maps.hand.strokes.size(), 1u);
  v.key(KeyLetter('Z'), kPrimary | vexo::platform::ModShift);
  EXPECT_EQ(v.app->maps.hand.strokes.size(), 2u);
  // A new stroke empties what could be redone.
  penStroke(v, {{200, 100}, {220, 120}});
  v.key(KeyLetter('Z'), kPrimary | vexo::platform::ModShift);
  EXPECT_EQ(v.app->maps.hand.strokes.size(), 3u);
  EXPECT_FALSE(v.ed().CanUndo());
  // Escape drops it all; the canvas's undo never saw the strokes.
  const std::string before = m->Text;
  v.key(Key::Escape);
  v.t->Frame();
  EXPECT_FALSE(v.app->topicPadOpen());
  EXPECT_EQ(m->Text, before);
  EXPECT_FALSE(v.ed().CanUndo());
}

TEST(TopicInkTest, ClearThenSaveOrEscape) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "escape");
    auto m = inkMap(handwritten("- r\n  - a", {0}));
    view v(canvasOf({m}));
    const std::string before = m->Text;
    openPad(v, m->ID, {0});
    ASSERT_TRUE(testing::clickLabel(v, "Clear handwriting"));
    EXPECT_TRUE(v.app->maps.hand.strokes.empty());
    v.key(save ? Key::Enter : Key::Escape, save ? kPrimary : 0);
    v.t->Frame();
    auto root = mindmap::Parse(m->Text);
    if (save) {
      EXPECT_EQ(root->At({0})->Type, "handwriting");
      EXPECT_TRUE(root->At({0})->Strokes.empty());
    } else {
      EXPECT_EQ(m->Text, before);
    }
  }
}

TEST(TopicInkTest, ConvertingATextTopicKeepsItsTrimmedTextBelow) {
  auto m = inkMap("- r\n  - a");
  view v(canvasOf({m}));
  selectTopic(v, m->ID, {0});
  ASSERT_TRUE(testing::clickLabel(v, "Convert to handwriting"));
  ASSERT_TRUE(v.app->topicPadOpen());
  v.app->maps.hand.caption = "  a  ";
  penStroke(v, {{20, 20}, {60, 60}});
  // A press elsewhere on the canvas stores the pad before it is handled.
  v.down(900, 650);
  v.up(900, 650);
  v.t->Frame();
  EXPECT_FALSE(v.app->topicPadOpen());
  auto root = mindmap::Parse(m->Text);
  const mindmap::Topic* t = root->At({0});
  EXPECT_EQ(t->Type, "handwriting");
  EXPECT_EQ(t->Text, "a");
  EXPECT_EQ(t->HandwritingWidth, 0);
  EXPECT_EQ(t->Strokes.size(), 1u);
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
}

TEST(TopicInkTest, TrayStandsAboveTheTopicOrBelowItNearTheTop) {
  for (double y : {400.0, 0.0}) {
    SCOPED_TRACE(y);
    auto m = inkMap(handwritten("- r", {}), 300, y);
    view v(canvasOf({m}));
    openPad(v, m->ID, {});
    const vexo::platform::AccessNode* tray = testing::accessNode(v, "Handwriting tools area");
    ASSERT_NE(tray, nullptr);
    vexo::platform::RectF pad = padBox(v);
    EXPECT_NEAR(tray->Bounds.H, 70, 0.5);
    EXPECT_NEAR(tray->Bounds.W, 560, 0.5);
    if (y > 0) {
      EXPECT_LT(tray->Bounds.Y + tray->Bounds.H, pad.Y);
    } else {
      EXPECT_GT(tray->Bounds.Y, pad.Y + pad.H);
    }
  }
}

TEST(TopicInkTest, PadClosesWhenItsCardGoes) {
  auto m = inkMap(handwritten("- r\n  - a", {0}));
  view v(canvasOf({m}));
  openPad(v, m->ID, {0});
  v.ed().Remove({m->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->topicPadOpen());
}

// The pad keeps its topic by path across frames. When the map changes under it so that the
// path reaches another topic, its strokes are dropped rather than written over that topic.
TEST(TopicInkTest, PadWhoseTopicMovedAwayStoresNothing) {
  auto m = inkMap(handwritten("- r\n  - a\n  - b", {1}));
  view v(canvasOf({m}));
  openPad(v, m->ID, {1});
  penStroke(v, {{20, 20}, {60, 60}});
  // Another window's edit, or the toolbar's undo: "b" is now the first topic and a new one
  // takes its place.
  auto root = mindmap::Parse(m->Text);
  (void)root->Remove({0});
  (void)root->AddSibling({0}, "c");
  std::string moved = root->Markdown();
  (void)v.ed().Do([&] { m->Text = moved; });
  v.app->saveTopicHandwriting();
  EXPECT_EQ(m->Text, moved);
  // An edit elsewhere in the map leaves the pad its topic.
  auto m2 = inkMap(handwritten("- r\n  - a\n  - b", {1}));
  view w(canvasOf({m2}));
  openPad(w, m2->ID, {1});
  penStroke(w, {{20, 20}, {60, 60}});
  auto other = mindmap::Parse(m2->Text);
  other->At({0})->Text = "a2";
  std::string edited = other->Markdown();
  (void)w.ed().Do([&] { m2->Text = edited; });
  w.t->Frame();
  EXPECT_TRUE(w.app->topicPadOpen());
  w.app->saveTopicHandwriting();
  EXPECT_EQ(mindmap::Parse(m2->Text)->At({1})->Strokes.size(), 2u);
  EXPECT_EQ(mindmap::Parse(m2->Text)->At({0})->Text, "a2");
}

// Stored strokes keep their cached shapes from frame to frame, keyed by generation.
TEST(TopicInkTest, StoredStrokesKeepTheirShapes) {
  auto root = mindmap::Parse("- r\n  - a");
  mindmap::Topic* t = root->At({0});
  t->Type = "handwriting";
  for (int i = 0; i < 3; ++i) {
    t->Strokes.push_back({.Points = doc::List<float>({10, float(10 + 20 * i), 200, 30}),
                          .Width = 2, .Color = "ink"});
  }
  auto m = inkMap(root->Markdown());
  view v(canvasOf({m}));
  v.t->Frame();
  v.t->Frame();
  EXPECT_EQ(v.app->inkShapes.size(), 3u);
  v.app->pruneInkShapes();
  EXPECT_EQ(v.app->inkShapes.size(), 3u);
  // Two strokes read from one text are two entries, never one.
  const auto& a = v.app->maps.layouts.at(m->ID)->root->At({0})->Strokes;
  EXPECT_NE(topicInkKey(a[0]), topicInkKey(a[1]));
}

}  // namespace
}  // namespace plenith::app

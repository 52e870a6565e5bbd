// The mind-map cards' layouts, the active map and Delete on it.
#include <gtest/gtest.h>

#include <set>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

std::shared_ptr<doc::Node> mapCard(std::string text) {
  return card(doc::Kind::MindMap, 300, 300, 0, 0, std::move(text));
}

TEST(MapsTest, LayoutsGiveCardsTheirBoxes) {
  auto m = mapCard("- root\n  - a\n  - b");
  view v(canvasOf({m}));
  const auto& l = v.app->maps.layouts.at(m->ID);
  EXPECT_EQ(l->l.Topics.size(), 3u);
  EXPECT_EQ(m->LaidW(), l->l.W);
  EXPECT_EQ(m->LaidX(), l->l.RootX + l->l.Topics[0].W / 2);
  editor::Box b = v.ed().Box(m->ID);
  EXPECT_EQ(b.X, 300 - m->LaidX());
  EXPECT_EQ(b.W, m->LaidW());
  // An unchanged frame keeps the cached tree; a changed text builds a new one.
  const mindmap::MapLayout* before = l.get();
  v.t->Frame();
  EXPECT_EQ(v.app->maps.layouts.at(m->ID).get(), before);
  m->Text += "\n  - c";
  v.t->Frame();
  EXPECT_NE(v.app->maps.layouts.at(m->ID).get(), before);
}

TEST(MapsTest, DeleteOnTheActiveMap) {
  auto m = mapCard("- root\n  - only");
  view v(canvasOf({m}));
  v.app->maps.id = m->ID;
  v.app->maps.sel = {0};
  v.app->Delete();
  EXPECT_EQ(m->Text, "- root");
  EXPECT_TRUE(v.app->maps.sel.empty());  // the only child's parent
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
  v.ed().Redo();
  // With the root selected the card goes, as one step.
  v.t->Frame();
  v.app->Delete();
  EXPECT_TRUE(v.ed().Doc->Nodes.empty());
  EXPECT_TRUE(v.app->maps.id.empty());
  // Without an active map Delete removes the selected cards.
  EXPECT_FALSE(v.app->deleteMapTopic());
}

TEST(MapsTest, ActiveMapEndsWhenItsCardGoes) {
  auto m = mapCard("- root\n  - a");
  view v(canvasOf({m}));
  v.app->maps.id = m->ID;
  v.app->maps.sel = {0, 4};  // gone after an undo, say
  v.app->maps.editing = true;
  v.t->Frame();
  EXPECT_TRUE(v.app->maps.sel.empty());
  v.ed().Remove({m->ID});
  v.t->Frame();
  EXPECT_TRUE(v.app->maps.id.empty());
  EXPECT_FALSE(v.app->maps.editing);
  EXPECT_TRUE(v.app->maps.layouts.empty());
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

TEST(MapViewTest, FoldBadgeGeometryHitAndClick) {
  auto m = mapCard("- root\n  - a <!-- folded -->\n    - x\n    - y");
  view v(canvasOf({m}));
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  const mindmap::Placed& a = l.Topics[1];
  ASSERT_EQ(a.Hidden, 2);
  editor::Box b = badgeBox(a);
  EXPECT_EQ(b.X + b.W, a.X + a.W + 6);
  EXPECT_EQ(b.Y + b.H, a.Y + 7);
  // Screen points: the card box's origin plus the badge, under a camera at zoom 1.
  editor::Box card = v.ed().Box(m->ID);
  doc::Camera cam = v.ed().Cam();
  auto screen = [&](double x, double y) {
    return std::pair{(card.X + x + cam.X) * cam.Z, (card.Y + y + cam.Y) * cam.Z};
  };
  auto [inX, inY] = screen(b.X - 3, b.Y + b.H + 3);
  EXPECT_TRUE(v.app->badgeAt(m->ID, inX, inY));
  auto [outX, outY] = screen(b.X - 3.5, b.Y);
  EXPECT_FALSE(v.app->badgeAt(m->ID, outX, outY));
  // A click on the badge unfolds the topic as one step.
  auto [cx, cy] = screen(b.X + b.W / 2, b.Y + b.H / 2);
  v.t->Click(float(cx), float(cy));
  EXPECT_EQ(m->Text, "- root\n  - a\n    - x\n    - y");
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
  v.ed().Redo();
  // Unfolding what is not folded, or is not there, does nothing.
  v.app->unfoldAt(m->ID, {0});
  v.app->unfoldAt(m->ID, {7});
  EXPECT_FALSE(v.ed().CanRedo());
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
}

TEST(MapViewTest, PlusAddsAChildAndTypingWritesIt) {
  auto m = mapCard("- root\n  - a");
  view v(canvasOf({m}));
  v.app->maps.id = m->ID;
  v.app->maps.sel = {};
  v.t->Frame();
  EXPECT_TRUE(v.app->maps.plusOn);
  vexo::ui::Rect plus = v.app->maps.plus.Bounds(v.ctx);
  ASSERT_GT(plus.W, 0);
  v.t->Click(plus.X + plus.W / 2, plus.Y + plus.H / 2);
  EXPECT_EQ(m->Text, "- root\n  - a\n  - ");
  EXPECT_TRUE(v.app->maps.editing);
  EXPECT_TRUE(v.app->maps.fresh);
  EXPECT_EQ(v.app->maps.sel, (mindmap::Path{1}));
  v.t->Frame();
  // The typed topic is laid out with the draft and the field.
  v.app->maps.draft = "idea";
  v.t->Frame();
  EXPECT_EQ(v.app->maps.layouts.at(m->ID)->root->At({1})->Text, "idea");
  EXPECT_GT(v.app->maps.input.Bounds(v.ctx).W, 0);
  v.app->finishTopic();
  EXPECT_EQ(m->Text, "- root\n  - a\n  - idea");
  EXPECT_FALSE(v.app->maps.editing);
  // The plus of a leaf lies outside the card's box and still takes its click.
  v.app->maps.sel = {0};
  v.t->Frame();
  plus = v.app->maps.plus.Bounds(v.ctx);
  v.t->Click(plus.X + plus.W / 2, plus.Y + plus.H / 2);
  EXPECT_EQ(m->Text, "- root\n  - a\n    - \n  - idea");
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// Text that would be under 4 pixels is a bar: at zoom 0.2 the root's 20 px still shows as
// text (4 px), the 16 and 14 px topics below it as bars in the text colour at 45 %.
TEST(MapViewTest, UnreadableTextIsABar) {
  auto m = mapCard("- Root\n  - a\n    - deep");
  auto c = canvasOf({m}, {0, 0, 0.2});
  view v(c);
  v.app->Preview = true;
  v.t->Frame();
  vexo::ui::Color bar = vexo::ui::LightTheme().Text.Alpha(0.45f);
  int64_t bars = 0;
  for (const auto& op : v.t->Scene().Ops) {
    bars += op.Kind == vexo::scene::Kind::Fill && op.Color.R == bar.R && op.Color.A == bar.A &&
            op.Rect.H <= 1.5f;
  }
  EXPECT_EQ(bars, 2);
}

// Only topics within 64 pixels of the view are built: of a chain forty levels deep running
// far off the right edge, a handful are drawn.
TEST(MapViewTest, TopicsOffTheViewAreNotBuilt) {
  std::string text = "- t0";
  for (int i = 1; i <= 40; ++i) text += "\n" + std::string(size_t(2 * i), ' ') + "- t" + std::to_string(i);
  auto m = mapCard(text);
  view v(canvasOf({m}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  ASSERT_EQ(l.Topics.size(), 41u);
  // The topics built are those the accessibility tree names: about a dozen fit the view.
  std::set<std::string> built;
  for (const auto& a : v.t->Host().access.Nodes) {
    if (a.Label.starts_with("t") && a.Label.size() <= 3) built.insert(a.Label);
  }
  EXPECT_GT(built.size(), 5u);
  EXPECT_LT(built.size(), 20u);
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// A handwriting topic paints its strokes through the ink painter, which caches their shapes.
TEST(MapViewTest, HandwritingTopicPaintsItsStrokes) {
  auto tree = mindmap::Parse("- root");
  auto& t = *tree->Children.emplace_back(std::make_unique<mindmap::Topic>());
  t.Type = "handwriting";
  t.Strokes.push_back({{10, 10, 120, 60, 200, 30}, 3, "#ff0000", {}, {}});
  auto m = mapCard(tree->Markdown());
  view v(canvasOf({m}));
  EXPECT_EQ(v.app->maps.layouts.at(m->ID)->root->At({0})->Strokes, t.Strokes);
  EXPECT_GT(v.app->inkShapes.size(), 0u);
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// The search marks the matching topics of the card whose hit is shown, and only those: a
// topic of another map with the same text stays plain, and so does a handwriting topic.
TEST(MapViewTest, SearchMarksTopicsOfTheShownHit) {
  auto a = card(doc::Kind::MindMap, 100, 100, 0, 0, "- Plan\n  - Beta one\n  - gamma\n  - alphabet");
  auto b = card(doc::Kind::MindMap, 100, 400, 0, 0, "- beta two");
  auto tree = mindmap::Parse("- beta ink");
  tree->Type = "handwriting";
  auto h = card(doc::Kind::MindMap, 100, 700, 0, 0, tree->Markdown());
  view v(canvasOf({a, b, h}));
  auto marked = [&] {
    v.t->Frame();
    std::vector<vexo::ui::Rect> out;
    for (const auto& op : v.t->Scene().Ops) {
      if (op.Kind == vexo::scene::Kind::Fill && op.Color.R == 0xFF && op.Color.G == 0xC8 &&
          op.Color.B == 0 && op.Color.A == 115) {
        out.push_back({op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H});
      }
    }
    return out;
  };
  auto inCard = [&](const doc::ID& id, const vexo::ui::Rect& r) {
    return v.app->handles[id].Bounds(v.ctx).Contains({r.X + r.W / 2, r.Y + r.H / 2});
  };
  EXPECT_TRUE(marked().empty());
  v.app->search.query = "  BETA ";
  v.app->find();
  ASSERT_EQ(v.app->search.hits.size(), 3u);
  auto first = marked();
  ASSERT_EQ(first.size(), 1u);  // "Beta one"; not "alphabet", not the other cards
  EXPECT_TRUE(inCard(a->ID, first[0]));
  v.app->nextHit(+1);
  auto second = marked();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(inCard(b->ID, second[0]));
  v.app->nextHit(+1);
  EXPECT_TRUE(marked().empty());  // the handwriting root has no pill and no mark
  // A blank query shows no hit.
  v.app->search.query = "  ";
  EXPECT_TRUE(marked().empty());
}

// Blank topics show placeholders in the muted colour: "Central Topic" at the root, "Topic"
// below it; so does the inline field by whether the root is typed.
TEST(MapViewTest, BlankTopicsShowPlaceholders) {
  auto m = mapCard("- \n  - ");
  view v(canvasOf({m}));
  v.t->Host().lang = "en";
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  EXPECT_NE(testing::accessNode(v, "Central Topic"), nullptr);
  EXPECT_NE(testing::accessNode(v, "Topic"), nullptr);
  // Against the same map with texts, the placeholders' 17 letters are muted.
  vexo::ui::Color muted = vexo::ui::LightTheme().TextMuted;
  auto mutedGlyphs = [&](view& w) {
    int64_t n = 0;
    for (const auto& g : w.t->Scene().Glyphs) {
      n += g.Color.R == muted.R && g.Color.G == muted.G && g.Color.B == muted.B &&
           g.Color.A == muted.A;
    }
    return n;
  };
  view named(canvasOf({mapCard("- Plan\n  - Step")}));
  named.t->Host().lang = "en";
  named.t->Frame();
  EXPECT_GE(mutedGlyphs(v) - mutedGlyphs(named), 17);  // a blank may count as a glyph
  EXPECT_LE(mutedGlyphs(v) - mutedGlyphs(named), 18);
  // The inline field of the root, then of the child.
  for (auto [path, want] : {std::pair{mindmap::Path{}, "Central Topic"}, {mindmap::Path{0}, "Topic"}}) {
    v.app->openMap(m->ID);
    v.app->maps.sel = path;
    v.app->editTopic();
    v.t->Frame();
    const auto* f = testing::accessNode(v, "Topic text");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Placeholder, want);
    v.app->cancelTopic();
    v.t->Frame();
  }
}

}  // namespace
}  // namespace plenith::app

// The mind-map cards' layouts, the active map and Delete on it.
#include <gtest/gtest.h>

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
  EXPECT_EQ(m->LaidW, l->l.W);
  EXPECT_EQ(m->LaidX, l->l.RootX + l->l.Topics[0].W / 2);
  editor::Box b = v.ed().Box(m->ID);
  EXPECT_EQ(b.X, 300 - m->LaidX);
  EXPECT_EQ(b.W, m->LaidW);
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

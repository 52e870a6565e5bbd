// The topic bar: its buttons by topic, its colour and icon popovers and the edits behind them,
// driven through the accessibility tree of a headless window.
#include <gtest/gtest.h>

#include "internal/app/topic_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::clickLabel;
using testing::handwritten;
using testing::selectTopic;
using testing::view;

std::shared_ptr<doc::Node> barMap(std::string text) {
  return card(doc::Kind::MindMap, 200, 300, 0, 0, std::move(text));
}

// The labels of the children of the node labelled parent, in order.
std::vector<std::string> childLabels(view& v, std::string_view parent) {
  const auto& nodes = v.t->Host().access.Nodes;
  std::vector<std::string> out;
  int64_t at = -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].Label == parent) at = int64_t(i);
  }
  for (const auto& n : nodes) {
    if (at >= 0 && n.Parent == at) out.push_back(n.Label);
  }
  return out;
}

std::string withPicture(const std::string& text) {
  auto root = mindmap::Parse(text);
  root->At({0})->Image = "pic";
  return root->Markdown();
}

TEST(TopicBarTest, ButtonsFollowTheTopic) {
  const std::string tree = "- r\n  - a\n    - x\n  - b\n  - s <!-- summary:0-1 -->";
  struct row {
    std::string name, text;
    mindmap::Path sel;
    bool run = false;
    std::vector<std::string> want;
  };
  std::vector<row> rows = {
      {"root", tree, {}, false, {"Convert to handwriting", "Icon", "Add image"}},
      {"topic with children", tree, {0}, false,
       {"Delete node", "Convert to handwriting", "Color", "概要 (⌘])", "折叠 (Space)", "Icon",
        "Add image"}},
      {"leaf", tree, {1}, false,
       {"Delete node", "Convert to handwriting", "Color", "概要 (⌘])", "Icon", "Add image"}},
      {"a run", tree, {0}, true,
       {"Delete node", "Convert to handwriting", "Color", "概要所选主题 (⌘])", "折叠 (Space)",
        "Icon", "Add image"}},
      {"summary topic", tree, {2}, false,
       {"Delete node", "Convert to handwriting", "Color", "Icon", "Add image"}},
      {"folded", "- r\n  - a <!-- folded -->\n    - x", {0}, false,
       {"Delete node", "Convert to handwriting", "Color", "概要 (⌘])", "展开 (Space)", "Icon",
        "Add image"}},
      {"handwriting", handwritten(tree, {1}), {1}, false,
       {"Delete node", "Edit handwriting", "Convert to text topic", "Color", "概要 (⌘])", "Icon",
        "Add image"}},
      {"picture", withPicture("- r\n  - a"), {0}, false,
       {"Delete node", "Convert to handwriting", "Color", "概要 (⌘])", "Icon", "更换图片",
        "Remove image"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = barMap(r.text);
    view v(canvasOf({m}));
    selectTopic(v, m->ID, r.sel);
    if (r.run) {
      v.app->maps.span = mindmap::Path{1};
      v.t->Frame();
    }
    EXPECT_EQ(childLabels(v, "Topic tools"), r.want);
  }
}

TEST(TopicBarTest, ColoursAndIconsAreOneStepEachAndToggle) {
  auto m = barMap("- r\n  - a\n  - b");
  view v(canvasOf({m}));
  selectTopic(v, m->ID, {0});
  ASSERT_TRUE(clickLabel(v, "Color"));
  EXPECT_TRUE(v.app->maps.colors);
  EXPECT_EQ(childLabels(v, "Topic colors").size(), 8u);
  // Opening the icons closes the colours; the icon button again closes the icons.
  ASSERT_TRUE(clickLabel(v, "Icon"));
  EXPECT_TRUE(v.app->maps.icons);
  EXPECT_FALSE(v.app->maps.colors);
  ASSERT_TRUE(clickLabel(v, "Icon"));
  EXPECT_FALSE(v.app->maps.icons);
  ASSERT_TRUE(clickLabel(v, "Color"));
  // A numbered colour has no catalog entry.
  ASSERT_TRUE(clickLabel(v, "颜色 3"));
  EXPECT_FALSE(v.app->maps.colors);
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Color, 3);
  // The same colour again writes nothing; Automatic removes it.
  ASSERT_TRUE(clickLabel(v, "Color"));
  ASSERT_TRUE(clickLabel(v, "颜色 3"));
  ASSERT_TRUE(clickLabel(v, "Color"));
  ASSERT_TRUE(clickLabel(v, "Automatic"));
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Color, 0);
  // An icon, the same icon again, another, and "Remove icon".
  ASSERT_TRUE(clickLabel(v, "Icon"));
  ASSERT_TRUE(clickLabel(v, "Star"));
  EXPECT_FALSE(v.app->maps.icons);
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Icon, "star");
  ASSERT_TRUE(clickLabel(v, "Icon"));
  ASSERT_TRUE(clickLabel(v, "Star"));
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Icon, "");
  ASSERT_TRUE(clickLabel(v, "Icon"));
  EXPECT_EQ(testing::accessNode(v, "Remove icon"), nullptr);
  ASSERT_TRUE(clickLabel(v, "Idea"));
  ASSERT_TRUE(clickLabel(v, "Icon"));
  ASSERT_TRUE(clickLabel(v, "Remove icon"));
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Icon, "");
  EXPECT_EQ(v.app->maps.sel, (mindmap::Path{0}));
  // colour, automatic, star, no star, idea, none
  EXPECT_EQ(testing::undoSteps(v.ed()), 6);
}

TEST(TopicBarTest, RootTakesNoColourAndAnotherTopicClosesThePopovers) {
  auto m = barMap("- r\n  - a\n  - b");
  view v(canvasOf({m}));
  selectTopic(v, m->ID, {});
  v.app->setTopicColor(2);
  EXPECT_EQ(m->Text, "- r\n  - a\n  - b");
  selectTopic(v, m->ID, {0});
  ASSERT_TRUE(clickLabel(v, "Icon"));
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  const mindmap::Placed& b = l.Topics[size_t(l.Find({1}))];
  editor::Box box = v.ed().Box(m->ID);
  v.app->pressTopic({1}, box.X + b.X, box.Y + b.Y);
  EXPECT_FALSE(v.app->maps.icons || v.app->maps.colors);
}

// The automatic swatch shows the colour a topic would have without its own.
TEST(TopicBarTest, AutomaticSwatchIsTheInheritedColour) {
  auto m = barMap("- r\n  - a\n  - b <!-- color:5 -->\n    - c <!-- color:2 -->\n  - d\n    - e");
  view v(canvasOf({m}));
  const mindmap::MapLayout& cached = *v.app->maps.layouts.at(m->ID);
  struct row {
    mindmap::Path path;
    int64_t want;
  };
  // b's own colour is 5 (index 4); c inherits b's; e has no colour of its own.
  for (const row& r : std::vector<row>{{{1}, 1}, {{1, 0}, 4}, {{2, 0}, 2}, {{0}, 0}}) {
    SCOPED_TRACE(r.path.Text());
    const mindmap::Placed& p = cached.l.Topics[size_t(cached.l.Find(r.path))];
    EXPECT_EQ(automaticTopicColor(cached.root.get(), r.path, p), r.want);
  }
}

TEST(TopicBarTest, TextTopicKeepsItsStrokes) {
  auto m = barMap(handwritten("- r\n  - a", {0}));
  view v(canvasOf({m}));
  selectTopic(v, m->ID, {0});
  ASSERT_TRUE(clickLabel(v, "Convert to text topic"));
  auto root = mindmap::Parse(m->Text);
  EXPECT_EQ(root->At({0})->Type, "");
  EXPECT_EQ(root->At({0})->Strokes.size(), 1u);
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
}

}  // namespace
}  // namespace plenith::app

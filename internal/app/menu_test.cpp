// The canvas's context menu by target, and a chosen entry run once.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"
#include "vexo/internal/platform/menu.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

// The menu shown, one word per entry: "-" before a disabled one, "*" before a checked one,
// "|" for a separator, a submenu as its label with its entries in brackets.
std::string shown(const vexo::platform::Menu& m) {
  std::string out;
  for (const auto& it : m.Items) {
    if (!out.empty()) out += " ";
    if (it->Type == vexo::platform::MenuItemType::Separator) {
      out += "|";
      continue;
    }
    if (!it->Enabled) out += "-";
    if (it->Checked) out += "*";
    out += it->Label;
    if (it->Submenu) out += "[" + shown(*it->Submenu) + "]";
  }
  return out;
}

}  // namespace

std::string shownMenu(const vexo::platform::Menu& m) { return shown(m); }

namespace {

void rightClick(view& v, double x, double y) {
  v.down(x, y, 1);
  v.up(x, y, 1);
}

const std::string kStack = "| Bring to Front Bring Forward Send Backward Send to Back Frame Selection";
const std::string kEnd = "| Zoom to Fit Reset Zoom Select All";

// The entries by what the right click was on, with their enabled and checked states.
TEST(ContextMenuTest, ByTarget) {
  auto code = [](std::string lang) {
    auto n = card(doc::Kind::Code, 0, 0, 100, 100);
    n->Set().Lang = std::move(lang);
    return n;
  };
  struct row {
    std::string name;
    std::vector<std::shared_ptr<doc::Node>> cards;
    int selected;  // how many of the cards, from the first, are selected
    std::string want;
  } rows[] = {
      {"empty canvas", {}, 0,
       "-Cut -Copy Paste | -Edit -Duplicate -Delete | -Bring to Front -Bring Forward "
       "-Send Backward -Send to Back -Frame Selection " + kEnd},
      {"a sticky", {card(doc::Kind::Sticky, 0, 0, 100, 100)}, 1,
       "Cut Copy Paste | Edit Duplicate Delete " + kStack + " | Yellow Blue Green Pink Grey " + kEnd},
      {"a picture without caption", {card(doc::Kind::Picture, 0, 0, 100, 100)}, 1,
       "Cut Copy Paste | Add Caption Duplicate Delete " + kStack + " " + kEnd},
      {"a picture with caption", {card(doc::Kind::Picture, 0, 0, 100, 100, "Bay")}, 1,
       "Cut Copy Paste | Edit Caption Duplicate Delete " + kStack + " " + kEnd},
      {"a frame", {card(doc::Kind::Frame, 0, 0, 100, 100, "F")}, 1,
       "Cut Copy Paste | Edit Duplicate Delete Delete with Contents Open Full Screen " +
           kStack + " | No Color Yellow Blue Green Pink Grey " + kEnd},
      {"a Markdown card", {card(doc::Kind::Markdown, 0, 0, 100, 100, "# A")}, 1,
       "Cut Copy Paste | Edit Duplicate Delete Open Full Screen " + kStack + " " + kEnd},
      {"a frame and a sticky",
       {card(doc::Kind::Frame, 0, 0, 100, 100, "F"), card(doc::Kind::Sticky, 300, 0, 100, 100)}, 2,
       "Cut Copy Paste | -Edit Duplicate Delete Delete with Contents " + kStack +
           " | Yellow Blue Green Pink Grey " + kEnd},
      {"two code cards of one language", {code("go"), code("go")}, 2, "*Go"},
      {"code cards of two languages", {code("go"), code("rust")}, 2, "Go"},
  };
  for (row& r : rows) {
    SCOPED_TRACE(r.name);
    view v(canvasOf(r.cards));
    std::vector<doc::ID> sel;
    for (int i = 0; i < r.selected; ++i) sel.push_back(r.cards[size_t(i)]->ID);
    v.ed().Select(sel);
    // On the last selected card, which keeps the selection: a frame is hit at its border.
    double x = 990, y = 690;
    if (!sel.empty()) {
      const doc::Node& n = *r.cards[sel.size() - 1];
      x = n.Kind == doc::Kind::Frame ? n.X + 2 : n.X + n.W / 2;
      y = n.Y + n.H / 2;
    }
    rightClick(v, x, y);
    EXPECT_EQ(v.ed().Sel.size(), sel.size());
    ASSERT_NE(v.t->Host().menu, nullptr);
    std::string got = shown(*v.t->Host().menu);
    if (r.name.starts_with("two code") || r.name.starts_with("code cards")) {
      size_t at = got.find("Language[");
      ASSERT_NE(at, std::string::npos) << got;
      EXPECT_NE(got.find(" " + r.want + " ", at), std::string::npos) << got;
      EXPECT_EQ(got.find("*", at) != std::string::npos, r.want[0] == '*') << got;
    } else {
      EXPECT_EQ(got, r.want);
    }
  }
}

// The builder runs again after the choice and only then runs the chosen entry, once, however
// many passes a frame builds.
TEST(ContextMenuTest, ChosenEntryRunsOnce) {
  for (int passes : {1, 3}) {
    SCOPED_TRACE(passes);
    auto a = card(doc::Kind::Sticky, 100, 100, 200, 200);
    view v(canvasOf({a}), passes);
    rightClick(v, 150, 150);
    ASSERT_EQ(v.ed().Sel, std::vector<doc::ID>{a->ID});
    auto id = [&](const std::string& label) {
      for (const auto& it : v.t->Host().menu->Items) {
        if (it->Label == label) return it->ID;
      }
      return int64_t(0);
    };
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
    v.t->Host().chosen(id("Duplicate"));
    v.t->Frame();
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 2u);
    rightClick(v, 150, 150);
    v.t->Host().chosen(id("Delete"));
    v.t->Frame();
    EXPECT_EQ(v.ed().Doc->Nodes.size(), 1u);
  }
}

// "Open Full Screen" on a Markdown card opens its full view for reading.
TEST(ContextMenuTest, MarkdownOpensFullScreen) {
  auto md = card(doc::Kind::Markdown, 100, 100, 200, 200, "# A");
  view v(canvasOf({md}));
  rightClick(v, 150, 150);
  for (const auto& it : v.t->Host().menu->Items) {
    if (it->Label == "Open Full Screen") v.t->Host().chosen(it->ID);
  }
  v.t->Frame();
  EXPECT_TRUE(v.app->mdOpen());
  EXPECT_EQ(v.app->md.id, md->ID);
  EXPECT_FALSE(v.app->mdEditing());
}

}  // namespace
}  // namespace plenith::app

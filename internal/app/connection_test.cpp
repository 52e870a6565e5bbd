// Connections on the canvas: the gestures as traces, the keys, the toolbar's changes and the
// label editor.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "internal/app/view_fixture_test.h"
#include "vexo/internal/platform/menu.h"

namespace plenith::app {

// The menu as menu_test.cpp spells it.
std::string shownMenu(const vexo::platform::Menu& m);

namespace {

using testing::canvasOf;
using testing::card;
using testing::undoSteps;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

// Cards A (100, 100) and B (500, 100), 200 square; A's right port is (300, 200), B's left
// (500, 200); C lies below B.
struct board {
  std::shared_ptr<doc::Node> a = card(doc::Kind::Sticky, 100, 100, 200, 200);
  std::shared_ptr<doc::Node> b = card(doc::Kind::Sticky, 500, 100, 200, 200);
  std::shared_ptr<doc::Node> c = card(doc::Kind::Sticky, 500, 450, 200, 200);
  std::shared_ptr<doc::Canvas> canvas(bool joined, std::string label = {}) {
    auto cv = canvasOf({a, b, c});
    if (joined) {
      auto e = std::make_shared<doc::Connection>();
      e->ID = doc::NewConnectionID();
      e->From = {a->ID, doc::Side::Right};
      e->To = {b->ID, doc::Side::Left};
      e->Arrows = doc::ArrowsEnd;
      e->LabelPosition = 0.5;
      e->Label = std::move(label);
      cv->Connections.push_back(e);
    }
    return cv;
  }
};

enum class act { down, move, up, esc, undo, del, enter, right, dbl };
struct framedStep {
  act what;
  double x = 0, y = 0;
};

void playFramed(view& v, const std::vector<framedStep>& trace) {
  for (const framedStep& s : trace) {
    switch (s.what) {
      case act::down: v.down(s.x, s.y); break;
      case act::move: v.move(s.x, s.y); break;
      case act::up: v.up(s.x, s.y); break;
      case act::esc: v.key(Key::Escape); break;
      case act::undo: v.key(KeyLetter('Z'), kPrimary); break;
      case act::del: v.key(Key::Delete); break;
      case act::enter: v.key(Key::Enter); break;
      case act::right:
        v.down(s.x, s.y, 1);
        v.up(s.x, s.y, 1);
        break;
      case act::dbl:
        v.down(s.x, s.y, 0, 0, 1);
        v.up(s.x, s.y);
        v.down(s.x, s.y, 0, 0, 2);
        v.up(s.x, s.y);
        break;
    }
    v.t->Frame();
  }
}

TEST(ConnectionGestureTest, Traces) {
  struct row {
    const char* name;
    bool joined;  // A→B exists before
    tool start;
    std::vector<framedStep> trace;
    size_t connections;  // afterwards
    int steps;           // undo steps recorded
    std::string to;      // the first connection's target card, A/B/C, and side
    std::string side;
    bool selected;       // a connection is selected afterwards
    tool end;
    std::string label;   // the label edited afterwards, when set
  };
  board k;
  std::vector<row> rows = {
      {"port to body: automatic side", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 450, 220}, {act::move, 600, 250}, {act::up, 600, 250}},
       1, 1, "B", "", true, toolSelect},
      {"port to port", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 505, 203}, {act::up, 505, 203}}, 1, 1, "B", "left",
       true, toolSelect},
      {"a port near the drop is taken", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 600, 440}, {act::up, 600, 440}}, 1, 1, "C", "top",
       true, toolSelect},
      {"back on its own card", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 150, 150}, {act::up, 150, 150}}, 0, 0, "", "", false,
       toolConnect},
      {"a press away from ports does nothing", false, toolConnect,
       {{act::down, 200, 200}, {act::move, 600, 250}, {act::up, 600, 250}}, 0, 0, "", "", false,
       toolConnect},
      {"Escape cancels a new one", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 600, 250}, {act::esc}, {act::up, 600, 250}}, 0, 0, "",
       "", false, toolConnect},
      {"Ctrl+Z cancels a new one", false, toolConnect,
       {{act::down, 300, 200}, {act::move, 600, 250}, {act::undo}, {act::up, 600, 250}}, 0, 0, "",
       "", false, toolConnect},
      {"between joined cards selects the one there", true, toolConnect,
       {{act::down, 500, 200}, {act::move, 200, 150}, {act::up, 200, 150}}, 1, 0, "B", "left",
       true, toolSelect},
      {"click selects", true, toolSelect, {{act::down, 400, 200}, {act::up, 400, 200}}, 1, 0, "B",
       "left", true, toolSelect},
      {"re-attach the end to C", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::down, 500, 200}, {act::move, 600, 500},
        {act::up, 600, 500}},
       1, 1, "C", "", true, toolSelect},
      {"re-attach dropped on nothing", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::down, 500, 200}, {act::move, 900, 690},
        {act::up, 900, 690}},
       1, 0, "B", "left", true, toolSelect},
      {"Delete removes the selected one", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::del}}, 0, 1, "", "", false, toolSelect},
      {"Escape clears the selection", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::esc}}, 1, 0, "B", "left", false,
       toolSelect},
      {"a right click selects, on empty canvas clears", true, toolSelect,
       {{act::right, 400, 200}}, 1, 0, "B", "left", true, toolSelect},
      {"a click on empty canvas clears", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::down, 900, 600}, {act::up, 900, 600}},
       1, 0, "B", "left", false, toolSelect},
      {"a double click opens the label editor", true, toolSelect, {{act::dbl, 400, 200}}, 1, 0,
       "B", "left", true, toolSelect, "open"},
      {"Enter opens the label editor", true, toolSelect,
       {{act::down, 400, 200}, {act::up, 400, 200}, {act::enter}}, 1, 0, "B", "left", true,
       toolSelect, "open"},
  };
  for (int passes : {1, 3}) {
    for (const row& r : rows) {
      SCOPED_TRACE(::testing::Message() << r.name << ", " << passes << " passes");
      view v(k.canvas(r.joined), passes);
      v.app->currentTool = r.start;
      v.t->Frame();
      playFramed(v, r.trace);
      EXPECT_FALSE(v.app->connectionGesture());
      auto& conns = v.ed().Doc->Connections;
      ASSERT_EQ(conns.size(), r.connections);
      if (!conns.empty()) {
        std::map<doc::ID, std::string> names = {{k.a->ID, "A"}, {k.b->ID, "B"}, {k.c->ID, "C"}};
        EXPECT_EQ(names[conns[0]->To.Node], r.to);
        EXPECT_EQ(conns[0]->To.Side.str(), r.side);
        EXPECT_EQ(names[conns[0]->From.Node], "A");
      }
      EXPECT_EQ(v.app->connectionSelected(), r.selected);
      EXPECT_EQ(v.app->currentTool, r.end);
      EXPECT_EQ(v.app->connectionLabelEditing(), !r.label.empty());
      EXPECT_EQ(undoSteps(v.ed()), r.steps);
    }
  }
}

// Ports with the connect tool: the nearest within 14 px, even under the pointer's own card; a
// port covered by another card is passed over, one on a frame's border is not.
TEST(ConnectionGestureTest, Ports) {
  board k;
  auto cv = k.canvas(false);
  auto over = card(doc::Kind::Sticky, 290, 150, 100, 100);   // over A's right port
  auto wide = card(doc::Kind::Sticky, 150, 20, 400, 76);     // just above A's top port
  auto frame = card(doc::Kind::Frame, 150, 296, 300, 200, "F");  // its border on A's bottom port
  cv->Nodes.insert(cv->Nodes.end(), {over, wide, frame});
  view v(cv);
  v.app->currentTool = toolConnect;
  v.t->Frame();
  struct row {
    double x, y;
    doc::ID card;
    std::string side;
  };
  for (const row& r : std::vector<row>{
           {300, 200, over->ID, "left"},  // A's right port is hidden; over's left is 10 away
           {200, 92, k.a->ID, "top"},     // on the wide card, 8 from A's top port
           {200, 300, k.a->ID, "bottom"},
           {200, 200, {}, ""},            // the middle of A: no port within 14
       }) {
    App::portHit p = v.app->connectionPort(r.x, r.y);
    EXPECT_EQ(p.found, !r.card.empty()) << r.x << "," << r.y;
    EXPECT_EQ(p.id, r.card) << r.x << "," << r.y;
    EXPECT_EQ(p.side.str(), r.side) << r.x << "," << r.y;
  }
}

// Selecting a connection leaves the active mind map; the connect tool and opening a frame full
// screen leave it too, and close a Markdown view being edited with its edit ended.
TEST(ConnectionGestureTest, ModesLeftForConnectionsAndFrames) {
  struct row {
    const char* name;
    std::function<void(view&, const doc::ID& frame)> act;
    bool markdown;  // a Markdown view is open and edited before
  };
  for (const row& r : std::vector<row>{
           {"selecting a connection",
            [](view& v, const doc::ID&) { playFramed(v, {{act::down, 400, 200}, {act::up, 400, 200}}); },
            false},
           {"the connect tool", [](view& v, const doc::ID&) { v.app->ConnectCards(); }, true},
           {"a frame full screen", [](view& v, const doc::ID& f) { v.app->openFrameFull(f); },
            true},
       }) {
    SCOPED_TRACE(r.name);
    board k;
    auto cv = k.canvas(true);
    auto map = card(doc::Kind::MindMap, 100, 450, 200, 100, "- r\n  - a");
    auto md = card(doc::Kind::Markdown, 100, 800, 300, 200, "Hello");
    auto frame = card(doc::Kind::Frame, 900, 800, 300, 200, "F");
    cv->Nodes.insert(cv->Nodes.end(), {map, md, frame});
    view v(cv);
    v.app->openMap(map->ID);
    v.t->Frame();
    ASSERT_TRUE(v.app->mapActive());
    if (r.markdown) {
      ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
      v.app->editTextFull();
      v.t->Frame();
      ASSERT_TRUE(v.app->mdEditing());
    }
    r.act(v, frame->ID);
    v.t->Frame();
    EXPECT_FALSE(v.app->mapActive());
    EXPECT_FALSE(v.app->mdOpen());
    EXPECT_FALSE(v.app->md.editing);
    EXPECT_TRUE(v.ed().Editing.empty());
  }
}

// A label dragged along its route stops at 5 % and 95 % and is one step; Escape puts it back
// and leaves none.
TEST(ConnectionGestureTest, LabelDrag) {
  board k;
  for (bool cancel : {false, true}) {
    view v(k.canvas(true, "why"));
    v.t->Frame();
    playFramed(v, {{act::down, 400, 200}, {act::up, 400, 200}, {act::down, 402, 201},
             {act::move, 1000, 201}});
    const doc::Connection& e = *v.ed().Doc->Connections[0];
    EXPECT_DOUBLE_EQ(e.LabelPosition, 0.95) << cancel;
    playFramed(v, {{act::move, 330, 200}});
    EXPECT_NEAR(e.LabelPosition, 0.15, 0.01) << cancel;
    if (cancel) playFramed(v, {{act::esc}});
    playFramed(v, {{act::up, 330, 200}});
    EXPECT_FALSE(v.app->connectionGesture());
    EXPECT_NEAR(e.LabelPosition, cancel ? 0.5 : 0.15, 0.01) << cancel;
    EXPECT_EQ(undoSteps(v.ed()), cancel ? 0 : 1);
  }
}

// A label drag whose connection went meanwhile still closes its transaction when cancelled, so
// that the next change is a step of its own.
TEST(ConnectionGestureTest, CancelledDragOfAGoneConnection) {
  board k;
  view v(k.canvas(true, "why"));
  v.t->Frame();
  playFramed(v, {{act::down, 400, 200}, {act::up, 400, 200}, {act::down, 402, 201},
           {act::move, 450, 201}});
  ASSERT_TRUE(v.app->connectionLabelDrag());
  v.ed().Doc->Connections.clear();
  playFramed(v, {{act::esc}});
  EXPECT_FALSE(v.app->connectionGesture());
  int reports = v.host->changes;
  ASSERT_TRUE(v.ed().Do([&] { k.a->X += 10; }));
  EXPECT_EQ(v.host->changes, reports + 1);
}

// Each toolbar or menu change is one step; one that changes nothing records none; the label
// editor stores trimmed text, and only spaces remove the label; Escape discards.
TEST(ConnectionUITest, ChangesAndLabels) {
  board k;
  view v(k.canvas(true));
  v.t->Frame();
  playFramed(v, {{act::down, 400, 200}, {act::up, 400, 200}});
  ASSERT_TRUE(v.app->connectionSelected());
  const doc::Connection* e = v.ed().Doc->Connections[0].get();
  struct row {
    const char* name;
    std::function<void(doc::Connection&)> change;
    int steps;
  };
  for (const row& r : std::vector<row>{
           {"the same arrows", [](doc::Connection& c) { c.Arrows = doc::ArrowsEnd; }, 0},
           {"both arrows", [](doc::Connection& c) { c.Arrows = doc::ArrowsBoth; }, 1},
           {"colour", [](doc::Connection& c) { c.Color = "red"; }, 1},
           {"the same colour", [](doc::Connection& c) { c.Color = "red"; }, 0},
           {"dash", [](doc::Connection& c) { c.Dashed = !c.Dashed; }, 1},
           {"automatic", [](doc::Connection& c) { c.From.Side = c.To.Side = doc::Side::Auto; }, 1},
           {"automatic again",
            [](doc::Connection& c) { c.From.Side = c.To.Side = doc::Side::Auto; }, 0},
       }) {
    bool before = v.ed().CanUndo();
    int reports = v.host->changes;
    v.app->changeConnection(r.change);
    EXPECT_EQ(v.host->changes - reports, r.steps) << r.name;
    if (r.steps == 0) {
      EXPECT_EQ(v.ed().CanUndo(), before) << r.name;
    }
  }
  EXPECT_TRUE(e->From.Side.empty());

  struct labelRow {
    std::string typed;
    bool store;
    std::string want;
  };
  for (const labelRow& r : std::vector<labelRow>{
           {"  first  ", true, "first"}, {"discarded", false, "first"}, {"   ", true, ""}}) {
    v.app->editConnectionLabel();
    v.t->Frame();
    v.t->Frame();
    ASSERT_TRUE(v.app->connectionLabelEditing());
    EXPECT_TRUE(v.app->connections.focused);
    // The field opens with its text selected: typing replaces it.
    v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = r.typed});
    v.t->Frame();
    EXPECT_EQ(v.app->connections.text, r.typed);
    if (r.store) {
      v.key(Key::Enter);
    } else {
      v.key(Key::Escape);
    }
    v.t->Frame();
    EXPECT_FALSE(v.app->connectionLabelEditing()) << r.typed;
    EXPECT_EQ(e->Label, r.want) << r.typed;
  }
}

// Opening the command palette while a label is typed keeps the editor open; closing the
// palette without going back to the field stores the label.
TEST(ConnectionUITest, LabelEditorAndPalette) {
  board k;
  view v(k.canvas(true));
  v.t->Host().bar = {.Height = 38};
  v.t->Frame();
  playFramed(v, {{act::down, 400, 200}, {act::up, 400, 200}});
  v.app->editConnectionLabel();
  v.t->Frame();
  v.t->Frame();
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "why"});
  v.t->Frame();
  v.key(KeyLetter('P'), vexo::platform::ModCtrl | vexo::platform::ModShift);
  v.t->Frame();
  ASSERT_TRUE(v.app->palette.open);
  v.t->Frame();
  EXPECT_TRUE(v.app->connectionLabelEditing());
  v.key(Key::Escape);
  v.t->Frame();
  v.t->Frame();
  EXPECT_FALSE(v.app->palette.open);
  // Escape gives the focus back to the field: still typing.
  EXPECT_TRUE(v.app->connectionLabelEditing());
  EXPECT_TRUE(v.app->connections.focused);
  EXPECT_EQ(v.ed().Doc->Connections[0]->Label, "");
  // The palette's command takes the focus elsewhere: the label is stored.
  v.key(KeyLetter('P'), vexo::platform::ModCtrl | vexo::platform::ModShift);
  v.t->Frame();
  ASSERT_TRUE(v.app->palette.open);
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = "search the canvas"});
  v.key(Key::Enter);
  v.t->Frame();
  v.t->Frame();
  v.t->Frame();
  EXPECT_FALSE(v.app->palette.open);
  EXPECT_TRUE(v.app->searchFocused(v.ctx));
  EXPECT_FALSE(v.app->connectionLabelEditing());
  EXPECT_EQ(v.ed().Doc->Connections[0]->Label, "why");
}

// The toolbar sits at the middle of the route and keeps 12 px from the left edge and 8 px below
// the bar; on a view too small it takes the lower bounds.
TEST(ConnectionUITest, ToolbarPlacement) {
  board k;
  for (auto [w, h] : std::vector<std::pair<int64_t, int64_t>>{{1000, 700}, {150, 90}}) {
    view v(k.canvas(true), 1, w, h);
    v.t->Host().bar = {.Height = 38};
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.app->selectConnection(v.ed().Doc->Connections[0]->ID);
    v.t->Frame();
    const vexo::platform::AccessNode* bar = testing::accessNode(v, "Connection tools");
    ASSERT_NE(bar, nullptr) << w;
    if (w == 1000) {
      EXPECT_FLOAT_EQ(bar->Bounds.X, 400 - 102);
      EXPECT_FLOAT_EQ(bar->Bounds.Y, 200 - 54);
    } else {
      EXPECT_FLOAT_EQ(bar->Bounds.X, 12);
      EXPECT_FLOAT_EQ(bar->Bounds.Y, 38 + 8);
    }
  }
}

// The connect tool's hint shows 10 px below the title bar, centred, while no connection is
// selected.
TEST(ConnectionUITest, ConnectHint) {
  board k;
  view v(k.canvas(true));
  v.t->Host().bar = {.Height = 38};
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  const std::string hint = "Drag between card edges · Esc to exit";
  v.t->Frame();
  EXPECT_EQ(testing::accessNode(v, hint), nullptr);
  v.app->ConnectCards();
  v.t->Frame();
  const vexo::platform::AccessNode* pill = testing::accessNode(v, hint);
  ASSERT_NE(pill, nullptr);
  EXPECT_FLOAT_EQ(pill->Bounds.Y, 38 + 10);
  EXPECT_NEAR(pill->Bounds.X + pill->Bounds.W / 2, 500, 1);
}

// A right click on a connection gives its seven entries and separator, without the card items.
TEST(ConnectionUITest, ContextMenu) {
  board k;
  view v(k.canvas(true));
  v.t->Frame();
  v.down(400, 200, 1);
  v.up(400, 200, 1);
  ASSERT_NE(v.t->Host().menu, nullptr);
  EXPECT_EQ(shownMenu(*v.t->Host().menu),
            "Edit connection label Arrowheads[No arrows *One-way arrow Two-way arrows] "
            "Connection color[*Theme color Ink Red Orange Green Blue Purple] Dashed line "
            "Automatic attachment | Delete connection");
  EXPECT_TRUE(v.app->connectionSelected());
}

// Cards hide connections, frames do not; where two connections overlap the later one wins.
TEST(ConnectionUITest, HitPrecedence) {
  board k;
  auto cv = k.canvas(true);
  auto label = card(doc::Kind::Text, 380, 190, 20, 20, "over");
  auto frame = card(doc::Kind::Frame, 400, 380, 100, 100, "F");
  cv->Nodes.insert(cv->Nodes.begin(), frame);
  cv->Nodes.push_back(label);
  auto later = std::make_shared<doc::Connection>(*cv->Connections[0]);
  later->ID = doc::NewConnectionID();
  later->From = {k.c->ID, doc::Side::Top};
  later->To = {k.a->ID, doc::Side::Right};
  cv->Connections.push_back(later);
  view v(cv);
  v.t->Frame();
  EXPECT_TRUE(v.app->connectionHit(390, 200).empty());       // under the text card
  // The later one runs from C's top round B, along y = 426 and x = 324, into A's right side.
  EXPECT_EQ(v.app->connectionHit(402, 426), later->ID);      // on the frame's border
  EXPECT_EQ(v.app->connectionHit(450, 426), later->ID);      // inside the frame
  EXPECT_EQ(v.app->connectionHit(307, 200), later->ID);      // both lines: the later one
  EXPECT_EQ(v.app->connectionHit(450, 200), cv->Connections[0]->ID);
}

// Outside input: connections whose ends are missing, in another space or on ink neither draw
// nor hit, and the view builds.
TEST(ConnectionUITest, BadConnectionsFromAFile) {
  board k;
  auto cv = k.canvas(true);
  auto ink = card(doc::Kind::Ink, 0, 600, 10, 10);
  k.c->Set().Space = doc::NewID();
  cv->Nodes.push_back(ink);
  for (auto [from, to] : std::vector<std::pair<doc::ID, doc::ID>>{
           {k.a->ID, doc::NewID()}, {k.a->ID, k.c->ID}, {ink->ID, k.b->ID}}) {
    auto e = std::make_shared<doc::Connection>(*cv->Connections[0]);
    e->ID = doc::NewConnectionID();
    e->From.Node = from;
    e->To.Node = to;
    e->LabelPosition = std::numeric_limits<double>::quiet_NaN();
    cv->Connections.push_back(e);
  }
  view v(cv);
  v.t->Frame();
  EXPECT_EQ(v.app->connections.order.size(), 1u);
  EXPECT_EQ(v.app->connectionHit(450, 200), cv->Connections[0]->ID);
}

}  // namespace
}  // namespace plenith::app

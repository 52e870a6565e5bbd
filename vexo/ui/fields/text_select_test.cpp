// Static text selected across the texts of a selectable box, through the tester: presses,
// drags, keys, commands and the secondary press, read back from SelectedTexts, the member
// texts' editors and the host's clipboard.
#include "vexo/ui/fields/text_select.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/menu.h"

namespace vexo::ui {
namespace {

using namespace detail;
using platform::Key;
using platform::KeyLetter;
using platform::ModCtrl;
using platform::ModShift;
using K = platform::SurfaceEventKind;
using Sel = std::vector<std::tuple<int, int64_t, int64_t>>;  // paragraph, start, end

// Three paragraphs in a selectable box, then a button with a label and an unselectable text.
struct page {
  std::vector<std::string> paras = {"one two", "three four", "five six"};
  std::vector<uint64_t> ids;
  uint64_t box = 0, label = 0, skipped = 0;
  std::function<void(Element)> boxOptions;
  std::vector<SelectedText> selected;
  std::unique_ptr<Tester> t;

  page() {
    t = coreNewTester(
        [this](Context& c) {
          ids.clear();
          Element b = Column(c).Selectable().Padding(10).Gap(6);
          box = b.ID();
          if (boxOptions) boxOptions(b);
          b.Children([&] {
            for (const std::string& p : paras) ids.push_back(Text(c, p).ID());
            ButtonBase(c).Children([&] { label = Text(c, "ok").ID(); });
            Box(c).Unselectable().Children([&] { skipped = Text(c, "not this").ID(); });
          });
          selected = b.SelectedTexts();
        },
        400, 300, {.Text = &testing::fakeText()});
    t->Frame();
  }
  engine& e() { return t->runtime(); }
  state& st(uint64_t id) { return *e().existing(id); }
  // The window point in the middle of rune k's caret line in a text.
  Point at(uint64_t id, int64_t k) {
    state& s = st(id);
    text::CaretBox c = s.editor->layout->Caret(k);
    return {s.x + s.editor->originX + c.X + 0.5f, s.y + s.editor->originY + c.Top + c.Height / 2};
  }
  Point at(int para, int64_t k) { return at(ids[size_t(para)], k); }
  Point mid(uint64_t id) {
    state& s = st(id);
    return {s.x + s.w / 2, s.y + s.h / 2};
  }
  void send(K kind, Point p, int64_t clicks = 1, int64_t button = 0, platform::Modifiers mods = 0) {
    platform::SurfaceEvent ev = testing::pointer(kind, p.X, p.Y, button);
    ev.Clicks = clicks;
    ev.Mods = mods;
    t->Send(ev);
  }
  // Presses at a point clicks times in a row.
  void press(Point p, int64_t clicks = 1, int64_t button = 0, platform::Modifiers mods = 0) {
    for (int64_t k = 1; k < clicks; ++k) {
      send(K::PointerDown, p, k, button, mods);
      send(K::PointerUp, p, k, button);
    }
    send(K::PointerDown, p, clicks, button, mods);
  }
  void drag(Point from, Point to, int64_t clicks = 1, platform::Modifiers mods = 0) {
    send(K::PointerMove, from);
    press(from, clicks, 0, mods);
    send(K::PointerMove, to);
    send(K::PointerUp, to, clicks);
  }
  void key(Key k, platform::Modifiers mods = 0) { t->Send(testing::keyDown(k, mods)); }
  void command(std::string name) {
    platform::SurfaceEvent ev;
    ev.Kind = K::EditCommand;
    ev.Text = std::move(name);
    t->Send(ev);
  }
  // The selection as paragraphs and offsets, from what the view read once a frame saw it.
  Sel got() {
    t->Frame();
    t->Frame();
    Sel out;
    for (const SelectedText& s : selected) {
      int i = int(std::find(ids.begin(), ids.end(), s.ID) - ids.begin());
      out.emplace_back(i, s.Start, s.End);
      EXPECT_EQ(s.Text, i < int(paras.size()) ? paras[size_t(i)] : "");
    }
    return out;
  }
};

// A row: what the user does on a fresh page, and the selection the view then reads.
struct row {
  const char* name;
  std::function<void(page&)> act;
  Sel want;
};

void check(const std::vector<row>& rows) {
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    page p;
    r.act(p);
    EXPECT_EQ(p.got(), r.want);
  }
}

// Pointer selection: a drag across paragraphs, by words back over the first word, a press in
// the padding, a Shift-press extending, each read as the pieces SelectedTexts gives.
TEST(TextSelection, PointerSelectsAcrossTexts) {
  std::vector<row> rows = {
      {"a drag from the first into the third paragraph",
       [](page& p) { p.drag(p.at(0, 4), p.at(2, 4)); },
       {{0, 4, 7}, {1, 0, 10}, {2, 0, 4}}},
      {"a drag backwards orders the pieces the same way",
       [](page& p) { p.drag(p.at(2, 4), p.at(0, 4)); },
       {{0, 4, 7}, {1, 0, 10}, {2, 0, 4}}},
      {"a double press selects a word",
       [](page& p) {
         p.press(p.at(1, 7), 2);
         p.send(K::PointerUp, p.at(1, 7), 2);
       },
       {{1, 6, 10}}},
      {"dragging back before the word keeps it and extends by whole words",
       [](page& p) { p.drag(p.at(1, 7), p.at(0, 5), 2); },
       {{0, 4, 7}, {1, 0, 10}}},
      {"a press in the padding selects from the nearest line",
       [](page& p) {
         Point start = p.at(0, 0);
         p.drag({2, start.Y}, p.at(0, 3));
       },
       {{0, 0, 3}}},
      {"Shift-press extends from the anchor",
       [](page& p) {
         p.drag(p.at(0, 2), p.at(0, 3));
         p.send(K::PointerDown, p.at(1, 5), 1, 0, ModShift);
         p.send(K::PointerUp, p.at(1, 5));
       },
       {{0, 2, 7}, {1, 0, 5}}},
      {"the button's label does not start a selection",
       [](page& p) { p.drag(p.mid(p.label), p.at(0, 2)); },
       {}},
      {"an unselectable part does not start a selection",
       [](page& p) { p.drag(p.mid(p.skipped), p.at(0, 2)); },
       {}},
  };
  check(rows);
  page p;
  EXPECT_EQ(p.st(p.label).textScope, 0u);
  EXPECT_EQ(p.st(p.skipped).textScope, 0u);
  EXPECT_EQ(p.st(p.ids[1]).textScope, p.box);
  // The members' editors show their share.
  p.drag(p.at(0, 4), p.at(2, 4));
  EXPECT_EQ(p.st(p.ids[0]).editor->selection(), (std::pair<int64_t, int64_t>{4, 7}));
  EXPECT_EQ(p.st(p.ids[1]).editor->selection(), (std::pair<int64_t, int64_t>{0, 10}));
  EXPECT_EQ(p.st(p.ids[2]).editor->selection(), (std::pair<int64_t, int64_t>{0, 4}));
}

// Keys with Shift extend from the anchor across texts; Ctrl+A and Ctrl+C select and copy all;
// copy joins the pieces with a line break, or goes through the box's CopyData.
TEST(TextSelection, KeysAndCopy) {
  auto from = [](int para, int64_t k) {
    return [para, k](page& p) {
      p.send(K::PointerDown, p.at(para, k));
      p.send(K::PointerUp, p.at(para, k));
    };
  };
  std::vector<row> rows = {
      {"Shift+Right at the end of a text moves into the next one",
       [&](page& p) {
         from(0, 6)(p);
         for (int i = 0; i < 3; ++i) p.key(Key::Right, ModShift);
       },
       {{0, 6, 7}, {1, 0, 1}}},
      {"Shift+Left at the start of a text moves into the previous one",
       [&](page& p) {
         from(1, 1)(p);
         p.key(Key::Left, ModShift);
         p.key(Key::Left, ModShift);
       },
       {{0, 7, 7}, {1, 0, 1}}},
      {"Shift+Down continues on the next text at the same column",
       [&](page& p) {
         from(0, 2)(p);
         p.key(Key::Down, ModShift);
       },
       {{0, 2, 7}, {1, 0, 2}}},
      {"Shift+Down on the last text goes to its end",
       [&](page& p) {
         from(2, 2)(p);
         p.key(Key::Down, ModShift);
       },
       {{2, 2, 8}}},
      {"Ctrl+Shift+Home goes to the start of the first text",
       [&](page& p) {
         from(1, 3)(p);
         p.key(Key::Home, ModCtrl | ModShift);
       },
       {{0, 0, 7}, {1, 0, 3}}},
      {"Ctrl+A selects every member",
       [&](page& p) {
         from(1, 3)(p);
         p.key(KeyLetter('A'), ModCtrl);
       },
       {{0, 0, 7}, {1, 0, 10}, {2, 0, 8}}},
      {"the selectAll command selects every member",
       [&](page& p) {
         from(1, 3)(p);
         p.command("selectAll");
       },
       {{0, 0, 7}, {1, 0, 10}, {2, 0, 8}}},
  };
  check(rows);

  page p;
  auto enabled = [&](std::string name) {
    platform::SurfaceEvent ev;
    ev.Kind = K::EditQuery;
    ev.Text = std::move(name);
    return p.e().surfaceEvent(ev);
  };
  p.press(p.at(0, 4));
  p.send(K::PointerUp, p.at(0, 4));
  EXPECT_FALSE(enabled("copy"));  // collapsed
  EXPECT_TRUE(enabled("selectAll"));
  p.drag(p.at(0, 4), p.at(1, 5));
  EXPECT_TRUE(enabled("copy"));
  p.key(KeyLetter('C'), ModCtrl);
  EXPECT_EQ(p.t->Host().clipboard, "two\nthree");
  p.key(KeyLetter('A'), ModCtrl);
  p.command("copy");
  EXPECT_EQ(p.t->Host().clipboard, "one two\nthree four\nfive six");

  std::vector<SelectedText> handed;
  page q;
  q.boxOptions = [&](Element b) {
    b.CopyData([&](const std::vector<SelectedText>& parts) {
      handed = parts;
      return transfer::Data{};
    });
  };
  q.t->Frame();
  q.drag(q.at(1, 0), q.at(1, 5));
  q.key(KeyLetter('C'), ModCtrl);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].End, 5);
  EXPECT_EQ(q.t->Host().clipboard, "");
}

// The selection lives with its texts: appending keeps it, replacing its text clears it, and a
// text that leaves the view takes it along. A secondary press inside keeps it, outside it
// collapses it to the press.
TEST(TextSelection, LifetimeAndSecondaryPress) {
  page p;
  p.drag(p.at(1, 2), p.at(2, 3));
  p.paras[2] += " seven";
  EXPECT_EQ(p.got(), (Sel{{1, 2, 10}, {2, 0, 3}}));
  p.paras[2] = "FIVE six seven";
  EXPECT_EQ(p.got(), Sel{});
  EXPECT_EQ(p.e().textScope, 0u);

  p.drag(p.at(0, 1), p.at(1, 3));
  p.paras.pop_back();
  EXPECT_EQ(p.got(), (Sel{{0, 1, 7}, {1, 0, 3}}));
  p.paras.erase(p.paras.begin());
  EXPECT_EQ(p.got(), Sel{});

  page q;
  q.drag(q.at(0, 1), q.at(1, 3));
  q.send(K::PointerDown, q.at(0, 5), 1, 1);
  q.send(K::PointerUp, q.at(0, 5), 1, 1);
  EXPECT_EQ(q.got(), (Sel{{0, 1, 7}, {1, 0, 3}}));
  q.send(K::PointerDown, q.at(2, 5), 1, 1);
  q.send(K::PointerUp, q.at(2, 5), 1, 1);
  EXPECT_EQ(q.got(), Sel{});
  EXPECT_EQ(q.e().textScope, q.box);
  EXPECT_EQ(q.e().select->caret, (textPoint{q.ids[2], 5}));
}

// A member text without a menu of its own offers its editor's edit menu: Copy while the
// selection is not empty, Select All; a box with a menu of its own keeps it instead.
TEST(TextSelection, TheEditMenuOfAMemberText) {
  page p;
  p.drag(p.at(0, 1), p.at(1, 3));
  auto rightClick = [&](Point at) {
    p.send(K::PointerDown, at, 1, 1);
    p.send(K::PointerUp, at, 1, 1);
  };
  rightClick(p.at(0, 5));
  std::shared_ptr<const platform::Menu> menu = p.t->Host().menu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Items.size(), 3u);
  EXPECT_EQ(menu->Items[0]->Label, "Copy");
  EXPECT_TRUE(menu->Items[0]->Enabled);
  EXPECT_EQ(menu->Items[2]->Label, "Select All");
  p.t->Host().chosen(menu->Items[0]->ID);
  p.t->Frame();
  EXPECT_EQ(p.t->Host().clipboard, "ne two\nthr");
  rightClick(p.at(2, 2));  // outside: collapsed, so nothing to copy
  menu = p.t->Host().menu;
  ASSERT_EQ(menu->Items.size(), 3u);
  EXPECT_FALSE(menu->Items[0]->Enabled);
  p.t->Host().chosen(menu->Items[2]->ID);
  EXPECT_EQ(p.got(), (Sel{{0, 0, 7}, {1, 0, 10}, {2, 0, 8}}));

  page q;
  bool boxMenu = false;
  q.boxOptions = [&](Element b) {
    b.ContextMenu([&](Menu& m) { boxMenu = boxMenu || m.Item("Box").Chosen(); });
  };
  q.t->Frame();
  q.send(K::PointerDown, q.at(1, 2), 1, 1);
  q.send(K::PointerUp, q.at(1, 2), 1, 1);
  ASSERT_NE(q.t->Host().menu, nullptr);
  ASSERT_EQ(q.t->Host().menu->Items.size(), 1u);
  EXPECT_EQ(q.t->Host().menu->Items[0]->Label, "Box");
}

// A selectable text with no selectable box above is selected within itself by its own
// read-only editor: a double press takes a word, Ctrl+C copies it, typing changes nothing.
TEST(TextSelection, ALoneSelectableTextSelectsWithinItself) {
  uint64_t id = 0;
  auto t = coreNewTester(
      [&](Context& c) { id = Text(c, "hello world").Selectable().ID(); }, 400, 300,
      {.Text = &testing::fakeText()});
  t->Frame();
  engine& e = t->runtime();
  state& st = *e.existing(id);
  ASSERT_TRUE(st.editor);
  EXPECT_EQ(st.textScope, 0u);
  text::CaretBox c = st.editor->layout->Caret(8);
  float x = st.x + st.editor->originX + c.X, y = st.y + st.editor->originY + c.Top + 1;
  for (int64_t k = 1; k <= 2; ++k) {
    platform::SurfaceEvent down = testing::pointer(K::PointerDown, x, y);
    down.Clicks = k;
    t->Send(down);
    t->Send(testing::pointer(K::PointerUp, x, y));
  }
  EXPECT_EQ(st.editor->selection(), (std::pair<int64_t, int64_t>{6, 11}));
  t->Send(testing::keyDown(KeyLetter('C'), ModCtrl));
  EXPECT_EQ(t->Host().clipboard, "world");
  EXPECT_EQ(e.textScope, 0u);
}

// A tree without selectable text is not walked for selection: a box or text made selectable,
// and made plain again, leaves its texts as a fresh window would have them.
TEST(TextSelection, TextsFollowTheirBoxBeingMadeSelectableAndPlain) {
  struct view {
    int mode = 0;  // 1: the box is selectable, 2: its first text alone
    uint64_t a = 0, b = 0;
    void operator()(Context& c) {
      Element box = Column(c);
      if (mode == 1) box.Selectable();
      box.Children([&] {
        Element first = Text(c, "alpha beta");
        if (mode == 2) first.Selectable();
        a = first.ID();
        b = Text(c, "gamma").ID();
      });
    }
  };
  // Per text: its scope, whether it is selectable, its place among the collected texts.
  auto facts = [](Tester& t, const view& v) {
    engine& e = t.runtime();
    std::vector<std::tuple<uint64_t, bool, int64_t>> out;
    for (uint64_t id : {v.a, v.b}) {
      state* st = e.existing(id);
      int64_t at = -1;
      const std::vector<stateRef>& texts = selectionOf(e).texts;
      for (size_t i = 0; i < texts.size(); ++i) {
        if (state* m = e.pool.get(texts[i]); m != nullptr && m->id == id) at = int64_t(i);
      }
      out.emplace_back(st->textScope, (st->flags & flagSelectable) != 0, at);
    }
    return out;
  };
  view v;
  auto t = coreNewTester([&](Context& c) { v(c); }, 400, 300, {.Text = &testing::fakeText()});
  for (int mode : {0, 1, 0, 2, 0, 1, 1, 2, 1, 0, 0}) {
    SCOPED_TRACE(mode);
    v.mode = mode;
    t->Frame();
    view w;
    w.mode = mode;
    auto fresh = coreNewTester([&](Context& c) { w(c); }, 400, 300, {.Text = &testing::fakeText()});
    EXPECT_EQ(facts(*t, v), facts(*fresh, w));
  }
}

// Dragging below a scrolling container scrolls it by at most 16 units a frame, and the
// selection follows into the texts that come into view.
TEST(TextSelection, DraggingPastTheEdgeScrolls) {
  uint64_t scroller = 0;
  std::vector<uint64_t> ids;
  auto t = coreNewTester(
      [&](Context& c) {
        ids.clear();
        Element s = Scroll(c).Width(200).Height(60);
        scroller = s.ID();
        s.Children([&] {
          Column(c).Selectable().Children([&] {
            for (int i = 0; i < 20; ++i) ids.push_back(Textf(c, "line {}", i).ID());
          });
        });
      },
      400, 300, {.Text = &testing::fakeText()});
  t->Frame();
  engine& e = t->runtime();
  const state& first = *e.existing(ids[0]);
  Point p{first.x + 3, first.y + first.h / 2};
  t->Send(testing::pointer(K::PointerMove, p.X, p.Y));
  t->Send(testing::pointer(K::PointerDown, p.X, p.Y));
  e.surfaceEvent(testing::pointer(K::PointerMove, 20, 70));  // 10 below the container
  std::vector<float> offsets;
  for (int i = 0; i < 3; ++i) {
    e.runFrame();
    offsets.push_back(e.existing(scroller)->scrollY);
  }
  EXPECT_EQ(offsets, (std::vector<float>{16, 32, 48}));
  int64_t reached = std::find(ids.begin(), ids.end(), e.select->caret.id) - ids.begin();
  EXPECT_GT(reached, 3);
  EXPECT_EQ(e.select->anchor, (textPoint{ids[0], 0}));
  e.surfaceEvent(testing::pointer(K::PointerUp, 20, 70));
  e.runFrame();
  EXPECT_EQ(e.existing(scroller)->scrollY, 48);  // released: no more scrolling
}

}  // namespace
}  // namespace vexo::ui

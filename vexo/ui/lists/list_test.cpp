// Virtualised lists through the tester: which rows are built, the scroll anchor under inserts,
// following the end, and selection by clicks, keys and type-ahead.
#include "vexo/ui/list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "vexo/base/ucd_path.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/access.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/scroll_core.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/lists/internal.h"
#include "vexo/ui/menu.h"

namespace vexo::ui {
namespace {

using namespace std::chrono_literals;
using platform::Key;
using platform::ModCtrl;
using platform::ModShift;
using testing::boxOf;
using testing::keyDown;
using testing::tester;

// A list filling the 200 x 100 tester, rows of 20 unless heights says otherwise.
struct Fixture {
  ListState s;
  int n = 100;
  std::vector<int> ids;  // row keys; none: the index
  std::map<int, float> heights;
  std::function<float(int)> rowHeight = [](int) { return 20.0f; };  // rows not in heights
  std::map<int, uint64_t> built;  // row index → element id, this frame
  int changes = 0, submits = 0;
  std::unique_ptr<Tester> t;

  int64_t height = 100;
  Align justify = AlignStart;
  bool menu = false;  // the list has a context menu
  int reveal = -1;    // the row asking to be scrolled into view in the next frame

  explicit Fixture(int rows = 100, int64_t h = 100) : n(rows), height(h) {}
  // The tester runs its first frame at once: it is made when the test has set up the state.
  void start() {
    if (t) return;
    t = coreNewTester(
        [this](Context& c) {
          built.clear();
          Element l = List(c, &s, n, [&](int i) {
            auto it = heights.find(i);
            Element row = Box(c).Height(it == heights.end() ? rowHeight(i) : it->second);
            built[i] = row.ID();
            if (i == reveal) row.ScrollIntoView();
          });
          l.Fill().Justify(justify);
          if (menu) l.ContextMenu([](Menu& m) { m.Item("Open"); });
          changes += l.Changed();
          submits += l.Submitted();
        },
        200, height, {.Text = &testing::fakeText()});
  }
  // The list element's state.
  detail::state* list() {
    for (auto& [id, st] : t->runtime().states) {
      if (st->shownList == &s) return st;
    }
    return nullptr;
  }
  void keyed() {
    ids.resize(size_t(n));
    for (int i = 0; i < n; ++i) ids[size_t(i)] = 1000 + i;
    s.Key = [this](int i) { return ElementKey(ids[size_t(i)]); };
  }
  void frame() {
    start();
    t->Frame();
  }
  // The top of the row on screen, from the last commit.
  float top(int row) {
    std::optional<Rect> box = boxOf(*t, built.at(row));
    return box ? box->Y : -1;
  }
  void click(int row, platform::Modifiers mods = 0) {
    float y = top(row) + 10;
    platform::SurfaceEvent ev;
    ev.X = 50;
    ev.Y = y;
    ev.Mods = mods;
    ev.Kind = platform::SurfaceEventKind::PointerMove;
    t->Send(ev);
    ev.Kind = platform::SurfaceEventKind::PointerDown;
    ev.Clicks = 1;
    t->Send(ev);
    ev.Kind = platform::SurfaceEventKind::PointerUp;
    t->Send(ev);
    t->settle();
  }
  void key(Key k, platform::Modifiers mods = 0) { t->Send(keyDown(k, mods)); }
  // Animations run at the time of the next frame.
  void later(std::chrono::nanoseconds d) {
    t->Advance(d);
    t->Frame();
  }
};

TEST(List, BuildsOnlyTheRowsNearTheView) {
  Fixture f(1'000'000);
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{0, 4}));
  EXPECT_LE(f.built.size(), 9u);  // five in view, two of overscan below (none above row 0)
  f.s.ScrollTo(500'000, AlignStart);
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{500'000, 500'004}));
  EXPECT_EQ(f.top(500'000), 0);
  EXPECT_LE(f.built.size(), 16u);
  f.s.ScrollToEnd();
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{999'995, 999'999}));
  EXPECT_TRUE(f.s.AtEnd());
}

TEST(List, PlainBoxesInRowsTakeAStateOnlyWhenAsked) {
  // A row's plain boxes and texts are built without states, which a jumping list would make
  // and let go a screenful a frame. What asks for one gets it, and a state below such a box
  // takes disabling from the nearest state above it.
  ListState s;
  Tester t(
      [&](Context& c) {
        List(c, &s, 50, [&](int i) {
          Element outer = Box(c);
          if (i == 1) outer.Disabled(true);
          outer.Children([&] {
            Element row = Row(c).Height(20).Children([&] {
              Text(c, "a");
              if (i == 1) Box(c).Focusable().Width(10).Height(10);
            });
            if (i == 2) row.Hovered();
          });
        }).Fill();
      },
      200, 100);
  for (int frame = 0; frame < 2; ++frame) {
    t.Frame();
    std::map<int, const detail::node*> rows;
    std::function<void(const detail::node*)> walk = [&](const detail::node* n) {
      if (n->rowOf != nullptr) rows[n->rowIndex] = n;
      for (const detail::node* ch = n->first; ch; ch = ch->next) walk(ch);
    };
    walk(t.runtime().c.root);
    ASSERT_TRUE(rows.contains(0) && rows.contains(1) && rows.contains(2));
    auto outerOf = [&](int i) { return rows[i]->first; };
    auto rowOf = [&](int i) { return rows[i]->first->first; };
    EXPECT_EQ(outerOf(0)->st, nullptr);
    EXPECT_EQ(rowOf(0)->st, nullptr);
    EXPECT_EQ(rowOf(0)->first->st, nullptr);
    EXPECT_NE(outerOf(1)->st, nullptr);
    // Built below a box without a state in the first frame; below one with a state after.
    EXPECT_EQ(rowOf(1)->st == nullptr, frame == 0);
    const detail::node* button = rowOf(1)->last;
    ASSERT_NE(button->st, nullptr);
    EXPECT_TRUE(button->st->flags & detail::flagDisabled) << "frame " << frame;
    EXPECT_NE(rowOf(2)->st, nullptr);
    EXPECT_EQ(rowOf(3)->st, nullptr);
    // Laid out and placed as it would be with a state: the text sits in its row's box.
    const detail::node* text = rowOf(0)->first;
    EXPECT_EQ(rowOf(0)->h, 20);
    EXPECT_GE(text->y, rowOf(0)->y);
    EXPECT_LE(text->y + text->h, rowOf(0)->y + 20.5f);
  }
}

// A row that takes no input of its own is built without a state until something inside it
// has one. It still keeps the focus: scrolled far away, the row holding the focused element
// is built and the element stays focused; and rows of the overscan read as off screen.
TEST(List, RowsWithoutInputTakeAStateOnlyForWhatIsInside) {
  ListState s;
  bool focusNow = false;
  uint64_t focusable = 0;
  Tester t(
      [&](Context& c) {
        List(c, &s, 100, [&](int i) {
          Text(c, fmt::format("row {}", i)).Height(20);
          if (i != 3) return;
          Element b = Box(c).Focusable().Width(10).Height(10);
          if (focusNow) b.Focus();
          focusable = b.ID();
        }).Fill();
      },
      200, 100);
  auto rows = [&] {
    std::map<int, const detail::node*> out;
    for (const detail::node* n = t.runtime().c.root; n; n = n->first) {
      if (n->list == nullptr) continue;
      for (const detail::node* r = n->first; r; r = r->next) out[r->rowIndex] = r;
      break;
    }
    return out;
  };
  t.Frame();
  auto built = rows();
  ASSERT_TRUE(built.contains(0) && built.contains(3));
  EXPECT_EQ(built[0]->st, nullptr);
  EXPECT_EQ(built[0]->first->st, nullptr);
  EXPECT_NE(built[3]->st, nullptr);
  focusNow = true;
  t.Frame();
  focusNow = false;
  ASSERT_EQ(t.runtime().focused, focusable);
  s.ScrollTo(80, AlignStart);
  t.Frame();
  EXPECT_EQ(s.Visible(), (std::pair{80, 84}));
  EXPECT_TRUE(rows().contains(3));
  EXPECT_EQ(t.runtime().focused, focusable);

  // Of the nodes of each label (the row and its text), how many read as off screen.
  std::map<std::string, std::pair<int, int>> offScreen;
  for (const auto& a : detail::accessTree(t.runtime()).Nodes) {
    auto& [off, all] = offScreen[a.Label];
    off += (a.States & platform::AccessOffScreen) != 0;
    ++all;
  }
  for (const char* shown : {"row 80", "row 84"}) {
    EXPECT_EQ(offScreen[shown], (std::pair{0, 2})) << shown;
  }
  for (const char* hidden : {"row 78", "row 86"}) {
    EXPECT_EQ(offScreen[hidden], (std::pair{2, 2})) << hidden;
  }
}

TEST(List, ScrollRequestsPlaceTheRow) {
  struct {
    const char* what;
    int row;
    int align;  // -1: reveal
    float top;
  } cases[] = {
      {"start", 50, AlignStart, 0},
      {"centre", 50, AlignCenter, 40},
      {"end", 50, AlignEnd, 80},
      {"reveal below the view aligns its bottom", 50, -1, 80},
      {"reveal of a visible row moves nothing", 2, -1, 40},
      {"beyond the end is clamped", 5000, AlignStart, 80},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.frame();
    if (c.align < 0) {
      f.s.ScrollIntoView(c.row);
    } else {
      f.s.ScrollTo(c.row, Align(c.align));
    }
    f.frame();
    EXPECT_EQ(f.top(std::min(c.row, 99)), c.top) << c.what;
  }
}

TEST(List, TheAnchorRowStaysUnderInsertsAbove) {
  for (bool keepOffset : {false, true}) {
    Fixture f;
    f.keyed();
    f.s.KeepOffset = keepOffset;
    f.frame();
    f.s.ScrollTo(50, AlignStart);
    f.frame();
    ASSERT_EQ(f.s.Visible().first, 50);
    std::vector<int> more;
    for (int i = 0; i < 7; ++i) more.push_back(i);
    f.ids.insert(f.ids.begin(), more.begin(), more.end());
    f.n += 7;
    f.frame();
    // The row that was first stays first on screen; with KeepOffset the content moves.
    EXPECT_EQ(f.s.Visible().first, keepOffset ? 50 : 57) << keepOffset;
    EXPECT_EQ(f.top(keepOffset ? 50 : 57), 0);
  }
}

TEST(List, RowsSmallerThanTheEstimateLeaveNoGap) {
  Fixture f;
  for (int i = 0; i < 100; ++i) f.heights[i] = 5;  // the first plan expects 32 each
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{0, 19}));
  EXPECT_EQ(f.top(19), 95);
}

TEST(List, RowsMeasuredAboveTheViewDoNotMoveIt) {
  Fixture f;
  f.frame();
  f.s.ScrollTo(60, AlignStart);
  f.frame();
  f.heights[58] = 80;  // grows above the view
  f.heights[59] = 80;
  f.frame();
  EXPECT_EQ(f.s.Visible().first, 60);
  EXPECT_EQ(f.top(60), 0);
}

// Past 2^24 layout units a float holds only even numbers: rows there still land where their
// heights put them, side by side, and the anchor row stays where it is under inserts.
TEST(List, RowsFarDownALongListLandOnTheirOwnPositions) {
  Fixture f(1'000'000);
  f.keyed();
  f.rowHeight = [](int) { return 20.5f; };
  f.frame();
  f.s.ScrollTo(900'000, AlignStart);
  f.frame();
  auto tops = [&](int from) {
    std::vector<float> v;
    for (int i = from; i < from + 5; ++i) v.push_back(f.top(i));
    return v;
  };
  EXPECT_EQ(tops(900'000), (std::vector<float>{0, 20.5f, 41, 61.5f, 82}));
  f.list()->scrollY += 8;
  f.frame();
  EXPECT_EQ(tops(900'000), (std::vector<float>{-8, 12.5f, 33, 53.5f, 74}));
  for (int k = 1; k <= 5; ++k) {
    f.ids.insert(f.ids.begin(), -k);
    ++f.n;
    f.frame();
    f.frame();
    EXPECT_EQ(tops(900'000 + k), (std::vector<float>{-8, 12.5f, 33, 53.5f, 74})) << k;
  }
}

// Past 2^24 a float holds only every second unit: a user's scroll there still moves the rows
// by exactly what was scrolled (it moved them by an even amount, a unit off), and every frame,
// gliding too, builds the overscan on both sides.
TEST(List, AScrollFarDownALongListMovesRowsByItsOwnAmount) {
  const std::vector<std::function<float(int)>> heights = {
      [](int i) { return 10.0f + float(i % 7) * 6.5f; }, [](int) { return 20.5f; }};
  for (size_t h = 0; h < heights.size(); ++h) {
    for (bool glide : {false, true}) {
      Fixture f(1'000'000);
      f.rowHeight = heights[h];
      f.frame();
      f.s.ScrollTo(900'000, AlignStart);
      f.frame();
      f.frame();
      for (int step = 0; step < 30; ++step) {
        const std::string at = fmt::format("heights {}, glide {}, step {}", h, glide, step);
        std::map<int, float> tops;
        for (const auto& [i, id] : f.built) tops[i] = f.top(i);
        const float d = float((step % 9) * 7 - 25) + (step % 2 ? 0.5f : 0);
        platform::SurfaceEvent ev;
        ev.Kind = platform::SurfaceEventKind::Scroll;
        ev.X = 50;
        ev.Y = 50;
        ev.Precise = !glide;
        ev.DY = glide ? float((step % 5) * 2 - 3) : d;
        f.t->Send(ev);
        for (int k = 0; k < (glide ? 12 : 1); ++k) {
          f.t->Advance(16ms);
          f.t->Frame();
          auto [a, z] = f.s.Visible();
          for (int j = 1; j <= 2; ++j) {
            EXPECT_TRUE(f.built.contains(a - j) && f.built.contains(z + j)) << at << ", frame " << k;
          }
        }
        if (glide) continue;
        for (const auto& [i, y] : tops) {
          if (f.built.contains(i)) EXPECT_EQ(f.top(i), y - d) << at << ", row " << i;
        }
      }
    }
  }
}

// Rows that only touch the view's edges are not visible, however their positions were summed.
TEST(List, ARowThatOnlyTouchesTheViewIsNotVisible) {
  for (float h : {20.3f, 17.7f, 33.1f, 7.9f}) {
    for (int row : {10, 37, 64}) {
      Fixture f;
      f.rowHeight = [h](int) { return h; };
      f.frame();
      f.s.ScrollTo(row, AlignStart);
      f.frame();
      f.frame();
      EXPECT_EQ(f.s.Visible().first, row) << h << " start " << row;
      if (float(row) * h < 100) continue;  // the rows above do not fill the view
      f.s.ScrollTo(row, AlignEnd);
      f.frame();
      f.frame();
      EXPECT_EQ(f.s.Visible().second, row) << h << " end " << row;
    }
  }
}

TEST(List, ScrollingByTheUserKeepsTheAnchorOrReanchors) {
  Fixture f;
  f.frame();
  detail::state* st = f.list();
  ASSERT_NE(st, nullptr);
  st->scrollY = 30;  // less than two viewports: the anchor row only moves
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{1, 6}));
  EXPECT_EQ(f.top(2), 10);
  st->scrollY = 1000;  // a jump: anchored again at the row there
  f.frame();
  EXPECT_EQ(f.s.Visible().first, 50);
  EXPECT_EQ(f.top(50), 0);
}

TEST(List, AShortListIsPlacedByItsJustify) {
  for (auto [justify, top] : {std::pair{AlignStart, 0.0f}, {AlignCenter, 20.0f}, {AlignEnd, 40.0f}}) {
    Fixture f(3);
    f.justify = justify;
    f.frame();
    EXPECT_EQ(f.top(0), top) << int(justify);
    EXPECT_TRUE(f.s.AtEnd());
  }
}

TEST(List, TheSectionHeaderIsPinnedAndPushedUp) {
  Fixture f;
  f.s.Header = [](int i) { return i % 10 == 0; };
  f.frame();
  f.s.ScrollTo(15, AlignStart);  // aligned below the pinned header
  f.frame();
  EXPECT_EQ(f.top(15), 20);
  EXPECT_EQ(f.top(10), 0);
  f.s.ScrollTo(19, AlignStart);
  f.frame();
  f.list()->scrollY += 30;  // the next header arrives at 10 and pushes this one up
  f.frame();
  EXPECT_EQ(f.top(20), 10);
  EXPECT_EQ(f.top(10), -10);
}

TEST(List, FollowingTheEnd) {
  Fixture f(10);
  f.s.FollowEnd = true;
  f.frame();
  EXPECT_TRUE(f.s.AtEnd());
  f.n = 30;
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{25, 29}));
  EXPECT_EQ(f.top(29), 80);
  // Scrolled away from the end the list no longer follows.
  f.s.ScrollTo(0, AlignStart);
  f.frame();
  f.n = 40;
  f.frame();
  EXPECT_EQ(f.s.Visible().first, 0);
}

TEST(List, FollowingTheEndGlides) {
  Animation glide{.Duration = 200ms};
  for (bool reduced : {false, true}) {
    Fixture f(30);
    f.s.FollowEnd = true;
    f.s.FollowAnimation = &glide;
    f.start();
    f.t->Host().prefs.ReduceMotion = reduced;
    f.t->runtime().prefsKnown = false;
    f.frame();
    f.frame();
    f.n = 33;  // three rows below: the content glides up by 60
    f.t->Frame();
    float first = f.top(32);
    if (reduced) {
      EXPECT_EQ(first, 80);
      continue;
    }
    EXPECT_GT(first, 80);
    EXPECT_LE(first, 140);
    f.later(100ms);
    float mid = f.top(32);
    EXPECT_LT(mid, first);
    EXPECT_GT(mid, 80);
    f.later(200ms);
    EXPECT_EQ(f.top(32), 80);
    EXPECT_TRUE(f.s.AtEnd());
    // Scrolling down during a glide does not break following.
    f.n = 36;
    f.frame();
    f.list()->scrollY += 5;
    f.later(300ms);
    f.n = 37;
    f.frame();
    f.later(300ms);
    EXPECT_EQ(f.top(36), 80);
  }
}

TEST(List, SingleSelectionByClicksAndKeys) {
  Fixture f;
  int sel = -1;
  f.s.Selected = &sel;
  f.frame();
  f.click(2, ModShift);  // Shift has no meaning without a Selection
  EXPECT_EQ(sel, 2);
  EXPECT_EQ(f.changes, 1);
  struct {
    Key key;
    int want;
  } steps[] = {{Key::Down, 3}, {Key::Up, 2}, {Key::End, 99}, {Key::Home, 0}, {Key::Up, 0},
               {Key::PageDown, 4}, {Key::PageDown, 9}, {Key::PageUp, 5}};
  for (auto s : steps) {
    f.key(s.key);
    EXPECT_EQ(sel, s.want) << int(s.key);
  }
  f.key(Key::Enter);
  EXPECT_EQ(f.submits, 1);
}

TEST(List, MultipleSelection) {
  struct step {
    enum { click, key } kind;
    int row;
    Key k;
    platform::Modifiers mods;
    std::set<int> want;
  };
  using K = Key;
  std::vector<step> steps = {
      {step::click, 2, K::None, 0, {2}},
      {step::click, 5, K::None, ModShift, {2, 3, 4, 5}},
      {step::click, 0, K::None, ModShift, {0, 1, 2}},  // rows outside the range go
      {step::click, 4, K::None, ModCtrl, {0, 1, 2, 4}},
      {step::click, 6, K::None, ModShift | ModCtrl, {0, 1, 2, 4, 5, 6}},
      {step::key, 0, K::Down, ModCtrl, {0, 1, 2, 4, 5, 6}},  // the cursor alone, to 7
      {step::key, 0, K::Space, ModCtrl, {0, 1, 2, 4, 5, 6, 7}},
      {step::key, 0, K::Down, 0, {8}},
      {step::key, 0, K::Down, ModShift, {8, 9}},
      {step::key, 0, K::Down, ModShift, {8, 9, 10}},
      {step::key, 0, K::Up, ModShift, {8, 9}},
  };
  Fixture f(20, 400);
  KeySet sel;
  f.s.Selection = &sel;
  f.s.Header = [](int i) { return i == 12; };  // never chosen
  f.frame();
  for (size_t i = 0; i < steps.size(); ++i) {
    const step& s = steps[i];
    if (s.kind == step::click) {
      f.click(s.row, s.mods);
    } else {
      f.key(s.k, s.mods);
    }
    std::set<int> got;
    for (int r = 0; r < f.n; ++r) {
      if (sel.has(r)) got.insert(r);
    }
    EXPECT_EQ(got, s.want) << "step " << i;
  }
  f.key(Key::A, ModCtrl);
  EXPECT_EQ(sel.size(), 19);  // every row but the header
}

TEST(List, CursorFollowsItsKey) {
  Fixture f(50);
  f.keyed();
  int sel = -1;
  f.s.Selected = &sel;
  f.frame();
  f.click(3);
  ASSERT_EQ(sel, 3);
  f.ids.insert(f.ids.begin(), 1);  // moved down by one
  f.n += 1;
  f.frame();
  EXPECT_EQ(sel, 4);
  f.ids.erase(f.ids.begin() + 4);  // gone
  f.n -= 1;
  f.frame();
  EXPECT_EQ(sel, -1);
  f.key(Key::Down);
  EXPECT_EQ(sel, 0);
}

TEST(List, TypeAhead) {
  std::vector<std::string> labels = {"apple", "Banana", "avocado", "blueberry", "APRICOT",
                                     "Ärger", "äsche", "cherry"};
  Fixture f(int(labels.size()));
  int sel = -1;
  f.s.Selected = &sel;
  f.s.Label = [&](int i) { return labels[size_t(i)]; };
  f.frame();
  f.click(0);
  f.key(Key::A);  // one letter moves on to the next match
  EXPECT_EQ(sel, 2);
  f.key(Key::A);  // the same letter again cycles
  EXPECT_EQ(sel, 4);
  f.key(Key::A);
  EXPECT_EQ(sel, 0);
  f.t->Advance(2s);
  auto letter = [](char ch) { return Key(int(Key::A) + (ch - 'a')); };
  f.key(letter('b'));
  f.key(letter('l'));  // two letters: the first row from the cursor on that begins with both
  EXPECT_EQ(sel, 3);
}

// Matching agrees with the simple case folding of the UCD's CaseFolding.txt: every rune of
// status C or S matches the rune it folds to, both ways.
TEST(List, TypeAheadFoldsCaseAsTheUCD) {
  std::ifstream in(base::UCDPath("CaseFolding.txt"));
  if (!in) GTEST_SKIP() << "no CaseFolding.txt";
  std::vector<std::pair<char32_t, char32_t>> pairs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, status, mapping;
    std::getline(ls, code, ';');
    std::getline(ls, status, ';');
    std::getline(ls, mapping, ';');
    if (status.find_first_of("CS") == std::string::npos) continue;
    pairs.emplace_back(char32_t(std::stoul(code, nullptr, 16)),
                       char32_t(std::stoul(mapping, nullptr, 16)));
  }
  ASSERT_GT(pairs.size(), 1000u);
  ListState s;
  int cursor = 0;
  s.Selected = &cursor;
  std::string label;
  s.Label = [&](int i) { return i == 0 ? std::string("-") : label; };
  detail::listFrame& fr = s.core().frame;
  fr.s = &s;
  fr.n = 2;
  int wrong = 0;
  for (auto [from, to] : pairs) {
    std::string a = base::EncodeRune(from) + "x", b = base::EncodeRune(to) + "x";
    label = a;
    wrong += fr.typed(b) != 1;
    label = b;
    wrong += fr.typed(a) != 1;
    label = "y" + a;
    wrong += fr.typed(b) != -1;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(List, ReorderingByDragging) {
  struct {
    const char* what;
    std::set<int> chosen;
    int from;
    float toY;
    std::vector<int> rows;
    int at;  // -1: no call
  } cases[] = {
      {"one row down", {}, 1, 72, {1}, 4},
      {"one row to the end", {}, 1, 190, {1}, 10},
      {"just after itself", {}, 1, 41, {}, -1},
      {"just before itself", {}, 1, 25, {}, -1},
      {"the chosen rows in index order", {5, 2, 6}, 5, 5, {2, 5, 6}, 0},
  };
  for (const auto& c : cases) {
    Fixture f(10, 200);
    KeySet sel;
    for (int r : c.chosen) sel.set(r, true);
    if (!c.chosen.empty()) f.s.Selection = &sel;
    std::vector<std::vector<int>> calls;
    std::vector<int> at;
    f.s.Reorder = [&](const std::vector<int>& rows, int to) {
      calls.push_back(rows);
      at.push_back(to);
    };
    f.frame();
    auto send = [&](platform::SurfaceEventKind kind, float y) {
      platform::SurfaceEvent ev;
      ev.Kind = kind;
      ev.X = 50;
      ev.Y = y;
      ev.Clicks = 1;
      f.t->Send(ev);
      f.t->settle();
    };
    float y0 = f.top(c.from) + 10;
    send(platform::SurfaceEventKind::PointerMove, y0);
    send(platform::SurfaceEventKind::PointerDown, y0);
    send(platform::SurfaceEventKind::PointerMove, y0 + (c.toY > y0 ? 6 : -6));
    send(platform::SurfaceEventKind::PointerMove, c.toY);
    // The badge beside the pointer counts the rows the drag carries.
    const auto& drag = f.t->runtime().scr.drag;
    ASSERT_TRUE(drag && drag->count) << c.what;
    EXPECT_EQ(drag->count(drag->value), int64_t(std::max<size_t>(c.rows.size(), 1))) << c.what;
    send(platform::SurfaceEventKind::PointerUp, c.toY);
    if (c.at < 0) {
      EXPECT_TRUE(calls.empty()) << c.what;
    } else {
      ASSERT_EQ(calls.size(), 1u) << c.what;
      EXPECT_EQ(calls[0], c.rows) << c.what;
      EXPECT_EQ(at[0], c.at) << c.what;
    }
  }
}

TEST(List, RowDoubleClickedAndSubmit) {
  int sel = -1, submits = 0;
  std::set<int> doubled;
  bool outside = true;
  ListState s;
  s.Selected = &sel;
  auto t = tester([&](Context& c) {
    outside = Box(c).RowDoubleClicked();
    Element l = List(c, &s, 10, [&](int i) {
      if (Box(c).Height(20).RowDoubleClicked()) doubled.insert(i);
    });
    l.Fill();
    submits += l.Submitted();
  });
  t->Frame();
  platform::SurfaceEvent ev;
  ev.X = 50;
  ev.Y = 50;  // row 2
  ev.Kind = platform::SurfaceEventKind::PointerMove;
  t->Send(ev);
  for (int clicks : {1, 2}) {
    ev.Clicks = clicks;
    ev.Kind = platform::SurfaceEventKind::PointerDown;
    t->Send(ev);
    ev.Kind = platform::SurfaceEventKind::PointerUp;
    t->Send(ev);
    t->settle();
  }
  EXPECT_EQ(sel, 2);
  EXPECT_EQ(doubled, std::set<int>{2});
  EXPECT_GE(submits, 1);
  EXPECT_FALSE(outside);  // outside a row builder
}

TEST(List, MisuseStopsTheProgram) {
  auto run = [](auto view) { tester(view)->Frame(); };
  EXPECT_DEATH(run([](Context& c) { List(c, nullptr, 3, [](int) {}, [](int) {}); }),
               "ui: List accepts one row builder");
  EXPECT_DEATH(run([](Context& c) {
                 Element l = List(c, nullptr, 3);
                 l.Rows([](const ListRow&) {});
                 l.Rows([](const ListRow&) {});
               }),
               "ui: List.Rows called twice in one pass");
  EXPECT_DEATH(run([](Context& c) {
                 static ListState s;
                 List(c, &s, 3, [](int) {});
                 List(c, &s, 3, [](int) {});
               }),
               "ui: a ListState shown by two Lists");
  EXPECT_DEATH(run([](Context& c) {
                 static ListState s;
                 s.DragSelect = true;
                 s.Reorder = [](const std::vector<int>&, int) {};
                 List(c, &s, 3, [](int) {});
               }),
               "ui: a list cannot both DragSelect \\(or CellSelect\\) and Reorder");
}

TEST(List, RowsBuilderAndEmptyList) {
  std::vector<int> seen;
  bool chosen = false;
  int n = 3, sel = 1;
  ListState s;
  s.Selected = &sel;
  auto t = tester([&](Context& c) {
    seen.clear();
    List(c, &s, n)
        .Fill()
        .Rows([&](const ListRow& r) {
          seen.push_back(r.Index);
          if (r.Index == 1) chosen = r.Selected();
          Box(c).Height(20);
        });
  });
  t->Frame();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(chosen);
  n = 0;
  t->Frame();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(s.AtEnd());
  EXPECT_EQ(s.Visible(), (std::pair{0, -1}));
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

TEST(List, ARightPressPicksTheRowForTheMenu) {
  struct {
    const char* what;
    bool keep;
    int row;
    std::set<int> after;
  } cases[] = {
      {"a chosen row keeps the selection", false, 3, {2, 3}},
      {"an unchosen row is chosen alone", false, 4, {4}},
      {"MenuKeepsSelection changes nothing", true, 4, {2, 3}},
  };
  for (const auto& c : cases) {
    Fixture f(10);
    KeySet sel;
    sel.set(2, true);
    sel.set(3, true);
    f.s.Selection = &sel;
    f.s.MenuKeepsSelection = c.keep;
    f.menu = true;
    f.frame();
    float y = f.top(c.row) + 10;
    f.t->Send(testing::pointer(platform::SurfaceEventKind::PointerMove, 50, y, 0));
    f.t->Send(testing::pointer(platform::SurfaceEventKind::PointerDown, 50, y, 1));
    f.t->Send(testing::pointer(platform::SurfaceEventKind::PointerUp, 50, y, 1));
    f.t->settle();
    std::set<int> got;
    for (int i = 0; i < 10; ++i) {
      if (sel.has(i)) got.insert(i);
    }
    EXPECT_EQ(got, c.after) << c.what;
  }
}

// Revealing an element inside a row lays the rows out again for the new offset in the same
// frame, so the visible range is right at once.
TEST(List, RevealingAnElementInARowScrollsTheList) {
  Fixture f(100);
  f.frame();
  ASSERT_TRUE(f.built.contains(6));  // overscan below the view
  f.reveal = 6;
  f.frame();
  f.reveal = -1;
  EXPECT_EQ(f.s.Visible(), (std::pair{2, 6}));
  EXPECT_EQ(f.top(6), 80);
  f.frame();
  EXPECT_EQ(f.s.Visible(), (std::pair{2, 6}));
  EXPECT_EQ(f.top(2), 0);
  // Assistive technology asks the same of an element inside the overscan below.
  platform::SurfaceEvent ev;
  ev.Kind = platform::SurfaceEventKind::AccessAction;
  ev.ID = f.built.at(8);
  ev.Action = platform::AccessActionKind::ScrollIntoView;
  f.t->Send(ev);
  f.t->settle();
  EXPECT_EQ(f.s.Visible(), (std::pair{4, 8}));
}

// The list and its rows are exposed with their roles, positions and selectability.
TEST(List, AccessibilityReportsRowPositions) {
  Fixture f(1000);
  KeySet sel;
  f.s.Selection = &sel;
  f.s.Label = [](int i) { return fmt::format("row {}", i); };
  f.s.ScrollTo(500, AlignStart);
  f.frame();
  platform::AccessTree tree = detail::accessTree(f.t->runtime());
  const platform::AccessNode* list = nullptr;
  const platform::AccessNode* row = nullptr;
  for (const auto& n : tree.Nodes) {
    if (n.ID == f.list()->id) list = &n;
    if (n.Label == "row 501") row = &n;
  }
  ASSERT_TRUE(list && row);
  EXPECT_EQ(list->Role, RoleList - 2);
  EXPECT_EQ(row->Role, RoleListItem - 2);
  EXPECT_EQ(list->SetSize, 1000);
  EXPECT_TRUE(list->States & platform::AccessSelectable);
  EXPECT_TRUE(list->States & platform::AccessMultiSelectable);
  EXPECT_EQ(row->PosInSet, 502);
  EXPECT_EQ(row->SetSize, 1000);
}

// Scrolling moves every row's place among the list's children. Rows that stay in view keep
// their layouts, and each row still lays out as it does in a list that jumps straight there.
// Rows built by index: the row's id and its text's.
using rowIDs = std::map<int, std::pair<uint64_t, uint64_t>>;

// The row most of these tests build: a padded box around one text, both ids noted.
void paddedRow(Context& c, rowIDs& ids, int i, float pad, std::string_view text) {
  uint64_t textID = 0;
  Element row = Box(c).Padding(pad).Children([&] { textID = Text(c, text).ID(); });
  ids[i] = {row.ID(), textID};
}

// The state of the tester's one list.
detail::state* listOf(Tester& t) {
  for (auto& [id, st] : t.runtime().states) {
    if (st->list != nullptr) return st;
  }
  return nullptr;
}

// Each built row's size and its text's box within it agree between two testers for every row
// both built, and at least four rows are common.
void expectSameRows(Tester& t, const rowIDs& a, Tester& fresh, const rowIDs& b,
                    const std::string& what) {
  auto shapes = [](Tester& t, const rowIDs& ids) {
    std::map<int, std::array<float, 6>> out;
    for (auto [i, id] : ids) {
      std::optional<Rect> r = boxOf(t, id.first), x = boxOf(t, id.second);
      if (r && x) out[i] = {r->W, r->H, x->X - r->X, x->Y - r->Y, x->W, x->H};
    }
    return out;
  };
  auto sa = shapes(t, a), sb = shapes(fresh, b);
  int common = 0;
  for (auto& [i, shape] : sa) {
    if (!sb.contains(i)) continue;
    ++common;
    // Boxes compare in window coordinates: a text's offset in its row may differ by one
    // float step with the place where the row lands.
    for (size_t j = 0; j < shape.size(); ++j) {
      EXPECT_NEAR(shape[j], sb[i][j], 1e-4) << what << " row " << i << " value " << j;
    }
  }
  EXPECT_GE(common, 4) << what;
}

// What a jump may lay out: anything, at most the root, its box and the list (every row's
// shape was laid out before), or more than that.
enum class laidOut { any, shared, fresh };

// Jumps v's list to row and checks what the frame laid out, and that every row matches a
// list without the layout cache jumped straight there; set gives the fresh view v's inputs.
template <class View, class Set>
void jumpMatchesFresh(Tester& t, View& v, int row, laidOut want, int64_t w, int64_t h, Set set) {
  v.s.ScrollTo(row, AlignStart);
  uint64_t computed = t.runtime().computed;
  t.Frame();
  uint64_t laid = t.runtime().computed - computed;
  if (want == laidOut::shared) {
    EXPECT_LE(laid, 3u) << "row " << row;
  } else if (want == laidOut::fresh) {
    EXPECT_GT(laid, 3u) << "row " << row;
  }
  View f;
  set(f);
  auto fresh = NewTester([&](Context& c) { f(c); }, w, h);
  fresh->runtime().noLayoutCache = true;
  fresh->Frame();
  f.s.ScrollTo(row, AlignStart);
  fresh->Frame();
  expectSameRows(t, v.ids, *fresh, f.ids, fmt::format("jump to {}", row));
}

// The row index a layout rebuilds, sorted or searched as put: the last put of a key wins as a
// map's assignment would, and storage is kept across rebuilds without stale entries.
TEST(List, RowIndexKeepsTheLastPutOfAKey) {
  detail::rowIndex<uint64_t, std::string> ix;
  for (bool sealed : {false, true, false}) {
    ix.clear();
    ix.put(90, "a");
    ix.put(7, "b");
    ix.put(90, "c");
    ix.put(3, "d");
    ix.put(7, "e");
    ix.put(90, "f");
    if (sealed) ix.seal();
    for (auto [key, want] : {std::pair<uint64_t, std::string>{3, "d"}, {7, "e"}, {90, "f"}}) {
      auto it = ix.find(key);
      ASSERT_NE(it, ix.end()) << key << (sealed ? " sealed" : "");
      EXPECT_EQ(it->second, want) << key << (sealed ? " sealed" : "");
    }
    for (uint64_t missing : {0, 8, 91}) EXPECT_FALSE(ix.contains(missing)) << missing;
    if (sealed) {
      std::vector<std::pair<uint64_t, std::string>> got(ix.begin(), ix.end());
      EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::string>>{{3, "d"}, {7, "e"}, {90, "f"}}));
    }
  }
  ix.clear();
  ix.seal();
  EXPECT_TRUE(ix.empty());
  EXPECT_EQ(ix.find(3), ix.end());
}

// Row numbers put in rising order are found without a search, by their distance from the
// first: numbers beside the run, in a gap or far out of range are not there, and a number
// put twice still goes to its last put.
TEST(List, RowIndexOfRowNumbersFindsRunsAndGaps) {
  struct tc {
    std::vector<int> put;
    bool rising;
  };
  const tc cases[] = {
      {{5, 6, 7, 8}, true},
      {{5, 6, 9, 10}, true},
      {{-1, 0, 1}, true},
      {{5, 6, 7, 6}, false},
      {{9, 5, 6, 7}, false},
      {{7}, true},
  };
  detail::rowIndex<int, size_t> ix;
  for (const tc& c : cases) {
    ix.clear();
    for (size_t i = 0; i < c.put.size(); ++i) ix.put(c.put[i], i);
    ix.seal();
    std::string what = fmt::format("{}", fmt::join(c.put, ","));
    EXPECT_EQ(ix.rising(), c.rising) << what;
    for (int k = -3; k <= 12; ++k) {
      auto last = std::find(c.put.rbegin(), c.put.rend(), k);
      auto it = ix.find(k);
      if (last == c.put.rend()) {
        EXPECT_EQ(it, ix.end()) << what << " key " << k;
        continue;
      }
      ASSERT_NE(it, ix.end()) << what << " key " << k;
      EXPECT_EQ(it->second, size_t(c.put.rend() - last - 1)) << what << " key " << k;
    }
    for (int far : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
      EXPECT_EQ(ix.find(far), ix.end()) << what << " key " << far;
    }
  }
}

TEST(List, ScrolledRowsKeepTheirLayoutsAndMatchFreshOnes) {
  using detail::engine;
  using detail::state;
  struct view {
    ListState s;
    rowIDs ids;
    void operator()(Context& c) {
      static const char* words[] = {"short", "a label of several words that wraps", "two"};
      ids.clear();
      List(c, &s, 500, [&](int i) {
        paddedRow(c, ids, i, float(i % 4), fmt::format("{} {}", i, words[i % 3]));
      }).Fill();
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 200, 100);
  t->Frame();
  state* ls = listOf(*t);
  ASSERT_NE(ls, nullptr);
  engine& e = t->runtime();
  // A list that goes straight to the same offset, or jumps to the same row: it estimates the
  // rows it never measured, so it may build others near the edges, and the rows both built
  // must agree.
  auto matchesFresh = [&](int step, int jump = -1) {
    view f;
    auto fresh = NewTester([&](Context& c) { f(c); }, 200, 100);
    fresh->Frame();
    if (jump >= 0) f.s.ScrollTo(jump, AlignStart);
    else listOf(*fresh)->scrollY = ls->scrollY;
    fresh->Frame();
    expectSameRows(*t, v.ids, *fresh, f.ids, fmt::format("step {}", step));
  };
  int reused = 0;
  for (int step = 1; step <= 40; ++step) {
    std::set<int> before;
    for (auto& [i, ids] : v.ids) before.insert(i);
    ls->scrollY += 7;
    uint64_t computed = e.computed;
    t->Frame();
    int entered = 0;
    for (auto& [i, ids] : v.ids) entered += before.count(i) == 0;
    // The root, the list and each row that entered with its text; more means rows that
    // stayed were laid out again.
    if (e.computed - computed <= uint64_t(2 + 2 * entered)) ++reused;
    matchesFresh(step);
  }
  EXPECT_EQ(reused, 40);
  // Jumps recycle the states of the rows left behind for the rows they build.
  for (int row : {300, 12, 499, 40, 41}) {
    v.s.ScrollTo(row, AlignStart);
    t->Frame();
    EXPECT_TRUE(v.ids.contains(row)) << "jump to " << row;
    matchesFresh(1000 + row, row);
  }
}

// Rows that show the same content take the layout of one laid out before; a change of the
// width or of the text size the list passes down must not let them.
TEST(List, RowsOfTheSameContentMatchFreshOnes) {
  struct view {
    ListState s;
    float width = 200, size = 14;
    rowIDs ids;
    void operator()(Context& c) {
      static const char* words[] = {"one", "a label of several words that wraps", "two", "x"};
      ids.clear();
      Box(c).Width(width).FontSize(size).Children([&] {
        List(c, &s, 10'000, [&](int i) {
          paddedRow(c, ids, i, float(i % 3), words[i % 4]);
        }).Height(100);
      });
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 100);
  t->Frame();
  struct step {
    int row;
    float width, size;
    bool shared;  // every row built has a shape laid out before
  };
  // Content repeats every 12 rows: a jump to the same place in the cycle builds rows of the
  // same contents.
  const step steps[] = {{5000, 200, 14, false}, {32, 200, 14, true},   {7004, 200, 14, true},
                        {36, 150, 14, false},   {9000, 150, 14, true}, {60, 150, 20, false},
                        {8004, 150, 20, true},  {20, 200, 14, false}};
  for (const step& st : steps) {
    v.width = st.width;
    v.size = st.size;
    jumpMatchesFresh(*t, v, st.row, st.shared ? laidOut::shared : laidOut::any, 300, 100,
                     [&](view& f) {
                       f.width = st.width;
                       f.size = st.size;
                     });
  }
}

// More shapes than a slot's worth show at once: each is kept beside the others, so a jump
// back to rows of the same contents lays none out, however their keys meet; a changed text
// still lays out, and every row matches a fresh one.
TEST(List, ManyRowShapesAreAllKept) {
  struct view {
    ListState s;
    std::string suffix;
    rowIDs ids;
    void operator()(Context& c) {
      ids.clear();
      List(c, &s, 100'000, [&](int i) {
        paddedRow(c, ids, i, float(i % 2), fmt::format("label {}{}", i % 60, suffix));
      }).Height(1400);
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 1400);
  t->Frame();
  struct step {
    int row;
    const char* suffix;
    bool shared;
  };
  // Content repeats every 60 rows, and a viewport shows more than 60: the first frame lays out
  // every shape.
  const step steps[] = {{6000, "", true},  {120, "", true},    {54000, "", true},
                        {600, "!", false}, {90000, "!", true}, {30, "", true}};
  for (const step& st : steps) {
    v.suffix = st.suffix;
    jumpMatchesFresh(*t, v, st.row, st.shared ? laidOut::shared : laidOut::fresh, 300, 1400,
                     [&](view& f) { f.suffix = st.suffix; });
  }
}

// Rows that took a shared layout in a jump hold it in their records as a computed row would:
// scrolled on, they stay unchanged, nothing is laid out again, and each row, placed in the
// window, matches a fresh row of the same content.
TEST(List, SharedRowLayoutsStayKeptWhenScrolled) {
  struct view {
    ListState s;
    rowIDs ids;
    void operator()(Context& c) {
      static const char* words[] = {"one", "a label of several words that wraps", "two"};
      ids.clear();
      List(c, &s, 10'000, [&](int i) {
        paddedRow(c, ids, i, float(i % 2), words[i % 3]);
      }).Height(100);
    }
  };
  // One built row of each content, by the content's place in the cycle of six.
  auto byContent = [](const rowIDs& ids) {
    rowIDs out;
    for (auto [i, id] : ids) out.emplace(i % 6, id);
    return out;
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 100);
  t->Frame();
  view f;
  auto fresh = NewTester([&](Context& c) { f(c); }, 300, 100);
  fresh->runtime().noLayoutCache = true;
  fresh->Frame();
  jumpMatchesFresh(*t, v, 6000, laidOut::shared, 300, 100, [](view&) {});
  detail::state* ls = listOf(*t);
  ASSERT_NE(ls, nullptr);
  detail::engine& e = t->runtime();
  for (int step = 1; step <= 12; ++step) {
    ls->scrollY += 9;
    uint64_t computed = e.computed;
    t->Frame();
    EXPECT_LE(e.computed - computed, 3u) << "step " << step;
    expectSameRows(*t, byContent(v.ids), *fresh, byContent(f.ids), fmt::format("step {}", step));
  }
}

// The width and line count of the text layout each built row's text holds; -1 for none.
std::map<int, std::pair<float, int>> textLayouts(Tester& t, const rowIDs& ids) {
  std::map<uint64_t, const detail::node*> byID;
  auto walk = [&](auto& self, const detail::node* n) -> void {
    byID[n->id] = n;
    for (const detail::node* ch = n->first; ch; ch = ch->next) self(self, ch);
  };
  walk(walk, t.runtime().c.root);
  std::map<int, std::pair<float, int>> out;
  for (auto [i, id] : ids) {
    auto it = byID.find(id.second);
    if (it == byID.end()) continue;
    const auto& tl = it->second->tl;
    out[i] = tl ? std::pair{tl->Params.Width, int(tl->Lines.size())} : std::pair{-1.0f, -1};
  }
  return out;
}

// Every row both testers built holds the same text layout in both.
void expectSameTexts(Tester& t, const rowIDs& a, Tester& fresh, const rowIDs& b,
                     const std::string& what) {
  auto texts = textLayouts(t, a), want = textLayouts(fresh, b);
  for (auto& [i, got] : texts) {
    if (want.contains(i)) {
      EXPECT_EQ(got, want[i]) << what << " row " << i;
    }
  }
}

// Rows that stay in view through a change of the list's width are unchanged by their inputs
// but not by their size: they are measured and laid out again at the new width, their heights
// replace the old ones, and each matches a fresh row; back at the old width they match again.
TEST(List, KeptRowsFollowAChangeOfWidth) {
  struct view {
    ListState s;
    float width = 300;
    rowIDs ids;
    void operator()(Context& c) {
      static const char* words[] = {"a label of several words that wraps", "short", "two words"};
      ids.clear();
      Box(c).Width(width).Height(100).Children([&] {
        List(c, &s, 1000, [&](int i) { paddedRow(c, ids, i, 2, words[i % 3]); }).Fill();
      });
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 100);
  t->Frame();
  for (float width : {120.0f, 300.0f, 80.0f}) {
    v.width = width;
    t->Frame();
    view f;
    f.width = width;
    auto fresh = NewTester([&](Context& c) { f(c); }, 300, 100);
    fresh->runtime().noLayoutCache = true;
    fresh->Frame();
    expectSameRows(*t, v.ids, *fresh, f.ids, fmt::format("width {}", width));
    expectSameTexts(*t, v.ids, *fresh, f.ids, fmt::format("width {}", width));
    const detail::listHeights& hs = v.s.core().heights;
    for (auto [i, id] : v.ids) {
      std::optional<Rect> r = boxOf(*t, id.first);
      ASSERT_TRUE(r);
      EXPECT_EQ(const_cast<detail::listHeights&>(hs).height(i), r->H) << "width " << width << " row " << i;
    }
  }
}

// A row that takes a shared layout keeps it in its records as a computed one would: scrolled on,
// it restores that layout. A change to what shapes a row (its text, padding, least or greatest
// height, its text's width or weight) is never met with a layout shared under the old inputs.
TEST(List, RowsTakingASharedLayoutKeepItAndMeetChanges) {
  struct view {
    ListState s;
    const char* word = "one";
    float pad = 2, minH = 0, maxH = 0, textW = 0;
    int weight = 400;
    rowIDs ids;
    void operator()(Context& c) {
      static const char* others[] = {"two words", "three"};
      ids.clear();
      // The weight passes down to the rows.
      Box(c).Width(300).Height(120).FontWeight(weight).Children([&] {
        List(c, &s, 10'000, [&](int i) {
          uint64_t text = 0;
          Element row = Box(c).Padding(pad + float(i % 2));
          if (minH > 0) row.MinHeight(minH);
          if (maxH > 0) row.MaxHeight(maxH);
          row.Children([&] {
            Element t = Text(c, i % 3 == 0 ? word : others[i % 3 - 1]);
            if (textW > 0) t.Width(textW);
            text = t.ID();
          });
          ids[i] = {row.ID(), text};
        }).Fill();
      });
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 120);
  t->Frame();
  auto same = [](view& f, const view& from) {
    f.word = from.word;
    f.pad = from.pad;
    f.minH = from.minH;
    f.maxH = from.maxH;
    f.textW = from.textW;
    f.weight = from.weight;
  };
  // Content repeats every 6 rows: the second jump takes the first one's layouts.
  jumpMatchesFresh(*t, v, 3000, laidOut::any, 300, 120, [&](view& f) { same(f, v); });
  jumpMatchesFresh(*t, v, 6000, laidOut::shared, 300, 120, [&](view& f) { same(f, v); });
  detail::state* ls = listOf(*t);
  ASSERT_NE(ls, nullptr);
  for (int step = 1; step <= 3; ++step) {
    uint64_t computed = t->runtime().computed;
    ls->scrollY += 9;
    t->Frame();
    EXPECT_LE(t->runtime().computed - computed, 6u) << "scroll " << step;
    view f;
    same(f, v);
    auto fresh = NewTester([&](Context& c) { f(c); }, 300, 120);
    fresh->runtime().noLayoutCache = true;
    fresh->Frame();
    f.s.ScrollTo(v.ids.begin()->first + 2, AlignStart);
    fresh->Frame();
    expectSameRows(*t, v.ids, *fresh, f.ids, fmt::format("scroll {}", step));
    // The texts restored hold the text layout a computed row would.
    expectSameTexts(*t, v.ids, *fresh, f.ids, fmt::format("scroll {}", step));
  }
  struct change {
    const char* what;
    void (*apply)(view&);
  };
  const change changes[] = {
      {"text", [](view& x) { x.word = "uno"; }},
      {"padding", [](view& x) { x.pad = 5; }},
      {"least height", [](view& x) { x.minH = 40; }},
      {"greatest height", [](view& x) { x.maxH = 12; }},
      {"text width", [](view& x) { x.textW = 30; }},
      {"weight", [](view& x) { x.weight = 700; }},
  };
  int row = 600;
  for (const change& ch : changes) {
    ch.apply(v);
    row += 600;
    jumpMatchesFresh(*t, v, row, laidOut::fresh, 300, 120, [&](view& f) { same(f, v); });
    row += 600;
    jumpMatchesFresh(*t, v, row, laidOut::shared, 300, 120, [&](view& f) { same(f, v); });
  }
}


// The glyphs kept by layout: as many layouts as a set has ways, all meeting in one set, are
// all kept; one more replaces the one asked for least recently.
TEST(List, KeptGlyphsOfLayoutsThatMeetInOneSetAreAllKept) {
  auto shapes = std::make_unique<detail::rowShapes>();
  std::vector<std::shared_ptr<const text::Layout>> made, meet;
  while (meet.size() < detail::rowShapes::glyphWays + 1) {
    auto l = std::make_shared<const text::Layout>();
    made.push_back(l);
    using detail::rowShapes;
    if (meet.empty() || rowShapes::glyphSet(l.get()) == rowShapes::glyphSet(meet[0].get())) {
      meet.push_back(l);
    }
  }
  auto keep = [&](size_t i) {
    detail::keptGlyphs& g = shapes->glyphsOf(meet[i].get());
    g.layout = meet[i];
    g.x = float(i);
  };
  auto kept = [&](size_t i) {
    detail::keptGlyphs& g = shapes->glyphsOf(meet[i].get());
    return g.layout == meet[i] && g.x == float(i);
  };
  for (size_t i = 0; i < detail::rowShapes::glyphWays; ++i) keep(i);
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < detail::rowShapes::glyphWays; ++i) EXPECT_TRUE(kept(i)) << i;
  }
  keep(detail::rowShapes::glyphWays);  // replaces the first, asked for least recently
  EXPECT_FALSE(kept(0));
  EXPECT_TRUE(kept(detail::rowShapes::glyphWays));
}

// The glyphs of the last frame's scene: place, size and colour.
std::vector<std::array<float, 5>> glyphs(const Tester& t) {
  std::vector<std::array<float, 5>> out;
  for (const scene::Glyph& g : t.Scene().Glyphs) {
    out.push_back({g.X, g.Y, g.W, g.H, float(g.Color.R * 1000 + g.Color.A)});
  }
  return out;
}

// New rows that take a shared layout also take the glyphs painted for it, only where those
// fall where theirs would: the same text at another x or in another colour paints its own.
TEST(List, RowsOfTheSameContentPaintAsFreshOnes) {
  struct view {
    ListState s;
    Color color{20, 30, 40, 255};
    void operator()(Context& c) {
      static const char* words[] = {"one", "two words", "Wq", "x"};
      List(c, &s, 10'000, [&](int i) {
        Box(c).PaddingStart(float(i / 4 % 3) * 5.5f).Children([&] {
          Text(c, words[i % 4]).TextColor(color).Width(120);
        });
      }).Fill();
    }
  };
  view v;
  auto t = NewTester([&](Context& c) { v(c); }, 300, 200);
  t->Frame();
  struct step {
    int row;
    Color color;
  };
  const step steps[] = {{1200, {20, 30, 40, 255}}, {36, {20, 30, 40, 255}},
                        {4802, {20, 30, 40, 255}}, {5003, {90, 30, 40, 255}},
                        {61, {90, 30, 40, 128}},   {7000, {20, 30, 40, 255}}};
  for (const step& st : steps) {
    v.color = st.color;
    v.s.ScrollTo(st.row, AlignStart);
    t->Frame();
    view f;
    f.color = st.color;
    auto fresh = NewTester([&](Context& c) { f(c); }, 300, 200);
    fresh->runtime().noLayoutCache = true;
    fresh->Frame();
    f.s.ScrollTo(st.row, AlignStart);
    fresh->Frame();
    auto a = glyphs(*t), b = glyphs(*fresh);
    EXPECT_GT(a.size(), 10u);
    EXPECT_EQ(a, b) << "jump to " << st.row;
  }
}

// A text built right in a list row takes no state until something asks for one, and draws as
// the same text with a state does.
TEST(List, RowTextsWithoutStatesDrawAsTextsWithThem) {
  struct view {
    ListState s;
    bool asked = false;  // each text is asked whether it is hovered, which gives it a state
    Color color{20, 30, 40, 255};
    std::vector<uint64_t> texts;
    void operator()(Context& c) {
      static const char* words[] = {"one", "two words", "Wq", "x"};
      texts.clear();
      List(c, &s, 10'000, [&](int i) {
        Element t = Text(c, words[i % 4]).TextColor(color).Height(float(16 + i % 3 * 7));
        texts.push_back(t.ID());
        if (asked) t.Hovered();
      }).Fill();
    }
  };
  view bare, asked;
  asked.asked = true;
  auto a = NewTester([&](Context& c) { bare(c); }, 300, 200);
  auto b = NewTester([&](Context& c) { asked(c); }, 300, 200);
  const std::pair<int, Color> steps[] = {{1200, {20, 30, 40, 255}}, {1201, {20, 30, 40, 255}},
                                         {36, {90, 30, 40, 128}}, {7000, {20, 30, 40, 255}}};
  for (auto [row, color] : steps) {
    for (view* v : {&bare, &asked}) {
      v->color = color;
      v->s.ScrollTo(row, AlignStart);
    }
    a->Frame();
    b->Frame();
    EXPECT_GT(glyphs(*a).size(), 10u);
    EXPECT_EQ(glyphs(*a), glyphs(*b)) << "jump to " << row;
    ASSERT_FALSE(bare.texts.empty());
    for (uint64_t id : bare.texts) EXPECT_EQ(a->runtime().existing(id), nullptr);
    for (uint64_t id : asked.texts) EXPECT_NE(b->runtime().existing(id), nullptr);
  }
}

// What a view asks of a text in a list row works as on any text: it takes a state when asked.
TEST(List, RowTextsTakeAStateWhenAsked) {
  using K = platform::SurfaceEventKind;
  using testing::pointer;
  ListState s;
  bool clicked = false;
  std::vector<SelectedText> selected;
  auto t = coreNewTester(
      [&](Context& c) {
        Element page = Column(c).Selectable().Fill();
        page.Children([&] {
          List(c, &s, 100, [&](int i) {
            Element text = Text(c, fmt::format("row {}", i)).Height(20);
            if (i == 1) clicked = clicked || text.Clicked();
            if (i == 2) text.Tooltip("the third");
          }).Fill();
        });
        selected = page.SelectedTexts();
      },
      200, 100, {.Text = &testing::fakeText()});
  t->Frame();
  // Row 1 asked for its clicks: it has its state and its own hits now.
  t->Send(pointer(K::PointerMove, 10, 30));
  t->Send(pointer(K::PointerDown, 10, 30));
  t->Send(pointer(K::PointerUp, 10, 30));
  t->Frame();
  EXPECT_TRUE(clicked);
  // Row 2's tooltip shows after the rest.
  t->Send(pointer(K::PointerMove, 10, 50));
  t->Advance(700ms);
  std::string tip;
  for (detail::node* n = t->runtime().c.overlay ? t->runtime().c.overlay->first : nullptr; n;
       n = n->next) {
    if (n->role == RoleTooltip && n->first) tip = n->first->text;
  }
  EXPECT_EQ(tip, "the third");
  // In a selectable page the rows' texts select: a drag from row 0 into row 3.
  t->Send(pointer(K::PointerMove, 1, 10));
  t->Send(pointer(K::PointerDown, 1, 10));
  t->Send(pointer(K::PointerMove, 30, 70));
  t->Send(pointer(K::PointerUp, 30, 70));
  t->Frame();
  ASSERT_GE(selected.size(), 3u);
  EXPECT_EQ(selected.front().Text, "row 0");
}

// Every frame builds the two rows on each side of the visible ones, and no others unless the
// view glides, whichever way the view got there: a jump with each alignment, a precise wheel,
// a gliding wheel, an offset set between frames, rows of one height or of many, taller or
// shorter than the list's first estimate.
TEST(List, EveryFrameBuildsTheOverscanOnBothSides) {
  const std::vector<std::pair<std::string, std::function<float(int)>>> heights = {
      {"even", [](int) { return 20.0f; }},
      {"small", [](int) { return 5.0f; }},
      {"varied", [](int i) { return 10.0f + float(i % 7) * 6; }},
      {"tall and short", [](int i) { return i % 5 == 0 ? 55.0f : 12.0f; }},
  };
  enum Move { Jump, Precise, Glide, Drag };
  for (const auto& [name, rowHeight] : heights) {
    for (Move move : {Jump, Precise, Glide, Drag}) {
      Fixture f(200);
      f.rowHeight = rowHeight;
      f.frame();
      auto check = [&](int step) {
        auto [a, z] = f.s.Visible();
        std::string at = fmt::format("{}, move {}, step {}, rows {}..{}", name, int(move), step,
                                     a, z);
        for (int j = 1; j <= 2; ++j) {
          if (z + j < f.n) {
            EXPECT_TRUE(f.built.contains(z + j)) << at << ": " << z + j;
          }
          if (a - j >= 0) {
            EXPECT_TRUE(f.built.contains(a - j)) << at << ": " << a - j;
          }
        }
        // A glide moves the view while the frame lays it out, and may build a row more.
        if (move == Glide) return;
        for (const auto& [i, id] : f.built) {
          EXPECT_TRUE(i >= a - 2 && i <= z + 2) << at << ": built " << i;
        }
      };
      check(-1);
      for (int step = 0; step < 40; ++step) {
        if (move == Jump) {
          f.s.ScrollTo((step * 37) % 190, Align(step % 3));
          f.frame();
          check(step);
          continue;
        }
        if (move == Drag) {
          // The scroll offset set between frames, as a scroll bar's thumb sets it.
          detail::state* st = f.list();
          st->scrollY = std::max(0.0f, st->scrollY + (step < 20 ? 37.0f : -29.0f));
          f.frame();
          check(step);
          continue;
        }
        platform::SurfaceEvent ev;
        ev.Kind = platform::SurfaceEventKind::Scroll;
        ev.X = 50;
        ev.Y = 50;
        ev.Precise = move == Precise;
        ev.DY = move == Precise ? float((step % 5) * 17 - 20) : float((step % 5) * 2 - 3);
        f.t->Send(ev);
        for (int k = 0; k < (move == Glide ? 12 : 1); ++k) {
          f.t->Advance(16ms);
          f.t->Frame();
          check(step);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexo::ui

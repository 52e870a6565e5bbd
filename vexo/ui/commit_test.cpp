/*
 * Builds small element trees in a 400 x 300 tester, runs frames and checks what commit leaves
 * behind: focus order, hit list, boxes, cursor, flags and transforms. The build closures register
 * elements under short names, and committed translates engine ids back into those names for the
 * expectations. Tests that need a change between builds capture a variable by reference, alter it,
 * invalidate the host and then call Frame again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/api.h"
#include "vexo/ui/internal.h"
#include "vexo/ui/quiet_client_test.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Elements a case names, by name.
using Names = std::map<std::string, uint64_t>;
using Build = std::function<void(Context&, std::function<Element(const char*, Element)>)>;

struct committed {
  std::unique_ptr<Tester> t;
  Names ids;
  // Searches the map by value; an id that no case registered becomes "?".
  std::string name(uint64_t id) const {
    for (const auto& [k, v] : ids) {
      if (v == id) return k;
    }
    return "?";
  }
  std::vector<std::string> focusOrder() {
    std::vector<std::string> r;
    for (uint64_t id : t->runtime().focusOrder) r.push_back(name(id));
    return r;
  }
  // Unlike focusOrder, this drops entries without a name, as well as handles the pool does not
  // resolve, so a case need not list elements it did not name itself.
  std::vector<std::string> hits() {
    std::vector<std::string> r;
    engine& e = t->runtime();
    for (const auto& h : e.hits) {
      if (const state* st = e.pool.get(h.st); st && ids.size() && name(st->id) != "?") {
        r.push_back(name(st->id));
      }
    }
    return r;
  }
  state* st(const char* n) { return t->runtime().existing(ids.at(n)); }
};

// before runs between two frames: by then the first commit has given the elements their ids and
// states, and the second commit reacts to what before changed. Without it a single frame is
// enough.
committed run(const Build& build, std::function<void(engine&, Names&)> before = nullptr) {
  committed c;
  c.t = NewTester(
      [&c, build](Context& ctx) {
        build(ctx, [&c](const char* n, Element e) {
          c.ids[n] = e.ID();
          return e;
        });
      },
      400, 300);
  c.t->Frame();
  if (before) {
    before(c.t->runtime(), c.ids);
    c.t->Host().invalidate();
    c.t->Frame();
  }
  return c;
}

Element focusable(Context& c) { return Box(c).Size(10, 10).Focusable(); }

TEST(Commit, FocusOrderAndHits) {
  struct Case {
    const char* name;
    Build build;
    std::vector<std::string> order, hits;
  };
  const Case cases[] = {
      {"tree order; pass-through elements take no hit",
       [](Context& c, auto name) {
         name("a", focusable(c));
         name("p", Box(c).Size(10, 10).PassThrough());
         name("b", focusable(c));
       },
       {"a", "b"},
       {"a", "b"}},
      {"a disabled container takes its focusable descendants out of the order",
       [](Context& c, auto name) {
         // Only the focus order loses x: d and x both still take hits, since disabling does not
         // remove an element from the hit list.
         name("d", Box(c).Disabled(true)).Children([&] { name("x", focusable(c)); });
         name("y", focusable(c));
       },
       {"y"},
       {"d", "x", "y"}},
      {"hidden, invisible and inert elements: no hit, no focus",
       [](Context& c, auto name) {
         name("h", focusable(c).Hidden(true));
         name("i", focusable(c).Invisible()).Children([&] { name("ic", focusable(c)); });
         name("v", focusable(c));
       },
       {"v"},
       {"v"}},
      {"input-ignoring elements pass it to their subtree",
       [](Context& c, auto name) {
         name("g", Box(c).IgnoreInput()).Children([&] { name("gc", focusable(c)); });
         name("v", focusable(c));
       },
       {"v"},
       {"v"}},
      {"out-of-flow children are committed after the in-flow ones",
       [](Context& c, auto name) {
         name("r", Box(c)).Children([&] {
           name("abs", focusable(c).Absolute());
           name("flow", focusable(c));
         });
       },
       {"flow", "abs"},
       {"r", "flow", "abs"}},
      {"a popover's focusable elements follow their anchor",
       [](Context& c, auto name) {
         Element anchor = name("anchor", focusable(c));
         name("after", focusable(c));
         Overlay(c, [&] {
           Element pop = name("pop", Box(c).Absolute());
           // This link moves p1 and p2 forward in the focus order to right behind their anchor,
           // although the overlay is built last. The hit list ignores it and keeps the popover at
           // the end.
           pop.lookup()->popover = anchor.lookup();
           pop.Children([&] {
             name("p1", focusable(c));
             name("p2", focusable(c));
           });
         });
       },
       {"anchor", "p1", "p2", "after"},
       {"anchor", "after", "pop", "p1", "p2"}},
  };
  for (const Case& k : cases) {
    committed r = run(k.build);
    EXPECT_EQ(r.focusOrder(), k.order) << k.name;
    EXPECT_EQ(r.hits(), k.hits) << k.name;
  }
}

TEST(Commit, DisablingAndFocusFollowTheTree) {
  // A disabled container disables its descendants' states.
  committed r = run([](Context& c, auto name) {
    name("d", Box(c).Disabled(true)).Children([&] { name("x", Box(c)); });
  });
  EXPECT_TRUE(r.st("x")->flags & flagDisabled);

  // Focus on an element that becomes invisible is dropped at commit.
  bool hide = false;
  // hide is captured by reference, so setting it in before changes the second build, when f
  // already has the focus.
  committed f = run([&hide](Context& c, auto name) { name("f", focusable(c)).Hidden(hide); },
                    [&hide](engine& e, Names& ids) {
                      e.focused = ids.at("f");
                      hide = true;
                    });
  EXPECT_EQ(f.t->runtime().focused, 0u);
  EXPECT_EQ(f.st("f")->vw, 0);

  // With a modal open, focus outside it moves to the modal's first focusable element; a
  // modal without one leaves focus alone.
  for (bool withField : {true, false}) {
    committed m = run(
        [withField](Context& c, auto name) {
          name("out", focusable(c));
          Overlay(c, [&] {
            name("modal", Box(c).Absolute().Modal()).Children([&] {
              if (withField) name("in", focusable(c));
            });
          });
        },
        [](engine& e, Names& ids) { e.focused = ids.at("out"); });
    engine& e = m.t->runtime();
    EXPECT_EQ(e.modal, m.ids.at("modal"));
    EXPECT_EQ(m.name(e.focused), withField ? "in" : "out");
    EXPECT_EQ(m.st("out")->scope, 0u);
  }
}

TEST(Commit, VisibleAndContentBoxes) {
  committed r = run([](Context& c, auto name) {
    name("clip", Box(c).Absolute().Left(10).Top(10).Size(100, 50).Clip()).Children([&] {
      name("in", Box(c).Absolute().Left(80).Top(0).Size(40, 20).Padding(2, 3));
    });
  });
  // in starts at x = 10 + 80 = 90 and would reach 130, but clip ends at 10 + 100 = 110, which
  // leaves 20 of its 40 visible.
  state* in = r.st("in");
  // Cut to the clipping parent's box.
  EXPECT_EQ((Rect{in->vx, in->vy, in->vw, in->vh}), (Rect{90, 10, 20, 20}));
  // The content box is not cut; only the padding comes off: 3 on the left and right (40 - 6 = 34),
  // 2 above and below (20 - 4 = 16).
  EXPECT_EQ((Rect{in->cx, in->cy, in->cw, in->ch}), (Rect{93, 12, 34, 16}));
  EXPECT_TRUE(r.st("clip")->clips);
  EXPECT_FALSE(in->clips);
}

TEST(Commit, MaximizeButtonAndCursor) {
  int which = 0;
  committed r = run([&which](Context& c, auto name) {
    name("hidden", Box(c).Size(10, 10).Hidden(true).MaximizeButton());
    name("first", Box(c).Size(20, 10).MaximizeButton());
    name("second", Box(c).Size(30, 10).MaximizeButton());
    if (which == 1) name("arrow", Box(c).Size(50, 50).Cursor(3));
    if (which == 2) {
      name("target", Box(c).Size(50, 50).Cursor(4)).Children([&] {
        name("button", Box(c).Size(20, 20)).lookup()->flags |= flagClicks;
      });
    }
  });
  Headless& h = r.t->Host();
  // The hidden box takes no space and is passed over, so first sits at the origin; of the two
  // visible candidates the earlier one counts.
  EXPECT_EQ(h.maxButton, (Rect{0, 0, 20, 10}));
  EXPECT_EQ(h.cursor, 0);

  // The cursor is sent when it changes, and only then.
  struct Case {
    int which;
    Point at;
    platform::Cursor want;
  };
  // first and second fill y 0 to 20, so the extra box covers x 0 to 50 and y 20 to 70. In build 2
  // the point 5, 25 lies on button, which takes clicks and so does not show target's cursor 4; the
  // point 40, 50 is beside button and gets it.
  const Case cases[] = {{1, {5, 25}, 3}, {1, {200, 200}, 0}, {2, {5, 25}, 0}, {2, {40, 50}, 4}};
  for (const Case& k : cases) {
    which = k.which;
    // No case wants 99, so finding it afterwards means the host was sent nothing.
    h.cursor = 99;
    platform::SurfaceEvent move;
    move.Kind = platform::SurfaceEventKind::PointerMove;
    move.X = k.at.X;
    move.Y = k.at.Y;
    r.t->Send(move);
    r.t->Host().invalidate();
    r.t->Frame();
    EXPECT_EQ(r.t->runtime().cursor, k.want) << k.which << " " << k.at.X;
    // For 0 the host is not compared: in the third case the cursor is already 0 from the second,
    // so no send is due and 99 may stand.
    if (k.want != 0) {
      EXPECT_EQ(h.cursor, k.want);
    }
  }
  // No change since the last frame: nothing is sent.
  h.cursor = 99;
  r.t->Host().invalidate();
  r.t->Frame();
  EXPECT_EQ(h.cursor, 99);
}

// Commit skips the copies of groups an element leaves unset; a state must still show exactly
// what the latest build set, as the groups come and go on the same element.
TEST(Commit, StateFollowsGroupsThatComeAndGo) {
  struct Step {
    bool tip, client, turned;
  };
  // Each group goes on, off, on and off again, and between the third and fourth steps all three
  // flip at once, so a value left over from an earlier build would show.
  const Step steps[] = {{true, true, true}, {false, false, false}, {true, false, true},
                        {false, true, false}, {false, false, false}};
  auto client = std::make_shared<quietClient>();
  Step now = steps[0];
  committed r = run([&](Context& c, auto name) {
    Element outer = name("outer", Box(c).Absolute().Left(10).Top(20).Size(100, 100));
    if (now.turned) outer.Rotate(90);
    outer.Children([&] {
      Element in = name("in", Box(c).Size(40, 20));
      if (now.tip) in.Tooltip("hint");
      if (now.client) in.HandleTextInput(client);
    });
  });
  engine& e = r.t->runtime();
  for (const Step& k : steps) {
    now = k;
    r.t->Host().invalidate();
    r.t->Frame();
    SCOPED_TRACE(::testing::Message() << k.tip << k.client << k.turned);
    state* in = r.st("in");
    EXPECT_EQ(in->tip, k.tip ? "hint" : "");
    EXPECT_EQ(in->textClient, k.client ? client : nullptr);
    EXPECT_EQ(bool(in->textAdapter), k.client);
    // The child without a transform of its own takes its parent's world, turned or not.
    EXPECT_EQ(in->world, r.st("outer")->world);
    // Only outer's rotation can set a transform here, so in must gain and lose it together with
    // outer.
    EXPECT_EQ(in->world.Set, k.turned);
    const node* n = e.c.root->first;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->first->world, n->world);
  }
}

}  // namespace
}  // namespace vexo::ui

/*
 * Builds small element trees in a headless tester, runs frames over them and checks what commit
 * leaves behind: element states, hit list, focus order, cursor and scene. The first cases go
 * through run(), which draws a view and records the elements it names, so that expectations can be
 * written with names instead of ids. The later ones drive two testers over the same view through
 * commitBoth(), one with its shortcuts on and one with them switched off, and require equal
 * results. Views capture their settings by reference, so a test changes a variable, invalidates
 * the host and calls Frame() to see the change committed.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vexo/internal/platform/textinput.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/drag_drop_record.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/quiet_client_test.h"
#include "vexo/ui/list.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Elements a case names, by name.
using Names = std::map<std::string, uint64_t>;
using Build = std::function<void(Context&, std::function<Element(const char*, Element)>)>;

// Owns the tester and the ids its build named. The engine reports elements by id or by state, and
// the methods here turn those into the names a case uses.
struct committed {
  std::unique_ptr<Tester> t;
  Names ids;
  // Searches the map by value, since ids are keyed by name. An element the build never named comes
  // back as "?", which shows up in a failed focus order and makes hits() leave the element out.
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
  std::vector<std::string> hits() {
    std::vector<std::string> r;
    engine& e = t->runtime();
    for (const auto& h : e.hits) {
      // A hit holds a handle, resolved through the engine's pool; one that no longer resolves is
      // skipped. Unnamed elements are skipped too, so the expected lists need not mention
      // containers the case did not name.
      if (const state* st = e.pool.get(h.st); st && ids.size() && name(st->id) != "?") {
        r.push_back(name(st->id));
      }
    }
    return r;
  }
  // Throws for a name that no build has registered, so a misspelt name in a test fails here and
  // does not pass as a missing state.
  state* st(const char* n) { return t->runtime().existing(ids.at(n)); }
};

// Draws one frame of the build. With a hook, it then lets the hook change the engine or the
// variables the build reads, and draws a second frame, so the result describes the commit after
// that change. The hook runs after the first frame because the ids it needs are filled in by that
// build.
committed run(const Build& build, std::function<void(engine&, Names&)> before = nullptr) {
  committed c;
  c.t = NewTester(
      [&c, build](Context& ctx) {
        build(ctx, [&c](const char* n, Element e) {
          // Rewritten by each build, so a name refers to the element of the latest one. A name
          // that a later build leaves out keeps its former id.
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
  // Both lists are compared whole and in order: a missing, extra or misplaced element fails the
  // case. The hit list runs in commit order, so a container stands before its children.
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
         // Being disabled affects focus but not hits: x drops out of the focus order, yet both d
         // and x stay in the hit list.
         name("d", Box(c).Disabled(true)).Children([&] { name("x", focusable(c)); });
         name("y", focusable(c));
       },
       {"y"},
       {"d", "x", "y"}},
      {"hidden, invisible and inert elements: no hit, no focus",
       [](Context& c, auto name) {
         name("h", focusable(c).Hidden(true));
         // ic is focusable and has nothing set on itself; it must vanish from both lists because
         // its parent is invisible.
         name("i", focusable(c).Invisible()).Children([&] { name("ic", focusable(c)); });
         name("v", focusable(c));
       },
       {"v"},
       {"v"}},
      {"input-ignoring elements pass it to their subtree",
       [](Context& c, auto name) {
         // Neither g nor gc appears in the hits, and gc loses its place in the focus order,
         // although the setting is made on g alone.
         name("g", Box(c).IgnoreInput()).Children([&] { name("gc", focusable(c)); });
         name("v", focusable(c));
       },
       {"v"},
       {"v"}},
      {"out-of-flow children are committed after the in-flow ones",
       [](Context& c, auto name) {
         name("r", Box(c)).Children([&] {
           // Declared first but expected second, which tells commit order apart from declaration
           // order.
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
           // Ties the popover to its anchor by writing the anchor's state into the behaviour group
           // directly. The focus order then puts p1 and p2 between anchor and after, while the
           // hits keep tree order with the overlay's elements last.
           pop.lookup()->behave.edit().popover = anchor.lookup();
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
  // x sets nothing itself, so the flag can only have come down from d.
  EXPECT_TRUE(r.st("x")->flags & flagDisabled);

  // Focus on an element that becomes invisible is dropped at commit.
  bool hide = false;
  committed f = run([&hide](Context& c, auto name) { name("f", focusable(c)).Hidden(hide); },
                    [&hide](engine& e, Names& ids) {
                      // Focus is set by hand between the two frames and the element hidden at the
                      // same time, so the second commit meets a focused element that can no longer
                      // be seen.
                      e.focused = ids.at("f");
                      hide = true;
                    });
  // An id of 0 stands for no focus. The visible width is checked as well, as the hidden element
  // must not keep the box of the first frame.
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
    // Focus was put on "out" after the first frame, so what is read here is the decision of the
    // second commit, made with the modal already open.
    engine& e = m.t->runtime();
    EXPECT_EQ(e.modal, m.ids.at("modal"));
    EXPECT_EQ(m.name(e.focused), withField ? "in" : "out");
    // An element outside the modal belongs to no scope, which reads as 0.
    EXPECT_EQ(m.st("out")->scope, 0u);
  }
}

TEST(Commit, VisibleAndContentBoxes) {
  committed r = run([](Context& c, auto name) {
    name("clip", Box(c).Absolute().Left(10).Top(10).Size(100, 50).Clip()).Children([&] {
      // The parent starts at 10,10 and is 100 wide, so it ends at x 110. This child starts at 10 +
      // 80 = 90 and would reach 130, leaving 20 of its 40 units visible; its height of 20 fits.
      name("in", Box(c).Absolute().Left(80).Top(0).Size(40, 20).Padding(2, 3));
    });
  });
  state* in = r.st("in");
  // Cut to the clipping parent's box.
  EXPECT_EQ((Rect{in->vx, in->vy, in->vw, in->vh}), (Rect{90, 10, 20, 20}));
  // The content box is the full box less padding, 2 above and below and 3 at the sides: 90 + 3, 10
  // + 2, 40 - 6, 20 - 4. Unlike the visible box it is not cut by the clip, so its width is 34
  // although 20 units show.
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
        // Makes the button clickable by its flag, without a handler. It sets no cursor of its own,
        // so the cases below can tell whether a clickable child takes the cursor of the element
        // around it.
        name("button", Box(c).Size(20, 20)).lookup()->flags |= flagClicks;
      });
    }
  });
  Headless& h = r.t->Host();
  // The hidden button is passed over and takes no room, so the first visible one lies at the
  // origin. Of the two visible buttons the earlier one is reported.
  EXPECT_EQ(h.maxButton, (Rect{0, 0, 20, 10}));
  EXPECT_EQ(h.cursor, 0);

  // The cursor is sent when it changes, and only then.
  struct Case {
    int which;
    Point at;
    platform::Cursor want;
  };
  // The two visible buttons fill y 0 to 20, so the box under test starts at y 20. With which at 2,
  // the point 5,25 is inside the 20 by 20 button and gives 0, not the 4 of its parent; 40,50 is
  // past the button but still in the target and gives 4. The point 200,200 hits neither.
  const Case cases[] = {{1, {5, 25}, 3}, {1, {200, 200}, 0}, {2, {5, 25}, 0}, {2, {40, 50}, 4}};
  for (const Case& k : cases) {
    which = k.which;
    // A value no case expects: if it is still there after the frame, the engine sent nothing.
    h.cursor = 99;
    platform::SurfaceEvent move;
    move.Kind = platform::SurfaceEventKind::PointerMove;
    move.X = k.at.X;
    move.Y = k.at.Y;
    r.t->Send(move);
    r.t->Host().invalidate();
    r.t->Frame();
    EXPECT_EQ(r.t->runtime().cursor, k.want) << k.which << " " << k.at.X;
    // The host is checked for nonzero cursors alone. In the third case the cursor was already 0
    // after the second, so nothing is sent and the host still holds 99.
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
  // The order matters, as one engine runs through all the steps: everything set, everything
  // cleared, then partial mixes and nothing again. A value left over from an earlier step would
  // show in a later one.
  const Step steps[] = {{true, true, true}, {false, false, false}, {true, false, true},
                        {false, true, false}, {false, false, false}};
  auto client = std::make_shared<quietClient>();
  struct page final : surface::WebView {
    std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn&) override { return nullptr; }
  };
  auto web = std::make_shared<page>();
  Step now = steps[0];
  committed r = run([&](Context& c, auto name) {
    Element outer = name("outer", Box(c).Absolute().Left(10).Top(20).Size(100, 100));
    if (now.turned) outer.Rotate(90);
    outer.Children([&] {
      // Built in each step, whatever is switched on, so that the same state lives through them all
      // and has the chance to keep something stale.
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
    // The adapter must come and go with the client, not outlive it.
    EXPECT_EQ(bool(in->textAdapter), k.client);
    // The child without a transform of its own takes its parent's world, turned or not.
    EXPECT_EQ(in->world, r.st("outer")->world);
    EXPECT_EQ(in->world.Set, k.turned);
    // The node tree of the pass is checked beside the states: the root's first child is outer, and
    // in is the first child of that. A transform copied to the state but not to the node would
    // fail here.
    const node* n = e.c.root->first;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->first->world, n->world);
  }
}


// What a state took from its last commit, and the scene's geometry, for comparing two engines.
std::string committedState(const state& s) {
  // Floats are written in short form, with six significant digits, so the comparison forgives
  // differences below that and a failure prints two lines that can be read side by side. The web
  // view and the copy handler are recorded just as present or absent.
  auto f = [](float v) { return fmt::format("{:g}", v); };
  const scene::Affine& w = s.world;
  return fmt::format(
      "world {} {} {} {} {} {} {} {} {} clip {} {} {} {} {} box {} {} {} {} vis {} {} {} {} "
      "content {} {} {} {} parent {} flags {:x} rtl {} anchor {} ignore {} cursor {} tip '{}' "
      "role {} checked {} caret {} {} {} {} text {} {} scope {} page {} bars {} web {} copy {}",
      w.Set, f(w.A), f(w.B), f(w.C), f(w.D), f(w.X), f(w.Y), f(w.G), f(w.H), s.clips,
      f(s.clipRect.X), f(s.clipRect.Y), f(s.clipRect.W), f(s.clipRect.H), f(s.x), f(s.y), f(s.w),
      f(s.h), f(s.vx), f(s.vy), f(s.vw), f(s.vh), f(s.cx), f(s.cy), f(s.cw), f(s.ch), s.parent,
      s.flags, s.rtl, s.anchor, s.ignoreInput, s.cursor, s.tip, s.role, s.checked, f(s.caret.X),
      f(s.caret.Y), f(s.caret.W), f(s.caret.H), s.takesText, s.noIME, s.scope, s.page,
      s.hideScrollbars, s.webView != nullptr, bool(s.dragDrop->copyData));
}

// A short, readable digest of the scene for failure messages: kind, box and range of the ops,
// position of the glyphs. Colours and other fields are left to sameScene().
std::string sceneOps(const Tester& t) {
  std::string out;
  for (const scene::Op& op : t.Scene().Ops) {
    out += fmt::format("{} {:g} {:g} {:g} {:g} {} {};", int(op.Kind), op.Rect.X, op.Rect.Y,
                       op.Rect.W, op.Rect.H, op.Start, op.End);
  }
  for (const scene::Glyph& g : t.Scene().Glyphs) out += fmt::format("g {:g} {:g};", g.X, g.Y);
  return out;
}

// Every field of every op and glyph.
void sameScene(const scene::Scene& a, const scene::Scene& b) {
  // A fatal check, because the loop indexes both lists by the size of the first. It leaves this
  // function alone; the calling test goes on.
  ASSERT_EQ(a.Ops.size(), b.Ops.size());
  for (size_t i = 0; i < a.Ops.size(); ++i) EXPECT_TRUE(a.Ops[i] == b.Ops[i]) << "op " << i;
  ASSERT_EQ(a.Glyphs.size(), b.Glyphs.size());
  for (size_t i = 0; i < a.Glyphs.size(); ++i) {
    EXPECT_TRUE(a.Glyphs[i] == b.Glyphs[i]) << "glyph " << i;
  }
}

// Every node of the pass in tree order: where it lies, what it inherited, its ink.
std::string nodeGeometry(const node* n) {
  std::string out;
  auto f = [](float v) { return fmt::format("{:g}", v); };
  const scene::Affine& w = n->world;
  out += fmt::format(
      "{:x} box {} {} {} {} content {} {} world {} {} {} {} {} ink {} {} {} {} {} cull {} "
      "plain {} font {} colour {} {} {} {} text {};",
      n->id, f(n->x), f(n->y), f(n->w), f(n->h), n->contentW, n->contentH, w.Set, f(w.A),
      f(w.D), f(w.X), f(w.Y), n->inkSet, f(n->ink[0]), f(n->ink[1]), f(n->ink[2]),
      f(n->ink[3]), n->noCull, n->plainDraw, f(n->fontSize), n->textColor.R, n->textColor.G,
      n->textColor.B, n->textColor.A, n->tl != nullptr);
  // Children follow their parent, siblings in list order, so two trees of different shape give
  // different strings even where the single nodes match.
  for (const node* ch = n->first; ch; ch = ch->next) out += nodeGeometry(ch);
  return out;
}

// One frame of each engine, the second laying out everything afresh, forgetting first what
// its states' last commit found and painting every element on its own, and their agreement on
// every node, every state, the hit list, the focus order and the scene.
void commitBoth(Tester& kept, Tester& full) {
  kept.Host().invalidate();
  kept.Frame();
  // Set before each frame and on the second engine alone: no reuse of layout, no painting in
  // blocks, no shortened commit. The first engine keeps its defaults, so a difference found below
  // comes from one of these shortcuts.
  full.runtime().noLayoutCache = true;
  full.runtime().painter.blocks = false;
  full.runtime().leanCommit = false;
  full.Host().invalidate();
  full.Frame();
  engine &a = kept.runtime(), &b = full.runtime();
  EXPECT_EQ(nodeGeometry(a.c.root), nodeGeometry(b.c.root));
  // States are matched by id, which works because both testers build the same view with the same
  // keys. A missing state ends the comparison for this frame, as there would be nothing to read
  // from.
  for (auto& [id, st] : a.states) {
    const state* other = b.existing(id);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(committedState(*st), committedState(*other));
  }
  // Each handle is resolved in its own engine's pool and written as an element id, which can be
  // compared across engines where the handle itself need not match.
  auto hits = [](engine& e) {
    std::string out;
    for (const auto& h : e.hits) {
      out += fmt::format("{} {:g} {:g} {:g} {:g} {:x};", e.pool.get(h.st)->id, h.r.X, h.r.Y,
                         h.r.W, h.r.H, h.flags);
    }
    return out;
  };
  EXPECT_EQ(hits(a), hits(b));
  EXPECT_EQ(a.focusOrder, b.focusOrder);
  EXPECT_EQ(a.focused, b.focused);
  // The digest comes first for its readable difference; sameScene() then compares the ops and
  // glyphs in full.
  EXPECT_EQ(sceneOps(kept), sceneOps(full));
  sameScene(kept.Scene(), full.Scene());
}

// Two engines build the same view through the same edits; one forgets before every frame what
// its states' last commit found, so that it commits every element in full. The other commits
// the elements it finds unchanged by what moved only: both must agree on every state, the hit
// list, the focus order and the scene.
TEST(Commit, UnchangedElementsCommitAsFullOnes) {
  // The defaults describe the plain view, so assigning {} takes back whatever an edit did.
  struct knobs {
    float top = 0, clipH = 0, turn = 0, ancestorPad = 0;
    bool disabled = false, ignore = false, invisible = false, hidden = false, modal = false;
    bool focusable = false, clicks = false, tooltip = false, passThrough = false;
    bool selectable = false, group = false, checked = false;
    platform::Cursor cursor{};
    uint8_t role = 0;
    std::string label = "row";
    bool background = false, border = false, faded = false, colored = false;
    bool underline = false, focused = false, ring = false;
    // Edges of a text's own, apart: its content box leaves them out.
    bool textBorder = false, textPadding = false;
    // A text of two lines: each line's glyphs on its own baseline.
    bool wrapped = false;
    // What a kept row may hold that its opening must not take the plain way through.
    bool scroller = false, absolute = false, hiddenChild = false, inlineRun = false;
    bool ownSize = false, follows = false, rowColour = false;
    // What a row's state keeps from a frame in which it was not plain.
    bool rowClips = false, anchored = false, client = false, copies = false, web = false;
  };
  struct edit {
    const char* name;
    std::function<void(knobs&)> apply;
  };
  // Each edit is tried alone on top of the defaults, with new engines. To cover another property,
  // add a knob, use it in the view and list an edit that sets it.
  const std::vector<edit> edits = {
      {"scrolled", [](knobs& k) { k.top = -37; }},
      {"ancestor moved", [](knobs& k) { k.ancestorPad = 13; }},
      {"clip cuts the rows", [](knobs& k) { k.clipH = 30; }},
      {"transform", [](knobs& k) { k.turn = 10; }},
      {"disabled ancestor", [](knobs& k) { k.disabled = true; }},
      {"ancestor ignores input", [](knobs& k) { k.ignore = true; }},
      {"invisible ancestor", [](knobs& k) { k.invisible = true; }},
      {"hidden ancestor", [](knobs& k) { k.hidden = true; }},
      {"modal ancestor", [](knobs& k) { k.modal = true; }},
      {"focus group", [](knobs& k) { k.group = true; }},
      {"row becomes focusable", [](knobs& k) { k.focusable = true; }},
      {"row takes clicks", [](knobs& k) { k.clicks = true; }},
      {"row passes input through", [](knobs& k) { k.passThrough = true; }},
      {"row gets a tooltip", [](knobs& k) { k.tooltip = true; }},
      {"row cursor", [](knobs& k) { k.cursor = platform::Cursor(2); }},
      {"row role", [](knobs& k) { k.role = 7; }},
      {"row checked", [](knobs& k) { k.checked = true; }},
      {"text changes", [](knobs& k) { k.label = "other"; }},
      {"text selectable", [](knobs& k) { k.selectable = true; }},
      {"fractional offset", [](knobs& k) { k.top = -37.3f; }},
      {"clip cuts a row partly", [](knobs& k) { k.clipH = 27.5f; }},
      {"row background", [](knobs& k) { k.background = true; }},
      {"row border", [](knobs& k) { k.border = true; }},
      {"row opacity", [](knobs& k) { k.faded = true; }},
      {"text colour", [](knobs& k) { k.colored = true; }},
      {"underlined text", [](knobs& k) { k.underline = true; }},
      {"text border without padding", [](knobs& k) { k.textBorder = true; }},
      {"text padding without border", [](knobs& k) { k.textPadding = true; }},
      {"text of two lines", [](knobs& k) { k.wrapped = true; }},
      {"focused row", [](knobs& k) { k.focused = true; }},
      {"ancestor focus ring", [](knobs& k) { k.ring = true; }},
      {"row holds a scroller", [](knobs& k) { k.scroller = true; }},
      {"row holds an absolute child", [](knobs& k) { k.absolute = true; }},
      {"row holds a hidden child", [](knobs& k) { k.hiddenChild = true; }},
      {"text with an inline run", [](knobs& k) { k.inlineRun = true; }},
      {"text with a size of its own", [](knobs& k) { k.ownSize = true; }},
      {"row follows a scroller", [](knobs& k) { k.follows = true; }},
      {"row text colour inherited", [](knobs& k) { k.rowColour = true; }},
      {"row clips", [](knobs& k) { k.rowClips = true; }},
      {"row anchored to another", [](knobs& k) { k.anchored = true; }},
      {"row takes text input", [](knobs& k) { k.client = true; }},
      {"row copies its own data", [](knobs& k) { k.copies = true; }},
      {"row shows a web view", [](knobs& k) { k.web = true; }},
  };
  knobs k;
  auto client = std::make_shared<quietClient>();
  // Gives the row a web view without a real surface behind it; the comparison looks at whether the
  // state holds one, not at what it shows.
  struct page final : surface::WebView {
    std::shared_ptr<platform::WebView> SurfaceWebView(surface::Conn&) override { return nullptr; }
  };
  auto web = std::make_shared<page>();
  // The rows drift by a unit every frame, so that kept rows are opened where they moved to.
  float drift = 0;
  auto view = [&k, &drift, client, web](Context& c) {
    // Declared outside the column and assigned before the rows are built, since a row may follow
    // it by ScrollWith in the same build.
    Element scroller;
    Column(c).Fill().Children([&] {
      Element outer = Box(c).Key("outer").FillWidth().Padding(k.ancestorPad);
      if (k.clipH > 0) outer = outer.Height(k.clipH).Clip();
      if (k.turn != 0) outer = outer.Rotate(k.turn);
      if (k.disabled) outer = outer.Disabled(true);
      if (k.ignore) outer = outer.IgnoreInput();
      if (k.invisible) outer = outer.Invisible();
      if (k.hidden) outer = outer.Hidden(true);
      if (k.modal) outer = outer.Modal();
      if (k.group) outer = outer.FocusGroup(Horizontal);
      if (k.ring) outer = outer.Focusable().Focus();
      outer.Children([&] {
        scroller = ScrollHorizontal(c).Key("scroller").Width(60).Height(20).Children([&] {
          Text(c, "a line scrolled sideways");
        });
        // Drift is added to the scroll offset of the edit. For "scrolled", the third frame has a
        // drift of 2 and places the rows at -37 - 2 = -39, the fourth at -40.
        Column(c).Key("rows").Top(k.top - drift).Children([&] {
          Element previous;
          for (int i = 0; i < 6; ++i) {
            // The key keeps each row's identity from frame to frame. Heights differ, 16, 21, 26
            // and so on up to 41, so a row given the geometry of its neighbour would not go
            // unnoticed. Most knobs touch a single row, which leaves unchanged rows beside the
            // changed one.
            Element row = Row(c).Key(i).Height(float(16 + 5 * i)).Padding(1, 2);
            if (k.focusable) row = row.Focusable();
            if (k.clicks && i % 2 == 0) row = row.OnClick([] {});
            if (k.passThrough && i == 1) row = row.PassThrough();
            if (k.tooltip && i == 2) row = row.Tooltip("tip");
            if (k.cursor != platform::Cursor{} && i == 3) row = row.Cursor(k.cursor);
            if (k.role != 0 && i == 4) row = row.Role(k.role);
            if (k.checked && i == 4) row = row.Checked(true);
            if (k.background && i == 1) row = row.Background(RGBA(10, 20, 30, 255));
            if (k.border && i == 2) row = row.Border(1, RGBA(200, 0, 0, 255));
            if (k.faded && i == 3) row = row.Opacity(0.5f);
            if (k.focused && i == 4) row = row.Focusable().Focus();
            if (k.rowColour && i == 3) row = row.TextColor(RGBA(0, 0, 200, 255));
            if (k.follows && i == 5) row = row.ScrollWith(scroller);
            if (k.rowClips && i == 0) row = row.Clip();
            // Anchors row 2 to row 1, which previous still holds because it is replaced further
            // down, after this line.
            if (k.anchored && i == 2) row.lookup()->behave.edit().popover = previous.lookup();
            if (k.client && i == 1) row = row.HandleTextInput(client);
            if (k.copies && i == 3) row = row.CopyData([](const auto&) { return transfer::Data{}; });
            if (k.web && i == 4) row = row.WebView(web);
            previous = row;
            row.Children([&] {
              // The label reaches the last row alone; row 2 gets a longer text when wrapped, and
              // the narrow width below breaks it.
              Element t = Text(c, i == 5 ? k.label : k.wrapped && i == 2 ? "two rows" : "row");
              if (k.wrapped && i == 2) t.Width(24);
              if (k.selectable) t.Selectable();
              if (k.colored && i == 0) t.TextColor(RGBA(0, 128, 0, 255));
              if (k.underline && i == 2) t.Underline();
              if (k.textBorder && i == 1) t.Border(2, RGBA(0, 0, 0, 255));
              if (k.textPadding && i == 3) t.Padding(3, 1);
              if (k.ownSize && i == 0) t.FontSize(20);
              if (k.inlineRun && i == 4) t.Children([&] { Text(c, " run"); });
              if (k.scroller && i == 1) {
                Scroll(c).Height(10).Children([&] { Text(c, "inner"); });
              }
              if (k.absolute && i == 2) Box(c).Absolute().Left(30).Top(2).Size(8, 8);
              if (k.hiddenChild && i == 3) Text(c, "hidden").Hidden(true);
            });
          }
        });
      });
    });
  };
  for (const edit& e : edits) {
    SCOPED_TRACE(e.name);
    // Settings, drift and both engines start over for each edit, so a failure belongs to the edit
    // named in the trace.
    k = {};
    auto kept = NewTester(view, 300, 200);
    auto full = NewTester(view, 300, 200);
    drift = 0;
    auto frame = [&] {
      // The scroller sideways, so that what follows it shifts.
      for (Tester* t : {kept.get(), full.get()}) {
        // The scroller is found by its flag, and the offset is written to both engines before each
        // frame, so they scroll alike.
        for (auto& [id, st] : t->runtime().states) {
          if (st->flags & flagScrollX) st->scrollX = 9;
        }
      }
      commitBoth(*kept, *full);
      // Moved on after both engines have drawn, so that the two always build with the same offset.
      drift += 1;
    };
    // Frames come in pairs: plain, edited, plain again. The first of a pair commits the change,
    // the second meets the same settings with the rows merely shifted, where the shortened commit
    // applies. The last pair shows whether anything of the edit stays behind in the kept states.
    frame();
    frame();
    e.apply(k);
    frame();
    frame();
    k = {};
    frame();
    frame();
  }
}

// A row and its text shorter than their line lie above the clip while the line reaches into
// it: culled by their boxes in a block as when painted on their own.
TEST(Commit, ATextCulledByItsBoxStaysCulledInABlock) {
  float top = 0;
  auto view = [&top](Context& c) {
    Column(c).Fill().Children([&] {
      Box(c).Key("clip").FillWidth().Height(60).Clip().Children([&] {
        Column(c).Key("rows").Top(top).Children([&] {
          Row(c).Key(0).Height(2).Children([&] { Text(c, "overflowing").Height(2); });
          Row(c).Key(1).Height(40).Children([&] { Text(c, "below"); });
        });
      });
    });
  };
  auto kept = NewTester(view, 300, 200);
  auto full = NewTester(view, 300, 200);
  // At -10 the first row covers -10 to -8, and at -4 it covers -4 to -2, both above the clip.
  // Starting and ending at 0 takes it out of view and back in, so both directions of the change
  // are compared.
  for (float t : {0.0f, -10.0f, -11.0f, -4.0f, 0.0f}) {
    SCOPED_TRACE(t);
    top = t;
    commitBoth(*kept, *full);
  }
}

// A list of rows of varied heights scrolled and jumped: the rows that stay in view keep what
// they copied, the rows new to it copy everything, and both engines agree.
TEST(Commit, ListFramesCommitAsFullOnes) {
  // Each engine gets a ListState of its own, and the loop below moves the two alike. Row heights
  // run 16, 23, 30, 37, 20 and so on, always between 16 and 39, so positions cannot be had by
  // multiplying an index.
  struct listView {
    ListState s;
    void operator()(Context& c) {
      List(c, &s, 300, [&](int i) {
        Row(c).Height(float(16 + (i * 7) % 24)).Children([&] { Text(c, i % 2 ? "odd" : "even"); });
      }).Fill();
    }
  };
  listView kv, fv;
  auto kept = NewTester([&](Context& c) { kv(c); }, 300, 200);
  auto full = NewTester([&](Context& c) { fv(c); }, 300, 200);
  // Finds the list's state by its list pointer, as its id is not known here; the view holds one
  // list. Null means that no state carries a list yet.
  auto scrolled = [](Tester& t) -> state* {
    for (auto& [id, st] : t.runtime().states) {
      if (st->list != nullptr) return st;
    }
    return nullptr;
  };
  commitBoth(*kept, *full);
  // The rows are painted as blocks.
  auto blocks = [](const node* n, auto& self) -> int {
    // Counts boxes with children that are marked for plain drawing, over the whole tree. Without
    // this check the comparison could succeed with no row taking the block path at all.
    int k = n->plainDraw && n->kind == kindBox && n->first;
    for (const node* ch = n->first; ch; ch = ch->next) k += self(ch, self);
    return k;
  };
  EXPECT_GT(blocks(kept->runtime().c.root, blocks), 5);
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    // Steps 3, 7 and 11 jump to rows 69, 161 and 253, which replaces the rows in view. The other
    // steps scroll by less than the 200 units of the window, so some rows stay.
    if (step % 4 == 3) {
      kv.s.ScrollTo(step * 23, AlignStart);
      fv.s.ScrollTo(step * 23, AlignStart);
    } else {
      for (Tester* t : {kept.get(), full.get()}) {
        state* ls = scrolled(*t);
        ASSERT_NE(ls, nullptr);
        // The half unit at step 5 puts the rows at fractional positions, which the following whole
        // step carries on until the next jump.
        ls->scrollY += step == 5 ? 36.5f : 37;
      }
    }
    commitBoth(*kept, *full);
  }
}

}  // namespace
}  // namespace vexo::ui

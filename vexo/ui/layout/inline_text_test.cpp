// Inline runs: text elements inside a text element join its paragraph as text and styled
// spans, and get back boxes made of their line pieces.
#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/controls.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/text_records.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {
namespace {

using namespace detail;

// A test sets the fields before calling frame(), because the build callback reads them when it
// runs and writes the node pointers then. The callback holds this, so the object must stay where
// it was constructed.
struct paragraph {
  bool hideSecond = false;
  float width = 300;
  // Does nothing by default, so the build can call it unchecked; an empty std::function would
  // throw.
  std::function<void(Element)> styleFirst = [](Element) {};
  node *text = nullptr, *first = nullptr, *second = nullptr;
  std::unique_ptr<Tester> t;

  paragraph() {
    t = NewTester(
        [this](Context& c) {
          Box(c).Width(width).Children([&] {
            // The colour is set here, on the parent, so that resolvedColor has one to find when a
            // child without its own is dimmed.
            text = Text(c, "Hello ").TextColor({10, 20, 30, 255}).Children([&] {
              Element a = Text(c, "world");
              styleFirst(a);
              first = a.resolve();
              second = Text(c, "!").Hidden(hideSecond).resolve();
            }).resolve();
          });
        },
        400, 300, {.Text = &text::fakeText()});
  }
  void frame() { t->Frame(); }
};

TEST(InlineText, ChildrenJoinTheTextWithTheirRuneRanges) {
  // A hidden child adds neither text nor a span, but still gets a range: the empty one {11, 11},
  // at the point reached after "world".
  for (bool hide : {false, true}) {
    paragraph p;
    p.hideSecond = hide;
    p.frame();
    EXPECT_EQ(p.text->text, hide ? "Hello world" : "Hello world!");
    // Ranges count runes of the merged text: "Hello " takes 0 to 6, so the five runes of "world"
    // end at 11.
    EXPECT_EQ(p.first->inl->runes, (std::array<int64_t, 2>{6, 11}));
    EXPECT_EQ(p.second->inl->runes, (std::array<int64_t, 2>{11, hide ? 11 : 12}));
    ASSERT_TRUE(p.text->tl);
    EXPECT_EQ(p.text->tl->Params.Text, p.text->text);
    // The ranges index the merged text while styling comes from the spans, so both must skip the
    // same children and join to the same string.
    std::string joined;
    for (const Span& s : p.text->spans) joined += s.Text;
    EXPECT_EQ(joined, p.text->text);
  }
}

TEST(InlineText, ChildrenStyleTheirOwnRunsOnly) {
  struct row {
    const char* name;
    std::function<void(Element)> style;
    // Compared as a whole, so a parent attribute copied into the child's span fails too. Only
    // dimming writes out the inherited colour: 255 * 0.5 = 127.5, rounded up to 128.
    Span want;
  } rows[] = {
      {"no style of its own", [](Element) {}, Span{.Text = "world"}},
      {"bold and coloured",
       [](Element e) { e.Bold().TextColor({200, 0, 0, 255}); },
       Span{.Text = "world", .Weight = 700, .Color = {200, 0, 0, 255}}},
      {"dotted underline",
       [](Element e) { e.DottedUnderline(); },
       Span{.Text = "world", .DottedUnderline = true}},
      {"disabled: the resolved colour at half alpha",
       [](Element e) { e.Disabled(true); },
       Span{.Text = "world", .Color = {10, 20, 30, 128}}},
  };
  for (const row& r : rows) {
    paragraph p;
    p.styleFirst = r.style;
    p.frame();
    // One span for the parent's own text and one for each child; a wrong count ends the test
    // before the indexing below.
    ASSERT_EQ(p.text->spans.size(), 3u) << r.name;
    EXPECT_EQ(p.text->spans[0], Span{.Text = "Hello "}) << r.name;
    EXPECT_EQ(p.text->spans[1], r.want) << r.name;
  }
}

TEST(InlineText, ChildrenGetTheBoxesOfTheirLinePieces) {
  paragraph p;
  p.frame();
  const Rect& content = {p.text->x, p.text->y, p.text->w, p.text->h};
  ASSERT_EQ(p.first->inl->frags.size(), 1u);
  EXPECT_GT(p.first->w, 0);
  EXPECT_GT(p.first->x, content.X);  // after "Hello "
  EXPECT_EQ(p.first->y, content.Y);
  // The state found by the element's id must hold the same box as the node.
  const state* st = p.t->runtime().existing(p.first->id);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ((Rect{st->x, st->y, st->w, st->h}), (Rect{p.first->x, p.first->y, p.first->w, p.first->h}));

  // Wrapped over two lines: two pieces and their union.
  paragraph q;
  // Too narrow for "world" at size 30, so the break falls inside the child and its range covers
  // several lines.
  q.width = 40;
  q.styleFirst = [](Element e) { e.FontSize(30); };
  q.frame();
  ASSERT_GE(q.text->tl->Lines.size(), 2u);
  ASSERT_GE(q.first->inl->frags.size(), 2u);
  // Starts from an empty Rect, as place does when it joins the pieces.
  Rect u;
  for (const Rect& f : q.first->inl->frags) u = u.Union(f);
  EXPECT_EQ((Rect{q.first->x, q.first->y, q.first->w, q.first->h}), u);
}

TEST(InlineText, ALinkInsideATextIsAnAccessibleNodeOfItsOwn) {
  node *text = nullptr, *link = nullptr, *plain = nullptr;
  auto t = coreNewTester(
      [&](Context& c) {
        text = Text(c, "See ").Children([&] {
          link = Link(c, "the docs", "https://example.com/docs").resolve();
          plain = Text(c, " for more").resolve();
        }).resolve();
      },
      300, 200, {.Text = &text::fakeText()});
  t->Frame();
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  // The tree is read only after a frame that follows the connection event.
  t->Frame();
  const platform::AccessTree& tree = t->Host().access;
  const platform::AccessNode *para = nullptr, *run = nullptr;
  for (const platform::AccessNode& a : tree.Nodes) {
    if (a.ID == text->id) para = &a;
    if (a.ID == link->id) run = &a;
    EXPECT_NE(a.ID, plain->id) << "a plain run is read with its paragraph";
  }
  // Both pointers stay null when no node has the id, so they are checked before use.
  ASSERT_NE(para, nullptr);
  ASSERT_NE(run, nullptr);
  // Parent is an index into Nodes, not an element id.
  EXPECT_EQ(tree.Nodes[size_t(run->Parent)].ID, text->id);
  EXPECT_GT(run->Bounds.W, 0);
  EXPECT_FLOAT_EQ(float(run->Bounds.X), link->x);

  // Focused with a visible focus, the link rings its line piece.
  engine& e = t->runtime();
  // Focus is written straight into the engine, so no input events are needed to reach the link.
  e.focused = link->id;
  e.focusVisible = true;
  e.in.windowFocused = true;
  t->Frame();
  ASSERT_EQ(link->inl->frags.size(), 1u);
  // Taken after the last frame, since each placement clears and refills the pieces.
  const Rect& f = link->inl->frags[0];
  bool ringed = false;
  for (const scene::Op& op : t->Scene().Ops) {
    // The ring lies 3 units outside the piece on every side: a piece at x 40, 50 wide, gives a
    // ring at 37, 56 wide.
    ringed = ringed || (op.Border[0] == 2 && op.Radii[0] == 5 &&
                        op.Rect == (scene::Rect{f.X - 3, f.Y - 3, f.W + 6, f.H + 6}));
  }
  EXPECT_TRUE(ringed);
}

}  // namespace
}  // namespace vexo::ui

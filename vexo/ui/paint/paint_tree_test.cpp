// Painting hand-built element trees: the order of an element's ops, opacity, clips, culling
// by ink bounds and the opaque-backdrop knowledge handed to custom drawing.
#include <gtest/gtest.h>

#include "vexo/ui/paint/paint_tree_test.h"

namespace vexo::ui {

using namespace detail;
namespace {

using OpKind = scene::Kind;

// Reduces a scene to its op kinds in paint order, so a test can compare the sequence as a whole
// before it looks at single ops by index.
std::vector<OpKind> kinds(const scene::Scene& s) {
  std::vector<OpKind> out;
  for (const scene::Op& op : s.Ops) out.push_back(op.Kind);
  return out;
}

// One box carries each kind of decoration, so the expected list fixes the whole order: outer
// shadow, background, inset shadow, clip, child, end of clip, border, late drawing. Later checks
// index this list, so a new op in the middle shifts ops 6 and 7.
TEST(PaintTree, OrderOfAnElementsOps) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* box = t.add(root, {10, 10, 50, 50});
  box->bg = RGB(1, 1, 1);
  box->editLs(&layoutStyle::border) = {1, 1, 1, 1};
  box->borderC = RGB(2, 2, 2);
  box->flags = flagClipX | flagClipY;
  box->paint.edit().shadows = {{.x = 1, .blur = 2, .color = RGBA(0, 0, 0, 100)},
                  {.blur = 2, .color = RGBA(0, 0, 0, 50), .inset = true}};
  // Records the calls of the two callbacks. The first one draws nothing and so leaves no op; its
  // turn can be seen only here.
  std::vector<std::string> drawn;
  box->paint.edit().paintFn = [&](Painter&, Rect) { drawn.push_back("under"); };
  box->paint.edit().paintAfterFn = [&](Painter& p, Rect r) {
    drawn.push_back("over");
    p.Fill(r, RGB(3, 3, 3));
  };
  node* child = t.add(box, {20, 20, 10, 10});
  child->bg = RGB(4, 4, 4);
  const scene::Scene& s = t.paint(root);
  EXPECT_EQ(kinds(s), (std::vector<OpKind>{OpKind::Shadow, OpKind::Fill, OpKind::Shadow, OpKind::PushClip, OpKind::Fill,
                                      OpKind::PopClip, OpKind::Fill, OpKind::Fill}));
  // The border of a clipping element with children is painted after them, alone.
  EXPECT_EQ(s.Ops[1].Border[0], 0);
  // Op 6 is the late border: it has a width but a transparent colour, so it cannot cover the child
  // painted before it. The same width is held back from the background in op 1.
  EXPECT_EQ(s.Ops[6].Border[0], 1);
  EXPECT_EQ(s.Ops[6].Color.A, 0);
  EXPECT_TRUE(s.Ops[2].Inset);
  EXPECT_EQ(drawn, (std::vector<std::string>{"under", "over"}));
  // A transparent root adds no op of its own and leaves the backdrop unknown.
  EXPECT_EQ(s.Background.A, 0);
}

// Only the inner element has a background, so there is at most one op and its opacity is the
// product along the path from the root. A disabled element contributes 0.5, so two nested ones
// give 0.5 * 0.5 = 0.25.
TEST(PaintTree, OpacityMultipliesDownTheTree) {
  struct Case {
    const char* name;
    uint32_t outerFlags, innerFlags;
    float outerOpacity;
    float want;  // of the inner op; 0: none painted
  } cases[] = {
      {"disabled", flagDisabled, 0, 1, 0.5f},
      {"disabled twice", flagDisabled, flagDisabled, 1, 0.25f},
      {"opacity", 0, 0, 0.4f, 0.4f},
      {"faded out", 0, 0, 0.001f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* outer = t.add(root, {0, 0, 100, 100});
    outer->flags = c.outerFlags;
    outer->opacity = c.outerOpacity;
    // The flag is set in the disabled cases too, where the opacity is 1 and must leave the product
    // as it is.
    outer->opacitySet = true;
    node* inner = t.add(outer, {0, 0, 10, 10});
    inner->flags = c.innerFlags;
    inner->bg = RGB(1, 1, 1);
    const scene::Scene& s = t.paint(root);
    // At 0.001 the subtree is dropped as a whole, so the scene is empty rather than holding an op
    // that is nearly transparent.
    if (c.want == 0) {
      EXPECT_TRUE(s.Ops.empty());
    } else {
      ASSERT_EQ(s.Ops.size(), 1u);
      EXPECT_FLOAT_EQ(s.Ops[0].Opacity, c.want);
    }
  }
}

// Custom drawing learns from the painter's opaque flag whether what lies beneath it is fully
// opaque. Each later case breaks one condition: the root's opacity, the element's place on whole
// pixels of an untransformed scene, or an unbroken backdrop.
TEST(PaintTree, OpaqueBackdrops) {
  struct Case {
    const char* name;
    float rootOpacity;
    bool transformed;
    bool holeOver;
    bool want;
  } cases[] = {
      {"opaque root", 1, false, false, true},
      {"translucent root", 0.99f, false, false, false},
      {"transformed element", 1, true, false, false},
      {"a hole over the element", 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    root->bg = RGB(255, 255, 255);
    root->opacity = c.rootOpacity;
    root->opacitySet = true;
    node* hole = t.add(root, {0, 0, 30, 30});
    // The hole covers 0 to 30 and the box starts at 20, so they share a 10 x 10 corner. It must be
    // added before the box, because the box's callback reads the holes recorded so far.
    if (c.holeOver) hole->paint.edit().paintFn = [](Painter& p, Rect r) { p.holes.push_back(r); };
    node* box = t.add(root, {20, 20, 30, 30});
    if (c.transformed) box->world = scene::Translation(1, 0);
    // Starts as the opposite of the expected value, so a callback that is never called fails the
    // test instead of passing by chance.
    bool seen = !c.want;
    box->paint.edit().paintFn = [&](Painter& p, Rect) { seen = p.opaque; };
    const scene::Scene& s = t.paint(root);
    EXPECT_EQ(seen, c.want);
    // The scene's background depends on the root alone: the transformed box and the hole leave its
    // alpha at 255, while a root opacity of 0.99 already makes it 0.
    EXPECT_EQ(s.Background.A, c.rootOpacity >= 1 ? 255 : 0);
  }
  // A hole beside the text changes nothing.
  Painter p;
  p.under = {{{0, 0, 100, 100}, 0}};
  p.holes = {{50, 50, 10, 10}};
  // An area reaching to (50, 50) meets the hole at a single corner point, which is no overlap. One
  // unit more in each direction, as in the next check, does overlap it.
  EXPECT_TRUE(p.covered(0, 0, 50, 50));
  EXPECT_FALSE(p.covered(0, 0, 51, 51));
  EXPECT_FALSE(p.covered(0, 0, 101, 10));  // not inside any opaque box
  EXPECT_TRUE(p.covered(0, 0, 0, 10));     // empty
}

// The glyphs' Subpixel mark must follow the backdrop: it is set over an opaque, untransformed card
// at full opacity, and cleared when one of these conditions fails. A bare box in between neither
// hides an opaque card nor makes a faded one opaque.
TEST(PaintTree, TextOnAnOpaqueBackdropMayUseSubpixels) {
  struct Case {
    const char* name;
    Color bg;
    float opacity;
    bool transformed;
    bool want;
    bool between = false;  // a box with nothing of its own between card and text
  } cases[] = {
      {"opaque", RGB(255, 255, 255), 1, false, true},
      {"translucent", RGBA(255, 255, 255, 200), 1, false, false},
      {"reduced opacity", RGB(255, 255, 255), 0.9f, false, false},
      {"transformed", RGB(255, 255, 255), 1, true, false},
      {"opaque through a bare box", RGB(255, 255, 255), 1, false, true, true},
      {"reduced opacity through a bare box", RGB(255, 255, 255), 0.9f, false, false, true},
  };
  // A text system that rasterises sub-pixel glyphs where it is allowed to.
  text::System sys([] {
    auto e = std::make_unique<text::fakeEngine>();
    // The engine has to offer sub-pixel glyphs, or the cases that expect them could not tell a
    // refusal by the painter from a lack of support.
    e->subpixel = true;
    return e;
  });
  text::Params pr;
  pr.Text = "ab";
  pr.Style.Size = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t(&sys);
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* card = t.add(root, {10, 10, 100, 50});
    card->bg = c.bg;
    card->opacity = c.opacity;
    card->opacitySet = true;
    // With between set, the text hangs one level deeper. The extra box has no background, so the
    // knowledge about the card must pass through it unchanged.
    node* txt = t.add(c.between ? t.add(card, {15, 15, 80, 40}) : card, {20, 20, 50, 20});
    txt->kind = kindText;
    txt->tl = sys.Layout(pr);
    txt->textColor = RGB(0, 0, 0);
    if (c.transformed) txt->world = scene::Translation(0.5f, 0);
    const scene::Scene& s = t.paint(root);
    // Two letters give two glyphs. The count is asserted first because the loop below would pass
    // over an empty list without checking anything.
    ASSERT_EQ(s.Glyphs.size(), 2u);
    for (const scene::Glyph& g : s.Glyphs) EXPECT_EQ(g.Subpixel, c.want);
  }
}

// The bounds are compared strictly, so ink that just touches the clip is culled. At x = 104 the
// ink starts at 104 - 4 = 100, the clip's right edge; at 103.5 it starts at 99.5 and shows. On the
// left, -14 + 10 + 4 = 0 is out and -13.9 is in.
TEST(PaintTree, CullingByInk) {
  struct Case {
    float x;
    bool painted;
  } cases[] = {{104, false}, {103.5f, true}, {-14, false}, {-13.9f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* clip = t.add(root, {0, 0, 100, 100});
    clip->flags = flagClipX | flagClipY;
    node* child = t.add(clip, {c.x, 0, 10, 10});  // ink reaches 4 beyond the box
    child->bg = RGB(1, 1, 1);
    const scene::Scene& s = t.paint(root);
    // The clip's push and pop stay in the scene even when the child is culled, which leaves 2 ops;
    // the child's fill makes 3.
    EXPECT_EQ(s.Ops.size(), c.painted ? 3u : 2u);
  }
}

// Ink is the area an element and its children may touch, as left, top, right and bottom edges
// rather than a size. It is worked out from the children up, so a parent's box covers what its
// children reach.
TEST(PaintTree, InkBounds) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* a = t.add(root, {10, 10, 100, 50});
  // The inset shadow has far larger numbers than the outer one but stays within the box, so it
  // must not widen the ink.
  a->paint.edit().shadows = {{.x = 2, .y = 4, .blur = 8, .spread = 1}, {.x = 50, .blur = 50, .inset = true}};
  node* b = t.add(root, {300, 300, 10, 10});
  b->flags = flagInvisible;  // still counts for its parent
  t.ink(root);
  // The outer shadow widens the box by 19 on each side, whatever its direction: 10 - 19 = -9 and
  // 110 + 19 = 129 across, 60 + 19 = 79 at the bottom.
  EXPECT_EQ(a->ink, (std::array<float, 4>{-9, -9, 129, 79}));
  // The union of both children: the left and top edges come from the first, and 310 + 4 = 314 from
  // the second, though that lies outside the root's own box.
  EXPECT_EQ(root->ink, (std::array<float, 4>{-9, -9, 314, 314}));
  EXPECT_FALSE(root->noCull);
  // Dividers on a child turn culling off for its parent as well. The mark is set while ink is
  // computed, so ink has to run again after the flag changes.
  b->flags |= flagDividers;
  t.ink(root);
  EXPECT_TRUE(root->noCull);
}

// A clip is the box inside its borders, given in the order top, right, bottom, left. With borders
// {2, 3, 2, 5} on a box from 10 to 110, the horizontal span is 10 + 5 = 15 to 110 - 3 = 107, so 92
// wide. An axis that is not clipped runs from -1000000 to 1000000, and the corners are then
// square.
TEST(PaintTree, Clips) {
  struct Case {
    const char* name;
    uint32_t flags;
    Sides border;
    float radius;
    scene::Rect rect;
    float topLeft;
  } cases[] = {
      {"horizontal only", flagClipX, {2, 3, 2, 5}, 10, {15, -1000000, 92, 2000000}, 0},
      {"vertical only", flagClipY, {2, 3, 2, 5}, 10, {-1000000, 12, 2000000, 46}, 0},
      {"scrolling", flagScrollY, {2, 0, 0, 4}, 10, {14, 12, 96, 48}, 6},
      {"wide borders", flagClipX | flagClipY, {12, 12, 12, 12}, 10, {22, 22, 76, 26}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* el = t.add(root, {10, 10, 100, 50});
    el->flags = c.flags;
    el->editLs(&layoutStyle::border) = c.border;
    el->radii = {c.radius, c.radius, c.radius, c.radius};
    // The child has nothing to paint, so the scene holds the push and the pop and no more.
    t.add(el, {10, 10, 5, 5});
    const scene::Scene& s = t.paint(root, 200, 100);
    ASSERT_EQ(s.Ops.size(), 2u);
    EXPECT_EQ(s.Ops[0].Kind, OpKind::PushClip);
    EXPECT_EQ(s.Ops[0].Rect, c.rect);
    // The inner radius is the outer one less the wider of the two borders at that corner: 10 - 4 =
    // 6 in the scrolling case. With borders of 12 it would be negative and stops at 0. Scrolling
    // in one direction clips both axes.
    EXPECT_EQ(s.Ops[0].Radii[0], c.topLeft);
  }
}

// Borders of 2 on both sides of a 4 x 4 box leave a clip of 0 x 0. The child is skipped, but the
// border and the late drawing lie outside the clip and must still come.
TEST(PaintTree, AnEmptyClipSkipsChildrenButNotTheLateParts) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* el = t.add(root, {10, 10, 4, 4});
  el->flags = flagClipX | flagClipY;
  el->editLs(&layoutStyle::border) = {2, 2, 2, 2};
  el->borderC = RGB(1, 1, 1);
  bool over = false;
  el->paint.edit().paintAfterFn = [&](Painter&, Rect) { over = true; };
  node* child = t.add(el, {10, 10, 4, 4});
  child->bg = RGB(2, 2, 2);
  child->noCull = true;
  const scene::Scene& s = t.paint(root);
  EXPECT_EQ(kinds(s), (std::vector<OpKind>{OpKind::PushClip, OpKind::PopClip, OpKind::Fill}));
  // Tells the remaining fill apart from the child's: it carries the border colour of the element.
  EXPECT_EQ(s.Ops[2].BorderColor, (scene::Color{1, 1, 1, 255}));
  EXPECT_TRUE(over);
}

// An invisible element takes its subtree with it, so the child of the first box, visible by
// itself, must be missing too. The absolute element is added before the last one to show that
// paint order differs from tree order.
TEST(PaintTree, InvisibleAndHiddenPaintNothing) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* a = t.add(root, {0, 0, 10, 10});
  a->flags = flagInvisible;
  a->bg = RGB(1, 1, 1);
  t.add(a, {0, 0, 5, 5})->bg = RGB(1, 1, 1);
  node* b = t.add(root, {0, 0, 10, 10});
  b->hidden = true;
  b->bg = RGB(1, 1, 1);
  node* c = t.add(root, {0, 0, 10, 10});
  c->flags = flagAbsolute;
  c->bg = RGB(3, 3, 3);
  t.add(root, {0, 0, 10, 10})->bg = RGB(2, 2, 2);
  const scene::Scene& s = t.paint(root);
  ASSERT_EQ(s.Ops.size(), 2u);
  // Absolute children come after the others.
  EXPECT_EQ(s.Ops[0].Color.R, 2);
  EXPECT_EQ(s.Ops[1].Color.R, 3);
  // Opaque boxes are recorded while their elements paint and withdrawn again. One left behind
  // would make later drawing believe in a backdrop that is not beneath it.
  EXPECT_TRUE(t.e.painter.under.empty());
}

// The text has id 5, another member of its scope id 6, and an element without a scope id 7. A
// selection shows if the window has the focus and the focused element is either the text itself or
// an enabled member of the same scope, which must also be the engine's current one.
TEST(PaintTree, SelectionOfStaticText) {
  struct Case {
    const char* name;
    uint64_t scope, engineScope, focused;
    bool windowFocused, disabled, focusedDisabled;
    bool shown;
  } cases[] = {
      {"focused, no scope", 0, 0, 5, true, false, false, true},
      {"not focused, no scope", 0, 0, 6, true, false, false, false},
      {"window without focus", 0, 0, 5, false, false, false, false},
      {"disabled", 0, 0, 5, true, true, false, false},
      {"a scope member focused", 9, 9, 6, true, false, false, true},
      {"the focused member disabled", 9, 9, 6, true, false, true, false},
      {"not the window's scope", 9, 8, 6, true, false, false, false},
      {"focus outside the scope", 9, 9, 7, true, false, false, false},
  };
  text::Params pr;
  pr.Text = "abcdef";
  pr.Style.Size = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the tree, whose engine reads its states when it closes.
    state own, other, outside;
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* txt = t.add(root, {10, 10, 100, 20});
    txt->id = 5;
    txt->kind = kindText;
    txt->flags = flagSelectable;
    txt->tl = fakeText().Layout(pr);
    txt->textColor = RGB(0, 0, 0);
    own.textScope = other.textScope = c.scope;
    outside.textScope = 0;
    if (c.disabled) own.flags |= flagDisabled;
    if (c.focusedDisabled) other.flags |= flagDisabled;
    own.editor = std::make_unique<editor>();
    // The anchor lies after the caret, so the painter has to order the two before it asks the
    // layout for the range 1 to 4.
    own.editor->sel.anchor = 4, own.editor->sel.caret = 1;  // backwards
    txt->st = &own;
    t.e.states[5] = &own;
    t.e.states[6] = &other;
    t.e.states[7] = &outside;
    t.e.focused = c.focused;
    t.e.textScope = c.engineScope;
    t.e.in.windowFocused = c.windowFocused;
    // Cleared by hand so that the check at the end proves this paint read the window's focus.
    t.e.in.focusRead = false;
    const scene::Scene& s = t.paint(root);
    std::vector<OpKind> want{OpKind::GlyphRun};
    // The highlight belongs beneath the glyphs, so it goes in front of the glyph run.
    if (c.shown) want.insert(want.begin(), OpKind::Fill);
    ASSERT_EQ(kinds(s), want);
    if (c.shown) {
      auto r = txt->tl->Selection(1, 4);
      ASSERT_EQ(r.size(), 1u);
      // The layout's rectangles are relative to the text, which starts at (10, 10), and the
      // highlight is snapped to device pixels like other fills.
      EXPECT_EQ(s.Ops[0].Rect, t.e.painter.snap(10 + r[0].X, 10 + r[0].Y, r[0].W, r[0].H));
      EXPECT_EQ(s.Ops[0].Color, t.e.painter.Theme().Selection.scene());
    }
    // A change of the window's focus must repaint the selection.
    EXPECT_TRUE(t.e.in.focusRead);
  }
}

// A leaving child may be moving, so ink measured earlier can't be relied on to cull it. The
// exemption also reaches the parent, since a culled list would take its moving children with it.
TEST(PaintTree, LeavingElementsAreNeverCulled) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* list = t.add(root, {0, 0, 100, 100});
  list->flags = flagClipX | flagClipY;
  list->mo.edit().ghosts = true;
  node* live = t.add(list, {0, 0, 100, 10});
  live->bg = RGB(1, 1, 1);
  // A ghost whose ink was taken before it moved back into view.
  node* ghost = t.add(list, {50, 0, 100, 10});
  ghost->flags = flagAbsolute;
  ghost->mo.edit().leaving = 1;
  ghost->bg = RGB(2, 2, 2);
  node* moving = t.add(list, {0, 300, 10, 10});
  moving->mo.edit().transitioned = true;
  t.ink(root);
  // Puts the stale ink at 300 to 400, well outside the list's clip of 0 to 100. The tree's paint
  // helper would compute ink afresh and undo this, so the engine is set up and run by hand below.
  ghost->ink = {300, 0, 400, 10};
  t.e.c.root = root;
  t.e.painted = {200, 100, 1};
  t.e.paint();
  const scene::Scene& s = *t.e.scene;
  // The ghost comes first, beneath the live row; the clip leaves its pixels out.
  ASSERT_EQ(kinds(s), (std::vector<OpKind>{OpKind::PushClip, OpKind::Fill, OpKind::Fill, OpKind::PopClip}));
  // The ghost is absolute, and absolute children usually come last; leaving ones are the exception
  // and go beneath the live rows.
  EXPECT_EQ(s.Ops[1].Color.R, 2);
  EXPECT_EQ(s.Ops[2].Color.R, 1);
  EXPECT_TRUE(ghost->noCull);
  EXPECT_TRUE(moving->noCull);
  // Inherited from the children. The live row, with no motion of its own, can still be culled.
  EXPECT_TRUE(list->noCull);
  EXPECT_FALSE(live->noCull);
}

// A thumb keeps 2 units free at both ends of its track. With 100 of 400 visible it is (100 - 4) /
// 4 = 24 long, and at the end of the scroll range it starts at 98 - 24 = 74. With both bars each
// track gives up 9 units, so the horizontal thumb is (191 - 4) / 2 = 93.5.
TEST(PaintParts, ScrollBarGeometry) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool rtl;
    float cw, ch, sx, sy;
    barLayout want;
  } cases[] = {
      {"vertical", flagScrollY | flagScrollX, false, 200, 400, 0, 0,
       {.vertical = true, .vThumb = {191, 2, 6, 24}, .vTrack = {188, 0, 12, 100}}},
      {"scrolled to the end", flagScrollY, false, 0, 400, 0, 300,
       {.vertical = true, .vThumb = {191, 74, 6, 24}, .vTrack = {188, 0, 12, 100}}},
      {"half a unit over", flagScrollY, false, 0, 100.5f, 0, 0, {}},
      {"both", flagScrollY | flagScrollX, false, 400, 400, 0, 0,
       {.vertical = true, .horizontal = true, .vThumb = {191, 2, 6, 24}, .hThumb = {2, 91, 93.5f, 6},
        .vTrack = {188, 0, 12, 91}, .hTrack = {0, 88, 191, 12}}},
      {"right to left", flagScrollX, true, 400, 0, 0, 0,
       {.horizontal = true, .hThumb = {100, 91, 98, 6}, .hTrack = {0, 88, 200, 12}}},  // 2 from the right end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 6 is the thickness of the thumbs. Right to left, a scroll offset of 0 means the right
    // end, so the thumb of 98 starts at 100 and ends at 198.
    barLayout b = scrollBars(c.flags, c.rtl, {0, 0, 200, 100}, c.cw, c.ch, c.sx, c.sy, 6, {});
    EXPECT_EQ(b.vertical, c.want.vertical);
    EXPECT_EQ(b.horizontal, c.want.horizontal);
    EXPECT_EQ(b.vThumb, c.want.vThumb);
    EXPECT_EQ(b.vTrack, c.want.vTrack);
    EXPECT_EQ(b.hThumb, c.want.hThumb);
    EXPECT_EQ(b.hTrack, c.want.hTrack);
  }
  // An excess of 0.5 shows no bar, as in the table, and 0.6 does, so rounding in the layout
  // doesn't bring up a bar with nothing to scroll.
  EXPECT_TRUE(scrollBars(flagScrollY, false, {0, 0, 200, 100}, 0, 100.6f, 0, 0, 6, {}).vertical);
}

TEST(PaintParts, ScrollBarsShowWhileHovered) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  node* sc = t.add(root, {0, 0, 200, 100});
  sc->flags = flagScrollY;
  // Four times the height of the box, so there is something to scroll and a missing bar is down to
  // the pointer.
  sc->contentH = 400;
  state st;
  sc->st = &st;
  t.paint(root);
  EXPECT_FALSE(st.barsShown);
  EXPECT_EQ(t.e.scene->Ops.size(), 2u);  // the clip only
  // The same tree is painted again with the pointer over the element; the state records whether
  // bars were shown and must follow each paint.
  t.e.pointerIn = true;
  t.e.pointerX = 50, t.e.pointerY = 50;
  const scene::Scene& s = t.paint(root);
  EXPECT_TRUE(st.barsShown);
  ASSERT_EQ(s.Ops.size(), 3u);
  EXPECT_EQ(s.Ops[2].Rect, (scene::Rect{191, 2, 6, 24}));  // after the clip is popped
  // The pointer is still over the element, so this shows that the setting wins over hovering.
  sc->behave.edit().hideScrollbars = true;
  t.paint(root);
  EXPECT_FALSE(st.barsShown);
}

TEST(PaintParts, Dividers) {
  struct Case {
    const char* name;
    bool row, wrap;
    std::vector<Rect> kids;
    float width;
    std::vector<scene::Rect> want;
  } cases[] = {
      {"column", false, false, {{0, 0, 100, 20}, {0, 30, 100, 20}}, 1, {{0, 25, 100, 1}}},
      {"thin", false, false, {{0, 0, 100, 20}, {0, 30, 100, 20}}, 0.4f, {{0, 25, 100, 1}}},
      {"row", true, false, {{0, 0, 20, 50}, {30, 0, 20, 50}, {60, 0, 20, 50}}, 2,
       {{24, 0, 2, 100}, {54, 0, 2, 100}}},
      {"wrapped row: none across lines", true, true,
       {{0, 0, 40, 20}, {50, 0, 40, 20}, {0, 30, 40, 20}}, 1, {{45, 0, 1, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 100, 100});
    root->editLs(&layoutStyle::row) = c.row;
    root->editLs(&layoutStyle::wrap) = c.wrap;
    root->flags = flagDividers;
    root->paint.edit().divide = {c.width, RGB(1, 1, 1)};
    // In the wrapped case the third child starts a new line, so one gap remains, the one between
    // the first two.
    for (Rect r : c.kids) t.add(root, r);
    const scene::Scene& s = t.paint(root, 100, 100);
    std::vector<scene::Rect> got;
    for (const scene::Op& op : s.Ops) got.push_back(op.Rect);
    EXPECT_EQ(got, c.want);
  }
}

// The result is where the picture goes and which fraction of it is used. Cover puts 200 x 100 into
// a square by keeping the middle half, 0.25 to 0.75; contain shrinks it to 100 x 50 and centres it
// at y = 25. An unknown fit value acts like FitNone.
TEST(PaintParts, FittedPictures) {
  struct Case {
    Fit fit;
    float pw, ph;
    Rect rect;
    std::array<float, 4> frac;
  } cases[] = {
      {FitCover, 200, 100, {0, 0, 100, 100}, {0.25f, 0, 0.5f, 1}},
      {FitContain, 200, 100, {0, 25, 100, 50}, {0, 0, 1, 1}},
      {FitFill, 200, 100, {0, 0, 100, 100}, {0, 0, 1, 1}},
      {FitScaleDown, 50, 20, {25, 40, 50, 20}, {0, 0, 1, 1}},
      {FitNone, 300, 100, {0, 0, 100, 100}, {1.0f / 3, 0, 1.0f / 3, 1}},
      {9, 300, 100, {0, 0, 100, 100}, {1.0f / 3, 0, 1.0f / 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fit));
    auto [r, f] = fitIn(c.fit, {0, 0, 100, 100}, c.pw, c.ph);
    EXPECT_EQ(r, c.rect);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f[i], c.frac[i], 1e-6);
  }
  Tree t;
  node* root = t.add(nullptr, {0, 0, 100, 100});
  root->kind = kindImage;
  root->paint.edit().fit = FitCover;
  root->paint.edit().picture = scene::NewImageRGBA(200, 100);
  const scene::Scene& s = t.paint(root, 100, 100);
  ASSERT_EQ(s.Ops.size(), 1u);
  EXPECT_EQ(s.Ops[0].Kind, OpKind::Image);
  // The fraction turned into picture pixels: 0.25 * 200 = 50 and 0.5 * 200 = 100.
  EXPECT_EQ(s.Ops[0].Src, (scene::Rect{50, 0, 100, 100}));
  // A picture without pixels has no proportions to fit, so it must leave no op.
  root->paint.edit().picture = scene::NewImageRGBA(0, 10);
  EXPECT_TRUE(t.paint(root, 100, 100).Ops.empty());
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

// The ring needs the focus on this element, visible focus, a window with the focus, and an element
// that neither refuses the ring nor draws its own. Each case after the first breaks one of these.
TEST(PaintTree, FocusRing) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t kind;
    bool focused, visible, windowFocused;
    bool ring;
  } cases[] = {
      {"focused, visible focus", flagFocusable, kindBox, true, true, true, true},
      {"focus from the pointer", flagFocusable, kindBox, true, false, true, false},
      {"window without focus", flagFocusable, kindBox, true, true, false, false},
      {"not the focused element", flagFocusable, kindBox, false, true, true, false},
      {"ring turned off", flagFocusable | flagNoFocusRing, kindBox, true, true, true, false},
      {"a text field draws its own", flagFocusable, kindTextField, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    node* root = t.add(nullptr, {0, 0, 200, 100});
    node* n = t.add(root, {10, 10, 50, 20});
    n->id = 7, n->flags = c.flags, n->kind = c.kind;
    n->radii = {4, 4, 4, 4};
    t.e.focused = c.focused ? 7 : 8;
    t.e.focusVisible = c.visible;
    t.e.in.windowFocused = c.windowFocused;
    t.e.in.focusRead = false;
    const scene::Scene& s = t.paint(root);
    ASSERT_EQ(s.Ops.size(), c.ring ? 1u : 0u);
    if (c.ring) {
      // The ring lies 3 units outside the box, 10 - 3 = 7 and 50 + 6 = 56, and the radius grows by
      // the same 3, from 4 to 7.
      EXPECT_EQ(s.Ops[0].Rect, (scene::Rect{7, 7, 56, 26}));
      EXPECT_EQ(s.Ops[0].Border[0], 2);
      EXPECT_EQ(s.Ops[0].Radii[0], 7);
    }
    // Whether the window has the focus was read: a change of it must repaint.
    EXPECT_EQ(t.e.in.focusRead, c.focused && c.visible && c.kind == kindBox &&
                                    !(c.flags & flagNoFocusRing));
  }
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

// An outlined element shows its margin, padding and box. The root has neither margin nor padding
// and gives one outline; the hidden and the invisible child give none.
TEST(PaintTree, DebugOutlines) {
  Tree t;
  node* root = t.add(nullptr, {0, 0, 200, 100});
  root->flags = flagDebug;
  node* a = t.add(root, {10, 10, 50, 20});
  a->editLs(&layoutStyle::margin) = {2, 0, 0, 3};
  a->editLs(&layoutStyle::pad) = {1, 1, 1, 1};
  // The parent's overlay already covers its direct children, so this flag must not double the
  // three outlines.
  a->flags = flagDebug;  // under an outlined parent: no second overlay
  t.add(root, {0, 0, 5, 5})->hidden = true;
  t.add(a, {12, 12, 4, 4})->flags = flagInvisible;
  root->opacity = 0.5f, root->opacitySet = true;
  const scene::Scene& s = t.paint(root);
  struct Want {
    scene::Rect r;
    // Packed as red, green, blue and alpha from the top byte down; the loop takes it apart by
    // shifts.
    uint32_t rgba;
  } want[] = {
      {{0, 0, 200, 100}, 0x3B82F6E6},
      {{7, 8, 53, 22}, 0xF97316CC},
      {{11, 11, 48, 18}, 0x22C55ECC},
      {{10, 10, 50, 20}, 0x3B82F6E6},
  };
  ASSERT_EQ(s.Ops.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const scene::Op& op = s.Ops[i];
    EXPECT_EQ(op.Rect, want[i].r);
    EXPECT_EQ(op.Border[0], 1);
    EXPECT_EQ(op.Color.A, 0);
    uint32_t c = want[i].rgba;
    EXPECT_EQ(op.BorderColor, (scene::Color{uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}));
    EXPECT_FLOAT_EQ(op.Opacity, 1);  // whatever the element's opacity
  }
}

}  // namespace
}  // namespace vexo::ui

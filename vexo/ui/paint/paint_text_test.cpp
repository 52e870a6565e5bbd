// Text painting over the scripted text engine: glyph colours and alpha, line and glyph
// culling, joined runs, decorations and their order, waves and dots, selections.
#include <gtest/gtest.h>

#include <cmath>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/list.h"

namespace vexo::ui {

using namespace detail;
namespace {

// A painter over a text system of its own, so that each test may script the engine.
struct TextPaint {
  text::System sys;
  Headless host;
  engine e;
  scene::Scene sc;
  Painter& p;
  explicit TextPaint(text::fakeScript script = {}, float k = 1)
      : sys([script] { return std::make_unique<text::fakeEngine>(script); }),
        e([](Context&) {}, &host, &sys),
        p(e.painter) {
    p.reset(&e, &sc, k, 200, 100);
  }
  std::shared_ptr<const text::Layout> layout(std::string s, float size = 10) {
    text::Params pr;
    pr.Text = std::move(s);
    pr.Style.Size = size;
    return sys.Layout(pr);
  }
};

using OpKind = scene::Kind;

// One text system for the tests that compare frames with fresh views: glyphs at four
// subpixel phases, so that fractional moves change them.
text::System& phasedSystem() {
  static text::System sys([] {
    text::fakeScript sc;
    sc.phases = 4;
    return std::make_unique<text::fakeEngine>(sc);
  });
  return sys;
}

TEST(PaintText, GlyphsGetTheirColourAlphaAndOneOp) {
  TextPaint t;
  auto l = t.layout("abc");
  t.p.opacity = 0.5f;
  t.p.textLayout(l.get(), 3, 4, RGB(10, 20, 30), {});
  ASSERT_EQ(t.sc.Ops.size(), 1u);
  EXPECT_EQ(t.sc.Ops[0].Kind, OpKind::GlyphRun);
  EXPECT_EQ(t.sc.Ops[0].End - t.sc.Ops[0].Start, 3);
  for (const scene::Glyph& g : t.sc.Glyphs) EXPECT_EQ(g.Color, (scene::Color{10, 20, 30, 128}));
  EXPECT_EQ(t.sc.Glyphs[1].X - t.sc.Glyphs[0].X, 5);  // advances of 5 at size 10
}

// A layout's glyphs carry their line's offset (alignment, a first-line indent): the painter
// adds only its own origin, so end- and centre-aligned text lands inside its box.
TEST(PaintText, AlignedLinesArePaintedWhereTheLayoutPutsThem) {
  for (auto [align, first] : {std::pair{text::AlignEnd, 90.0f}, std::pair{text::AlignCenter, 45.0f},
                              std::pair{text::AlignStart, 0.0f}}) {
    TextPaint t;
    text::Params pr;
    pr.Text = "ab";
    pr.Style.Size = 10;
    pr.Width = 100;
    pr.Align = align;
    auto l = t.sys.Layout(pr);
    ASSERT_EQ(l->Lines[0].Glyphs[0].X, first);
    t.p.textLayout(l.get(), 3, 4, RGB(0, 0, 0), {});
    ASSERT_EQ(t.sc.Glyphs.size(), 2u) << int(align);
    EXPECT_EQ(t.sc.Glyphs[0].X, first + 3) << int(align);
    EXPECT_EQ(t.sc.Glyphs[1].X, first + 8) << int(align);
  }
}

// A line's baseline counts from the layout's top, as its glyphs do: the second line of a
// wrapped text is drawn one line below the first, not twice as far.
TEST(PaintText, WrappedLinesArePaintedOnTheirBaselines) {
  TextPaint t;
  text::Params pr;
  pr.Text = "ab cd";
  pr.Style.Size = 10;
  pr.Width = 12;  // advances of 5: "ab" and "cd" on two lines
  auto l = t.sys.Layout(pr);
  ASSERT_EQ(l->Lines.size(), 2u);
  ASSERT_GT(l->Lines[1].Y, 0);
  t.p.textLayout(l.get(), 3, 4, RGB(0, 0, 0), {});
  ASSERT_EQ(t.sc.Glyphs.size(), 4u);
  EXPECT_EQ(t.sc.Glyphs[3].Y - t.sc.Glyphs[0].Y, l->Lines[1].Baseline - l->Lines[0].Baseline);
}

TEST(PaintText, NothingWithoutALayoutOrOutsideTheClip) {
  TextPaint t;
  t.p.textLayout(nullptr, 0, 0, RGB(0, 0, 0), {.background = RGB(1, 1, 1)});
  EXPECT_TRUE(t.sc.Ops.empty());
  auto l = t.layout("abc");
  t.p.textLayout(l.get(), 300, 0, RGB(0, 0, 0), {});  // right of the clip
  t.p.textLayout(l.get(), 0, 150, RGB(0, 0, 0), {});  // below it
  EXPECT_TRUE(t.sc.Ops.empty());
  // Under a transform nothing is culled: the clip is in other coordinates.
  t.p.transform = scene::Translation(-250, 0);
  t.p.textLayout(l.get(), 300, 0, RGB(0, 0, 0), {});
  EXPECT_EQ(t.sc.Ops.size(), 1u);
}

TEST(PaintText, BackgroundsThenDecorationsThenGlyphs) {
  text::fakeScript sc;
  sc.strokes = {{0, 15, 9, 10}};
  TextPaint t(sc);
  auto l = t.layout("abc");
  textStyle st{.background = RGB(1, 1, 1), .underline = true, .strike = true,
               .decoColor = RGB(9, 9, 9)};
  textSelection sel{.a = 0, .b = 2};
  t.p.textLayout(l.get(), 0, 0, RGB(2, 2, 2), st, &sel);
  std::vector<OpKind> kinds;
  for (const auto& op : t.sc.Ops) kinds.push_back(op.Kind);
  // Line background, selection, underline, strikethrough, glyphs.
  EXPECT_EQ(kinds, (std::vector<OpKind>{OpKind::Fill, OpKind::Fill, OpKind::Fill, OpKind::Fill, OpKind::GlyphRun}));
  EXPECT_EQ(t.sc.Ops[1].Color, t.p.Theme().Selection.scene());
  EXPECT_EQ(t.sc.Ops[1].Rect.W, 10);
  EXPECT_EQ(t.sc.Ops[2].Color, (scene::Color{9, 9, 9, 255}));
  EXPECT_EQ(t.sc.Ops[2].Rect, (scene::Rect{0, 9, 15, 1}));
}

TEST(PaintText, DecorationStyles) {
  struct Case {
    const char* name;
    textStyle st;
    float k;
    text::Stroke stroke;
    size_t ops;  // before the glyph-run op
  } cases[] = {
      {"wavy, 2 thick, 30 long", {.underline = true, .wavy = true}, 1, {0, 30, 10, 12}, 1},
      {"wavy, very short", {.underline = true, .wavy = true}, 1, {0, 0.1f, 10, 11}, 1},
      {"wavy without underline", {.wavy = true}, 1, {0, 30, 10, 12}, 0},
      {"dotted, 1 thick", {.underline = true, .dotted = true}, 1, {0, 30, 10, 11}, 10},
      {"dotted, 2 thick at scale 2", {.underline = true, .dotted = true}, 2, {0, 30, 10, 12}, 5},
      {"an empty stroke", {.underline = true}, 1, {5, 5, 10, 12}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text::fakeScript sc;
    sc.strokes = {c.stroke};
    TextPaint t(sc, c.k);
    auto l = t.layout("a");
    t.p.textForeground(l.get(), 0, 0, RGB(0, 0, 0), c.st);
    ASSERT_EQ(t.sc.Ops.size(), c.ops + 1);
    EXPECT_EQ(t.sc.Ops.back().Kind, OpKind::GlyphRun);
    // The text's own run holds its one glyph, whatever masks the decorations drew.
    EXPECT_EQ(t.sc.Ops.back().End - t.sc.Ops.back().Start, 1);
    EXPECT_EQ(size_t(t.sc.Ops.back().End), t.sc.Glyphs.size());
  }
}

TEST(PaintText, WaveShape) {
  // One stroked path, not a row of bars: its mask swings between the middle line and three
  // pixels below it, half the thickness wider on either side.
  for (float k : {1.0f, 2.0f}) {
    SCOPED_TRACE(k);
    TextPaint t(text::fakeScript{}, k);
    t.p.wave(0, 30, 11, 2, RGB(0, 0, 0));
    ASSERT_EQ(t.sc.Ops.size(), 1u);
    ASSERT_EQ(t.sc.Ops[0].Kind, OpKind::GlyphRun);
    float x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int32_t i = t.sc.Ops[0].Start; i < t.sc.Ops[0].End; ++i) {
      const scene::Glyph& g = t.sc.Glyphs[size_t(i)];
      x0 = std::min(x0, g.X), y0 = std::min(y0, g.Y);
      x1 = std::max(x1, g.X + g.W), y1 = std::max(y1, g.Y + g.H);
    }
    EXPECT_NEAR(x0, -1, 1.01);
    EXPECT_NEAR(x1, 31, 1.01);
    EXPECT_NEAR(y0, 10, 1.01);
    EXPECT_NEAR(y1, 15, 1.01);
  }
}

TEST(PaintText, Dots) {
  TextPaint t(text::fakeScript{}, 2);
  t.p.dots(0, 13, 20, 2, RGB(0, 0, 0));
  ASSERT_EQ(t.sc.Ops.size(), 3u);
  EXPECT_EQ(t.sc.Ops[1].Rect, (scene::Rect{6, 18, 2, 2}));
}

TEST(PaintText, Shades) {
  struct Case {
    Color c;
    uint8_t shade;
  } cases[] = {{RGB(20, 20, 20), 0}, {RGB(128, 128, 128), 1}, {RGB(200, 200, 200), 2},
               {RGB(255, 255, 255), 3}, {RGB(0, 255, 0), 3}, {RGB(255, 0, 0), 1}};
  for (const Case& c : cases) EXPECT_EQ(text::ShadeOf(c.c.R, c.c.G, c.c.B), c.shade) << int(c.c.R);
}

TEST(PaintText, OverlappingGlyphsJoin) {
  text::fakeScript sc;
  sc.join = true;
  // Images twice the advance: neighbours overlap.
  sc.image = [](const text::Font& f, uint32_t id, float scale) {
    text::bitmap b;
    if (id == 0) return b;
    b.w = int(f.Size * scale);
    b.h = int(f.Size * scale);
    b.top = -b.h;
    b.pix.assign(size_t(b.w * b.h), 255);
    return b;
  };
  TextPaint t(sc);
  auto l = t.layout("ab cd");
  t.p.textForeground(l.get(), 0, 0, RGB(0, 0, 0), {});
  ASSERT_EQ(t.sc.Ops.size(), 1u);
  // Every glyph overlaps the next, so the line is one image.
  EXPECT_EQ(t.sc.Glyphs.size(), 1u);
  EXPECT_GE(t.sc.Glyphs[0].W, 25);
}

TEST(PaintText, GlyphsOfCodeThatDrawsForItself) {
  TextPaint t;
  auto l = t.layout("abc");
  std::vector<Glyph> gs;
  for (const text::Glyph& g : l->Lines[0].Glyphs) gs.push_back({.X = g.X, .Advance = g.Advance, .font = g.Font, .id = g.ID});
  gs[1].font = nullptr;  // skipped
  t.p.Glyphs({}, 0, 10, RGB(0, 0, 0));
  EXPECT_TRUE(t.sc.Ops.empty());
  t.p.Glyphs(gs, 2, 10, RGBA(0, 0, 0, 0));
  t.p.opacity = 0;
  t.p.Glyphs(gs, 2, 10, RGB(0, 0, 0));
  ASSERT_EQ(t.sc.Ops.size(), 2u);
  ASSERT_EQ(t.sc.Glyphs.size(), 4u);
  for (const scene::Glyph& g : t.sc.Glyphs) EXPECT_EQ(g.Color.A, 0);  // still drawn, unseen
  EXPECT_EQ(t.sc.Glyphs[0].X, 2);
  EXPECT_EQ(t.sc.Glyphs[1].X, 12);
  // Off the clip to the right: nothing; under a transform: no culling.
  t.p.opacity = 1;
  t.p.Glyphs(gs, 500, 10, RGB(0, 0, 0));
  EXPECT_EQ(t.sc.Ops.size(), 2u);
  t.p.transform = scene::Translation(-400, 0);
  t.p.Glyphs(gs, 500, 10, RGB(0, 0, 0));
  EXPECT_EQ(t.sc.Ops.size(), 3u);
}

TEST(PaintText, TextLineDrawsTheFirstLineInClusterColours) {
  TextPaint t;
  text::Params pr;
  pr.Text = "ab cd";
  pr.Style.Size = 10;
  pr.Width = 12;  // two lines
  auto l = t.sys.Layout(pr);
  ASSERT_EQ(l->Lines.size(), 2u);
  t.p.TextLine(l.get(), 0, 10, [](int64_t cluster) { return RGB(uint8_t(cluster * 10), 0, 0); });
  ASSERT_EQ(t.sc.Ops.size(), 1u);
  std::vector<uint8_t> reds;
  for (const scene::Glyph& g : t.sc.Glyphs) reds.push_back(g.Color.R);
  EXPECT_EQ(reds, (std::vector<uint8_t>{0, 10}));  // "ab" of the first line only
  t.p.TextLine(nullptr, 0, 10, [](int64_t) { return RGB(0, 0, 0); });
  EXPECT_EQ(t.sc.Ops.size(), 1u);
}

TEST(PaintText, InlineObjectsAreHandedToTheirPainterWhenVisible) {
  TextPaint t;
  text::Params pr;
  pr.Text = "a\uFFFCb\uFFFC";
  pr.Style.Size = 10;
  pr.Spans = text::EncodeSpans({{.End = 1}, {.End = 2, .ObjectWidth = 20, .ObjectHeight = 8, .ObjectDescent = 2},
                                {.End = 3}, {.End = 4, .ObjectWidth = 20, .ObjectHeight = 8}});
  auto l = t.sys.Layout(pr);
  std::vector<std::pair<int64_t, Rect>> seen;
  auto fn = [&](Painter&, int64_t i, Rect r) { seen.push_back({i, r}); };
  t.p.clip = {0, 0, 30, 100};  // the second object, from x 33, lies beyond it
  t.p.textObjects(l.get(), fn, 3, 4);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 1);
  const text::Line& line = l->Lines[0];
  EXPECT_FLOAT_EQ(seen[0].second.Y, 4 + line.Y + line.Baseline - 8);
  EXPECT_FLOAT_EQ(seen[0].second.H, 10);
  EXPECT_FLOAT_EQ(seen[0].second.W, 20);
}

// A text painted again at the same x copies its glyphs from its last paint onto its new
// baselines. Every frame must still show what a fresh view shows: a move, a new colour, new
// text in the same place, a fractional x, a partial clip and an opacity each change glyphs.
TEST(PaintText, KeptGlyphsMatchAFreshPaint) {
  text::System& sys = phasedSystem();
  struct look {
    float x = 10, y = 10;
    Color c = RGB(0, 0, 0);
    std::string text = "abc";
    float opacity = 1;
    float clipX = 0, clipW = 200;  // a clipping box the text keeps its window x in
  };
  auto viewOf = [](const look& k) {
    return [&k](Context& c) {
      Box(c).Size(200, 100).Children([&] {
        Box(c).Absolute().Left(k.clipX).Top(0).Size(k.clipW, 100).ClipX().Children([&] {
          Text(c, k.text).Absolute().Left(k.x - k.clipX).Top(k.y).TextColor(k.c).Opacity(k.opacity);
        });
      });
    };
  };
  look now;
  Tester t(viewOf(now), 200, 100, {.Text = &sys});
  const look steps[] = {
      {},
      {.y = 30},
      {.y = 31},
      {.y = 31, .c = RGB(200, 0, 0)},
      {.y = 31, .c = RGB(200, 0, 0), .text = "abd"},
      {.y = 31, .c = RGB(200, 0, 0), .text = "ab\ncd"},
      {.y = 50, .c = RGB(200, 0, 0), .text = "ab\ncd"},
      {.x = 10.3f, .y = 50, .text = "ab\ncd"},
      {.x = 10.3f, .y = 92, .text = "ab\ncd"},
      {.x = 10.3f, .y = 60, .text = "ab\ncd"},
      {.x = 10.3f, .y = 60.4f, .text = "ab\ncd", .opacity = 0.5f},
      {.x = -3, .y = 60, .text = "ab\ncd"},
      {.x = 10.3f, .y = 20, .text = "ab\ncd"},
      // The clip moves across glyphs of text that stays where it was.
      {.y = 20},
      {.y = 20, .clipW = 13},
      {.y = 20},
      {.y = 20, .clipX = 12, .clipW = 188},
      {.y = 21},
      {.y = 21, .clipX = 12, .clipW = 188},
      // Far enough left to cut the first glyph's whole reach but not the text's box.
      {.y = 21, .text = "abcdef"},
      {.y = 21, .text = "abcdef", .clipX = 36, .clipW = 164},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    now = steps[i];
    t.Frame();
    Tester fresh(viewOf(now), 200, 100, {.Text = &sys});
    fresh.Frame();
    const auto& got = t.Scene().Glyphs;
    const auto& want = fresh.Scene().Glyphs;
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    for (size_t g = 0; g < got.size(); ++g) EXPECT_TRUE(got[g] == want[g]) << "glyph " << g;
    EXPECT_TRUE(t.Scene().Ops == fresh.Scene().Ops);
  }
}

// A scrolled list, one frame per step: the frame that reuses kept glyphs (its rows' own or,
// for new rows, those of their shared layouts) equals the frame painted again with nothing
// kept, through moves by whole and fractional units, scale, colour, text, opacity, font size,
// a text background and a clip that cuts the last row.
TEST(PaintText, ListFramesWithKeptGlyphsMatchFramesWithout) {
  text::System& sys = phasedSystem();
  struct look {
    float scroll = 0;
    float scale = 1;
    Color c = RGB(0, 0, 0);
    int shift = 0;  // which word each row shows
    float opacity = 1;
    float height = 100;
    float size = 0;  // 0 inherits
    Color bg;
  };
  static const char* words[] = {"alpha", "beta", "gamma", "delta"};
  look now;
  ListState ls;
  Tester t(
      [&](Context& c) {
        Box(c).Size(200, now.height).Opacity(now.opacity).Children([&] {
          List(c, &ls, 1000, [&](int i) {
            Row(c).Height(20).Children([&] {
              Element e = Text(c, words[(i + now.shift) % 4]).TextColor(now.c);
              if (now.size > 0) e.FontSize(now.size);
              if (now.bg.A != 0) e.TextBackground(now.bg);
            });
          }).Fill();
        });
      },
      200, 120, {.Text = &sys});
  t.settle();
  state* list = nullptr;
  for (auto& [id, st] : t.runtime().states) {
    if (st->list != nullptr) list = st;
  }
  ASSERT_NE(list, nullptr);
  const look steps[] = {
      {},
      {.scroll = 37},
      {.scroll = 74},
      {.scroll = 74.5f},
      {.scroll = 75.25f},
      {.scroll = 75.25f, .scale = 1.5f},
      {.scroll = 112, .scale = 1.5f},
      {.scroll = 112},
      {.scroll = 149, .c = RGB(200, 0, 0)},
      {.scroll = 186, .c = RGB(200, 0, 0), .shift = 1},
      {.scroll = 223, .shift = 1, .opacity = 0.5f},
      {.scroll = 260, .shift = 1},
      {.scroll = 260, .shift = 1, .height = 90},
      {.scroll = 270, .shift = 1, .height = 90},
      {.scroll = 5000, .shift = 1},
      // What the glyphs kept last frame do not show.
      {.scroll = 5000, .shift = 1, .size = 19},
      {.scroll = 5020, .shift = 1, .size = 19},
      {.scroll = 5030, .shift = 1},
      {.scroll = 5030, .shift = 1, .bg = RGB(0, 200, 0)},
      {.scroll = 5031, .shift = 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    now = steps[i];
    list->scrollY = now.scroll;
    t.SetScale(now.scale);
    t.Frame();
    const scene::Scene kept = t.Scene();
    ASSERT_FALSE(kept.Glyphs.empty());
    for (auto& [id, st] : t.runtime().states) st->painted.reset();
    for (keptGlyphs& g : t.runtime().shapes->glyphs) g.clear();
    t.Frame();
    const scene::Scene& fresh = t.Scene();
    ASSERT_EQ(kept.Glyphs.size(), fresh.Glyphs.size());
    for (size_t g = 0; g < kept.Glyphs.size(); ++g) {
      EXPECT_TRUE(kept.Glyphs[g] == fresh.Glyphs[g]) << "glyph " << g;
    }
    EXPECT_TRUE(kept.Ops == fresh.Ops);
  }
}

// Plain texts and blocks of blocks in a clipping element, among children that are not plain
// (a background, an absolute box): painted in runs, they make the scene that painting every
// element on its own makes, in the first frame and in the next, which replays kept glyphs.
TEST(PaintText, PlainRunsAmongOtherChildrenPaintAsElementsDo) {
  text::System& sys = phasedSystem();
  auto view = [](Context& c) {
    Box(c).Size(200, 100).Clip().Children([&] {
      Text(c, "alpha");
      Box(c).Size(30, 10).Background(RGB(200, 0, 0));
      Row(c).Children([&] {
        Text(c, "beta");
        Row(c).Children([&] { Text(c, "gamma"); });
      });
      Box(c).Absolute().Left(5).Top(5).Size(8, 8).Background(RGB(0, 0, 200));
      Text(c, "delta");
    });
  };
  Tester runs(view, 200, 120, {.Text = &sys});
  Tester each(view, 200, 120, {.Text = &sys});
  each.runtime().painter.blocks = false;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    for (Tester* t : {&runs, &each}) {
      t->Host().invalidate();
      t->Frame();
    }
    const scene::Scene &got = runs.Scene(), &want = each.Scene();
    ASSERT_EQ(got.Glyphs.size(), want.Glyphs.size());
    ASSERT_FALSE(got.Glyphs.empty());
    for (size_t g = 0; g < got.Glyphs.size(); ++g) {
      EXPECT_TRUE(got.Glyphs[g] == want.Glyphs[g]) << "glyph " << g;
    }
    EXPECT_TRUE(got.Ops == want.Ops);
  }
}

TEST(PaintText, VisibleIsTheClipBroughtBack) {
  TextPaint t;
  t.p.clip = {0, 0, 100, 50};
  EXPECT_EQ(t.p.Visible(), (Rect{0, 0, 100, 50}));
  t.p.transform = scene::Scaling(2, 2);
  EXPECT_EQ(t.p.Visible(), (Rect{0, 0, 50, 25}));
  t.p.transform = scene::Rotation(90);  // the box of the rotated clip
  Rect v = t.p.Visible();
  EXPECT_NEAR(v.X, 0, 1e-4);
  EXPECT_NEAR(v.Y, -100, 1e-4);
  EXPECT_NEAR(v.W, 50, 1e-4);
  EXPECT_NEAR(v.H, 100, 1e-4);
  t.p.transform = scene::Matrix(0, 0, 0, 0, 5, 5);  // cannot be inverted
  EXPECT_EQ(t.p.Visible(), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(t.p.Scale(), 1);
}

}  // namespace
}  // namespace vexo::ui

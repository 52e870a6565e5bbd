// Text painting with the native text engine and the system's fonts: selections and
// underlines over Arabic and mixed-direction lines follow the glyphs, and a card with text
// draws as its committed pictures (testdata/paint; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

text::System& nativeText() {
  static text::System sys;
  return sys;
}

struct Native {
  Headless host;
  engine e{[](Context&) {}, &host, &nativeText()};
  scene::Scene sc;
  Painter& p = e.painter;
  Native() { p.reset(&e, &sc, 1, 400, 100); }
  std::shared_ptr<const text::Layout> layout(const std::string& s) {
    text::Params pr;
    pr.Text = s;
    pr.Style.Family = "sans-serif";
    pr.Style.Size = 20;
    return nativeText().Layout(pr);
  }
};

// Union of the horizontal extents of the line's glyphs whose clusters fall in [a, b).
std::vector<std::pair<float, float>> glyphSpans(const text::Line& line, int64_t a, int64_t b, bool in) {
  std::vector<std::pair<float, float>> out;
  for (const text::Glyph& g : line.Glyphs) {
    bool inside = g.Cluster >= a && g.Cluster < b;
    if (inside == in && g.Advance > 0) out.push_back({line.X + g.X, line.X + g.X + g.Advance});
  }
  return out;
}

bool covered(const std::vector<scene::Op>& ops, float x0, float x1) {
  float mid = (x0 + x1) / 2;
  for (const scene::Op& op : ops) {
    if (op.Kind == scene::Kind::Fill && op.Rect.X <= mid && mid <= op.Rect.X + op.Rect.W) return true;
  }
  return false;
}

TEST(PaintTextNative, SelectionsFollowTheGlyphsAcrossDirections) {
  struct Case {
    const char* name;
    std::string text;
    int64_t a, b;
  } cases[] = {
      // "مرحبا بالعالم", its second word selected.
      {"arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", 6, 13},
      // "ab مرحبا cd", from inside the Latin run into the Arabic one.
      {"mixed", "ab \u0645\u0631\u062D\u0628\u0627 cd", 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Native t;
    auto l = t.layout(c.text);
    ASSERT_EQ(l->Lines.size(), 1u);
    textSelection sel{.a = c.a, .b = c.b};
    t.p.textSelected(l.get(), 0, 0, sel, RGB(0, 0, 255));
    ASSERT_FALSE(t.sc.Ops.empty());
    for (auto [x0, x1] : glyphSpans(l->Lines[0], c.a, c.b, true)) {
      EXPECT_TRUE(covered(t.sc.Ops, x0, x1)) << "selected glyph at " << x0;
    }
    for (auto [x0, x1] : glyphSpans(l->Lines[0], c.a, c.b, false)) {
      EXPECT_FALSE(covered(t.sc.Ops, x0, x1)) << "unselected glyph at " << x0;
    }
  }
}

TEST(PaintTextNative, UnderlinesSpanTheLineInBothDirections) {
  for (const char* s : {"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
                        "ab \u0645\u0631\u062D\u0628\u0627 cd"}) {
    SCOPED_TRACE(s);
    Native t;
    auto l = t.layout(s);
    t.p.textForeground(l.get(), 10, 0, RGB(0, 0, 0), {.underline = true, .strike = true});
    float lo = 1e9, hi = -1e9;
    for (const text::Glyph& g : l->Lines[0].Glyphs) {
      lo = std::min(lo, 10 + l->Lines[0].X + g.X);
      hi = std::max(hi, 10 + l->Lines[0].X + g.X + g.Advance);
    }
    // The strokes may come in pieces (one per run); together they span the line.
    std::vector<std::pair<float, float>> pieces;
    for (const scene::Op& op : t.sc.Ops) {
      if (op.Kind != scene::Kind::Fill) continue;
      EXPECT_GE(op.Rect.X, lo - 1.5f);
      EXPECT_LE(op.Rect.X + op.Rect.W, hi + 1.5f);
      pieces.push_back({op.Rect.X, op.Rect.X + op.Rect.W});
    }
    for (float x = lo + 1; x < hi - 1; x += 0.5f) {
      EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [&](auto p) { return p.first <= x && x <= p.second; })) << x;
    }
    EXPECT_EQ(t.sc.Ops.back().Kind, scene::Kind::GlyphRun);
  }
}

TEST(PaintTextNative, ShapeAndMetrics) {
  EXPECT_TRUE(Shape("", {.Family = "sans-serif", .Size = 12}).empty());
  std::vector<Glyph> gs = Shape("a  b", {.Family = "sans-serif", .Size = 12, .Thicken = true});
  ASSERT_EQ(gs.size(), 4u);  // spaces kept
  EXPECT_TRUE(gs[3].thick);
  EXPECT_GT(gs[3].X, gs[1].X);
  FontMetrics plain = Font{.Family = "sans-serif", .Size = 12}.Metrics();
  FontMetrics tall = Font{.Family = "sans-serif", .Size = 12, .LineHeight = 5}.Metrics();
  EXPECT_EQ(plain.Ascent, tall.Ascent);
  EXPECT_EQ(plain.LineGap, tall.LineGap);
  EXPECT_GT(plain.Ascent, 0);
  EXPECT_GE(plain.LineGap, 0);
}

// A card: shadow, rounded border, a line of text with a selection and an underline, an
// Arabic line with a wavy one, and a clipped child.
const scene::Scene& card(engine& e, std::deque<node>& nodes, float k) {
  auto add = [&](node* parent, Rect r) {
    node& n = nodes.emplace_back();
    n.x = r.X, n.y = r.Y, n.w = r.W, n.h = r.H;
    if (parent) parent->add(&n);
    return &n;
  };
  node* root = add(nullptr, {0, 0, 240, 120});
  root->bg = RGB(244, 244, 240);
  node* c = add(root, {16, 12, 200, 92});
  c->bg = RGB(255, 255, 255);
  c->radii = {10, 10, 10, 10};
  c->editLs(&layoutStyle::border) = {1, 1, 1, 1};
  c->borderC = RGB(200, 200, 210);
  c->paint.edit().shadows = {{.y = 3, .blur = 10, .color = RGBA(0, 0, 0, 70)}};
  c->flags = flagClipX | flagClipY;
  auto textNode = [&](Rect r, const std::string& s, textStyle st, Color col) {
    node* n = add(c, r);
    n->kind = kindText;
    text::Params pr;
    pr.Text = s;
    pr.Style.Family = "sans-serif";
    pr.Style.Size = 15;
    n->tl = nativeText().Layout(pr);
    n->textColor = col;
    n->textDeco = st;
    return n;
  };
  textNode({28, 20, 180, 24}, "Vellum cards", {.underline = true}, RGB(30, 30, 40));
  textNode({28, 50, 180, 24}, "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
           {.underline = true, .wavy = true, .decoColor = RGB(200, 40, 40)}, RGB(60, 60, 60));
  node* tag = add(c, {150, 80, 90, 40});  // runs past the card: clipped
  tag->bg = RGB(255, 220, 120);
  tag->radii = {6, 6, 6, 6};
  std::function<void(node*)> ink = [&](node* n) {
    for (node* ch = n->first; ch; ch = ch->next) ink(ch);
    setInk(n, n->x, n->y, n->w, n->h);
  };
  ink(root);
  e.c.root = root;
  e.painted = {240, 120, k};
  e.paint();
  // As the frame loop does: a full atlas is made room in and the frame painted again.
  for (int retry = 0; retry < 2 && nativeText().Full(); ++retry) {
    nativeText().MakeRoom();
    e.paint();
  }
  return *e.scene;
}

TEST(PaintTextNative, CardGoldens) {
  const std::string dir = base::SourcePath("vexo/ui/testdata/paint");
  for (float k : {1.0f, 1.5f}) {
    std::string file = dir + (k == 1 ? "/card@1.png" : "/card@1.5.png");
    SCOPED_TRACE(file);
    Headless host;
    engine e([](Context&) {}, &host, &nativeText());
    std::deque<node> nodes;
    text::TextFrame frame(nativeText());
    const scene::Scene& s = card(e, nodes, k);
    auto img = raster::NewImage(s.Width, s.Height);
    raster::Render(*img, s);
    raster::testing::Png got{img->W, img->H, img->RGBA()};  // opaque: premultiplied is straight
    // Glyph rasterisation may move by a rounding step between builds.
    raster::testing::CompareGolden(file, got, 4, 48, 500);
  }
}

}  // namespace
}  // namespace vexo::ui

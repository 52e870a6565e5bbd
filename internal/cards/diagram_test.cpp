// Diagram cards, the full view's preview and fences: the edge cases as one table, the caches
// (errors kept like diagrams, the fence bound), and diagrams far out drawn without text.
#include "internal/cards/diagram.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {
namespace {

namespace mm = vexo::mermaid;

constexpr std::string_view kChart = "flowchart LR\n  A[Start] --> B{Choice}\n  B --> C[One]\n  B --> D[Two]\n";

doc::Node diagramCard(std::string text, double w) {
  doc::Node n;
  n.ID = doc::ID("n:diagram");
  n.Kind = doc::Kind::Diagram;
  n.Text = std::move(text);
  n.W = w;
  return n;
}

// What a view built: the labels of its accessibility tree and its scene.
struct built {
  std::vector<std::string> labels;
  vexo::scene::Scene scene;
  bool has(std::string_view s) const { return std::find(labels.begin(), labels.end(), s) != labels.end(); }
  // Glyphs of text, not of drawn shapes.
  int64_t textGlyphs() const {
    int64_t n = 0;
    for (const auto& g : scene.Glyphs) n += !g.Linear;
    return n;
  }
  // Horizontal extent of everything drawn as shapes.
  std::pair<float, float> shapesX() const {
    float lo = 1e9f, hi = -1e9f;
    for (const auto& g : scene.Glyphs) {
      if (g.Linear) lo = std::min(lo, g.X), hi = std::max(hi, g.X + g.W);
    }
    return {lo, hi};
  }
};

built build(const std::function<void(vexo::ui::Context&)>& body, int64_t w = 900, int64_t h = 600) {
  vexo::ui::Theme theme = vexo::ui::LightTheme();
  auto t = vexo::ui::NewTester(
      [&](vexo::ui::Context& c) {
        c.SetTheme(&theme);
        vexo::ui::Box(c).Size(float(w), float(h)).Children([&] { body(c); });
      },
      w, h);
  t->Frame();
  vexo::platform::SurfaceEvent on;
  on.Kind = vexo::platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  t->Frame();
  built b;
  for (const auto& a : t->Host().access.Nodes) b.labels.push_back(a.Label);
  b.scene = t->Scene();
  return b;
}

// A card's body in a box of the card's inner size at a zoom.
built cardBody(diagramMap& m, const doc::Node& n, double zoom) {
  return build([&](vexo::ui::Context& c) {
    vexo::ui::Box(c).Size(float((n.W - 34) * zoom), float((diagramHeight(m, n) - 34) * zoom)).Children([&] {
      diagramBody(c, m, n, zoom);
    });
  });
}

TEST(DiagramCards, EdgeCases) {
  diagramMap m;
  double natural = layoutDiagram(kChart, 1e6).sc->Width;
  ASSERT_GT(natural, 100);
  const std::string bad = "flowchart LR\n  A --> [oops\n";
  auto badErr = layoutDiagram(bad, 400).err;
  ASSERT_TRUE(badErr);

  // A source of blanks and line feeds.
  {
    doc::Node n = diagramCard(" \n\t\n  ", 300);
    EXPECT_EQ(diagramHeight(m, n), 58);
    EXPECT_FALSE(m[n.ID].sc || m[n.ID].err);
    EXPECT_TRUE(cardBody(m, n, 1).has("Mermaid…"));
  }
  // A syntax error: only the message's first line, 90 high.
  {
    doc::Node n = diagramCard(bad, 300);
    EXPECT_EQ(diagramHeight(m, n), 90);
    built b = cardBody(m, n, 1);
    EXPECT_TRUE(b.has(std::string(firstLine(badErr->Message())))) << badErr->Message();
  }
  // Wider than the diagram: centred, not enlarged.
  double naturalH = 0;
  {
    doc::Node n = diagramCard(std::string(kChart), natural + 34 + 300);
    naturalH = diagramHeight(m, n);
    EXPECT_EQ(m[n.ID].fit, 1);
    EXPECT_DOUBLE_EQ(naturalH, m[n.ID].sc->Height + 34);
    built b = cardBody(m, n, 1);
    auto [lo, hi] = b.shapesX();
    float inner = float(n.W - 34);
    EXPECT_NEAR(lo, inner - hi, 3) << "left " << lo << " right " << inner - hi;
    EXPECT_NEAR(hi - lo, natural, 6);  // strokes reach half their width out, masks a pixel more
  }
  // Narrower: shrunk to the inner width, the height in proportion; never below 40 inside.
  for (double w : {natural / 2 + 34, 50.0, 10.0}) {
    doc::Node n = diagramCard(std::string(kChart), w);
    double inner = std::max(w - 34, 40.0);
    double h = diagramHeight(m, n);
    EXPECT_DOUBLE_EQ(m[n.ID].fit, inner / natural) << w;
    EXPECT_NEAR(h - 34, (naturalH - 34) * inner / natural, 1e-9) << w;
  }
  // The first line of a text.
  EXPECT_EQ(firstLine("one\ntwo\nthree"), "one");
  EXPECT_EQ(firstLine("only"), "only");
  EXPECT_EQ(firstLine("\nafter"), "");
}

TEST(DiagramCards, LayoutsAndErrorsAreKeptUntilTextOrWidthChange) {
  diagramMap m;
  for (std::string src : {std::string(kChart), std::string("flowchart LR\n  A -->")}) {
    doc::Node n = diagramCard(src, 400);
    const diagram& first = diagramOf(m, n);
    ASSERT_TRUE(first.sc || first.err);
    // Marks the entry: a second look with the same text and width must hand it back untouched.
    m[n.ID].fit = 0.125;
    m[n.ID].err = vexo::base::NewError("kept");
    EXPECT_EQ(diagramOf(m, n).fit, 0.125);
    EXPECT_EQ(diagramOf(m, n).err->Message(), "kept");
    n.W = 401;
    EXPECT_NE(diagramOf(m, n).fit, 0.125) << src;
    EXPECT_EQ(m[n.ID].width, 401);
    m[n.ID].err = vexo::base::NewError("kept");
    n.Text += "\n";
    EXPECT_TRUE(!diagramOf(m, n).err || diagramOf(m, n).err->Message() != "kept") << src;
  }
  EXPECT_EQ(m.size(), 1u);

  // The full view keeps its own, by text and width in pixels.
  std::optional<diagram> slot;
  doc::Node n = diagramCard(std::string(kChart), 200);
  built b = build([&](vexo::ui::Context& c) { diagramFullPreview(c, slot, n, 700); });
  ASSERT_TRUE(slot && slot->sc);
  EXPECT_EQ(slot->width, 700);
  EXPECT_TRUE(b.has("Diagram preview"));
  auto sc = slot->sc;
  build([&](vexo::ui::Context& c) { diagramFullPreview(c, slot, n, 700); });
  EXPECT_EQ(slot->sc, sc);
  build([&](vexo::ui::Context& c) { diagramFullPreview(c, slot, n, 300); });
  EXPECT_NE(slot->sc, sc);
  n.Text = "\n ";
  EXPECT_TRUE(build([&](vexo::ui::Context& c) { diagramFullPreview(c, slot, n, 300); }).has("Enter Mermaid to preview the diagram."));
}

TEST(DiagramFences, CacheByKeyEmptiedWholeWhenFull) {
  EXPECT_EQ(fenceKey("pie\n", 312), std::string("pie\n\0" "312.0", 10));
  EXPECT_EQ(fenceKey("a", 99.96), std::string("a\0" "100.0", 7));
  fenceMap f;
  const diagram& one = fenceDiagram(f, kChart, 300);
  ASSERT_TRUE(one.sc);
  EXPECT_EQ(one.width, 300);
  auto sc = one.sc;
  EXPECT_EQ(fenceDiagram(f, kChart, 300).sc, sc);
  for (int i = 1; i < 129; i++) fenceDiagram(f, "pie\n\"a\": " + std::to_string(i), 300);
  EXPECT_EQ(f.size(), 129u);
  EXPECT_EQ(fenceDiagram(f, kChart, 300).sc, sc) << "129 entries are all kept";
  // The 130th distinct key: a different width of a source already there.
  fenceDiagram(f, kChart, 301);
  EXPECT_EQ(f.size(), 1u);
  EXPECT_TRUE(f.contains(fenceKey(kChart, 301)));

  // A fence: its error at 11 × scale, nothing for a blank source, else the diagram scaled.
  built err = build([&](vexo::ui::Context& c) { mermaid(c, f, "sequenceDiagram\n  A->>", 300, 1); });
  EXPECT_TRUE(err.has(f[fenceKey("sequenceDiagram\n  A->>", 300)].err->Message()));
  built blank = build([&](vexo::ui::Context& c) { mermaid(c, f, "  \n", 300, 1); });
  EXPECT_EQ(blank.scene.Glyphs.size(), 0u);
  built two = build([&](vexo::ui::Context& c) { mermaid(c, f, kChart, 300, 2); });
  auto [lo, hi] = two.shapesX();
  double w = f[fenceKey(kChart, 300)].sc->Width * f[fenceKey(kChart, 300)].fit * 2;
  EXPECT_NEAR(hi - lo, w, 4);
}

TEST(DiagramCards, FarOutNoTextAndLinesOfAtLeastThreeQuartersOfAPixel) {
  diagramMap m;
  const std::string src = "---\ntitle: Far\n---\nflowchart LR\n  A[Start] --> B[End]\n";
  doc::Node n = diagramCard(src, 400);
  EXPECT_GT(cardBody(m, n, 1).textGlyphs(), 0);
  built far = cardBody(m, n, 0.25);  // 14 × 0.25 < 4: unreadable
  EXPECT_EQ(far.textGlyphs(), 0);
  EXPECT_GT(far.scene.Glyphs.size(), 0u);

  // What the hook asks of the painter, through a recording surface.
  struct recorder : mm::Canvas {
    double thinnest = 1e9;
    int texts = 0, fills = 0;
    void Fill(const mm::PathD&, mm::Color) override { fills++; }
    void Stroke(const mm::PathD&, double w, mm::Color, std::span<const double>) override { thinnest = std::min(thinnest, w); }
    void Text(std::string_view, double, double, double, mm::Color, mm::Align) override { texts++; }
  };
  for (std::string s : {src, std::string("sequenceDiagram\nactor A\nA->>B: x\nNote over A: n"), std::string("pie title T\n\"a\": 1")}) {
    auto d = mm::Layout(s);
    ASSERT_TRUE(d);
    recorder r;
    mm::Paint(r, *d, {.Look = &diagramLook(false), .Scale = 0.05, .Hook = drawSmallDiagramItem}, {0, 0});
    EXPECT_EQ(r.texts, 0) << s;
    EXPECT_GE(r.thinnest, 0.75 - 1e-12) << s;
    EXPECT_GT(r.fills, 0) << s;
  }
}

TEST(DiagramCards, LooksFollowTheTable) {
  const mm::Theme &l = diagramLook(false), &d = diagramLook(true);
  EXPECT_EQ(l.Background, (mm::Color{0xf4, 0xf4, 0xf4}));
  EXPECT_EQ(l.Critical, (mm::Color{0x24, 0x24, 0x24}));
  EXPECT_EQ(l.Series[7], (mm::Color{0xb0, 0xb0, 0xb0}));
  EXPECT_EQ(d.Foreground, (mm::Color{0xee, 0xee, 0xee}));
  EXPECT_EQ(d.AlternateSurface, (mm::Color{0x33, 0x33, 0x33}));
  EXPECT_EQ(d.Series[0], (mm::Color{0xb0, 0xb0, 0xb0}));
  EXPECT_EQ(l.CornerRadius, 4);
  EXPECT_EQ(d.StrokeWidth, 1);
}

}  // namespace
}  // namespace plenith::cards

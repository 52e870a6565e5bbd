// Painting through a recording surface: what the default drawing emits, scale and origin, and
// the per-item hook.
#include <gtest/gtest.h>

#include "vexo/internal/mermaid/paint.h"

namespace vexo::mermaid {
namespace {

using base::PointD;

// A canvas that turns drawing calls into a flat list, so tests can compare order, colour and
// position. For paths it keeps the first command's point alone, which is enough to check scale and
// origin; an empty path throws from at(0).
struct recorder : Canvas {
  struct op {
    char kind;  // 'f' fill, 's' stroke, 't' text
    double width = 0;
    bool dashed = false;
    std::string text;
    Color c;
    double x = 0, y = 0, size = 0;
  };
  std::vector<op> ops;
  void Fill(const PathD& p, Color c) override {
    ops.push_back({'f', 0, false, "", c, p.Cmds.at(0).Pts[0].X, p.Cmds.at(0).Pts[0].Y});
  }
  void Stroke(const PathD& p, double w, Color c, std::span<const double> dash) override {
    ops.push_back({'s', w, !dash.empty(), "", c, p.Cmds.at(0).Pts[0].X, p.Cmds.at(0).Pts[0].Y});
  }
  void Text(std::string_view s, double x, double y, double size, Color c, Align) override {
    ops.push_back({'t', 0, false, std::string(s), c, x, y, size});
  }
  int count(char k) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const op& o : ops) n += o.kind == k;
    return n;
  }
};

// Between them these sources bring in dotted, thick and crossed edges, a subgraph, an actor,
// automatic numbers, a loop, a note and pie slices.
const char* kEachType[] = {
    "---\ntitle: T\n---\nflowchart LR\nA[a] -.-> B((b)) ==> C{c}\nsubgraph S\nC --x D[(d)]\nend",
    "sequenceDiagram\nautonumber\nactor U\nU->>+S: hi\nloop l\nS--)U: x\nend\nNote over U: n\nS-->>-U: bye",
    "pie showData title P\n\"a\": 3\n\"b\": 1",
};

TEST(Paint, DefaultDrawingShowsEveryLabelAtScaleAndOrigin) {
  for (const char* src : kEachType) {
    SCOPED_TRACE(src);
    auto d = Layout(src);
    ASSERT_TRUE(d) << d.error().Message();
    recorder one, two;
    Paint(one, *d, {}, {0, 0});
    Paint(two, *d, {.Scale = 1.5}, {10, 20});
    // An assertion, not an expectation, because the loop below reads both lists by the same index.
    ASSERT_EQ(one.ops.size(), two.ops.size());
    int texts = 0;
    for (size_t i = 0; i < one.ops.size(); i++) {
      const auto &a = one.ops[i], &b = two.ops[i];
      // The second painting must be the first one scaled and then moved: a point at (4, 2) has to
      // appear at (16, 23). Widths and text sizes scale but do not move.
      EXPECT_NEAR(b.x, 10 + 1.5 * a.x, 1e-6);
      EXPECT_NEAR(b.y, 20 + 1.5 * a.y, 1e-6);
      EXPECT_NEAR(b.width, 1.5 * a.width, 1e-6);
      if (a.kind == 't') {
        texts++;
        EXPECT_NEAR(b.size, 1.5 * a.size, 1e-6);
      }
    }
    size_t lines = 0;
    for (const Item& it : d->Items) {
      // Empty lines are left out because the painter emits no text for them.
      for (const auto& l : it.Lines) lines += !l.empty();
      for (const auto& dv : it.Dividers) lines += dv.Lines.size();
      // A block's keyword and a message's number are texts of their own, outside the item's lines.
      lines += !it.Keyword.empty() + (it.Number > 0);
    }
    EXPECT_EQ(size_t(texts), lines);
    EXPECT_GT(one.count('f'), 0);
    EXPECT_GT(one.count('s'), 0);
  }
}

TEST(Paint, ColoursComeFromTheLook) {
  auto d = *Layout("flowchart LR\nA -.-> B");
  Theme look = DefaultTheme();
  // These colours occur nowhere else in the look, so a match proves which role was used.
  look.Surface = {1, 2, 3};
  look.Line = {4, 5, 6};
  recorder r;
  Paint(r, d, {.Look = &look}, {0, 0});
  bool surface = false, dashedLine = false;
  for (const auto& o : r.ops) {
    surface |= o.kind == 'f' && o.c == look.Surface;
    // The arrowhead has the line's colour too, but it is a fill, so the kind has to be tested as
    // well.
    dashedLine |= o.kind == 's' && o.c == look.Line && o.dashed;
  }
  EXPECT_TRUE(surface);
  EXPECT_TRUE(dashedLine);
}

TEST(Paint, HookReplacesEachItemsDrawing) {
  auto d = *Layout(kEachType[1]);
  recorder r;
  size_t seen = 0;
  double scale = 0;
  PaintOptions o{.Scale = 0};  // not positive: the hook's painter reads 1
  o.Hook = [&](ItemPainter& p, const Item& it, Style& s, const std::function<void()>& drawDefault) {
    seen++;
    scale = p.Scale();
    (void)drawDefault;
    // The change reaches the canvas because the same style is passed on to the calls below. Marker
    // strokes take at least this width, which is why 3 serves as a lower bound for the recorded
    // strokes.
    s.StrokeWidth = 3;
    p.Shapes(it, s);
    p.Markers(it, s);
    p.Picture(it, s);
  };
  Paint(r, d, o, {0, 0});
  EXPECT_EQ(seen, d.Items.size());
  EXPECT_EQ(scale, 1);
  // Label is never called by this hook, so no text may appear, not even a message's number.
  EXPECT_EQ(r.count('t'), 0);
  for (const auto& op : r.ops) {
    if (op.kind == 's') {
      EXPECT_GE(op.width, 3);
    }
  }
  // The default drawing handed to the hook draws the item whole.
  recorder all;
  // The scale of 0 is still set here; it counts as 1, so both paintings work at the same scale.
  o.Hook = [](ItemPainter&, const Item&, Style&, const std::function<void()>& drawDefault) { drawDefault(); };
  Paint(all, d, o, {0, 0});
  recorder plain;
  Paint(plain, d, {}, {0, 0});
  EXPECT_EQ(all.ops.size(), plain.ops.size());
}

// A route whose last or first segment has no length still gets its end markers, pointing along
// the last segment that has one.
TEST(Paint, MarkersSurviveZeroLengthEndSegments) {
  struct row {
    EdgeEnd end;
    int fills, strokes;  // of the markers alone
  };
  for (row r : {row{EdgeEnd::Arrow, 1, 0}, row{EdgeEnd::Circle, 1, 0}, row{EdgeEnd::Cross, 0, 1}, row{EdgeEnd::Open, 0, 1}}) {
    SCOPED_TRACE(int(r.end));
    Diagram d;
    d.FontSize = 16;
    Item e{ItemKind::Edge};
    // The first two points coincide and so do the last two, so a direction taken from the
    // neighbouring point alone would have no length at either end.
    e.Route = {{0, 0}, {0, 0}, {0, 50}, {40, 50}, {40, 50}};
    e.Start = e.End = r.end;
    d.Items.push_back(e);
    recorder rec;
    ItemPainter p(rec, d, DefaultTheme(), 1, {0, 0});
    p.Markers(d.Items[0], ResolveStyle(DefaultTheme(), d.Items[0]));
    // The count doubles because the same marker is set at the start and at the end.
    EXPECT_EQ(rec.count('f'), 2 * r.fills);
    EXPECT_EQ(rec.count('s'), 2 * r.strokes);
    if (r.end == EdgeEnd::Arrow) {
      // The end's head sits at the route's end.
      ASSERT_EQ(rec.ops.size(), 2u);
      // Markers draws the end before the start, and an arrowhead's path begins at its tip, so the
      // first recorded point is the route's last one.
      EXPECT_NEAR(rec.ops[0].x, 40, 1e-9);
      EXPECT_NEAR(rec.ops[0].y, 50, 1e-9);
    }
  }
}

}  // namespace
}  // namespace vexo::mermaid

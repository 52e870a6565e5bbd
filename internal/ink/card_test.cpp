// Ink cards, and hostile strokes from a file painted, bounded and hit-tested without a crash
// and without a number that is not finite reaching a path or a bound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "internal/editor/ink.h"
#include "internal/ink/cache.h"
#include "internal/ink/card.h"
#include "internal/ink/internal.h"
#include "internal/ink/recorder_test.h"
#include "internal/ink/list_test.h"

namespace plenith::ink {
namespace {

using testing::recorder;

using testing::listOf;

// The editor's change callback is counted, so a card added in several steps, or a step reported
// twice, would fail the count of 1. The last call passes an empty list: inkCardNode returns null,
// drawInk returns success without calling Do, and the document that the undo emptied stays empty.
TEST(Card, AFinishedStrokeIsOneUndoStepReportedOnce) {
  editor::Editor e(nullptr);
  int reports = 0;
  e.OnChange = [&](std::shared_ptr<const doc::Canvas>) { ++reports; };
  const std::vector<float> dot{10, 20};
  ASSERT_TRUE(drawInk(e, dot, doc::PenKind::Pencil, std::vector<float>{0.65f, 0.65f}, "red", 3));
  EXPECT_EQ(reports, 1);
  ASSERT_EQ(e.Doc->Nodes.size(), 1u);
  const doc::Node& n = *e.Doc->Nodes[0];
  EXPECT_EQ(n.Kind, doc::Kind::Ink);
  EXPECT_EQ(n.Color(), "red");
  EXPECT_EQ(n.Width(), 3);
  EXPECT_EQ(n.Pen(), doc::PenKind::Pencil);
  EXPECT_EQ(n.Pressure().size(), 2u);
  ASSERT_EQ(n.Points().size(), 4u) << "a click stores a dash 0.01 long";
  // The stored values are floats: near 10 they lie about 1e-6 apart, so 10.01 - 10 is 0.01 only to
  // within that error, hence the tolerance of 1e-5.
  EXPECT_NEAR(n.Points()[2] - n.Points()[0], 0.01, 1e-5);
  EXPECT_TRUE(e.CanUndo());
  e.Undo();
  EXPECT_TRUE(e.Doc->Nodes.empty());
  ASSERT_TRUE(drawInk(e, {}, doc::PenKind::Plain, std::nullopt, "ink", 2));
  EXPECT_TRUE(e.Doc->Nodes.empty()) << "an empty stroke stores nothing";
}

// The stroke runs along y = 0 in card units; with its box at (50, 50) and zoom 1 it is drawn at
// screen y = 50 from x = 50 to 150. The points tested lie a tenth of a pixel to either side of the
// reach: 7.9 and 8.1 for the marker, 4.9 and 5.1 for the ballpoint.
TEST(Card, HitsWithinHalfTheExtentOrTheToleranceOutsideCuts) {
  doc::Node marker;
  marker.Kind = doc::Kind::Ink;
  marker.Set().Pen = doc::PenKind::Marker;
  marker.Set().Width = 4;
  marker.Set().Points = listOf({0, 0, 100, 0});
  const editor::Vec origin{50, 50};
  // Zoom 1: the marker's extent 16 gives 8; the ballpoint of width 2 gets the 10-pixel 5.
  EXPECT_TRUE(nearInk(marker, origin, {100, 57.9}, 10, 1));
  EXPECT_FALSE(nearInk(marker, origin, {100, 58.1}, 10, 1));
  // For this pen the tolerance exceeds the ink extent, so the reach is 0.5 * 10 / zoom: 5 card
  // units at zoom 1, 2.5 at zoom 2. There (100, 4.9) becomes (50, 2.45) and still hits, so on
  // screen the reach stays 5 pixels.
  doc::Node pen = marker;
  pen.Set().Pen = doc::PenKind::Plain;
  pen.Set().Width = 2;
  EXPECT_TRUE(nearInk(pen, origin, {100, 54.9}, 10, 1));
  EXPECT_FALSE(nearInk(pen, origin, {100, 55.1}, 10, 1));
  // Zoom 2: the point is halved into card units.
  EXPECT_TRUE(nearInk(pen, {0, 0}, {100, 4.9}, 10, 2));
  // The cut is a capsule of radius 5 around the segment from x = 40 to 60. Screen (100, 50) is
  // card (50, 0), on that segment, so the cut wins although the path runs through the point.
  // Screen (130, 50) is card (80, 0), 20 past the capsule's axis, and hits.
  doc::Node cut = marker;
  cut.Set().InkCuts = doc::List<doc::InkCut>({{{40, 0}, {60, 0}, {5, 5}}});
  EXPECT_FALSE(nearInk(cut, origin, {100, 50}, 10, 1)) << "erased ink is no hit";
  EXPECT_TRUE(nearInk(cut, origin, {130, 50}, 10, 1));
  doc::Node dot = pen;
  dot.Set().Points = listOf({5, 5});
  EXPECT_TRUE(nearInk(dot, {0, 0}, {8, 5}, 10, 1)) << "one sample is a circle";
}

// The hit test as it was before it looked at the samples' box: cuts, then every segment.
bool nearInkByPath(const doc::Node& card, editor::Vec origin, editor::Vec point, double tolerance,
                   double zoom) {
  // The negated form also turns away a zoom that is NaN, before the divisions below.
  if (!(zoom > 0)) return false;
  const editor::Vec p{(point.X - origin.X) / zoom, (point.Y - origin.Y) / zoom};
  for (const doc::InkCut& c : card.InkCuts()) {
    if (inkCutContains(p, 0, c)) return false;
  }
  const double r = 0.5 * std::max(doc::InkExtent(card.Pen(), card.Width()), tolerance / zoom);
  // The finite samples are copied for every stroke here, whereas nearInk hands over the card's own
  // list when nothing was left out. Comparing the two thus covers both of its ways to NearPath.
  std::vector<float> scratch;
  const std::span<const float> finite = finiteInk(card.Points().Items(), scratch);
  return editor::NearPath(std::vector<float>(finite.begin(), finite.end()), p, r);
}

// Random strokes (with samples that are not finite, cuts, one-sample dots, far-off samples) and
// points around them at random zooms: the box test changes no answer, with the bounds measured
// and with the bounds a shape cache holds.
TEST(Card, TheBoxTestAnswersAsThePathDoes) {
  // The fixed seed makes a run repeatable with the same standard library, so the stroke and point
  // numbers in a failure message lead back to the same case.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const doc::PenKind pens[] = {doc::PenKind::Plain, doc::PenKind::Fountain, doc::PenKind::Marker,
                               doc::PenKind::Pencil};
  const double zooms[] = {0.05, 0.1, 0.5, 1, 3, 20};
  int hits = 0, misses = 0;
  // The periods 4, 5, 9, 11, 13 and 17 share no factor, so pens, cuts, dots, samples that are not
  // finite, odd values and zero widths meet in changing combinations. Stroke 0 has all the special
  // cases at once. A new case should get a period that keeps this mix.
  for (int k = 0; k < 400; ++k) {
    doc::Node card;
    card.Kind = doc::Kind::Ink;
    card.Set().Pen = pens[k % 4];
    card.Set().Width = k % 17 == 0 ? 0 : 0.5 + 8 * u(rng);
    std::vector<float> pts;
    const int samples = k % 9 == 0 ? 1 : 2 + int(u(rng) * 40);
    double x = 200 * u(rng), y = 200 * u(rng);
    for (int i = 0; i < samples; ++i) {
      x += 30 * (u(rng) - 0.5);
      y += 30 * (u(rng) - 0.5);
      pts.push_back(float(x));
      pts.push_back(float(y));
      // Only the x is not finite; the 1 after it keeps the list in pairs. The whole sample must be
      // left out, because dropping the x alone would shift every later coordinate.
      if (k % 11 == 0 && i == samples / 2) pts.push_back(i % 2 ? nan : inf), pts.push_back(1);
    }
    if (k % 13 == 0) pts.push_back(3);  // a trailing odd value
    card.Set().Points = doc::List<float>(pts);
    if (k % 5 == 0) {
      // x and y still hold the last finite sample, so the cut begins on the end of the stroke and
      // really erases ink.
      card.Set().InkCuts =
          doc::List<doc::InkCut>({{{float(x), float(y)}, {float(x + 10), float(y)}, {6, 6}}});
    }
    const inkBounds known = boundsOfInkPoints(card.Points().Items());
    // Even q aim near a sample and odd q anywhere. With six zooms taken in turn, the near points
    // get 0.05, 0.5 and 3, the others 0.1, 1 and 20.
    for (int q = 0; q < 200; ++q) {
      const double zoom = zooms[q % 6];
      const editor::Vec origin{40 * u(rng) - 20, 40 * u(rng) - 20};
      // Near a sample as often as not, else anywhere around the stroke.
      const size_t s = size_t(u(rng) * double(pts.size() / 2)) * 2;
      // The index check keeps s + 1 inside the list, and testing x alone is enough because the
      // generator puts infinities and NaN only there. A rejected sample falls back to a point
      // around the stroke.
      const bool near = q % 2 == 0 && s + 1 < pts.size() && std::isfinite(pts[s]);
      const double cx = near ? pts[s] + 12 * (u(rng) - 0.5) : 300 * u(rng) - 50;
      const double cy = near ? pts[s + 1] + 12 * (u(rng) - 0.5) : 300 * u(rng) - 50;
      const editor::Vec point{origin.X + cx * zoom, origin.Y + cy * zoom};
      // The tolerance of 10 pixels gives a reach of 0.5 * 10 / 0.05 = 100 card units at the
      // smallest zoom and only 0.25 at zoom 20, so the box is tested with wide and with narrow
      // margins.
      const bool want = nearInkByPath(card, origin, point, 10, zoom);
      ASSERT_EQ(nearInk(card, origin, point, 10, zoom), want) << "stroke " << k << " point " << q;
      ASSERT_EQ(nearInk(card, origin, point, 10, zoom, &known), want)
          << "stroke " << k << " point " << q;
      (want ? hits : misses)++;
    }
  }
  // Of the 400 * 200 = 80,000 points, both answers must be common; otherwise the comparison could
  // pass with nearly every point being a plain miss.
  EXPECT_GT(hits, 5000);
  EXPECT_GT(misses, 5000);
}

TEST(Card, ColourWidthHaloAndPanel) {
  const penColorMap colors{{doc::PenKind::Marker, "yellow"}};
  EXPECT_EQ(inkColorName(colors, "marker"), "yellow");
  // currentInkPen maps "fountain" to the plain pen, which has no entry in the map, so the name
  // falls back to "ink".
  EXPECT_EQ(inkColorName(colors, "fountain"), "ink");
  EXPECT_EQ(inkWidthNow(0, 2.5), 2.5);
  EXPECT_EQ(inkWidthNow(6, 2.5), 6);
  doc::Node n;
  n.Set().Width = 4;
  n.Set().Pen = doc::PenKind::Marker;
  EXPECT_EQ(inkHaloWidth(n), 4);
  n.Set().Pen = doc::PenKind::Pencil;
  // The pencil's halo follows its ink extent, here twice the width. The marker above keeps 4,
  // although its extent at that width is 16.
  EXPECT_EQ(inkHaloWidth(n), 8);
  inkPanelInputs in{.inkMenu = true, .penOrEraser = true};
  EXPECT_TRUE(inkPanelVisible(in));
  in.pdfFullScreen = true;
  EXPECT_FALSE(inkPanelVisible(in)) << "the reading view hides it";
  in.pdfOrganizing = true;
  EXPECT_TRUE(inkPanelVisible(in));
  in.preview = true;
  EXPECT_FALSE(inkPanelVisible(in));
}

TEST(Card, SelectedCardsPaintAHaloUnderTheStroke) {
  doc::Node card;
  card.ID = doc::ID("n:0000000000000001");
  card.Kind = doc::Kind::Ink;
  card.Set().Pen = doc::PenKind::Marker;
  card.Set().Width = 4;
  card.Set().Color = "red";
  card.Set().Points = listOf({0, 0, 10, 0, 20, 5});
  vexo::ui::Theme theme;
  theme.Accent = vexo::ui::RGB(0, 100, 200);
  inkShapeCache shapes;
  inkPaintBuffers buf;
  recorder rec;
  detail::paintCard(rec, buf, shapes, card, 100, 50, 2, true, theme);
  ASSERT_EQ(rec.ops.size(), 2u);
  EXPECT_EQ(rec.ops[0].k, recorder::polyline);
  // The width is scaled by the zoom of 2, while the 4 added pixels are screen pixels and are not.
  EXPECT_FLOAT_EQ(rec.ops[0].width, 4 * 2 + 4) << "a marker's halo is its plain width";
  EXPECT_EQ(rec.ops[0].color, vexo::ui::RGBA(0, 100, 200, 89));
  EXPECT_EQ(rec.ops[0].pts.front(), (vexo::base::Point{100, 50}));
  // "red" is no highlight name, so strokeColor takes the red of inkColor and makes it translucent:
  // 0.38 * 255 = 96.9, rounded to 97.
  EXPECT_EQ(rec.ops[1].color, vexo::ui::RGBA(0xe0, 0x31, 0x31, 97)) << "the marker's translucent red";
  EXPECT_EQ(shapes.size(), 1u) << "halo and stroke share the cached shape";
  rec.ops.clear();
  detail::paintCard(rec, buf, shapes, card, 100, 50, 2, false, theme);
  EXPECT_EQ(rec.ops.size(), 1u);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool finite(const inkBounds& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) &&
         std::isfinite(b.bottom);
}

TEST(Card, HostileStrokesNeverCrashNorReachAPathOrABoundUnfinite) {
  // Samples run in rows of 2000, x from 0 to 999.5, with y wobbling by up to 0.6 above the row
  // number. Sample 2001 is (0.5, 1.6): row 1, and 2001 % 7 = 6.
  std::vector<float> million;
  million.reserve(2'000'000);
  for (int i = 0; i < 1'000'000; ++i) {
    million.push_back(float(i % 2000) * 0.5f);
    million.push_back(float(i / 2000) + float(i % 7) * 0.1f);
  }
  // The order of the rows matters: the end of the test reads node 3 as "infinities" and then keeps
  // the first three nodes. New rows belong after those.
  struct Row {
    const char* name;
    std::vector<float> points;
    std::vector<float> pressure;
    double width;
  } rows[] = {
      {"odd count", {0, 0, 10, 10, 5}, {}, 2},
      {"one value", {3}, {}, 2},
      {"nan inside", {0, 0, kNaN, 3, 10, 10, 20, 0}, {}, 2},
      {"infinities", {0, 0, kInf, -kInf, 10, 10, -kInf, 4}, {}, 2},
      {"nothing finite", {kNaN, kNaN, kInf, 1}, {}, 2},
      {"short pressure", {0, 0, 5, 5, 9, 0, 14, 3}, {0.3f}, 2},
      {"long odd pressure", {0, 0, 5, 5}, {kNaN, -1, 7, 0.5f, kInf}, 2},
      {"width 0", {0, 0, 5, 5, 9, 0}, {}, 0},
      {"width 1e30", {0, 0, 5, 5, 9, 0}, {}, 1e30},
      {"width 1e300", {0, 0, 5, 5, 9, 0}, {}, 1e300},
      {"width nan", {0, 0, 5, 5, 9, 0}, {}, std::nan("")},
      {"negative width", {0, 0, 5, 5, 9, 0}, {}, -3},
      {"vast coordinates", {3e38f, 3e38f, -3e38f, 1, 3e38f, -3e38f}, {}, 2},
      {"a million points", million, {}, 2},
  };
  // The nodes are filled directly instead of through inkCardNode, so odd counts and wild numbers
  // reach the painter unchanged, as from a file.
  doc::Canvas canvas = doc::New();
  for (Row& r : rows) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = doc::Kind::Ink;
    n->Text = r.name;
    n->Set().Points = listOf(r.points);
    n->Set().Pressure = listOf(r.pressure);
    n->Set().Width = r.width;
    canvas.Nodes.push_back(n);
  }
  // Cache and buffers are shared by all the paintings, so anything a hostile stroke left behind
  // would reach the next one.
  inkShapeCache shapes;
  inkPaintBuffers buf;
  const doc::PenKind pens[] = {doc::PenKind::Plain, doc::PenKind::Fountain, doc::PenKind::Marker,
                               doc::PenKind::Pencil};
  for (const auto& n : canvas.Nodes) {
    SCOPED_TRACE(n->Text);
    const bool big = n->Points().size() > 1000;
    for (const doc::PenKind& pen : pens) {
      // The million samples are painted once, with the fountain pen at scale 1, instead of for all
      // twelve pairs of pen and scale.
      if (big && pen != doc::PenKind::Fountain) continue;
      for (float scale : {0.25f, 1.0f, 8.0f}) {
        if (big && scale != 1) continue;
        SCOPED_TRACE(pen.str() + " at " + std::to_string(scale));
        recorder rec;
        const inkStyle s{pen, n->Width(), 3, 4, scale, scale, vexo::ui::RGB(0, 0, 0)};
        detail::paintSaved(rec, buf, shapes, inkKey::ID(n->ID), n->Points(), n->Pressure(), s);
        EXPECT_TRUE(rec.finite());
        // The same key and scale as in the painting above, so this looks at the stroke's one
        // entry, which all pens and scales share.
        const inkShape& sh = shapes.inkShapeFor(inkKey::ID(n->ID), n->Points(), false, scale);
        EXPECT_TRUE(finite(sh.bounds));
        for (inkPoint p : sh.line) ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
        for (float r : sh.brush.radii) ASSERT_TRUE(std::isfinite(r));
        // The line may grow only linearly with the samples: 4 samples allow at most 14 points.
        EXPECT_LE(sh.line.size(), size_t(3 * sh.samples + 2));
        EXPECT_FALSE(sh.curves.has_value() && pen == doc::PenKind::Fountain);
      }
      // Unlike boundsOfInkPoints, these bounds take in pen and width, which is where the rows with
      // width 1e300 and NaN count: 1e300 is beyond the range of a float.
      EXPECT_TRUE(finite(boundsOfInk(n->Points().Items(), pen, n->Width())));
    }
    // Hit tests run on the finite samples only.
    EXPECT_FALSE(nearInk(*n, {0, 0}, {kNaN, 3}, 10, 1));
    // The answer differs from row to row, so it is enough that the call returns. The NaN point
    // before it fails the comparisons of nearInk's box test, whose negated form then reports a
    // miss.
    nearInk(*n, {0, 0}, {1, 1}, 10, 1);
  }
  EXPECT_EQ(shapes.size(), canvas.Nodes.size()) << "one entry per stroke, whatever the zooms";
  // The infinite sample is left out of the line: the stroke runs (0,0) → (10,10).
  EXPECT_TRUE(nearInk(*canvas.Nodes[3], {0, 0}, {5, 5}, 1, 1));
  canvas.Nodes.resize(3);
  // Entries whose stroke is no longer on the canvas go; the three remaining nodes keep theirs.
  shapes.prune(canvas, {});
  EXPECT_EQ(shapes.size(), 3u);
}

}  // namespace
}  // namespace plenith::ink

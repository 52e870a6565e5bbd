// The brush: pressure along the curve, radii, the outline against cairo's fill of the same
// circles and quadrilaterals, reuse by identity and zoom level, and the painting of each pen.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "internal/ink/brush_cases_test.h"
#include "internal/ink/internal.h"
#include "internal/ink/list_test.h"
#include "internal/ink/recorder_test.h"
#include "vexo/internal/vec/rasterizer.h"

namespace plenith::ink {
namespace {

using testing::recorder;

using testing::listOf;

TEST(Brush, PressureFollowsTheCurveAndMissingValuesCount07) {
  const std::vector<float> pr{0.2f, 0.6f, 1.0f};
  EXPECT_FLOAT_EQ(curvePressure(pr, 3, 0), 0.2f);
  // Curve point 3 ends the piece of stroke point 1 (t = 1): the mean of points 1 and 2.
  EXPECT_FLOAT_EQ(curvePressure(pr, 3, 3), 0.8f);
  // Curve point 6 is the last: the value of point 2.
  EXPECT_FLOAT_EQ(curvePressure(pr, 3, 6), 1.0f);
  // t = 1/3 on the first piece: s = p0, d = p1, e = mean(p1, p2).
  const float t = 1.0f / 3;
  EXPECT_NEAR(curvePressure(pr, 3, 1),
              (1 - t) * (1 - t) * 0.2f + 2 * (1 - t) * t * 0.6f + t * t * 0.8f, 1e-6);
  EXPECT_FLOAT_EQ(curvePressure({}, 5, 7), 0.7f);
  const std::vector<float> bad{NAN, INFINITY, -3, 7};
  EXPECT_FLOAT_EQ(inkPressureAt(bad, 0), 0.7f);
  EXPECT_FLOAT_EQ(inkPressureAt(bad, 1), 0.7f);
  EXPECT_FLOAT_EQ(inkPressureAt(bad, 2), 0.05f);
  EXPECT_FLOAT_EQ(inkPressureAt(bad, 3), 1.0f);
  EXPECT_FLOAT_EQ(inkPressureAt(bad, 9), 0.7f);
}

TEST(Brush, Radii) {
  EXPECT_NEAR(brushRadius(doc::PenKind::Fountain, 10, 0.7f), 5.278, 1e-5);
  EXPECT_NEAR(brushRadius(doc::PenKind::Plain, 10, 1), 6.25, 1e-6);
  EXPECT_NEAR(brushRadius(doc::PenKind::Marker, 8, 0), 2.5, 1e-6);
  EXPECT_EQ(brushRadius(doc::PenKind::Fountain, NAN, 1), 0);
  EXPECT_EQ(brushRadius(doc::PenKind::Fountain, -4, 1), 0);
  EXPECT_TRUE(std::isfinite(brushRadius(doc::PenKind::Fountain, 1e300, 1)));
}

TEST(Brush, PolygonsWindAsTheCirclesDo) {
  inkBrushLayer l;
  const std::vector<inkPoint> cw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // positive shoelace sum
  const std::vector<inkPoint> ccw{{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  l.polygon(cw);
  l.polygon(ccw);
  ASSERT_EQ(l.commands.size(), 10u);  // a move, three lines and a close each
  for (int k = 0; k < 4; ++k) EXPECT_EQ(l.commands[size_t(k)].p[0], cw[size_t(k)]);
  // The reversed one starts with its last vertex.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(l.commands[size_t(5 + k)].p[0], ccw[size_t(3 - k)]);
  EXPECT_EQ(l.commands[4].op, 3);
}

// The covered area of layer 0 of a brush, rasterised as the painter fills it.
double areaOf(const inkBrush& b) {
  vexo::vec::Rasterizer r;
  r.Reset(oracle::areaW, oracle::areaH);
  for (const inkBrushCommand& c : b.layers[0].commands) {
    switch (c.op) {
      case 0: r.MoveTo(c.p[0].X, c.p[0].Y); break;
      case 1: r.LineTo(c.p[0].X, c.p[0].Y); break;
      case 2: r.CubeTo(c.p[0].X, c.p[0].Y, c.p[1].X, c.p[1].Y, c.p[2].X, c.p[2].Y); break;
      default: r.ClosePath(); break;
    }
  }
  std::vector<uint8_t> mask(size_t(oracle::areaW * oracle::areaH));
  r.Mask(mask, oracle::areaW);
  double sum = 0;
  for (uint8_t v : mask) sum += v;
  return sum / 255;
}

TEST(Brush, OutlineCoversWhatCairoFillsOfItsCirclesAndQuadrilaterals) {
  struct want {
    std::string_view name;
    double area;
  };
  static const want cairo[] = {
#include "internal/ink/testdata/brush_areas.inc"
  };
  const auto cases = oracle::brushCases();
  ASSERT_EQ(cases.size(), std::size(cairo));
  for (size_t i = 0; i < cases.size(); ++i) {
    const oracle::brushCase& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.name, cairo[i].name);
    inkBrush b;
    for (size_t k = 0; k < c.x.size(); ++k) {
      b.centerline.push_back({c.x[k], c.y[k]});
      b.radii.push_back(c.r[k]);
    }
    b.round();
    EXPECT_NEAR(areaOf(b), cairo[i].area, cairo[i].area * 0.01);
  }
}

TEST(Brush, KeepsLineVerticesAndRadiusChanges) {
  // A straight stroke of even pressure keeps only the line's vertices.
  std::vector<float> pts;
  for (int i = 0; i < 20; ++i) pts.insert(pts.end(), {float(i * 5), 0});
  const auto curves = inkLine(pts);
  const auto line = simplifyInkCurves(curves, 1);
  inkBrush b;
  b.build({}, 20, doc::PenKind::Fountain, 4, 1, curves, line);
  EXPECT_EQ(b.centerline, line);
  for (float r : b.radii) EXPECT_NEAR(r, 0.5278 * 4, 1e-5);
  EXPECT_EQ(b.layers[0].commands.size(), line.size() * 6 + (line.size() - 1) * 5);
  EXPECT_EQ(b.layers[1].commands.size(), 0u);
  EXPECT_EQ(b.layers[0].alpha, 1);

  // Rising pressure adds the points where the radius moved by more than half the tolerance.
  std::vector<float> pr;
  for (int i = 0; i < 20; ++i) pr.push_back(0.05f + 0.05f * float(i));
  b.build(pr, 20, doc::PenKind::Fountain, 4, 1, curves, line);
  EXPECT_GT(b.centerline.size(), line.size());
  for (size_t i = 1; i < b.radii.size(); ++i) {
    EXPECT_LE(std::fabs(b.radii[i] - b.radii[i - 1]), 0.5 * inkDrawTolerance(0) + 0.4);
  }
  // A single curve point is one circle.
  const std::vector<inkPoint> one{{3, 4}};
  b.build({}, 1, doc::PenKind::Fountain, 2, 1, one, one);
  EXPECT_EQ(b.layers[0].commands.size(), 6u);
}

TEST(Brush, SavedFountainStrokeReusesItsBrushWithinAZoomLevel) {
  inkShapeCache shapes;
  inkPaintBuffers buf;
  recorder rec;
  const auto pts = listOf({0, 0, 10, 5, 20, 0, 30, 8});
  const auto pr = listOf({0.3f, 0.5f, 0.9f, 0.4f});
  const inkKey key = inkKey::ID(doc::ID("n:1"));
  inkStyle s{doc::PenKind::Fountain, 3, 0, 0, 1, 1, vexo::ui::RGBA(10, 20, 30, 200)};
  detail::paintSaved(rec, buf, shapes, key, pts, pr, s);
  const inkBrush* first = &shapes.inkShapeFor(key, pts, true, 1).brush;
  const auto built = first->layers[0].commands.size();
  EXPECT_TRUE(first->matches(pts, pr, doc::PenKind::Fountain, 3, 1.1));
  EXPECT_FALSE(shapes.inkShapeFor(key, pts, true, 1).curves.has_value()) << "dropped after building";
  ASSERT_EQ(rec.ops.size(), 1u);
  EXPECT_EQ(rec.ops[0].k, recorder::fill);
  EXPECT_EQ(rec.ops[0].color.A, 200);

  s.sx = s.sy = 1.1f;
  detail::paintSaved(rec, buf, shapes, key, pts, pr, s);
  EXPECT_TRUE(shapes.inkShapeFor(key, pts, true, 1.1).brush.matches(pts, pr, s.pen, 3, 1));
  EXPECT_EQ(shapes.inkShapeFor(key, pts, true, 1.1).brush.layers[0].commands.size(), built);
  EXPECT_FALSE(first->matches(pts, listOf({0.3f, 0.5f, 0.9f, 0.4f}), s.pen, 3, 1))
      << "an equal copy of the pressure is another list";
  EXPECT_FALSE(first->matches(pts, pr, s.pen, 3, 1.2)) << "level 1";
  EXPECT_FALSE(first->matches(pts, pr, s.pen, 3.5, 1));
}

TEST(Brush, PensPaintByKind) {
  const auto pts = listOf({0, 0, 10, 5, 20, 0});
  struct Case {
    doc::PenKind pen;
    float scale;
    uint8_t alpha;
    recorder::kind want;
  } cases[] = {
      {doc::PenKind::Plain, 1, 255, recorder::polyline},
      {doc::PenKind::Plain, 2, 255, recorder::strokePath},   // level 4: a path
      {doc::PenKind::Plain, 2, 128, recorder::polyline},     // translucent: always a polyline
      {doc::PenKind::Marker, 4, 255, recorder::strokePath},  // like the ballpoint
      {doc::PenKind::Pencil, 1, 255, recorder::image},       // texture tiles
      {doc::PenKind("felt"), 1, 255, recorder::polyline},
      {doc::PenKind::Fountain, 1, 255, recorder::fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pen.str() + " " + std::to_string(c.scale));
    inkShapeCache shapes;
    inkPaintBuffers buf;
    recorder rec;
    inkStyle s{c.pen, 2, 5, 7, c.scale, c.scale, vexo::ui::RGBA(1, 2, 3, c.alpha)};
    detail::paintSaved(rec, buf, shapes, inkKey::ID(doc::ID("n:a")), pts, {}, s);
    if (c.want == recorder::image) {
      ASSERT_GE(rec.ops.size(), 1u);
      for (const auto& o : rec.ops) EXPECT_EQ(o.k, recorder::image);
      continue;
    }
    ASSERT_EQ(rec.ops.size(), 1u);
    EXPECT_EQ(rec.ops[0].k, c.want);
    if (c.want != recorder::fill) {
      EXPECT_FLOAT_EQ(rec.ops[0].width, 2 * c.scale);
    }
    if (c.want == recorder::polyline) {
      EXPECT_EQ(rec.ops[0].pts.front(), (vexo::base::Point{5, 7}));
    }
    // Only pens other than the ballpoint and the marker keep their curves (the fountain's brush
    // drops them once built).
    const bool kept = shapes.inkShapeFor(inkKey::ID(doc::ID("n:a")), pts, false, c.scale).curves.has_value();
    EXPECT_EQ(kept, c.pen != doc::PenKind::Plain && c.pen != doc::PenKind::Marker &&
                        c.pen != doc::PenKind::Fountain);
  }
}

// A tap leaves a stroke of one sample (or of samples on one point): every pen draws a dot of
// about its width there, saved or live. A one-point polyline would draw nothing.
TEST(Brush, OnePointStrokesAreDots) {
  const vexo::base::Point at{5 + 2 * 30, 7 + 2 * 40};  // (30, 40) at scale 2, offset (5, 7)
  for (const auto& pts : {std::vector<float>{30, 40}, std::vector<float>{30, 40, 30, 40}}) {
    for (const doc::PenKind& pen : {doc::PenKind::Plain, doc::PenKind::Marker, doc::PenKind::Pencil,
                                    doc::PenKind::Fountain, doc::PenKind("felt")}) {
      for (bool live : {false, true}) {
        SCOPED_TRACE("pen " + pen.str() + (live ? " live " : " saved ") + std::to_string(pts.size() / 2));
        inkShapeCache shapes;
        inkPaintBuffers buf;
        liveInkShape liveShape;
        recorder rec;
        const inkStyle s{pen, 3, 5, 7, 2, 2, vexo::ui::RGB(1, 2, 3)};
        if (live) {
          detail::paintLive(rec, buf, liveShape, pts, {}, s);
        } else {
          detail::paintSaved(rec, buf, shapes, inkKey::ID(doc::ID("n:a")), listOf(pts), {}, s);
        }
        ASSERT_FALSE(rec.ops.empty());
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const recorder::op& o : rec.ops) {
          if (o.k == recorder::polyline) {
            // The painter's polyline draws nothing for a single point.
            ASSERT_GE(o.pts.size(), 2u);
            ASSERT_NE(o.pts.front(), o.pts.back());
          }
          if (o.k == recorder::image) {
            x0 = std::min(x0, o.dst.X), y0 = std::min(y0, o.dst.Y);
            x1 = std::max(x1, o.dst.X + o.dst.W), y1 = std::max(y1, o.dst.Y + o.dst.H);
            continue;
          }
          vexo::ui::Path path;
          path.cmds = o.cmds;
          for (const vexo::base::Point q : o.pts) path.MoveTo(q.X, q.Y);
          const vexo::base::Rect r = path.Bounds();
          const float half = o.width / 2;
          x0 = std::min(x0, r.X - half), y0 = std::min(y0, r.Y - half);
          x1 = std::max(x1, r.X + r.W + half), y1 = std::max(y1, r.Y + r.H + half);
        }
        if (pen == doc::PenKind::Pencil) {  // tiles, on a grid anchored at the point
          EXPECT_TRUE(x0 < at.X && at.X < x1 && y0 < at.Y && at.Y < y1);
          continue;
        }
        // Centred on the point, about the width across.
        EXPECT_NEAR((x0 + x1) / 2, at.X, 1.5f);
        EXPECT_NEAR((y0 + y1) / 2, at.Y, 1.5f);
        EXPECT_GE(x1 - x0, 2.f);
        EXPECT_LE(x1 - x0, 2 * 3 * 2 + 4.f);
      }
    }
  }
}

TEST(Brush, PlainWidthTakesTheSmallerScaleAndTheLevelTheLarger) {
  inkShapeCache shapes;
  inkPaintBuffers buf;
  recorder rec;
  inkStyle s{doc::PenKind::Plain, 3, 0, 0, 2, 1, vexo::ui::RGB(0, 0, 0)};
  detail::paintSaved(rec, buf, shapes, inkKey::ID(doc::ID("n:a")), listOf({0, 0, 5, 5}), {}, s);
  ASSERT_EQ(rec.ops.size(), 1u);
  EXPECT_EQ(rec.ops[0].k, recorder::strokePath);
  EXPECT_FLOAT_EQ(rec.ops[0].width, 3);
}

TEST(Brush, LiveFountainStrokeRebuildsOnlyAfterNewSamples) {
  liveInkShape live;
  inkPaintBuffers buf;
  recorder rec;
  std::vector<float> pts{0, 0, 4, 1};
  std::vector<float> pr{0.6f, 0.7f};
  inkStyle s{doc::PenKind::Fountain, 2, 0, 0, 1, 1, vexo::ui::RGB(0, 0, 0)};
  detail::paintLive(rec, buf, live, pts, pr, s);
  const uint64_t v = live.brush.live;
  EXPECT_NE(v, 0u);
  detail::paintLive(rec, buf, live, pts, pr, s);
  EXPECT_EQ(live.brush.live, v);
  pts.insert(pts.end(), {9, 3});
  pr.push_back(0.8f);
  detail::paintLive(rec, buf, live, pts, pr, s);
  EXPECT_NE(live.brush.live, v);
  EXPECT_EQ(rec.ops.size(), 3u);
  // A single sample paints a dot.
  live.reset();
  rec.ops.clear();
  detail::paintLive(rec, buf, live, std::vector<float>{5, 5}, {}, s);
  ASSERT_EQ(rec.ops.size(), 1u);
  EXPECT_GT(rec.ops[0].cmds.size(), 6u);
}

}  // namespace
}  // namespace plenith::ink

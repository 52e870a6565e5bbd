// Connections as the canvas shows them: when routes are rebuilt, which connections show,
// clipping, dashes, shortening, tiled strokes and the hit test.
#include "internal/cards/connections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "internal/editor/connection.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/painter.h"

namespace plenith::cards {
namespace {

using vexo::ui::Point;
using vexo::ui::Rect;

std::shared_ptr<doc::Node> box(doc::Kind kind, double x, double y, double w, double h) {
  auto n = std::make_shared<doc::Node>();
  n->ID = doc::NewID();
  n->Kind = std::move(kind);
  n->X = x;
  n->Y = y;
  n->W = w;
  n->H = h;
  return n;
}

std::shared_ptr<doc::Connection> joining(const doc::Node& a, const doc::Node& b) {
  auto e = std::make_shared<doc::Connection>();
  e->ID = doc::NewConnectionID();
  e->From = {a.ID, doc::Side::Auto};
  e->To = {b.ID, doc::Side::Auto};
  e->Arrows = doc::ArrowsEnd;
  e->LabelPosition = 0.5;
  return e;
}

struct twoCards {
  std::shared_ptr<doc::Node> a = box(doc::Kind::Sticky, 0, 0, 100, 100);
  std::shared_ptr<doc::Node> b = box(doc::Kind::Sticky, 400, 0, 100, 100);
  std::shared_ptr<doc::Connection> e = joining(*a, *b);
  std::unique_ptr<editor::Editor> ed;
  connectionState s;
  twoCards() {
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Nodes = {a, b};
    c->Connections = {e};
    ed = editor::New(c);
  }
  std::shared_ptr<connectionRoute> route() {
    routeConnections(s, *ed, nullptr);
    auto it = s.routes.find(e->ID);
    return it == s.routes.end() ? nullptr : it->second;
  }
};

// Moving an end rebuilds the route; panning or zooming only the screen points; the label,
// colour, arrows and dash neither.
TEST(ConnectionRoutes, RebuiltExactlyWhenTheirKeysChange) {
  twoCards t;
  auto r0 = t.route();
  ASSERT_TRUE(r0);
  const Point* screen0 = connectionScreen(*r0, {0, 0, 1}).data();
  struct row {
    const char* name;
    std::function<void()> change;
    doc::Camera cam;
    bool route, screen;
  };
  std::vector<row> rows = {
      {"nothing", [] {}, {0, 0, 1}, false, false},
      {"label, colour, arrows, dash",
       [&] {
         t.e->Label = "why";
         t.e->Color = "red";
         t.e->Arrows = doc::ArrowsBoth;
         t.e->Dashed = true;
       },
       {0, 0, 1}, false, false},
      {"pan", [] {}, {10, 0, 1}, false, true},
      {"zoom", [] {}, {10, 0, 2}, false, true},
      {"a tiny move of an end", [&] { t.b->X += 1e-9; }, {10, 0, 2}, true, true},
      {"a side", [&] { t.e->To.Side = doc::Side::Top; }, {10, 0, 2}, true, true},
  };
  auto prev = r0;
  const Point* prevScreen = screen0;
  for (const row& r : rows) {
    r.change();
    auto now = t.route();
    ASSERT_TRUE(now) << r.name;
    EXPECT_EQ(now != prev, r.route) << r.name;
    EXPECT_EQ(now->edge.Label, t.e->Label) << r.name;  // the record reaches painting at once
    std::vector<Point> before(now->screen);
    const Point* p = connectionScreen(*now, r.cam).data();
    bool rebuilt = now != prev || before != now->screen || p != prevScreen || before.empty();
    EXPECT_EQ(rebuilt, r.screen) << r.name;
    prev = now;
    prevScreen = p;
  }
}

// A connection with an end missing, in another space, on ink, or not shown is neither listed
// nor kept.
TEST(ConnectionRoutes, OnlyBetweenShownCards) {
  twoCards t;
  ASSERT_TRUE(t.route());
  auto ink = box(doc::Kind::Ink, 0, 300, 10, 10);
  t.ed->Doc->Nodes.push_back(ink);
  t.ed->ClearScope();
  struct row {
    const char* name;
    std::function<void()> change, undo;
    std::function<bool(const doc::ID&)> shown;
  };
  std::vector<row> rows = {
      {"missing", [&] { t.e->To.Node = doc::NewID(); }, [&] { t.e->To.Node = t.b->ID; }},
      {"ink", [&] { t.e->To.Node = ink->ID; }, [&] { t.e->To.Node = t.b->ID; }},
      {"other space",
       [&] {
         t.b->Set().Space = doc::NewID();
         t.ed->ClearScope();
       },
       [&] {
         t.b->Set().Space = {};
         t.ed->ClearScope();
       }},
      {"hidden", [] {}, [] {}, [&](const doc::ID& id) { return id != t.b->ID; }},
  };
  for (const row& r : rows) {
    r.change();
    routeConnections(t.s, *t.ed, r.shown);
    EXPECT_TRUE(t.s.order.empty()) << r.name;
    EXPECT_TRUE(t.s.routes.empty()) << r.name;
    r.undo();
    EXPECT_TRUE(t.route()) << r.name;
  }
}

// Outside input: a label position that is NaN or out of range, and a 100 kB label, draw in
// place; the label is shaped once for a text and zoom.
TEST(ConnectionRoutes, OutsideValues) {
  twoCards t;
  for (double pos : {std::numeric_limits<double>::quiet_NaN(), -5.0, 7.0,
                     std::numeric_limits<double>::infinity()}) {
    t.e->LabelPosition = pos;
    auto r = t.route();
    editor::Vec p = labelPoint(*r);
    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << pos;
  }
  t.e->Label = std::string(100 * 1024, 'w');
  auto r = t.route();
  Rect a = connectionLabelRect(*r, {0, 0, 1});
  auto shaped = r->text;
  Rect b = connectionLabelRect(*r, {0, 0, 1});
  EXPECT_EQ(r->text, shaped);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::isfinite(a.H) && a.W > 0);
  // Below zoom 1/3 no label shows.
  EXPECT_EQ(connectionLabelRect(*r, {0, 0, 0.3}).W, 0);
}

TEST(ConnectionStrokes, ClipSegment) {
  Rect r{0, 0, 10, 10};
  struct row {
    Point a, b;
    bool accepted;
    double t0, t1;
  };
  for (const row& k : std::vector<row>{
           {{-10, 5}, {20, 5}, true, 1.0 / 3, 2.0 / 3},
           {{5, 5}, {6, 6}, true, 0, 1},
           {{-5, -5}, {-1, 20}, false, 0, 0},
           {{11, 0}, {11, 10}, false, 0, 0},  // parallel, outside
           {{10, 0}, {10, 10}, true, 0, 1},   // on the edge
           {{3, 3}, {3, 3}, true, 0, 1},      // a point inside
       }) {
    segmentClip c = clipConnectionSegment(r, k.a, k.b);
    EXPECT_EQ(c.accepted, k.accepted) << k.a.X << "," << k.a.Y;
    if (c.accepted && k.accepted) {
      EXPECT_NEAR(c.t0, k.t0, 1e-9);
      EXPECT_NEAR(c.t1, k.t1, 1e-9);
    }
  }
  // A polyline leaving and entering again is broken at a NaN point.
  std::vector<Point> out;
  std::vector<Point> pts = {{-5, 2}, {5, 2}, {5, 20}, {8, 20}, {8, 5}};
  clipConnectionLine(out, pts, r);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0], (Point{0, 2}));
  EXPECT_EQ(out[1], (Point{5, 2}));
  EXPECT_EQ(out[2], (Point{5, 10}));
  EXPECT_TRUE(std::isnan(out[3].X));
  EXPECT_EQ(out[4], (Point{8, 10}));
  EXPECT_EQ(out[5], (Point{8, 5}));
}

// The dash pattern runs on across corners; zero-length segments leave it alone; only the clip
// rectangle gets dashes.
TEST(ConnectionStrokes, DashesContinueAcrossCorners) {
  auto dashes = [](std::vector<Point> pts, Rect clip) {
    std::vector<std::pair<Point, Point>> out;
    connectionDashes(pts, 1, clip, [&](Point a, Point b) { out.push_back({a, b}); });
    return out;
  };
  Rect all{-100, -100, 400, 400};
  using run = std::vector<std::pair<Point, Point>>;
  run want = {{{0, 0}, {8, 0}}, {{10, 4}, {10, 12}}, {{10, 18}, {10, 20}}};
  EXPECT_EQ(dashes({{0, 0}, {10, 0}, {10, 20}}, all), want);
  EXPECT_EQ(dashes({{0, 0}, {10, 0}, {10, 0}, {10, 20}}, all), want);
  run clipped = {{{10, 4}, {10, 10}}};
  EXPECT_EQ(dashes({{0, 0}, {10, 0}, {10, 20}}, Rect{9, 1, 2, 9}), clipped);
}

// Heads shorten the ends that carry them by min(1.25·z, L/4); "none" leaves the line whole; any
// other value is one head at the end; a zero-length last segment is not moved.
TEST(ConnectionStrokes, ShortenedForArrows) {
  struct row {
    std::string arrows;
    std::vector<Point> in, want;
  };
  for (const row& r : std::vector<row>{
           {"none", {{0, 0}, {100, 0}}, {{0, 0}, {100, 0}}},
           {"end", {{0, 0}, {100, 0}}, {{0, 0}, {97.5f, 0}}},
           {"both", {{0, 0}, {100, 0}}, {{2.5f, 0}, {97.5f, 0}}},
           {"sideways", {{0, 0}, {100, 0}}, {{0, 0}, {97.5f, 0}}},
           {"end", {{0, 0}, {4, 0}}, {{0, 0}, {3, 0}}},
           {"end", {{0, 0}, {5, 5}, {5, 5}}, {{0, 0}, {5, 5}, {5, 5}}},
       }) {
    std::vector<Point> pts = r.in;
    shortenForArrows(pts, r.arrows, 2);
    EXPECT_EQ(pts, r.want) << r.arrows;
  }
}

// A stroke drawn in tiles gives the pixels of the same stroke drawn whole, within the
// toolkit's quarter-pixel snapping of path points.
TEST(ConnectionStrokes, TiledEqualsWhole) {
  std::vector<Point> pts = {{10, 10}, {500, 30}, {500, 280}, {40, 290}, {30, 120}};
  auto render = [&](bool tiled) {
    return vexo::ui::Render(
        [&](vexo::ui::Context& c) {
          c.Key("stroke");
          vexo::ui::Box(c).Fill().Background(vexo::ui::RGB(255, 255, 255)).Draw(
              [&, tiled](vexo::ui::Painter& p, Rect) {
                if (tiled) {
                  paintConnectionLine(p, pts, 3, vexo::ui::RGB(20, 40, 200));
                } else {
                  p.StrokePolyline(pts, 3, vexo::ui::RGB(20, 40, 200));
                }
              });
        },
        520, 300, 1);
  };
  vexo::ui::RGBAImage a = render(true), b = render(false);
  ASSERT_EQ(a.Pix.size(), b.Pix.size());
  int worst = 0;
  for (size_t i = 0; i < a.Pix.size(); ++i) {
    worst = std::max(worst, std::abs(int(a.Pix[i]) - int(b.Pix[i])));
  }
  // Path masks snap points to quarter pixels, and a tile's cut points are points of their own:
  // an edge may move by an eighth of a pixel, 235/8 levels of this colour.
  EXPECT_LE(worst, 30);
}

// The hit test against a brute-force reference: the last connection within 8 px of the point
// (or whose label holds it) wins.
TEST(ConnectionHit, MatchesBruteForce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 900), size(20, 200);
  auto c = std::make_shared<doc::Canvas>(doc::New());
  for (int i = 0; i < 12; ++i) {
    c->Nodes.push_back(box(doc::Kind::Sticky, at(rng), at(rng), size(rng), size(rng)));
  }
  for (int i = 0; i + 1 < 12; i += 1) {
    auto e = joining(*c->Nodes[size_t(i)], *c->Nodes[size_t((i * 5 + 3) % 12)]);
    if (i % 3 == 0) e->Label = "label " + std::to_string(i);
    c->Connections.push_back(e);
  }
  auto ed = editor::New(c);
  connectionState s;
  routeConnections(s, *ed, nullptr);
  doc::Camera cam{15, -20, 0.8};
  auto segDist = [](editor::Vec p, editor::Vec a, editor::Vec b) {
    double dx = b.X - a.X, dy = b.Y - a.Y, l = dx * dx + dy * dy;
    double t = l > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l, 0.0, 1.0) : 0;
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
  };
  int hits = 0;
  for (int k = 0; k < 3000; ++k) {
    double x = at(rng), y = at(rng);
    doc::ID want;
    for (auto it = s.order.rbegin(); it != s.order.rend() && want.empty(); ++it) {
      connectionRoute& r = *s.routes.at(*it);
      Rect lb = connectionLabelRect(r, cam);
      if (lb.W > 0 && lb.X <= x && x <= lb.X + lb.W && lb.Y <= y && y <= lb.Y + lb.H) {
        want = *it;
        break;
      }
      editor::Vec p{x / cam.Z - cam.X, y / cam.Z - cam.Y};
      double best = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i + 1 < r.points.size(); ++i) {
        best = std::min(best, segDist(p, r.points[i], r.points[i + 1]));
      }
      if (best <= 8 / cam.Z + 1e-9) want = *it;
    }
    doc::ID got = connectionHit(s, cam, x, y);
    EXPECT_EQ(got, want) << x << "," << y;
    if (!want.empty()) ++hits;
  }
  EXPECT_GT(hits, 20);
}

}  // namespace
}  // namespace plenith::cards

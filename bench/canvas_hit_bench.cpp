// The canvas's work per pointer move on a canvas of 10,000 cards, during a marquee (hit test,
// cursor, the cards the marquee selects) and during a move of 50 cards (positions, hit test,
// cursor), against a Boost.Geometry R-tree that answers the same queries: built once for the
// marquee (no card moves), rebuilt every frame of the move, since the cards move. Both sides give the same answers, checked once before timing.
// The same canvas with 5,000 ink strokes among the cards: a hit test and a hover frame's input
// work (pointer move, hit test, cursor) at the zoom of the overview and at 100 %, against the
// R-tree built once (the cards stay put) that tests a stroke's path only for the boxes it finds.
// The hover frame again with 100 connections between cards in view (goal: at most 1 ms), and
// a hit test right after an edit, which rebuilds the canvas's index of boxes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "internal/app/app.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using point = bg::model::point<double, 2, bg::cs::cartesian>;
using box = bg::model::box<point>;
using entry = std::pair<box, size_t>;  // a card's box and its place in the stacking order

using plenith::app::App;
using plenith::doc::ID;
namespace doc = plenith::doc;
namespace editor = plenith::editor;

constexpr int kCards = 10000;
constexpr int kMoved = 50;
constexpr int kStrokes = 5000;

// Cards of the kinds and sizes people make, scattered over a wide canvas with overlaps, and a
// view in which about a tenth of them show.
std::shared_ptr<App> canvas() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(0, 30000), size(120, 420);
  const doc::Kind kinds[] = {doc::Kind::Sticky, doc::Kind::Markdown, doc::Kind::Code,
                             doc::Kind::Text};
  auto c = std::make_shared<doc::Canvas>(doc::New());
  for (int i = 0; i < kCards; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = kinds[i % 4];
    n->X = at(rng);
    n->Y = at(rng) * 0.7;
    n->W = size(rng);
    n->H = size(rng);
    c->Nodes.push_back(std::move(n));
  }
  c->Camera = {-5000, -4000, 0.1};
  auto a = plenith::app::New({}, c);
  a->Editor().VW = 1600;
  a->Editor().VH = 1000;
  return a;
}

// A hand-drawn stroke inside a w × h box: a wandering line of about 120 samples.
std::vector<float> strokeIn(std::mt19937& rng, double w, double h) {
  std::uniform_real_distribution<double> step(-6, 6), start(0, 1);
  std::vector<float> pts;
  double x = start(rng) * w, y = start(rng) * h;
  for (int i = 0; i < 120; ++i) {
    x = std::clamp(x + step(rng) + 2, 0.0, w);
    y = std::clamp(y + step(rng), 0.0, h);
    pts.push_back(float(x));
    pts.push_back(float(y));
  }
  return pts;
}

// canvas() with kStrokes ink cards scattered among the cards, each a stroke in its box.
std::shared_ptr<App> inkCanvas(double zoom) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, 30000), size(80, 400);
  auto base = canvas();
  auto c = std::make_shared<doc::Canvas>(*base->Editor().Doc);
  std::vector<std::shared_ptr<doc::Node>> nodes = c->Nodes;
  for (int i = 0; i < kStrokes; ++i) {
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = doc::Kind::Ink;
    n->X = at(rng);
    n->Y = at(rng) * 0.7;
    n->W = size(rng);
    n->H = size(rng);
    n->Set().Points = doc::List<float>(strokeIn(rng, n->W, n->H));
    n->Set().Width = 3;
    n->Set().Pen = i % 3 == 0 ? doc::PenKind::Fountain : doc::PenKind::Plain;
    // Strokes lie among the cards in the stacking order, not all on top.
    nodes.insert(nodes.begin() + ptrdiff_t(size_t(i * 7919) % (nodes.size() + 1)), std::move(n));
  }
  c->Nodes = std::move(nodes);
  c->Camera = zoom < 1 ? doc::Camera{-5000, -4000, zoom} : doc::Camera{-6000, -5000, zoom};
  auto a = plenith::app::New({}, c);
  a->Editor().VW = 1600;
  a->Editor().VH = 1000;
  return a;
}

// inkCanvas(zoom) with 100 connections between cards in view, each from one to the next.
std::shared_ptr<App> connectedCanvas(double zoom) {
  auto base = inkCanvas(zoom);
  auto c = std::make_shared<doc::Canvas>(*base->Editor().Doc);
  editor::Box view = base->Editor().ViewBox();
  std::vector<ID> shown;
  for (const auto& n : c->Nodes) {
    if (n->Kind != doc::Kind::Ink && n->X > view.X && n->Y > view.Y && n->X < view.Right() &&
        n->Y < view.Bottom()) {
      shown.push_back(n->ID);
    }
  }
  for (size_t i = 0; i + 1 < shown.size() && c->Connections.size() < 100; ++i) {
    auto k = std::make_shared<doc::Connection>();
    k->ID = doc::NewID();
    k->From = {shown[i], doc::Side::Right};
    k->To = {shown[i + 1], doc::Side::Left};
    c->Connections.push_back(std::move(k));
  }
  auto a = plenith::app::New({}, c);
  a->Editor().VW = 1600;
  a->Editor().VH = 1000;
  return a;
}

// The pointer's path: a diagonal sweep across the view, one point per move.
editor::Vec pointerAt(int64_t i) {
  double t = double(i % 200) / 200;
  return {100 + 1400 * t, 80 + 840 * t};
}

struct peer {
  bgi::rtree<entry, bgi::rstar<16>> tree;

  void rebuild(editor::Editor& ed) {
    std::vector<entry> boxes;
    boxes.reserve(ed.Doc->Nodes.size());
    size_t i = 0;
    for (const auto& n : ed.Nodes()) {
      editor::Box b = ed.BoxForNode(n.get());
      boxes.emplace_back(box({b.X, b.Y}, {b.Right(), b.Bottom()}), i++);
    }
    tree = decltype(tree)(boxes);  // bulk loading, its fastest build
  }
  ID topmost(editor::Editor& ed, editor::Vec screen) {
    editor::Vec p = ed.ToPage(screen);
    size_t best = SIZE_MAX;
    for (auto it = tree.qbegin(bgi::intersects(point(p.X, p.Y))); it != tree.qend(); ++it) {
      if (best == SIZE_MAX || it->second > best) best = it->second;
    }
    return best == SIZE_MAX ? ID{} : ed.Nodes()[best]->ID;
  }
  std::vector<ID> selectIn(editor::Editor& ed, const editor::Box& m) {
    std::vector<size_t> hits;
    box q({m.X, m.Y}, {m.Right(), m.Bottom()});
    for (auto it = tree.qbegin(bgi::intersects(q)); it != tree.qend(); ++it) {
      const box& b = it->first;
      // Boxes that only touch do not overlap.
      if (m.Right() > b.min_corner().get<0>() && m.X < b.max_corner().get<0>() &&
          m.Bottom() > b.min_corner().get<1>() && m.Y < b.max_corner().get<1>()) {
        hits.push_back(it->second);
      }
    }
    std::sort(hits.begin(), hits.end());
    std::vector<ID> out;
    for (size_t i : hits) out.push_back(ed.Nodes()[i]->ID);
    return out;
  }
};

// The R-tree over the boxes, built once: the topmost box that holds the point, an ink card's
// only when its stroke passes within the hit tolerance.
ID inkTopmost(peer& r, App& a, editor::Vec screen) {
  editor::Editor& ed = a.Editor();
  editor::Vec p = ed.ToPage(screen);
  // The tolerance reaches past an ink card's box.
  double t = 10 / ed.Cam().Z;
  std::vector<size_t> hits;
  box q({p.X - t, p.Y - t}, {p.X + t, p.Y + t});
  for (auto it = r.tree.qbegin(bgi::intersects(q)); it != r.tree.qend(); ++it)
    hits.push_back(it->second);
  std::sort(hits.begin(), hits.end(), std::greater<>());
  for (size_t i : hits) {
    const doc::Node& n = *ed.Nodes()[i];
    editor::Box b = ed.BoxForNode(&n);
    vexo::ui::Rect s = a.screenRect(b.X, b.Y, b.W, b.H);
    bool hit = n.Kind == doc::Kind::Ink
                   ? a.nearInk(n, s, screen.X, screen.Y, 10)
                   : s.X <= screen.X && screen.X <= s.X + s.W && s.Y <= screen.Y &&
                         screen.Y <= s.Y + s.H;
    if (hit) return n.ID;
  }
  return {};
}

void startMarquee(App& a) {
  a.drag = {.kind = plenith::app::dragMarquee, .from = {60, 60}, .cur = {60, 60}};
}

void startMove(App& a) {
  editor::Editor& ed = a.Editor();
  ed.Sel.clear();
  for (int i = 0; i < kMoved; ++i) ed.Sel.push_back(ed.Doc->Nodes[size_t(i * 97)]->ID);
  a.startMove(ed.Sel.front(), {800, 500});
}

// The canvas's side of one pointer move: the move itself, then what a hover asks of it.
void hover(App& a, editor::Vec p) {
  a.pointerMove(p.X, p.Y);
  benchmark::DoNotOptimize(a.topmost(p.X, p.Y));
  benchmark::DoNotOptimize(a.cursor(p.X, p.Y));
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "canvas_hit_bench: the two sides disagree on %s\n", what);
    std::exit(1);
  }
}

// The answers of both sides along the pointer's path, once.
void agree() {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  peer r;
  startMarquee(*a);
  for (int64_t i = 0; i < 200; i += 7) {
    editor::Vec p = pointerAt(i);
    a->pointerMove(p.X, p.Y);
    r.rebuild(ed);
    check(a->topmost(p.X, p.Y) == r.topmost(ed, p), "the topmost card");
    editor::Box m = a->marqueeBox(a->drag);
    ed.SelectIn(m);
    check(ed.Sel == r.selectIn(ed, m), "the marquee's cards");
  }
  // While cards move, the tree is rebuilt over their new boxes each move.
  auto b = canvas();
  editor::Editor& eb = b->Editor();
  startMove(*b);
  for (int64_t i = 0; i < 200; i += 7) {
    editor::Vec p = pointerAt(i);
    b->pointerMove(p.X, p.Y);
    r.rebuild(eb);
    check(b->topmost(p.X, p.Y) == r.topmost(eb, p), "the topmost card while cards move");
  }
}

void agreeInk(double zoom) {
  auto a = inkCanvas(zoom);
  peer r;
  r.rebuild(a->Editor());
  int inks = 0;
  for (int64_t i = 0; i < 200; ++i) {
    for (double dx : {0.0, 3.0, 9.0}) {
      editor::Vec p = pointerAt(i);
      p.X += dx;
      ID got = a->topmost(p.X, p.Y);
      check(got == inkTopmost(r, *a, p), "the topmost card over ink");
      if (const doc::Node* n = a->Editor().Node(got); n && n->Kind == doc::Kind::Ink) inks++;
    }
  }
  check(inks > 0, "whether the sweep meets a stroke");
}

void BM_HitTestInk_Canvas(benchmark::State& state) {
  auto a = inkCanvas(double(state.range(0)) / 100);
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    benchmark::DoNotOptimize(a->topmost(p.X, p.Y));
  }
}

void BM_HitTestInk_RTree(benchmark::State& state) {
  auto a = inkCanvas(double(state.range(0)) / 100);
  peer r;
  r.rebuild(a->Editor());
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    benchmark::DoNotOptimize(inkTopmost(r, *a, p));
  }
}

void BM_HoverInk_Canvas(benchmark::State& state) {
  auto a = inkCanvas(double(state.range(0)) / 100);
  int64_t i = 0;
  for (auto _ : state) {
    hover(*a, pointerAt(i++));
  }
}

// A hit test right after an edit, which rebuilds the index over the 15,000 boxes (the strokes'
// sample boxes kept by their lists).
void BM_HitTestAfterEdit_Canvas(benchmark::State& state) {
  auto a = inkCanvas(0.1);
  int64_t i = 0;
  for (auto _ : state) {
    a->Editor().Touch();
    editor::Vec p = pointerAt(i++);
    benchmark::DoNotOptimize(a->topmost(p.X, p.Y));
  }
}

void BM_HoverConnections_Canvas(benchmark::State& state) {
  auto a = connectedCanvas(double(state.range(0)) / 100);
  if (a->Editor().Doc->Connections.size() < 100) {
    state.SkipWithError("fewer than 100 connections in view");
    return;
  }
  int64_t i = 0;
  for (auto _ : state) {
    hover(*a, pointerAt(i++));
  }
}

void BM_MarqueeMove_Canvas(benchmark::State& state) {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  startMarquee(*a);
  int64_t i = 0;
  for (auto _ : state) {
    hover(*a, pointerAt(i++));
    ed.SelectIn(a->marqueeBox(a->drag));
    benchmark::DoNotOptimize(ed.Sel.size());
  }
}

void BM_MarqueeMove_RTree(benchmark::State& state) {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  startMarquee(*a);
  // No card moves during a marquee: a program builds its tree once per gesture.
  peer r;
  r.rebuild(ed);
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    a->pointerMove(p.X, p.Y);
    benchmark::DoNotOptimize(r.topmost(ed, p));
    benchmark::DoNotOptimize(a->cursor(p.X, p.Y));
    ed.Sel = r.selectIn(ed, a->marqueeBox(a->drag));
    benchmark::DoNotOptimize(ed.Sel.size());
  }
}

void BM_MoveCards_Canvas(benchmark::State& state) {
  auto a = canvas();
  startMove(*a);
  int64_t i = 0;
  for (auto _ : state) {
    hover(*a, pointerAt(i++));
  }
}

void BM_MoveCards_RTree(benchmark::State& state) {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  startMove(*a);
  peer r;
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    a->pointerMove(p.X, p.Y);
    r.rebuild(ed);
    benchmark::DoNotOptimize(r.topmost(ed, p));
    benchmark::DoNotOptimize(a->cursor(p.X, p.Y));
  }
}

BENCHMARK(BM_MarqueeMove_Canvas);
BENCHMARK(BM_MarqueeMove_RTree);
BENCHMARK(BM_MoveCards_Canvas);
BENCHMARK(BM_MoveCards_RTree);
BENCHMARK(BM_HitTestInk_Canvas)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestInk_RTree)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverInk_Canvas)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTestAfterEdit_Canvas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverConnections_Canvas)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  agree();
  agreeInk(0.1);
  agreeInk(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

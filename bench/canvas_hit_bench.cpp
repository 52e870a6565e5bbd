// The canvas's work per pointer move on a canvas of 10,000 cards, during a marquee (hit test,
// cursor, the cards the marquee selects) and during a move of 50 cards (positions, hit test,
// cursor), against a Boost.Geometry R-tree that answers the same queries and is rebuilt every
// frame, since the cards move. Both sides give the same answers, checked once before timing.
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

void startMarquee(App& a) {
  a.drag = {.kind = plenith::app::dragMarquee, .from = {60, 60}, .cur = {60, 60}};
}

void startMove(App& a) {
  editor::Editor& ed = a.Editor();
  ed.Sel.clear();
  for (int i = 0; i < kMoved; ++i) ed.Sel.push_back(ed.Doc->Nodes[size_t(i * 97)]->ID);
  a.startMove(ed.Sel.front(), {800, 500});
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
}

void BM_MarqueeMove_Canvas(benchmark::State& state) {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  startMarquee(*a);
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    a->pointerMove(p.X, p.Y);
    benchmark::DoNotOptimize(a->topmost(p.X, p.Y));
    benchmark::DoNotOptimize(a->cursor(p.X, p.Y));
    ed.SelectIn(a->marqueeBox(a->drag));
    benchmark::DoNotOptimize(ed.Sel.size());
  }
}

void BM_MarqueeMove_RTree(benchmark::State& state) {
  auto a = canvas();
  editor::Editor& ed = a->Editor();
  startMarquee(*a);
  peer r;
  int64_t i = 0;
  for (auto _ : state) {
    editor::Vec p = pointerAt(i++);
    a->pointerMove(p.X, p.Y);
    r.rebuild(ed);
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
    editor::Vec p = pointerAt(i++);
    a->pointerMove(p.X, p.Y);
    benchmark::DoNotOptimize(a->topmost(p.X, p.Y));
    benchmark::DoNotOptimize(a->cursor(p.X, p.Y));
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

}  // namespace

int main(int argc, char** argv) {
  agree();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

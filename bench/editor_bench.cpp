// Routing 10,000 connections and hit-testing a point against 10,000 cards. Peers: the two
// anchors of each connection alone (the floor under every route), and containment tests over
// boxes computed beforehand (the floor under the editor's per-node box rules).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "internal/editor/connection.h"
#include "internal/editor/editor.h"

namespace {

using namespace plenith;
using editor::Box;
using editor::Vec;

constexpr int count = 10000;

// Side sa belongs to box a and sb to b; the aggregate is filled by position, so the field order
// has to match the initialiser in pairs().
struct Pair {
  doc::Side sa, sb;
  Box a, b;
};

// Built once, on the first call, and then shared, so the route benchmark and its anchor floor work
// on identical input. The fixed seed repeats that input from run to run.
const std::vector<Pair>& pairs() {
  static const std::vector<Pair> p = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(-5000, 5000), size(40, 600);
    const doc::Side sides[] = {doc::Side::Auto, doc::Side::Top, doc::Side::Right,
                               doc::Side::Bottom, doc::Side::Left};
    std::vector<Pair> out;
    for (int i = 0; i < count; ++i) {
      // Braces evaluate their elements left to right, so the random draws always fall in the same
      // order: both sides, then box a, then box b. Function arguments would not promise that.
      out.push_back({sides[rng() % 5], sides[rng() % 5],
                     {pos(rng), pos(rng), size(rng), size(rng)},
                     {pos(rng), pos(rng), size(rng), size(rng)}});
    }
    return out;
  }();
  return p;
}

void BM_Route10000(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& p : pairs()) {
      auto route = editor::ConnectionPath(p.sa, p.a, p.sb, p.b);
      benchmark::DoNotOptimize(route.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Route10000)->Unit(benchmark::kMillisecond);

void BM_Anchors10000(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& p : pairs()) {
      // Each end is anchored towards the centre of the opposite box, so the two calls swap their
      // boxes.
      auto a = editor::ConnectionAnchor(p.sa, p.a, p.b.Center());
      auto b = editor::ConnectionAnchor(p.sb, p.b, p.a.Center());
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Anchors10000)->Unit(benchmark::kMillisecond);

// One editor serves the hit-test, precomputed-box and selection benchmarks. SelectIn changes its
// selection, which stays for whatever runs next; the nodes themselves must stay unchanged for the
// comparison to hold.
std::unique_ptr<editor::Editor>& cards() {
  static std::unique_ptr<editor::Editor> ed = [] {
    auto e = editor::New();
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> pos(-50000, 50000);
    const doc::Kind kinds[] = {doc::Kind::Text, doc::Kind::Sticky, doc::Kind::Code,
                               doc::Kind::Picture, doc::Kind::PDF};
    auto pic = std::make_shared<doc::Asset>();
    pic->ID = doc::ID("a:pic");
    pic->W = 800;
    pic->H = 600;
    e->Doc->Assets[pic->ID] = pic;
    for (int i = 0; i < count; ++i) {
      auto n = std::make_shared<doc::Node>();
      n->ID = doc::NewID();
      // The kinds rotate, giving 2,000 cards of each of the five.
      n->Kind = kinds[i % 5];
      n->X = pos(rng);
      n->Y = pos(rng);
      n->W = 300;
      // Only sticky cards store a height; for the other kinds BoxForNode starts from a stored 0.
      n->H = n->Kind == doc::Kind::Sticky ? 200 : 0;
      n->Set().AssetID = pic->ID;
      e->Doc->Nodes.push_back(std::move(n));
    }
    e->ClearScope();
    return e;
  }();
  return ed;
}

// The front-most card under each of 100 points, as the canvas view finds it.
void BM_HitTest10000(benchmark::State& state) {
  auto& ed = cards();
  // The same seed and range as in BM_PrecomputedBoxes10000, so both look up the same 100 points.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> pos(-50000, 50000);
  std::vector<Vec> points;
  for (int i = 0; i < 100; ++i) points.push_back({pos(rng), pos(rng)});
  for (auto _ : state) {
    for (Vec p : points) {
      const doc::Node* hit = nullptr;
      const auto& nodes = ed->Nodes();
      // Later nodes lie in front, so the walk goes backwards and stops at the first hit. A miss
      // visits all 10,000 nodes: at 300 by 200 each, the cards would cover at most 6% of the area,
      // making misses the usual case.
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (ed->BoxForNode(it->get()).Contains(p)) {
          hit = it->get();
          break;
        }
      }
      benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HitTest10000)->Unit(benchmark::kMicrosecond);

void BM_PrecomputedBoxes10000(benchmark::State& state) {
  auto& ed = cards();
  std::vector<Box> boxes;
  // Computed before the timed loop and kept in node order, so the backward walk below meets the
  // cards in the same sequence as the hit test.
  for (const auto& n : ed->Nodes()) boxes.push_back(ed->BoxForNode(n.get()));
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> pos(-50000, 50000);
  std::vector<Vec> points;
  for (int i = 0; i < 100; ++i) points.push_back({pos(rng), pos(rng)});
  for (auto _ : state) {
    for (Vec p : points) {
      const Box* hit = nullptr;
      for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (it->Contains(p)) {
          hit = &*it;
          break;
        }
      }
      benchmark::DoNotOptimize(hit);
    }
  }
  // An item is one point looked up, not one box tested.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PrecomputedBoxes10000)->Unit(benchmark::kMicrosecond);

// Marquee selection over the whole space.
void BM_SelectIn10000(benchmark::State& state) {
  auto& ed = cards();
  for (auto _ : state) {
    ed->SelectIn({-10000, -10000, 20000, 20000});
    benchmark::DoNotOptimize(ed->Sel.data());
  }
}
BENCHMARK(BM_SelectIn10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

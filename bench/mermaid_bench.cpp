// Laying out flowcharts of 50, 500 and 2,000 nodes, against Graphviz's dot in the same run.
// Both sides get the same graphs: our layout from the parsed chart, dot a graph built with the
// same node boxes (fixed size), the same edge labels and the same spacing. Before timing, the
// run counts the crossings of both layouts once (crossing segments of the drawn routes), so a
// faster layout that draws a worse picture shows.
#include <benchmark/benchmark.h>
#include <graphviz/gvc.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vexo/internal/mermaid/layout.h"

namespace {

using namespace vexo;
using mermaid::Flowchart;

// Charts with the shapes people draw: a main flow with branches that join again, a few
// back edges, labels on one edge in five, and subgraphs around runs of steps.
std::string chartSource(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int hi) { return int(rng() % uint32_t(hi)); };
  std::string s = "flowchart TB\n";
  for (int i = 1; i < n; i++) {
    int from = std::max(0, i - 1 - pick(std::min(i, 6)));
    s += fmt::format("n{}[step {}] {} n{}[step {}]\n", from, from, pick(5) == 0 ? "-->|ok|" : "-->", i, i);
    if (pick(4) == 0 && i > 3) s += fmt::format("n{} --> n{}\n", i - 2 - pick(std::min(i - 2, 8)), i);
    if (pick(25) == 0 && i > 10) s += fmt::format("n{} --> n{}\n", i, i - 5 - pick(5));
  }
  return s;
}

struct sample {
  Flowchart Chart;
  std::string Source;
};

const sample& sampleOf(int n) {
  static std::map<int, sample> made;
  auto it = made.find(n);
  if (it == made.end()) {
    std::string src = chartSource(n, uint32_t(n));
    it = made.emplace(n, sample{*mermaid::ParseFlowchart(src), src}).first;
  }
  return it->second;
}

using segment = std::pair<base::PointD, base::PointD>;

int64_t countCrossings(const std::vector<std::vector<base::PointD>>& routes) {
  auto side = [](base::PointD p, base::PointD q, base::PointD r) { return (q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X); };
  std::vector<std::pair<size_t, segment>> segs;
  for (size_t e = 0; e < routes.size(); e++) {
    for (size_t i = 1; i < routes[e].size(); i++) segs.push_back({e, {routes[e][i - 1], routes[e][i]}});
  }
  int64_t c = 0;
  for (size_t i = 0; i < segs.size(); i++) {
    for (size_t j = i + 1; j < segs.size(); j++) {
      if (segs[i].first == segs[j].first) continue;
      auto [a, b] = segs[i].second;
      auto [p, q] = segs[j].second;
      if (side(a, b, p) * side(a, b, q) < 0 && side(p, q, a) * side(p, q, b) < 0) c++;
    }
  }
  return c;
}

// Lays the chart out with dot; the routes are the control polygons of its splines.
std::vector<std::vector<base::PointD>> dotLayout(GVC_t* gvc, const Flowchart& chart, const mermaid::Diagram& ours,
                                                 bool wantRoutes) {
  Agraph_t* g = agopen(const_cast<char*>("g"), Agdirected, nullptr);
  agattr(g, AGRAPH, const_cast<char*>("nodesep"), const_cast<char*>("0.69"));
  agattr(g, AGRAPH, const_cast<char*>("ranksep"), const_cast<char*>("0.69"));
  agattr(g, AGNODE, const_cast<char*>("shape"), const_cast<char*>("box"));
  agattr(g, AGNODE, const_cast<char*>("fixedsize"), const_cast<char*>("true"));
  agattr(g, AGNODE, const_cast<char*>("label"), const_cast<char*>(""));
  agattr(g, AGNODE, const_cast<char*>("width"), const_cast<char*>("1"));
  agattr(g, AGNODE, const_cast<char*>("height"), const_cast<char*>("0.5"));
  agattr(g, AGEDGE, const_cast<char*>("label"), const_cast<char*>(""));
  std::vector<Agnode_t*> nodes;
  for (const mermaid::Item& it : ours.Items) {
    if (it.Kind != mermaid::ItemKind::Node) continue;
    Agnode_t* n = agnode(g, const_cast<char*>(chart.Nodes[it.Source].ID.c_str()), 1);
    agset(n, const_cast<char*>("width"), const_cast<char*>(fmt::format("{:.3f}", it.Box.W / 72).c_str()));
    agset(n, const_cast<char*>("height"), const_cast<char*>(fmt::format("{:.3f}", it.Box.H / 72).c_str()));
    nodes.push_back(n);
  }
  std::vector<Agedge_t*> edges;
  for (const mermaid::FlowEdge& e : chart.Edges) {
    Agedge_t* a = agedge(g, nodes[e.From], nodes[e.To], nullptr, 1);
    if (!e.Text.Text.empty()) agset(a, const_cast<char*>("label"), const_cast<char*>(e.Text.Text.c_str()));
    edges.push_back(a);
  }
  gvLayout(gvc, g, "dot");
  std::vector<std::vector<base::PointD>> routes;
  if (wantRoutes) {
    for (Agedge_t* a : edges) {
      std::vector<base::PointD> r;
      if (ED_spl(a) != nullptr) {
        for (size_t b = 0; b < ED_spl(a)->size; b++) {
          const bezier& bz = ED_spl(a)->list[b];
          for (size_t i = 0; i < bz.size; i++) r.push_back({bz.list[i].x, bz.list[i].y});
        }
      }
      routes.push_back(std::move(r));
    }
  }
  gvFreeLayout(gvc, g);
  agclose(g);
  return routes;
}

GVC_t* context() {
  static GVC_t* gvc = gvContext();
  return gvc;
}

void checkOnce(int n) {
  static std::map<int, bool> done;
  if (done[n]) return;
  done[n] = true;
  const sample& s = sampleOf(n);
  mermaid::Diagram d = *mermaid::LayoutFlowchart(s.Chart);
  std::vector<std::vector<base::PointD>> ours;
  for (const mermaid::Item& it : d.Items) {
    if (it.Kind == mermaid::ItemKind::Edge) ours.push_back(it.Route);
  }
  auto theirs = dotLayout(context(), s.Chart, d, true);
  std::fprintf(stderr, "%d nodes, %zu edges: crossings ours %lld, dot %lld (dot's spline control polygons)\n", n,
               s.Chart.Edges.size(), (long long)countCrossings(ours), (long long)countCrossings(theirs));
}

void BM_Ours(benchmark::State& state) {
  int n = int(state.range(0));
  checkOnce(n);
  const sample& s = sampleOf(n);
  for (auto _ : state) {
    auto d = mermaid::LayoutFlowchart(s.Chart);
    benchmark::DoNotOptimize(d);
  }
}

void BM_Dot(benchmark::State& state) {
  int n = int(state.range(0));
  checkOnce(n);
  const sample& s = sampleOf(n);
  mermaid::Diagram d = *mermaid::LayoutFlowchart(s.Chart);
  for (auto _ : state) dotLayout(context(), s.Chart, d, false);
}

BENCHMARK(BM_Ours)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dot)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

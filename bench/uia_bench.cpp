// Bringing a surface's automation tree up to date after a frame, with a client listening: a
// tree of 5,000 nodes (a realistic mix of panes, lists, buttons and fields) with 1 % of them
// changed per frame, and one list of 5,000 items where one item comes and one goes. There is
// no peer library; the goal is under a millisecond a frame and cost linear in the nodes, so
// both shapes run at 1,250, 2,500 and 5,000 nodes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "vexo/internal/uia/tree.h"

namespace {

using namespace vexo;

// Counts what a system would be told, as the Windows provider's sink would forward it.
class countingEvents : public uia::Events {
 public:
  int64_t events = 0;
  bool ClientsListening() override { return true; }
  void StructureChanged(uia::Element&, uia::StructureChange, std::span<const int32_t>) override {
    ++events;
  }
  void PropertyChanged(uia::Element&, int32_t, const uia::Value&, const uia::Value&) override {
    ++events;
  }
  void Raise(uia::Element&, int32_t) override { ++events; }
  void FocusMoved(uia::Element&) override { ++events; }
  void Disconnected(uia::Element&) override {}
};

// Panes of toolbars, lists and forms, as a settings window or a library grid gives.
platform::AccessTree window(int64_t count) {
  platform::AccessTree t;
  std::mt19937 rng(1);
  int64_t pane = -1, group = -1;
  for (int64_t i = 0; i < count; ++i) {
    platform::AccessNode n;
    n.ID = static_cast<uint64_t>(i + 1);
    if (i % 250 == 0) {
      n.Role = 12;
      n.Parent = -1;
      pane = i;
    } else if (i % 25 == 1) {
      n.Role = 11;
      n.Parent = pane;
      n.States = platform::AccessSelectable;
      group = i;
    } else {
      static constexpr platform::AccessRole kRoles[] = {2, 27, 9, 4, 7, 1};
      n.Role = kRoles[rng() % 6];
      n.Parent = group;
      n.Label = "Item " + std::to_string(i);
      if (n.Role == 9) n.Value = "Some text in a field " + std::to_string(i);
      if (n.Role == 27) n.States = platform::AccessSelectable;
      n.Actions = platform::AccessInvoke;
    }
    n.Bounds = {static_cast<double>(i % 40) * 30, static_cast<double>(i / 40) * 20, 28, 18};
    t.Nodes.push_back(std::move(n));
  }
  return t;
}

void BM_TreeOnePercentChanged(benchmark::State& state) {
  countingEvents sink;
  uia::Tree tree(sink);
  platform::AccessTree a = window(state.range(0)), b = a;
  std::mt19937 rng(2);
  for (int64_t k = 0; k < state.range(0) / 100; ++k) {
    auto& n = b.Nodes[1 + rng() % (b.Nodes.size() - 1)];
    n.Label += " (changed)";
    n.States ^= platform::AccessChecked;
  }
  bool flip = false;
  for (auto _ : state) {
    tree.Update(flip ? a : b);
    flip = !flip;
  }
  state.counters["events/frame"] = benchmark::Counter(
      static_cast<double>(sink.events), benchmark::Counter::kAvgIterations);
  state.counters["ns/node"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeOnePercentChanged)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OneParentManyChildren(benchmark::State& state) {
  countingEvents sink;
  uia::Tree tree(sink);
  platform::AccessTree a;
  a.Nodes.push_back({.ID = 1, .Parent = -1, .Role = 11});
  for (int64_t i = 0; i < state.range(0); ++i) {
    a.Nodes.push_back({.ID = static_cast<uint64_t>(i + 2), .Parent = 0, .Role = 27,
                       .Label = "Row " + std::to_string(i)});
  }
  platform::AccessTree b = a;
  b.Nodes.erase(b.Nodes.begin() + 1 + state.range(0) / 2);
  b.Nodes.push_back({.ID = 1u << 30, .Parent = 0, .Role = 27});
  bool flip = false;
  for (auto _ : state) {
    tree.Update(flip ? a : b);
    flip = !flip;
  }
  state.counters["ns/node"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_OneParentManyChildren)->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

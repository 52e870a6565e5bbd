// Layout of a 10,111-node flex tree, cold and with reuse after one leaf's width changed,
// against yoga-layout on the same tree in the same run (tools/layout-oracle/bench.mjs under
// Node; skipped with a message when Node or yoga-layout is missing). Goals: cold no slower
// than yoga, the one-leaf change at least 20 times cheaper than cold.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace {

using namespace vexo::ui;
using namespace vexo::ui::detail;

// Keep in step with makeTree in tools/layout-oracle/bench.mjs.
void view(Context& c) {
  Box(c).Column().AlignItems(AlignStretch).Size(1200, 800).Children([&] {
    for (int s = 0; s < 10; ++s) {
      Box(c).Row().Wrap().AlignItems(AlignCenter).Gap(4).Padding(2).Children([&] {
        for (int g = 0; g < 10; ++g) {
          Box(c).Column().AlignItems(AlignStretch).Padding(1).Grow(1).Children([&] {
            for (int r = 0; r < 10; ++r) {
              Box(c).Row().AlignItems(AlignCenter).GapX(2)
                  .Justify(r % 2 ? AlignSpaceBetween : AlignStart).MinWidth(0).MinHeight(0)
                  .Children([&] {
                    for (int i = 0; i < 9; ++i) {
                      Element l = Box(c).Size(float(10 + (i % 5) * 4), float(8 + (i % 3) * 2));
                      l.MinWidth(0).MinHeight(0);
                      if (i == 4) l.Grow(1).Basis(10);
                    }
                  });
            }
          }).MinWidth(0).MinHeight(0);
        }
      }).MinWidth(0).MinHeight(0);
    }
  }).MinWidth(0).MinHeight(0);
}

node* child(node* n, int i) {
  node* c = n->first;
  while (i-- > 0 && c) c = c->next;
  return c;
}

// A new frame's nodes carry no measurements: clear what the last run left.
void clearMeasures(node* n) {
  n->ms = {};
  n->tl = nullptr;
  for (node* c = n->first; c; c = c->next) clearMeasures(c);
}

struct tree {
  Tester t{view, 1300, 900};
  engine& e = t.runtime();
  node* top = nullptr;
  node* leaf = nullptr;
  tree() {
    t.Host().draw = false;
    t.settle();
    top = e.c.root;
    leaf = child(child(child(child(child(top, 0), 5), 5), 5), 0);
  }
  void layout() { e.layout(top, 1300, 900); }
};

void BM_LayoutCold(benchmark::State& st) {
  tree t;
  t.e.noLayoutCache = true;
  for (auto _ : st) {
    st.PauseTiming();
    clearMeasures(t.top);
    st.ResumeTiming();
    t.layout();
  }
  st.counters["computed/run"] =
      benchmark::Counter(double(t.e.computed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutCold)->Unit(benchmark::kMillisecond);

void BM_LayoutOneLeafChanged(benchmark::State& st) {
  tree t;
  t.layout();
  uint64_t before = t.e.computed;
  int k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    clearMeasures(t.top);
    t.leaf->editLs(&layoutStyle::width).v = ++k % 2 ? 14 : 10;
    unsealLayout(t.leaf);  // what a handle's setter does; a new build hashes it afresh
    st.ResumeTiming();
    t.layout();
  }
  st.counters["computed/run"] =
      benchmark::Counter(double(t.e.computed - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutOneLeafChanged)->Unit(benchmark::kMicrosecond);

// The same change followed by the commit, which reads every element's box: what the frame
// pays in all for the layout of an unchanged subtree, wherever it is restored.
void BM_LayoutAndCommitOneLeafChanged(benchmark::State& st) {
  tree t;
  t.layout();
  int k = 0;
  for (auto _ : st) {
    st.PauseTiming();
    clearMeasures(t.top);
    t.leaf->editLs(&layoutStyle::width).v = ++k % 2 ? 14 : 10;
    unsealLayout(t.leaf);
    st.ResumeTiming();
    t.layout();
    t.e.commit(t.top, 1300, 900);
  }
}
BENCHMARK(BM_LayoutAndCommitOneLeafChanged)->Unit(benchmark::kMicrosecond);

// What the build pays for the reuse above: hashing every subtree's inputs as children close.
void unsealAll(node* n) {
  n->sealed = false;
  for (node* c = n->first; c; c = c->next) unsealAll(c);
}
void BM_LayoutHashAtBuild(benchmark::State& st) {
  tree t;
  for (auto _ : st) {
    st.PauseTiming();
    unsealAll(t.top);
    st.ResumeTiming();
    sealChildren(t.top);
  }
}
BENCHMARK(BM_LayoutHashAtBuild)->Unit(benchmark::kMicrosecond);

// The peer: one run of the Node script, its means reported as the iteration time.
void BM_YogaPeer(benchmark::State& st, bool cold) {
  std::string cmd = "cd " VEXO_SOURCE_DIR "/tools/layout-oracle && node bench.mjs 2>/dev/null";
  double ns = 0;
  for (auto _ : st) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256] = {};
    bool ok = p && std::fgets(buf, sizeof buf, p);
    if (p) pclose(p);
    long long coldNs = 0, changeNs = 0;
    if (!ok || std::sscanf(buf, "cold_ns=%lld change_ns=%lld", &coldNs, &changeNs) != 2) {
      st.SkipWithError("node or yoga-layout missing: run `npm ci` in tools/layout-oracle");
      return;
    }
    ns = double(cold ? coldNs : changeNs);
    st.SetIterationTime(ns / 1e9);
  }
}
BENCHMARK_CAPTURE(BM_YogaPeer, Cold, true)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_YogaPeer, OneLeafChanged, false)
    ->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

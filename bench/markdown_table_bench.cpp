// A table with a wide header over rows of one cell, '|' + 'a|' * N, its delimiter row, then
// 'x\n' * N, at N = 2,000, 4,000 and 8,000 (12, 24 and 48 kB): parsed with every inline list
// forced, and the first frame of the Markdown view that shows it whole, as a card does. Peak
// memory beyond what was held before, per input byte, is a counter of each (goal: at most 32,
// and time linear: ms_per_kB the same at every size). Allocations are counted by this
// program's operator new.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/view.h"

namespace {

namespace md = vexo::ui::markdown::parser;
namespace ui = vexo::ui;
using vexo::base::alloctest::live;
using vexo::base::alloctest::peak;

std::string wideTable(int64_t n) {
  std::string s = "|";
  for (int64_t i = 0; i < n; i++) s += "a|";
  s += "\n|";
  for (int64_t i = 0; i < n; i++) s += "-|";
  s += "\n";
  for (int64_t i = 0; i < n; i++) s += "x\n";
  return s;
}

void report(benchmark::State& state, size_t before, double ms, size_t bytes) {
  state.counters["peak_B_per_B"] = double(peak.load() - before) / double(bytes);
  state.counters["ms_per_kB"] = ms / (double(bytes) / 1000);
  state.counters["kB"] = double(bytes) / 1000;
}

void parse(benchmark::State& state) {
  const std::string text = wideTable(state.range(0));
  for (auto _ : state) {
    const size_t before = live.load();
    peak = before;
    const auto start = std::chrono::steady_clock::now();
    {
      auto d = md::Document::New(md::ExtTables);
      d->Set(text);
      for (int64_t i = 0; i < d->Len(); i++) benchmark::DoNotOptimize(d->Inlines(i).size());
    }
    report(state, before, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
           text.size());
  }
}

void viewFirstFrame(benchmark::State& state) {
  const std::string text = wideTable(state.range(0));
  for (auto _ : state) {
    const size_t before = live.load();
    peak = before;
    const auto start = std::chrono::steady_clock::now();
    {
      auto t = ui::NewTester([&](ui::Context& c) { ui::markdown::View(c, text); }, 900, 700);
      t->Host().draw = false;
      t->Frame();
    }
    report(state, before, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
           text.size());
  }
}

}  // namespace

BENCHMARK(parse)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(viewFirstFrame)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

// A table with a wide header over rows of one cell, '|' + 'a|' * N, its delimiter row, then
// 'x\n' * N, at N = 2,000, 4,000 and 8,000 (12, 24 and 48 kB; the parse also at 32,000, where
// the document's constant part weighs less): parsed with every inline list forced, and the
// first frame of the Markdown view that shows it whole, as a card does. The
// parse's working memory beyond the document it keeps, per input byte, is a counter (goal: at
// most 32, and time linear: ms_per_kB the same at every size), beside what the document keeps
// (goal: at most 32 as well; blocks_B_per_B is its part before any inline list) and what the
// view's frame peaks at. Allocations are counted by this program's operator new.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "vexo/base/counted_alloc_test.h"
#include "vexo/ui/api.h"
#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/reparse_check.h"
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

// Peak beyond what was held before, and of it what the result holds when done (kept, 0 for
// what is freed), per input byte.
void report(benchmark::State& state, size_t before, size_t kept, double ms, size_t bytes) {
  state.counters["working_B_per_B"] = double(peak.load() - before - kept) / double(bytes);
  state.counters["kept_B_per_B"] = double(kept) / double(bytes);
  state.counters["ms_per_kB"] = ms / (double(bytes) / 1000);
  state.counters["kB"] = double(bytes) / 1000;
}

void parse(benchmark::State& state) {
  const std::string text = wideTable(state.range(0));
  for (auto _ : state) {
    const size_t before = live.load();
    peak = before;
    const auto start = std::chrono::steady_clock::now();
    auto d = md::Document::New(md::ExtTables);
    d->Set(text);
    const size_t blocks = live.load() - before;
    benchmark::DoNotOptimize(md::check::ForceInlines(*d));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    report(state, before, live.load() - before, ms, text.size());
    state.counters["blocks_B_per_B"] = double(blocks) / double(text.size());  // of kept: before any inline list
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
    report(state, before, 0, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
           text.size());
  }
}

}  // namespace

BENCHMARK(parse)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(viewFirstFrame)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

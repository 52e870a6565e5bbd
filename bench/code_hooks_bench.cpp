// The code editor's gutter diff and completion filter. The gutter diff compares typescript.js
// of typescript 5.5.4 against 5.4.5 as its base (190,000 lines; unpacked by
// `tools/diff-oracle/make-expectations.py --fetch build/typescript`, VEXO_TYPESCRIPT_DIR
// elsewhere), or, without them, a generated pair of code-shaped lines of the same count. Rows:
// the windowed update after one keystroke (goal ≤ 1 ms) against the full re-diff of the same
// texts that the window saves; the full re-diff against git runs in line_diff_bench. The fuzzy
// score filters 100,000 identifiers by a two-letter prefix, as typing does.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/typescript_text.h"
#include "vexo/ui/editor/controller.h"

namespace {

using namespace vexo;
using namespace vexo::editor;

std::string readTs(const char* version) { return benchtext::readTypescript(version); }

std::string identifier(std::mt19937& rng) {
  static const char* parts[] = {"get", "set", "node", "Type", "Count", "symbol", "Flags", "check",
                                "emit", "Source", "File", "is", "Declaration", "text", "pos"};
  std::string s;
  for (int n = 1 + static_cast<int>(rng() % 3); n > 0; n--) s += parts[rng() % 15];
  return s;
}

// A line of code of typescript.js's shapes: indented statements, calls and blank lines.
std::string codeLine(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0:
      return "";
    case 1:
      return std::string(4 * (rng() % 5), ' ') + "}";
    default:
      return std::string(4 * (rng() % 5), ' ') + "var " + identifier(rng) + " = " + identifier(rng) + "(" +
             identifier(rng) + ", " + std::to_string(rng() % 1000) + ");";
  }
}

struct pairTexts {
  std::string base, now;
};

const pairTexts& texts() {
  static pairTexts p = [] {
    pairTexts t{readTs("5.4.5"), readTs("5.5.4")};
    if (!t.base.empty() && !t.now.empty()) return t;
    std::mt19937 rng(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 190'000; i++) lines.push_back(codeLine(rng));
    for (const std::string& l : lines) t.base += l + "\n";
    // The newer version: a few thousand scattered lines changed, inserted and removed.
    for (int i = 0; i < 3000; i++) {
      size_t at = rng() % lines.size();
      switch (rng() % 3) {
        case 0:
          lines[at] = codeLine(rng);
          break;
        case 1:
          lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), codeLine(rng));
          break;
        default:
          lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
      }
    }
    for (const std::string& l : lines) t.now += l + "\n";
    return t;
  }();
  return p;
}

void BM_GutterKeystroke(benchmark::State& state) {
  auto base = NewBuffer(texts().base), buf = NewBuffer(texts().now);
  diffModel m;
  m.set(base, buf);
  m.update();
  int64_t at = buf->Snapshot().LineStart(buf->LineCount() / 2);
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    buf->Edit({typed ? Edit{at, at + 1, ""} : Edit{at, at, "x"}});
    typed = !typed;
    state.ResumeTiming();
    m.update();
    benchmark::DoNotOptimize(m.hunks.data());
  }
  state.counters["hunks"] = static_cast<double>(m.hunks.size());
  state.counters["lines"] = static_cast<double>(buf->LineCount());
}
BENCHMARK(BM_GutterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_GutterFullDiff(benchmark::State& state) {
  auto base = NewBuffer(texts().base), buf = NewBuffer(texts().now);
  diffModel m;
  m.set(base, buf);
  m.update();
  for (auto _ : state) {
    m.full(m.oldText, m.newText, m.oldVer, m.newVer);
    benchmark::DoNotOptimize(m.hunks.data());
  }
  state.counters["hunks"] = static_cast<double>(m.hunks.size());
}
BENCHMARK(BM_GutterFullDiff)->Unit(benchmark::kMillisecond);

void BM_FuzzyFilter100k(benchmark::State& state) {
  std::mt19937 rng(11);
  completions menu;
  for (int i = 0; i < 100'000; i++) menu.items.push_back({.Label = identifier(rng)});
  for (auto _ : state) {
    menu.filter("gC");
    benchmark::DoNotOptimize(menu.filtered.data());
  }
  state.counters["matches"] = static_cast<double>(menu.filtered.size());
}
BENCHMARK(BM_FuzzyFilter100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

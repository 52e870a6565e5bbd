// Parsing the texmath corpus (vexo/internal/texmath/testdata/corpus.tsv: KaTeX's README and
// specs, sympy.latex output, probes and a row per command), against KaTeX's parser on the same
// formulas in the same run (tools/texmath-oracle/katex/bench.mjs under Node). Both sides parse
// exactly the formulas that both accept; times are per formula. Goal: at most half of KaTeX's.
// Typesetting the same corpus cold (glyph bounds not yet read) and warm (a renderer's layout
// cache), against MathJax's SVG output under Node (tools/texmath-oracle/mathjax/metrics.mjs).
// Goal: cold at most half of MathJax's time, warm a cache lookup.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "vexo/base/file.h"
#include "vexo/internal/texmath/layout.h"
#include "vexo/internal/texmath/parse.h"
#include "vexo/ui/texmath/texmath.h"

namespace {

using namespace vexo::texmath;

// The corpus formulas that KaTeX and the reader both accept.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> formulas = [] {
    std::vector<std::string> out;
    std::ifstream in(VEXO_SOURCE_DIR "/vexo/internal/texmath/testdata/corpus.tsv");
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("# ")) continue;
      auto a = line.find('\t'), b = line.find('\t', a + 1);
      std::string source = line.substr(b + 1);
      if (line.substr(a + 1, b - a - 1) == "ok" && Parse(source)) out.push_back(source);
    }
    return out;
  }();
  return formulas;
}

void BM_ParseCorpus(benchmark::State& st) {
  const auto& formulas = corpus();
  if (formulas.size() < 3000) {
    st.SkipWithError("corpus missing");
    return;
  }
  for (auto _ : st) {
    for (const auto& f : formulas) benchmark::DoNotOptimize(Parse(f));
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(formulas.size()));
  st.counters["per_formula"] = benchmark::Counter(double(formulas.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// A peer: one run of a Node script (run in dir, its arguments then the corpus file) over
// the same formulas, its mean per formula reported as the iteration time.
void nodePeer(benchmark::State& st, const std::string& dir, const std::string& script, const char* missing) {
  char path[] = "/tmp/texmath-corpus-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  {
    std::ofstream out(path);
    for (const auto& f : corpus()) out << f << '\n';
  }
  std::string cmd = "cd " + dir + " && node " + script + " " + path + " 2>/dev/null";
  for (auto _ : st) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256] = {};
    bool ok = p && std::fgets(buf, sizeof buf, p);
    if (p) pclose(p);
    double ns = 0;
    if (!ok || std::sscanf(buf, "per_formula_ns=%lf", &ns) != 1) {
      st.SkipWithError(missing);
      break;
    }
    st.SetIterationTime(ns / 1e9);
  }
  std::remove(path);
}

void BM_KaTeXPeer(benchmark::State& st) {
  nodePeer(st, VEXO_SOURCE_DIR "/tools/texmath-oracle/katex", "bench.mjs",
           "node or katex missing: run `npm ci` in tools/texmath-oracle/katex");
}
BENCHMARK(BM_KaTeXPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

std::shared_ptr<const Font> shippedFont() {
  static auto f = LoadMathFont(vexo::ui::texmath::MathFontBytes());
  return f.value_or(nullptr);
}

void perFormula(benchmark::State& st, size_t n) {
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(n));
  st.counters["per_formula"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypesetCorpusCold(benchmark::State& st) {
  const auto& formulas = corpus();
  for (auto _ : st) {
    Typesetter ts(shippedFont());
    for (const auto& f : formulas) benchmark::DoNotOptimize(ts.Typeset(f, {.Size = 20}));
  }
  perFormula(st, formulas.size());
}
BENCHMARK(BM_TypesetCorpusCold)->Unit(benchmark::kMillisecond);

void BM_TypesetCorpusWarm(benchmark::State& st) {
  const auto& formulas = corpus();
  auto fonts = vexo::ui::texmath::LoadMathFont(vexo::ui::texmath::MathFontBytes());
  auto r = *vexo::ui::texmath::NewRenderer(*fonts, {.CacheSize = int(formulas.size()) + 1});
  for (const auto& f : formulas) benchmark::DoNotOptimize(r->Render(f, true));
  for (auto _ : st) {
    for (const auto& f : formulas) benchmark::DoNotOptimize(r->Render(f, true));
  }
  perFormula(st, formulas.size());
}
BENCHMARK(BM_TypesetCorpusWarm)->Unit(benchmark::kMillisecond);

// The peer: MathJax typesetting the same formulas into SVG text.
void BM_MathJaxPeer(benchmark::State& st) {
  nodePeer(st, VEXO_SOURCE_DIR "/tools/texmath-oracle/mathjax", "metrics.mjs --bench",
           "node or mathjax missing: run `npm ci` in tools/texmath-oracle/mathjax");
}
BENCHMARK(BM_MathJaxPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

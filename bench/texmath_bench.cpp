// Parsing the texmath corpus (vexo/internal/texmath/testdata/corpus.tsv: KaTeX's README and
// specs, sympy.latex output, probes and a row per command), against KaTeX's parser on the same
// formulas in the same run (tools/texmath-oracle/katex/bench.mjs under Node). Both sides parse
// exactly the formulas that both accept; times are per formula. Goal: at most half of KaTeX's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "vexo/internal/texmath/parse.h"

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

// The peer: one run of the Node script over the same formulas, its mean per formula reported as
// the iteration time.
void BM_KaTeXPeer(benchmark::State& st) {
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
  std::string cmd = std::string("cd " VEXO_SOURCE_DIR "/tools/texmath-oracle/katex && node bench.mjs ") + path +
                    " 2>/dev/null";
  for (auto _ : st) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256] = {};
    bool ok = p && std::fgets(buf, sizeof buf, p);
    if (p) pclose(p);
    double ns = 0;
    if (!ok || std::sscanf(buf, "per_formula_ns=%lf", &ns) != 1) {
      st.SkipWithError("node or katex missing: run `npm ci` in tools/texmath-oracle/katex");
      break;
    }
    st.SetIterationTime(ns / 1e9);
  }
  std::remove(path);
}
BENCHMARK(BM_KaTeXPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
